// Drawing and measuring helpers of the widgets; see ui_draw.h.
#include "ui/ui_draw.h"

#include "base/text_database.h"
#include "platform/gfx/types.h"
#include "render/renderer.h"
#include "sound/sound_services.h"
#include "render/font.h"

namespace kvz {

namespace gfx = platform::gfx;

namespace {

// Measures texts and draws shapes for the widgets in screen pixels, on top of the renderer and
// font calls. Those calls share state: the selected font, its scale and colour, the bound texture
// and the filters, and what is set here stays set. Measuring and text drawing therefore select
// their font first, so callers can mix fonts freely. Untextured shapes unbind the texture before
// they draw.
constexpr uint32_t kFvfScreen = gfx::kFvfXyzRhw | gfx::kFvfDiffuse;
constexpr uint32_t kFvfScreenTextured = gfx::kFvfXyzRhw | gfx::kFvfDiffuse | gfx::kFvfTex1;

}  // namespace

int ScreenWidth() { return Cr().screenWidth; }
int ScreenHeight() { return Cr().screenHeight; }

UiFont MenuFont() {
  // The menu is laid out for 800 x 600 and stretched separately in each direction: 1600 x 900
  // gives 2 across and 1.5 down.
  return UiFont{0, static_cast<float>(ScreenWidth()) / 800.0f, static_cast<float>(ScreenHeight()) / 600.0f, 0.0f};
}

UiFont PlainFont(int slot) { return UiFont{slot, 1.0f, 1.0f, 0.0f}; }

void UseFont(const UiFont& font) {
  FontSelect(font.slot);
  FontSetScale(font.scaleX, font.scaleY, font.spacing);
}

float TextWidth(const UiFont& font, const char* text) {
  UseFont(font);
  return FontTextWidth(text);
}

float TextHeight(const UiFont& font, const char* text) {
  UseFont(font);
  return FontTextHeight(text);
}

float LineHeight(const UiFont& font) { return TextHeight(font, ""); }

void DrawText(const UiFont& font, int x, int y, const char* text, ArgbColor color, bool linear) {
  if (!text) return;
  UseFont(font);
  FontSetColor(color);
  // Linear filtering smooths scaled glyphs. Afterwards the filters go to point sampling, not back
  // to what the caller had set.
  if (linear) SetLinearFiltering();
  FontDrawAt(x, y, text, -1);
  if (linear) SetPointFiltering();
}

void SetPointFiltering() {
  SetCachedTextureStageState(0, gfx::kTssMinFilter, gfx::kTfnPoint);
  SetCachedTextureStageState(0, gfx::kTssMagFilter, gfx::kTfgPoint);
}

void SetLinearFiltering() {
  SetCachedTextureStageState(0, gfx::kTssMinFilter, gfx::kTfnLinear);
  SetCachedTextureStageState(0, gfx::kTssMagFilter, gfx::kTfgLinear);
}

void DrawFilledRect(float x0, float y0, float x1, float y1, ArgbColor color) {
  crSetTexture(-1, 0);
  crBegin(gfx::kPtTriangleFan, kFvfScreen);
  // The corners run around the rectangle from the top left, as a triangle fan needs; another order
  // would leave part of it unfilled.
  const float xs[4] = {x0, x1, x1, x0};
  const float ys[4] = {y0, y0, y1, y1};
  for (int i = 0; i < 4; ++i) {
    crDiffuse(color);
    // Pixel centres lie on whole coordinates for pre-transformed vertices, so the half pixel puts
    // edges between pixels: 10 to 20 fills pixels 10 to 19.
    crVertex2D(xs[i] - 0.5f, ys[i] - 0.5f);
  }
  crEnd(0);
}

void DrawOutline(float x0, float y0, float x1, float y1, ArgbColor color, float gap) {
  crSetTexture(-1, 0);
  // The frame draws the top edge as two pieces of this length from the corners.
  const float piece = (x1 - x0 - gap) / 2.0f;
  // A width of 200 with a gap of 116 leaves 42 on each side, and a gap of 0 makes the pieces meet.
  // A gap wider than the frame is held at 0 instead of giving a negative length.
  crDrawFrame2D(x0 - 0.5f, x1 - 0.5f, y0 - 0.5f, y1 - 0.5f, color, piece < 0.0f ? 0.0f : piece);
}

void DrawTexturedRect(int texture, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                      ArgbColor color) {
  crSetTexture(texture, 0);
  crBegin(gfx::kPtTriangleFan, kFvfScreenTextured);
  const float xs[4] = {x0, x1, x1, x0};
  const float ys[4] = {y0, y0, y1, y1};
  // Texture coordinates follow the same corner order as the positions, so passing u0 and u1
  // exchanged mirrors the picture.
  const float us[4] = {u0, u1, u1, u0};
  const float vs[4] = {v0, v0, v1, v1};
  for (int i = 0; i < 4; ++i) {
    crDiffuse(color);
    crTexCoord(us[i], vs[i]);
    crVertex2D(xs[i] - 0.5f, ys[i] - 0.5f);
  }
  crEnd(0);
}

void DrawBevel(float x0, float y0, float x1, float y1, float border, ArgbColor face, ArgbColor rightBottom,
               ArgbColor topLeft) {
  crSetTexture(-1, 0);
  // The renderer takes both x edges before both y edges, unlike this function's own parameters.
  crDrawBevel2D(x0 - 0.5f, x1 - 0.5f, y0 - 0.5f, y1 - 0.5f, border, face, rightBottom, topLeft);
}

float AlignOffset(int code, float span, float textSize) {
  // For a text of 50 in a span of 200 the start codes give 0, the end codes 150 and the rest 75. A
  // text longer than the span gives a negative offset for end and centre.
  switch (code) {
    case 1:
    case 3:
      return 0.0f;
    case 2:
    case 4:
      return span - textSize;
    default:
      return (span - textSize) / 2.0f;
  }
}

const char* ItemText(const std::string& item) {
  TextDatabase& texts = Texts();
  // An item without an entry is shown as its own name. That pointer belongs to the passed string
  // and is valid only while the string lives unchanged, so do not keep the result of a call with a
  // temporary.
  return texts.Has(item) ? texts.Get(item) : item.c_str();
}

void PlayMenuClick() { Sound().PlayEffect("m_in.wav", nullptr, nullptr, nullptr); }

}  // namespace kvz
