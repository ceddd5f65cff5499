// The text functions of the font slots as the interface calls them, with stand-in bodies until
// the font slots and their character cache are built: every slot measures as a fixed-width face
// of 8 x 16 pixels per character (scaled) and draws nothing.
#pragma once

#include "render/math.h"

namespace kvz {

// 0, or -1 for a slot outside 0..15.
int FontSelect(int slot);
int FontSetScale(float x, float y, float spacing);
int FontSetColor(ArgbColor color);
// Draws at (x - 0.5, y - 0.5); length -1 for the whole text. 0.
int FontDrawAt(int x, int y, const char* text, int length);
// The widest line; 0 for an absent or empty text.
float FontTextWidth(const char* text);
// The line height times the number of lines (an absent text is one line).
float FontTextHeight(const char* text);

}  // namespace kvz
