// The interface service the program runs with; see interface_services.h.
#include "ui/interface_services.h"

#include <cstring>

#include "game/game_constants.h"
#include "game/game_state.h"
#include "net/game_server.h"
#include "ui/action_panel.h"
#include "ui/bottom_bar.h"
#include "ui/chat_window.h"
#include "ui/event_messages.h"
#include "ui/hud_setup.h"
#include "ui/hud_texts.h"
#include "ui/hud_windows.h"
#include "ui/main_menu.h"
#include "ui/message_list.h"
#include "ui/window_manager.h"

namespace kvz {
namespace {

UiServices*& Installed() {
  static UiServices* installed = nullptr;
  return installed;
}

}  // namespace

void InterfaceServices::LoadHudTextIds() { kvz::LoadHudTextIds(); }
void InterfaceServices::RegisterMenuCallbacks() { kvz::RegisterMenuCallbacks(); }
void InterfaceServices::ShowMainMenu() { kvz::ShowMainMenu(); }
void InterfaceServices::WindowManagerTick(float realTime) { GetWindowManager().Tick(realTime); }
void InterfaceServices::CloseAllWindows() { GetWindowManager().CloseAllWindows(); }
void InterfaceServices::ShowPointer(bool show) { GetWindowManager().ShowPointer(show); }
void InterfaceServices::UpdateGameCursor() { GetWindowManager().UpdateGameCursor(); }
void InterfaceServices::DrawWindows() { GetWindowManager().DrawAll(); }
void InterfaceServices::DrawCursor(float realStep) { GetWindowManager().DrawCursor(realStep); }
void InterfaceServices::RequestHideTooltip() { GetWindowManager().RequestHideTooltip(); }

bool InterfaceServices::IsGameMapWindowShown() { return kvz::IsGameMapWindowShown(); }
void InterfaceServices::ToggleGameMapWindow() { kvz::ToggleGameMapWindow(); }
void InterfaceServices::ClosePathActionMenu() { CloseHudSlot(GetHudPanels().pathPointGrid); }
void InterfaceServices::HideHudWindows() { kvz::HideHudWindows(); }

void InterfaceServices::AddListMessage(MessageListId list, const char* text, bool smallFont) {
  MessageList& target = list == MessageListId::kComputerPlayers ? AIStatusMessages() : GameMessages();
  target.Add(text, -1.0f, -1.0f, -1, smallFont, false);
}

void InterfaceServices::AddEventMessage(const char* text, int32_t type) {
  if (EventMessagePanel* panel = GetHudPanels().eventMessagePanel) {
    panel->AddMessage(text, static_cast<uint32_t>(type), nullptr, nullptr);
  }
}

bool InterfaceServices::HasBottomBar() { return GetHudPanels().bottomBar != nullptr; }

void InterfaceServices::ShowBottomBar(bool show) {
  if (BottomBar* bar = GetHudPanels().bottomBar) bar->Show(show);
}

void InterfaceServices::TurnTimerStart(int32_t seconds) {
  if (BottomBar* bar = GetHudPanels().bottomBar) bar->GetTurnTimer()->Start(seconds);
}

int32_t InterfaceServices::TurnTimerRemaining() {
  BottomBar* bar = GetHudPanels().bottomBar;
  return bar != nullptr ? bar->GetTurnTimer()->GetRemaining() : 0;
}

void InterfaceServices::TurnTimerSetActive(bool active) {
  if (BottomBar* bar = GetHudPanels().bottomBar) bar->GetTurnTimer()->SetActive(active);
}

void InterfaceServices::UpdateResourceCounters() {
  BottomBar* bar = GetHudPanels().bottomBar;
  const PlayerRecord* local = GetGameState().LocalPlayer();
  if (bar == nullptr || local == nullptr) return;
  for (int i = 0; i < bar->GetChildCount(); ++i) {
    auto* counter = dynamic_cast<ResourceCounter*>(bar->GetChild(i));
    if (counter == nullptr) continue;
    const uint32_t kind = counter->Icon() & 0xffffffu;
    if ((counter->Icon() >> 24) != 1 || kind >= static_cast<uint32_t>(kResourceCount)) continue;
    float stock = local->stocks[kind];
    const bool warn = stock < static_cast<float>(Warning_ReserveLow[kind][0]);
    if (stock < 0.0f) stock = 0.0f;
    counter->SetValue(static_cast<int32_t>(stock), warn);
    if (local->stocks[kind] >= local->capacities[kind] - 4.0f) counter->SetColorState(kCounterWhite);
  }
}

void InterfaceServices::SetPanelInfoText(int32_t index, const char* text) {
  if (ActionPanel* panel = GetHudPanels().actionPanel) panel->SetInfoText(index, text);
}

void InterfaceServices::SetPanelInfoValue(int32_t index, int32_t value) {
  if (ActionPanel* panel = GetHudPanels().actionPanel) panel->SetInfoValue(index, value);
}

void InterfaceServices::RefreshChatRecipients() {
  HudPanels& hud = GetHudPanels();
  if (hud.chatWindow) hud.chatWindow->RefreshRecipients();
  if (hud.setupChatWindow) hud.setupChatWindow->RefreshRecipients();
}

InterfaceServices& Interface() {
  static InterfaceServices services;
  return services;
}

UiServices& Ui() {
  UiServices* installed = Installed();
  return installed ? *installed : Interface();
}

void InstallUi(UiServices* ui) { Installed() = ui; }

}  // namespace kvz
