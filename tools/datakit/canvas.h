// A small 32-bit picture to draw the demo's interface pictures on: filled shapes, outlines and
// text set in a rasterised face, blended over what is there, written as a TGA with alpha.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datakit/font_writer.h"

namespace kvz::datakit {

class Canvas {
 public:
  // width x height pixels of one colour (0xAARRGGBB), transparent black by default.
  Canvas(int width, int height, uint32_t argb = 0);

  int width() const { return width_; }
  int height() const { return height_; }
  // 0xAARRGGBB of a pixel, 0 outside.
  uint32_t At(int x, int y) const;

  // Blends one pixel over what is there (source over, by the colour's alpha).
  void Blend(int x, int y, uint32_t argb);
  // The rectangle [x0, x1) x [y0, y1), clipped.
  void FillRect(int x0, int y0, int x1, int y1, uint32_t argb);
  // Makes the rectangle transparent again.
  void Clear(int x0, int y0, int x1, int y1);
  // A frame `thickness` pixels wide just inside the rectangle.
  void Frame(int x0, int y0, int x1, int y1, int thickness, uint32_t argb);
  // A vertical gradient over the rectangle, `top` at its top row, `bottom` at its last.
  void Gradient(int x0, int y0, int x1, int y1, uint32_t top, uint32_t bottom);
  // A disc, and a ring of a width (pixel centres within the shape, edges smoothed over one pixel).
  void FillCircle(float cx, float cy, float r, uint32_t argb);
  void Ring(float cx, float cy, float r, float width, uint32_t argb);
  // A polygon (points in pixel units, any winding; even-odd filling), edges smoothed by
  // sampling each pixel four times.
  void FillPolygon(const std::vector<std::pair<float, float>>& points, uint32_t argb);
  // A straight stroke of a width with square ends.
  void Line(float x0, float y0, float x1, float y1, float width, uint32_t argb);

  // The text's glyphs (their coverage as alpha) in the colour, the top left corner of the first
  // line at (x, y); '\n' starts a line. Codes the face lacks are skipped. The width of the widest
  // line.
  int Text(const FontFace& face, int x, int y, std::string_view text, uint32_t argb);
  static int TextWidth(const FontFace& face, std::string_view text);
  static int TextHeight(const FontFace& face, std::string_view text);
  // The text centred in the rectangle, each line on its own; a dark copy one pixel down and
  // right first when `shadow` is not 0.
  void TextCentred(const FontFace& face, int x0, int y0, int x1, int y1, std::string_view text, uint32_t argb,
                   uint32_t shadow = 0);

  // A 32-bit TGA with alpha, top row first.
  std::string Tga() const;
  // The pixels as 0xAARRGGBB, rows from the top (for the icon font).
  const std::vector<uint32_t>& Pixels() const { return pixels_; }

 private:
  int width_;
  int height_;
  std::vector<uint32_t> pixels_;
};

// A colour with its alpha multiplied by `coverage` (0..1).
uint32_t WithCoverage(uint32_t argb, float coverage);

}  // namespace kvz::datakit
