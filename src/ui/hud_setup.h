// The HUD windows of a mission as a whole: making the bottom bar's windows, the game map, the
// compass and the forecast; reloading them for a new skin; hiding them at the mission's end;
// and the unit and service panels that units and buildings open through the interface's services.
#pragma once

#include <vector>

#include "ui/ui_services.h"

namespace kvz {

class Widget;
class Entity;
struct ServicePanelCell;
struct UnitPanelContents;

// Removes a window of a HUD slot from the window manager, deletes it and empties the slot (the
// slot's class must be complete where this is used).
void CloseHudWindow(Widget* window);
template <typename T>
void CloseHudSlot(T*& slot) {
  Widget* window = static_cast<Widget*>(slot);
  slot = nullptr;
  CloseHudWindow(window);
}

// Hides the window of a HUD slot when the slot has one.
template <typename T>
void HideSlot(T* window) {
  if (window != nullptr) window->Show(false);
}

// The window of a HUD kind while it is open, else null. The action panel is opened by its
// entity and the pop-up dialog has no window of its own yet, so opening either of them
// by kind does nothing.
Widget* HudWindowOf(HudWindow window);
// Opens the window of a kind over the rectangle, closing an open one first: the bottom bar, the
// pointer icon and the event message panel lay themselves out, the path action menu is an
// IconGrid of right x bottom cells.
void OpenHudWindowOf(HudWindow window, const HudRect& rect);
void CloseHudWindowOf(HudWindow window);
// The function the bottom bar's turn timer calls when its time has run out; kept for every bar
// opened later too.
void SetBarTurnTimerExpiry(void (*expired)());

// A new hidden game map on the running world grid, replacing an open one.
void CreateGameMap();
// A new compass, shown, replacing an open one.
void CreateCompass();
// Closes an open forecast panel; then opens a new one when `show` is positive, or when it is
// negative and none was open.
void ToggleForecastPanel(int show);
// The game map shown or hidden (nothing without a map).
void ToggleGameMapWindow();
bool IsGameMapWindowShown();
// Every HUD window and game dialog that exists, hidden (the end of a mission).
void HideHudWindows();
// The HUD rebuilt or reloaded for the window manager's new skin folder.
void ReloadHudForSkin();
// The four edge unit lists (their buttons hidden) and the in-game chat window of a mission,
// hidden.
void CreateMissionHudWindows();
// The setup chat window of a network mission, hidden (replacing an open one).
void CreateSetupChatWindow();

// The HUD's views of the game: the buildings fill their panels through the HUD's building panel
// view, and the game's messages go to the HUD's game message list.
void ConnectHudViews();
// The service panel an entity offers for a target, with its cells.
void ShowServicePanel(Entity* entity, Entity* target, const std::vector<ServicePanelCell>& cells);
// A new unit panel for the unit in place of the open action panel (from the screen's origin or
// the pointer), its info area filled, its one tab holding the unit's icons and cargo, the kept
// scrolls and the last tab restored; its clicks go back to the unit by its id.
void ShowUnitPanel(Entity* unit, const UnitPanelContents& contents);

}  // namespace kvz
