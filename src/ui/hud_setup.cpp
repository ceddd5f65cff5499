// The HUD windows of a mission as a whole; see hud_setup.h.
#include "ui/hud_setup.h"

#include <string>

#include "base/text_database.h"
#include "entities/entity.h"
#include "entities/entity_panels.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/unit_template.h"
#include "game/frame_state.h"
#include "game/commands.h"
#include "game/game_state.h"
#include "ui/action_panel.h"
#include "ui/bottom_bar.h"
#include "ui/building_panel_view.h"
#include "ui/chat_window.h"
#include "ui/event_messages.h"
#include "ui/game_map.h"
#include "ui/hud_windows.h"
#include "ui/message_list.h"
#include "ui/quick_icons.h"
#include "ui/unit_panel.h"
#include "ui/window_manager.h"
#include "units/unit_commands.h"
#include "world/grid.h"

namespace kvz {

// Opens, closes, hides and rebuilds the HUD windows of a mission, whose pointers sit in the shared
// slots of GetHudPanels. AddHudWindow closes what a slot holds, stores the new window and gives it
// to the window manager; closing empties the slot first and deletes the window here only when
// RemoveWindow returns nonzero. The turn timer's expiry function is kept apart from the bar, so it
// can be applied to a bar opened later. Unit and service panels are filled from cells their entity
// supplies, and their clicks return through plain callback functions.
void CloseHudWindow(Widget* window) {
  if (window == nullptr) return;
  if (GetWindowManager().RemoveWindow(window, true) != 0) delete window;
}

namespace {

// The new window is already constructed when the old one is closed, as it arrives as an argument.
// The slot is set before AddWindow, so code run from there finds the new window in it. Returning
// the window lets callers chain Show.
template <typename T>
T* AddHudWindow(T*& slot, T* window) {
  CloseHudSlot(slot);
  slot = window;
  GetWindowManager().AddWindow(window);
  return window;
}

// Returns a reference to the stored function pointer, so SetBarTurnTimerExpiry assigns through the
// call. It is null until set.
void (*&BarTimerExpiry())() {
  static void (*expired)() = nullptr;
  return expired;
}

// The callback captures nothing and looks up the stored function only when the timer expires, so a
// later change takes effect and a null function does nothing. Without a bar or a timer there is
// nothing to install.
void ApplyBarTimerExpiry() {
  BottomBar* bar = GetHudPanels().bottomBar;
  if (bar == nullptr || bar->GetTurnTimer() == nullptr) return;
  bar->GetTurnTimer()->SetExpireCallback(
      [](TurnTimer*, void*) {
        if (void (*expired)() = BarTimerExpiry()) expired();
      },
      nullptr);
}

}  // namespace

Widget* HudWindowOf(HudWindow window) {
  HudPanels& hud = GetHudPanels();
  switch (window) {
    case HudWindow::kBottomBar: return hud.bottomBar;
    case HudWindow::kPointerIcon: return hud.pointerIcon;
    case HudWindow::kEventMessagePanel: return hud.eventMessagePanel;
    case HudWindow::kQuickIconsPanel: return hud.quickIconsPanel;
    case HudWindow::kAutoMoveDialog: return hud.autoMoveDialog;
    case HudWindow::kPathPointMenu: return hud.pathPointGrid;
    case HudWindow::kActionPanel: return hud.actionPanel;
    case HudWindow::kPopupDialog: return nullptr;
  }
  // Reached only by a value outside the enumerators, as every case above returns.
  return nullptr;
}

void OpenHudWindowOf(HudWindow window, const HudRect& r) {
  HudPanels& hud = GetHudPanels();
  const WidgetRect rect{r.left, r.top, r.right, r.bottom};
  switch (window) {
    case HudWindow::kBottomBar:
      AddHudWindow(hud.bottomBar, new BottomBar());
      // The callback belongs to the timer of one bar, so it has to be installed again on the new
      // one.
      ApplyBarTimerExpiry();
      break;
    case HudWindow::kPointerIcon: AddHudWindow(hud.pointerIcon, new PointerIcon(rect)); break;
    case HudWindow::kEventMessagePanel: AddHudWindow(hud.eventMessagePanel, new EventMessagePanel()); break;
    case HudWindow::kQuickIconsPanel: AddHudWindow(hud.quickIconsPanel, new QuickIconsPanel(rect)); break;
    case HudWindow::kAutoMoveDialog: AddHudWindow(hud.autoMoveDialog, new AutoMoveDialog(rect)); break;
    case HudWindow::kPathPointMenu: AddHudWindow(hud.pathPointGrid, new IconGrid(r.right, r.bottom)); break;
    case HudWindow::kActionPanel:
    case HudWindow::kPopupDialog: break;
  }
}

// Closing covers the action panel too, although it cannot be opened by kind. A kind that is not
// open is harmless, since CloseHudWindow returns on null.
void CloseHudWindowOf(HudWindow window) {
  HudPanels& hud = GetHudPanels();
  switch (window) {
    case HudWindow::kBottomBar: CloseHudSlot(hud.bottomBar); break;
    case HudWindow::kPointerIcon: CloseHudSlot(hud.pointerIcon); break;
    case HudWindow::kEventMessagePanel: CloseHudSlot(hud.eventMessagePanel); break;
    case HudWindow::kQuickIconsPanel: CloseHudSlot(hud.quickIconsPanel); break;
    case HudWindow::kAutoMoveDialog: CloseHudSlot(hud.autoMoveDialog); break;
    case HudWindow::kPathPointMenu: CloseHudSlot(hud.pathPointGrid); break;
    case HudWindow::kActionPanel: CloseHudSlot(hud.actionPanel); break;
    case HudWindow::kPopupDialog: break;
  }
}

// Stored first, because ApplyBarTimerExpiry installs a callback that reads the stored value.
void SetBarTurnTimerExpiry(void (*expired)()) {
  BarTimerExpiry() = expired;
  ApplyBarTimerExpiry();
}

// The map is given the grid running at this moment, so call this once that grid exists. It starts
// hidden; ToggleGameMapWindow renders the isle textures when it shows the map.
void CreateGameMap() {
  HudPanels& hud = GetHudPanels();
  GameMap* map = AddHudWindow(hud.gameMap, new GameMap(RunningWorldGrid()));
  map->Show(false);
}

void CreateCompass() {
  HudPanels& hud = GetHudPanels();
  AddHudWindow(hud.compass, new Compass())->Show(true);
}

void ToggleForecastPanel(int show) {
  HudPanels& hud = GetHudPanels();
  // Read before the close below, which empties the slot. With -1 an open panel is only closed,
  // with 0 nothing is opened, and a positive value always ends with a fresh panel.
  const bool wasOpen = hud.forecastPanel != nullptr;
  CloseHudSlot(hud.forecastPanel);
  if (show > 0 || (show < 0 && !wasOpen)) AddHudWindow(hud.forecastPanel, new ForecastPanel())->Show(true);
}

void ToggleGameMapWindow() {
  GameMap* map = GetHudPanels().gameMap;
  if (map == nullptr) return;
  FrameState& frame = GetFrameState();
  // While key 56 or 184 is held the call changes nothing, whether the map is shown or hidden.
  if (frame.IsKeyDown(56) || frame.IsKeyDown(184)) return;
  if (map->IsVisible()) {
    map->Show(false);
    return;
  }
  map->Show(true);
  // The isle textures are rendered again at each opening, before the map is brought to the front.
  // Without a running grid this step is skipped.
  if (Grid* grid = RunningWorldGrid()) {
    for (int i = 0; i < grid->isle_count(); ++i) grid->render_isle_texture(i);
  }
  GetWindowManager().BringToFront(map);
}

bool IsGameMapWindowShown() {
  const GameMap* map = GetHudPanels().gameMap;
  return map != nullptr && map->IsVisible();
}

// The windows are hidden but not closed: their slots stay filled, so they can still be shown,
// replaced or closed later.
void HideHudWindows() {
  HudPanels& hud = GetHudPanels();
  HideSlot(hud.forecastPanel);
  HideSlot(hud.compass);
  HideSlot(hud.bottomBar);
  HideSlot(hud.pointerIcon);
  HideSlot(hud.actionPanel);
  HideSlot(hud.eventMessagePanel);
  for (EdgeUnitList* list : hud.edgeLists) HideSlot(list);
  HideSlot(hud.quickIconsPanel);
  HideSlot(hud.goalsPanel);
  HideSlot(hud.autoMoveDialog);
  HideSlot(hud.chatWindow);
  HideSlot(hud.setupChatWindow);
}

// Calling this again replaces the lists and the chat window, since AddHudWindow closes what each
// slot holds.
void CreateMissionHudWindows() {
  HudPanels& hud = GetHudPanels();
  // The lists show: their buttons are hidden until the frame offers them units.
  for (int side = 0; side < 4; ++side) AddHudWindow(hud.edgeLists[side], new EdgeUnitList(side));
  AddHudWindow(hud.chatWindow, new ChatWindow())->Show(false);
}

void CreateSetupChatWindow() { AddHudWindow(GetHudPanels().setupChatWindow, new SetupChatWindow())->Show(false); }

// The bar, the forecast and the map are rebuilt, the action panel is reopened by the selected
// entity, and the remaining windows reload their skin in place. Empty slots are skipped.
void ReloadHudForSkin() {
  HudPanels& hud = GetHudPanels();
  if (hud.bottomBar != nullptr) {
    // Visibility and the timer's state are read before CreateBottomBar replaces the bar, then put
    // onto the new one.
    const bool visible = hud.bottomBar->IsVisible();
    TurnTimer* timer = hud.bottomBar->GetTurnTimer();
    const bool active = timer != nullptr && timer->IsActive();
    const int32_t seconds = timer != nullptr ? timer->GetRemaining() : 0;
    // The game's own bar: its nine command buttons and six resource counters with it.
    CreateBottomBar();
    hud.bottomBar->Show(visible);
    if (TurnTimer* fresh = hud.bottomBar->GetTurnTimer()) {
      // SetActive follows Start so that the saved active state has the last word.
      fresh->Start(seconds);
      fresh->SetActive(active);
    }
  }
  if (hud.actionPanel != nullptr) {
    const bool visible = hud.actionPanel->IsVisible();
    hud.actionPanel->Show(false);
    // The selected entity opens its panel anew, which can change the slot; that is why the slot is
    // tested again below. With nothing selected the old panel stays and gets its visibility back.
    if (Entity* selected = GetGameState().selectionHead) selected->OpenActionPanel();
    if (hud.actionPanel != nullptr) hud.actionPanel->Show(visible);
  }
  if (hud.compass) hud.compass->ReloadSkin();
  if (hud.eventMessagePanel) hud.eventMessagePanel->ReloadSkin();
  if (hud.quickIconsPanel) hud.quickIconsPanel->ReloadSkin();
  if (hud.goalsPanel) hud.goalsPanel->ReloadSkin();
  for (EdgeUnitList* list : hud.edgeLists) {
    if (list) list->ReloadSkin();
  }
  // The first toggle closes the open panel, the second finds none and opens a new one.
  if (hud.forecastPanel != nullptr) {
    ToggleForecastPanel(-1);
    ToggleForecastPanel(-1);
  }
  // The map is replaced and comes back hidden, even if it was shown.
  if (hud.gameMap != nullptr) CreateGameMap();
}

// ---------------------------------------------------------------- entity hooks

namespace {

// For a missing text the result points into `key`, so it is valid only while that string lives
// unchanged.
const char* TextOrKey(const std::string& key) {
  TextDatabase& texts = Texts();
  return texts.Has(key) ? texts.Get(key) : key.c_str();
}

// The cast to ServicePanel holds because ShowServicePanel installs this callback on a panel of
// that class.
void OnServiceList(ActionPanel* panel, int tab, int area, int index, void*) {
  auto* service = static_cast<ServicePanel*>(panel);
  PanelTab* content = panel->GetTab(tab);
  if (content == nullptr) return;
  const IconId action = content->GetIcon(area, index);
  // The panel keeps only the target's id, so the target is looked up afresh on each click.
  Entity* target = GetEntityTable().FindEntity(service->targetId);
  EntityID cargo = kNoEntity;
  // The clicked index also serves as an index into the opener's cargo, whichever area was clicked.
  // Outside the cargo the id stays kNoEntity, and the area is passed along with it.
  if (service->opener != nullptr && index >= 0 && index < static_cast<int>(service->opener->state->cargo.size())) {
    cargo = service->opener->state->cargo[static_cast<size_t>(index)]->Id();
  }
  OnServicePanelList(service->opener, target, static_cast<int32_t>(action), area, cargo);
}

// The icon cells an entity offers, with their texts (looked up, or the key itself when the
// database lacks it) and their bars.
void FillTabCells(PanelTab& tab, const std::vector<ServicePanelCell>& cells) {
  for (const ServicePanelCell& cell : cells) {
    // A cell without a text passes its hint as it stands, with no database lookup.
    if (cell.text.empty()) {
      tab.SetIcon(cell.column, cell.row, static_cast<IconId>(cell.actionId), cell.hint.c_str(), nullptr);
    } else {
      tab.SetIcon(cell.column, cell.row, static_cast<IconId>(cell.actionId), TextOrKey(cell.text), TextOrKey(cell.hint));
    }
    // At most three bars are set whatever the count says: a count of 5 sets bars 0, 1 and 2.
    for (int32_t i = 0; i < cell.barCount && i < 3; ++i) tab.SetCellValue(cell.column, cell.row, i, cell.bars[i]);
  }
}

// The unit panel reaches its unit by id, so a unit destroyed under an open panel is not touched.
Entity* PanelUnit(const ActionPanel* panel) {
  // Null for a negative owner id, so the click and tab handlers must accept a null unit.
  return panel->ownerId >= 0 ? GetEntityTable().FindEntity(static_cast<EntityID>(panel->ownerId)) : nullptr;
}

void OnUnitPanelList(ActionPanel* panel, int tab, int area, int index, void*) {
  UnitPanelListClicked(tab, area, index, PanelUnit(panel));
}

// Reports the new tab together with the scrolls of both its lists, the same kind of values
// ShowUnitPanel restores from its contents.
void OnUnitPanelTab(ActionPanel* panel, void*) {
  const int current = panel->CurrentTab();
  const PanelTab* tab = panel->GetTab(current);
  if (tab == nullptr) return;
  const int32_t scroll[2] = {static_cast<int32_t>(tab->GetScroll(0)), static_cast<int32_t>(tab->GetScroll(1))};
  UnitPanelTabChanged(PanelUnit(panel), current, scroll);
}

}  // namespace

void ShowServicePanel(Entity* entity, Entity* target, const std::vector<ServicePanelCell>& cells) {
  HudPanels& hud = GetHudPanels();
  const WidgetPoint p = GetWindowManager().GetPointerPos();
  // An empty rectangle at the pointer, giving the panel a place but no size.
  auto* panel = new ServicePanel(1, {p.x, p.y, p.x, p.y});
  // The opener and target are set before the panel is added, so they are in place for any click;
  // -1 stands for no target.
  panel->opener = entity;
  panel->targetId = target != nullptr ? static_cast<int32_t>(target->Id()) : -1;
  AddHudWindow(hud.servicePanel, panel);
  auto* tab = new PanelTab();
  FillTabCells(*tab, cells);
  panel->AddTab(tab);
  panel->SetListCallback(OnServiceList, nullptr);
  panel->SelectTab(0);
}

void ShowUnitPanel(Entity* unit, const UnitPanelContents& contents) {
  if (unit == nullptr) return;
  WidgetRect rect{0, 0, 0, 0};
  if (!contents.atScreenOrigin) {
    const WidgetPoint p = GetWindowManager().GetPointerPos();
    rect = {p.x, p.y, p.x, p.y};
  }
  auto* panel = new UnitPanel(0, rect, unit);
  // The template argument is named because the slot holds an ActionPanel pointer while `panel` is
  // a UnitPanel; deduction would find two different types.
  AddHudWindow<ActionPanel>(GetHudPanels().actionPanel, panel);
  // The unit fills the info area now that its panel is the one shown.
  unit->UpdatePanel();
  auto* tab = new PanelTab();
  FillTabCells(*tab, contents.icons);
  // The cargo in the second list: each carried unit's build icon and its info text.
  tab->SetListSize(1, static_cast<uint32_t>(contents.cargo.size()));
  std::string info;
  for (size_t i = 0; i < contents.cargo.size(); ++i) {
    Entity* carried = GetEntityTable().FindEntity(contents.cargo[i]);
    if (carried == nullptr) continue;
    carried->GetInfoText(info);
    // A carried unit without a template gets icon 0.
    const IconId icon = carried->unitTemplate != nullptr ? static_cast<IconId>(carried->unitTemplate->buildActionId) : 0;
    tab->SetListItem(1, static_cast<int>(i), icon, info.empty() ? nullptr : info.c_str(), nullptr);
  }
  panel->AddTab(tab);
  // The scrolls are restored once the lists have their contents.
  tab->SetScroll(contents.scroll[0], 0);
  tab->SetScroll(contents.scroll[1], 1);
  // A kept tab the panel does not have (a loaded game can hold any) shows its one tab rather
  // than empty buttons.
  if (panel->SelectTab(contents.selectedTab) < 0) panel->SelectTab(0);
  // Connected last, so that restoring the scrolls and the tab above is not reported through these
  // callbacks as a player's action.
  panel->SetListCallback(OnUnitPanelList, nullptr);
  panel->SetTabCallback(OnUnitPanelTab, nullptr);
}

void ConnectHudViews() {
  InstallHudBuildingPanelView();
  // The game lists keep the address of the message list, so that object must outlive their use of
  // it.
  GetGameLists().gameMessages = &GameMessages();
}

}  // namespace kvz
