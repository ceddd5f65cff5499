// Writers of the interface's skin files; see hud_writer.h.
#include "datakit/hud_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "datakit/setup_pictures.h"
#include "datakit/tga_writer.h"

namespace kvz::datakit {

namespace {

// One line of a skin file: the head (if any) and the numbers, separated by blanks.
std::string NumberLine(const std::string& head, std::initializer_list<int> numbers) {
  std::string line = head;
  for (int n : numbers) {
    if (!line.empty()) line += ' ';
    line += std::to_string(n);
  }
  return line + "\n";
}

}  // namespace

std::string MakeHudLayout(const HudLayoutSpec& spec) {
  std::string out;
  for (const std::string& c : spec.comments) out += "# " + c + "\n";
  if (spec.shift) out += NumberLine("shift", {spec.shift->first, spec.shift->second});
  if (spec.gfxShift) out += NumberLine("gfx_shift", {spec.gfxShift->first, spec.gfxShift->second});
  if (spec.area) out += NumberLine("area", {spec.area->first, spec.area->second});
  for (const HudSpriteLine& s : spec.sprites) {
    out += NumberLine(s.texture, {s.sourceX, s.sourceY, s.width, s.height, s.x, s.y});
  }
  return out;
}

std::string MakeHudColors(const std::vector<HudColorLine>& colors) {
  std::string out;
  for (const HudColorLine& c : colors) out += NumberLine(c.key, {c.r, c.g, c.b});
  return out;
}

std::string MakeLensFlareDef(const std::vector<LensFlareLine>& elements) {
  std::string out;
  for (const LensFlareLine& e : elements) out += NumberLine("", {e.kind, e.position, e.size, e.brightness});
  return out;
}

namespace {

// Digits 0-9 of a 3 x 5 pixel face, a row a byte (bit 2 the left column).
constexpr uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

void Put(std::vector<uint8_t>& px, int width, int x, int y, uint32_t argb) {
  const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
  px[i + 0] = static_cast<uint8_t>(argb);
  px[i + 1] = static_cast<uint8_t>(argb >> 8);
  px[i + 2] = static_cast<uint8_t>(argb >> 16);
  px[i + 3] = static_cast<uint8_t>(argb >> 24);
}

// A 32-bit TGA file with an alpha channel of pixels in top-row-first order.
std::string Tga32(int width, int height, const std::vector<uint8_t>& px) {
  TgaFileSpec spec;
  spec.width = static_cast<uint16_t>(width);
  spec.height = static_cast<uint16_t>(height);
  spec.bitsPerPixel = 32;
  spec.alphaBits = 8;
  return MakeTga(spec, px);
}

}  // namespace

uint32_t IconSheetCellColour(int n) {
  // Dark, distinct colours so the white number reads on each.
  const uint32_t r = static_cast<uint32_t>((n * 53) % 128 + 32);
  const uint32_t g = static_cast<uint32_t>((n * 97) % 128 + 32);
  const uint32_t b = static_cast<uint32_t>((n * 29) % 128 + 64);
  return r << 16 | g << 8 | b;
}

std::vector<uint8_t> IconSheetPixels(int width, int height, int columns, int rows) {
  std::vector<uint8_t> px(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
  if (columns <= 0 || rows <= 0) return px;
  const int cw = width / columns;
  const int ch = height / rows;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const int n = row * columns + column;
      const uint32_t fill = 0xff000000u | IconSheetCellColour(n);
      for (int y = row * ch; y < (row + 1) * ch && y < height; ++y) {
        for (int x = column * cw; x < (column + 1) * cw && x < width; ++x) {
          const bool edge = x == column * cw || y == row * ch;
          Put(px, width, x, y, edge ? 0xff000000u : fill);
        }
      }
      // The number, scaled to about a third of the cell, centred.
      const std::string digits = std::to_string(n);
      const int scale = std::max(1, std::min(cw / (4 * static_cast<int>(digits.size()) + 1), ch / 7));
      const int textW = (4 * static_cast<int>(digits.size()) - 1) * scale;
      const int left = column * cw + (cw - textW) / 2;
      const int top = row * ch + (ch - 5 * scale) / 2;
      for (size_t d = 0; d < digits.size(); ++d) {
        const uint8_t* glyph = kDigits[digits[d] - '0'];
        for (int gy = 0; gy < 5; ++gy) {
          for (int gx = 0; gx < 3; ++gx) {
            if (((glyph[gy] >> (2 - gx)) & 1) == 0) continue;
            for (int sy = 0; sy < scale; ++sy) {
              for (int sx = 0; sx < scale; ++sx) {
                const int x = left + (static_cast<int>(d) * 4 + gx) * scale + sx;
                const int y = top + gy * scale + sy;
                if (x >= 0 && x < width && y >= 0 && y < height) Put(px, width, x, y, 0xffffffffu);
              }
            }
          }
        }
      }
    }
  }
  return px;
}

std::string MakeIconSheet(int width, int height, int columns, int rows) {
  return Tga32(width, height, IconSheetPixels(width, height, columns, rows));
}

namespace {

// One weather picture: what covers a point (x, y in 0..64 of its quarter), as a colour with its
// coverage in the alpha, the later shapes over the earlier ones.
struct Shape {
  uint32_t rgb;
  bool (*covers)(float x, float y);
};

float Distance(float x, float y, float cx, float cy) { return std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)); }

// A cloud of four round puffs over a flat bottom, its top left corner moved by (dx, dy).
bool Cloud(float x, float y, float dx, float dy) {
  x -= dx;
  y -= dy;
  if (y > 40.0f) return false;
  return Distance(x, y, 20.0f, 30.0f) < 10.0f || Distance(x, y, 30.0f, 22.0f) < 13.0f ||
         Distance(x, y, 42.0f, 27.0f) < 11.0f || Distance(x, y, 50.0f, 33.0f) < 7.0f || (y > 28.0f && x > 14.0f && x < 52.0f);
}

bool Sun(float x, float y) {
  const float d = Distance(x, y, 32.0f, 32.0f);
  if (d < 13.0f) return true;
  if (d < 17.0f || d > 27.0f) return false;
  // Eight rays, each a narrow wedge.
  const float angle = std::atan2(y - 32.0f, x - 32.0f) * 8.0f / (2.0f * 3.14159265f);
  return std::fabs(angle - std::round(angle)) < 0.12f;
}
bool SunRim(float x, float y) { return Distance(x, y, 32.0f, 32.0f) < 10.0f; }
bool BigCloud(float x, float y) { return Cloud(x, y, 0.0f, 4.0f); }
bool BackCloud(float x, float y) { return Cloud(x * 1.25f - 4.0f, y * 1.25f, 6.0f, -6.0f); }
bool RainCloud(float x, float y) { return Cloud(x, y, 0.0f, -8.0f); }
bool Drops(float x, float y) {
  // Slanted strokes under the cloud, in three rows.
  if (y < 36.0f || y > 60.0f) return false;
  const float along = x + (y - 36.0f) * 0.35f;
  const int row = static_cast<int>((y - 36.0f) / 8.0f);
  const float phase = std::fmod(along + static_cast<float>(row) * 5.0f, 10.0f);
  return std::fmod(y - 36.0f, 8.0f) < 5.0f && phase > 4.0f && phase < 6.2f && x > 12.0f && x < 54.0f;
}
bool Flakes(float x, float y) {
  // Six-armed flakes at fixed places under the cloud.
  static const float kAt[5][2] = {{18, 42}, {32, 46}, {46, 42}, {24, 56}, {40, 56}};
  for (const auto& at : kAt) {
    const float dx = x - at[0], dy = y - at[1];
    const float d = std::sqrt(dx * dx + dy * dy);
    if (d > 5.0f) continue;
    if (d < 1.5f) return true;
    const float arm = std::atan2(dy, dx) * 6.0f / (2.0f * 3.14159265f);
    if (std::fabs(arm - std::round(arm)) * d < 0.9f) return true;
  }
  return false;
}

// The shapes of each quarter, in the quarter order of the sheet (reading order).
const std::vector<Shape>& QuarterShapes(int quarter) {
  static const std::vector<Shape> kRain = {{0xff5a6470u, RainCloud}, {0xff4aa0ffu, Drops}};
  static const std::vector<Shape> kSnow = {{0xff8a949eu, RainCloud}, {0xffffffffu, Flakes}};
  static const std::vector<Shape> kSun = {{0xffffb020u, Sun}, {0xffffe060u, SunRim}};
  static const std::vector<Shape> kClouds = {{0xffa8b0b8u, BackCloud}, {0xffe8ecf0u, BigCloud}};
  static const std::vector<Shape>* const kQuarters[4] = {&kRain, &kSnow, &kSun, &kClouds};
  return *kQuarters[quarter];
}

}  // namespace

std::vector<uint8_t> WeatherIconPixels() {
  constexpr int kSize = 128, kHalf = 64, kSamples = 4;
  std::vector<uint8_t> px(static_cast<size_t>(kSize) * kSize * 4, 0);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const std::vector<Shape>& shapes = QuarterShapes((y / kHalf) * 2 + x / kHalf);
      // Each pixel the mean of 4 x 4 samples, so the edges are smooth.
      float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const float qx = static_cast<float>(x % kHalf) + (static_cast<float>(sx) + 0.5f) / kSamples;
          const float qy = static_cast<float>(y % kHalf) + (static_cast<float>(sy) + 0.5f) / kSamples;
          for (auto shape = shapes.rbegin(); shape != shapes.rend(); ++shape) {
            if (!shape->covers(qx, qy)) continue;
            r += static_cast<float>((shape->rgb >> 16) & 0xffu);
            g += static_cast<float>((shape->rgb >> 8) & 0xffu);
            b += static_cast<float>(shape->rgb & 0xffu);
            a += 255.0f;
            break;
          }
        }
      }
      constexpr float kCount = kSamples * kSamples;
      // The colour stays premultiplied by the coverage: the forecast adds the current weather's
      // picture to the panel, where a transparent ground must add nothing.
      const auto channel = [](float v) { return static_cast<uint32_t>(std::lround(v / kCount)) & 0xffu; };
      Put(px, kSize, x, y, channel(a) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b));
    }
  }
  return px;
}

}  // namespace kvz::datakit

namespace kvz::datakit {

namespace {

uint32_t Mix(uint32_t a, uint32_t b, float t) {
  auto ch = [&](int s) {
    const float x = static_cast<float>((a >> s) & 0xff) * (1.0f - t) + static_cast<float>((b >> s) & 0xff) * t;
    return static_cast<uint32_t>(x) << s;
  };
  return ch(24) | ch(16) | ch(8) | ch(0);
}

// A picture with a vertical gradient from `top` to `bottom` and a one-pixel light rim.
std::string Gradient(int width, int height, uint32_t top, uint32_t bottom) {
  std::vector<uint8_t> px(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  for (int y = 0; y < height; ++y) {
    const uint32_t row = Mix(top, bottom, height > 1 ? static_cast<float>(y) / static_cast<float>(height - 1) : 0.0f);
    for (int x = 0; x < width; ++x) {
      const bool rim = y == 0 || x == 0 || x == width - 1;
      Put(px, width, x, y, rim ? (row | 0x00404040u) : row);
    }
  }
  return Tga32(width, height, px);
}

// A round spot fading out from its centre (flare sprites, the goals' circle, the compass rose).
std::string Spot(int size, uint32_t rgb, float ring) {
  std::vector<uint8_t> px(static_cast<size_t>(size) * static_cast<size_t>(size) * 4);
  const float c = static_cast<float>(size - 1) / 2.0f;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float d = std::sqrt((static_cast<float>(x) - c) * (static_cast<float>(x) - c) +
                                (static_cast<float>(y) - c) * (static_cast<float>(y) - c)) / c;
      float a = ring > 0.0f ? std::max(0.0f, 1.0f - std::fabs(d - ring) * 6.0f) : std::max(0.0f, 1.0f - d);
      const uint32_t alpha = static_cast<uint32_t>(std::min(255.0f, a * 255.0f));
      Put(px, size, x, y, alpha << 24 | (rgb & 0xffffffu));
    }
  }
  return Tga32(size, size, px);
}

// The game map's detail ("gm_detail"), laid twice over the map with a doubling multiply: grey
// around the middle, which leaves the sea's blue and the isles' colours as they are, with faint
// waves that tile seamlessly.
std::string MapDetail() {
  constexpr int kSize = 64;
  constexpr float kTurn = 2.0f * 3.14159265f / kSize;
  std::vector<uint8_t> px(static_cast<size_t>(kSize) * kSize * 4);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const float wave = 10.0f * std::sin(kTurn * static_cast<float>(2 * x + y)) +
                         6.0f * std::sin(kTurn * static_cast<float>(3 * y - x));
      const uint32_t g = static_cast<uint32_t>(std::lround(128.0f + wave));
      Put(px, kSize, x, y, 0xff000000u | g << 16 | g << 8 | g);
    }
  }
  return Tga32(kSize, kSize, px);
}

// Digits 0-9 and a colon, 12 x 24 pixels each, white on transparent.
std::string DigitStrip() {
  const int w = 12 * 11;
  const int h = 24;
  std::vector<uint8_t> px(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
  for (int n = 0; n < 11; ++n) {
    for (int gy = 0; gy < 5; ++gy) {
      for (int gx = 0; gx < 3; ++gx) {
        const bool on = n < 10 ? ((kDigits[n][gy] >> (2 - gx)) & 1) != 0 : (gx == 1 && (gy == 1 || gy == 3));
        if (!on) continue;
        for (int sy = 0; sy < 4; ++sy) {
          for (int sx = 0; sx < 3; ++sx) Put(px, w, n * 12 + 1 + gx * 3 + sx, 2 + gy * 4 + sy, 0xffffffffu);
        }
      }
    }
  }
  return Tga32(w, h, px);
}

}  // namespace

GameFiles HudSkinFiles(const std::string& folder, uint32_t tint, const std::string& buttons,
                       const std::vector<std::string>& icons) {
  GameFiles files;
  auto add = [&](const std::string& name, std::string bytes) { files.push_back({folder + "\\" + name, std::move(bytes)}); };
  const uint32_t dark = Mix(0xff101418u, tint, 0.35f);
  const uint32_t light = Mix(0xff505860u, tint, 0.5f);

  HudLayoutSpec bar;
  bar.comments = {"bottom bar: a left cap, a right cap, the centre behind the timer, and the band between"};
  for (int x = 0; x < 1920; x += 64) bar.sprites.push_back({"gamemap_bg_2", 0, 0, 64, 32, x, 0});
  bar.sprites.push_back({"gamemap_bg_1", 0, 0, 64, 32, 0, 10001});
  bar.sprites.push_back({"gamemap_bg_1", 0, 0, 64, 32, 0, 10002});
  bar.sprites.push_back({"gamemap_bg_3", 0, 0, 96, 32, 0, 10000});
  add("bottombar.def", MakeHudLayout(bar));

  // The building panel stands on the bottom bar, 400 pixels high. Its info band holds the action
  // buttons (114..146) whole and the build menu's frame starts under them, at its tab row (159):
  // the frame drawn from 144 ran through the action buttons' bottom. The band starts at 42, just
  // above the entity button (44): at 640 x 480 that is y 90, under the mission's text box, whose
  // three lines end at 87 (a band from 22 lay under the box's bottom lines).
  HudLayoutSpec side;
  side.comments = {"building panel: the frame and the info band above the grid"};
  side.area = std::make_pair(256, 400);
  side.sprites = {{"t3", 0, 0, 256, 248, 0, 152}, {"forecast1", 0, 0, 220, 108, 4, 42}};
  add("sidebar.def", MakeHudLayout(side));

  HudLayoutSpec numbers;
  numbers.comments = {"turn timer digits 0-9 (20000-20009) and the colon (20011)"};
  for (int n = 0; n < 10; ++n) numbers.sprites.push_back({"digits", 12 * n, 0, 12, 24, 20000 + n, 0});
  numbers.sprites.push_back({"digits", 120, 0, 8, 24, 20011, 0});
  add("numbers.def", MakeHudLayout(numbers));
  add("timer_normal.def", MakeHudLayout({{"the passive look"}, {}, {}, {}, {{"gamemap_bg_4", 0, 0, 64, 32, 2, 0}}}));
  add("timer_highlight.def",
      MakeHudLayout({{"the active look"}, {}, {}, {}, {{"gamemap_bg_3", 0, 0, 64, 32, 2, 0}}}));
  add("colors.def", MakeHudColors({{"EntityTypeColor", 255, 210, 120},
                                   {"EntityNameColor", 230, 230, 160},
                                   {"EntityParamColor", static_cast<int>((tint >> 16) & 0xff) / 2 + 120,
                                    static_cast<int>((tint >> 8) & 0xff) / 2 + 120, static_cast<int>(tint & 0xff) / 2 + 120},
                                   {"EntityIconsColor", 255, 160, 120},
                                   {"TimerColorActive", 255, 240, 80},
                                   {"TimerColorPassive", 150, 156, 74}}));
  add("buttons.tga", buttons.empty() ? MakeIconSheet(256, 256, 4, 4) : buttons);
  for (size_t i = 0; i < 5; ++i) {
    add("icons" + std::to_string(i) + ".tga", i < icons.size() ? icons[i] : MakeIconSheet(512, 512, 8, 8));
  }
  add("gamemap.tga", Gradient(64, 64, light, dark));
  add("gamemap_bg_1.tga", Gradient(64, 32, light, dark));
  add("gamemap_bg_2.tga", Gradient(64, 32, Mix(light, dark, 0.5f), dark));
  add("gamemap_bg_3.tga", Gradient(96, 32, Mix(light, 0xffc0c000u, 0.3f), dark));
  add("gamemap_bg_4.tga", Gradient(64, 32, dark, light));
  add("forecast1.tga", Gradient(256, 128, Mix(dark, 0xff000000u, 0.3f), dark));
  add("forecast2.tga", Tga32(128, 128, WeatherIconPixels()));
  add("compass.tga", Spot(128, light & 0xffffffu, 0.9f));
  add("compass2_eng.tga", Spot(128, 0xffffff, 0.5f));
  add("t3.tga", Gradient(256, 256, Mix(dark, 0xff000000u, 0.5f), dark));
  add("digits.tga", DigitStrip());
  return files;
}

GameFiles HudSharedFiles() {
  GameFiles files;
  // The bar pieces take their colour from the vertices: the square atlas is white where they lie.
  files.push_back({"data\\layout\\unitbar.tga", Gradient(64, 64, 0xffffffffu, 0xffffffffu)});
  files.push_back({"data\\layout\\flags.tga", MakeFlagsPicture()});
  files.push_back({"data\\layout\\GoalCircle.tga", Spot(16, 0xffffff, 0.0f)});
  files.push_back({"data\\layout\\gm_detail.tga", MapDetail()});
  return files;
}


}  // namespace kvz::datakit
