// Fuzz target: the .fxt file parser and the FXT1 block decoder on arbitrary file contents.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "render/fxt1.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvz::FxtImage image;
  const int result = kvz::Fxt1DecodeFile(data, size, image);
  if (result != kvz::kFxtOk) {
    if (!image.pixels.empty() || image.width != 0) std::abort();
    return 0;
  }
  if (image.width <= 0 || image.height <= 0 || image.width > kvz::kFxtMaxSide || image.height > kvz::kFxtMaxSide)
    std::abort();
  if (image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height)) std::abort();
  if (image.kind < 0 || image.kind > 2) std::abort();
  // Texels outside whole blocks stay zero.
  const int wholeWidth = image.width / 8 * 8;
  const int wholeHeight = image.height / 4 * 4;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if ((x >= wholeWidth || y >= wholeHeight) && image.pixels[static_cast<size_t>(y) * image.width + x] != 0)
        std::abort();
    }
  }
  return 0;
}
