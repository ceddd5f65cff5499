// The game's reaction to keyboard and mouse as far as it acts outside a running mission: the
// key table, the window manager's first chance at every event, leaving the slide show, the
// credits, a cut-scene and the end of a mission, the menu over the mission and the statistics
// and connection screens, and the quick load.
#pragma once

#include "ui/input_handler.h"

namespace kvz {

// Input codes of the keys this layer knows by name.
constexpr int kCodeEscape = 1;
constexpr int kCodeEnter = 28;
constexpr int kCodeSpace = 57;
constexpr int kCodeF7 = 65;
constexpr int kCodeF8 = 66;
constexpr int kCodeKeypadEnter = 156;

class GameInput final : public InputHandler {
 public:
  void OnKey(int code, int pressed) override;
  void OnChar(int character) override;
  void OnMouseMove(int x, int y, int dx, int dy) override;
  void OnMouseWheel(float notches) override;
  void OnButton(int button, int pressed) override;
  void OnButtonDblClk(int button) override;

  // Cleared by every left press before the window manager sees it; set when a left press
  // reaches the mission world.
  bool LeftClickArmed() const { return leftClickArmed_; }
  void Reset() { *this = GameInput(); }

 private:
  // Arms the mission's selection rectangle; outside a mission it does nothing.
  void MouseButtonGate(int button, int pressed);

  bool leftClickArmed_ = false;
};

// The handler the application installs on its main window.
GameInput& GameInputHandler();

}  // namespace kvz
