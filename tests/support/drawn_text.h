// What a text drawing sent to the device, read back: the glyph quads of the recorded draws of the
// font system, each named by the font slot and code whose glyph rectangle it shows, so that a
// test reads what a player sees rather than the string handed to the drawing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/backend.h"

namespace kvz::test {

struct DrawnGlyph {
  int slot = -1;  // the font slot whose glyph the quad shows, -1 when none matches
  int code = -1;
  float x0 = 0.0f;
  float y0 = 0.0f;
  float x1 = 0.0f;
  float y1 = 0.0f;
  uint32_t colour = 0;
};

// The glyph quads of the text batches among the recorded calls, in drawing order. A quad is named
// by the page texture bound to stage 0 when it was drawn and its texture rectangle; the glyphs
// must still be in their cache cells (read them before more text evicts them).
std::vector<DrawnGlyph> DrawnGlyphs(const platform::gfx::CallLog& calls);

// The glyphs lying with their centre inside the rectangle (ends excluded).
std::vector<DrawnGlyph> GlyphsWithin(const std::vector<DrawnGlyph>& glyphs, float x0, float y0, float x1, float y1);

// The lines of drawn text: glyphs of the fonts other than the icon slot grouped by their top edge
// (within half a glyph's height), each line left to right, a blank where the gap to the previous
// glyph is wider than `blank` pixels. Icon glyphs are written as "{gN}".
std::vector<std::string> DrawnLines(std::vector<DrawnGlyph> glyphs, float blank = 3.0f);

}  // namespace kvz::test
