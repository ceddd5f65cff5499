// The interface's side of UiServices: the main menu, the window manager's tick, drawing and
// cursor, closing every window and the pointer's visibility. The HUD text ids and the mission
// windows keep stand-in bodies (ui_standin.cpp) until they are built.
#pragma once

#include "ui/ui_services.h"

namespace kvz {

class InterfaceServices final : public UiServices {
 public:
  void LoadHudTextIds() override;
  void RegisterMenuCallbacks() override;
  void ShowMainMenu() override;
  void WindowManagerTick(float realTime) override;
  void CloseAllWindows() override;
  void ShowPointer(bool show) override;
  void UpdateGameCursor() override;
  void DrawWindows() override;
  void DrawCursor(float realStep) override;
  void RequestHideTooltip() override;
  bool IsGameMapWindowShown() override;
  void ToggleGameMapWindow() override;
  void ClosePathActionMenu() override;
  void HideHudWindows() override;
};

// The program's interface, which Ui() answers with unless another is installed.
InterfaceServices& Interface();

}  // namespace kvz
