// Fuzz target: JPEG to bitmap on arbitrary bytes. The sizes it reports must hold whatever it
// writes, a decode must agree with the size query, and padding must come out zero.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "render/jpeg_dib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  const auto length = static_cast<uint32_t>(size);
  uint32_t headerSize = 0, totalSize = 0;
  if (!kvz::JpegGetDibSize(data, length, &headerSize, &totalSize)) {
    if (kvz::JpegGetLastError() == 0) std::abort();
    return 0;
  }
  if (headerSize != kvz::kDibHeaderBytes && headerSize != kvz::kDibHeaderBytes + 4 * kvz::kDibPaletteEntries) {
    std::abort();
  }
  if (totalSize < headerSize) std::abort();
  // Pictures of huge sizes are real but too slow to decode here.
  if (totalSize > (32u << 20)) return 0;
  std::vector<uint8_t> bitmap(totalSize, 0xAA);
  if (!kvz::JpegDecodeToDib(data, length, bitmap.data(), bitmap.data() + headerSize)) return 0;
  const uint32_t width = bitmap[4] | bitmap[5] << 8 | bitmap[6] << 16 | static_cast<uint32_t>(bitmap[7]) << 24;
  const uint32_t height = bitmap[8] | bitmap[9] << 8 | bitmap[10] << 16 | static_cast<uint32_t>(bitmap[11]) << 24;
  const uint32_t bits = bitmap[14];
  if (height == 0) std::abort();
  const uint64_t rowSize = (static_cast<uint64_t>(width) * bits / 8 + 3) & ~uint64_t{3};
  if (headerSize + rowSize * height != totalSize) std::abort();
  for (uint32_t y = 0; y < height; ++y) {
    for (uint64_t x = static_cast<uint64_t>(width) * bits / 8; x < rowSize; ++x) {
      if (bitmap[headerSize + y * rowSize + x] != 0) std::abort();
    }
  }
  return 0;
}
