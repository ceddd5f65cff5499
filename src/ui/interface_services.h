// The interface's side of UiServices: the main menu, the window manager's tick, drawing and
// cursor, closing every window, the pointer's visibility, the HUD text ids, the mission windows,
// the message lists, the event messages, the bottom bar with its turn timer and counters, the
// unit panel and the chat. The selection keeps a stand-in body (ui_standin.cpp) until the
// mouse input of a mission is built.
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
