// The game's reaction to keyboard and mouse: the window manager's first chance at every event,
// leaving the slide show, the credits, a cut-scene and the end of a mission, the menu over the
// mission and the statistics and connection screens, the quick load; in a running mission the
// key table with the Esc cascade, the pause and the quick save, the cheat keys, and the mouse's
// camera drags, wheel, selection rectangle, move direction and cancel.
#pragma once

#include <cstdint>

#include "ui/input_handler.h"

namespace kvz {

// Input codes of the keys this layer knows by name.
constexpr int kCodeEscape = 1;
constexpr int kCodeEnter = 28;
constexpr int kCodeSpace = 57;
constexpr int kCodeF7 = 65;
constexpr int kCodeF8 = 66;
constexpr int kCodeKeypadEnter = 156;

// The input layer's own state of the pointer.
struct MouseInputState {
  // Cleared by every left press before the window manager sees it; set when a left press
  // reaches the mission world. A left release acts only while it is set.
  bool leftClickArmed = false;
  // The camera drag of the right button: armed by its press; the pointer is hidden while the
  // drag moves the camera and comes back where the drag began.
  bool camDragArmed = false;
  bool pointerHiddenForDrag = false;
  int savedPointer[2] = {0, 0};
  // A group move was given; Esc cancels it.
  bool groupOrderIssued = false;
  // The entity whose hint help mode opened (kept by id: it may be gone by the next click).
  uint32_t hintEntity = 0xFFFFFFFFu;
};

class GameInput final : public InputHandler {
 public:
  void OnKey(int code, int pressed) override;
  void OnChar(int character) override;
  void OnMouseMove(int x, int y, int dx, int dy) override;
  void OnMouseLeave() override;
  void OnMouseWheel(float notches) override;
  void OnButton(int button, int pressed) override;
  void OnButtonDblClk(int button) override;

  bool LeftClickArmed() const { return mouse_.leftClickArmed; }
  const MouseInputState& Mouse() const { return mouse_; }
  // The page of the keys help (0..2) shown next.
  int KeysHelpPage() const { return keysHelpPage_; }
  void Reset() { *this = GameInput(); }

 private:
  // Arms the mission's selection rectangle.
  void MouseButtonGate(int button, int pressed);
  // The steps of a key in a running mission, after the window manager and the Esc of the other
  // screens.
  void MissionKeyRelease(int code);
  void MissionKeyPress(int code);
  void EscCascade();
  void KeyTable(int code);
  void ShowKeysHelp();
  void CloseKeysHelp();
  void RightButton(int pressed);
  void RightClickCancel();
  void CloseHint();
  void LeftButton(int pressed);
  void LeftClick(bool wasDirectionDrag);
  void DirectionDrag();

  MouseInputState mouse_;
  int keysHelpPage_ = 0;
  // The key handler typed an Enter as a line feed; the window system's own character for that
  // key (a carriage return) follows and is not typed again.
  bool enterTyped_ = false;
};

// The handler the application installs on its main window.
GameInput& GameInputHandler();

}  // namespace kvz
