// Fuzz target of the pack index reader: arbitrary text as "__pellam_tiles__"; the tables it
// fills stay within their room and every place fits its ten bits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "world/grid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const size_t entryRoom = size > 0 ? data[0] % 64 + 1 : 2048;
  const size_t packRoom = size > 1 ? data[1] % 8 + 1 : 256;
  size_t entries = 0;
  const std::vector<kvz::PackIndexBlock> blocks = kvz::ParsePackIndex(text, entryRoom, packRoom, "fuzz");
  if (blocks.size() > packRoom) std::abort();
  for (size_t b = 0; b < blocks.size(); ++b) {
    for (const kvz::PackEntry& e : blocks[b].entries) {
      if (e.pack != static_cast<int32_t>(b) || (e.position >> 15) != 0) std::abort();
      ++entries;
    }
  }
  if (entries > entryRoom) std::abort();
  return 0;
}
