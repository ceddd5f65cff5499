// The mark-up reader of interface texts: see text_markup.h.
#include "render/text_markup.h"

#include <cstring>

#include "render/renderer.h"

namespace kvz {
namespace {

// Scales beyond this many tenths are read as this many: the digits of a code are text from
// data files and may be any number of them.
constexpr int kMaxScaleTenths = 10000;

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

bool IsHexDigit(char ch) { return IsDigit(ch) || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F'); }

TextMarkup Make(TextMarkup::Kind kind, int length, int value = 0) {
  TextMarkup m;
  m.kind = kind;
  m.length = length;
  m.value = value;
  return m;
}

// "{x", "{y" and "{q": the digits after the letter, then one more character whatever it is.
TextMarkup ReadNumberCode(const char* text, int i, int n) {
  const char letter = text[i + 1];
  int j = i + 2;
  int value = 0;
  for (; j < n && IsDigit(text[j]); ++j) {
    const int digit = text[j] - '0';
    // A glyph number only matters modulo 256, which the running remainder keeps exactly.
    value = letter == 'q' ? (value * 10 + digit) % 256 : value * 10 + digit;
    if (value > kMaxScaleTenths) value = kMaxScaleTenths;
  }
  if (j >= n) return Make(TextMarkup::kNothing, n - i);  // cut short: no closing character
  const int length = j + 1 - i;
  if (letter == 'q') return Make(TextMarkup::kGlyph, length, value);
  TextMarkup m = Make(TextMarkup::kScale, length);
  (letter == 'x' ? m.scaleX : m.scaleY) = value;
  return m;
}

}  // namespace

bool IsColourCode(const char* text, int i, int n) {
  if (i + 7 >= n || text[i] != '{' || text[i + 7] != '}') return false;
  for (int k = i + 1; k < i + 7; ++k) {
    if (!IsHexDigit(text[k])) return false;
  }
  return true;
}

uint32_t ColourCodeRgb(const char* text, int i) {
  return (static_cast<uint32_t>(crParseHexByte(text + i + 1)) << 16) |
         (static_cast<uint32_t>(crParseHexByte(text + i + 3)) << 8) | static_cast<uint32_t>(crParseHexByte(text + i + 5));
}

int MarkupTextLength(const char* text, int length) {
  if (!text) return 0;
  if (length < 0) return static_cast<int>(std::strlen(text));
  return static_cast<int>(::strnlen(text, static_cast<size_t>(length)));
}

TextMarkup ReadTextMarkup(const char* text, int i, int n) {
  const char ch = text[i];
  if (ch == '\n') return Make(TextMarkup::kNewLine, 1, '\n');
  if (ch != '{' || i + 1 >= n) return Make(TextMarkup::kGlyph, 1, static_cast<unsigned char>(ch));

  const char next = text[i + 1];
  if (next == '{') return Make(TextMarkup::kGlyph, 2, '{');
  if (IsColourCode(text, i, n)) return Make(TextMarkup::kColour, 8, static_cast<int>(ColourCodeRgb(text, i)));
  switch (next) {
    case '}':
      return Make(TextMarkup::kResetColour, 2);
    case 'b':
      if (i + 2 < n && text[i + 2] == '}') return Make(TextMarkup::kFont, 3, 4);
      return Make(TextMarkup::kNothing, 1);
    case 'g':
    case 'l':
    case 'n':
    case 'p':
    case 'm':
    case 't': {
      if (i + 2 >= n) return Make(TextMarkup::kNothing, n - i);
      if (next == 'm') return Make(TextMarkup::kTab24, 3);
      if (next == 't') return Make(TextMarkup::kTab48, 3);
      const int slot = next == 'g' ? 2 : next == 'l' ? 0 : next == 'n' ? 3 : -1;
      return Make(TextMarkup::kFont, 3, slot);
    }
    case 's': {
      if (i + 6 >= n) return Make(TextMarkup::kNothing, n - i);
      // The four characters count as digits whatever they are, as the code was always read.
      const auto pair = [&](int at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
      TextMarkup m = Make(TextMarkup::kScale, 7);
      m.scaleX = pair(i + 2);
      m.scaleY = pair(i + 4);
      return m;
    }
    case 'x':
    case 'y':
    case 'q':
      return ReadNumberCode(text, i, n);
    default:
      return Make(TextMarkup::kNothing, 1);
  }
}

}  // namespace kvz
