// What every widget draws and measures with: the screen size and the menu text scale, text in a
// font slot at a scale and colour, filled, outlined and textured screen rectangles, texture
// filtering, alignment codes, text-database items and the menu click sound.
#pragma once

#include <cstdint>
#include <string>

#include "render/math.h"

namespace kvz {

// The renderer's screen size in pixels.
int ScreenWidth();
int ScreenHeight();

// A font slot with the scale and spacing text is drawn at.
struct UiFont {
  int slot = 0;
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  float spacing = 0.0f;
};

// Menu text: font slot 0 scaled by screen width / 800 and screen height / 600, so it keeps its
// size relative to an 800 x 600 screen.
UiFont MenuFont();
// Font slot `slot` at scale 1.
UiFont PlainFont(int slot);

// Selects the font and its scale (later measures and draws use them).
void UseFont(const UiFont& font);
float TextWidth(const UiFont& font, const char* text);
// An absent text measures one line.
float TextHeight(const UiFont& font, const char* text);
// The height of one line: the height of an empty text.
float LineHeight(const UiFont& font);
// Draws a text at integer pixels in a colour; `linear` switches to linear texture filtering for
// the text and back to point filtering afterwards.
void DrawText(const UiFont& font, int x, int y, const char* text, ArgbColor color, bool linear = true);

// Texture filtering of stage 0 for both minification and magnification.
void SetPointFiltering();
void SetLinearFiltering();

// Untextured rectangle in screen pixels (each coordinate is placed at pixel - 0.5).
void DrawFilledRect(float x0, float y0, float x1, float y1, ArgbColor color);
// One-pixel outline along the rectangle's edges; `gap` pixels of the top edge's middle are left
// out (a caption goes there).
void DrawOutline(float x0, float y0, float x1, float y1, ArgbColor color, float gap = 0.0f);
// Quad with a texture (or none for -1) and its texture rectangle.
void DrawTexturedRect(int texture, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                      ArgbColor color);
// The bevelled box of the renderer over a rectangle given by its origin and size-defining corners.
void DrawBevel(float x0, float y0, float x1, float y1, float border, ArgbColor face, ArgbColor rightBottom,
               ArgbColor topLeft);

// Offset of a text inside a span for an alignment code: 1 and 3 the start, 2 and 4 the end,
// anything else the middle.
float AlignOffset(int code, float span, float textSize);

// A list item as shown: its text-database text when the item is a known key, else the item.
const char* ItemText(const std::string& item);

// "m_in.wav", without position or parameters.
void PlayMenuClick();

}  // namespace kvz
