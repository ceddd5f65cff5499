// Crash handling: the filter that reports a fault in every log channel, tells the user and saves
// the running game, and the source-line look-up it uses, which also translates a file of raw
// addresses for developers ("xlat.in" into "xlat.out").
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/crash/debug_lines.h"
#include "platform/crash/fault_handler.h"

namespace kvz {

using SourceLineRecord = platform::crash::SourceLine;

// Prepares the look-up for the running program's file and translates "xlat.in" when present.
// Logs "ImageInit: " and then "OK\n" or the failure ("Symbol API init failed\n", "Cannot open
// executable\n", "Symbol load failed ...\n").
void ImageInit();
// Fills the record for an address of the program file; line -1 when it is not known.
void ImageGetLine(uint64_t address, SourceLineRecord& record);
// Closes the look-up at the end of the exit sequence; ImageInit opens it again.
void ImageCleanup();

// The translation of an address file: one line of output per input line of at most 255
// characters (a longer line is read in pieces of 255): "%8x -> %s : %d+%d bytes\n" for an
// address with a source line, "No debug info available\n" for one without, "Error reading
// address\n" for a line that starts with no hexadecimal number.
std::string TranslateAddresses(std::string_view input,
                               const std::function<void(uint64_t, SourceLineRecord&)>& lookup);

// The fault filter: writes "Exception (%d) 0x%08x at 0x%08x\n" to channels 0-6 with
// async-signal-safe calls, then looks up the source line and writes "Program crashed in %s at
// line %d (+%d bytes)\n" where it is known, closes each channel, runs ProfilerReport, shows the
// "Kvz Internal Error" box and, for a fault of the main thread, saves the game into
// save\crashsave (through a folder beside it that takes its place only when the save
// succeeded); once ImageCleanup ran (the end of the exit sequence) there is no game to save.
void CrashExceptionFilter(const platform::crash::FaultInfo& fault);
// The filter of the signals that ask the program to end (SIGINT, SIGTERM, SIGHUP): writes
// "Quit signal %d received\n" to log.log and out what every channel holds back, with nothing but
// write(2), before the signal goes on to close the window or end the process. Installed with the
// fault filter.
void QuitSignalFilter(int signal);

// Writes "\nProfiler not enabled\n" to log.log.
void ProfilerReport();

// The crash save's folder and the folder the save is written to first.
constexpr const char* kCrashSaveFolder = "save\\crashsave";
constexpr const char* kCrashSaveStaging = "save\\crashsave.new~";

}  // namespace kvz
