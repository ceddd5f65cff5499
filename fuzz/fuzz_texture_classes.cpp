// Fuzz target of the texture class list: arbitrary text as "__textures__", looked up for the
// names of its own first fields and for a few fixed ones, as tile and as overlay textures.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "world/grid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = kvz::SplitTextureList(text);
  std::vector<std::string> names = {"grass", "GRASS2", "", "water"};
  for (size_t i = 0; i < lines.size() && i < 16; ++i) names.push_back(lines[i].substr(0, lines[i].find('/')));
  for (const std::string& name : names) {
    for (bool overlay : {false, true}) {
      kvz::TextureRecord record;
      kvz::FindTextureClass(lines, name, overlay, record);
      if (record.textureClass < -1 || record.textureClass > 9) std::abort();
      if (!overlay) {
        for (uint16_t v : record.values) {
          if (v != 0) std::abort();
        }
      }
    }
  }
  return 0;
}
