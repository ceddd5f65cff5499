// The crash layer's pieces that need no fault: exception codes, formatting without allocation,
// and addresses of the program file.
#include "platform/crash/fault_handler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/crash/debug_lines.h"

namespace kvz::platform::crash {
namespace {

TEST(CrashLayerTest, EachSignalHasItsExceptionCode) {
  struct Case {
    int signal;
    int code;
    uint32_t exception;
  };
  const Case cases[] = {
      {SIGSEGV, SEGV_MAPERR, 0xC0000005u}, {SIGSEGV, SI_USER, 0xC0000005u}, {SIGBUS, BUS_ADRERR, 0xC0000006u},
      {SIGILL, ILL_ILLOPC, 0xC000001Du},   {SIGFPE, FPE_INTDIV, 0xC0000094u}, {SIGFPE, FPE_INTOVF, 0xC0000095u},
      {SIGFPE, FPE_FLTDIV, 0xC000008Eu},   {SIGFPE, FPE_FLTOVF, 0xC0000091u}, {SIGFPE, FPE_FLTUND, 0xC0000093u},
      {SIGFPE, FPE_FLTRES, 0xC000008Fu},   {SIGFPE, FPE_FLTINV, 0xC0000090u}, {SIGFPE, SI_USER, 0xC0000090u},
      {SIGABRT, SI_TKILL, 0x40000015u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExceptionCodeFor(c.signal, c.code), c.exception) << c.signal << " " << c.code;
  }
}

TEST(CrashLayerTest, SignalSafeTextFormatsAsPrintfDoes) {
  struct Case {
    uint64_t hex;
    int64_t decimal;
  };
  for (const Case c : {Case{0, 0}, Case{0xC0000005u, -1}, Case{0x1a2b, 2147483647}, Case{0x123456789ull, -2147483648LL}}) {
    SignalSafeText text;
    text.Add("Exception (").AddDecimal(c.decimal).Add(") 0x").AddHex8(c.hex).Add("\n");
    char expected[64];
    std::snprintf(expected, sizeof expected, "Exception (%lld) 0x%08llx\n", static_cast<long long>(c.decimal),
                  static_cast<unsigned long long>(c.hex));
    EXPECT_EQ(std::string(text.data(), text.size()), expected);
  }
  // A text longer than the buffer is cut, never overrun.
  SignalSafeText longText;
  for (int i = 0; i < 100; ++i) longText.Add("0123456789");
  EXPECT_EQ(longText.size(), 511u);
}

int AFunctionOfTheProgram(int x) { return x * 3 + 1; }

TEST(CrashLayerTest, AddressesOfTheProgramAreThoseOfItsFile) {
  const auto own = reinterpret_cast<uintptr_t>(&AFunctionOfTheProgram);
  EXPECT_TRUE(InProgramFile(own));
  // The file address is below the load address of a position-independent program and stays
  // the same from run to run; it fits the report's eight digits.
  EXPECT_LE(ProgramFileAddress(own), own);
  EXPECT_LT(ProgramFileAddress(own), 0x100000000ull);
  const auto library = reinterpret_cast<uintptr_t>(&std::getenv);
  EXPECT_FALSE(InProgramFile(library));
  EXPECT_EQ(ProgramFileAddress(library), library);
  EXPECT_NE(std::string(ProgramFilePath()).find("kvz_test_platform"), std::string::npos);
}

// Only an address in a function of the program has a source line: address 0, where the line
// table keeps the rows of the inline copies the linker discarded, has none.
TEST(CrashLayerTest, OnlyAnAddressInAFunctionOfTheProgramHasASourceLine) {
  DebugLines lines;
  ASSERT_EQ(lines.Open(ProgramFilePath()), DebugLines::Status::kOk);
  ASSERT_TRUE(lines.HasDebugInfo());
  SourceLine line;
  // A function of the engine (built with line tables).
  const uint64_t engine = ProgramFileAddress(reinterpret_cast<uintptr_t>(&ExceptionCodeFor));
  ASSERT_TRUE(lines.Lookup(engine, line));
  EXPECT_NE(line.file.find("fault_handler.cpp"), std::string::npos) << line.file;
  EXPECT_GT(line.line, 0);
  for (uint64_t nowhere : {uint64_t{0}, uint64_t{1}, uint64_t{0x10}}) {
    EXPECT_FALSE(lines.Lookup(nowhere, line)) << nowhere << " -> " << line.file << " : " << line.line;
    EXPECT_EQ(line.line, -1);
  }
}

TEST(CrashLayerTest, TheProgramFileOpensAndAFileThatIsNoProgramDoesNot) {
  DebugLines lines;
  EXPECT_EQ(lines.Open(ProgramFilePath()), DebugLines::Status::kOk);
  SourceLine line;
  EXPECT_FALSE(lines.Lookup(0xFFFFFFF0u, line));
  EXPECT_EQ(line.line, -1);
  EXPECT_EQ(lines.Open("/nonexistent/kvz"), DebugLines::Status::kCannotOpenFile);
  EXPECT_FALSE(lines.IsOpen());
  EXPECT_EQ(lines.Open("/proc/self/status"), DebugLines::Status::kNotAProgramFile);
}

// The quit filter runs first, then the signal does what the handler it replaced would have
// done: the earlier handler is called, an ignored signal stays ignored, and without either the
// signal's default action ends the process.
std::atomic<int> g_filtered{0};
std::atomic<int> g_earlier{0};
void CountFiltered(int signal) { g_filtered = signal; }
void CountEarlier(int signal) { g_earlier = signal; }

TEST(CrashLayerTest, TheQuitFilterRunsFirstAndTheSignalThenDoesWhatItDidBefore) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const struct {
    int signal;
    void (*before)(int);  // SIG_DFL, SIG_IGN or a handler
    bool ends;
  } cases[] = {
      {SIGTERM, CountEarlier, false}, {SIGINT, SIG_IGN, false}, {SIGHUP, SIG_DFL, true}, {SIGTERM, SIG_DFL, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    auto child = [&c] {
      std::signal(c.signal, c.before);
      ASSERT_TRUE(InstallQuitFilter(&CountFiltered));
      ::raise(c.signal);
      std::fprintf(stderr, "filtered %d earlier %d\n", g_filtered.load(), g_earlier.load());
      std::_Exit(0);
    };
    if (c.ends) {
      EXPECT_EXIT(child(), ::testing::KilledBySignal(c.signal), "");
    } else {
      const std::string said = "filtered " + std::to_string(c.signal) + " earlier " +
                               std::to_string(c.before == CountEarlier ? c.signal : 0);
      EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), said);
    }
  }
}

}  // namespace
}  // namespace kvz::platform::crash
