// Log channels: printf-style lines to files under logs\ and to the debugger output.
#include "base/log_manager.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "game/game_constants.h"
#include "platform/sys.h"

namespace kvz {

namespace {

// Writes all of it, going on after interrupted or partial writes; async-signal-safe.
void WriteAll(int fd, const char* text, size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, text, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text += n;
    length -= static_cast<size_t>(n);
  }
}

uintptr_t ThisThread() { return static_cast<uintptr_t>(::pthread_self()); }

// The live managers, for the fork handlers: a child forked while a writer of held lines held a
// manager's lock would find it taken for ever.
std::mutex& ManagersLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

// Every live manager, linked through nextManager_.
static CLogManager* g_managers = nullptr;

void CLogManager::SlotLock::lock() {
  const uintptr_t self = ThisThread();
  if (owner_.load(std::memory_order_relaxed) == self) {
    ++depth_;
    return;
  }
  uintptr_t expected = 0;
  while (!owner_.compare_exchange_weak(expected, self, std::memory_order_acquire, std::memory_order_relaxed)) {
    expected = 0;
    ::sched_yield();
  }
  depth_ = 1;
}

void CLogManager::SlotLock::unlock() {
  if (--depth_ == 0) owner_.store(0, std::memory_order_release);
}

bool CLogManager::SlotLock::lock_for_signal() {
  const uintptr_t self = ThisThread();
  if (owner_.load(std::memory_order_relaxed) == self) {
    ++depth_;
    return true;
  }
  // The holder writes a few kilobytes at most: a fifth of a second is plenty for it, and short
  // enough that a report does not stall when the holder cannot go on.
  const timespec pause{0, 100000};
  for (int attempt = 0; attempt < 2000; ++attempt) {
    uintptr_t expected = 0;
    if (owner_.compare_exchange_strong(expected, self, std::memory_order_acquire, std::memory_order_relaxed)) {
      depth_ = 1;
      return true;
    }
    ::nanosleep(&pause, nullptr);
  }
  return false;
}

void CLogManager::SlotLock::reset() {
  depth_ = 0;
  owner_.store(0, std::memory_order_release);
}

CLogManager::CLogManager() {
  Init();
  static std::once_flag forkHandlers;
  std::call_once(forkHandlers, [] { ::pthread_atfork(&BeforeFork, &AfterForkInParent, &AfterForkInChild); });
  std::lock_guard<std::mutex> managers(ManagersLock());
  nextManager_ = g_managers;
  g_managers = this;
}

CLogManager::~CLogManager() {
  StopHeldLineWriter();
  CloseAll();
  std::lock_guard<std::mutex> managers(ManagersLock());
  for (CLogManager** link = &g_managers; *link != nullptr; link = &(*link)->nextManager_) {
    if (*link == this) {
      *link = nextManager_;
      break;
    }
  }
}

void CLogManager::BeforeFork() {
  ManagersLock().lock();
  for (CLogManager* m = g_managers; m != nullptr; m = m->nextManager_) m->lock_.lock();
}

void CLogManager::AfterForkInParent() {
  for (CLogManager* m = g_managers; m != nullptr; m = m->nextManager_) m->lock_.unlock();
  ManagersLock().unlock();
}

void CLogManager::AfterForkInChild() {
  for (CLogManager* m = g_managers; m != nullptr; m = m->nextManager_) {
    m->lock_.reset();
    // The writer is a thread of the parent: the child has only the thread that forked. Its
    // object is left as it is (it cannot be joined here), and the child's next held line starts
    // a writer of its own.
    (void)m->writer_.release();
    m->held_ = false;
    // What the parent held back is the parent's to write: written here too, it would stand twice
    // in the file the two share.
    for (Slot& slot : m->slots_) slot.used = 0;
  }
  ManagersLock().unlock();
}

void CLogManager::NoteHeld() {
  if (held_) return;
  held_ = true;
  heldSince_ = std::chrono::steady_clock::now();
  if (!writer_ && !writerStop_) writer_ = std::make_unique<std::thread>([this] { RunHeldLineWriter(); });
  heldWake_.notify_one();
}

void CLogManager::RunHeldLineWriter() {
  // The signals that end the program are handled on the other threads: their handlers write
  // out the held lines, which they could not do over this thread's half-done write.
  sigset_t quit;
  sigemptyset(&quit);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGCHLD, SIGUSR1, SIGUSR2}) sigaddset(&quit, signal);
  ::pthread_sigmask(SIG_BLOCK, &quit, nullptr);
  std::unique_lock<SlotLock> guard(lock_);
  while (!writerStop_) {
    if (!held_) {
      heldWake_.wait(guard);
      continue;
    }
    const auto due = heldSince_ + kHoldLimit;
    if (std::chrono::steady_clock::now() < due) {
      heldWake_.wait_until(guard, due);
      continue;
    }
    for (Slot& s : slots_) {
      if (s.fd >= 0) FlushSlot(s);
    }
    held_ = false;
  }
}

void CLogManager::StopHeldLineWriter() {
  {
    std::lock_guard<SlotLock> guard(lock_);
    writerStop_ = true;
    heldWake_.notify_one();
  }
  if (writer_ && writer_->joinable()) writer_->join();
  writer_.reset();
}

void CLogManager::Init() {
  std::lock_guard<SlotLock> guard(lock_);
  for (Slot& s : slots_) {
    if (s.fd >= 0) {
      FlushSlot(s);
      ::close(s.fd);
    }
    s = Slot{};
  }
  held_ = false;
  force_ = false;
}

bool CLogManager::IsOpen(int slot) const { return Valid(slot) && slots_[slot].fd >= 0; }

void CLogManager::FlushSlot(Slot& s) {
  // The count is read once and bounded, so a write cut off by a fault still flushes sanely.
  const size_t used = s.used < kFileBufferSize ? s.used : kFileBufferSize;
  s.used = 0;
  if (used > 0 && s.fd >= 0) WriteAll(s.fd, s.buffer.get(), used);
}

void CLogManager::Append(Slot& s, const char* text, size_t length) {
  if (s.used + length > kFileBufferSize) FlushSlot(s);
  if (length >= kFileBufferSize) {
    WriteAll(s.fd, text, length);
    return;
  }
  std::memcpy(s.buffer.get() + s.used, text, length);
  s.used += length;
}

void CLogManager::FlushAll() {
  std::lock_guard<SlotLock> guard(lock_);
  for (Slot& s : slots_) {
    if (s.fd >= 0) FlushSlot(s);
  }
  held_ = false;
}

void CLogManager::WriteSignalSafe(int slot, const char* text, size_t length) {
  if (!IsOpen(slot) || text == nullptr) return;
  Slot& s = slots_[slot];
  if (!s.toFile) return;
  const bool locked = lock_.lock_for_signal();
  FlushSlot(s);
  WriteAll(s.fd, text, length);
  if (locked) lock_.unlock();
}

void CLogManager::FlushAllSignalSafe() {
  const bool locked = lock_.lock_for_signal();
  for (Slot& s : slots_) {
    if (s.fd >= 0) FlushSlot(s);
  }
  if (locked) lock_.unlock();
}

int CLogManager::Open(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < kSlotCount; ++i) {
    if (slots_[i].fd < 0) return OpenInSlot(i, name);
  }
  return -1;
}

int CLogManager::OpenInSlot(int slot, const char* name) {
  std::lock_guard<SlotLock> guard(lock_);
  if (!name || !Valid(slot) || slots_[slot].fd >= 0) return -1;
  // The file made in the logs folder opened by descriptors: a logs folder that is a link (or
  // lies in one) takes no file, and a link under a log's own name is removed, not written
  // through.
  const platform::UniqueFd folder = platform::OpenGameFolder("logs");
  if (!folder.Valid() || std::string_view(name).find_first_of("\\/") != std::string_view::npos) return -1;
  int fd = ::openat(folder.Get(), name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0 && errno == ELOOP && ::unlinkat(folder.Get(), name, 0) == 0) {
    fd = ::openat(folder.Get(), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  }
  platform::NoteFolderWrite();
  if (fd < 0) return -1;
  slots_[slot].fd = fd;
  if (!slots_[slot].buffer) slots_[slot].buffer = std::make_unique<char[]>(kFileBufferSize);
  slots_[slot].used = 0;
  slots_[slot].lineOpen = false;
  slots_[slot].openedByBreak = false;
  force_ = true;
  // The mark and its time stamp in one write: the stamp ends the line the mark begins.
  Print(slot, "\n[Open]  %s\n", platform::CtimeNow().c_str());
  force_ = false;
  return slot;
}

int CLogManager::Close(int slot) {
  std::lock_guard<SlotLock> guard(lock_);
  if (!IsOpen(slot)) return -1;
  force_ = true;
  Print(slot, "\n[Close]  %s\n", platform::CtimeNow().c_str());
  force_ = false;
  FlushSlot(slots_[slot]);
  ::close(slots_[slot].fd);
  slots_[slot].fd = -1;
  return 0;
}

void CLogManager::CloseAll() {
  for (int i = 0; i < kSlotCount; ++i) {
    if (slots_[i].fd >= 0) Close(i);
  }
}

int CLogManager::SetToFile(int slot, bool on) {
  if (!IsOpen(slot)) return -1;
  slots_[slot].toFile = on;
  return 0;
}

int CLogManager::SetToDebugger(int slot, bool on) {
  if (!IsOpen(slot)) return -1;
  slots_[slot].toDebugger = on;
  return 0;
}

int CLogManager::SetFlush(int slot, bool on) {
  if (!IsOpen(slot)) return -1;
  slots_[slot].flush = on;
  return 0;
}

void CLogManager::WriteTimeStamp(int slot) {
  if (!IsOpen(slot)) return;
  Print(slot, "%s\n", platform::CtimeNow().c_str());
}

void CLogManager::Print(int slot, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Write(slot, format, args);
  va_end(args);
}

void CLogManager::WatchFor(std::string text) {
  std::lock_guard<std::mutex> lock(watchLock_);
  watchText_ = std::move(text);
  watchSeen_ = false;
  watching_ = !watchText_.empty();
}

void CLogManager::Watch(const char* line) {
  if (!watching_.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> lock(watchLock_);
  if (!watchText_.empty() && std::strstr(line, watchText_.c_str())) {
    watchSeen_ = true;
    watching_ = false;
  }
}

void CLogManager::Write(int slot, const char* format, va_list args) {
  if (!IsOpen(slot) || !format) return;
  Slot& s = slots_[slot];
  const bool toFile = s.toFile || force_;
  const bool toDebugger = s.toDebugger || force_;
  if (!toFile && !toDebugger) return;
  char line[kDebugBufferSize];
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(line, sizeof line, format, copy);
  va_end(copy);
  if (length <= 0) {
    std::lock_guard<SlotLock> guard(lock_);
    if (s.flush) FlushSlot(s);
    return;
  }
  std::string longLine;
  const char* text = line;
  if (length >= kDebugBufferSize) {
    longLine.assign(static_cast<size_t>(length) + 1, '\0');
    va_copy(copy, args);
    std::vsnprintf(longLine.data(), longLine.size(), format, copy);
    va_end(copy);
    text = longLine.c_str();
  }
  // Two ways of writing lines meet in one channel: some writers begin their line with its break
  // and leave its end open for the next line's break, others end their own lines. A whole line
  // of the second kind written while a line of the first kind is open goes on a line of its own,
  // where it would have run on after the open one. A piece that ends no line ("OK" after a
  // "Loading ... "), or a line of the first kind, goes on where the open line stands, as written.
  bool breakFirst = false;
  {
    std::lock_guard<SlotLock> guard(lock_);
    if (s.fd < 0) return;  // closed meanwhile
    breakFirst = s.lineOpen && s.openedByBreak && text[0] != '\n' && text[length - 1] == '\n';
    if (text[0] == '\n' || !s.lineOpen) s.openedByBreak = text[0] == '\n';
    s.lineOpen = text[length - 1] != '\n';
    if (toFile) {
      if (breakFirst) Append(s, "\n", 1);
      Append(s, text, static_cast<size_t>(length));
    }
    if (s.flush) {
      FlushSlot(s);
    } else if (s.used > 0) {
      NoteHeld();
    }
  }
  if (toFile) Watch(text);
  if (toDebugger) {
    if (length >= kDebugBufferSize) {
      // The debugger gets the first 4095 characters; say how long the line really was.
      Print(kLogFatal, "CLogManager::Write: buffer overflow (%d)\n", length);
    }
    if (breakFirst) platform::OutputDebugString("\n");
    platform::OutputDebugString(line);
    if (!toFile) Watch(line);
  }
}

void CLogManager::Printf(CLogManager& manager, int slot, const char* format, ...) {
  va_list args;
  va_start(args, format);
  manager.Write(slot, format, args);
  va_end(args);
}

std::string CLogManager::FolderFault() {
  const std::string link = platform::LinkInGamePath("logs");
  return link.empty() ? std::string() : platform::LinkRefusal(link);
}

int CLogManager::OpenGameLogs() {
  platform::CreateDirectory("logs");
  static const char* const kNames[] = {"fatal.log", "log.log",  "eai.log", "tai.log",
                                       "net.log",   "text.log", "heap.log"};
  // Each standard channel keeps its own slot even when an earlier one fails to open.
  for (int i = 0; i < 7; ++i) OpenInSlot(i, kNames[i]);
  SetToFile(kLogGeneral, !Log_DisableGeneral);
  SetToFile(kLogEai, !Log_DisableEai);
  SetToFile(kLogTai, !Log_DisableTai);
  SetToFile(kLogNet, !Log_DisableNet);
  SetToFile(kLogText, true);
  SetToDebugger(kLogGeneral, !Trace_DisableGeneral);
  SetToDebugger(kLogEai, !Trace_DisableEai);
  SetToDebugger(kLogTai, !Trace_DisableTai);
  SetToDebugger(kLogNet, !Trace_DisableNet);
  SetToFile(kLogHeap, false);
  SetToDebugger(kLogHeap, false);
  // net.log is what is left to tell what a network game's computer did when its process is
  // ended (killed, or a host change's test ending it): each line reaches the file as it is
  // written, as heap.log's do.
  SetFlush(kLogNet, true);
  return SetFlush(kLogHeap, true);
}

CLogManager& LogManager() {
  static CLogManager manager;
  return manager;
}

void SetHeapLogOptions(uint32_t flags) { LogManager().SetToFile(kLogHeap, (flags & 0x40000000u) != 0); }

namespace {

std::string LowerName(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

// The QuietGeneralLog scopes open on this thread.
thread_local int t_quietGeneral = 0;

}  // namespace

bool FailedNames::Note(std::string_view name) { return names_.insert(LowerName(name)).second; }
bool FailedNames::Has(std::string_view name) const { return names_.count(LowerName(name)) != 0; }
void FailedNames::Forget(std::string_view name) { names_.erase(LowerName(name)); }

QuietGeneralLog::QuietGeneralLog(bool quiet) : quiet_(quiet) {
  if (quiet_) ++t_quietGeneral;
}
QuietGeneralLog::~QuietGeneralLog() {
  if (quiet_) --t_quietGeneral;
}

const char* SourceTreePath(const char* file) {
  if (file == nullptr) return "";
  const char* found = nullptr;
  for (const char* p = file; *p; ++p) {
    if ((p == file || p[-1] == '/' || p[-1] == '\\') && std::strncmp(p, "src", 3) == 0 && (p[3] == '/' || p[3] == '\\')) {
      found = p;
    }
  }
  return found ? found : file;
}

#define KVZ_LOG_WRAPPER(Name, Channel)           \
  void Name(const char* format, ...) {           \
    va_list args;                                \
    va_start(args, format);                      \
    LogManager().Write(Channel, format, args);   \
    va_end(args);                                \
  }

KVZ_LOG_WRAPPER(LogFatal, kLogFatal)

void LogGeneral(const char* format, ...) {
  if (t_quietGeneral > 0) return;
  va_list args;
  va_start(args, format);
  LogManager().Write(kLogGeneral, format, args);
  va_end(args);
}

KVZ_LOG_WRAPPER(LogEai, kLogEai)
KVZ_LOG_WRAPPER(LogTai, kLogTai)
KVZ_LOG_WRAPPER(LogNet, kLogNet)
KVZ_LOG_WRAPPER(LogText, kLogText)

#undef KVZ_LOG_WRAPPER

}  // namespace kvz
