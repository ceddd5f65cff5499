// What the application shell, the game tick and the screens ask of the user interface: the
// start-up text look-ups, the main menu, the window manager's tick, drawing and cursor, and the
// mission windows. The interface
// implements it (interface_services.h).
#pragma once

namespace kvz {

class UiServices {
 public:
  virtual ~UiServices() = default;

  // Start-up: the HUD text indices; the main menu built without showing it (a start from the
  // web lobby) or shown.
  virtual void LoadHudTextIds() = 0;
  virtual void RegisterMenuCallbacks() = 0;
  virtual void ShowMainMenu() = 0;

  // The window manager.
  virtual void WindowManagerTick(float realTime) = 0;
  virtual void CloseAllWindows() = 0;
  virtual void ShowPointer(bool show) = 0;
  // What the screens draw over their scenes: the cursor slot for the pointer's place, every
  // window, the cursor advanced by the frame's real-time step; the tooltip's hiding on the next
  // hover (start-up asks for it once).
  virtual void UpdateGameCursor() = 0;
  virtual void DrawWindows() = 0;
  virtual void DrawCursor(float realStep) = 0;
  virtual void RequestHideTooltip() = 0;

  // The end of a mission: the game map window (closed by toggling it while shown), the path
  // action menu, and every HUD window and game dialog that exists, hidden.
  virtual bool IsGameMapWindowShown() = 0;
  virtual void ToggleGameMapWindow() = 0;
  virtual void ClosePathActionMenu() = 0;
  virtual void HideHudWindows() = 0;
};

UiServices& Ui();
// Installs another implementation (not owned; tests); null puts the program's interface back.
void InstallUi(UiServices* ui);

}  // namespace kvz
