// Log channels: slots, switches, framing and the debugger buffer.
#include "base/log_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "game/game_constants.h"
#include "platform/sys.h"
#include "support/temp_dir.h"

namespace kvz {
namespace {

class LogManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetDebugOutputSink([this](std::string_view s) { debugger_ += s; });
    ResetGameConstants();
  }
  void TearDown() override {
    platform::SetDebugOutputSink(nullptr);
    ResetGameConstants();
  }
  std::string debugger_;
  test::TempDir dir_;
  test::ScopedChdir cd_{dir_.path()};
};

int CountOf(const std::string& s, const std::string& what) {
  int n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

TEST_F(LogManagerTest, FramesEachFileWithOpenAndCloseLines) {
  {
    CLogManager m;
    platform::CreateDirectory("logs");
    ASSERT_EQ(m.Open("a.log"), 0);
    CLogManager::Printf(m, 0, "GS: %d\n", 7);
  }
  std::string text = dir_.Read("logs/a.log");
  ASSERT_EQ(text.rfind("\n[Open]  ", 0), 0u) << text;
  std::string stamp = text.substr(9, 25);
  EXPECT_EQ(stamp.back(), '\n');
  EXPECT_EQ(text.substr(34, 1), "\n");  // the stamp line is followed by an empty line
  EXPECT_NE(text.find("\nGS: 7\n\n[Close]  "), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
}

// Lines written the two ways meet in one channel, each on a line of its own: a writer that
// begins its line with the break and leaves the end open (the tactical AI, the network), then a
// writer that ends its own line, goes on a new line; a piece that ends no line continues the open
// one, as does the end of a line begun by its own writer ("Loading ... " then "OK"). The debugger
// output gets the same text.
TEST_F(LogManagerTest, EveryLineStandsOnItsOwnLine) {
  {
    CLogManager m;
    platform::CreateDirectory("logs");
    ASSERT_EQ(m.Open("a.log"), 0);
    debugger_.clear();
    const char* writes[] = {"\nentity 0x00000009 took dmg=119", "src/x.cpp:1: Deleting entity 9\n",
                            "Loading file f ... ", "OK\n", "\nGroup : convoy", " move ", " free",
                            "\nGS: tube", "---- CreateUnit: t (00000001)\n", "last\n"};
    for (const char* w : writes) CLogManager::Printf(m, 0, "%s", w);
    EXPECT_EQ(debugger_,
              "\nentity 0x00000009 took dmg=119\nsrc/x.cpp:1: Deleting entity 9\nLoading file f ... OK\n"
              "\nGroup : convoy move  free\nGS: tube\n---- CreateUnit: t (00000001)\nlast\n");
  }
  const std::string text = dir_.Read("logs/a.log");
  EXPECT_NE(text.find("took dmg=119\nsrc/x.cpp:1: Deleting entity 9\nLoading file f ... OK\n\nGroup : convoy move  free\n"
                      "GS: tube\n---- CreateUnit: t (00000001)\nlast\n"),
            std::string::npos)
      << text;
}

// A debug line names its source file from the source tree's top, however the compiler named it.
TEST(SourceTreePath, FromTheLastSourceFolder) {
  struct Case {
    const char* file;
    const char* expected;
  };
  for (const Case& c : {Case{"/home/builder/korvane/src/entities/entity_pass.cpp", "src/entities/entity_pass.cpp"},
                        Case{"../src/base/log_manager.cpp", "src/base/log_manager.cpp"},
                        Case{"src/game/x.cpp", "src/game/x.cpp"}, Case{"/opt/src/korvane/src/ui/y.cpp", "src/ui/y.cpp"},
                        Case{"/opt/mysrc/z.cpp", "/opt/mysrc/z.cpp"}, Case{"w.cpp", "w.cpp"}}) {
    EXPECT_STREQ(SourceTreePath(c.file), c.expected) << c.file;
  }
}

TEST_F(LogManagerTest, InvalidAndFreeSlotsAreRefused) {
  CLogManager m;
  for (int slot : {-1, 16, 3}) {
    EXPECT_EQ(m.SetToFile(slot, true), -1);
    EXPECT_EQ(m.SetToDebugger(slot, true), -1);
    EXPECT_EQ(m.SetFlush(slot, true), -1);
    EXPECT_EQ(m.Close(slot), -1);
    CLogManager::Printf(m, slot, "dropped\n");
  }
  EXPECT_EQ(debugger_, "");
  EXPECT_EQ(m.Open(nullptr), -1);
  EXPECT_EQ(m.Open("x.log"), -1);  // no logs folder yet
  platform::CreateDirectory("logs");
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m.Open(("f" + std::to_string(i) + ".log").c_str()), i);
  EXPECT_EQ(m.Open("seventeen.log"), -1);
  EXPECT_EQ(m.Close(4), 0);
  EXPECT_EQ(m.Open("again.log"), 4);  // the lowest free slot
}

TEST_F(LogManagerTest, LongLineIsCutForTheDebuggerAndReportedOnFatal) {
  CLogManager m;
  m.OpenGameLogs();
  debugger_.clear();
  std::string line(5000, 'x');
  CLogManager::Printf(m, kLogGeneral, "%s", line.c_str());
  m.CloseAll();
  EXPECT_NE(dir_.Read("logs/log.log").find(line), std::string::npos);
  EXPECT_NE(dir_.Read("logs/fatal.log").find("CLogManager::Write: buffer overflow (5000)\n"), std::string::npos);
  EXPECT_NE(debugger_.find(std::string(4095, 'x')), std::string::npos);
  EXPECT_EQ(debugger_.find(std::string(4096, 'x')), std::string::npos);
}

TEST_F(LogManagerTest, GameLogSwitchesFollowTheConstants) {
  Log_DisableGeneral = 1;
  Trace_DisableGeneral = 0;
  Log_DisableNet = 1;
  Trace_DisableNet = 1;
  CLogManager m;
  m.OpenGameLogs();
  debugger_.clear();
  CLogManager::Printf(m, kLogGeneral, "general line\n");
  CLogManager::Printf(m, kLogNet, "net line\n");
  CLogManager::Printf(m, kLogText, "text line\n");
  CLogManager::Printf(m, kLogHeap, "heap line\n");
  m.CloseAll();
  EXPECT_EQ(dir_.Read("logs/log.log").find("general line"), std::string::npos);
  EXPECT_EQ(CountOf(debugger_, "general line"), 1);
  EXPECT_EQ(dir_.Read("logs/net.log").find("net line"), std::string::npos);
  EXPECT_EQ(debugger_.find("net line"), std::string::npos);
  EXPECT_NE(dir_.Read("logs/text.log").find("text line"), std::string::npos);
  EXPECT_EQ(dir_.Read("logs/heap.log").find("heap line"), std::string::npos);
  for (const char* name : {"fatal", "log", "eai", "tai", "net", "text", "heap"}) {
    std::string text = dir_.Read(std::string("logs/") + name + ".log");
    EXPECT_EQ(CountOf(text, "[Open]  "), 1) << name;
    EXPECT_EQ(CountOf(text, "[Close]  "), 1) << name;
  }
}

TEST_F(LogManagerTest, HeapLogFileSwitchFollowsBit30) {
  CLogManager& m = LogManager();
  m.Init();
  m.OpenGameLogs();
  SetHeapLogOptions(0x40000000u);
  CLogManager::Printf(m, kLogHeap, "heap on\n");
  SetHeapLogOptions(0);
  CLogManager::Printf(m, kLogHeap, "heap off\n");
  m.CloseAll();
  std::string text = dir_.Read("logs/heap.log");
  EXPECT_NE(text.find("heap on"), std::string::npos);
  EXPECT_EQ(text.find("heap off"), std::string::npos);
}

// heap.log and net.log are flushed after every line (their last lines survive a crash or a
// killed process); the other standard channels reach their files when their buffer is written
// or the channel closes.
TEST_F(LogManagerTest, OnlyHeapAndNetLogsFlushEachLine) {
  CLogManager& m = LogManager();
  m.Init();
  m.OpenGameLogs();
  SetHeapLogOptions(0x40000000u);
  const char* const names[] = {"fatal", "log", "eai", "tai", "net", "text", "heap"};
  for (int slot = kLogFatal; slot <= kLogHeap; ++slot) CLogManager::Printf(m, slot, "line of %s\n", names[slot]);
  for (int slot = kLogFatal; slot <= kLogHeap; ++slot) {
    const std::string line = std::string("line of ") + names[slot];
    const std::string before = dir_.Read(std::string("logs/") + names[slot] + ".log");
    EXPECT_EQ(before.find(line) != std::string::npos, slot == kLogHeap || slot == kLogNet) << names[slot] << ": " << before;
  }
  m.CloseAll();
  for (int slot = kLogFatal; slot <= kLogHeap; ++slot) {
    const std::string line = std::string("line of ") + names[slot];
    EXPECT_NE(dir_.Read(std::string("logs/") + names[slot] + ".log").find(line), std::string::npos) << names[slot];
  }
}

// A channel without its flush switch holds its lines back, but never for long: each line reaches
// its file within a second of being written, however long the game then writes nothing, and
// so do the lines of a later burst.
TEST_F(LogManagerTest, AHeldLineReachesItsFileWithinASecond) {
  CLogManager m;
  platform::CreateDirectory("logs");
  const char* const names[] = {"held_a.log", "held_b.log"};
  for (int slot = 0; slot < 2; ++slot) ASSERT_EQ(m.Open(names[slot]), slot);
  for (int burst = 0; burst < 2; ++burst) {
    SCOPED_TRACE(burst);
    const auto written = std::chrono::steady_clock::now();
    for (int slot = 0; slot < 2; ++slot) {
      for (int line = 0; line < 3; ++line) CLogManager::Printf(m, slot, "burst %d line %d\n", burst, line);
    }
    // The files are looked at until the lines are there, for at most the second they may take.
    const std::string last = "burst " + std::to_string(burst) + " line 2\n";
    bool arrived = false;
    while (!arrived && std::chrono::steady_clock::now() - written <= std::chrono::seconds(1)) {
      arrived = dir_.Read("logs/held_a.log").find(last) != std::string::npos &&
                dir_.Read("logs/held_b.log").find(last) != std::string::npos;
      if (!arrived) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(arrived) << dir_.Read("logs/held_a.log");
  }
  // Every line once, in order.
  const std::string text = dir_.Read("logs/held_b.log");
  EXPECT_LT(text.find("burst 0 line 0\n"), text.find("burst 0 line 2\n"));
  EXPECT_LT(text.find("burst 0 line 2\n"), text.find("burst 1 line 0\n"));
  EXPECT_EQ(CountOf(text, "line 1\n"), 2);
}

// A child forked while lines are held (the message box's child, a test's child) writes its own
// lines and reaches its files in time as well: the fork leaves it no lock held by a thread it
// does not have, and none of the parent's held lines to write a second time.
TEST_F(LogManagerTest, AForkedChildWritesItsOwnHeldLinesInTime) {
  CLogManager& m = LogManager();
  m.Init();
  m.OpenGameLogs();
  LogGeneral("parent line\n");
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        LogGeneral("child line\n");
        const auto written = std::chrono::steady_clock::now();
        bool arrived = false;
        while (!arrived && std::chrono::steady_clock::now() - written <= std::chrono::seconds(1)) {
          arrived = dir_.Read("logs/log.log").find("child line\n") != std::string::npos;
          if (!arrived) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::fprintf(stderr, arrived ? "arrived\n" : "late\n");
        std::_Exit(arrived ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "arrived");
  m.CloseAll();
  // The parent's held line is written once, by the parent.
  const std::string text = dir_.Read("logs/log.log");
  EXPECT_EQ(CountOf(text, "parent line\n"), 1) << text;
  EXPECT_EQ(CountOf(text, "child line\n"), 1) << text;
}

TEST_F(LogManagerTest, FailedChannelDoesNotShiftTheOthers) {
  platform::CreateDirectory("logs");
  platform::CreateDirectory("logs\\eai.log");  // a folder in the way: eai.log cannot be created
  CLogManager m;
  m.OpenGameLogs();
  EXPECT_FALSE(m.IsOpen(kLogEai));
  CLogManager::Printf(m, kLogTai, "tai line\n");
  CLogManager::Printf(m, kLogEai, "eai line\n");
  m.CloseAll();
  EXPECT_NE(dir_.Read("logs/tai.log").find("tai line"), std::string::npos);
  for (const char* name : {"fatal", "log", "tai", "net", "text", "heap"}) {
    EXPECT_EQ(dir_.Read(std::string("logs/") + name + ".log").find("eai line"), std::string::npos) << name;
  }
}

TEST_F(LogManagerTest, LinesBeforeOpeningAreDropped) {
  CLogManager& m = LogManager();
  m.Init();
  LogGeneral("early line %d\n", 1);
  m.OpenGameLogs();
  LogGeneral("Starting application\n");
  m.CloseAll();
  std::string text = dir_.Read("logs/log.log");
  EXPECT_EQ(text.find("early line"), std::string::npos);
  EXPECT_NE(text.find("Starting application\n"), std::string::npos);
}

}  // namespace
}  // namespace kvz
