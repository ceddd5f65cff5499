// Writers of the game's fonts: the glyph table (.inf) and 1024-wide 8-bit picture (.tga) of a
// bitmap font from glyph bitmaps, icon-font pictures, and the pictures of the renderer's three
// built-in fonts. Faces come from a built-in fixed-width pattern (tests) or from a TrueType file
// rasterised with FreeType (the demo folder).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datakit/model_writer.h"

namespace kvz::datakit {

// One glyph: `width` columns of the face's line height, grey values (the glyph's alpha), rows
// from the top.
struct FontGlyphBitmap {
  int width = 0;
  std::vector<uint8_t> alpha;  // width x line height
};

// Glyph bitmaps for the codes firstCode, firstCode + 1, ... all one line high.
struct FontFace {
  int firstCode = 32;
  int lineHeight = 16;
  std::vector<FontGlyphBitmap> glyphs;
};

// One entry of the .inf glyph table.
struct FontInfGlyph {
  uint16_t x = 0;    // column in the picture (14 bits)
  uint8_t row = 0;   // the glyph's top line in the picture is row x line height
  uint8_t width = 0;
};

// The .inf file: first code, glyph count (as given, so that tests can announce more glyphs than
// follow), line height, then the entries.
std::string MakeFontInf(uint16_t firstCode, uint16_t count, uint8_t lineHeight, const std::vector<FontInfGlyph>& glyphs);

// The 8-bit grey picture of a font, 1024 wide, rows given from the top; stored bottom-up unless
// topDown.
std::string MakeFontTga(const std::vector<uint8_t>& pixelsTopDown, int height, bool topDown);

// A face's two files: glyphs laid out left to right in bands of one line height, a new band when
// the next glyph does not fit the 1024 columns.
struct FontFiles {
  std::string inf;
  std::string tga;
  std::vector<FontInfGlyph> layout;  // where each glyph went
  int pictureHeight = 0;
};
FontFiles MakeFontFiles(const FontFace& face, bool topDown);
// folder\name.inf and folder\name.tga.
GameFiles FontGameFiles(const std::string& folder, const std::string& name, const FontFace& face, bool topDown);

// The fixed-width test face: `count` glyphs from `firstCode`, each `width` x `lineHeight`, whose
// grey value at (x, y) of code c is FixedWidthFaceTexel(c, x, y): every glyph and line differs.
FontFace FixedWidthFace(int firstCode = 32, int count = 224, int lineHeight = 16, int width = 14);
uint8_t FixedWidthFaceTexel(int code, int x, int y);

// Rasterises the codes firstCode .. firstCode + count - 1 (read as Windows-1252) of a TrueType
// or OpenType file at `emPixels` pixels to the em; the line height is the face's ascender to
// descender. Each glyph is its advance wide. False with a message in `error` when the file
// cannot be read.
bool RasteriseFace(const std::string& fontFile, int emPixels, int firstCode, int count, FontFace& out,
                   std::string* error = nullptr);
// Where Debian's fonts-dejavu-core puts one of its faces ("DejaVuSans.ttf", "DejaVuSans-Bold.ttf",
// "DejaVuSansMono.ttf", ...); "" when it is not installed.
std::string DejaVuFontFile(const std::string& fileName);

// An icon font picture: 8 x 8 icons of 16 x 16 pixels (given as 0xAARRGGBB, rows from the top),
// icon i at column i mod 8, row i / 8; a 128 x 128 32-bit TGA. Missing icons stay transparent.
std::string MakeIconFontTga(const std::vector<std::vector<uint32_t>>& icons);
// 64 distinct icons for the demo folder and tests: the pictures the game names by number (16-21
// the resources, 22 a clock, 26-35 the digits, DemoArtIcon), simple shapes and colours for the
// others.
std::vector<std::vector<uint32_t>> DemoIcons();

// The picture of built-in font 0 (128 x 128, 8 x 12 cells), 1 (128 x 128, rows of 10) or 2
// (256 x 256, rows of 33), white with the glyphs' coverage as alpha, each glyph of `face` put at
// the place the renderer's font tables give its code (clipped to it). Empty for another font.
std::string MakeBuiltInFontPicture(int font, const FontFace& face);

}  // namespace kvz::datakit
