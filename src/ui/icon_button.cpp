// The icon button and the resource counter; see icon_button.h.
#include "ui/icon_button.h"

#include <cmath>
#include <cstdio>

#include "game/frame_state.h"
#include "render/renderer.h"
#include "ui/hud_layout.h"
#include "ui/ui_draw.h"
#include "ui/window_manager.h"

namespace kvz {

// Draws the icon button and the resource counter and keeps the state their colours depend on. An
// icon button's Draw takes the icon's place in its sheet from GetIconUV and the tint from
// IconColor, then lays number, progress, bars, frame and marker over it. Those colours pass
// through WithAlpha, so one override fades the whole button. For a counter, SetValue has to run
// before Draw: it packs the colour state and the value into one word and builds the glyph text
// that Draw prints.
IconButton::IconButton(const WidgetRect& rect) : PushButton(rect) { SetStyle(3); }

void IconButton::SetHighlight(IconId id, bool on) {
  if (id != kAllIcons && id != Icon()) return;
  // Switching on replaces the current state, a tint included, and switching off then gives normal,
  // not the earlier state. Switching off leaves a state other than flashing alone.
  if (on || state == kIconStateFlashing) state = on ? kIconStateFlashing : kIconStateNormal;
}

ArgbColor IconButton::WithAlpha(ArgbColor colour) const {
  if (alphaOverride == kNoAlphaOverride) return colour;
  // The override's top byte replaces the colour's alpha, it does not multiply it: 0x8000aa00 with
  // override 0x40000000 gives 0x4000aa00.
  return (colour & 0x00ffffffu) | (alphaOverride & 0xff000000u);
}

ArgbColor IconButton::IconColor(float gameTime) {
  ArgbColor colour;
  if (IsHovered()) {
    // The state tests follow the own colour, so a tinted or unusable icon ignores it. This branch
    // has no flash: under the pointer a flashing icon shows its plain hover colour.
    colour = useOwnHoverColor ? ownHoverColor : StyleColor(2);
    if (state == kIconStateTintA) colour = 0xfff07040u;
    if (state == kIconStateTintB) colour = 0xff4070f0u;
    if (state == kIconStateUnusable) colour = 0xff686868u;
  } else {
    colour = useOwnNormalColor ? ownNormalColor : StyleColor(0);
    if (state == kIconStateTintA) colour = 0xffa06050u;
    if (state == kIconStateTintB) colour = 0xff5060a0u;
    if (state == kIconStateUnusable) colour = 0xff686868u;
    // A flash of 0.4 s every 0.8 s of game time, standing still while the game is paused.
    if (state == kIconStateFlashing && std::fmod(gameTime, 0.8f) > 0.4f) colour = 0xffff0000u;
  }
  return WithAlpha(colour);
}

int IconButton::Draw(const WidgetPoint* origin) {
  if (!IsVisible()) return 0;
  WidgetRect r = origin ? Rect().Moved(origin->x, origin->y) : Rect();
  if (IsPressed() && IsHitTestable()) r = {r.x0 + 1, r.y0 + 1, r.x1 - 1, r.y1 - 1};
  const float x0 = static_cast<float>(r.x0);
  const float y0 = static_cast<float>(r.y0);
  const float x1 = static_cast<float>(r.x1);
  const float y1 = static_cast<float>(r.y1);
  const float width = x1 - x0;
  // Tests the unshrunk rectangle, so a pressed 32-pixel button, drawn 30 wide, keeps its
  // filtering. The end of Draw sets point filtering again for whatever is drawn next.
  if (Rect().Width() != 32) SetLinearFiltering();
  float u0 = 0.0f;
  float v0 = 0.0f;
  float u1 = 0.0f;
  float v1 = 0.0f;
  GetIconUV(Icon(), u0, v0, u1, v1);
  // Set before IconColor reads the state, so the flash shows in this same draw. Draw does not take
  // it back; SetHighlight with on false does.
  if (GetWindowManager().IsHighlighted(Icon())) state = kIconStateFlashing;
  DrawTexturedRect(Texture(), x0, y0, x1, y1, u0, v0, u1, v1, IconColor(GetFrameState().GameTime()));

  char text[16];
  if (number >= 0) {
    std::snprintf(text, sizeof(text), "%d", number);
    crSetFont(0);
    crSetTextSize(-1.0f, -1.0f, -1.0f);
    const ArgbColor colour = GetHudColor(kEntityTypeColor);
    // The mask keeps only the top alpha bit, so an opaque 0xff becomes 0x80 and the number is half
    // transparent.
    crSetTextColor(WithAlpha(colour & 0x80ffffffu));
    crDrawText(x0 + 1.0f - 0.5f, y0 + 2.0f - 0.5f, text, -1);
  }
  if (progress >= 0.0f && progress <= 1.0f) {
    DrawOutline(x0 + 3.0f, y1 - 6.0f, x1 - 3.0f, y1 - 3.0f, WithAlpha(0x8000aa00u));
    // Adding 0.5 rounds to whole pixels: a 32-pixel button has 24 to fill, so 0.5 gives 12.
    const int w = static_cast<int>((width - 8.0f) * progress + 0.5f);
    if (w > 0) DrawFilledRect(x0 + 4.0f, y1 - 5.0f, x0 + 4.0f + static_cast<float>(w), y1 - 4.0f, WithAlpha(0x8000ff00u));
  }
  for (int k = 0; k < 3; ++k) {
    const float value = bars[k];
    if (value < 0.0f || value > 1.1f) continue;
    const int w = static_cast<int>((width - 8.0f) * value + 0.5f);
    if (w <= 0) continue;
    const float top = y1 - 11.0f + 4.0f * static_cast<float>(k);
    DrawFilledRect(x0 + 4.0f, top, x0 + 4.0f + static_cast<float>(w), top + 1.0f, WithAlpha(barColors[k]));
  }
  if (buttonFlags & kButtonSelectionFrame) DrawOutline(x0, y0, x1, y1, WithAlpha(0xffffff00u));
  if (marker != 0) {
    std::snprintf(text, sizeof(text), "%c", marker);
    crSetFont(1);
    crSetTextSize(-1.0f, -1.0f, -1.0f);
    crSetTextColor(WithAlpha(0xffe0e000u));
    const float x = x1 - static_cast<float>(static_cast<int>(crTextWidth(text) + 0.5f)) - 2.0f;
    crDrawText(x - 0.5f, y0 + 2.0f - 0.5f, text, -1);
  }
  SetPointFiltering();
  return 1;
}

int IconButton::OnButton(int button, int pressed, int x, int y) {
  PushButton::OnButton(button, pressed, x, y);
  return 1;
}

// ---------------------------------------------------------------- resource counter

std::string CounterGlyphText(int32_t value) {
  char digits[16];
  std::snprintf(digits, sizeof(digits), "%d", value);
  std::string text = "{g}{s0507}";
  for (const char* c = digits; *c; ++c) {
    char glyph[16];
    // '0' is character 48 and gives {q26}, and a minus sign, 45, gives {q23}. The value 70 becomes
    // {g}{s0507}{q33}{q26}{p}.
    std::snprintf(glyph, sizeof(glyph), "{q%d}", *c - 22);
    text += glyph;
  }
  text += "{p}";
  return text;
}

void ResourceCounter::SetValue(int32_t value, bool warn) {
  const int64_t shown = ShownValue();
  const uint32_t coloured = warn ? kCounterRed : kCounterOrange;
  uint32_t next;
  // An unchanged value keeps the state. With 100 shown in white, 90 turns it orange, another 90
  // leaves it orange, and 95 makes it white.
  if (ColorState() == kCounterWhite) {
    next = value < shown ? coloured : kCounterWhite;
  } else {
    next = value <= shown ? coloured : kCounterWhite;
  }
  // The state takes bits 0 to 2 and the value bits 3 to 22. A value outside 0 to 1048575 wraps in
  // ShownValue, while the glyph text holds it in full.
  word_ = next | ((static_cast<uint32_t>(value) & 0xFFFFFu) << 3);
  glyphs_ = CounterGlyphText(value);
}

ArgbColor ResourceCounter::StateColor() const {
  switch (ColorState()) {
    case kCounterOrange:
      return 0xffff8000u;
    case kCounterRed:
      return 0xffff0000u;
    default:
      return 0xffffffffu;
  }
}

int ResourceCounter::Draw(const WidgetPoint* origin) {
  if (!IsVisible()) return 0;
  const WidgetRect r = origin ? Rect().Moved(origin->x, origin->y) : Rect();
  const float height = static_cast<float>(r.Height());
  float u0 = 0.0f;
  float v0 = 0.0f;
  float u1 = 0.0f;
  float v1 = 0.0f;
  GetIconUV(Icon(), u0, v0, u1, v1);
  const float x0 = static_cast<float>(r.x0);
  const float y0 = static_cast<float>(r.y0);
  DrawTexturedRect(Texture(), x0, y0, x0 + height, y0 + height, u0, v0, u1 + 0.0001f, v1 + 0.0001f, 0xffffffffu);
  const UiFont font = PlainFont(1);
  const float textHeight = TextHeight(font, glyphs_.c_str());
  DrawText(font, r.x0 + r.Height() + 2, r.y0 + static_cast<int>((height - textHeight) / 2.0f), glyphs_.c_str(),
           StateColor());
  return 1;
}

void LoadIconSheets(const char* directory, const char* base, std::array<int, 5>& sheets) {
  for (size_t i = 0; i < sheets.size(); ++i) {
    sheets[i] = GetUiTexture(directory, std::string(base) + std::to_string(i), 0x80000000u);
  }
}

}  // namespace kvz
