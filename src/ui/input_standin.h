// A stand-in for the input layer until the interface is built: it keeps what the input layer
// knows of the keyboard and mouse (keys and buttons held, pointer position, wheel, typed text)
// and acts on nothing, so the program runs and later code can read the state.
#pragma once

#include <array>
#include <string>

#include "ui/input_handler.h"

namespace kvz {

class InputStandIn : public InputHandler {
 public:
  void OnKey(int code, int pressed) override;
  void OnChar(int character) override;
  void OnMouseMove(int x, int y, int dx, int dy) override;
  void OnMouseWheel(float notches) override;
  void OnButton(int button, int pressed) override;
  void OnButtonDblClk(int button) override;

  bool IsKeyDown(int code) const { return code >= 0 && code < 256 && keys_[static_cast<size_t>(code)]; }
  bool IsButtonDown(int button) const {
    return button >= 0 && button < 3 && buttons_[static_cast<size_t>(button)];
  }
  int PointerX() const { return pointerX_; }
  int PointerY() const { return pointerY_; }
  float WheelTotal() const { return wheel_; }
  int DoubleClicks(int button) const {
    return button >= 0 && button < 3 ? doubleClicks_[static_cast<size_t>(button)] : 0;
  }
  // The characters typed since the last call, in order.
  std::string TakeTypedText();
  void Reset() { *this = InputStandIn(); }

 private:
  std::array<bool, 256> keys_{};
  std::array<bool, 3> buttons_{};
  std::array<int, 3> doubleClicks_{};
  int pointerX_ = 0;
  int pointerY_ = 0;
  float wheel_ = 0.0f;
  std::string typed_;
};

// The program-wide stand-in the application installs on the main window.
InputStandIn& StandInInput();

}  // namespace kvz
