// Fatal-signal handlers on an alternate stack; see fault_handler.h.
#include "platform/crash/fault_handler.h"

#include <execinfo.h>
#include <link.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>

namespace kvz::platform::crash {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// The filter may look up source lines, show a message box and save the game: far more than a
// minimal signal stack holds. Pages of the mapping are only touched as they are used.
constexpr size_t kAlternateStackSize = 4u << 20;
constexpr int kMaxLoadRanges = 16;
constexpr int kMaxFrames = 128;

struct LoadRange {
  uintptr_t begin = 0;
  uintptr_t end = 0;
};

// Where the program file lies in memory, found once before any handler can run.
struct ProgramImage {
  uintptr_t bias = 0;
  LoadRange ranges[kMaxLoadRanges];
  int rangeCount = 0;
  char path[4096] = {};
};

ProgramImage& Image() {
  static ProgramImage image;
  static std::once_flag once;
  std::call_once(once, [] {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
          // The first object reported is the program itself.
          auto* img = static_cast<ProgramImage*>(data);
          img->bias = info->dlpi_addr;
          for (int i = 0; i < info->dlpi_phnum && img->rangeCount < kMaxLoadRanges; ++i) {
            const ElfW(Phdr)& ph = info->dlpi_phdr[i];
            if (ph.p_type != PT_LOAD) continue;
            img->ranges[img->rangeCount++] = {info->dlpi_addr + ph.p_vaddr, info->dlpi_addr + ph.p_vaddr + ph.p_memsz};
          }
          return 1;
        },
        &image);
    const ssize_t n = ::readlink("/proc/self/exe", image.path, sizeof image.path - 1);
    image.path[n > 0 ? n : 0] = '\0';
  });
  return image;
}

struct HandlerState {
  FaultFilter filter = nullptr;
  pid_t mainThread = 0;
  void* stack = nullptr;
};

HandlerState& FaultHandlerState() {
  static HandlerState state;
  return state;
}

std::atomic<int> g_entered{0};

pid_t CurrentThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

uintptr_t ContextPc(const void* context) {
  if (context == nullptr) return 0;
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
  return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.pc);
#else
  (void)uc;
  return 0;
#endif
}

// Gives the signal the plain handler (flags as given) and unblocks it on the calling thread.
void HandleAndUnblock(int signal, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void EndWithDefaultAction(int signal) {
  HandleAndUnblock(signal, SIG_DFL, 0);
  ::raise(signal);
  ::_exit(128 + signal);
}

void Handler(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  FaultInfo fault;
  fault.signal = signal;
  fault.code = ExceptionCodeFor(signal, info != nullptr ? info->si_code : 0);
  fault.pc = ContextPc(context);
  fault.address = static_cast<uint32_t>(ProgramFileAddress(fault.pc));
  fault.context = context;
  if (g_entered.exchange(1) != 0) {
    // A fault inside the filter (or a second thread's fault meanwhile): the report cannot be
    // trusted any more, so one line and out, without running anything else.
    SignalSafeText line;
    line.Add("Exception (1) 0x").AddHex8(fault.code).Add(" at 0x").AddHex8(fault.address).Add("\n");
    WriteToStandardError(line.data(), line.size());
    ::_exit(128 + signal);
  }
  fault.mainThread = CurrentThreadId() == FaultHandlerState().mainThread;
  if (FaultFilter filter = FaultHandlerState().filter) filter(fault);
  errno = savedErrno;
  EndWithDefaultAction(signal);
}

// The watched step of a fault report (see WatchFaultStep): written by the faulting thread before
// the alarm is set, read by the alarm's handler.
struct FaultWatch {
  FaultInfo fault;
  const char* volatile step = nullptr;
  std::atomic<StallFilter> onStall{nullptr};
};

FaultWatch& Watch() {
  static FaultWatch watch;
  return watch;
}

void StallHandler(int) {
  FaultWatch& watch = Watch();
  const StallFilter onStall = watch.onStall.load();
  if (onStall == nullptr) return;
  onStall(watch.fault, watch.step != nullptr ? watch.step : "");
  EndWithDefaultAction(watch.fault.signal);
}

}  // namespace

void WatchFaultStep(const FaultInfo& fault, const char* step, unsigned seconds, StallFilter onStall) {
  FaultWatch& watch = Watch();
  ::alarm(0);
  watch.fault = fault;
  watch.step = step;
  watch.onStall.store(onStall);
  // The faulting thread may have blocked the alarm; the writer of held lines blocks it for good.
  HandleAndUnblock(SIGALRM, &StallHandler, SA_ONSTACK);
  ::alarm(seconds);
}

void EndFaultWatch() {
  ::alarm(0);
  Watch().onStall.store(nullptr);
}

uint32_t ExceptionCodeFor(int signal, int signalCode) {
  switch (signal) {
    case SIGSEGV:
      return kExceptionAccessViolation;
    case SIGBUS:
      return kExceptionInPageError;
    case SIGILL:
      return kExceptionIllegalInstruction;
    case SIGABRT:
      return kExceptionFatalAppExit;
    case SIGFPE:
      switch (signalCode) {
        case FPE_INTDIV:
          return kExceptionIntDivideByZero;
        case FPE_INTOVF:
          return kExceptionIntOverflow;
        case FPE_FLTDIV:
          return kExceptionFltDivideByZero;
        case FPE_FLTOVF:
          return kExceptionFltOverflow;
        case FPE_FLTUND:
          return kExceptionFltUnderflow;
        case FPE_FLTRES:
          return kExceptionFltInexactResult;
        default:
          return kExceptionFltInvalidOperation;
      }
    default:
      return 0;
  }
}

bool InstallFaultHandlers(FaultFilter filter) {
  HandlerState& s = FaultHandlerState();
  Image();
  // The stack walk loads its unwinder on first use, which allocates: do it now, not in a fault.
  void* frames[4];
  ::backtrace(frames, 4);
  if (s.stack == nullptr) {
    void* stack = ::mmap(nullptr, kAlternateStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (stack == MAP_FAILED) return false;
    s.stack = stack;
  }
  stack_t alternate{};
  alternate.ss_sp = s.stack;
  alternate.ss_size = kAlternateStackSize;
  alternate.ss_flags = 0;
  if (::sigaltstack(&alternate, nullptr) != 0) return false;

  s.filter = filter;
  s.mainThread = CurrentThreadId();
  g_entered.store(0);
  struct sigaction action {};
  action.sa_sigaction = &Handler;
  // On the alternate stack, so a stack overflow is reported too; not deferred, so a fault in the
  // filter reaches the re-entry guard instead of the system's default action.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    ::sigaction(kSignals[i], &action, nullptr);
  }
  return true;
}

namespace {

constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};

struct QuitState {
  std::atomic<QuitFilter> filter{nullptr};
  bool installed = false;
  struct sigaction previous[sizeof kQuitSignals / sizeof kQuitSignals[0]];
};

QuitState& QuitFilterState() {
  static QuitState state;
  return state;
}

void QuitHandler(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  QuitState& s = QuitFilterState();
  if (QuitFilter filter = s.filter.load()) filter(signal);
  errno = savedErrno;
  for (size_t i = 0; i < sizeof kQuitSignals / sizeof kQuitSignals[0]; ++i) {
    if (kQuitSignals[i] != signal) continue;
    const struct sigaction& before = s.previous[i];
    if ((before.sa_flags & SA_SIGINFO) != 0) {
      if (before.sa_sigaction != nullptr) before.sa_sigaction(signal, info, context);
      return;
    }
    if (before.sa_handler == SIG_IGN) return;
    if (before.sa_handler != SIG_DFL && before.sa_handler != nullptr) {
      before.sa_handler(signal);
      return;
    }
  }
  EndWithDefaultAction(signal);
}

}  // namespace

bool InstallQuitFilter(QuitFilter filter) {
  QuitState& s = QuitFilterState();
  s.filter.store(filter);
  if (s.installed) return true;
  struct sigaction action {};
  action.sa_sigaction = &QuitHandler;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < sizeof kQuitSignals / sizeof kQuitSignals[0]; ++i) {
    if (::sigaction(kQuitSignals[i], &action, &s.previous[i]) != 0) return false;
  }
  s.installed = true;
  return true;
}

bool InProgramFile(uintptr_t address) {
  const ProgramImage& image = Image();
  for (int i = 0; i < image.rangeCount; ++i) {
    if (address >= image.ranges[i].begin && address < image.ranges[i].end) return true;
  }
  return false;
}

uint64_t ProgramFileAddress(uintptr_t address) {
  return InProgramFile(address) ? address - Image().bias : address;
}

const char* ProgramFilePath() { return Image().path; }

uintptr_t FirstProgramAddress(const FaultInfo& fault) {
  if (fault.pc != 0 && InProgramFile(fault.pc)) return fault.pc;
  void* frames[kMaxFrames];
  const int count = ::backtrace(frames, kMaxFrames);
  // The walk starts in the handler; the interrupted code begins at the faulting instruction.
  int start = -1;
  for (int i = 0; i < count; ++i) {
    if (reinterpret_cast<uintptr_t>(frames[i]) == fault.pc) {
      start = i + 1;
      break;
    }
  }
  if (start < 0) return 0;
  for (int i = start; i < count; ++i) {
    const uintptr_t call = reinterpret_cast<uintptr_t>(frames[i]) - 1;
    if (InProgramFile(call)) return call;
  }
  return 0;
}

SignalSafeText& SignalSafeText::Add(std::string_view text) {
  for (char c : text) {
    if (length_ + 1 >= sizeof buffer_) break;
    buffer_[length_++] = c;
  }
  buffer_[length_] = '\0';
  return *this;
}

SignalSafeText& SignalSafeText::AddDecimal(int64_t value) {
  char digits[24];
  int n = 0;
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) Add("-");
  while (n > 0) Add(std::string_view(&digits[--n], 1));
  return *this;
}

SignalSafeText& SignalSafeText::AddHex8(uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  char digits[16];
  int n = 0;
  do {
    digits[n++] = kDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  for (int pad = n; pad < 8; ++pad) Add("0");
  while (n > 0) Add(std::string_view(&digits[--n], 1));
  return *this;
}

void WriteToStandardError(const char* text, size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(STDERR_FILENO, text, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text += n;
    length -= static_cast<size_t>(n);
  }
}

}  // namespace kvz::platform::crash
