// kvz-hud layout FOLDER FILE: loads a HUD layout file of a skin folder as the panels do (on the
// recording device) and prints what it holds: "count N" (the loader's result), "shift X Y",
// "gfx_shift X Y" when the file sets it, "area W H", then one "sprite NAME SX0 SX1 SY0 SY1 PX PY"
// line a sprite in list order.
// kvz-hud colors FOLDER: reads the skin folder's "colors.def" as the HUD does and prints the six
// colours in their order, "NAME 0xAARRGGBB".
// Run in a game folder, the archive is mounted so that skins inside it are found as the game
// finds them.
#include <cstdio>
#include <cstring>

#include "base/packed_file_system.h"
#include "platform/sys.h"
#include "render/headless_renderer.h"
#include "ui/hud_layout.h"
#include "ui/window_manager.h"

namespace {

using namespace kvz;

int Usage() {
  std::fprintf(stderr, "usage: kvz-hud layout FOLDER FILE\n       kvz-hud colors FOLDER\n");
  return 1;
}

int PrintLayout(const char* folder, const char* file) {
  HudLayout layout;
  const int count = layout.Load(folder, file);
  std::printf("count %d\n", count);
  int32_t a = 0;
  int32_t b = 0;
  layout.GetShift(a, b);
  std::printf("shift %d %d\n", a, b);
  if (layout.HasGfxShift()) {
    layout.GetGfxShift(a, b);
    std::printf("gfx_shift %d %d\n", a, b);
  }
  layout.GetArea(a, b);
  std::printf("area %d %d\n", a, b);
  for (const LayoutSprite& s : layout.Sprites()) {
    std::printf("sprite %s %d %d %d %d %d %d\n", s.name.c_str(), s.sx0, s.sx1, s.sy0, s.sy1, s.px, s.py);
  }
  return 0;
}

int PrintColors(const char* folder) {
  GetWindowManager().SetSkinDir(folder);
  LoadHudColors();
  for (int k = 0; k < kHudColorCount; ++k) {
    std::printf("%s 0x%08x\n", HudColorKeys[static_cast<size_t>(k)], GetHudColor(static_cast<HudColor>(k)));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool layout = argc == 4 && std::strcmp(argv[1], "layout") == 0;
  const bool colors = argc == 3 && std::strcmp(argv[1], "colors") == 0;
  if (!layout && !colors) return Usage();
  if (kvz::platform::FileExists("data\\system.fs")) kvz::FileSystem().Mount("data\\system.fs", 0);
  if (!kvz::StartHeadlessRenderer(640, 480)) {
    std::fprintf(stderr, "kvz-hud: the recording device cannot be made\n");
    return 1;
  }
  return layout ? PrintLayout(argv[2], argv[3]) : PrintColors(argv[2]);
}
