// A stand-in for the input layer until the interface is built. It does the least the game
// needs of it now: keys and mouse buttons go to the frame state's key table and button timers,
// and it keeps the pointer position, the wheel and the typed text for later code to read. It
// acts on nothing, so nothing visible happens yet.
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
  std::array<int, 3> doubleClicks_{};
  int pointerX_ = 0;
  int pointerY_ = 0;
  float wheel_ = 0.0f;
  std::string typed_;
};

// The program-wide stand-in the application installs on the main window.
InputStandIn& StandInInput();

}  // namespace kvz
