// The menu slider; see menu_slider.h.
#include "ui/menu_slider.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "base/log_manager.h"
#include "entities/entity_services.h"
#include "platform/sys.h"
#include "render/renderer.h"
#include "ui/bound_file.h"
#include "ui/ui_draw.h"
#include "ui/window_manager.h"

namespace kvz {
namespace {

// Gives 0 for a texture that could not be found, so the code that divides by the track's width
// tests for that first.
float TextureSide(int texture, bool width) {
  const CrTexture* t = crTGetTexture(texture);
  if (!t) return 0.0f;
  return static_cast<float>(width ? t->width : t->height);
}

}  // namespace

MenuSlider::MenuSlider(const WidgetRect& rect, float minimum, float maximum, float step, int32_t spareValue)
    : MenuItem(rect), spare(spareValue), maximum_(maximum), minimum_(minimum), step_(step), value_(minimum) {
  trackTexture_ = GetUiTexture("data\\layout\\slider", "slider.tga", kTextureGroupPermanent);
  knobTexture_ = GetUiTexture("data\\layout\\slider", "slidercok.tga", kTextureGroupPermanent);
  trackWidth_ = TextureSide(trackTexture_, true);
  trackHeight_ = TextureSide(trackTexture_, false);
  knobTexWidth_ = TextureSide(knobTexture_, true);
  knobTexHeight_ = TextureSide(knobTexture_, false);
  // Scales the knob as the track is scaled: a 10 pixel knob on a 200 pixel track in a rectangle
  // 100 wide is drawn 5 wide. It is worked out here only, from the constructor's rectangle.
  knobWidth_ = trackWidth_ > 0.0f ? knobTexWidth_ * static_cast<float>(rect.Width()) / trackWidth_ : 0.0f;
}

MenuSlider::~MenuSlider() {
  if (path_) WriteBoundFile(*path_, FormatValue(value_));
}

std::string MenuSlider::FormatValue(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", static_cast<double>(value));
  return text;
}

// The value is stored before the callback runs, because callbacks read it through Value(). The
// water mark callbacks can call SetValue again from inside this call.
void MenuSlider::SetValue(float value) {
  ShowValue(value);
  changeCallback.Run(this);
}

void MenuSlider::ShowValue(float value) {
  // Snapping drops the remainder, so it goes down and not to the nearest step: with minimum 0 and
  // step 5, 13 becomes 10.
  float snapped = value;
  // A step of 0 would make the remainder NaN: no snapping then.
  if (step_ > 0.0f) snapped = value - std::fmod(value - minimum_, step_);
  // Must come before the range tests, since NaN fails both comparisons and would be stored.
  if (!std::isfinite(snapped)) snapped = minimum_;
  if (snapped < minimum_) snapped = minimum_;
  // The maximum need not lie on a step: with minimum 0, step 4 and maximum 10, 13 snaps to 12 and
  // ends at 10.
  if (snapped > maximum_) snapped = maximum_;
  value_ = snapped;
}

void MenuSlider::StepBy(int direction) {
  if (step_ > 0.0f) {
    const float next = value_ + static_cast<float>(direction) * step_;
    // A step that would pass the end is refused, not shortened: from 8 with step 4 and maximum 10
    // the value stays 8. The callback runs even then.
    if (direction < 0 ? next >= minimum_ : next <= maximum_) value_ = next;
  }
  changeCallback.Run(this);
}

int MenuSlider::OnChar(int, bool) { return 0; }

int MenuSlider::OnWheel(float delta) {
  StepBy(delta < 0.0f ? -1 : delta > 0.0f ? 1 : 0);
  return 1;
}

int MenuSlider::OnButton(int button, int pressed, int x, int y) {
  if (OpenHelpPopup(button, pressed)) return 1;
  if (button != 0 || pressed) return Widget::OnButton(button, pressed, x, y);
  const float width = static_cast<float>(Rect().Width());
  if (x < 0 || x >= Rect().Width() || y < 0 || y >= Rect().Height()) return 1;
  // The knob plus the track's two end margins, which together are the track's height at the drawn
  // scale. Draw uses the same geometry, so the knob's centre lands where the click was. With width
  // 100, knob 5 and margins 10, the span is 15 and the range 85; x = 50 gives 42.5 / 85, the
  // middle value.
  const float knobSpan = knobWidth_ + (trackWidth_ > 0.0f ? width * trackHeight_ / trackWidth_ : 0.0f);
  const float along = static_cast<float>(x) - knobSpan / 2.0f;
  const float range = width - knobSpan;
  if (along < 0.0f) {
    StepBy(-1);
  } else if (range <= 0.0f || along > range) {
    // A knob as wide as the slider leaves no range to point into: the click steps up.
    StepBy(1);
  } else {
    SetValue(minimum_ + (maximum_ - minimum_) * along / range);
  }
  return 1;
}

int MenuSlider::Draw(const WidgetPoint* origin) {
  if (!IsVisible()) return 0;
  MenuItem::Draw(origin);
  const WidgetRect r = origin ? Rect().Moved(origin->x, origin->y) : Rect();
  const float width = static_cast<float>(r.Width());
  DrawTexturedRect(trackTexture_, static_cast<float>(r.x0), static_cast<float>(r.y0), static_cast<float>(r.x1),
                   static_cast<float>(r.y1), 0.0f, 0.0f, 1.0f, 1.0f, 0xffffffffu);
  const float end = trackWidth_ > 0.0f ? trackHeight_ * width / trackWidth_ : 0.0f;
  const float travel = width - knobWidth_ - end;
  const float span = maximum_ - minimum_;
  // With equal minimum and maximum the knob rests at the left end instead of dividing by zero.
  const float along = span != 0.0f ? (value_ - minimum_) * travel / span : 0.0f;
  const float knobX = static_cast<float>(r.x0) + along + end / 2.0f;
  DrawTexturedRect(knobTexture_, knobX, static_cast<float>(r.y0), knobX + knobWidth_, static_cast<float>(r.y1), 0.0f,
                   0.0f, 1.0f, 1.0f, 0xffffffffu);
  char text[48];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value_));
  const UiFont font = PlainFont(3);
  const int x = r.x0 + static_cast<int>((width - TextWidth(font, text)) / 2.0f);
  const int y = r.y0 + static_cast<int>((static_cast<float>(r.Height()) - TextHeight(font, text)) / 2.0f);
  DrawText(font, x + 1, y + 1, text, 0xff000000u);
  DrawText(font, x, y, text, 0xffffffffu);
  return 0;
}

void MenuSlider::BindFile(const char* path) {
  if (!path) {
    path_.reset();
    return;
  }
  path_ = path;
  const std::optional<std::string> line = ReadBoundLine(*path_);
  // Without a line the value stays and no callback runs, but the path remains bound, so the
  // destructor still writes there.
  if (!line) return;
  const char* end = nullptr;
  double value = platform::StrToDoubleC(line->c_str(), &end);
  if (end == line->c_str()) {
    LogGeneral("menu slider: %s holds no number; read as 0\n", path_->c_str());
    value = 0.0;
  }
  // Numbers beyond the float range stop at its ends.
  if (!(value == value)) value = 0.0;
  // Clamped while still a double: an infinity after the narrowing would make ShowValue choose the
  // minimum, even for a huge positive number.
  value = std::clamp(value, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX));
  SetValue(static_cast<float>(value));
}

}  // namespace kvz
