// The layer in place of the unhandled-exception filter: handlers for the fatal signals on an
// alternate stack, which describe the fault as the game's crash report wants it (an exception
// code and the faulting code address in the program file) and pass it to one filter function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kvz::platform::crash {

// The exception codes the crash report prints for each signal (the values the game's report
// always used for these faults):
//   SIGSEGV  0xC0000005 access violation
//   SIGBUS   0xC0000006 in-page error (a mapped file shorter than its mapping)
//   SIGILL   0xC000001D illegal instruction
//   SIGFPE   0xC0000094 integer divide by zero, 0xC0000095 integer overflow, 0xC000008E float
//            divide by zero, 0xC0000091 float overflow, 0xC0000093 float underflow,
//            0xC000008F float inexact result, 0xC0000090 float invalid operation (any other
//            SIGFPE reports 0xC0000090 too)
//   SIGABRT  0x40000015 fatal application exit (abort, failed assertions)
constexpr uint32_t kExceptionAccessViolation = 0xC0000005u;
constexpr uint32_t kExceptionInPageError = 0xC0000006u;
constexpr uint32_t kExceptionIllegalInstruction = 0xC000001Du;
constexpr uint32_t kExceptionIntDivideByZero = 0xC0000094u;
constexpr uint32_t kExceptionIntOverflow = 0xC0000095u;
constexpr uint32_t kExceptionFltDivideByZero = 0xC000008Eu;
constexpr uint32_t kExceptionFltInexactResult = 0xC000008Fu;
constexpr uint32_t kExceptionFltInvalidOperation = 0xC0000090u;
constexpr uint32_t kExceptionFltOverflow = 0xC0000091u;
constexpr uint32_t kExceptionFltUnderflow = 0xC0000093u;
constexpr uint32_t kExceptionFatalAppExit = 0x40000015u;

// The code for a signal and its si_code.
uint32_t ExceptionCodeFor(int signal, int signalCode);

// A fault as the filter sees it.
struct FaultInfo {
  int signal = 0;
  uint32_t code = 0;          // ExceptionCodeFor(signal, si_code)
  uintptr_t pc = 0;           // the interrupted instruction in memory
  uint32_t address = 0;       // the same as an address of the program file (ProgramFileAddress)
  bool mainThread = false;    // raised on the thread that installed the handlers
  const void* context = nullptr;  // the signal's ucontext_t, for stack walks
};

// The filter runs once per process, on the faulting thread, on the alternate stack when that
// thread has one (the installing thread always has). When it returns, the signal's default
// action ends the process (a core file where the system keeps them).
using FaultFilter = void (*)(const FaultInfo& fault);

// Installs the handlers for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT with an alternate stack
// for the calling thread (the main thread), replacing earlier handlers; the thread is
// remembered as the main thread. A second fault while the filter runs writes one line
// "Exception (1) 0x%08x at 0x%08x\n" to standard error and ends the process with _exit.
bool InstallFaultHandlers(FaultFilter filter);

// The watch over a step of the fault report that may wait on a lock: looking a source line up,
// formatting, logging and saving allocate and lock, and a fault that interrupted the faulting
// thread inside the allocator (a signal sent from outside, or a corrupt heap) leaves those locks
// held by the very thread that now waits on them. WatchFaultStep (async-signal-safe) gives the
// step `seconds` from now: past them the stall filter runs (async-signal-safe work only, such as
// saying which step stalled) and the process ends by the fault's signal, as it would have at the
// report's end, with everything written so far kept. Watching another step replaces the watch;
// EndFaultWatch ends it. The watch rings by SIGALRM, on whichever thread takes it.
using StallFilter = void (*)(const FaultInfo& fault, const char* step);
void WatchFaultStep(const FaultInfo& fault, const char* step, unsigned seconds, StallFilter onStall);
void EndFaultWatch();

// What runs first when a signal asks the program to end (SIGINT, SIGTERM, SIGHUP): async-signal-
// safe work only, such as writing out what the logs hold back.
using QuitFilter = void (*)(int signal);
// Installs handlers for SIGINT, SIGTERM and SIGHUP that run the filter and then do what the
// handlers they replace would have done: call the earlier handler (the window's request to
// close), nothing for an ignored signal, or the signal's default action (the process ends by
// it). Installing again only changes the filter.
bool InstallQuitFilter(QuitFilter filter);

// An address in memory as an address of the program file: the load address of a
// position-independent program is subtracted (the numbers nm and addr2line use), so that an
// address written in one run is found again in the file. Addresses outside the program file are
// returned as they are.
uint64_t ProgramFileAddress(uintptr_t address);
bool InProgramFile(uintptr_t address);
// The path of the running program's file.
const char* ProgramFilePath();

// The first code address of the interrupted stack that lies in the program file: the faulting
// instruction itself, or the return address (less one, so it lies within the call) of the
// nearest caller in the program when the fault came from a library (abort, memcpy). Zero when
// none is found. Walking the stack may take locks of the dynamic loader: call it only where a
// second fault is caught.
uintptr_t FirstProgramAddress(const FaultInfo& fault);

// A fixed buffer that formats without allocating: async-signal-safe.
class SignalSafeText {
 public:
  SignalSafeText& Add(std::string_view text);
  SignalSafeText& AddDecimal(int64_t value);
  // "%08x": at least eight lower-case hexadecimal digits.
  SignalSafeText& AddHex8(uint64_t value);
  const char* data() const { return buffer_; }
  size_t size() const { return length_; }

 private:
  char buffer_[512];
  size_t length_ = 0;
};

// write(2) of all of it to standard error.
void WriteToStandardError(const char* text, size_t length);

}  // namespace kvz::platform::crash
