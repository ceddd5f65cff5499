// The program's log channels: sixteen numbered slots of text files under logs\, each with its
// own switches for the file, the debugger output and flushing.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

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
  void WriteTimeStamp(int slot);
  void Write(int slot, const char* format, va_list args);
  static void Printf(CLogManager& manager, int slot, const char* format, ...)
      __attribute__((format(printf, 3, 4)));
  // Opens the seven standard channels in their slots and sets their switches from the game
  // constants. Returns the result of the last switch call.
  int OpenGameLogs();

  bool IsOpen(int slot) const;

 private:
  struct Slot {
    FILE* file = nullptr;
    bool toFile = true;
    bool toDebugger = true;
    bool flush = false;
  };
  bool Valid(int slot) const { return slot >= 0 && slot < kSlotCount; }
  void Print(int slot, const char* format, ...) __attribute__((format(printf, 3, 4)));

  Slot slots_[kSlotCount];
  bool force_ = false;
};

// The one program-wide log manager.
CLogManager& LogManager();

// heap.log's to-file switch := bit 30 of the flags.
void SetHeapLogOptions(uint32_t flags);

void LogFatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogGeneral(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogEai(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogTai(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogNet(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kvz
