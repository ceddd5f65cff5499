// The interface's side of UiServices: the main menu, the slots' name files, the window
// manager's tick, drawing and cursor, closing every window and the pointer's visibility. The HUD
// text ids, the mission windows, the message lists, the bottom bar, the unit panel, the
// selection and the chat keep stand-in bodies (ui_standin.cpp) until they are built.
#pragma once

#include "ui/ui_services.h"

namespace kvz {

class InterfaceServices final : public UiServices {
 public:
  void LoadHudTextIds() override;
  void RegisterMenuCallbacks() override;
  void ShowMainMenu() override;
  void ForgetMainMenu() override;
  void WriteSaveSlotName(const char* slotFolder) override;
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
  void AddListMessage(MessageListId list, const char* text, bool smallFont) override;
  void AddEventMessage(const char* text, int32_t type) override;
  bool HasBottomBar() override;
  void ShowBottomBar(bool show) override;
  void TurnTimerStart(int32_t seconds) override;
  int32_t TurnTimerRemaining() override;
  void TurnTimerSetActive(bool active) override;
  void UpdateResourceCounters() override;
  void SetPanelInfoText(int32_t index, const char* text) override;
  void SetPanelInfoValue(int32_t index, int32_t value) override;
  void DeselectAll() override;
  void RefreshChatRecipients() override;
};

// The program's interface, which Ui() answers with unless another is installed.
InterfaceServices& Interface();

}  // namespace kvz
