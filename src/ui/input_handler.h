// The input layer's entry points that the main window calls for keyboard and mouse input.
// The application installs the handler on the main window.
#pragma once

namespace kvz {

class InputHandler {
 public:
  virtual ~InputHandler() = default;
  // code: scan code with bit 7 set for extended keys; pressed 1 or 0.
  virtual void OnKey(int code, int pressed) = 0;
  // A typed character of the game's 8-bit character set (auto-repeats never arrive here).
  virtual void OnChar(int character) = 0;
  // Pointer position in screen pixels and its change since the last call.
  virtual void OnMouseMove(int x, int y, int dx, int dy) = 0;
  // The pointer left the window; it is back with the next movement.
  virtual void OnMouseLeave() = 0;
  // Wheel turn in notches (delta / 120), positive away from the user.
  virtual void OnMouseWheel(float notches) = 0;
  // button 0 left, 1 right, 2 middle; pressed 1 or 0.
  virtual void OnButton(int button, int pressed) = 0;
  virtual void OnButtonDblClk(int button) = 0;
};

}  // namespace kvz
