// Pictures and texts of the interface: the picture frame and text label of the menu file, the
// text button of dialogs, and the static text with an optional group frame.
#pragma once

#include <optional>
#include <string>

#include "ui/menu_widgets.h"
#include "ui/ui_draw.h"

namespace kvz {

// Alignment codes, 3 bits a direction: 0 and 5-7 centre, 1 and 3 the start (left or top), 2 and
// 4 the end (right or bottom). Lists align their widest text by 3 and 4 first.
constexpr int kAlignCentre = 0;
constexpr int kAlignStart = 1;
constexpr int kAlignEnd = 2;
constexpr int kAlignBlockStart = 3;
constexpr int kAlignBlockEnd = 4;
inline int HorizontalAlignment(uint32_t word) { return static_cast<int>(word & 7u); }
inline int VerticalAlignment(uint32_t word) { return static_cast<int>((word >> 3) & 7u); }

// Not hit-testable; shows its active colour while its parent element passes the pointer's
// entering on to it.
class PictureFrame : public Widget {
 public:
  explicit PictureFrame(const WidgetRect& rect);
  int Draw(const WidgetPoint* origin) override;
  int OnButton(int button, int pressed, int x, int y) override;
  void OnEnter() override { active = true; }
  void OnLeave() override { active = false; }

  bool active = false;
  ArgbColor normalColor = 0xffffffffu;
  ArgbColor activeColor = 0xffffffffu;
};

class TextLabel : public Widget {
 public:
  TextLabel(const WidgetRect& rect, const char* text);
  int Draw(const WidgetPoint* origin) override;
  int OnButton(int button, int pressed, int x, int y) override;
  void OnEnter() override { labelFlags |= 1u; }
  void OnLeave() override { labelFlags &= ~1u; }

  // Copies; null clears.
  void SetText(const char* text);
  const char* Text() const { return text_ ? text_->c_str() : nullptr; }
  void SetAlignment(int horizontal, int vertical);
  int HorizontalAnchor() const { return static_cast<int>((labelFlags >> 1) & 7u); }
  int VerticalAnchor() const { return static_cast<int>((labelFlags >> 4) & 7u); }
  bool IsActive() const { return (labelFlags & 1u) != 0; }

  // Bit 0 active, bits 1-3 horizontal and 4-6 vertical alignment.
  uint32_t labelFlags = 0;
  ArgbColor color;
  ArgbColor activeColor;
  float scaleX;  // the menu scale unless the owner sets another
  float scaleY;

 private:
  std::optional<std::string> text_;
};

class TextButton : public PushButton {
 public:
  TextButton(const WidgetRect& rect, const char* text, int fontSlot);
  int Draw(const WidgetPoint* origin) override;

  void SetText(const char* text) { text_ = text ? text : ""; }
  const std::string& Text() const { return text_; }
  ArgbColor textColor;
  int fontSlot;

 private:
  std::string text_;
};

class StaticText : public Widget {
 public:
  StaticText(const WidgetRect& rect, const char* text, bool groupFrame, int fontSlot);
  int Draw(const WidgetPoint* origin) override;
  void GetClientOffset(WidgetPoint& out) override { out = {0, 0}; }
  void GetClientSize(WidgetPoint& out) override { out = {Rect().Width(), Rect().Height()}; }

  // Copies; null clears.
  void SetText(const char* text);
  const char* Text() const { return text_ ? text_->c_str() : nullptr; }
  // Scaled and spaced text; kept with the text widgets' settings, no screen scales a static text yet.
  void SetTextScale(float x, float y, float spacing);

  bool groupFrame;
  ArgbColor textColor;
  int fontSlot;
  UiFont Font() const { return UiFont{fontSlot, scaleX_, scaleY_, spacing_}; }

 private:
  std::optional<std::string> text_;
  float scaleX_ = 1.0f;
  float scaleY_ = 1.0f;
  float spacing_ = 0.0f;
};

}  // namespace kvz
