// The button of the in-game interface (one icon of an icon sheet with progress, three value
// bars, a number, a marker character and a flashing highlight) and the resource counter (a
// number in icon glyphs whose colour tells whether the stock fell).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ui/menu_widgets.h"

namespace kvz {

// PushButton::buttonFlags: a yellow outline around the icon (the panels' selection frame).
constexpr uint32_t kButtonSelectionFrame = 0x10;

// IconButton::state.
constexpr int32_t kIconStateNormal = 0;
constexpr int32_t kIconStateTintA = 1;
constexpr int32_t kIconStateTintB = 2;
constexpr int32_t kIconStateFlashing = 4;
constexpr int32_t kIconStateUnusable = 5;

constexpr uint32_t kNoAlphaOverride = 0xff000000u;

class IconButton : public PushButton {
 public:
  // An empty rectangle; the owner places it.
  IconButton() : IconButton(WidgetRect{}) {}
  explicit IconButton(const WidgetRect& rect);

  void SetHighlight(IconId id, bool on) override;
  int Draw(const WidgetPoint* origin) override;
  int OnButton(int button, int pressed, int x, int y) override;

  // The colours of the icon and the bars as this draw would choose them (the alpha override
  // applied).
  ArgbColor IconColor(float gameTime);
  // A colour with the alpha override applied.
  ArgbColor WithAlpha(ArgbColor colour) const;

  float progress = -1.0f;
  int32_t number = -1;
  char marker = 0;
  bool useOwnHoverColor = false;
  bool useOwnNormalColor = false;
  ArgbColor ownHoverColor = 0xffffffffu;
  ArgbColor ownNormalColor = 0xffffffffu;
  int32_t state = kIconStateNormal;
  float bars[3] = {-1.0f, -1.0f, -1.0f};
  ArgbColor barColors[3] = {0xff00ff00u, 0xff00ffffu, 0xffffcc44u};
  uint32_t alphaOverride = kNoAlphaOverride;
};

// ResourceCounter colour states.
constexpr uint32_t kCounterWhite = 0;
constexpr uint32_t kCounterOrange = 1;
constexpr uint32_t kCounterRed = 2;

class ResourceCounter : public Widget {
 public:
  ResourceCounter() : Widget(WidgetRect{}) { SetStyle(3); }

  // The new state: from white, orange (red with warn) when the value fell; from a coloured
  // state, coloured while the value did not rise.
  void SetValue(int32_t value, bool warn);
  uint32_t ColorState() const { return word_ & 7u; }
  void SetColorState(uint32_t state) { word_ = (word_ & ~7u) | (state & 7u); }
  // The low 20 bits of the last value.
  uint32_t ShownValue() const { return (word_ >> 3) & 0xFFFFFu; }
  const std::string& GlyphText() const { return glyphs_; }
  ArgbColor StateColor() const;

  int Draw(const WidgetPoint* origin) override;

 private:
  uint32_t word_ = 0;
  std::string glyphs_;
};

// The glyph text of a counter value: "{g}{s0507}", "{q%d}" of c - 22 for each character of
// "%d", "{p}".
std::string CounterGlyphText(int32_t value);

// The five icon sheets BASE0..BASE4 of a folder, in the interface's texture group.
void LoadIconSheets(const char* directory, const char* base, std::array<int, 5>& sheets);

}  // namespace kvz
