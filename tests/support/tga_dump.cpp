// Test pictures saved through the engine's TGA writer.
#include "support/tga_dump.h"

#include "render/tga_image.h"
#include "support/temp_dir.h"

namespace kvz::test {

std::string DumpTga(const std::string& name, uint32_t width, uint32_t height,
                    const std::vector<uint32_t>& argb) {
  if (argb.size() != static_cast<size_t>(width) * height) return {};
  std::vector<uint8_t> bgr;
  bgr.reserve(argb.size() * 3);
  for (uint32_t p : argb) {
    bgr.push_back(static_cast<uint8_t>(p));
    bgr.push_back(static_cast<uint8_t>(p >> 8));
    bgr.push_back(static_cast<uint8_t>(p >> 16));
  }
  const std::string path = TestOutputDir() + "/" + name + ".tga";
  // The writer refuses sides outside 1..65535.
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  return WriteTgaFile(path, w, h, 24, bgr.data(), TgaRowOrder::kTopDown) == 0 ? path : std::string();
}

}  // namespace kvz::test
