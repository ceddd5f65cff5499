// Log channels: printf-style lines to files under logs\ and to the debugger output.
#include "base/log_manager.h"

#include <string>

#include "game/game_constants.h"
#include "platform/sys.h"

namespace kvz {

CLogManager::CLogManager() { Init(); }

CLogManager::~CLogManager() { CloseAll(); }

void CLogManager::Init() {
  for (Slot& s : slots_) {
    if (s.file) std::fclose(s.file);
    s = Slot{};
  }
  force_ = false;
}

bool CLogManager::IsOpen(int slot) const { return Valid(slot) && slots_[slot].file != nullptr; }

int CLogManager::Open(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < kSlotCount; ++i) {
    if (!slots_[i].file) return OpenInSlot(i, name);
  }
  return -1;
}

int CLogManager::OpenInSlot(int slot, const char* name) {
  if (!name || !Valid(slot) || slots_[slot].file) return -1;
  std::string path = platform::ResolvePath(std::string("logs\\") + name);
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return -1;
  slots_[slot].file = f;
  force_ = true;
  Print(slot, "\n[Open]  ");
  WriteTimeStamp(slot);
  force_ = false;
  return slot;
}

int CLogManager::Close(int slot) {
  if (!IsOpen(slot)) return -1;
  force_ = true;
  Print(slot, "\n[Close]  ");
  WriteTimeStamp(slot);
  force_ = false;
  std::fclose(slots_[slot].file);
  slots_[slot].file = nullptr;
  return 0;
}

void CLogManager::CloseAll() {
  for (int i = 0; i < kSlotCount; ++i) {
    if (slots_[i].file) Close(i);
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

void CLogManager::Write(int slot, const char* format, va_list args) {
  if (!IsOpen(slot) || !format) return;
  Slot& s = slots_[slot];
  if (s.toFile || force_) {
    va_list copy;
    va_copy(copy, args);
    std::vfprintf(s.file, format, copy);
    va_end(copy);
  }
  if (s.toDebugger || force_) {
    char buffer[kDebugBufferSize];
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    if (length >= kDebugBufferSize) {
      // The buffer holds the first 4095 characters; say how long the line really was.
      Print(kLogFatal, "CLogManager::Write: buffer overflow (%d)\n", length);
    }
    if (length > 0) platform::OutputDebugString(buffer);
  }
  if (s.flush) std::fflush(s.file);
}

void CLogManager::Printf(CLogManager& manager, int slot, const char* format, ...) {
  va_list args;
  va_start(args, format);
  manager.Write(slot, format, args);
  va_end(args);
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
  return SetFlush(kLogHeap, true);
}

CLogManager& LogManager() {
  static CLogManager manager;
  return manager;
}

void SetHeapLogOptions(uint32_t flags) { LogManager().SetToFile(kLogHeap, (flags & 0x40000000u) != 0); }

#define KVZ_LOG_WRAPPER(Name, Channel)           \
  void Name(const char* format, ...) {           \
    va_list args;                                \
    va_start(args, format);                      \
    LogManager().Write(Channel, format, args);   \
    va_end(args);                                \
  }

KVZ_LOG_WRAPPER(LogFatal, kLogFatal)
KVZ_LOG_WRAPPER(LogGeneral, kLogGeneral)
KVZ_LOG_WRAPPER(LogEai, kLogEai)
KVZ_LOG_WRAPPER(LogTai, kLogTai)
KVZ_LOG_WRAPPER(LogNet, kLogNet)
KVZ_LOG_WRAPPER(LogText, kLogText)

#undef KVZ_LOG_WRAPPER

}  // namespace kvz
