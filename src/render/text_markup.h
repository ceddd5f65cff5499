// The inline mark-up of interface texts ("{b}", "{ff0000}", "{s1520}", ...): one reader, bounded
// by the text's length, that drawing and measuring both walk so that they never disagree.
#pragma once

#include <cstdint>

namespace kvz {

// One step through a marked-up text.
struct TextMarkup {
  enum Kind : uint8_t {
    kGlyph,        // draw `value` (a plain character, the '{' of "{{" or a "{q..}" glyph number)
    kNewLine,      // '\n'
    kFont,         // switch to font slot `value`; -1 back to the selected slot
    kTab24,        // "{m}"
    kTab48,        // "{t}"
    kScale,        // scales in tenths, `scaleX` and `scaleY`; 0 means the set scale
    kColour,       // "{rrggbb}": `value` holds 0x00RRGGBB
    kResetColour,  // "{}"
    kNothing,      // a dropped '{' or a code cut off by the end of the text
  };
  Kind kind = kNothing;
  int length = 1;  // characters consumed, at least 1
  int value = 0;
  int scaleX = 0;
  int scaleY = 0;
};

// Reads the step at text[i] of a text of n characters (i < n). Nothing at or past n is read.
//
// At a '{' that is not the last character: "{{" is a '{' glyph; six hexadecimal digits and a '}'
// make a colour code (it wins over letters that are hexadecimal digits); "{b}" needs its '}'; "{g",
// "{l", "{n", "{p", "{m", "{t" take their third character as the end whatever it is; "{s"
// consumes seven characters, reading the four after the 's' as digits; "{x", "{y", "{q" read a
// run of decimal digits and consume the one character after it; "{}" resets the colour. Any
// other '{' is dropped by itself. A code that the end of the text cuts short is dropped whole.
// A '{' as the last character is a glyph.
TextMarkup ReadTextMarkup(const char* text, int i, int n);

// Whether text[i] (a '{') starts a colour code of a text of n characters: six hexadecimal digits
// of either case and a '}'. Only these six digits make a colour. A group was once taken for one
// whenever its eighth character was a '}', and so a glyph code followed by another code ("{q26}{p}"
// of a resource counter, "{g}{q20}" of a cost line) was read as a colour and drawn as nothing.
// The interface texts and the renderer's own small texts read colours by this one rule.
bool IsColourCode(const char* text, int i, int n);

// The colour of the code at text[i] that IsColourCode accepted, as 0x00RRGGBB.
uint32_t ColourCodeRgb(const char* text, int i);

// The characters of a text up to `length` (-1: the whole string), never past its terminator.
int MarkupTextLength(const char* text, int length);

}  // namespace kvz
