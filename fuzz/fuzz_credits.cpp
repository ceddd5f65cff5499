// Fuzz target: credits texts, split into lines and measured with the data kit's fixed-width face
// in the menu slot, then drawn scrolling at three moments on the headless renderer. Every line
// feed before the first zero byte makes one more line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>


#include "datakit/datakit.h"
#include "datakit/font_writer.h"
#include "platform/sys.h"
#include "render/font.h"
#include "render/headless_renderer.h"
#include "render/renderer.h"
#include "scratch_file.h"
#include "ui/screens/screens.h"

namespace {

using namespace kvz;

uint32_t g_tick = 0;

bool Start() {
  static const bool started = [] {
    const std::string& folder = fuzz::ScratchFolder("kvz_fuzz_credits");
    for (const auto& f : datakit::FontGameFiles("fonts", "menufont", datakit::FixedWidthFace(32, 224, 16, 9), true)) {
      if (!datakit::WriteGameFile(folder, f.path, f.bytes)) return false;
    }
    if (!StartHeadlessRenderer(320, 240)) return false;
    FontInit();
    platform::SetTickCountSource([] { return g_tick; });
    // One page, so that long texts also hand cells to other glyphs.
    return FontLoad(0, (folder + "\\fonts").c_str(), "menufont", 1, 64) == 0;
  }();
  return started;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each line is measured and drawn three times, its glyphs read from file when they miss the one
  // cached page: longer texts only repeat that.
  if (!Start() || size > 1024) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);  // a terminator follows
  const size_t end = std::min(text.find('\0'), text.size());
  const int lines = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
  const int height = LoadCreditsText(text.c_str());
  if (CreditsLineCount() != lines || height != 16 * lines) std::abort();
  SetCreditsScrollSpeed(48.0f);
  g_tick = 1000;
  StartCreditsScroll();
  for (uint32_t after : {0u, 2500u, 600000u}) {
    g_tick = 1000 + after;
    DrawCreditsText();
  }
  if (!CreditsTextFinished()) std::abort();  // ten minutes at 48 pixels a second pass any text
  return 0;
}
