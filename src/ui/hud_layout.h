// The skin's small files of the in-game interface: layout files that list the sprites a HUD
// panel draws as its background ("bottombar.def", "sidebar.def", the turn timer's looks and
// digits), the six HUD colours of "colors.def", and the small parameter icons of the panels.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "render/math.h"

namespace kvz {

class Widget;

struct LayoutSprite {
  int texture = -1;   // the named texture of the skin folder (interface group 1)
  std::string name;   // as the file gives it
  int32_t sx0 = 0;    // source rectangle, x1 = x + width, y1 = y + height
  int32_t sx1 = 0;
  int32_t sy0 = 0;
  int32_t sy1 = 0;
  int32_t px = 0;     // position relative to the owning widget
  int32_t py = 0;

  int32_t Width() const { return sx1 - sx0; }
  int32_t Height() const { return sy1 - sy0; }
};

// Layout lines are read up to this many characters; the rest of a longer line reads as the next.
constexpr int kLayoutLineLength = 512;
constexpr int32_t kDefaultLayoutAreaWidth = 256;
constexpr int32_t kDefaultLayoutAreaHeight = 420;
// Every number a layout file gives is clamped to +-kLayoutCoordinateLimit, far beyond any
// screen, so that positions, sizes and their sums stay within 32-bit integers.
constexpr int32_t kLayoutCoordinateLimit = 1 << 16;

class HudLayout {
 public:
  // Appends the sprites of folder\file (a second load adds to the list); the number of sprites
  // added, or -1 when the file cannot be opened or is empty. "shift" is reset by every load,
  // the area to 256 x 420 unless the file has an "area" line.
  int Load(std::string_view folder, std::string_view file);
  // Parses the text of a layout file as Load does, the textures taken from `folder`.
  int LoadText(std::string_view folder, std::string_view text);
  void Clear();
  void AddSprite(std::string_view folder, std::string_view textureName, int32_t sx0, int32_t sx1, int32_t sy0,
                 int32_t sy1, int32_t px, int32_t py);
  // From (100000, -100000) for both axes: the smallest position and the largest position plus
  // size over all sprites.
  void GetBounds(int32_t& x0, int32_t& x1, int32_t& y0, int32_t& y1) const;
  void GetShift(int32_t& x, int32_t& y) const { x = shiftX_; y = shiftY_; }
  void GetGfxShift(int32_t& x, int32_t& y) const { x = gfxShiftX_; y = gfxShiftY_; }
  void GetArea(int32_t& w, int32_t& h) const { w = areaW_; h = areaH_; }
  bool HasGfxShift() const { return gfxShiftSet_; }
  // Every sprite in list order at its position plus (x, y) plus the owner's rectangle origin
  // (and its parent's), in one colour.
  void Draw(Widget* owner, ArgbColor colour, int32_t x, int32_t y) const;

  std::vector<LayoutSprite>& Sprites() { return sprites_; }
  const std::vector<LayoutSprite>& Sprites() const { return sprites_; }

 private:
  std::vector<LayoutSprite> sprites_;
  int32_t shiftX_ = 0;
  int32_t shiftY_ = 0;
  int32_t gfxShiftX_ = 0;
  int32_t gfxShiftY_ = 0;
  bool gfxShiftSet_ = false;
  int32_t areaW_ = kDefaultLayoutAreaWidth;
  int32_t areaH_ = kDefaultLayoutAreaHeight;
};

// One layout line read as "%s %d %d %d %d %d %d" reads it: the fields read (0 to 7), the word
// and the numbers. The word is at most kLayoutLineLength - 1 characters.
int ScanLayoutLine(std::string_view line, std::string& word, int32_t numbers[6]);

// ---------------------------------------------------------------- HUD colours

enum HudColor : int {
  kEntityTypeColor = 0,
  kEntityNameColor,
  kEntityParamColor,
  kEntityIconsColor,
  kTimerColorActive,
  kTimerColorPassive,
  kHudColorCount
};

extern const std::array<const char*, kHudColorCount> HudColorKeys;
extern const std::array<ArgbColor, kHudColorCount> kDefaultHudColors;

ArgbColor GetHudColor(HudColor which);
// The defaults, then "colors.def" of the window manager's skin folder (a missing file keeps
// them).
void LoadHudColors();
// The defaults, then the lines of a colour file's text.
void ParseHudColors(std::string_view text);
void ResetHudColors();

// An 8 x 8 quad at (x, y) in a colour, cell (index / 4, 4 + index mod 4) of the texture's 8 x 8
// grid.
void DrawParamIcon(int texture, int32_t x, int32_t y, ArgbColor colour, int32_t index);

// The texture's size in pixels, 1 for a missing one (so texture coordinates stay finite).
float TextureWidth(int texture);
float TextureHeight(int texture);

}  // namespace kvz
