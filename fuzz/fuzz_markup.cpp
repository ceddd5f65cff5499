// Fuzz target: marked-up text, drawn (plain and shadowed) and measured with fonts of the data
// kit's fixed-width face in the normal and bold slots and the demo icons in the icon slot, on the
// headless renderer. The text is handed over without a terminator, so that the sanitizers see
// any read past its end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>


#include "scratch_file.h"
#include "datakit/datakit.h"
#include "datakit/font_writer.h"
#include "render/font.h"
#include "render/headless_renderer.h"
#include "render/renderer.h"
#include "render/text_markup.h"

namespace {

using namespace kvz;

bool Start() {
  static const bool started = [] {
    const std::string& folder = fuzz::ScratchFolder("kvz_fuzz_markup");
    for (const auto& f : datakit::FontGameFiles("fonts", "normal", datakit::FixedWidthFace(32, 224, 16, 9), true)) {
      if (!datakit::WriteGameFile(folder, f.path, f.bytes)) return false;
    }
    for (const auto& f : datakit::FontGameFiles("fonts", "bold", datakit::FixedWidthFace(32, 224, 20, 12), false)) {
      if (!datakit::WriteGameFile(folder, f.path, f.bytes)) return false;
    }
    if (!datakit::WriteGameFile(folder, "fonts\\gfx.tga", datakit::MakeIconFontTga(datakit::DemoIcons()))) return false;
    if (!StartHeadlessRenderer(64, 64)) return false;
    FontInit();
    const std::string fonts = folder + "\\fonts";
    // One page of the normal font, so that long texts also hand cells to other glyphs.
    return FontLoad(3, fonts.c_str(), "normal", 1, 64) == 0 && FontLoad(4, fonts.c_str(), "bold", 5, 256) == 0 &&
           FontLoad(2, fonts.c_str(), "gfx", 5, 256) == 0 && FontSelect(3) == 0;
  }();
  return started;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A glyph that misses the one cached page is read from its file: longer texts only repeat that.
  if (!Start() || size > 1280) return 0;
  const int n = static_cast<int>(size);
  auto exact = std::make_unique<char[]>(size + 1);  // +1 only so that size 0 has a buffer
  std::memcpy(exact.get(), data, size);
  for (int i = 0; i < n;) {
    const TextMarkup m = ReadTextMarkup(exact.get(), i, n);
    if (m.length < 1 || i + m.length > n) std::abort();
    i += m.length;
  }
  if (FontDraw(10, 10, exact.get(), n) != 0) std::abort();
  if (FontDrawShadowed(10, 10, exact.get(), n) != 0) std::abort();
  const float line = FontLineWidth(exact.get(), n);
  const std::string text(reinterpret_cast<const char*>(data), size);
  const float width = FontTextWidth(text.c_str());
  const float height = FontTextHeight(text.c_str());
  if (line != line || width != width || width < 0 || height <= 0) std::abort();
  if (FontTextState().shadowPass) std::abort();
  return 0;
}
