// Crash handling: the report of a real fault in child processes (log channels, source line, box
// text, crash save), the re-entry guard, and the translation of address files.
#include "app/crash_handler.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/crash_faults.h"
#include "app/crash_services.h"
#include "base/log_manager.h"
#include "mission/mission_services.h"
#include "platform/sys.h"
#include "platform/window/window.h"
#include "support/null_services.h"
#include "support/temp_dir.h"

namespace kvz {
namespace {

using test::TempDir;

// The save the filter asks for: it says what it was asked, writes one file into the folder and
// succeeds, fails, faults itself, or waits for a lock another thread holds and never gives back
// (as the faulting thread's own allocator or game lock would be).
enum class SaveBehaviour { kSucceed, kFail, kFault, kStall };

// The lock of kStall, and the thread that takes it before the fault.
std::mutex g_heldLock;
void HoldTheLockForGood() {
  std::atomic<bool> taken{false};
  std::thread([&taken] {
    g_heldLock.lock();
    taken = true;
    for (;;) pause();
  }).detach();
  while (!taken) std::this_thread::yield();
}

class CrashSaveMissions final : public test::NullMissions {
 public:
  SaveBehaviour behaviour = SaveBehaviour::kSucceed;
  int SaveGame(const char* folder, int mode) override {
    platform::WriteFileAtomic("asked.txt", std::string(folder) + " " + std::to_string(mode));
    if (behaviour == SaveBehaviour::kFault) test::WriteToNowhere();
    if (behaviour == SaveBehaviour::kStall) g_heldLock.lock();
    platform::WriteFileAtomic(std::string(folder) + "\\generic_data", "new save");
    return behaviour == SaveBehaviour::kSucceed ? 0 : -1;
  }
};

class CrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The children are forks of this process: they write into this test's folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    cd_ = std::make_unique<test::ScopedChdir>(dir_.path());
    // Nobody sees a box in a test: the box text goes to standard error.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    LogManager().CloseAll();
  }
  void TearDown() override {
    LogManager().CloseAll();
    InstallMissions(nullptr);
    cd_.reset();
  }

  // What the child does before it faults: the game's logs, the look-up, the filter.
  void PrepareChild(SaveBehaviour behaviour) {
    missions_.behaviour = behaviour;
    InstallMissions(&missions_);
    LogManager().OpenGameLogs();
    LogGeneral("a line still held back when the fault comes\n");
    Crash().ImageInit();
    Crash().InstallCrashFilter();
  }

  std::string Log(const char* name) { return dir_.Exists(std::string("logs/") + name) ? dir_.Read(std::string("logs/") + name) : ""; }

  TempDir dir_;
  std::unique_ptr<test::ScopedChdir> cd_;
  CrashSaveMissions missions_;
};

const char* const kReportedChannels[] = {"fatal.log", "log.log", "eai.log", "tai.log", "net.log", "text.log"};

TEST_F(CrashTest, AFaultIsReportedInEveryChannelWithItsSourceLineAndSaved) {
  dir_.Write("save/crashsave/generic_data", "old save");
  EXPECT_EXIT(
      {
        PrepareChild(SaveBehaviour::kSucceed);
        test::WriteToNowhere();
      },
      ::testing::KilledBySignal(SIGSEGV),
      "Kvz Internal Error: Exception 0xc0000005 at 0x[0-9a-f]{8}\n\nLog files flushed, press OK to exit\n\n");

  const std::regex exception("Exception \\(0\\) 0xc0000005 at 0x([0-9a-f]{8})\n");
  // The file as the compiler named it (the build may name sources relative to its folder).
  const std::string sourceLine = "tests/app/crash_faults.cpp at line " + std::to_string(test::kNowhereWriteLine) + " (+";
  std::string address;
  for (const char* name : kReportedChannels) {
    SCOPED_TRACE(name);
    const std::string log = Log(name);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(log, match, exception)) << log;
    if (address.empty()) address = match[1];
    EXPECT_EQ(match[1], address) << "one address in every channel";
    const size_t exceptionAt = log.find("Exception (0)");
    const size_t sourceAt = log.find(sourceLine);
    EXPECT_NE(log.find("Program crashed in "), std::string::npos);
    const size_t closeAt = log.find("\n[Close]  ");
    ASSERT_NE(sourceAt, std::string::npos) << log;
    EXPECT_LT(exceptionAt, sourceAt);
    EXPECT_LT(sourceAt, closeAt) << "the channel is closed after the report";
  }
  // What was held back came out before the report.
  EXPECT_LT(Log("log.log").find("a line still held back"), Log("log.log").find("Exception (0)"));
  // heap.log's switches keep the lines out of its file; it is closed all the same.
  EXPECT_EQ(Log("heap.log").find("Exception"), std::string::npos);
  EXPECT_NE(Log("heap.log").find("[Close]"), std::string::npos);

  // The save was asked for the folder beside the crash save, with mode 0, and took its place.
  EXPECT_EQ(dir_.Read("asked.txt"), std::string(kCrashSaveStaging) + " 0");
  EXPECT_EQ(dir_.Read("save/crashsave/generic_data"), "new save");
  EXPECT_FALSE(dir_.Exists("save/crashsave.new~"));

  // The address is one of the program file: it translates in a later run.
  dir_.Write("xlat.in", address + "\n");
  ImageInit();
  const std::string translated = dir_.Read("xlat.out");
  EXPECT_NE(translated.find("tests/app/crash_faults.cpp : " + std::to_string(test::kNowhereWriteLine) + "+"), std::string::npos)
      << translated;
  const std::string digits = address.substr(address.find_first_not_of('0'));
  EXPECT_EQ(translated.rfind(std::string(8 - digits.size(), ' ') + digits + " -> ", 0), 0u) << translated;
  ImageCleanup();
}

TEST_F(CrashTest, AnAbortInTheLibraryNamesTheProgramLineThatCalledIt) {
  EXPECT_EXIT(
      {
        PrepareChild(SaveBehaviour::kSucceed);
        test::AbortHere();
      },
      ::testing::KilledBySignal(SIGABRT), "Exception 0x40000015 at 0x");
  const std::string log = Log("fatal.log");
  EXPECT_NE(log.find("Exception (0) 0x40000015 at 0x"), std::string::npos) << log;
  EXPECT_NE(log.find("/tests/app/crash_faults.cpp at line " + std::to_string(test::kAbortLine) + " (+"), std::string::npos)
      << log;
}

TEST_F(CrashTest, AFaultInsideTheSaveEndsAtOnceAndKeepsThePreviousCrashSave) {
  dir_.Write("save/crashsave/generic_data", "old save");
  EXPECT_EXIT(
      {
        PrepareChild(SaveBehaviour::kFault);
        test::WriteToNowhere();
      },
      ::testing::ExitedWithCode(128 + SIGSEGV), "Exception \\(1\\) 0xc0000005 at 0x[0-9a-f]{8}\n");
  EXPECT_NE(Log("fatal.log").find("Exception (0) 0xc0000005"), std::string::npos);
  EXPECT_EQ(dir_.Read("save/crashsave/generic_data"), "old save");
}

// A step of the report that waits forever (here the save, on a lock that is never given back)
// is cut short by the watch: the process ends by the fault's own signal within the watch's
// bound, with the report's lines and the held ones in the logs, the stall said on standard
// error, and the previous crash save kept.
TEST_F(CrashTest, AStalledSaveEndsTheProcessByTheFaultsSignalWithTheReportKept) {
  dir_.Write("save/crashsave/generic_data", "old save");
  EXPECT_EXIT(
      {
        PrepareChild(SaveBehaviour::kStall);
        HoldTheLockForGood();
        test::WriteToNowhere();
      },
      ::testing::KilledBySignal(SIGSEGV),
      "Kvz Internal Error: Exception 0xc0000005 at 0x[0-9a-f]{8}\n\nLog files flushed, press OK to exit\n(.|\n)*"
      "Crash report stalled in the crash save \\(fault 0xc0000005\\): cut short, the process ends\n");
  const std::string log = Log("log.log");
  EXPECT_LT(log.find("a line still held back"), log.find("Exception (0) 0xc0000005 at 0x")) << log;
  EXPECT_NE(log.find("Program crashed in "), std::string::npos) << log;
  EXPECT_NE(log.find("\n[Close]  "), std::string::npos) << log;
  EXPECT_EQ(dir_.Read("asked.txt"), std::string(kCrashSaveStaging) + " 0");
  EXPECT_EQ(dir_.Read("save/crashsave/generic_data"), "old save");
}

TEST_F(CrashTest, AFailedSaveKeepsThePreviousCrashSave) {
  dir_.Write("save/crashsave/generic_data", "old save");
  EXPECT_EXIT(
      {
        PrepareChild(SaveBehaviour::kFail);
        test::WriteToNowhere();
      },
      ::testing::KilledBySignal(SIGSEGV), "Kvz Internal Error");
  EXPECT_EQ(dir_.Read("asked.txt"), std::string(kCrashSaveStaging) + " 0");
  EXPECT_EQ(dir_.Read("save/crashsave/generic_data"), "old save");
  EXPECT_FALSE(dir_.Exists("save/crashsave.new~"));
}

// After the exit sequence's clean-up the game's objects are going away: a fault then (in a
// static destructor, or in a library's exit handler) is reported but saves nothing.
TEST_F(CrashTest, AFaultAfterTheExitSequenceIsReportedButSavesNothing) {
  dir_.Write("save/crashsave/generic_data", "old save");
  EXPECT_EXIT(
      {
        PrepareChild(SaveBehaviour::kSucceed);
        Crash().ImageCleanup();
        test::WriteToNowhere();
      },
      ::testing::KilledBySignal(SIGSEGV), "Kvz Internal Error");
  EXPECT_NE(Log("fatal.log").find("Exception (0) 0xc0000005"), std::string::npos);
  EXPECT_FALSE(dir_.Exists("asked.txt"));
  EXPECT_EQ(dir_.Read("save/crashsave/generic_data"), "old save");
}

TEST_F(CrashTest, AFaultOfAnotherThreadIsReportedButSavesNothing) {
  EXPECT_EXIT(
      {
        PrepareChild(SaveBehaviour::kSucceed);
        std::thread worker(test::WriteToNowhere);
        worker.join();
      },
      ::testing::KilledBySignal(SIGSEGV), "Kvz Internal Error");
  EXPECT_NE(Log("net.log").find("Exception (0) 0xc0000005"), std::string::npos);
  EXPECT_FALSE(dir_.Exists("asked.txt"));
}

TEST_F(CrashTest, ASignalSentToTheProgramIsReportedToo) {
  EXPECT_EXIT(
      {
        PrepareChild(SaveBehaviour::kFail);
        kill(getpid(), SIGBUS);
        pause();
      },
      ::testing::KilledBySignal(SIGBUS), "Exception 0xc0000006 at 0x");
  EXPECT_NE(Log("text.log").find("Exception (0) 0xc0000006 at 0x"), std::string::npos);
}

// However the process ends (a fault, an abort, an interrupt, a termination request), every line
// the channels held back reaches its file, in order: more lines than a channel's buffer holds,
// so that some are written out before the end and the rest by it.
TEST_F(CrashTest, NoLineIsLostWhenTheProcessIsEndedByASignal) {
  const struct {
    int signal;
    void (*end)();
    const char* said;  // what the end writes to log.log
  } ends[] = {
      {SIGSEGV, test::WriteToNowhere, "Exception (0) 0xc0000005"},
      {SIGABRT, test::AbortHere, "Exception (0) 0x40000015"},
      {SIGINT, [] { kill(getpid(), SIGINT); }, "Quit signal 2 received\n"},
      {SIGTERM, [] { kill(getpid(), SIGTERM); }, "Quit signal 15 received\n"},
  };
  const char* const held[] = {"fatal.log", "log.log", "eai.log", "tai.log", "text.log"};
  constexpr int kLines = 400;
  for (const auto& end : ends) {
    SCOPED_TRACE(end.signal);
    EXPECT_EXIT(
        {
          PrepareChild(SaveBehaviour::kFail);
          for (int line = 0; line < kLines; ++line) {
            for (int slot : {kLogFatal, kLogGeneral, kLogEai, kLogTai, kLogText}) {
              CLogManager::Printf(LogManager(), slot, "line %d of a channel held back\n", line);
            }
          }
          end.end();
          pause();
        },
        ::testing::KilledBySignal(end.signal), "");
    for (const char* name : held) {
      SCOPED_TRACE(name);
      const std::string log = Log(name);
      size_t at = 0;
      for (int line = 0; line < kLines; ++line) {
        at = log.find("line " + std::to_string(line) + " of a channel held back\n", at);
        ASSERT_NE(at, std::string::npos) << "line " << line << " is missing or out of order";
      }
    }
    EXPECT_NE(Log("log.log").find(end.said), std::string::npos);
    EXPECT_LT(Log("log.log").find("line 399 of"), Log("log.log").find(end.said));
  }
}

// With the window's own handling of the quit signals in place (they close the main window, so
// that the game ends in order), the held lines are written out at once and the window still
// hears of it.
TEST_F(CrashTest, AQuitSignalWritesTheHeldLinesAndStillAsksTheWindowToClose) {
  EXPECT_EXIT(
      {
        platform::InstallQuitSignalHandlers();
        PrepareChild(SaveBehaviour::kFail);
        LogGeneral("held until the signal\n");
        kill(getpid(), SIGTERM);
        const bool written = Log("log.log").find("held until the signal\nQuit signal 15 received\n") != std::string::npos;
        const bool asked = platform::QuitSignalPending();
        std::fprintf(stderr, "written %d asked %d\n", written, asked);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "written 1 asked 1");
}

// ---------------------------------------------------------------- the address translation

void FakeLookup(uint64_t address, SourceLineRecord& record) {
  record = SourceLineRecord();
  if (address == 0x401a2c) record = {"src/game/game_tick.cpp", 120, 6};
  if (address == 0x10) record = {"main.cpp", 7, 0};
}

TEST(AddressTranslationTest, EachLineGivesOneLineOfItsKind) {
  struct Case {
    const char* input;
    const char* output;
  };
  const Case cases[] = {
      {"401a2c\n", "  401a2c -> src/game/game_tick.cpp : 120+6 bytes\n"},
      {"0x401A2C\r\n", "  401a2c -> src/game/game_tick.cpp : 120+6 bytes\n"},
      {"  10 trailing words\n", "      10 -> main.cpp : 7+0 bytes\n"},
      {"deadbeef\n", "No debug info available\n"},
      {"zz\n401a2c\n", "Error reading address\n  401a2c -> src/game/game_tick.cpp : 120+6 bytes\n"},
      {"\n", "Error reading address\n"},
      {"10", "      10 -> main.cpp : 7+0 bytes\n"},
      {"", ""},
      // The runtime's number reading: more than eight digits keep the last 32 bits.
      {"100000010\n", "      10 -> main.cpp : 7+0 bytes\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(TranslateAddresses(c.input, FakeLookup), c.output);
  }
}

TEST(AddressTranslationTest, ALongLineIsReadInPiecesOf255Characters) {
  // 255 characters of a first piece (an address, then blanks), then "10" as a second one.
  const std::string input = "401a2c" + std::string(249, ' ') + "10\n";
  EXPECT_EQ(TranslateAddresses(input, FakeLookup),
            "  401a2c -> src/game/game_tick.cpp : 120+6 bytes\n      10 -> main.cpp : 7+0 bytes\n");
}

TEST_F(CrashTest, ImageInitTranslatesXlatInOnlyWhenItExists) {
  LogManager().OpenGameLogs();
  ImageInit();
  EXPECT_FALSE(dir_.Exists("xlat.out"));
  LogManager().CloseAll();
  EXPECT_NE(Log("log.log").find("ImageInit: OK\n"), std::string::npos) << Log("log.log");

  // Address 0 lies in no function of the program, whatever rows the line table keeps there.
  dir_.Write("xlat.in", "not an address\nffffffff\n0\n");
  ImageInit();
  EXPECT_EQ(dir_.Read("xlat.out"), "Error reading address\nNo debug info available\nNo debug info available\n");
  ImageCleanup();
}

}  // namespace
}  // namespace kvz
