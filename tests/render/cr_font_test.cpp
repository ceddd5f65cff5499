// The built-in fonts: glyph tables, sizes, the colour escapes, drawing glyph by glyph as screen
// fans and measuring, with texts that end in the middle of an escape.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datakit/tga_writer.h"
#include "render/renderer.h"
#include "renderer_fixture.h"

namespace kvz {
namespace {

using test::ReadAt;
using test::RendererTest;
using namespace platform::gfx;

class FontTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    StartRenderer(640, 480);
    ClearLog();
  }
  struct Glyph {
    float left, top, right, bottom;
    float uL, vT, uR, vB;
    uint32_t colour;
  };
  std::vector<Glyph> DrawnGlyphs() {
    std::vector<Glyph> out;
    for (const Call* c : Log().Find("DrawPrimitive")) {
      EXPECT_EQ(c->args, (std::vector<uint64_t>{kPtTriangleFan, 0x1C4, 4, 0}));
      const auto& d = c->data;
      out.push_back({ReadAt<float>(d, 0), ReadAt<float>(d, 4), ReadAt<float>(d, 64), ReadAt<float>(d, 68),
                     ReadAt<float>(d, 24), ReadAt<float>(d, 28), ReadAt<float>(d, 64 + 24), ReadAt<float>(d, 64 + 28),
                     ReadAt<uint32_t>(d, 16)});
      EXPECT_EQ(ReadAt<float>(d, 8), 0.5f);   // z
      EXPECT_EQ(ReadAt<float>(d, 12), 0.5f);  // rhw
      EXPECT_EQ(ReadAt<uint32_t>(d, 20), 0u);  // specular
    }
    return out;
  }
};

TEST_F(FontTest, GlyphTablesOfTheThreeFonts) {
  float uL, vT, uR, vB;
  int texture = 0;
  crSetFont(0);
  crGetGlyph('B', &texture, &uL, &vT, &uR, &vB);  // cell 27: column 11, row 1
  EXPECT_FLOAT_EQ(uL, 11 * 0.0625f);
  EXPECT_FLOAT_EQ(vT, 0.09375f);
  EXPECT_NEAR(uR - uL, 0.0625f, 1e-6f);
  EXPECT_NEAR(vB - vT, 0.09375f, 1e-6f);
  EXPECT_EQ(texture, -1);  // no picture loaded
  crGetGlyph('?', nullptr, &uL, &vT, nullptr, nullptr);  // the last of 94: cell 93
  EXPECT_FLOAT_EQ(uL, 13 * 0.0625f);
  EXPECT_FLOAT_EQ(vT, 5 * 0.09375f);
  crGetGlyph(200, nullptr, &uL, &vT, nullptr, nullptr);  // not in the font: cell 0
  EXPECT_FLOAT_EQ(uL, 0.0f);

  crSetFont(1);
  crGetGlyph('a', nullptr, &uL, &vT, &uR, &vB);
  EXPECT_FLOAT_EQ(uL, 0.00005f);
  EXPECT_NEAR(uR - uL, 5.0f / 128.0f, 1e-6f);
  EXPECT_NEAR(vB - vT, 0.078125f, 1e-6f);
  crGetGlyph('b', nullptr, &uL, nullptr, nullptr, nullptr);
  EXPECT_FLOAT_EQ(uL, 0.00005f + 5.0f / 128.0f);
  crGetGlyph('z', nullptr, &uL, &vT, &uR, nullptr);  // the last of its row, 4 wide
  EXPECT_NEAR(uR - uL, 4.0f / 128.0f, 1e-6f);
  EXPECT_FLOAT_EQ(vT, 0.00005f);
  crGetGlyph('A', nullptr, &uL, &vT, nullptr, nullptr);  // the next row
  EXPECT_FLOAT_EQ(uL, 0.00005f);
  EXPECT_FLOAT_EQ(vT, 0.00005f + 0.078125f);
  crGetGlyph(' ', nullptr, &uL, &vT, &uR, nullptr);  // the space closes the string
  EXPECT_NEAR(uR - uL, 5.0f / 128.0f, 1e-6f);
  EXPECT_FLOAT_EQ(vT, 0.00005f + 3 * 0.078125f);  // rows end at 'z', 'U' and '%'

  crSetFont(2);
  crGetGlyph('n', nullptr, &uL, &vT, &uR, &vB);  // font 2 ends its first row at 'n'
  EXPECT_NEAR(uR - uL, 19.0f / 256.0f, 1e-6f);
  EXPECT_FLOAT_EQ(vT, 0.00005f);
  EXPECT_NEAR(vB - vT, 0.12890625f, 1e-6f);
  crGetGlyph('o', nullptr, &uL, &vT, nullptr, nullptr);
  EXPECT_FLOAT_EQ(uL, 0.00005f);
  EXPECT_FLOAT_EQ(vT, 0.00005f + 0.12890625f);
  crGetGlyph('~', nullptr, &uL, &vT, &uR, nullptr);
  EXPECT_NEAR(uR - uL, 19.0f / 256.0f, 1e-6f);
  EXPECT_EQ(crSetFont(9), 2);  // not a font: kept
  EXPECT_EQ(crSetFont(0), 2);
}

TEST_F(FontTest, SizesAndWidths) {
  crSetFont(1);
  crSetTextSize(-1, -1, 0);
  EXPECT_FLOAT_EQ(Cr().font.lineHeight, 10.0f);
  EXPECT_FLOAT_EQ(Cr().font.charWidth, 10.0f);
  EXPECT_FLOAT_EQ(crTextWidth("ab"), 10.0f);
  EXPECT_FLOAT_EQ(crCharWidth('W'), 10.0f);
  EXPECT_FLOAT_EQ(crCharWidth(200), 0.0f);
  crSetTextSize(-1, 20, 2);  // width follows the height
  EXPECT_FLOAT_EQ(Cr().font.charWidth, 20.0f);
  EXPECT_FLOAT_EQ(crTextWidthN("ab", 2), 10.0f + 2.0f + 10.0f);
  EXPECT_FLOAT_EQ(crTextWidthN("ab", 0), -2.0f);
  crSetFont(2);
  crSetTextSize(-1, 66, 0);
  EXPECT_FLOAT_EQ(Cr().font.charWidth, 66.0f);
  EXPECT_FLOAT_EQ(crCharWidth('m'), 66.0f * 29.0f / 33.0f);
  crSetFont(0);
  crSetTextSize(-1, -1, 1);
  EXPECT_FLOAT_EQ(Cr().font.charWidth, 8.0f);
  EXPECT_FLOAT_EQ(Cr().font.lineHeight, 12.0f);
  EXPECT_FLOAT_EQ(crCharWidth('i'), 8.0f);
  EXPECT_FLOAT_EQ(crTextWidth("abc\nx"), 8 * 3 + 2);  // the widest line
  EXPECT_FLOAT_EQ(crTextWidth(""), 0.0f);
  EXPECT_FLOAT_EQ(crTextWidth(nullptr), 0.0f);
  EXPECT_FLOAT_EQ(crTextHeight("ab\n"), 24.0f);  // ending in a line break: two lines
  EXPECT_FLOAT_EQ(crTextHeight("a\nb\nc"), 36.0f);
  EXPECT_FLOAT_EQ(crTextHeight(nullptr), 12.0f);
  EXPECT_EQ(crParseHexByte("Ff"), 255);
  EXPECT_EQ(crParseHexByte("0a"), 10);
}

TEST_F(FontTest, ColourEscapesTakeNoWidth) {
  crSetFont(1);
  crSetTextSize(-1, -1, 1);
  crSetTextColor(0x80FFFFFFu);
  const char* text = "{ff0000}x{}y";
  EXPECT_FLOAT_EQ(crTextWidth(text), crTextWidth("xy"));
  crDrawText(100, 50, text, -1);
  const auto glyphs = DrawnGlyphs();
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_EQ(glyphs[0].colour, 0x80FF0000u);  // red with the text colour's alpha
  EXPECT_EQ(glyphs[1].colour, 0x80FFFFFFu);
  EXPECT_FLOAT_EQ(glyphs[0].left, 100.0f);
  EXPECT_FLOAT_EQ(glyphs[0].right, 106.0f);  // 'x' is 6 texels of 10
  EXPECT_FLOAT_EQ(glyphs[1].left, 107.0f);   // plus the spacing
  EXPECT_FLOAT_EQ(glyphs[0].top, 50.0f);
  EXPECT_FLOAT_EQ(glyphs[0].bottom, 60.0f);
  float uL, vT, uR, vB;
  crGetGlyph('x', nullptr, &uL, &vT, &uR, &vB);
  EXPECT_FLOAT_EQ(glyphs[0].uL, uL);
  EXPECT_FLOAT_EQ(glyphs[0].vB, vB);

  // Only six hexadecimal digits make a colour: another group closed seven places on is dropped
  // by its brace alone and its characters are drawn.
  ClearLog();
  crDrawText(100, 50, "{q26}{p}x", -1);
  const auto plain = DrawnGlyphs();
  ASSERT_EQ(plain.size(), 7u);  // q26}p}x: each brace before a letter is dropped
  for (const auto& g : plain) EXPECT_EQ(g.colour, 0x80FFFFFFu);
  EXPECT_FLOAT_EQ(crTextWidth("{q26}{p}x"), crTextWidth("q26}{p}x"));
  EXPECT_FLOAT_EQ(crTextWidth("{AbCdE9}x"), crTextWidth("x"));
}

TEST_F(FontTest, DoubleBraceIsAGlyph) {
  crSetFont(0);
  crSetTextSize(-1, -1, 0);
  crDrawText(0, 0, "a{{b", -1);
  const auto glyphs = DrawnGlyphs();
  ASSERT_EQ(glyphs.size(), 3u);
  float uL;
  crGetGlyph('{', nullptr, &uL, nullptr, nullptr, nullptr);
  EXPECT_FLOAT_EQ(glyphs[1].uL, uL);
  EXPECT_FLOAT_EQ(glyphs[2].left, 16.0f);
  // Drawing and measuring agree, whatever the braces.
  for (const char* t : {"a{{b", "{{{}", "{zz}x", "{}{}a", "{ff00ff}{{", "{x"}) {
    ClearLog();
    crDrawText(0, 0, t, -1);
    const auto drawn = DrawnGlyphs();
    const float right = drawn.empty() ? 0.0f : drawn.back().right;
    EXPECT_FLOAT_EQ(crTextWidth(t), drawn.empty() ? -Cr().font.spacing : right) << t;
  }
}

TEST_F(FontTest, LineBreaksSpacesAndHighCodes) {
  crSetFont(0);
  crSetTextSize(-1, -1, 2);
  crDrawText(10, 20, "a b\n\xE9x", -1);
  const auto glyphs = DrawnGlyphs();
  ASSERT_EQ(glyphs.size(), 3u);  // a, b, x: the space and the high code draw nothing
  EXPECT_FLOAT_EQ(glyphs[1].left, 10.0f + 2 * (8.0f + 2.0f));
  EXPECT_FLOAT_EQ(glyphs[2].left, 10.0f + 8.0f + 2.0f);  // the high code still advances
  EXPECT_FLOAT_EQ(glyphs[2].top, 32.0f);
  ClearLog();
  crDrawText(0, 0, "abcdef", 3);
  EXPECT_EQ(DrawnGlyphs().size(), 3u);
  ClearLog();
  crDrawText(0, 0, "", -1);
  crDrawText(0, 0, nullptr, -1);
  EXPECT_EQ(Log().Count("DrawPrimitive"), 0u);
}

TEST_F(FontTest, EscapesCutByTheEndOfTheTextReadNoFurther) {
  crSetFont(1);
  crSetTextSize(-1, -1, 0);
  // Buffers exactly as long as the text, without a terminator: reading past them shows under
  // the address sanitizer.
  for (const std::string text : {"a{", "{", "{12345", "x{ff00f", "{{"}) {
    std::vector<char> exact(text.begin(), text.end());
    const int n = static_cast<int>(exact.size());
    ClearLog();
    crDrawText(0, 0, exact.data(), n);
    const float width = crTextWidthN(exact.data(), n);
    EXPECT_GE(width, 0.0f) << text;
  }
  std::vector<char> brace = {'a', '{'};
  ClearLog();
  crDrawText(0, 0, brace.data(), 2);
  EXPECT_EQ(Log().Count("DrawPrimitive"), 1u);  // only the 'a'
}

TEST_F(FontTest, FontTexturesComeFromTheLayoutFolders) {
  datakit::TgaFileSpec spec = datakit::GreyTga(128, 128);
  ASSERT_TRUE(datakit::WriteTga(dir_.path(), "data\\layout\\font10.tga", spec, std::vector<uint8_t>(128 * 128, 255)));
  EXPECT_EQ(crLoadFontTexture(3, "data\\layout\\font10"), -1);
  EXPECT_EQ(crLoadFontTexture(0, "data\\layout\\font8x12"), -2);
  EXPECT_EQ(Cr().font.texture[0], -1);
  EXPECT_EQ(crLoadFontTexture(1, "data\\layout\\font10"), 0);
  const int texture = Cr().font.texture[1];
  ASSERT_GE(texture, 0);
  EXPECT_EQ(crTGetTexture(texture)->group, kCrGroupInterface);
  crSetFont(1);
  ClearLog();
  crDrawText(0, 0, "hi", -1);
  ASSERT_EQ(Log().Count("SetTexture"), 1u);  // bound once for both glyphs
  EXPECT_EQ(Log().Last("SetTexture")->args[1], crTGetTexture(texture)->surface->ObjectId());
  // Start-up does not recheck: the tables are rebuilt by crInitFontTables.
  Cr().font.glyphTexels[0]['a'] = 0;
  crInitFontTables();
  EXPECT_EQ(Cr().font.glyphTexels[0]['a'], 5);
}

}  // namespace
}  // namespace kvz
