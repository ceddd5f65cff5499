// The input layer's stand-in; see input_standin.h.
#include "ui/input_standin.h"

#include <utility>

namespace kvz {

void InputStandIn::OnKey(int code, int pressed) {
  if (code >= 0 && code < 256) keys_[static_cast<size_t>(code)] = pressed != 0;
}

void InputStandIn::OnChar(int character) {
  if (character > 0 && character < 256) typed_.push_back(static_cast<char>(character));
}

void InputStandIn::OnMouseMove(int x, int y, int, int) {
  pointerX_ = x;
  pointerY_ = y;
}

void InputStandIn::OnMouseWheel(float notches) { wheel_ += notches; }

void InputStandIn::OnButton(int button, int pressed) {
  if (button >= 0 && button < 3) buttons_[static_cast<size_t>(button)] = pressed != 0;
}

// A double click stands for the second press of the button.
void InputStandIn::OnButtonDblClk(int button) {
  if (button < 0 || button >= 3) return;
  buttons_[static_cast<size_t>(button)] = true;
  ++doubleClicks_[static_cast<size_t>(button)];
}

std::string InputStandIn::TakeTypedText() { return std::exchange(typed_, std::string()); }

InputStandIn& StandInInput() {
  static InputStandIn input;
  return input;
}

}  // namespace kvz
