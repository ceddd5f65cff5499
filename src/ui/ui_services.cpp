// The interface service the program runs with; see interface_services.h.
#include "ui/interface_services.h"

#include <cstring>
#include <functional>
#include <utility>

#include "entities/entity.h"
#include "entities/entity_table.h"
#include "entities/unit_template.h"
#include "game/game_constants.h"
#include "game/commands.h"
#include "game/game_state.h"
#include "game/user_paths.h"
#include "net/game_server.h"
#include "ui/action_panel.h"
#include "ui/bottom_bar.h"
#include "ui/camera_control.h"
#include "ui/chat_window.h"
#include "ui/cheat_mode.h"
#include "ui/event_messages.h"
#include "ui/game_map.h"
#include "ui/hud_setup.h"
#include "ui/hud_windows.h"
#include "ui/icon_button.h"
#include "ui/main_menu.h"
#include "ui/menu_callbacks.h"
#include "ui/message_list.h"
#include "ui/quick_icons.h"
#include "ui/selection_orders.h"
#include "ui/window_manager.h"

namespace kvz {
// The kvz:: qualifier matters in this and the similar one-line members below: inside the class the
// member's own name hides the free function, so an unqualified call with the same parameters would
// call the member again without end.
void InterfaceServices::ShowMainMenu() { kvz::ShowMainMenu(); }
void InterfaceServices::ForgetMainMenu() { kvz::ForgetMainMenu(false); }
void InterfaceServices::WriteSaveSlotName(const char* slotFolder) { kvz::WriteSaveSlotName(slotFolder); }
void InterfaceServices::SelectSkin(const char* name) { kvz::SelectSkin(name); }
void InterfaceServices::WindowManagerTick(float realTime) { GetWindowManager().Tick(realTime); }
void InterfaceServices::CloseAllWindows() { GetWindowManager().CloseAllWindows(); }
void InterfaceServices::ShowPointer(bool show) { GetWindowManager().ShowPointer(show); }
void InterfaceServices::SetInterfaceSuppressed(bool on) { GetWindowManager().SetInterfaceSuppressed(on); }
void InterfaceServices::ClosePathActionMenu() { kvz::ClosePathActionMenu(); }
void InterfaceServices::GetPointerPos(int32_t& x, int32_t& y) {
  // The position is fetched once, so x and y belong to the same reading of the pointer.
  const WidgetPoint p = GetWindowManager().GetPointerPos();
  x = p.x;
  y = p.y;
}
bool InterfaceServices::PointerOverWindow() { return GetWindowManager().PointerOverWindow(); }
bool InterfaceServices::MouseCaptured() { return GetWindowManager().Capture() != nullptr; }
int32_t InterfaceServices::GetCursorType() {
  // The default slot until a window manager exists (and once it is gone at exit).
  return WindowManagerExists() ? GetWindowManager().GetCursorType() : 0;
}
void InterfaceServices::RaiseHelpPopups() { GetWindowManager().RaiseHelpPopups(); }
int32_t InterfaceServices::GetCursorHeight() { return GetWindowManager().GetCursorHeight(); }

bool InterfaceServices::IsGameMapWindowShown() { return kvz::IsGameMapWindowShown(); }
void InterfaceServices::ToggleGameMapWindow() { kvz::ToggleGameMapWindow(); }
void InterfaceServices::HideHudWindows() { kvz::HideHudWindows(); }

void InterfaceServices::AddListMessage(MessageListId list, const char* text, bool smallFont) {
  // Only two ids are tested, so kGame and any value outside the enum both end up in the game
  // messages.
  MessageList& target = list == MessageListId::kComputerPlayers ? AIStatusMessages()
                        : list == MessageListId::kNetwork        ? NetMessages()
                                                                 : GameMessages();
  // The three -1 arguments ask for the list's default show time, fade time and colour, and the
  // closing false means no forced scroll.
  target.Add(text, -1.0f, -1.0f, -1, smallFont, false);
}

void InterfaceServices::AddEventMessage(const char* text, int32_t type) {
  // Without the panel the message is dropped, not kept for later. The two null pointers are the
  // world places, which AddEventMessageAt fills in through the same AddMessage.
  if (EventMessagePanel* panel = GetHudPanels().eventMessagePanel) {
    panel->AddMessage(text, static_cast<uint32_t>(type), nullptr, nullptr);
  }
}

void InterfaceServices::ExpireEventMessages(float gameTime) {
  if (EventMessagePanel* panel = GetHudPanels().eventMessagePanel) panel->ExpireMessages(gameTime);
}

void InterfaceServices::ReopenActionPanel(Entity* firstSelected) {
  // A reference to the shared panel slots, so that hud.actionPanel read again further down gives
  // whatever panel the slot holds by then, while the local pointer keeps naming the old one.
  HudPanels& hud = GetHudPanels();
  ActionPanel* panel = hud.actionPanel;
  if (panel == nullptr) return;
  // Visibility and rectangle must be read before anything is opened, because they belong to the
  // old panel and are put onto its successor at the end.
  const bool visible = panel->IsVisible();
  const WidgetRect rect = panel->Rect();
  Entity* shown = nullptr;
  // Decides whom the new panel is for. With a visible panel of unit A, selecting building B gives
  // B, while selecting another unit C falls through to the id branch and gives A again. With a
  // hidden panel even building B is passed over unless the panel already belongs to it.
  if (firstSelected != nullptr &&
      (panel->owner == firstSelected || (visible && firstSelected->Category() == kCategoryBuilding))) {
    shown = firstSelected;
  } else if (panel->ownerId >= 0) {
    // The remembered owner is looked up by id in the entity table, not taken from the owner
    // pointer. A lookup that finds nothing leaves shown null and leads to docking, as a negative
    // id does.
    shown = GetEntityTable().FindEntity(static_cast<EntityID>(panel->ownerId));
  }
  // Opening a panel replaces the one in the slot, so the old pointer is not used past here.
  if (shown != nullptr) {
    // The entity itself opens its panel, since it knows the contents. Doing so fills the HUD slot
    // anew.
    shown->OpenActionPanel();
  } else {
    panel->ShowDocked(false);
  }
  // The slot is tested again because the call above may have changed it. This step also runs after
  // docking, so a panel that was visible gets its old rectangle back and stays shown; a hidden one
  // is left as the branch above made it.
  if (visible && hud.actionPanel != nullptr) {
    hud.actionPanel->SetRect(rect);
    hud.actionPanel->Show(true);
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
  // Returns 0 without a bar as well, so a caller that must tell a missing timer from one with no
  // time left has to ask HasBottomBar first.
  return bar != nullptr ? bar->GetTurnTimer()->GetRemaining() : 0;
}

void InterfaceServices::TurnTimerSetActive(bool active) {
  if (BottomBar* bar = GetHudPanels().bottomBar) bar->GetTurnTimer()->SetActive(active);
}

void InterfaceServices::TurnTimerUpdate() {
  if (BottomBar* bar = GetHudPanels().bottomBar) bar->GetTurnTimer()->Update();
}

void InterfaceServices::SetPanelInfoText(int32_t index, const char* text) {
  if (ActionPanel* panel = GetHudPanels().actionPanel) panel->SetInfoText(index, text);
}

void InterfaceServices::SetPanelInfoValue(int32_t index, int32_t value) {
  if (ActionPanel* panel = GetHudPanels().actionPanel) panel->SetInfoValue(index, value);
}

void InterfaceServices::RefreshChatRecipients() {
  HudPanels& hud = GetHudPanels();
  // The two chat windows exist independently of each other, so each is tested and refreshed by
  // itself.
  if (hud.chatWindow) hud.chatWindow->RefreshRecipients();
  if (hud.setupChatWindow) hud.setupChatWindow->RefreshRecipients();
}

void InterfaceServices::ShowChatLine(const char* text, int player) {
  if (ChatWindow* chat = GetHudPanels().chatWindow) chat->AddLine(text, player);
}

void InterfaceServices::CreateSetupChatWindow() { kvz::CreateSetupChatWindow(); }

// ------------------------------------------------------------ HUD windows
// The members named CloseHudWindow shadow the free function of hud_setup.h, so it is called
// qualified here.

bool InterfaceServices::IsHudWindowOpen(HudWindow window) { return HudWindowOf(window) != nullptr; }

bool InterfaceServices::IsHudWindowVisible(HudWindow window) {
  const Widget* widget = HudWindowOf(window);
  // A window that is open but hidden gives false here, although IsHudWindowOpen gives true for it.
  return widget != nullptr && widget->IsVisible();
}

void InterfaceServices::OpenHudWindow(HudWindow window, const HudRect& rect) { OpenHudWindowOf(window, rect); }
void InterfaceServices::CloseHudWindow(HudWindow window) { CloseHudWindowOf(window); }

void InterfaceServices::SendHudWindowToBack(HudWindow window) {
  if (Widget* widget = HudWindowOf(window)) GetWindowManager().SendToBack(widget);
}

void InterfaceServices::BringHudWindowToFront(HudWindow window) {
  if (Widget* widget = HudWindowOf(window)) GetWindowManager().BringToFront(widget);
}

void InterfaceServices::GetHudWindowSize(HudWindow window, int32_t& width, int32_t& height) {
  // Both outputs are written in either case, 0 by 0 for a window that is not open, so the caller
  // need not initialise them.
  const Widget* widget = HudWindowOf(window);
  width = widget != nullptr ? widget->Rect().Width() : 0;
  height = widget != nullptr ? widget->Rect().Height() : 0;
}

void InterfaceServices::MoveHudWindow(HudWindow window, int32_t left, int32_t top) {
  // MoveBy takes a distance, so the wanted corner is turned into an offset from the present one: a
  // window whose left edge is at 100 and should be at 340 moves by 240.
  if (Widget* widget = HudWindowOf(window)) widget->MoveBy(left - widget->Rect().x0, top - widget->Rect().y0);
}

// ------------------------------------------------------------ command buttons

namespace {

// An icon button whose press runs an action of the game's: the bottom bar's commands and the
// path point menu's.
class ActionIconButton final : public IconButton {
 public:
  explicit ActionIconButton(std::function<void()> action) : action_(std::move(action)) {
    // The click handler is a plain function with a context pointer, here the button itself. The
    // stored address ties the handler to this object, so a copied button would still run the
    // action of the one it was copied from.
    click = {&ActionIconButton::Run, this};
  }

 private:
  static void Run(Widget*, void* self) {
    // The action may close the window that holds the button: it runs from a copy.
    const std::function<void()> action = static_cast<ActionIconButton*>(self)->action_;
    // Calling an empty std::function throws, so a button built without an action does nothing when
    // pressed.
    if (action) action();
  }

  std::function<void()> action_;
};

void SetTexts(Widget& widget, const char* tooltip, const char* help) {
  // A null text leaves the widget's own text untouched, so callers can pass null for a tooltip or
  // help text they do not have.
  if (tooltip != nullptr) widget.SetTooltip(tooltip);
  if (help != nullptr) widget.SetHelpText(help);
}

}  // namespace

void InterfaceServices::AddBottomBarButton(int32_t group, int32_t commandId, const char* tooltip, const char* help,
                                           int (*command)()) {
  BottomBar* bar = GetHudPanels().bottomBar;
  // The bar is checked before the button is allocated, so nothing is left without an owner when
  // there is no bar to take it.
  if (bar == nullptr) return;
  // The function pointer is captured by value because the press comes long after this call has
  // returned. The null test sits inside the lambda, as the lambda itself is never empty, and the
  // command's int result is dropped.
  auto* button = new ActionIconButton([command] {
    if (command != nullptr) command();
  });
  button->SetIcon(static_cast<IconId>(commandId));
  SetTexts(*button, tooltip, help);
  bar->AddButton(group, button);
}

void InterfaceServices::AddIconGridButton(const char* iconSet, int32_t iconId, int32_t column, int32_t row,
                                          const char* tooltip, bool pressed, void (*command)(int32_t iconId)) {
  // The cast gives null both when the menu is not open and when its slot holds some other kind of
  // widget; in either case no button is made.
  auto* grid = dynamic_cast<IconGrid*>(HudWindowOf(HudWindow::kPathPointMenu));
  if (grid == nullptr || iconSet == nullptr) return;
  // The icon id travels with the command, so one command function can serve many buttons and tell
  // by the id which was pressed.
  auto* button = new ActionIconButton([command, iconId] {
    if (command != nullptr) command(iconId);
  });
  // The icon set is looked up in the current skin's directory at this moment, and the icon id then
  // selects the picture within it.
  button->SetTexture(GetUiTexture(GetWindowManager().GetSkinDir(), iconSet, kInterfaceGroup));
  button->SetIcon(static_cast<IconId>(iconId));
  SetTexts(*button, tooltip, nullptr);
  // Or-ing the bit in keeps the flags the button already has.
  if (pressed) button->buttonFlags |= kButtonPressed;
  grid->AddIcon(button, column, row);
}

void InterfaceServices::BringEntityHintToFront(Entity* entity) {
  if (entity != nullptr && entity->hintWindow != nullptr) GetWindowManager().BringToFront(entity->hintWindow);
}

// ------------------------------------------------------------ the bottom bar's counters

namespace {

// The bar's counter of a resource kind: the one showing the kind's counter icon.
ResourceCounter* BarCounter(int32_t kind) {
  BottomBar* bar = GetHudPanels().bottomBar;
  // The kind indexes kResourceCounterIds below, so it is range-checked before the search starts.
  if (bar == nullptr || kind < 0 || kind >= kResourceCount) return nullptr;
  for (int i = 0; i < bar->GetChildCount(); ++i) {
    // The bar's children are of mixed kinds, buttons among them; the cast yields null for those
    // that are not counters and the loop passes over them.
    auto* counter = dynamic_cast<ResourceCounter*>(bar->GetChild(i));
    // A counter does not record its kind, so the icon identifies it. It is found only if
    // AddResourceCounter was given the id that kResourceCounterIds holds for the kind; of two
    // counters with the same icon the first child wins.
    if (counter != nullptr && counter->Icon() == static_cast<IconId>(kResourceCounterIds[kind])) return counter;
  }
  return nullptr;
}

}  // namespace

void InterfaceServices::AddResourceCounter(int32_t, int32_t counterId, const char* tooltip, const char* help) {
  BottomBar* bar = GetHudPanels().bottomBar;
  if (bar == nullptr) return;
  auto* counter = new ResourceCounter();
  // The icon set here is the only link back to the resource kind, whose parameter is unnamed and
  // unused: BarCounter later compares this icon with its table.
  counter->SetIcon(static_cast<IconId>(counterId));
  counter->SetTooltip(tooltip);
  counter->SetHelpText(help);
  bar->AddCounter(counter);
}

void InterfaceServices::SetResourceCounter(int32_t kind, int32_t value, bool warn) {
  // A kind out of range, a missing bar or a kind without a counter all give null, and the value is
  // then dropped; a counter added later does not receive it.
  if (ResourceCounter* counter = BarCounter(kind)) counter->SetValue(value, warn);
}

void InterfaceServices::ClearResourceCounterTrend(int32_t kind) {
  if (ResourceCounter* counter = BarCounter(kind)) counter->SetColorState(kCounterWhite);
}

void InterfaceServices::SetTurnTimerExpiry(void (*expired)()) { SetBarTurnTimerExpiry(expired); }

// ------------------------------------------------------------ edge unit lists and panels

void InterfaceServices::ResetEdgeList(EdgeListId edge) {
  // The id is an index into four slots, and an enum with a fixed underlying type can carry any
  // int32_t, so values outside 0 to 3 are turned away before the array is touched.
  if (edge < 0 || edge >= 4) return;
  if (EdgeUnitList* list = GetHudPanels().edgeLists[edge]) {
    GetWindowManager().SendToBack(list);
    list->Clear();
  }
}

// The list keeps its units by distance alone and places them itself at the layout, so the
// position along the edge is not needed.
void InterfaceServices::OfferEdgeUnit(EdgeListId edge, Entity* unit, float, float distanceSquared) {
  if (edge < 0 || edge >= 4) return;
  // Units offered here add to what the list has gathered since ResetEdgeList emptied it;
  // LayoutEdgeList then places them, so a refresh runs reset, offers, layout.
  if (EdgeUnitList* list = GetHudPanels().edgeLists[edge]) list->Offer(unit, distanceSquared);
}

void InterfaceServices::LayoutEdgeList(EdgeListId edge) {
  if (edge < 0 || edge >= 4) return;
  if (EdgeUnitList* list = GetHudPanels().edgeLists[edge]) list->Layout();
}

void InterfaceServices::ToggleForecastPanel(int32_t show) { kvz::ToggleForecastPanel(show); }

InterfaceServices& Interface() {
  // Constructed at the first call and shared by all callers from then on, so its use does not
  // depend on the order in which global objects are initialised.
  static InterfaceServices services;
  return services;
}

bool InterfaceServices::VisibilityCheat() { return RevealAllUnits(); }
void InterfaceServices::MoveCameraBehindEntity(Entity* entity, bool useTemplateView) {
  kvz::MoveCameraBehindEntity(entity, useTemplateView);
}
void InterfaceServices::OrbitCameraAroundEntity(Entity* entity, float angle) {
  kvz::OrbitCameraAroundEntity(entity, angle);
}
void InterfaceServices::AimCameraAtEntity(Entity* entity, float* pitch, float* yaw) {
  kvz::AimCameraAtEntity(entity, pitch, yaw);
}
void InterfaceServices::CameraZoomStep(float amount, Entity* entity, float out[3]) {
  kvz::CameraZoomStep(amount, entity, out);
}
void InterfaceServices::CreateMissionHud() {
  CreateGameMap();
  CreateCompass();
}
void InterfaceServices::ResetMissionMessageLists() { ConfigureMessageListsForMission(); }
void InterfaceServices::CreateChatAndEdgeLists() { CreateMissionHudWindows(); }
void InterfaceServices::SetGameMapZoom(int32_t zoom) {
  if (GameMap* map = GetHudPanels().gameMap) map->SetZoom(zoom);
}
// Switching off kAllIcons clears every highlight in one call, where SetHighlight below changes a
// single id.
void InterfaceServices::ClearHighlights() { GetWindowManager().SetHighlight(kAllIcons, false); }
void InterfaceServices::SetHighlight(int32_t id, bool on) { GetWindowManager().SetHighlight(static_cast<IconId>(id), on); }
// The false leaves the camera where it is; ClickSelectEntity goes through the same function but
// lets its caller choose.
void InterfaceServices::SelectEntity(Entity* entity) { kvz::SelectEntity(false, entity); }
void InterfaceServices::ShowGoalsPanel(bool show) {
  HudPanels& hud = GetHudPanels();
  // An open panel is closed even when one is to be shown: the slot holds a single pointer, which
  // the assignment below would overwrite, and a new panel is built from the goals as they are now.
  if (hud.goalsPanel != nullptr) CloseHudSlot(hud.goalsPanel);
  if (!show) return;
  hud.goalsPanel = new MissionGoalsPanel();
  GetWindowManager().AddWindow(hud.goalsPanel);
}

// ---------------------------------------------------------------- what the entities and units ask

void InterfaceServices::RemoveEntityWindow(Widget* window) {
  if (WindowManagerExists()) GetWindowManager().RemoveWindow(window, true);
}
Widget* InterfaceServices::OpenEntityHint(Entity* entity, const char* text) {
  return WindowManagerExists() ? kvz::OpenEntityHint(entity, text) : nullptr;
}
void InterfaceServices::CloseActionPanel() { CloseHudSlot(GetHudPanels().actionPanel); }
bool InterfaceServices::ActionPanelOpen() { return GetHudPanels().actionPanel != nullptr; }
bool InterfaceServices::ActionPanelShows(const Entity* entity) {
  const ActionPanel* panel = GetHudPanels().actionPanel;
  // The entity is tested too, because a null entity would otherwise compare equal to a panel whose
  // owner is null and be reported as shown.
  return panel != nullptr && entity != nullptr && panel->owner == entity;
}
int32_t InterfaceServices::ActionPanelShowDocked(bool docked) {
  ActionPanel* panel = GetHudPanels().actionPanel;
  return panel != nullptr ? panel->ShowDocked(docked) : 0;
}
void InterfaceServices::ShowUnitPanel(Entity* unit, const UnitPanelContents& contents) {
  kvz::ShowUnitPanel(unit, contents);
}
void InterfaceServices::ShowServicePanel(Entity* entity, Entity* target, const std::vector<ServicePanelCell>& cells) {
  kvz::ShowServicePanel(entity, target, cells);
}
void InterfaceServices::CloseServicePanel() { CloseHudSlot(GetHudPanels().servicePanel); }
bool InterfaceServices::ServicePanelOpen() { return GetHudPanels().servicePanel != nullptr; }
void InterfaceServices::ClickSelectEntity(bool centreCamera, Entity* entity) {
  kvz::SelectEntity(centreCamera, entity);
}
void InterfaceServices::RefreshQuickIcons() {
  if (QuickIconsPanel* panel = GetHudPanels().quickIconsPanel) panel->Refresh();
}
void InterfaceServices::AddEventMessageAt(const char* text, int32_t type, const float place[3], const float* place2) {
  if (EventMessagePanel* panel = GetHudPanels().eventMessagePanel) {
    panel->AddMessage(text, static_cast<uint32_t>(type), place, place2);
  }
}
int32_t InterfaceServices::FakeTimesFactor() { return FakeTimeFactor(); }

}  // namespace kvz
