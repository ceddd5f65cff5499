// Marked-up text: the quads that drawing sends through the glyph ring (places, sizes, colours,
// textures, batches) and the widths and heights that measuring gives, read by the one mark-up
// reader; texts that end in the middle of a code read nothing past their end.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "datakit/font_writer.h"
#include "font_fixture.h"
#include "render/font.h"
#include "render/text_markup.h"

namespace kvz {
namespace {

using datakit::FixedWidthFace;
using test::DrawnQuad;
using test::FontFixture;

// Glyphs 10 wide and 16 high in slot 3 (selected), a bold face 12 x 20 in slot 4, icons in slot 2.
class FontTextTest : public FontFixture {
 protected:
  void SetUp() override {
    FontFixture::SetUp();
    if (HasFatalFailure()) return;
    WriteFace("bold", FixedWidthFace(32, 224, 20, 12));
    ASSERT_EQ(FontLoad(4, kFolder, "bold", 5, 256), 0);
    WriteIconFont();
    ASSERT_EQ(FontLoad(2, kFolder, "gfx", 5, 256), 0);
    LoadFixed(3, "ten", 10, 16);
    ClearLog();
  }
  std::vector<DrawnQuad> Draw(const std::string& text, float x = 100, float y = 50) {
    ClearLog();
    EXPECT_EQ(FontDraw(x, y, text.c_str()), 0);
    return Quads();
  }
};

TEST_F(FontTextTest, GlyphQuadsCoverTheLineWithTheGlyphsCell) {
  FontSetColor(0xFF20C040u);
  const auto quads = Draw("Ab");
  ASSERT_EQ(quads.size(), 2u);
  GlyphRect r;
  ASSERT_EQ(FontInSlot(3)->GetGlyph('A', r), 0);
  EXPECT_FLOAT_EQ(quads[0].left, 100);
  EXPECT_FLOAT_EQ(quads[0].right, 110);
  EXPECT_FLOAT_EQ(quads[0].top, 50);
  EXPECT_FLOAT_EQ(quads[0].bottom, 66);
  EXPECT_FLOAT_EQ(quads[0].uLeft, r.uLeft);
  EXPECT_FLOAT_EQ(quads[0].uRight, r.uRight);
  EXPECT_FLOAT_EQ(quads[0].vTop, r.vTop);
  EXPECT_FLOAT_EQ(quads[0].vBottom, r.vBottom);
  EXPECT_EQ(quads[0].colour, 0xFF20C040u);
  EXPECT_FLOAT_EQ(quads[1].left, 110);
  EXPECT_EQ(Cr().boundTexture[0], r.texture);
  // The quads are screen vertices at depth 0.5 with rhw 1.
  const auto* draw = Log().Last("DrawIndexedPrimitiveVB");
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(test::ReadAt<float>(draw->data, 8), 0.5f);
  EXPECT_EQ(test::ReadAt<float>(draw->data, 12), 1.0f);
  EXPECT_EQ(draw->indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
}

TEST_F(FontTextTest, SpacesAndControlCodesOnlyAdvance) {
  FontSetScale(1, 1, 2);
  const auto quads = Draw("a b\tc");
  ASSERT_EQ(quads.size(), 3u);
  EXPECT_FLOAT_EQ(quads[1].left, 100 + 12 + 8 + 2);  // a, the space (half a line), spacing
  EXPECT_FLOAT_EQ(quads[2].left, 100 + 12 + 10 + 12 + 2);  // the tab is outside the font: no width
}

TEST_F(FontTextTest, NewLinesReturnToTheLineStart) {
  const auto quads = Draw("ab\nc{b}\nd");
  ASSERT_EQ(quads.size(), 4u);
  EXPECT_FLOAT_EQ(quads[2].left, 100);
  EXPECT_FLOAT_EQ(quads[2].top, 66);
  EXPECT_FLOAT_EQ(quads[3].left, 100);
  EXPECT_FLOAT_EQ(quads[3].top, 86);  // after the bold code a line is 20 high
  EXPECT_FLOAT_EQ(quads[3].bottom, 106);
}

struct TabCase {
  const char* text;
  float spacing;
  float expected;  // left of the last glyph
};
class FontTabTest : public FontTextTest, public ::testing::WithParamInterface<TabCase> {};

TEST_P(FontTabTest, TabStopsCountFromTheLineStart) {
  const TabCase c = GetParam();
  FontSetScale(1, 1, c.spacing);
  const auto quads = Draw(c.text);
  ASSERT_FALSE(quads.empty());
  EXPECT_FLOAT_EQ(quads.back().left, c.expected) << c.text;
}

// The line starts at 100; after "a" the pen stands at 110, or 123 with a spacing of 13.
INSTANTIATE_TEST_SUITE_P(Fonts, FontTabTest,
                         ::testing::Values(TabCase{"a{m}b", 0, 124}, TabCase{"a{t}b", 0, 148},
                                           TabCase{"a{m}b", 13, 148}, TabCase{"{m}b", 0, 124},
                                           TabCase{"a{m}{m}b", 0, 148}, TabCase{"x\na{t}b", 0, 148}));

TEST_F(FontTextTest, ScaleCodes) {
  FontSetScale(2, 1, 0);
  auto quads = Draw("{s1520}a{s0000}b");
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_FLOAT_EQ(quads[0].right - quads[0].left, 15);
  EXPECT_FLOAT_EQ(quads[0].bottom - quads[0].top, 32);
  EXPECT_FLOAT_EQ(quads[1].left, 115);
  EXPECT_FLOAT_EQ(quads[1].right - quads[1].left, 20);  // back to the set scales
  EXPECT_FLOAT_EQ(quads[1].bottom - quads[1].top, 16);

  quads = Draw("{x25}a{y30}b{x}c{s0015}d");
  ASSERT_EQ(quads.size(), 4u);
  EXPECT_FLOAT_EQ(quads[0].right - quads[0].left, 25);
  EXPECT_FLOAT_EQ(quads[0].bottom - quads[0].top, 16);
  EXPECT_FLOAT_EQ(quads[1].right - quads[1].left, 20);  // {y}: x back to the set scale
  EXPECT_FLOAT_EQ(quads[1].bottom - quads[1].top, 48);
  EXPECT_FLOAT_EQ(quads[2].right - quads[2].left, 20);
  EXPECT_FLOAT_EQ(quads[2].bottom - quads[2].top, 16);
  EXPECT_FLOAT_EQ(quads[3].bottom - quads[3].top, 24);

  // The spacing scales with the glyphs.
  FontSetScale(1, 1, 4);
  quads = Draw("{s2010}ab");
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_FLOAT_EQ(quads[1].left, 100 + 20 + 8);
}

TEST_F(FontTextTest, ColourCodesKeepTheSetAlpha) {
  FontSetColor(0x80FFFFFFu);
  const std::string text = "ab{ff0000}cd{}ef";
  const auto quads = Draw(text);
  ASSERT_EQ(quads.size(), 6u);
  const uint32_t expected[6] = {0x80FFFFFFu, 0x80FFFFFFu, 0x80FF0000u, 0x80FF0000u, 0x80FFFFFFu, 0x80FFFFFFu};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(quads[static_cast<size_t>(i)].colour, expected[i]) << i;
  EXPECT_FLOAT_EQ(quads[2].left, 120);  // the code takes no room
  EXPECT_FLOAT_EQ(FontTextWidth(text.c_str()), FontTextWidth("abcdef"));
  EXPECT_FLOAT_EQ(FontTextWidth("abcdef"), 60);

  // Hexadecimal digits after the brace make a colour even where they spell a code.
  const auto coloured = Draw("{b0c0d0}x{AbCdEf}y");
  ASSERT_EQ(coloured.size(), 2u);
  EXPECT_EQ(coloured[0].colour, 0x80B0C0D0u);
  EXPECT_EQ(coloured[1].colour, 0x80ABCDEFu);
  EXPECT_FLOAT_EQ(coloured[0].bottom - coloured[0].top, 16);  // not bold
}

TEST_F(FontTextTest, TheShadowPassIgnoresColourCodes) {
  FontSetColor(0xC0FFFFFFu);
  FontSetShadow(0xFF101010u, 2, 3);
  ClearLog();
  ASSERT_EQ(FontDrawShadowed(10, 10, "{ff0000}a{}b"), 0);
  const auto quads = Quads();
  ASSERT_EQ(quads.size(), 4u);
  EXPECT_FLOAT_EQ(quads[0].left, 12);
  EXPECT_FLOAT_EQ(quads[0].top, 13);
  EXPECT_EQ(quads[0].colour, 0xFF101010u);
  EXPECT_EQ(quads[1].colour, 0xFF101010u);
  EXPECT_FLOAT_EQ(quads[2].left, 10);
  EXPECT_EQ(quads[2].colour, 0xC0FF0000u);
  EXPECT_EQ(quads[3].colour, 0xC0FFFFFFu);
  EXPECT_EQ(FontTextState().colour, 0xC0FFFFFFu);
  EXPECT_FALSE(FontTextState().shadowPass);

  ClearLog();
  ASSERT_EQ(FontDrawShadowedAt(10, 10, "a"), 0);
  const auto at = Quads();
  ASSERT_EQ(at.size(), 2u);
  EXPECT_FLOAT_EQ(at[0].left, 11.5f);
  EXPECT_FLOAT_EQ(at[1].left, 9.5f);
  EXPECT_FLOAT_EQ(at[1].top, 9.5f);
  ClearLog();
  ASSERT_EQ(FontDrawAt(10, 20, "a"), 0);
  EXPECT_FLOAT_EQ(Quads().at(0).top, 19.5f);
}

TEST_F(FontTextTest, ThreeHundredGlyphsGoInBatchesOf128) {
  ASSERT_EQ(FontPreloadGlyphs(32, 224), 0);
  Draw(std::string(300, 'a'));
  const auto batches = Batches();
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(batches[0].size(), 128u);
  EXPECT_EQ(batches[1].size(), 128u);
  EXPECT_EQ(batches[2].size(), 44u);
  EXPECT_FLOAT_EQ(batches[2].back().left, 100 + 299 * 10);
}

TEST_F(FontTextTest, FontCodesSwitchSlotsAndStartABatch) {
  const auto quads = Draw("a{b}b{p}c{g}\x05{n}d{l}e");
  ASSERT_EQ(quads.size(), 6u);
  EXPECT_FLOAT_EQ(quads[1].bottom - quads[1].top, 20);  // bold
  EXPECT_FLOAT_EQ(quads[1].left, 110);
  EXPECT_FLOAT_EQ(quads[2].left, 122);
  EXPECT_FLOAT_EQ(quads[2].bottom - quads[2].top, 16);
  // Icon 5 of the icon font, 16 x 16.
  EXPECT_FLOAT_EQ(quads[3].left, 132);
  EXPECT_FLOAT_EQ(quads[3].right, 148);
  EXPECT_FLOAT_EQ(quads[3].uLeft, 5 * 0.125f);
  EXPECT_FLOAT_EQ(quads[3].vTop, 0);
  EXPECT_FLOAT_EQ(quads[4].left, 148);  // {n}: slot 3
  EXPECT_FLOAT_EQ(quads[5].left, 158);  // {l} names the empty slot 0: the font stays
  EXPECT_FLOAT_EQ(quads[5].right - quads[5].left, 10);
  EXPECT_FLOAT_EQ(quads[5].bottom - quads[5].top, 16);
  EXPECT_EQ(Batches().size(), 6u);  // every font code closes the batch
}

TEST_F(FontTextTest, LowCodesDrawOnlyInTheIconSlot) {
  WriteFace("low", FixedWidthFace(1, 200, 16, 10));
  ASSERT_EQ(FontLoad(5, kFolder, "low", 5, 256), 0);
  ASSERT_EQ(FontSelect(5), 0);
  auto quads = Draw("\x05z");
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_FLOAT_EQ(quads[0].left, 110);  // code 5 only advanced
  // Selected as the text's font, the icon slot draws code 5 as its icon.
  ASSERT_EQ(FontSelect(2), 0);
  quads = Draw("\x05");
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_FLOAT_EQ(quads[0].uLeft, 0.625f);
}

TEST_F(FontTextTest, GlyphNumbersAndBraces) {
  auto quads = Draw("{q65}{q321}{{x{q}y");
  ASSERT_EQ(quads.size(), 5u);  // A, A, '{', x, y: glyph 0 is not in the font
  GlyphRect a, brace;
  ASSERT_EQ(FontInSlot(3)->GetGlyph('A', a), 0);
  ASSERT_EQ(FontInSlot(3)->GetGlyph('{', brace), 0);
  EXPECT_FLOAT_EQ(quads[0].uLeft, a.uLeft);
  EXPECT_FLOAT_EQ(quads[1].uLeft, a.uLeft);
  EXPECT_FLOAT_EQ(quads[2].uLeft, brace.uLeft);
  EXPECT_FLOAT_EQ(quads[4].left, 140);
  EXPECT_FLOAT_EQ(FontLineWidth("{q65}{q321}{{x{q}y", -1), 50);
}

// Only six hexadecimal digits make a colour: a brace group whose eighth character is a '}' but
// whose six before it are not all digits is read as the codes it spells, so a glyph code
// followed by another code draws its glyph (a resource counter, the cost lines of a tooltip, a
// building's warning icon).
struct CodeRunCase {
  const char* text;
  std::vector<int> icons;  // the icon numbers drawn from the icon slot, in order
  const char* plain;       // the letters drawn from slot 3, in order
  uint32_t firstColour;
};
class FontCodeRunTest : public FontTextTest, public ::testing::WithParamInterface<CodeRunCase> {};

TEST_P(FontCodeRunTest, GlyphCodesBeforeOtherCodesAreDrawn) {
  const CodeRunCase c = GetParam();
  FontSetColor(0x80FFFFFFu);
  const auto quads = Draw(c.text);
  // Each quad is named by the glyph rectangle of the icon slot or of slot 3 that it shows.
  const auto glyphOf = [](int slot, const DrawnQuad& q) {
    for (int code = 0; code < 256; ++code) {
      GlyphRect r;
      if (FontInSlot(slot)->GetGlyph(code, r) == 0 && r.uLeft == q.uLeft && r.vTop == q.vTop && r.uRight == q.uRight &&
          r.vBottom == q.vBottom) {
        return code;
      }
    }
    return -1;
  };
  std::vector<int> icons;
  std::string plain;
  for (const DrawnQuad& q : quads) {
    const int letter = glyphOf(3, q);
    if (letter >= 0) {
      plain += static_cast<char>(letter);
    } else {
      icons.push_back(glyphOf(2, q));
    }
  }
  EXPECT_EQ(icons, c.icons) << c.text;
  EXPECT_EQ(plain, c.plain) << c.text;
  ASSERT_FALSE(quads.empty()) << c.text;
  EXPECT_EQ(quads[0].colour, c.firstColour) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, FontCodeRunTest,
    ::testing::Values(CodeRunCase{"{g}{s0507}{q31}{q26}{q26}{p}", {31, 26, 26}, "", 0x80FFFFFFu},  // a counter: 500
                      CodeRunCase{"{g}{q20}{p}: 12{t}{g}{q19}{p}: 3", {20, 19}, ":12:3", 0x80FFFFFFu},  // cost lines
                      CodeRunCase{"{ff0000}{g}{q21}{p}", {21}, "", 0x80FF0000u},  // a warning icon
                      CodeRunCase{"{g}{q1}{q2}{q3}{p}x{b0c0d0}y", {1, 2, 3}, "xy", 0x80FFFFFFu}));

// A malformed '{' is dropped by itself in drawing and in measuring, and the characters after it
// are read as text.
struct MalformedCase {
  const char* text;
  const char* sameAs;
};
class FontMalformedTest : public FontTextTest, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(FontMalformedTest, DrawnAndMeasuredAlike) {
  const MalformedCase c = GetParam();
  const auto quads = Draw(c.text);
  const auto plain = Draw(c.sameAs);
  ASSERT_EQ(quads.size(), plain.size()) << c.text;
  for (size_t i = 0; i < quads.size(); ++i) {
    EXPECT_FLOAT_EQ(quads[i].left, plain[i].left) << c.text;
    EXPECT_FLOAT_EQ(quads[i].uLeft, plain[i].uLeft) << c.text;
  }
  EXPECT_FLOAT_EQ(FontTextWidth(c.text), FontTextWidth(c.sameAs)) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontMalformedTest,
                         ::testing::Values(MalformedCase{"{zab", "zab"}, MalformedCase{"{bx}", "bx}"},
                                           MalformedCase{"a{", "a{"}, MalformedCase{"{ab}c", "ab}c"},
                                           MalformedCase{"{q12x", ""}, MalformedCase{"{x9}", ""}));

TEST_F(FontTextTest, Measuring) {
  FontSetScale(2, 1.5f, 3);
  // Each letter adds 10 x 2 + 3 x 2; the last spacing is taken off.
  EXPECT_FLOAT_EQ(FontLineWidth("ab", -1), 46);
  EXPECT_FLOAT_EQ(FontLineWidth("ab", 1), 20);
  EXPECT_FLOAT_EQ(FontLineWidth("ab", 0), 0);
  EXPECT_FLOAT_EQ(FontLineWidth("{s4040}ab{x30}", -1), 46);  // scale codes do not count
  EXPECT_FLOAT_EQ(FontLineWidth("{b}abc{p}a", -1), 3 * 30 + 26 - 6);  // bold letters are 12 wide
  EXPECT_FLOAT_EQ(FontLineWidth("{b}ab{p}a", -1), 2 * 30 + 26 - 6);  // not a colour: 'p' is no digit
  FontSetScale(1, 1.5f, 0);
  EXPECT_FLOAT_EQ(FontLineWidth("a{m}b", -1), 34);
  EXPECT_FLOAT_EQ(FontLineWidth("a{t}b", -1), 58);
  EXPECT_FLOAT_EQ(FontTextWidth("abc\nabcde\nx"), 50);
  EXPECT_FLOAT_EQ(FontTextWidth("abc\n"), 30);
  EXPECT_FLOAT_EQ(FontTextWidth(""), 0);
  EXPECT_FLOAT_EQ(FontTextWidth(nullptr), 0);
  EXPECT_FLOAT_EQ(FontTextHeight("a\nb\nc"), 3 * 16 * 1.5f);
  EXPECT_FLOAT_EQ(FontTextHeight("{s0040}{b}a"), 16 * 1.5f);  // mark-up does not change it
  EXPECT_FLOAT_EQ(FontTextHeight(nullptr), 16 * 1.5f);
}

TEST_F(FontTextTest, WithoutAFontNothingIsDrawnOrMeasured) {
  ResetFonts();
  ASSERT_EQ(FontInit(), 0);
  EXPECT_EQ(FontDraw(0, 0, "abc"), -1);
  EXPECT_EQ(FontDrawShadowed(0, 0, "abc"), -1);
  EXPECT_FLOAT_EQ(FontTextWidth("abc"), -1);
  EXPECT_FLOAT_EQ(FontLineWidth("abc", -1), -1);
  EXPECT_FLOAT_EQ(FontTextHeight("abc"), -1);
  EXPECT_EQ(FontPreloadGlyphs(32, 224), -1);
  LoadFixed(3, "ten", 10, 16);
  EXPECT_EQ(FontDraw(0, 0, nullptr), 0);
  EXPECT_EQ(FontDraw(0, 0, ""), 0);
  EXPECT_EQ(Log().Count("DrawIndexedPrimitiveVB"), 0u);
}

// Texts that end inside a code, handed over without a terminator: nothing past the last
// character is read (the sanitizer build checks), and the cut-off code draws nothing.
struct CutCase {
  const char* text;
  int glyphs;  // quads drawn
};
class FontCutTextTest : public FontTextTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(FontCutTextTest, ReadsNothingPastTheEnd) {
  const CutCase c = GetParam();
  const size_t n = std::strlen(c.text);
  auto exact = std::make_unique<char[]>(n);
  std::memcpy(exact.get(), c.text, n);
  const int length = static_cast<int>(n);
  ClearLog();
  ASSERT_EQ(FontDraw(0, 0, exact.get(), length), 0);
  EXPECT_EQ(Quads().size(), static_cast<size_t>(c.glyphs)) << c.text;
  FontLineWidth(exact.get(), length);
  for (int i = 0; i < length;) {
    const TextMarkup m = ReadTextMarkup(exact.get(), i, length);
    ASSERT_GE(m.length, 1);
    i += m.length;
    ASSERT_LE(i, length) << c.text;
  }
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontCutTextTest,
                         ::testing::Values(CutCase{"{", 1}, CutCase{"a{g", 1}, CutCase{"{s12", 0},
                                           CutCase{"{s1520", 0}, CutCase{"{q1", 0}, CutCase{"{q", 0},
                                           CutCase{"{x12", 0}, CutCase{"a{b", 2}, CutCase{"{12345", 5},
                                           CutCase{"{1234567", 7}, CutCase{"a{m", 1}));

}  // namespace
}  // namespace kvz
