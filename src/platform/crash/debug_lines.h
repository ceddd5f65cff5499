// Source lines of code addresses from the program file's own debug information (libdw): the
// symbol look-up of the crash report and of the address translation for developers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kvz::platform::crash {

// A source line: the file (at most 255 characters), the line (-1 when unknown) and the distance
// in bytes of the address from the line's first instruction.
struct SourceLine {
  std::string file;
  int32_t line = -1;
  int32_t displacement = 0;
};

class DebugLines {
 public:
  // What Open found.
  enum class Status { kOk, kLibraryFailed, kCannotOpenFile, kNotAProgramFile };

  DebugLines();
  ~DebugLines();
  DebugLines(const DebugLines&) = delete;
  DebugLines& operator=(const DebugLines&) = delete;

  // Opens a program file. kOk also for a file without debug information, whose look-ups then
  // find nothing (HasDebugInfo says so).
  Status Open(const std::string& path);
  void Close();
  bool IsOpen() const;
  bool HasDebugInfo() const;

  // Fills `out` for an address of the program file; false (line -1) when the address lies in no
  // function of the file or has no line.
  bool Lookup(uint64_t fileAddress, SourceLine& out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

constexpr size_t kMaxSourceFileName = 255;

}  // namespace kvz::platform::crash
