// Interface text: sixteen font slots (each a CharCache), the program-wide text state (colour,
// shadow, scale, spacing), and drawing and measuring of texts with inline mark-up
// (render/text_markup.h). Glyphs are drawn as screen quads in batches of at most 128 through
// one buffer ring. Callers choose the render mode before drawing.
#pragma once

#include <cstdint>

#include "render/char_cache.h"
#include "render/math.h"

namespace kvz {

constexpr int kFontSlots = 16;
constexpr int kGlyphsPerBatch = 128;
// The slots the mark-up names: "{l}" 0, "{g}" 2 (icons), "{n}" 3, "{b}" 4 (bold).
constexpr int kFontSlotMenu = 0;
constexpr int kFontSlotIcons = 2;
constexpr int kFontSlotNormal = 3;
constexpr int kFontSlotBold = 4;

// The text state every drawing call starts from.
struct TextState {
  ArgbColor colour = 0xFFFFFFFFu;
  ArgbColor shadowColour = 0xFF000000u;
  int32_t shadowX = 1;
  int32_t shadowY = 1;
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  float spacing = 0.0f;  // pixels after each glyph, before scaling
  bool shadowPass = false;
};

// Empties the slots and creates the glyph ring (needs a device). 0.
int FontInit();
// Deletes every slot's font and destroys the glyph ring. 0.
int FontShutdown();
// FontShutdown, the default text state and slot 0 selected (tests start over with it).
void ResetFonts();

// Puts a new font folder\name in a slot, replacing the one there: 0; -1 for a slot outside
// 0..15, pages outside 0..16 (0: 1) or cells that do not fit the pages (the slot keeps its
// font); -2 when its files are missing or damaged (the font that loaded, maybe empty, is kept).
int FontLoad(int slot, const char* folder, const char* name, int maxPages, int pageSize);
// 0; -1 for a slot outside 0..15 or an empty one (the selection stays).
int FontSelect(int slot);
int FontSelected();
// The font in a slot, or null.
CharCache* FontInSlot(int slot);
// Caches the glyphs of codes first .. first + count - 1 of the selected font: 0, or -1 without
// a usable selected font.
int FontPreloadGlyphs(int first, int count);

int FontSetColor(ArgbColor colour);
int FontSetShadow(ArgbColor colour, int x, int y);
int FontSetScale(float x, float y, float spacing);
const TextState& FontTextState();

// Draws a text (length -1: the whole string) with its pen's top left at (x, y): 0, or -1 without
// a usable selected font. An absent or empty text draws nothing.
int FontDraw(float x, float y, const char* text, int length = -1);
// At the pixel (x, y): FontDraw at (x - 0.5, y - 0.5).
int FontDrawAt(int x, int y, const char* text, int length = -1);
// The text in the shadow colour at the shadow offset (colour codes ignored), then the text.
// Returns the second drawing's result.
int FontDrawShadowed(float x, float y, const char* text, int length = -1);
int FontDrawShadowedAt(int x, int y, const char* text, int length = -1);

// The widest line; 0 for an absent or empty text; -1 without a usable selected font.
float FontTextWidth(const char* text);
// The width of one line (length -1: the whole string), measured from the selected font at the
// set x scale: scale codes do not change it. -1 without a usable selected font.
float FontLineWidth(const char* text, int length);
// Set y scale x the selected font's line height x (1 + line breaks); an absent text is one line.
// -1 without a usable selected font.
float FontTextHeight(const char* text);

}  // namespace kvz
