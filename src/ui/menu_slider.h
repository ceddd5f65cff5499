// The horizontal value slider of the main menu: a track and a knob, a value snapped to a step
// between a minimum and a maximum, stepped by the wheel or set by a click, and kept in a
// one-line file under save\config.
#pragma once

#include <optional>
#include <string>

#include "ui/menu_widgets.h"

namespace kvz {

class MenuSlider : public MenuItem {
 public:
  // The value starts at the minimum. `spare` is kept and not read.
  MenuSlider(const WidgetRect& rect, float minimum, float maximum, float step, int32_t spare);
  // Writes the value to the bound file.
  ~MenuSlider() override;

  int Draw(const WidgetPoint* origin) override;
  int OnChar(int character, bool firstPass) override;
  int OnButton(int button, int pressed, int x, int y) override;
  int OnWheel(float delta) override;

  // Snaps to the step counted from the minimum, keeps it within minimum..maximum and runs the
  // change callback. A step of 0 or less does not snap.
  void SetValue(float value);
  // The same without the change callback (another control's value shown on this slider).
  void ShowValue(float value);
  float Value() const { return value_; }
  float Maximum() const { return maximum_; }
  float Step() const { return step_; }
  // Null unbinds; otherwise the file's first line is applied as a number.
  void BindFile(const char* path);
  const std::optional<std::string>& BoundFile() const { return path_; }
  // The value as the bound file holds it (10 significant digits).
  static std::string FormatValue(float value);
  // The knob's drawn width, scaled to the rectangle.
  float KnobWidth() const { return knobWidth_; }
  // The track's and the knob's texture indices.
  int TrackTexture() const { return trackTexture_; }
  int KnobTexture() const { return knobTexture_; }

  MenuCallbackCall changeCallback;
  ArgbColor color = 0x40ffffffu;        // not drawn
  ArgbColor activeColor = 0x400000ffu;  // not drawn
  int32_t spare;

 private:
  // One step down (-1) or up (+1) when it stays within the range; then the change callback.
  void StepBy(int direction);

  std::optional<std::string> path_;
  float maximum_;
  float minimum_;
  float step_;
  float value_;
  int trackTexture_ = -1;
  int knobTexture_ = -1;
  float trackWidth_ = 0.0f;
  float trackHeight_ = 0.0f;
  float knobTexWidth_ = 0.0f;
  float knobTexHeight_ = 0.0f;
  float knobWidth_ = 0.0f;
};

}  // namespace kvz
