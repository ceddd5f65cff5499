// Crash handling and the address translation; see crash_handler.h.
#include "app/crash_handler.h"

#include <cstdio>

#include "app/crash_services.h"
#include "base/log_manager.h"
#include "base/service_seam.h"
#include "mission/mission_services.h"
#include "platform/sys.h"
#include "platform/window/display.h"
#include "platform/window/message_box.h"

namespace kvz {
namespace {

namespace crash = platform::crash;

constexpr int kLastStandardChannel = kLogHeap;
constexpr size_t kAddressLineLength = 255;
// How long the steps of the report after its first lines may take before the watch ends the
// process (see CrashExceptionFilter): the look-up, the log's close and the box text take a few
// milliseconds, a crash save of the largest mission well under a second.
constexpr unsigned kReportStepSeconds = 2;
constexpr unsigned kCrashSaveSeconds = 4;

crash::DebugLines& Lines() {
  static crash::DebugLines lines;
  return lines;
}

int& Counter() {
  static int counter = 0;
  return counter;
}

// Set once the exit sequence has cleaned up: the game's objects are being destroyed, and a
// fault from then on (in a destructor, or in a library's own exit handlers) has no game left
// to save.
bool& GameEnded() {
  static bool ended = false;
  return ended;
}

// "%x" as the C runtime reads it: blanks, an optional sign, an optional "0x", then at least one
// hexadecimal digit; the value wraps as the runtime's conversion to a 32-bit number does.
bool ReadHexAddress(std::string_view line, uint64_t& value) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || (line[i] >= '\t' && line[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (i + 2 < line.size() && line[i] == '0' && (line[i + 1] == 'x' || line[i + 1] == 'X') && digit(line[i + 2]) >= 0) {
    i += 2;
  }
  if (i >= line.size() || digit(line[i]) < 0) return false;
  uint32_t result = 0;
  for (; i < line.size() && digit(line[i]) >= 0; ++i) result = result * 16u + static_cast<uint32_t>(digit(line[i]));
  value = negative ? static_cast<uint32_t>(0u - result) : result;
  return true;
}

void SaveCrashGame() {
  // A half-written crash save must not replace the last good one: the save goes beside it first.
  platform::RemoveFolderTree(kCrashSaveStaging);
  platform::CreateDirectories(kCrashSaveStaging);
  if (Missions().SaveGame(kCrashSaveStaging, 0) == 0) {
    platform::ReplaceFolder(kCrashSaveStaging, kCrashSaveFolder);
  } else {
    platform::RemoveFolderTree(kCrashSaveStaging);
  }
}

// A step of the report stalled: said with write(2) alone, in the channels still open and on
// standard error, before the watch ends the process.
void ReportStall(const crash::FaultInfo& fault, const char* step) {
  crash::SignalSafeText line;
  line.Add("Crash report stalled in ")
      .Add(step)
      .Add(" (fault 0x")
      .AddHex8(fault.code)
      .Add("): cut short, the process ends\n");
  for (int slot = kLogFatal; slot <= kLastStandardChannel; ++slot) LogManager().WriteSignalSafe(slot, line.data(), line.size());
  crash::WriteToStandardError(line.data(), line.size());
}

class CrashHandler final : public CrashServices {
 public:
  void ImageInit() override { kvz::ImageInit(); }
  void InstallCrashFilter() override {
    crash::InstallFaultHandlers(&CrashExceptionFilter);
    crash::InstallQuitFilter(&QuitSignalFilter);
  }
  void ImageCleanup() override { kvz::ImageCleanup(); }
  void DeleteCrashFlag() override { platform::DeleteFile("logs\\crash_flag.log"); }
};

}  // namespace

void ImageInit() {
  GameEnded() = false;
  LogGeneral("ImageInit: ");
  switch (Lines().Open(crash::ProgramFilePath())) {
    case crash::DebugLines::Status::kLibraryFailed:
      LogGeneral("Symbol API init failed\n");
      return;
    case crash::DebugLines::Status::kCannotOpenFile:
      LogGeneral("Cannot open executable\n");
      return;
    case crash::DebugLines::Status::kNotAProgramFile:
      LogGeneral("Symbol load failed ...\n");
      return;
    case crash::DebugLines::Status::kOk:
      break;
  }
  LogGeneral("OK\n");
  std::string input;
  if (!platform::ReadWholeFile("xlat.in", input)) return;
  platform::WriteFileAtomic("xlat.out", TranslateAddresses(input, ImageGetLine));
}

void ImageGetLine(uint64_t address, SourceLineRecord& record) {
  record = SourceLineRecord();
  Lines().Lookup(address, record);
}

void ImageCleanup() {
  Lines().Close();
  GameEnded() = true;
}

std::string TranslateAddresses(std::string_view input,
                               const std::function<void(uint64_t, SourceLineRecord&)>& lookup) {
  std::string out;
  size_t position = 0;
  while (position < input.size()) {
    // A line as a 256-byte line buffer reads it: up to its line feed, at most 255 characters.
    size_t end = position;
    while (end < input.size() && end - position < kAddressLineLength) {
      if (input[end++] == '\n') break;
    }
    const std::string_view line = input.substr(position, end - position);
    position = end;
    uint64_t address = 0;
    if (!ReadHexAddress(line, address)) {
      out += "Error reading address\n";
      continue;
    }
    SourceLineRecord record;
    lookup(address, record);
    if (record.line == -1) {
      out += "No debug info available\n";
      continue;
    }
    char text[kAddressLineLength + 96];
    std::snprintf(text, sizeof text, "%8x -> %s : %d+%d bytes\n", static_cast<unsigned>(address),
                  record.file.c_str(), record.line, record.displacement);
    out += text;
  }
  return out;
}

void QuitSignalFilter(int signal) {
  crash::SignalSafeText line;
  line.Add("Quit signal ").AddDecimal(signal).Add(" received\n");
  LogManager().WriteSignalSafe(kLogGeneral, line.data(), line.size());
  LogManager().FlushAllSignalSafe();
}

void CrashExceptionFilter(const crash::FaultInfo& fault) {
  // First what tells the most and needs nothing but write(2).
  crash::SignalSafeText exception;
  exception.Add("Exception (")
      .AddDecimal(Counter())
      .Add(") 0x")
      .AddHex8(fault.code)
      .Add(" at 0x")
      .AddHex8(fault.address)
      .Add("\n");
  for (int slot = kLogFatal; slot <= kLastStandardChannel; ++slot) {
    LogManager().WriteSignalSafe(slot, exception.data(), exception.size());
  }

  // The rest may allocate and take locks; a fault in it ends at the re-entry guard. A lock the
  // faulting thread itself holds (the fault came inside the allocator, or the log's lock) would
  // make it wait forever: each step runs under a watch that ends the process by the fault's
  // signal when the step stalls, with what the lines above wrote kept. The line tables are read
  // lazily, which takes more stack than a thread's fault can count on: only the main thread,
  // whose handler runs on its own large stack, looks its source line up.
  crash::WatchFaultStep(fault, "the source line look-up", kReportStepSeconds, &ReportStall);
  SourceLineRecord record;
  if (fault.mainThread) {
    if (const uintptr_t where = crash::FirstProgramAddress(fault); where != 0) {
      ImageGetLine(crash::ProgramFileAddress(where), record);
    }
  }
  crash::WatchFaultStep(fault, "the close of the logs", kReportStepSeconds, &ReportStall);
  crash::SignalSafeText source;
  if (record.line != -1) {
    source.Add("Program crashed in ")
        .Add(record.file)
        .Add(" at line ")
        .AddDecimal(record.line)
        .Add(" (+")
        .AddDecimal(record.displacement)
        .Add(" bytes)\n");
  }
  for (int slot = kLogFatal; slot <= kLastStandardChannel; ++slot) {
    if (source.size() > 0) LogManager().WriteSignalSafe(slot, source.data(), source.size());
    LogManager().Close(slot);
  }
  ++Counter();

  crash::WatchFaultStep(fault, "the box text", kReportStepSeconds, &ReportStall);
  ProfilerReport();
  char text[128];
  std::snprintf(text, sizeof text, "Exception 0x%08x at 0x%08x\n\nLog files flushed, press OK to exit\n\n",
                static_cast<unsigned>(fault.code), static_cast<unsigned>(fault.address));
  // A box belongs to the main thread; a fault on another one says it on standard error.
  if (fault.mainThread) {
    // A box on a desktop stays until the player closes it: that wait is not watched. (The steps
    // before it allocated and logged, so the allocator's locks were free.)
    if (platform::HasDisplay()) crash::EndFaultWatch();
    platform::ShowMessage(text, "Kvz Internal Error", platform::MessageKind::kWarning);
  } else {
    platform::ShowMessageOnStderr(text, "Kvz Internal Error");
  }
  // The game state belongs to the main thread: another thread's fault saves nothing.
  if (fault.mainThread && !GameEnded()) {
    crash::WatchFaultStep(fault, "the crash save", kCrashSaveSeconds, &ReportStall);
    SaveCrashGame();
  }
  crash::EndFaultWatch();
}

void ProfilerReport() { LogGeneral("\nProfiler not enabled\n"); }

namespace {

using CrashSeam = ServiceSeam<CrashServices, &ProgramImplementation<CrashHandler>>;

}  // namespace

CrashServices& Crash() { return CrashSeam::Get(); }

void InstallCrash(CrashServices* crash) { CrashSeam::Install(crash); }

}  // namespace kvz
