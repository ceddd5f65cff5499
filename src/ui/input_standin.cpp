// The input layer's stand-in; see input_standin.h.
#include "ui/input_standin.h"

#include <utility>

#include "game/frame_state.h"

namespace kvz {

// Passes keys and mouse buttons straight to the frame state, and gathers pointer, wheel, double
// clicks and typed text until they are read.
void InputStandIn::OnKey(int code, int pressed) { GetFrameState().SetKey(code, pressed != 0); }

void InputStandIn::OnChar(int character) {
  // Zero is dropped; codes above 127 may be negative as char.
  if (character > 0 && character < 256) typed_.push_back(static_cast<char>(character));
}

void InputStandIn::OnMouseMove(int x, int y, int, int) {
  pointerX_ = x;
  pointerY_ = y;
}

void InputStandIn::OnMouseWheel(float notches) { wheel_ += notches; }

void InputStandIn::OnButton(int button, int pressed) {
  if (button >= 0 && button < 3) GetFrameState().SetMouseButton(button, pressed != 0);
}

void InputStandIn::OnButtonDblClk(int button) {
  if (button >= 0 && button < 3) ++doubleClicks_[static_cast<size_t>(button)];
}

// The exchange empties the buffer, so each character is handed out once.
std::string InputStandIn::TakeTypedText() { return std::exchange(typed_, std::string()); }

InputStandIn& StandInInput() {
  static InputStandIn input;
  return input;
}

}  // namespace kvz
