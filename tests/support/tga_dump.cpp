// Uncompressed 24-bit TGA output for test pictures.
#include "support/tga_dump.h"

#include <cstdio>
#include <memory>

#include "support/temp_dir.h"

namespace kvz::test {

bool WriteTga24(const std::string& path, uint32_t width, uint32_t height,
                const std::vector<uint32_t>& argb) {
  if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF ||
      argb.size() != static_cast<size_t>(width) * height) {
    return false;
  }
  // Header: no image id, no colour map, type 2 (true colour), origin at the top left.
  uint8_t header[18] = {};
  header[2] = 2;
  header[12] = static_cast<uint8_t>(width);
  header[13] = static_cast<uint8_t>(width >> 8);
  header[14] = static_cast<uint8_t>(height);
  header[15] = static_cast<uint8_t>(height >> 8);
  header[16] = 24;
  header[17] = 0x20;
  std::vector<uint8_t> body;
  body.reserve(argb.size() * 3);
  for (uint32_t p : argb) {
    body.push_back(static_cast<uint8_t>(p));
    body.push_back(static_cast<uint8_t>(p >> 8));
    body.push_back(static_cast<uint8_t>(p >> 16));
  }
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!f) return false;
  return std::fwrite(header, 1, sizeof header, f.get()) == sizeof header &&
         std::fwrite(body.data(), 1, body.size(), f.get()) == body.size();
}

std::string DumpTga(const std::string& name, uint32_t width, uint32_t height,
                    const std::vector<uint32_t>& argb) {
  const std::string path = TestOutputDir() + "/" + name + ".tga";
  return WriteTga24(path, width, height, argb) ? path : std::string();
}

}  // namespace kvz::test
