// What the application shell, the game tick, the screens and the rules of play ask of the user
// interface: the start-up text look-ups, the main menu, the window manager's tick, drawing and
// cursor, the mission windows, the message lists, the event messages, the bottom bar with its
// turn timer and resource counters, the unit panel's slots, the selection and the chat
// recipients. The interface
// implements it (interface_services.h).
#pragma once

#include <cstdint>

namespace kvz {

// The message lists a mission shows text lines in.
enum class MessageListId : int32_t {
  kGame = 0,            // the game messages (12 lines at the top left)
  kComputerPlayers = 1,  // the computer players' status lines
};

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

  // ------------------------------------------------------------ the mission's interface
  // MessageList::Add with the default show and fade times and colour, without a forced scroll.
  virtual void AddListMessage(MessageListId list, const char* text, bool smallFont) = 0;
  // EventMessagePanel::AddMessage of a text of a type, without places.
  virtual void AddEventMessage(const char* text, int32_t type) = 0;
  // The bottom bar: whether it exists (a mission's interface is up), showing or hiding it.
  virtual bool HasBottomBar() = 0;
  virtual void ShowBottomBar(bool show) = 0;
  // Its turn timer: TurnTimer::Start, TurnTimer::GetRemaining (whole seconds),
  // TurnTimer::SetActive.
  virtual void TurnTimerStart(int32_t seconds) = 0;
  virtual int32_t TurnTimerRemaining() = 0;
  virtual void TurnTimerSetActive(bool active) = 0;
  // UpdateResourceCounters: the bottom bar's counters from the local player's stocks.
  virtual void UpdateResourceCounters() = 0;
  // The unit panel's slots: ActionPanel::SetInfoText (index 0-15), ActionPanel::SetInfoValue
  // (index 0-31).
  virtual void SetPanelInfoText(int32_t index, const char* text) = 0;
  virtual void SetPanelInfoValue(int32_t index, int32_t value) = 0;
  // DeselectAll: the selection emptied.
  virtual void DeselectAll() = 0;
  // ChatWindow::RefreshRecipients and SetupChatWindow::RefreshRecipients.
  virtual void RefreshChatRecipients() = 0;
};

UiServices& Ui();
// Installs another implementation (not owned; tests); null puts the program's interface back.
void InstallUi(UiServices* ui);

}  // namespace kvz
