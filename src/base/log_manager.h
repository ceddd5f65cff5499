// The program's log channels: sixteen numbered slots of text files under logs\, each with its
// own switches for the file, the debugger output and flushing.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>

namespace kvz {

// The standard channels opened at start-up, in their fixed slots.
enum LogChannel : int {
  kLogFatal = 0,    // fatal.log
  kLogGeneral = 1,  // log.log
  kLogEai = 2,      // eai.log
  kLogTai = 3,      // tai.log
  kLogNet = 4,      // net.log
  kLogText = 5,     // text.log
  kLogHeap = 6,     // heap.log
};

class CLogManager {
 public:
  static constexpr int kSlotCount = 16;
  static constexpr int kDebugBufferSize = 4096;
  // The longest a line waits in a channel without its flush switch before it is written out:
  // the switch saves writes, but a reader of the file (or a killed process) never lags more
  // than this behind the game.
  static constexpr std::chrono::milliseconds kHoldLimit{500};

  CLogManager();
  ~CLogManager();
  CLogManager(const CLogManager&) = delete;
  CLogManager& operator=(const CLogManager&) = delete;

  // Frees every slot (closing open files without the "[Close]" line) and resets the switches:
  // to file on, to debugger on, flush off.
  void Init();
  // Opens "logs\<name>" in the lowest free slot. Returns the slot or -1.
  int Open(const char* name);
  // Opens "logs\<name>" in the given free slot, so that one failed open never moves the
  // channels after it. Returns the slot or -1.
  int OpenInSlot(int slot, const char* name);
  int Close(int slot);
  void CloseAll();
  int SetToFile(int slot, bool on);
  int SetToDebugger(int slot, bool on);
  int SetFlush(int slot, bool on);
  // The local date and time and an empty line; kept with the log's writes, no log is stamped yet.
  void WriteTimeStamp(int slot);
  void Write(int slot, const char* format, va_list args);
  static void Printf(CLogManager& manager, int slot, const char* format, ...)
      __attribute__((format(printf, 3, 4)));
  // Writes out what every open channel holds back.
  void FlushAll();
  // Writes text to a channel's file, as its to-file switch allows, with nothing but write(2):
  // what the channel holds back goes first, then the text. Safe in a signal handler; the crash
  // filter writes its first lines with it.
  void WriteSignalSafe(int slot, const char* text, size_t length);
  // FlushAll with nothing but write(2), for a signal handler.
  void FlushAllSignalSafe();
  // Opens the seven standard channels in their slots and sets their switches from the game
  // constants. Returns the result of the last switch call.
  int OpenGameLogs();

  bool IsOpen(int slot) const;

  // A text to look out for: from now on, the first line written to any channel (to its file or
  // the debugger output) that holds it is noted. An empty text stops looking. Scripted runs
  // wait on it ("until" of the input script).
  void WatchFor(std::string text);
  // True once a line holding the watched text was written since WatchFor.
  bool WatchedTextSeen() const { return watchSeen_.load(); }

  // Why the logs folder takes no file ("" when it does): a link in its place (or on its way) is
  // not written through, nor replaced, since what it points at may be someone's own folder.
  static std::string FolderFault();

 private:
  // Lines wait in the slot's own buffer until it is full, flushed or closed; the buffer is ours
  // rather than the C library's so that a signal handler can write it out safely.
  static constexpr size_t kFileBufferSize = 8192;
  struct Slot {
    int fd = -1;
    std::unique_ptr<char[]> buffer;
    size_t used = 0;
    bool toFile = true;
    bool toDebugger = true;
    bool flush = false;
    bool lineOpen = false;       // the last text written did not end its line
    bool openedByBreak = false;  // and that line began with its own break
  };
  // Guards the slots against the writer of held lines. A thread may take it again while it holds
  // it (a line about a line, or a fault's report written while the faulting thread held it), and
  // its owner is the thread's handle, which a forked child's one thread keeps.
  class SlotLock {
   public:
    void lock();
    void unlock();
    // lock() for a signal handler: gives up after a while rather than wait for ever on a
    // thread that cannot go on; false then (the caller goes on without it).
    bool lock_for_signal();
    // In a forked child: the threads that held it are gone.
    void reset();

   private:
    std::atomic<uintptr_t> owner_{0};
    int depth_ = 0;
  };

  bool Valid(int slot) const { return slot >= 0 && slot < kSlotCount; }
  static void FlushSlot(Slot& s);
  void Append(Slot& s, const char* text, size_t length);
  void Print(int slot, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // Notes that a channel now holds lines back, and wakes the writer of held lines (started on
  // the first held line) to write them out within kHoldLimit. Called with the lock held.
  void NoteHeld();
  void RunHeldLineWriter();
  void StopHeldLineWriter();
  static void BeforeFork();
  static void AfterForkInParent();
  static void AfterForkInChild();

  // Notes the line when it holds the watched text.
  void Watch(const char* line);

  Slot slots_[kSlotCount];
  SlotLock lock_;
  std::condition_variable_any heldWake_;
  bool held_ = false;
  std::chrono::steady_clock::time_point heldSince_;
  bool writerStop_ = false;
  std::unique_ptr<std::thread> writer_;
  CLogManager* nextManager_ = nullptr;  // the list of live managers, for the fork handlers
  bool force_ = false;
  std::atomic<bool> watching_{false};
  std::atomic<bool> watchSeen_{false};
  std::mutex watchLock_;
  std::string watchText_;
};

// The one program-wide log manager.
CLogManager& LogManager();

// heap.log's to-file switch := bit 30 of the flags.
void SetHeapLogOptions(uint32_t flags);

// Loads that fail are asked for again and again (a texture or model looked up by every frame
// that draws it): their lines are written once per name. A FailedNames remembers the names
// (letter case aside) whose failure was logged; while a QuietGeneralLog lives, log.log takes no
// lines from this thread, so a repeated try of such a name says nothing.
class FailedNames {
 public:
  // True the first time a name is noted (its failure is to be logged), false after that.
  bool Note(std::string_view name);
  bool Has(std::string_view name) const;
  // The name loaded after all: a later failure is news again.
  void Forget(std::string_view name);
  void Clear() { names_.clear(); }

 private:
  std::unordered_set<std::string> names_;
};

class QuietGeneralLog {
 public:
  explicit QuietGeneralLog(bool quiet = true);
  ~QuietGeneralLog();
  QuietGeneralLog(const QuietGeneralLog&) = delete;
  QuietGeneralLog& operator=(const QuietGeneralLog&) = delete;

 private:
  bool quiet_;
};

// The path of a source file as the compiler names it (__FILE__), relative to the source tree
// ("src/entities/entity_pass.cpp"): from its last "src/" folder on, so that a debug line names the
// file alike on every machine rather than the folder the game was built in. A path without such
// a folder is given whole.
const char* SourceTreePath(const char* file);

void LogFatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogGeneral(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogEai(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogTai(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogNet(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kvz
