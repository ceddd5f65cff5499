// Fuzz target: the TGA reader on arbitrary file contents, and the writer's round trip of what
// it accepts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "render/tga_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvz::TgaImage image;
  const int result = image.LoadFromMemory(data, size);
  kvz::TgaInfo info;
  const int info_result = image.GetInfo(info);
  if (result != 0) {
    if (info_result != kvz::TgaImage::kNotLoaded || image.PixelBytes() != 0) std::abort();
    return 0;
  }
  if (info_result != 0) std::abort();
  const size_t bytes = size_t{info.width} * info.height * (info.bitsPerPixel / 8u);
  if (bytes != image.PixelBytes() || bytes == 0) std::abort();
  // Touch every byte, so a short buffer shows under the address sanitizer.
  unsigned sum = 0;
  for (size_t i = 0; i < bytes; ++i) sum += info.pixels[i];
  if (info.bitsPerPixel != 16) {
    // Written again top-down, it reads back identical.
    const std::string again =
        kvz::EncodeTga(info.width, info.height, info.bitsPerPixel, info.pixels, kvz::TgaRowOrder::kTopDown);
    kvz::TgaImage second;
    if (second.LoadFromMemory(reinterpret_cast<const uint8_t*>(again.data()), again.size()) != 0) std::abort();
    if (std::memcmp(second.Header() + 12, image.Header() + 12, 5) != 0) std::abort();
    kvz::TgaInfo info2;
    second.GetInfo(info2);
    if (std::memcmp(info2.pixels, info.pixels, bytes) != 0) std::abort();
  }
  return static_cast<int>(sum & 0);
}
