// Font writers: see font_writer.h.
#include "datakit/font_writer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "datakit/datakit.h"
#include "datakit/demo_art.h"
#include "datakit/tga_writer.h"
#include "platform/codepage.h"
#include "render/renderer.h"

namespace kvz::datakit {
namespace {

// Builds the pictures and tables of the game's fonts. A FontFace, made by RasteriseFace from a
// font file or by FixedWidthFace from a formula, is packed by MakeFontFiles into a grey picture
// and an .inf table of glyph places, which FontGameFiles names as a pair. MakeBuiltInFontPicture
// instead pastes a face into the cells the renderer's own tables give, and MakeIconFontTga lays
// icons such as those of DemoIcons on a square sheet. Throughout, a glyph's alpha is stored row by
// row, its width by the face's line height.
constexpr int kPictureWidth = 1024;
constexpr int kIconSize = 16;
constexpr int kIconsPerSide = 8;

// Closes FreeType on every way out of RasteriseFace; library stays null when the start failed.
struct FtLibrary {
  FT_Library library = nullptr;
  FtLibrary() {
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
  }
  ~FtLibrary() {
    if (library) FT_Done_FreeType(library);
  }
};

// Must be declared after the FtLibrary it came from: destruction runs in reverse, and a face has
// to be released before its library is.
struct FtFace {
  FT_Face face = nullptr;
  ~FtFace() {
    if (face) FT_Done_Face(face);
  }
};

// Copies a glyph bitmap into a picture of 32-bit BGRA bytes as white with its grey as alpha,
// clipped to the box (x, y, w, h).
void PasteWhite(std::vector<uint8_t>& bgra, int pictureWidth, const FontGlyphBitmap& glyph, int lineHeight, int x,
                int y, int w, int h) {
  // Centres the glyph across by its width and down by the line height: 5 texels in a cell of 8
  // start at 1. A glyph larger than the box starts at its edge and is cut at the far side.
  const int dx = std::max(0, (w - glyph.width) / 2);
  const int dy = std::max(0, (h - lineHeight) / 2);
  for (int gy = 0; gy < lineHeight && dy + gy < h; ++gy) {
    for (int gx = 0; gx < glyph.width && dx + gx < w; ++gx) {
      const size_t from = static_cast<size_t>(gy) * static_cast<size_t>(glyph.width) + static_cast<size_t>(gx);
      // Alpha may hold fewer texels than the box of the glyph, even none; the picture keeps its
      // zeros there.
      if (from >= glyph.alpha.size()) continue;
      const uint8_t a = glyph.alpha[from];
      uint8_t* p = &bgra[(static_cast<size_t>(y + dy + gy) * static_cast<size_t>(pictureWidth) +
                          static_cast<size_t>(x + dx + gx)) * 4];
      p[0] = p[1] = p[2] = 0xFF;
      p[3] = a;
    }
  }
}

std::string Bgra32Tga(int width, int height, const std::vector<uint8_t>& bgra) {
  TgaFileSpec spec;
  spec.width = static_cast<uint16_t>(width);
  spec.height = static_cast<uint16_t>(height);
  spec.bitsPerPixel = 32;
  spec.imageType = 2;
  spec.alphaBits = 8;
  spec.topDown = true;
  return MakeTga(spec, bgra);
}

}  // namespace

// A header of five bytes, then four for each glyph. The count is written as given, so the caller
// has to keep it equal to the number of glyphs.
std::string MakeFontInf(uint16_t firstCode, uint16_t count, uint8_t lineHeight, const std::vector<FontInfGlyph>& glyphs) {
  ByteWriter w;
  w.U16(firstCode);
  w.U16(count);
  w.U8(lineHeight);
  for (const FontInfGlyph& g : glyphs) {
    w.U16(g.x);
    w.U8(g.row);
    w.U8(g.width);
  }
  return w.str();
}

// The width is fixed, so the pixels must hold 1024 bytes for each row of the height.
std::string MakeFontTga(const std::vector<uint8_t>& pixelsTopDown, int height, bool topDown) {
  TgaFileSpec spec = GreyTga(kPictureWidth, static_cast<uint16_t>(height));
  spec.topDown = topDown;
  return MakeTga(spec, pixelsTopDown);
}

// Goes over the glyphs twice: the first pass only places them, because the picture's height is
// known once the last row is, and the second copies their texels.
FontFiles MakeFontFiles(const FontFace& face, bool topDown) {
  FontFiles files;
  int x = 0, row = 0;
  for (const FontGlyphBitmap& g : face.glyphs) {
    const int width = std::clamp(g.width, 0, 255);
    // A glyph is never split between rows: at x = 1000 a width of 30 would end at 1030, so it
    // moves to the start of the next row. Widths stop at 255 and so always fit one.
    if (x + width > kPictureWidth) {
      x = 0;
      ++row;
    }
    files.layout.push_back({static_cast<uint16_t>(x), static_cast<uint8_t>(row), static_cast<uint8_t>(width)});
    x += width;
  }
  const int lineHeight = std::clamp(face.lineHeight, 1, 255);
  // row is the index of the last row, hence the one added; a face without glyphs still gets a
  // picture of one row.
  files.pictureHeight = (row + 1) * lineHeight;
  std::vector<uint8_t> pixels(static_cast<size_t>(kPictureWidth) * static_cast<size_t>(files.pictureHeight), 0);
  for (size_t i = 0; i < face.glyphs.size(); ++i) {
    const FontGlyphBitmap& g = face.glyphs[i];
    const FontInfGlyph& at = files.layout[i];
    for (int y = 0; y < lineHeight; ++y) {
      for (int gx = 0; gx < at.width; ++gx) {
        // Steps by the glyph's own width, not the clamped one, so the rows of a glyph wider than
        // 255 still line up when its right side is cut.
        const size_t from = static_cast<size_t>(y) * static_cast<size_t>(g.width) + static_cast<size_t>(gx);
        if (from >= g.alpha.size()) continue;
        pixels[static_cast<size_t>(at.row * lineHeight + y) * kPictureWidth + at.x + static_cast<size_t>(gx)] =
            g.alpha[from];
      }
    }
  }
  files.inf = MakeFontInf(static_cast<uint16_t>(face.firstCode), static_cast<uint16_t>(face.glyphs.size()),
                          static_cast<uint8_t>(lineHeight), files.layout);
  files.tga = MakeFontTga(pixels, files.pictureHeight, topDown);
  return files;
}

GameFiles FontGameFiles(const std::string& folder, const std::string& name, const FontFace& face, bool topDown) {
  FontFiles files = MakeFontFiles(face, topDown);
  return {{folder + "\\" + name + ".inf", std::move(files.inf)}, {folder + "\\" + name + ".tga", std::move(files.tga)}};
}

// A texel that can be worked out again from code and place, so a reader of the font can be
// checked: code 65 at (0, 0) gives 2016 & 0xFF = 224.
uint8_t FixedWidthFaceTexel(int code, int x, int y) { return static_cast<uint8_t>((code * 31 + x * 7 + y * 17 + 1) & 0xFF); }

FontFace FixedWidthFace(int firstCode, int count, int lineHeight, int width) {
  FontFace face;
  face.firstCode = firstCode;
  face.lineHeight = lineHeight;
  for (int code = firstCode; code < firstCode + count; ++code) {
    FontGlyphBitmap g;
    g.width = width;
    for (int y = 0; y < lineHeight; ++y) {
      for (int x = 0; x < width; ++x) g.alpha.push_back(FixedWidthFaceTexel(code, x, y));
    }
    face.glyphs.push_back(std::move(g));
  }
  return face;
}

// Each failure returns before `out` is reset, so a false result leaves the caller's face as it
// was. A single missing glyph is no failure.
bool RasteriseFace(const std::string& fontFile, int emPixels, int firstCode, int count, FontFace& out,
                   std::string* error) {
  const auto fail = [&](const std::string& why) {
    if (error) *error = fontFile + ": " + why;
    return false;
  };
  FtLibrary ft;
  if (!ft.library) return fail("FreeType cannot start");
  FtFace face;
  if (FT_New_Face(ft.library, fontFile.c_str(), 0, &face.face) != 0) return fail("not a font FreeType reads");
  if (FT_Set_Pixel_Sizes(face.face, 0, static_cast<FT_UInt>(emPixels)) != 0) return fail("no such size");
  const FT_Size_Metrics& metrics = face.face->size->metrics;
  // FreeType's metrics are in 64ths of a pixel; adding 63 rounds up, so 700 becomes 11 rows. The
  // descender is negative below the baseline and is turned round first.
  const int ascender = static_cast<int>((metrics.ascender + 63) >> 6);
  const int descender = static_cast<int>((-metrics.descender + 63) >> 6);
  out = FontFace{};
  out.firstCode = firstCode;
  // The .inf keeps the line height in one byte.
  out.lineHeight = std::clamp(ascender + descender, 1, 255);
  for (int code = firstCode; code < firstCode + count; ++code) {
    FontGlyphBitmap g;
    // Codes are single Windows-1252 bytes, so the range should stay within 0 to 255; a larger code
    // would wrap in the cast.
    const uint32_t unicode = platform::Cp1252ToCodePoint(static_cast<uint8_t>(code));
    const FT_UInt index = unicode ? FT_Get_Char_Index(face.face, unicode) : 0;
    if (index != 0 && FT_Load_Glyph(face.face, index, FT_LOAD_RENDER) == 0) {
      const FT_GlyphSlot slot = face.face->glyph;
      // The width is the advance, rounded to the nearest pixel, and not the bitmap's own width, so
      // the spacing between letters is part of the glyph.
      g.width = std::clamp(static_cast<int>((slot->advance.x + 32) >> 6), 0, 255);
      g.alpha.assign(static_cast<size_t>(g.width) * static_cast<size_t>(out.lineHeight), 0);
      const FT_Bitmap& bitmap = slot->bitmap;
      for (unsigned by = 0; by < bitmap.rows; ++by) {
        // bitmap_top counts up from the baseline: with an ascender of 11 and a top of 8 the bitmap
        // begins in row 3.
        const int y = ascender - slot->bitmap_top + static_cast<int>(by);
        if (y < 0 || y >= out.lineHeight) continue;
        for (unsigned bx = 0; bx < bitmap.width; ++bx) {
          const int x = slot->bitmap_left + static_cast<int>(bx);
          // Parts that reach beyond the advance, such as an overhang to the left, are cut off,
          // since the neighbouring texels of the packed picture belong to other glyphs.
          if (x < 0 || x >= g.width) continue;
          g.alpha[static_cast<size_t>(y) * static_cast<size_t>(g.width) + static_cast<size_t>(x)] =
              bitmap.buffer[static_cast<size_t>(by) * static_cast<size_t>(std::abs(bitmap.pitch)) + bx];
        }
      }
    }
    // Pushed even when empty, with width 0, so that a glyph's index stays its code less firstCode.
    out.glyphs.push_back(std::move(g));
  }
  return true;
}

std::string DejaVuFontFile(const std::string& fileName) {
  const std::string path = "/usr/share/fonts/truetype/dejavu/" + fileName;
  // With an error code the check does not throw; a font that is absent gives an empty string.
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec) ? path : std::string();
}

std::string MakeIconFontTga(const std::vector<std::vector<uint32_t>>& icons) {
  constexpr int kSide = kIconSize * kIconsPerSide;
  std::vector<uint8_t> bgra(static_cast<size_t>(kSide) * kSide * 4, 0);
  // Icons past the 64th are ignored, and places without an icon stay transparent.
  for (size_t i = 0; i < icons.size() && i < kIconsPerSide * kIconsPerSide; ++i) {
    const int left = static_cast<int>(i % kIconsPerSide) * kIconSize;
    const int top = static_cast<int>(i / kIconsPerSide) * kIconSize;
    for (int y = 0; y < kIconSize; ++y) {
      for (int x = 0; x < kIconSize; ++x) {
        const size_t from = static_cast<size_t>(y * kIconSize + x);
        if (from >= icons[i].size()) continue;
        const uint32_t argb = icons[i][from];
        uint8_t* p = &bgra[(static_cast<size_t>(top + y) * kSide + static_cast<size_t>(left + x)) * 4];
        // ARGB values go out lowest byte first: blue, green, red, alpha.
        p[0] = static_cast<uint8_t>(argb);
        p[1] = static_cast<uint8_t>(argb >> 8);
        p[2] = static_cast<uint8_t>(argb >> 16);
        p[3] = static_cast<uint8_t>(argb >> 24);
      }
    }
  }
  return Bgra32Tga(kSide, kSide, bgra);
}

std::vector<std::vector<uint32_t>> DemoIcons() {
  static constexpr uint32_t kPalette[16] = {0xE04040, 0x40C040, 0x4060E0, 0xE0C040, 0xC040C0, 0x40C0C0,
                                            0xE08040, 0xA0A0A0, 0x806040, 0x80E080, 0x8080FF, 0xFF80C0,
                                            0x60A0FF, 0xFFFF80, 0x40A080, 0xFFFFFF};
  std::vector<std::vector<uint32_t>> icons;
  for (int i = 0; i < kIconsPerSide * kIconsPerSide; ++i) {
    // The colour changes every four icons while the shape cycles, so each pair occurs once: icon 6
    // is a diamond in the second colour.
    const uint32_t colour = kPalette[i / 4];
    const int shape = i % 4;
    std::vector<uint32_t> icon(kIconSize * kIconSize, 0);
    // The icons the game's texts and counters name (resources, a clock, digits) are drawn.
    if (DemoArtIcon(i, icon)) {
      icons.push_back(std::move(icon));
      continue;
    }
    for (int y = 0; y < kIconSize; ++y) {
      for (int x = 0; x < kIconSize; ++x) {
        // The centre of 16 pixels lies between the 8th and the 9th, so 7.5 keeps the shapes
        // symmetric.
        const float cx = static_cast<float>(x) - 7.5f, cy = static_cast<float>(y) - 7.5f;
        bool inside = false;
        switch (shape) {
          case 0:  // disc
            inside = cx * cx + cy * cy <= 6.5f * 6.5f;
            break;
          case 1:  // square
            inside = std::fabs(cx) <= 6.0f && std::fabs(cy) <= 6.0f;
            break;
          case 2:  // diamond
            inside = std::fabs(cx) + std::fabs(cy) <= 7.5f;
            break;
          default:  // triangle pointing up
            // The half width grows by 0.6 a row: 0.6 at row 2 covers two pixels, 7.2 at row 13
            // covers fourteen.
            inside = y >= 2 && y <= 13 && std::fabs(cx) <= static_cast<float>(y - 1) * 0.6f;
            break;
        }
        if (inside) icon[static_cast<size_t>(y * kIconSize + x)] = 0xFF000000u | colour;
      }
    }
    icons.push_back(std::move(icon));
  }
  return icons;
}

std::string MakeBuiltInFontPicture(int font, const FontFace& face) {
  if (font < 0 || font >= kCrFontCount) return {};
  // The cells are read from these tables below, so they have to be filled first.
  crInitFontTables();
  const CrFontTables& t = Cr().font;
  const int side = font == 2 ? 256 : 128;
  const int cellHeight = font == 0 ? 12 : font == 1 ? 10 : 33;
  std::vector<uint8_t> bgra(static_cast<size_t>(side) * static_cast<size_t>(side) * 4, 0);
  // The visible ASCII characters; the space at 32 needs no texels.
  for (int code = 33; code < 127; ++code) {
    const int i = code - face.firstCode;
    if (i < 0 || i >= static_cast<int>(face.glyphs.size())) continue;
    int x = 0, y = 0, w = 0;
    if (font == 0) {
      // Cells run sixteen to a row, each 8 by 12: cell 35 lies at x = 24, y = 24.
      const int cell = t.font0Cell[code];
      x = (cell % 16) * 8;
      y = (cell / 16) * cellHeight;
      w = 8;
    } else {
      const int slot = font - 1;
      // The tables hold places as fractions of the picture's side, so they are scaled back to
      // texels; their slots start at font 1.
      x = static_cast<int>(t.glyphU[slot][code] * static_cast<float>(side));
      y = static_cast<int>(t.glyphV[slot][code] * static_cast<float>(side));
      w = t.glyphTexels[slot][code];
    }
    // PasteWhite clips to the box only, so the box itself is cut at the picture's right and bottom
    // edges.
    w = std::min(w, side - x);
    const int h = std::min(cellHeight, side - y);
    if (w > 0 && h > 0) PasteWhite(bgra, side, face.glyphs[static_cast<size_t>(i)], face.lineHeight, x, y, w, h);
  }
  return Bgra32Tga(side, side, bgra);
}

}  // namespace kvz::datakit
