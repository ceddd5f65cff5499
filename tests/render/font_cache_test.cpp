// The font slots and the glyph cache: cell geometry, glyphs copied into page textures from
// top-down and bottom-up pictures, icon fonts, the forced space width, refused and damaged
// fonts, and a full cache handing a cell to another glyph.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datakit/font_writer.h"
#include "datakit/tga_writer.h"
#include "font_fixture.h"
#include "render/char_cache.h"
#include "render/font.h"

namespace kvz {
namespace {

using datakit::FixedWidthFace;
using datakit::FixedWidthFaceTexel;
using test::FontFixture;

class FontCacheTest : public FontFixture {
 protected:
  // The alpha of a page texel.
  static uint32_t Alpha(uint32_t argb) { return argb >> 24; }
  // The alpha at (x, y) of glyph `code`'s cell on the font's first page (texels: that 256-wide
  // page's level 0).
  static uint32_t GlyphAlpha(CharCache* font, const std::vector<uint32_t>& texels, int code, int x, int y) {
    GlyphRect r;
    EXPECT_EQ(font->GetGlyph(code, r), 0);
    const int cx = static_cast<int>(r.uLeft * 256 + 0.5f), cy = static_cast<int>(r.vTop * 256 + 0.5f);
    return Alpha(texels[static_cast<size_t>(cy + y) * 256 + static_cast<size_t>(cx + x)]);
  }
};

TEST_F(FontCacheTest, CellsOfAPageAndTheLoadLog) {
  CaptureLog();
  LoadFixed(3);
  const CharCache* font = FontInSlot(3);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->glyphCount(), 224);
  EXPECT_EQ(font->lineHeight(), 16);
  EXPECT_EQ(font->widest(), 14);
  EXPECT_EQ(font->rowsPerPage(), 14);
  EXPECT_EQ(font->columnsPerPage(), 16);
  EXPECT_TRUE(font->IsOpen());
  const std::string log = Logged();
  EXPECT_NE(log.find("CharCache: data\\layout\\fonts\\fixed\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Max. character cache pages: 1.000000\n"), std::string::npos) << log;
}

TEST_F(FontCacheTest, GlyphsAreCopiedIntoCellsWhite) {
  LoadFixed(3);
  ASSERT_EQ(FontPreloadGlyphs(32, 224), 0);
  CharCache* font = FontInSlot(3);
  ASSERT_EQ(font->pageCount(), 1);
  const CrTexture* page = crTGetTexture(font->pageTexture(0));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->width, 256u);
  EXPECT_EQ(page->group, kCrGroupInterface);
  EXPECT_EQ(page->mipLevels, 1u);
  uint32_t w = 0;
  const std::vector<uint32_t> texels = test::LevelTexels(*page, 0, 0, &w);
  ASSERT_EQ(w, 256u);
  // 'A' (code 65) is glyph 33: row 2, column 1 of 16 columns; cells are 16 x 18.
  GlyphRect r;
  ASSERT_EQ(font->GetGlyph('A', r), 0);
  EXPECT_EQ(r.texture, font->pageTexture(0));
  EXPECT_FLOAT_EQ(r.uLeft, 16.0f / 256);
  EXPECT_FLOAT_EQ(r.uRight, 30.0f / 256);
  EXPECT_FLOAT_EQ(r.vTop, 36.0f / 256);
  EXPECT_FLOAT_EQ(r.vBottom, 52.0f / 256);
  int wrong = 0;
  for (int y = 0; y < 18; ++y) {
    for (int x = 0; x < 16; ++x) {
      const uint32_t t = texels[static_cast<size_t>(36 + y) * 256 + 16 + x];
      const uint32_t expected = (x < 14 && y < 16) ? FixedWidthFaceTexel('A', x, y) : 0;
      wrong += Alpha(t) != expected || (t & 0xFFFFFF) != 0xFFFFFF;
    }
  }
  EXPECT_EQ(wrong, 0);
  // 'i' has its last column cleared on every line.
  ASSERT_EQ(font->GetGlyph('i', r), 0);
  const int ix = static_cast<int>(r.uLeft * 256), iy = static_cast<int>(r.vTop * 256);
  for (int y = 0; y < 16; ++y) {
    EXPECT_EQ(Alpha(texels[static_cast<size_t>(iy + y) * 256 + ix + 13]), 0u);
    EXPECT_EQ(Alpha(texels[static_cast<size_t>(iy + y) * 256 + ix + 12]), FixedWidthFaceTexel('i', 12, y));
  }
}

TEST_F(FontCacheTest, BottomUpPictureGivesTheSameTexels) {
  WriteFace("down", FixedWidthFace(), true);
  WriteFace("up", FixedWidthFace(), false);
  ASSERT_EQ(FontLoad(0, kFolder, "down", 5, 256), 0);
  ASSERT_EQ(FontLoad(1, kFolder, "up", 5, 256), 0);
  std::vector<uint32_t> pages[2];
  for (int slot = 0; slot < 2; ++slot) {
    ASSERT_EQ(FontSelect(slot), 0);
    ASSERT_EQ(FontPreloadGlyphs(32, 224), 0);
    pages[slot] = test::LevelTexels(*crTGetTexture(FontInSlot(slot)->pageTexture(0)), 0);
  }
  ASSERT_FALSE(pages[0].empty());
  EXPECT_EQ(pages[0], pages[1]);
}

TEST_F(FontCacheTest, IconFontCutsItsPictureIntoSixtyFourIcons) {
  WriteIconFont();
  ASSERT_EQ(FontLoad(2, kFolder, "gfx", 5, 256), 0);
  CharCache* icons = FontInSlot(2);
  ASSERT_TRUE(icons->IsIconFont());
  EXPECT_EQ(icons->lineHeight(), 16);
  EXPECT_EQ(icons->GlyphWidth(9), 16);
  EXPECT_EQ(icons->GlyphWidth('x'), 16);
  GlyphRect r;
  ASSERT_EQ(icons->GetGlyph(9, r), 0);
  EXPECT_EQ(r.texture, icons->iconTexture());
  EXPECT_FLOAT_EQ(r.uLeft, 0.125f);
  EXPECT_FLOAT_EQ(r.uRight, 0.25f);
  EXPECT_FLOAT_EQ(r.vTop, 0.125f);
  EXPECT_FLOAT_EQ(r.vBottom, 0.25f);
  ASSERT_EQ(icons->GetGlyph(64 + 63, r), 0);  // the grid repeats every 64 codes
  EXPECT_FLOAT_EQ(r.uLeft, 0.875f);
  EXPECT_FLOAT_EQ(r.vTop, 0.875f);
  EXPECT_EQ(icons->GetGlyph(256, r), -2);
  EXPECT_EQ(icons->pageCount(), 0);

  // Without its picture an icon font draws nothing instead of some other texture.
  EXPECT_EQ(FontLoad(5, kFolder, "nogfx", 5, 256), -2);
  EXPECT_EQ(FontInSlot(5)->GetGlyph(9, r), -1);
}

TEST_F(FontCacheTest, TheSpaceIsHalfALineWhateverTheFileSays) {
  // Line height 40 with glyphs 10 wide: the space (20) is the widest and sizes the cells.
  datakit::FontFace face = FixedWidthFace(32, 3, 40, 10);
  face.glyphs[0].width = 3;
  face.glyphs[0].alpha.resize(3 * 40);
  WriteFace("tall", face);
  ASSERT_EQ(FontLoad(3, kFolder, "tall", 1, 256), 0);
  const CharCache* font = FontInSlot(3);
  EXPECT_EQ(font->GlyphWidth(' '), 20);
  EXPECT_EQ(font->GlyphWidth('!'), 10);
  EXPECT_EQ(font->GlyphWidth('#'), 0);  // outside the font
  EXPECT_EQ(font->GlyphWidth(31), 0);
  EXPECT_EQ(font->widest(), 20);
  EXPECT_EQ(font->columnsPerPage(), 256 / 22);
}

TEST_F(FontCacheTest, SelectingAnEmptySlotKeepsTheSelection) {
  LoadFixed(3);
  EXPECT_EQ(FontSelect(7), -1);
  EXPECT_EQ(FontSelected(), 3);
  EXPECT_EQ(FontSelect(-1), -1);
  EXPECT_EQ(FontSelect(16), -1);
  EXPECT_EQ(FontSelected(), 3);
  EXPECT_EQ(FontLoad(16, kFolder, "fixed", 5, 256), -1);
  EXPECT_EQ(FontLoad(-1, kFolder, "fixed", 5, 256), -1);
}

// Fonts whose cells cannot be laid out on the pages are refused, and the slot keeps its font.
struct RefusedCase {
  const char* what;
  int width, lineHeight, maxPages, pageSize;
};
class FontRefusedTest : public FontFixture, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(FontRefusedTest, RefusedWithMinusOne) {
  const RefusedCase c = GetParam();
  LoadFixed(3);
  WriteFace("odd", FixedWidthFace(32, 10, c.lineHeight, c.width));
  CaptureLog();
  EXPECT_EQ(FontLoad(3, kFolder, "odd", c.maxPages, c.pageSize), -1) << c.what;
  EXPECT_EQ(FontInSlot(3)->lineHeight(), 16) << c.what;  // the old font stays
  EXPECT_EQ(Cr().textureCount, 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontRefusedTest,
                         ::testing::Values(RefusedCase{"cell wider than the page", 255, 16, 5, 128},
                                           RefusedCase{"cell higher than the page", 8, 200, 5, 128},
                                           RefusedCase{"more than 64 rows", 8, 2, 5, 1024},
                                           RefusedCase{"more than 64 columns", 2, 16, 5, 1024},
                                           RefusedCase{"no page size", 8, 16, 5, 0},
                                           RefusedCase{"17 pages", 8, 16, 17, 256},
                                           RefusedCase{"negative pages", 8, 16, -1, 256}));

TEST_F(FontCacheTest, MissingFilesAreReportedAndTheEmptyFontKept) {
  CaptureLog();
  EXPECT_EQ(FontLoad(3, kFolder, "absent", 5, 256), -2);
  CharCache* font = FontInSlot(3);
  ASSERT_NE(font, nullptr);
  EXPECT_FALSE(font->IsOpen());
  EXPECT_EQ(font->glyphCount(), 0);
  EXPECT_EQ(font->GlyphWidth('a'), 0);
  GlyphRect r;
  EXPECT_EQ(font->GetGlyph('a', r), -1);
  ASSERT_EQ(FontSelect(3), 0);
  EXPECT_EQ(FontDraw(0, 0, "abc"), 0);
  EXPECT_EQ(Log().Count("DrawIndexedPrimitiveVB"), 0u);

  // The glyph table without its picture: widths, but nothing to draw.
  WriteFile(std::string(kFolder) + "\\notga.inf", datakit::MakeFontFiles(FixedWidthFace(), true).inf);
  EXPECT_EQ(FontLoad(4, kFolder, "notga", 5, 256), -2);
  font = FontInSlot(4);
  EXPECT_FALSE(font->IsOpen());
  EXPECT_EQ(font->GlyphWidth('a'), 14);
  EXPECT_EQ(font->GetGlyph('a', r), -1);
  const std::string log = Logged();
  EXPECT_NE(log.find("CharCache: data\\layout\\fonts\\absent.inf missing\n"), std::string::npos) << log;
  EXPECT_NE(log.find("CharCache: data\\layout\\fonts\\notga.tga missing\n"), std::string::npos) << log;
}

// Pictures that are not 8-bit grey and 1024 wide leave the font closed.
struct PictureCase {
  const char* what;
  uint16_t width;
  uint8_t bits;
  uint8_t type;
};
class FontPictureTest : public FontFixture, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(FontPictureTest, WrongPicturesAreRefused) {
  const PictureCase c = GetParam();
  const auto files = datakit::MakeFontFiles(FixedWidthFace(), true);
  WriteFile(std::string(kFolder) + "\\bad.inf", files.inf);
  datakit::TgaFileSpec spec;
  spec.width = c.width;
  spec.height = static_cast<uint16_t>(files.pictureHeight);
  spec.bitsPerPixel = c.bits;
  spec.imageType = c.type;
  spec.topDown = true;
  WriteFile(std::string(kFolder) + "\\bad.tga",
            datakit::MakeTga(spec, std::vector<uint8_t>(size_t{c.width} * spec.height * c.bits / 8, 0x80)));
  EXPECT_EQ(FontLoad(3, kFolder, "bad", 5, 256), -2) << c.what;
  EXPECT_FALSE(FontInSlot(3)->IsOpen()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontPictureTest,
                         ::testing::Values(PictureCase{"512 wide", 512, 8, 3}, PictureCase{"2048 wide", 2048, 8, 3},
                                           PictureCase{"24-bit", 1024, 24, 2},
                                           PictureCase{"16-bit grey", 1024, 16, 3}));

TEST_F(FontCacheTest, GlyphsOutsideThePictureOrTheFileReadAsEmpty) {
  // Glyph '!' runs past the right edge, '"' lies below the picture, and the file ends in the
  // middle of glyph '#'.
  const std::vector<datakit::FontInfGlyph> glyphs = {{0, 0, 8}, {1020, 0, 8}, {0, 5, 8}, {16, 1, 8}};
  WriteFile(std::string(kFolder) + "\\edge.inf", datakit::MakeFontInf(32, 4, 16, glyphs));
  std::vector<uint8_t> pixels(1024 * 32);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(1 + i % 251);
  std::string tga = datakit::MakeFontTga(pixels, 32, true);
  tga.resize(tga.size() - 1024 * 8);  // the last 8 rows are missing
  WriteFile(std::string(kFolder) + "\\edge.tga", tga);
  CaptureLog();
  ASSERT_EQ(FontLoad(3, kFolder, "edge", 5, 256), 0);
  ASSERT_EQ(FontSelect(3), 0);
  ASSERT_EQ(FontPreloadGlyphs(32, 4), 0);
  CharCache* font = FontInSlot(3);
  const std::vector<uint32_t> texels = test::LevelTexels(*crTGetTexture(font->pageTexture(0)), 0);
  const auto alphaAt = [&](int code, int x, int y) { return GlyphAlpha(font, texels, code, x, y); };
  EXPECT_EQ(alphaAt('!', 3, 0), pixels[1023]);  // inside the row
  EXPECT_EQ(alphaAt('!', 4, 0), 0u);            // past the row's end: not the next row
  EXPECT_EQ(alphaAt('"', 0, 0), 0u);
  EXPECT_EQ(alphaAt('#', 0, 7), pixels[(16 + 7) * 1024 + 16]);
  EXPECT_EQ(alphaAt('#', 0, 8), 0u);  // beyond the file
  EXPECT_NE(Logged().find("CharCache: 2 glyphs of data\\layout\\fonts\\edge.tga lie outside its picture"),
            std::string::npos);
}

TEST_F(FontCacheTest, ABottomUpPictureCutShortReadsItsMissingTopLinesAsEmpty) {
  // Stored bottom-up, the file's last rows are the picture's top ones: the file ends 8 rows
  // short, so the glyph row 0 has its upper half and nothing more; row 1 is whole, and glyph
  // '"' lies below the picture. The glyphs of a row are read together, upwards in the file.
  const std::vector<datakit::FontInfGlyph> glyphs = {{0, 0, 8}, {1020, 0, 8}, {0, 5, 8}, {16, 1, 8}, {40, 0, 8}};
  WriteFile(std::string(kFolder) + "\\cut.inf", datakit::MakeFontInf(32, 5, 16, glyphs));
  std::vector<uint8_t> pixels(1024 * 32);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(1 + i % 251);
  std::string tga = datakit::MakeFontTga(pixels, 32, false);
  tga.resize(tga.size() - 1024 * 8);
  WriteFile(std::string(kFolder) + "\\cut.tga", tga);
  ASSERT_EQ(FontLoad(3, kFolder, "cut", 5, 256), 0);
  ASSERT_EQ(FontSelect(3), 0);
  ASSERT_EQ(FontPreloadGlyphs(32, 5), 0);
  CharCache* font = FontInSlot(3);
  const std::vector<uint32_t> texels = test::LevelTexels(*crTGetTexture(font->pageTexture(0)), 0);
  const auto alphaAt = [&](int code, int x, int y) { return GlyphAlpha(font, texels, code, x, y); };
  int wrong = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      const uint32_t row0 = y < 8 ? 0u : pixels[static_cast<size_t>(y) * 1024 + 40 + x];
      wrong += alphaAt('$', x, y) != row0;
      wrong += alphaAt('#', x, y) != pixels[static_cast<size_t>(16 + y) * 1024 + 16 + x];
      wrong += alphaAt('"', x, y) != 0u;
    }
    wrong += alphaAt('!', 3, y) != (y < 8 ? 0u : pixels[static_cast<size_t>(y) * 1024 + 1023]);
    wrong += alphaAt('!', 4, y) != 0u;
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(FontCacheTest, AShortGlyphTableGivesEmptyGlyphs) {
  const auto files = datakit::MakeFontFiles(FixedWidthFace(32, 4), true);
  WriteFile(std::string(kFolder) + "\\short.inf", files.inf.substr(0, 5 + 4 * 2 + 3));
  WriteFile(std::string(kFolder) + "\\short.tga", files.tga);
  EXPECT_EQ(FontLoad(3, kFolder, "short", 5, 256), -2);
  const CharCache* font = FontInSlot(3);
  EXPECT_EQ(font->glyphCount(), 4);
  EXPECT_EQ(font->GlyphWidth('!'), 14);
  EXPECT_EQ(font->GlyphWidth('"'), 0);
  EXPECT_TRUE(font->IsOpen());
  WriteFile(std::string(kFolder) + "\\stub.inf", "\x20");
  EXPECT_EQ(FontLoad(4, kFolder, "stub", 5, 256), -2);
  EXPECT_EQ(FontInSlot(4)->glyphCount(), 0);
}

TEST_F(FontCacheTest, AFullCacheDrawsQueuedGlyphsBeforeReusingACell) {
  // One page of 32 pixels holds two cells of 16 x 18.
  WriteFace("tiny", FixedWidthFace());
  ASSERT_EQ(FontLoad(3, kFolder, "tiny", 1, 32), 0);
  ASSERT_EQ(FontSelect(3), 0);
  CharCache* font = FontInSlot(3);
  EXPECT_EQ(font->rowsPerPage() * font->columnsPerPage(), 2);
  crSetTexture(-1, 0);
  ClearLog();
  ASSERT_EQ(FontDraw(10, 20, "abc"), 0);
  const auto batches = Batches();
  ASSERT_EQ(batches.size(), 2u);
  ASSERT_EQ(batches[0].size(), 2u);  // a and b, drawn while cell 0 still shows a
  ASSERT_EQ(batches[1].size(), 1u);
  EXPECT_FLOAT_EQ(batches[1][0].left, 10 + 28);
  EXPECT_FLOAT_EQ(batches[1][0].uLeft, 0.0f);  // c took cell 0
  EXPECT_FALSE(font->IsCached('a'));
  EXPECT_TRUE(font->IsCached('b'));
  EXPECT_TRUE(font->IsCached('c'));
}

TEST_F(FontCacheTest, TheGlyphRingHoldsOneBatch) {
  ASSERT_EQ(FontInit(), 0);
  int rings = 0;
  for (int r = 0; r < kCrMaxBufferRings; ++r) {
    const CrBufferRing* ring = crGetBufferRing(r);
    if (!ring) continue;
    ++rings;
    ASSERT_EQ(ring->buffers.size(), 1u);
    const CrVertexBuffer* b = crGetBuffer(ring->buffers[0]);
    EXPECT_EQ(b->capacity, 512u);
    EXPECT_EQ(b->indexCapacity, 768u);
    EXPECT_EQ(b->fvf, 0x144u);
    EXPECT_EQ(b->primitiveType, platform::gfx::kPtTriangleList);
  }
  EXPECT_EQ(rings, 1);  // the second FontInit did not leave the first ring behind
  ASSERT_EQ(FontShutdown(), 0);
  for (int r = 0; r < kCrMaxBufferRings; ++r) EXPECT_EQ(crGetBufferRing(r), nullptr);
}

TEST_F(FontCacheTest, ReplacingAFontReleasesItsPages) {
  LoadFixed(3);
  ASSERT_EQ(FontPreloadGlyphs(32, 224), 0);
  EXPECT_EQ(Cr().textureCount, 1);
  LoadFixed(3);
  EXPECT_EQ(Cr().textureCount, 0);
  ASSERT_EQ(FontPreloadGlyphs(32, 224), 0);
  ASSERT_EQ(FontShutdown(), 0);
  EXPECT_EQ(Cr().textureCount, 0);
}

}  // namespace
}  // namespace kvz
