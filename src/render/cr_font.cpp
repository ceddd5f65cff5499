// The renderer's three built-in bitmap fonts: a fixed 8 x 12 grid and two proportional fonts
// whose glyph widths are known here, drawn glyph by glyph as screen quads, with the "{rrggbb}"
// colour escape. Drawing and measuring read the text through one tokenizer, bounded by its
// length, so that they always agree.
#include <algorithm>
#include <cstring>

#include "platform/gfx/types.h"
#include "render/renderer.h"
#include "render/text_markup.h"

namespace kvz {

namespace gfx = platform::gfx;

namespace {

// The position of a character in this string is its font 0 cell number and its index in both width
// tables, so the order must match the pictures.
constexpr char kFont0Chars[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890!@#$%^&*()`~-_=+[{]}\\|;:'\",<.>/?";
static_assert(sizeof(kFont0Chars) - 1 == 94);

// Glyph widths in texels in the order of kFont0Chars followed by a space; negative marks the
// last glyph of a row.
constexpr int8_t kFont1Widths[95] = {
    5,  5, 5, 5, 5, 4, 5, 5, 2, 3, 5, 2, 8, 5, 5, 5, 5, 5, 5, 4, 5, 6, 8, 6, 6, -4,           // a-z
    6,  6, 6, 6, 5, 5, 7, 6, 2, 5, 6, 5, 8, 6, 8, 6, 8, 6, 6, 6, -6, 6, 10, 6, 6, 5,          // A-Z
    3,  6, 6, 6, 6, 6, 6, 6, 6, 6,                                                             // 1-9, 0
    2,  8, 8, 6, -8, 6, 7, 6, 4, 4, 3, 7, 5, 7, 5, 6, 3, 4, 3, 4, 5, 2, 3, 2, 2, 4, 3, 6, 2, 6,  // symbols
    5,  5, 5};
constexpr int8_t kFont2Widths[95] = {
    19,  19, 19, 20, 19, 13, 19, 18, 7,  9,  19, 7,  29, -19, 21, 20, 19, 12, 18, 13, 18, 20, 28, 20, 19, 18,
    -25, 22, 24, 23, 21, 20, 26, 22, 7,  18, 24, 19, -26, 23, 26, 20, 26, 22, 22, 22, 22, 23, -33, 22, 24, 21,
    13,  19, 19, 19, 19, 18, 19, 19, 19, -19,
    8,   29, 21, 19, 31, 19, 24, 13, 11, 11, 11, 19, 11, -20, 20, 19, 11, 13, 10, 12, 14, 5,  8,  7,  5,  11,
    7,   20, 7,  19, 13, -19, 10};

constexpr float kDefaultWidth[kCrFontCount] = {8.0f, 10.0f, 33.0f};
constexpr float kDefaultHeight[kCrFontCount] = {12.0f, 10.0f, 33.0f};
constexpr float kPictureSize[2] = {128.0f, 256.0f};
// Row heights as a fraction of the picture: 10 / 128 for font 1 and 33 / 256 for font 2.
constexpr float kRowHeight[2] = {0.078125f, 0.12890625f};
constexpr float kGlyphDivisor[2] = {10.0f, 33.0f};
constexpr float kFont0CellU = 0.0625f;
constexpr float kFont0CellV = 0.09375f;

constexpr uint32_t kFvfText = gfx::kFvfXyzRhw | gfx::kFvfDiffuse | gfx::kFvfSpecular | gfx::kFvfTex1;

// The field order follows the vertex format flags. The position is already transformed, so x and y
// are screen pixels and the matrix slots don't affect text.
struct TextVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};

// Walks the widths in picture order and records where each glyph starts. In font 1, 'a' is 5
// texels wide, so 'b' starts 5 / 128 further right; the -4 of 'z' stores a width of 4, then sends
// 'A' to the start of the next row.
void BuildProportional(CrFontTables& t, int font, const int8_t* widths) {
  const int slot = font - 1;
  float u = 0.00005f, v = 0.00005f;
  for (int i = 0; i < 95; ++i) {
    const uint8_t code = i < 94 ? static_cast<uint8_t>(kFont0Chars[i]) : static_cast<uint8_t>(' ');
    const int w = widths[i] < 0 ? -widths[i] : widths[i];
    t.glyphTexels[slot][code] = static_cast<uint8_t>(w);
    t.glyphU[slot][code] = u;
    t.glyphV[slot][code] = v;
    if (widths[i] < 0) {
      u = 0.00005f;
      v += kRowHeight[slot];
    } else {
      u += static_cast<float>(w) / kPictureSize[slot];
    }
  }
}

// A character that is not a hex digit counts as 0, so bad input gives a wrong value rather than an
// error.
int HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return 0;
}

// One step through a text: a glyph, a line break, a colour change or nothing.
struct Token {
  enum Kind { kGlyph, kNewLine, kColour, kResetColour, kSkip } kind = kSkip;
  unsigned char code = 0;
  uint32_t rgb = 0;
  // At least 1 for every token, which is what makes the loops over a text end.
  int length = 1;
};

// Classifies the text at i, which must be below length. The second character of an escape is read
// only after checking that it lies within length.
Token NextToken(const char* text, int i, int length) {
  Token t;
  const char ch = text[i];
  if (ch == '\n') {
    t.kind = Token::kNewLine;
    t.code = '\n';
    return t;
  }
  if (ch != '{') {
    t.kind = Token::kGlyph;
    t.code = static_cast<unsigned char>(ch);
    return t;
  }
  // The doubled brace is tested first, so "{{" yields one literal '{' and can't begin a colour
  // code.
  if (i + 1 < length && text[i + 1] == '{') {
    t.kind = Token::kGlyph;
    t.code = '{';
    t.length = 2;
  } else if (IsColourCode(text, i, length)) {
    t.kind = Token::kColour;
    t.rgb = ColourCodeRgb(text, i);
    t.length = 8;
  } else if (i + 1 < length && text[i + 1] == '}') {
    t.kind = Token::kResetColour;
    t.length = 2;
  }
  // A brace that starts no known escape leaves here as kSkip with length 1: it is neither drawn
  // nor measured, and the characters after it are read as ordinary text.
  return t;
}

int TextLength(const char* text, int length) {
  return length < 0 ? static_cast<int>(std::strlen(text)) : length;
}

}  // namespace

// Returns -1 for a bad font number and -2 when no texture was obtained. In the second case the
// negative index is still stored, replacing the earlier one.
int crLoadFontTexture(int font, std::string_view folder) {
  if (font < 0 || font >= kCrFontCount) return -1;
  const int index = crTGet(folder, "", kCrGroupInterface);
  Cr().font.texture[font] = index;
  return index < 0 ? -2 : 0;
}

// Must run before text is drawn or measured with a proportional font. Codes outside the character
// list keep width 0 there, and cell 0 in font 0.
void crInitFontTables() {
  CrFontTables& t = Cr().font;
  std::memset(t.font0Cell, 0, sizeof t.font0Cell);
  std::memset(t.glyphTexels, 0, sizeof t.glyphTexels);
  std::memset(t.glyphU, 0, sizeof t.glyphU);
  std::memset(t.glyphV, 0, sizeof t.glyphV);
  for (int n = 0; n < 94; ++n) t.font0Cell[static_cast<uint8_t>(kFont0Chars[n])] = static_cast<uint8_t>(n);
  BuildProportional(t, 1, kFont1Widths);
  BuildProportional(t, 2, kFont2Widths);
}

// Returns the previous font so that a caller can restore it; a number out of range changes
// nothing. The text size stays as it was, even if it was chosen for another font.
int crSetFont(int font) {
  CrFontTables& t = Cr().font;
  const int previous = t.current;
  if (font >= 0 && font < kCrFontCount) t.current = font;
  return previous;
}

void crSetTextColor(ArgbColor color) { Cr().font.color = color; }

// Negative sizes ask for defaults of the current font, so select the font first. The height is
// settled before the width, which is derived from it: font 0 with height 24 and a negative width
// gives 8 / 12 * 24 = 16.
void crSetTextSize(float charWidth, float lineHeight, float spacing) {
  CrFontTables& t = Cr().font;
  const int f = t.current;
  if (lineHeight < 0.0f) lineHeight = kDefaultHeight[f];
  if (charWidth < 0.0f) charWidth = kDefaultWidth[f] / kDefaultHeight[f] * lineHeight;
  t.charWidth = charWidth;
  t.lineHeight = lineHeight;
  t.spacing = spacing;
}

// Font 0 gives every character the same width. The others scale the texel width: in font 1 at
// character width 10, 'm' (8 texels) is 8 wide, and at 20 it is 16.
float crCharWidth(int c) {
  const CrFontTables& t = Cr().font;
  if (t.current == 0) return t.charWidth;
  const int slot = t.current - 1;
  return t.charWidth * static_cast<float>(t.glyphTexels[slot][c & 0xFF]) / kGlyphDivisor[slot];
}

void crGetGlyph(int c, int* texture, float* uL, float* vT, float* uR, float* vB) {
  const CrFontTables& t = Cr().font;
  const uint8_t code = static_cast<uint8_t>(c & 0xFF);
  float l = 0, top = 0, r = 0, b = 0;
  if (t.current == 0) {
    // Sixteen cells to a row: 'r' is number 17, so it lies in column 1 of row 1, at u 0.0625 and v
    // 0.09375.
    const int n = t.font0Cell[code];
    l = static_cast<float>(n % 16) * kFont0CellU;
    top = static_cast<float>(n / 16) * kFont0CellV;
    r = l + kFont0CellU;
    b = top + kFont0CellV;
  } else {
    const int slot = t.current - 1;
    l = t.glyphU[slot][code];
    top = t.glyphV[slot][code];
    r = l + static_cast<float>(t.glyphTexels[slot][code]) / kPictureSize[slot];
    b = top + kRowHeight[slot];
  }
  if (texture) *texture = t.texture[t.current];
  if (uL) *uL = l;
  if (vT) *vT = top;
  if (uR) *uR = r;
  if (vB) *vB = b;
}

// Both characters must be readable, as no terminator is looked for. "1f" gives 1 * 16 + 15 = 31.
int crParseHexByte(const char* two) { return HexDigit(two[0]) * 16 + HexDigit(two[1]); }

// A negative length means up to the terminator. The font, size, spacing and colour are those set
// beforehand; colour escapes change only the vertices of this call, so the next call starts with
// the set colour again.
void crDrawText(float x, float y, const char* text, int length) {
  if (!text || !*text) return;
  const CrFontTables& font = Cr().font;
  const int n = TextLength(text, length);
  TextVertex quad[4];
  for (TextVertex& v : quad) {
    v.z = 0.5f;
    v.rhw = 0.5f;
    v.diffuse = font.color;
    v.specular = 0;
  }
  float penX = x, penY = y;
  for (int i = 0; i < n;) {
    const Token token = NextToken(text, i, n);
    i += token.length;
    switch (token.kind) {
      case Token::kNewLine:
        penX = x;
        penY += font.lineHeight;
        break;
      case Token::kColour:
        // An escape replaces only the colour and keeps the alpha of the text colour: rgb FF0000
        // with alpha 80 gives 80FF0000.
        for (TextVertex& v : quad) v.diffuse = (font.color & 0xFF000000u) | token.rgb;
        break;
      case Token::kResetColour:
        for (TextVertex& v : quad) v.diffuse = font.color;
        break;
      case Token::kGlyph: {
        const float width = crCharWidth(token.code);
        // As a signed char, codes from 128 up are negative, so they draw nothing, like spaces and
        // control codes. The pen still moves on by their width and the spacing.
        if (static_cast<signed char>(token.code) > 32) {
          int texture = -1;
          float uL = 0, vT = 0, uR = 0, vB = 0;
          crGetGlyph(token.code, &texture, &uL, &vT, &uR, &vB);
          crSetTexture(texture, 0);
          const float right = penX + width, bottom = penY + font.lineHeight;
          quad[0].x = penX, quad[0].y = penY, quad[0].u = uL, quad[0].v = vT;
          quad[1].x = right, quad[1].y = penY, quad[1].u = uR, quad[1].v = vT;
          quad[2].x = right, quad[2].y = bottom, quad[2].u = uR, quad[2].v = vB;
          quad[3].x = penX, quad[3].y = bottom, quad[3].u = uL, quad[3].v = vB;
          crDrawFan2D(quad, 4);
        }
        penX += width + font.spacing;
        break;
      }
      case Token::kSkip:
        break;
    }
  }
}

// Counts line breaks up to the terminator, so null and empty text are one line high and a trailing
// break adds a line.
float crTextHeight(const char* text) {
  const CrFontTables& font = Cr().font;
  if (!text) return font.lineHeight;
  int lines = 1;
  for (const char* p = text; *p; ++p) lines += *p == '\n';
  return font.lineHeight * static_cast<float>(lines);
}

float crTextWidthN(const char* text, int length) {
  const CrFontTables& font = Cr().font;
  // Starting one spacing below zero leaves gaps only between characters: three of width 8 with
  // spacing 1 give -1 + 3 * 9 = 26. Null or empty text therefore returns minus the spacing.
  float width = -font.spacing;
  if (!text) return width;
  const int n = TextLength(text, length);
  for (int i = 0; i < n;) {
    const Token token = NextToken(text, i, n);
    i += token.length;
    // A line break is added as a character too, so measure a single line here; crTextWidth splits
    // the text at its breaks first.
    if (token.kind == Token::kGlyph || token.kind == Token::kNewLine) width += font.spacing + crCharWidth(token.code);
  }
  return width;
}

// Returns the width of the widest line. Starting from 0 keeps the negative result of an empty line
// out when spacing is positive.
float crTextWidth(const char* text) {
  if (!text || !*text) return 0.0f;
  float widest = 0.0f;
  const char* line = text;
  for (;;) {
    const char* end = std::strchr(line, '\n');
    const int n = end ? static_cast<int>(end - line) : static_cast<int>(std::strlen(line));
    widest = std::max(widest, crTextWidthN(line, n));
    if (!end) break;
    line = end + 1;
  }
  return widest;
}

static_assert(sizeof(TextVertex) == 32, "the text vertex is the 0x1C4 layout");
static_assert(kFvfText == 0x1C4);

}  // namespace kvz
