// HUD layout files, the HUD colours and the parameter icons; see hud_layout.h.
#include "ui/hud_layout.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "base/packed_file_system.h"
#include "game/text_readers.h"
#include "platform/gfx/types.h"
#include "render/cr_context.h"
#include "render/renderer.h"
#include "ui/ui_draw.h"
#include "ui/widget.h"
#include "ui/window_manager.h"

namespace kvz {

namespace {

// Turns the skin's layout text into lists of sprites and draws them, and keeps the table of HUD
// colours. Load reads a file and hands its text to LoadText, which splits it into lines;
// ScanLayoutLine breaks each into a word and numbers, and the count of fields decides whether the
// line is a setting or a sprite. AddSprite looks up the texture once, so Draw only adds offsets
// and scales source pixels to texture coordinates. The colours live in one shared table that
// ParseHudColors resets and refills and GetHudColor reads.
constexpr uint32_t kLayoutTextureGroup = 1;

// The six characters isspace accepts in the C locale, tested directly so that negative char values
// need no cast.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Folds only A to Z, so bytes outside ASCII must match exactly. The length test comes first
// because the loop indexes both views with one counter.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// A decimal integer as "%d" reads it at `pos` (blanks skipped first); false when none starts
// there. Values beyond the 32-bit range are cut to it.
bool ScanInt(std::string_view text, size_t& pos, int32_t& out) {
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  // The number is scanned with a copy, so a failure leaves `pos` after the blanks but before any
  // sign.
  size_t p = pos;
  bool negative = false;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
    negative = text[p] == '-';
    ++p;
  }
  if (p >= text.size() || text[p] < '0' || text[p] > '9') return false;
  int64_t value = 0;
  while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
    // Digits stop adding up once the value passes 2^32, which keeps the 64-bit sum from
    // overflowing, but they are still consumed. "99999999999" stops at 9999999999 and is then cut
    // to 2147483647.
    if (value <= INT64_C(0x100000000)) value = value * 10 + (text[p] - '0');
    ++p;
  }
  // Negated while still 64 bits wide, so -2147483648 comes through exactly.
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  out = static_cast<int32_t>(value);
  pos = p;
  return true;
}

}  // namespace

// Stops at the first field that does not read and leaves the numbers after it as the caller set
// them. "shift 10 -4" returns 3 with 10 and -4 stored; text after a sixth number is ignored.
int ScanLayoutLine(std::string_view line, std::string& word, int32_t numbers[6]) {
  word.clear();
  size_t pos = 0;
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
  if (pos >= line.size()) return 0;
  // A word that reaches the limit is split, and its remainder is then tried as the first number.
  while (pos < line.size() && !IsBlank(line[pos]) && word.size() + 1 < static_cast<size_t>(kLayoutLineLength)) {
    word.push_back(line[pos++]);
  }
  int fields = 1;
  for (int i = 0; i < 6; ++i) {
    if (!ScanInt(line, pos, numbers[i])) break;
    ++fields;
  }
  return fields;
}

// ---------------------------------------------------------------- layouts

int HudLayout::Load(std::string_view folder, std::string_view file) {
  std::string path(folder);
  path += '\\';
  path += file;
  std::string text;
  // Returns before LoadText, so a failed load leaves the earlier shift, area and sprites as they
  // were.
  if (FileSystem().ReadWholeFile(path, text) == PackedFileSystem::WholeRead::kMissing || text.empty()) return -1;
  return LoadText(folder, text);
}

// Resets the shift and the area, but the gfx shift, its flag and the sprites carry over from
// earlier loads.
int HudLayout::LoadText(std::string_view folder, std::string_view text) {
  if (text.empty()) return -1;
  shiftX_ = 0;
  shiftY_ = 0;
  areaW_ = kDefaultLayoutAreaWidth;
  areaH_ = kDefaultLayoutAreaHeight;
  // The reader stops at a zero byte, as the file's text ends there.
  const std::string owned(text.substr(0, text.find('\0')));
  int added = 0;
  std::string line;
  std::string word;
  const char* cursor = owned.c_str();
  // The cursor points into `owned`, which must stay unchanged until the loop ends.
  while ((cursor = ReadTextLine(line, cursor, kLayoutLineLength)) != nullptr) {
    if (!line.empty() && line[0] == '#') continue;
    // Zeroed because the clamp below reads all six values, even those the line did not give.
    int32_t n[6] = {};
    const int fields = ScanLayoutLine(line, word, n);
    for (int32_t& value : n) value = std::clamp(value, -kLayoutCoordinateLimit, kLayoutCoordinateLimit);
    // The field count picks the kind of line: a word with two numbers is a setting, a word with
    // six is a sprite. Other counts and unknown setting words are skipped.
    if (fields == 3) {
      if (EqualNoCase(word, "shift")) {
        shiftX_ = n[0];
        shiftY_ = n[1];
      } else if (EqualNoCase(word, "gfx_shift")) {
        gfxShiftX_ = n[0];
        gfxShiftY_ = n[1];
        gfxShiftSet_ = true;
      } else if (EqualNoCase(word, "area")) {
        areaW_ = n[0];
        areaH_ = n[1];
      }
    } else if (fields == 7) {
      // The line gives x, y, width, height and position, while AddSprite wants edges. "bar 10 20
      // 30 40 5 6" becomes source x 10 to 40 and y 20 to 60, placed at (5, 6).
      AddSprite(folder, word, n[0], n[0] + n[2], n[1], n[1] + n[3], n[4], n[5]);
      ++added;
    }
  }
  return added;
}

// Drops the sprites only; the shifts and the area stay.
void HudLayout::Clear() { sprites_.clear(); }

// Nothing is clamped here, so a direct caller must keep the coordinates small enough for 32-bit
// sums.
void HudLayout::AddSprite(std::string_view folder, std::string_view textureName, int32_t sx0, int32_t sx1, int32_t sy0,
                          int32_t sy1, int32_t px, int32_t py) {
  LayoutSprite sprite;
  sprite.texture = GetUiTexture(folder, textureName, kLayoutTextureGroup);
  sprite.name = std::string(textureName);
  sprite.sx0 = sx0;
  sprite.sx1 = sx1;
  sprite.sy0 = sy0;
  sprite.sy1 = sy1;
  sprite.px = px;
  sprite.py = py;
  sprites_.push_back(std::move(sprite));
}

// An empty list leaves x0 above x1 and y0 above y1, so callers must expect reversed bounds.
void HudLayout::GetBounds(int32_t& x0, int32_t& x1, int32_t& y0, int32_t& y1) const {
  x0 = 100000;
  x1 = -100000;
  y0 = 100000;
  y1 = -100000;
  for (const LayoutSprite& s : sprites_) {
    x0 = std::min(x0, s.px);
    y0 = std::min(y0, s.py);
    x1 = std::max(x1, s.px + s.Width());
    y1 = std::max(y1, s.py + s.Height());
  }
}

void HudLayout::Draw(Widget* owner, ArgbColor colour, int32_t x, int32_t y) const {
  int32_t ox = x;
  int32_t oy = y;
  // Two levels are added at most, the owner and its direct parent. Without an owner, (x, y) is
  // used as it is.
  if (owner != nullptr) {
    ox += owner->Rect().x0;
    oy += owner->Rect().y0;
    if (owner->Parent() != nullptr) {
      ox += owner->Parent()->Rect().x0;
      oy += owner->Parent()->Rect().y0;
    }
  }
  for (const LayoutSprite& s : sprites_) {
    const float tw = TextureWidth(s.texture);
    const float th = TextureHeight(s.texture);
    const float x0 = static_cast<float>(s.px + ox);
    const float y0 = static_cast<float>(s.py + oy);
    // Sprites are drawn at their source size. In a texture 64 pixels wide, source x 16 to 32 gives
    // u 0.25 to 0.5.
    DrawTexturedRect(s.texture, x0, y0, x0 + static_cast<float>(s.Width()), y0 + static_cast<float>(s.Height()),
                     static_cast<float>(s.sx0) / tw, static_cast<float>(s.sy0) / th, static_cast<float>(s.sx1) / tw,
                     static_cast<float>(s.sy1) / th, colour);
  }
}

float TextureWidth(int texture) {
  const CrTexture* t = texture >= 0 ? crTGetTexture(texture) : nullptr;
  return t != nullptr && t->width > 0 ? static_cast<float>(t->width) : 1.0f;
}

float TextureHeight(int texture) {
  const CrTexture* t = texture >= 0 ? crTGetTexture(texture) : nullptr;
  return t != nullptr && t->height > 0 ? static_cast<float>(t->height) : 1.0f;
}

// ---------------------------------------------------------------- colours

const std::array<const char*, kHudColorCount> HudColorKeys = {
    "EntityTypeColor", "EntityNameColor", "EntityParamColor", "EntityIconsColor", "TimerColorActive",
    "TimerColorPassive"};
// In the order of HudColor and HudColorKeys, since one index serves all three; each value is
// 0xAARRGGBB.
const std::array<ArgbColor, kHudColorCount> kDefaultHudColors = {0xffcc7a7au, 0xffc6cc7au, 0xffbabca8u,
                                                                 0xffcc7a7au, 0xffc6cc7au, 0xff969c4au};

namespace {

// Copied from the defaults on the first call and returned by reference, so writers change the
// table GetHudColor reads.
std::array<ArgbColor, kHudColorCount>& Colors() {
  static std::array<ArgbColor, kHudColorCount> colors = kDefaultHudColors;
  return colors;
}

}  // namespace

ArgbColor GetHudColor(HudColor which) { return Colors()[static_cast<size_t>(which)]; }

void ResetHudColors() { Colors() = kDefaultHudColors; }

// Resetting first means a key the text lacks gets its default, not the previous skin's colour.
// When a key occurs twice, the later line wins.
void ParseHudColors(std::string_view text) {
  ResetHudColors();
  const std::string owned(text.substr(0, text.find('\0')));
  std::string line;
  const char* cursor = owned.c_str();
  while ((cursor = ReadTextLine(line, cursor)) != nullptr) {
    char key[64];
    const char* rest = ReadTextToken(key, sizeof(key), line.c_str());
    if (rest == nullptr || key[0] == '\0') continue;
    for (int k = 0; k < kHudColorCount; ++k) {
      if (!EqualNoCase(key, HudColorKeys[static_cast<size_t>(k)])) continue;
      uint32_t channels[3] = {};
      for (uint32_t& channel : channels) {
        char number[32] = "";
        const char* next = ReadTextToken(number, sizeof(number), rest);
        // `rest` moves on only when a token was read.
        if (next != nullptr) rest = next;
        // Each channel keeps its own byte, whatever number the line holds.
        channel = static_cast<uint32_t>(std::atoi(number)) & 0xffu;
      }
      // Alpha is forced to full. "204 122 122" gives 0xffcc7a7a.
      Colors()[static_cast<size_t>(k)] = 0xff000000u | channels[0] << 16 | channels[1] << 8 | channels[2];
      break;
    }
  }
}

void LoadHudColors() {
  std::string path = GetWindowManager().GetSkinDir();
  path += "\\colors.def";
  std::string text;
  if (FileSystem().ReadWholeFile(path, text) == PackedFileSystem::WholeRead::kMissing) {
    ResetHudColors();
    return;
  }
  ParseHudColors(text);
}

// Index 6 is column 1, row 6: u starts at 0.125 and v at (2 * 8 + 32) / 64 = 0.75. Indexes 0 to 31
// stay inside the texture.
void DrawParamIcon(int texture, int32_t x, int32_t y, ArgbColor colour, int32_t index) {
  const float u0 = static_cast<float>(index / 4) * 0.125f;
  const float v0 = static_cast<float>((index % 4) * 8 + 32) / 64.0f;
  const float fx = static_cast<float>(x);
  const float fy = static_cast<float>(y);
  DrawTexturedRect(texture, fx, fy, fx + 8.0f, fy + 8.0f, u0, v0, u0 + 0.125f, v0 + 0.125f, colour);
}

}  // namespace kvz
