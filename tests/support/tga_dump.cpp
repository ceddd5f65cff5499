// Test pictures saved through the data writers' TGA writer, which needs nothing of the engine, so
// that the test programs of the lowest layer can save theirs too.
#include "support/tga_dump.h"

#include "datakit/datakit.h"
#include "datakit/tga_writer.h"
#include "support/temp_dir.h"

namespace kvz::test {

std::string DumpTga(const std::string& name, uint32_t width, uint32_t height,
                    const std::vector<uint32_t>& argb) {
  if (argb.size() != static_cast<size_t>(width) * height) return {};
  // A TGA header holds sides of 1..65535.
  if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF) return {};
  std::vector<uint8_t> bgr;
  bgr.reserve(argb.size() * 3);
  for (uint32_t p : argb) {
    bgr.push_back(static_cast<uint8_t>(p));
    bgr.push_back(static_cast<uint8_t>(p >> 8));
    bgr.push_back(static_cast<uint8_t>(p >> 16));
  }
  datakit::TgaFileSpec spec;
  spec.width = static_cast<uint16_t>(width);
  spec.height = static_cast<uint16_t>(height);
  spec.bitsPerPixel = 24;
  spec.topDown = true;
  const std::string path = TestOutputDir() + "/" + name + ".tga";
  return datakit::WriteHostFile(path, datakit::MakeTga(spec, bgr)) ? path : std::string();
}

}  // namespace kvz::test
