// Writers of the in-game interface's skin files: HUD layout files (sprite lines and the shift,
// gfx_shift and area keywords), "colors.def", the lens-flare definition, and icon sheets whose
// cells carry their own number, so a picture shows which cell a button drew.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kvz::datakit {

struct HudSpriteLine {
  std::string texture;
  int sourceX = 0;
  int sourceY = 0;
  int width = 0;
  int height = 0;
  int x = 0;
  int y = 0;
};

struct HudLayoutSpec {
  std::vector<std::string> comments;  // written first, each after "# "
  std::optional<std::pair<int, int>> shift;
  std::optional<std::pair<int, int>> gfxShift;
  std::optional<std::pair<int, int>> area;
  std::vector<HudSpriteLine> sprites;
};

// The layout file: comments, then "shift", "gfx_shift" and "area" lines, then one line a sprite
// ("name sx sy w h x y").
std::string MakeHudLayout(const HudLayoutSpec& spec);

struct HudColorLine {
  std::string key;
  int r = 0;
  int g = 0;
  int b = 0;
};
// "colors.def": one "key r g b" line a colour.
std::string MakeHudColors(const std::vector<HudColorLine>& colors);

struct LensFlareLine {
  int kind = 0;        // 0 autosec, 1 mansec, 2 glow, 3 rays, 4 halfring
  int position = 0;    // hundredths: 0 the sun, 50 the view centre
  int size = 0;        // hundredths of a world unit
  int brightness = 0;  // hundredths of full white
};
// "data\textures\lensflare\def": one "kind position size brightness" line an element.
std::string MakeLensFlareDef(const std::vector<LensFlareLine>& elements);

// An icon sheet of width x height pixels (32-bit, top row first) cut into columns x rows cells,
// cell n (reading order) filled with a colour of its own and its number painted in white.
std::vector<uint8_t> IconSheetPixels(int width, int height, int columns, int rows);
// The TGA file of such a sheet.
std::string MakeIconSheet(int width, int height, int columns, int rows);
// The fill colour (0xRRGGBB) of cell n of an icon sheet.
uint32_t IconSheetCellColour(int n);

// The forecast's weather pictures ("forecast2", 128 x 128, 32-bit, top row first): four 64 x 64
// quarters on a transparent black ground, rain in the top left, snow in the top right, sun in the
// bottom left and clouds in the bottom right, as the forecast cuts them by weather type.
std::vector<uint8_t> WeatherIconPixels();

}  // namespace kvz::datakit

#include "datakit/model_writer.h"

namespace kvz::datakit {

// A whole skin folder for an 800 x 600 or larger screen: "bottombar.def", "sidebar.def",
// "numbers.def", "timer_normal.def", "timer_highlight.def", "colors.def" and the pictures
// "buttons", "icons0".."icons4", "gamemap", "gamemap_bg_1".."gamemap_bg_4", "forecast1",
// "forecast2", "compass", "compass2_eng", "t3" and "digits". `tint` colours the panels' pictures
// and "colors.def", so two skins look apart. `buttons` and `icons` (five pictures) take the places
// of the numbered cells of "buttons" and "icons0".."icons4" when given (the demo's artwork).
GameFiles HudSkinFiles(const std::string& folder, uint32_t tint, const std::string& buttons = {},
                       const std::vector<std::string>& icons = {});
// The interface pictures of data\layout: "unitbar" (a white square: the bar pieces take their
// colour from the vertices), "flags.tga", "GoalCircle.tga" and "gm_detail".
GameFiles HudSharedFiles();

}  // namespace kvz::datakit
