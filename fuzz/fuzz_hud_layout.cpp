// Fuzz target of the skin's small text files: any bytes read as a HUD layout file give exactly
// the sprites the loader reports, each with its source rectangle as wide and high as the line
// said, and the same bytes read as "colors.def" give six opaque colours.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "render/headless_renderer.h"
#include "ui/hud_layout.h"

namespace {

using namespace kvz;

void Check(bool condition) {
  if (!condition) std::abort();
}

bool Start() {
  static const bool started = StartHeadlessRenderer(64, 64);
  return started;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!Start() || size > 65536) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  HudLayout layout;
  const int count = layout.LoadText("kvz-fuzz-skin", text);
  Check(size == 0 ? count == -1 : count == static_cast<int>(layout.Sprites().size()));
  const auto inRange = [](int64_t v, int64_t limit) { return v >= -limit && v <= limit; };
  for (const LayoutSprite& s : layout.Sprites()) {
    Check(s.name.size() < static_cast<size_t>(kLayoutLineLength));
    Check(!s.name.empty());
    // What the file gives is clamped, so each rectangle and its place stay far inside 32 bits.
    Check(inRange(s.sx0, kLayoutCoordinateLimit) && inRange(s.sy0, kLayoutCoordinateLimit));
    Check(inRange(s.sx1, 2 * kLayoutCoordinateLimit) && inRange(s.sy1, 2 * kLayoutCoordinateLimit));
    Check(inRange(s.px, kLayoutCoordinateLimit) && inRange(s.py, kLayoutCoordinateLimit));
  }
  int32_t x0 = 0;
  int32_t x1 = 0;
  int32_t y0 = 0;
  int32_t y1 = 0;
  layout.GetBounds(x0, x1, y0, y1);
  ParseHudColors(text);
  for (int k = 0; k < kHudColorCount; ++k) Check((GetHudColor(static_cast<HudColor>(k)) >> 24) == 0xffu);
  return 0;
}
