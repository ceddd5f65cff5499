// The drawing picture of the demo's interface artwork; see canvas.h.
#include "datakit/canvas.h"

#include <algorithm>
#include <cmath>

#include "datakit/tga_writer.h"

namespace kvz::datakit {

// Draws smoothed shapes and bitmap text into an in-memory array of 0xAARRGGBB pixels, stored row
// by row from the top, and encodes the result as a TGA string. Shapes and glyphs all reach the
// array through Blend, which clips and composites, while Clear overwrites pixels directly.
// Smoothed edges come from scaling a colour's alpha by the covered share of the pixel before
// blending: alpha 200 at coverage 0.5 becomes 100, with the colour bits unchanged. Later calls lie
// over earlier ones, so callers draw from back to front.
uint32_t WithCoverage(uint32_t argb, float coverage) {
  const float c = std::clamp(coverage, 0.0f, 1.0f);
  const auto alpha = static_cast<uint32_t>(std::lround(static_cast<float>(argb >> 24) * c));
  return (alpha << 24) | (argb & 0xFFFFFFu);
}

// Negative sizes become 0, which gives an empty picture. The array size is taken from the clamped
// members, so width_ and height_ must stay declared before pixels_.
Canvas::Canvas(int width, int height, uint32_t argb)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), argb) {}

uint32_t Canvas::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}

// Pixels outside the picture are dropped here, so the shape and text code may pass coordinates
// beyond the edges.
void Canvas::Blend(int x, int y, uint32_t argb) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  const uint32_t sa = argb >> 24;
  if (sa == 0) return;
  uint32_t& d = pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
  if (sa == 255) {
    d = argb;
    return;
  }
  const uint32_t da = d >> 24;
  // Source over destination, both with straight alpha.
  const float a = static_cast<float>(sa) / 255.0f;
  // The destination counts only as far as the source lets it through. Half-transparent paint (a =
  // 0.5) over an opaque pixel gives b = 0.5 and out = 1.
  const float b = static_cast<float>(da) / 255.0f * (1.0f - a);
  const float out = a + b;
  auto channel = [&](int shift) {
    const float s = static_cast<float>((argb >> shift) & 0xFF);
    const float t = static_cast<float>((d >> shift) & 0xFF);
    // Dividing by out turns the weighted sum back into straight alpha. Since sa is at least 1
    // here, out is above zero even over a fully transparent pixel, where the source colour comes
    // through unchanged.
    return static_cast<uint32_t>(std::lround((s * a + t * b) / out)) << shift;
  };
  d = (static_cast<uint32_t>(std::lround(out * 255.0f)) << 24) | channel(16) | channel(8) | channel(0);
}

void Canvas::FillRect(int x0, int y0, int x1, int y1, uint32_t argb) {
  for (int y = std::max(0, y0); y < std::min(height_, y1); ++y) {
    for (int x = std::max(0, x0); x < std::min(width_, x1); ++x) Blend(x, y, argb);
  }
}

void Canvas::Clear(int x0, int y0, int x1, int y1) {
  for (int y = std::max(0, y0); y < std::min(height_, y1); ++y) {
    for (int x = std::max(0, x0); x < std::min(width_, x1); ++x) {
      // Stores 0 directly, because blending a colour of alpha 0 would leave the pixel as it was.
      pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] = 0;
    }
  }
}

// The side bars leave out the rows of the top and bottom bars, so a translucent colour is not
// blended twice in the corners. This holds while the rectangle is at least twice the thickness in
// height and width.
void Canvas::Frame(int x0, int y0, int x1, int y1, int thickness, uint32_t argb) {
  FillRect(x0, y0, x1, y0 + thickness, argb);
  FillRect(x0, y1 - thickness, x1, y1, argb);
  FillRect(x0, y0 + thickness, x0 + thickness, y1 - thickness, argb);
  FillRect(x1 - thickness, y0 + thickness, x1, y1 - thickness, argb);
}

void Canvas::Gradient(int x0, int y0, int x1, int y1, uint32_t top, uint32_t bottom) {
  // One less than the row count, so the last row reaches t = 1: five rows get 0, 0.25, 0.5, 0.75
  // and 1. The minimum of 1 avoids a division by zero for a single row, which takes the top
  // colour.
  const int rows = std::max(1, y1 - y0 - 1);
  for (int y = y0; y < y1; ++y) {
    const float t = static_cast<float>(y - y0) / static_cast<float>(rows);
    uint32_t c = 0;
    // Alpha is interpolated like the colour channels, and the row is then blended, so translucent
    // gradients show what lies below.
    for (int shift = 0; shift < 32; shift += 8) {
      const float v = static_cast<float>((top >> shift) & 0xFF) * (1.0f - t) + static_cast<float>((bottom >> shift) & 0xFF) * t;
      c |= static_cast<uint32_t>(std::lround(v)) << shift;
    }
    FillRect(x0, y, x1, y + 1, c);
  }
}

void Canvas::FillCircle(float cx, float cy, float r, uint32_t argb) {
  const int x0 = static_cast<int>(std::floor(cx - r - 1)), x1 = static_cast<int>(std::ceil(cx + r + 1));
  const int y0 = static_cast<int>(std::floor(cy - r - 1)), y1 = static_cast<int>(std::ceil(cy + r + 1));
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const float d = std::hypot(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy);
      // Coverage falls from 1 to 0 over the pixel around the edge. For r = 5, a centre at distance
      // 4.5 gets 1, at 5 it gets 0.5 and at 5.5 nothing.
      const float coverage = std::clamp(r - d + 0.5f, 0.0f, 1.0f);
      if (coverage > 0.0f) Blend(x, y, WithCoverage(argb, coverage));
    }
  }
}

void Canvas::Ring(float cx, float cy, float r, float width, uint32_t argb) {
  const int x0 = static_cast<int>(std::floor(cx - r - 1)), x1 = static_cast<int>(std::ceil(cx + r + 1));
  const int y0 = static_cast<int>(std::floor(cy - r - 1)), y1 = static_cast<int>(std::ceil(cy + r + 1));
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const float d = std::hypot(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy);
      // The band lies between r - width and r, and the smaller of the outer and inner edge
      // coverage counts. For r = 10 and width = 2, distance 9 gets 1, while 8 and 10 get 0.5.
      const float coverage = std::clamp(std::min(r - d + 0.5f, d - (r - width) + 0.5f), 0.0f, 1.0f);
      if (coverage > 0.0f) Blend(x, y, WithCoverage(argb, coverage));
    }
  }
}

void Canvas::FillPolygon(const std::vector<std::pair<float, float>>& points, uint32_t argb) {
  if (points.size() < 3) return;
  float minY = points[0].second, maxY = points[0].second, minX = points[0].first, maxX = points[0].first;
  for (const auto& [x, y] : points) {
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
  }
  // Even-odd test: a ray towards larger x flips the result at each edge it crosses.
  auto inside = [&](float px, float py) {
    bool in = false;
    for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
      const auto [xi, yi] = points[i];
      const auto [xj, yj] = points[j];
      // An edge counts only when its ends lie on different sides of py, so horizontal edges are
      // skipped before the division by yj - yi. A vertex on the ray is counted consistently by the
      // two edges that meet there.
      if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
  };
  static constexpr float kSamples[4][2] = {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}};
  for (int y = static_cast<int>(std::floor(minY)); y <= static_cast<int>(std::ceil(maxY)); ++y) {
    for (int x = static_cast<int>(std::floor(minX)); x <= static_cast<int>(std::ceil(maxX)); ++x) {
      int hits = 0;
      for (const auto& s : kSamples) hits += inside(static_cast<float>(x) + s[0], static_cast<float>(y) + s[1]) ? 1 : 0;
      // Coverage comes in quarters; three samples inside give 0.75.
      if (hits > 0) Blend(x, y, WithCoverage(argb, static_cast<float>(hits) / 4.0f));
    }
  }
}

void Canvas::Line(float x0, float y0, float x1, float y1, float width, uint32_t argb) {
  const float dx = x1 - x0, dy = y1 - y0;
  const float length = std::hypot(dx, dy);
  // A line without length has no direction to divide by, so nothing is drawn.
  if (length <= 0.0f) return;
  // (nx, ny) is half the width across the line and (ex, ey) half the width along it, so each end
  // reaches past its point. From (10, 10) to (20, 10) with width 2 the corners are (9, 11), (21,
  // 11), (21, 9) and (9, 9).
  const float nx = -dy / length * width / 2.0f, ny = dx / length * width / 2.0f;
  const float ex = dx / length * width / 2.0f, ey = dy / length * width / 2.0f;
  FillPolygon({{x0 + nx - ex, y0 + ny - ey}, {x1 + nx + ex, y1 + ny + ey}, {x1 - nx + ex, y1 - ny + ey},
               {x0 - nx - ex, y0 - ny - ey}},
              argb);
}

namespace {

const FontGlyphBitmap* GlyphOf(const FontFace& face, char c) {
  // Goes through unsigned char because char may be signed, and codes above 127 would then come out
  // negative.
  const int code = static_cast<unsigned char>(c);
  const int index = code - face.firstCode;
  if (index < 0 || index >= static_cast<int>(face.glyphs.size())) return nullptr;
  return &face.glyphs[static_cast<size_t>(index)];
}

// The views point into the caller's text. Empty text gives one empty line, and a trailing '\n'
// adds an empty line at the end.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

}  // namespace

int Canvas::TextWidth(const FontFace& face, std::string_view text) {
  int widest = 0;
  for (std::string_view line : Lines(text)) {
    int w = 0;
    for (char c : line) {
      // Codes without a glyph add no width, just as Text does not advance for them, so measured
      // and drawn widths agree.
      if (const FontGlyphBitmap* g = GlyphOf(face, c)) w += g->width;
    }
    widest = std::max(widest, w);
  }
  return widest;
}

int Canvas::TextHeight(const FontFace& face, std::string_view text) {
  return static_cast<int>(Lines(text).size()) * face.lineHeight;
}

int Canvas::Text(const FontFace& face, int x, int y, std::string_view text, uint32_t argb) {
  int widest = 0;
  int top = y;
  for (std::string_view line : Lines(text)) {
    int left = x;
    for (char c : line) {
      const FontGlyphBitmap* g = GlyphOf(face, c);
      if (g == nullptr) continue;
      for (int gy = 0; gy < face.lineHeight; ++gy) {
        for (int gx = 0; gx < g->width; ++gx) {
          const size_t at = static_cast<size_t>(gy) * static_cast<size_t>(g->width) + static_cast<size_t>(gx);
          // A glyph whose alpha array is shorter than lineHeight rows counts as transparent in the
          // rest.
          if (at >= g->alpha.size() || g->alpha[at] == 0) continue;
          Blend(left + gx, top + gy, WithCoverage(argb, static_cast<float>(g->alpha[at]) / 255.0f));
        }
      }
      left += g->width;
    }
    widest = std::max(widest, left - x);
    top += face.lineHeight;
  }
  return widest;
}

void Canvas::TextCentred(const FontFace& face, int x0, int y0, int x1, int y1, std::string_view text, uint32_t argb,
                         uint32_t shadow) {
  const std::vector<std::string_view> lines = Lines(text);
  // Two lines of height 20 in a rectangle 100 high start 30 below y0. Text larger than the
  // rectangle gives a negative offset and sticks out on both sides.
  int top = y0 + (y1 - y0 - static_cast<int>(lines.size()) * face.lineHeight) / 2;
  for (std::string_view line : lines) {
    const int left = x0 + (x1 - x0 - TextWidth(face, line)) / 2;
    // The shadow goes first so that the line itself covers it.
    if (shadow != 0) Text(face, left + 1, top + 1, line, shadow);
    Text(face, left, top, line, argb);
    top += face.lineHeight;
  }
}

std::string Canvas::Tga() const {
  std::vector<uint8_t> bgra;
  bgra.reserve(pixels_.size() * 4);
  for (uint32_t p : pixels_) {
    // Lowest byte first gives blue, green, red, alpha.
    bgra.push_back(static_cast<uint8_t>(p));
    bgra.push_back(static_cast<uint8_t>(p >> 8));
    bgra.push_back(static_cast<uint8_t>(p >> 16));
    bgra.push_back(static_cast<uint8_t>(p >> 24));
  }
  TgaFileSpec spec;
  // The sizes are narrowed to 16 bits, so a picture to be saved must not exceed 65535 pixels
  // either way.
  spec.width = static_cast<uint16_t>(width_);
  spec.height = static_cast<uint16_t>(height_);
  spec.bitsPerPixel = 32;
  spec.alphaBits = 8;
  spec.topDown = true;
  return MakeTga(spec, bgra);
}

}  // namespace kvz::datakit
