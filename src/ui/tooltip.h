// Explanatory texts of the interface: the one tooltip label the window manager shows beside the
// pointer, and the help popup placed next to a widget (or an entity) where it fits best.
#pragma once

#include <string>

#include "ui/widget.h"

namespace kvz {

class Entity;

// Colours of help popups opened in help mode and of entity hints.
constexpr ArgbColor kHelpTextColor = 0xffaaffaau;
constexpr ArgbColor kHelpFillColor = 0xba002800u;
constexpr ArgbColor kHintFillColor = 0xaa002800u;

class TooltipLabel : public Widget {
 public:
  TooltipLabel();

  int Draw(const WidgetPoint* origin) override;
  int OnButton(int button, int pressed, int x, int y) override;

  // Copies; null shows nothing.
  void SetText(const char* text);
  const std::string& Text() const { return text_; }
  ArgbColor textColor = 0xffffffffu;
  ArgbColor fillColor = 0xb0000000u;

 private:
  std::string text_;
};

class HelpPopup : public Widget {
 public:
  // Placed beside the owner's screen rectangle where it fits, preferring the largest region.
  HelpPopup(const WidgetRect& ownerScreenRect, const char* text);
  ~HelpPopup() override;

  int Draw(const WidgetPoint* origin) override;
  int OnChar(int character, bool firstPass) override;
  int OnButton(int button, int pressed, int x, int y) override;
  void OnEnter() override;
  void OnLeave() override;

  const std::string& Text() const { return text_; }
  ArgbColor textColor = kHelpTextColor;
  // 0: derived from the text colour when first drawn.
  ArgbColor fillColor = 0;

  // The widget whose popup this is (it forgets the popup when it goes), or the entity whose
  // hint window it is (its hint window is cleared when the popup goes).
  void SetOwner(Widget* owner) { owner_ = owner; }
  void SetHintOwner(Entity* entity) { hintOwner_ = entity; }

 private:
  std::string text_;
  Widget* owner_ = nullptr;
  Entity* hintOwner_ = nullptr;
};

// The popup's top-left corner for a popup of pw x ph beside rectangle R on a W x H screen: the
// first of above, right, below and left where it fits with the largest area, else where it
// falls short the least.
WidgetPoint PlaceHelpPopup(const WidgetRect& r, int pw, int ph, int screenWidth, int screenHeight);

}  // namespace kvz
