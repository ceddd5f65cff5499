// Fuzz target of the address file "xlat.in": any bytes translate into exactly one output line
// per input line (pieces of at most 255 characters), each of the three kinds, with the source
// line of every address that has one.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/crash_handler.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Addresses whose low byte is 0x40 have a line; others have none.
void Lookup(uint64_t address, kvz::SourceLineRecord& record) {
  record = kvz::SourceLineRecord();
  if ((address & 0xFF) == 0x40) record = {"src/game/game_tick.cpp", static_cast<int32_t>(address >> 8), 3};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string out = kvz::TranslateAddresses(input, Lookup);
  // Lines of the input as a 256-byte line buffer reads them.
  size_t pieces = 0;
  for (size_t at = 0; at < input.size();) {
    size_t end = at;
    while (end < input.size() && end - at < 255) {
      if (input[end++] == '\n') break;
    }
    at = end;
    ++pieces;
  }
  size_t lines = 0;
  for (size_t at = 0; at < out.size();) {
    const size_t end = out.find('\n', at);
    Check(end != std::string::npos);
    const std::string_view line(out.data() + at, end - at);
    Check(line == "Error reading address" || line == "No debug info available" ||
          (line.find(" -> src/game/game_tick.cpp : ") == 8 && line.size() < 300));
    at = end + 1;
    ++lines;
  }
  Check(lines == pieces);
  return 0;
}
