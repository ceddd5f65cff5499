// What the application shell, the game tick and the rules of play ask of the user interface: the
// start-up text look-ups, the main menu, the window manager's tick and pointer, the mission
// windows, the message lists, the event messages, the bottom bar with its turn timer and resource
// counters, the unit panel's slots, the selection and the chat recipients. The interface
// implements it (interface_services.h); the interface's own code and the screens call the window
// manager and the mission frame directly.
// The saves ask it too: the save slots' names and the main menu given up for a loaded game. The
// entities, units and buildings ask it for their hint windows, the unit and service panels, a
// click's selection, the quick icons, the event messages placed in the world and the cheat's
// fake-times factor.
#pragma once

#include <cstdint>
#include <vector>

#include "base/service_seam.h"

namespace kvz {

class Entity;
class Widget;
struct ServicePanelCell;
struct UnitPanelContents;

// The HUD windows that the game core opens and closes; the interface keeps each in its slot of
// HudPanels while it is open.
enum class HudWindow : int32_t {
  kBottomBar = 0,
  kPointerIcon = 1,
  kEventMessagePanel = 2,
  kQuickIconsPanel = 3,
  kAutoMoveDialog = 4,
  kPathPointMenu = 5,  // the path action menu, an IconGrid
  kActionPanel = 6,
  kPopupDialog = 7,    // the game's pop-up dialog
};

// A screen rectangle in pixels.
struct HudRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// The four edge unit lists, by the screen edge they run along.
enum EdgeListId : int32_t {
  kEdgeRight = 0,
  kEdgeLeft = 1,
  kEdgeBottom = 2,
  kEdgeTop = 3,
};

// The message lists a mission shows text lines in.
enum class MessageListId : int32_t {
  kGame = 0,            // the game messages (12 lines at the top left)
  kComputerPlayers = 1,  // the computer players' status lines
  kNetwork = 2,          // the network and status messages
};

class UiServices {
 public:
  virtual ~UiServices() = default;

  // The main menu shown (the way back to it from a mission or a game's end).
  virtual void ShowMainMenu() = 0;
  // The main menu's page given up without deleting it (a game load may come from inside one of
  // its callbacks), as every mission start does.
  virtual void ForgetMainMenu() = 0;
  // A save slot's name file: the scenario (or mission) with the date and time.
  virtual void WriteSaveSlotName(const char* slotFolder) = 0;
  // The interface skin of that name becomes the current one (a scenario's set_skin).
  virtual void SelectSkin(const char* name) = 0;

  // The window manager.
  virtual void WindowManagerTick(float realTime) = 0;
  virtual void CloseAllWindows() = 0;
  virtual void ShowPointer(bool show) = 0;
  // The briefing flag: while set the interface windows are neither drawn nor given input.
  virtual void SetInterfaceSuppressed(bool on) = 0;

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
  // EventMessagePanel::ExpireMessages at a game time, when the panel exists.
  virtual void ExpireEventMessages(float gameTime) = 0;
  // The unit panel rebuilt after the selection changed, when it exists: for the first selected
  // entity when the panel shows it (or, while the panel is visible, when it is a building),
  // else for the entity the panel remembers; docked away when there is none. A visible panel
  // stays where it was and visible.
  virtual void ReopenActionPanel(Entity* firstSelected) = 0;
  // The bottom bar: whether it exists (a mission's interface is up), showing or hiding it.
  virtual bool HasBottomBar() = 0;
  virtual void ShowBottomBar(bool show) = 0;
  // Its turn timer: TurnTimer::Start, TurnTimer::GetRemaining (whole seconds),
  // TurnTimer::SetActive.
  virtual void TurnTimerStart(int32_t seconds) = 0;
  virtual int32_t TurnTimerRemaining() = 0;
  virtual void TurnTimerSetActive(bool active) = 0;
  // TurnTimer::Update: the timer catches up with the time that passed.
  virtual void TurnTimerUpdate() = 0;
  // The unit panel's slots: ActionPanel::SetInfoText (index 0-15), ActionPanel::SetInfoValue
  // (index 0-31).
  virtual void SetPanelInfoText(int32_t index, const char* text) = 0;
  virtual void SetPanelInfoValue(int32_t index, int32_t value) = 0;
  // DeselectAll: the selection emptied.
  virtual void DeselectAll() = 0;
  // ChatWindow::RefreshRecipients and SetupChatWindow::RefreshRecipients.
  virtual void RefreshChatRecipients() = 0;
  // A chat line that came from player (its net number): ChatWindow::AddLine.
  virtual void ShowChatLine(const char* text, int player) = 0;
  // The network mission start's setup chat window: made, added as a window and hidden (an open
  // one is closed first).
  virtual void CreateSetupChatWindow() = 0;

  // ------------------------------------------------------------ pointer and capture
  // The window manager's pointer position in screen pixels, whether it is over a window, whether
  // a widget holds the mouse capture, the cursor slot (0 default, 3 the move cursor) and the
  // height of the current cursor image (0 without a cursor): where the world's labels go beside
  // the pointer.
  virtual void GetPointerPos(int32_t& x, int32_t& y) = 0;
  virtual bool PointerOverWindow() = 0;
  virtual bool MouseCaptured() = 0;
  virtual int32_t GetCursorType() = 0;
  virtual int32_t GetCursorHeight() = 0;

  // ------------------------------------------------------------ HUD windows
  virtual bool IsHudWindowOpen(HudWindow window) = 0;
  // Open and shown (Widget::Show).
  virtual bool IsHudWindowVisible(HudWindow window) = 0;
  // Creates the window over the rectangle (the bottom bar, the pointer icon and the event
  // message panel lay themselves out; the path action menu is an IconGrid of right x bottom
  // cells), gives it style 0, adds it to the window manager and keeps it in its slot. An open
  // window of the kind is closed first.
  virtual void OpenHudWindow(HudWindow window, const HudRect& rect) = 0;
  // Removes the window from the window manager, deletes it and clears its slot; nothing when it
  // is not open.
  virtual void CloseHudWindow(HudWindow window) = 0;
  virtual void SendHudWindowToBack(HudWindow window) = 0;
  virtual void BringHudWindowToFront(HudWindow window) = 0;
  virtual void GetHudWindowSize(HudWindow window, int32_t& width, int32_t& height) = 0;
  virtual void MoveHudWindow(HudWindow window, int32_t left, int32_t top) = 0;
  // The entity's hint window, when it shows one, in front of every window.
  virtual void BringEntityHintToFront(Entity* entity) = 0;
  // WindowManager::RaiseHelpPopups.
  virtual void RaiseHelpPopups() = 0;

  // ------------------------------------------------------------ the bottom bar
  // BottomBar::AddButton of a group (0..2) with its command id, tooltip and help text (null for
  // none) and the command function its press runs.
  virtual void AddBottomBarButton(int32_t group, int32_t commandId, const char* tooltip, const char* help,
                                  int (*command)()) = 0;
  // BottomBar::AddCounter: the ResourceCounter of a ResourceKind with its counter id and texts.
  virtual void AddResourceCounter(int32_t kind, int32_t counterId, const char* tooltip, const char* help) = 0;
  // ResourceCounter::SetValue, and the clearing of its trend state (the low three state bits).
  virtual void SetResourceCounter(int32_t kind, int32_t value, bool warn) = 0;
  virtual void ClearResourceCounterTrend(int32_t kind) = 0;
  // The function the bar's TurnTimer calls when its time has run out.
  virtual void SetTurnTimerExpiry(void (*expired)()) = 0;

  // ------------------------------------------------------------ the path action menu
  // IconGrid::AddIcon of an icon button (icon set and id) at a cell of the open menu, with its
  // tooltip and pressed state; a press runs the command with the icon id.
  virtual void AddIconGridButton(const char* iconSet, int32_t iconId, int32_t column, int32_t row,
                                 const char* tooltip, bool pressed, void (*command)(int32_t iconId)) = 0;

  // ------------------------------------------------------------ the edge unit lists
  // Sends the list to the back of the window list and empties it (EdgeUnitList::Clear).
  virtual void ResetEdgeList(EdgeListId edge) = 0;
  // EdgeUnitList::Offer: a unit at a position along the edge and its squared distance.
  virtual void OfferEdgeUnit(EdgeListId edge, Entity* unit, float position, float distanceSquared) = 0;
  virtual void LayoutEdgeList(EdgeListId edge) = 0;

  // ------------------------------------------------------------ panels and switches
  // ToggleForecastPanel: show (1), only close (0) or toggle (-1) the weather forecast.
  virtual void ToggleForecastPanel(int32_t show) = 0;
  // The cheat that shows every unit in the view.
  virtual bool VisibilityCheat() = 0;

  // ------------------------------------------------------------ camera helpers of the input
  // MoveCameraBehindEntity: a camera flight behind the entity. OrbitCameraAroundEntity: the
  // camera turned about the entity by an angle. AimCameraAtEntity: the pitch and yaw that look
  // at the entity into the outputs, the camera's own where an output is null. CameraZoomStep:
  // the camera point (x, height above ground, z) moved by an amount towards the entity.
  virtual void MoveCameraBehindEntity(Entity* entity, bool useTemplateView) = 0;
  virtual void OrbitCameraAroundEntity(Entity* entity, float angle) = 0;
  virtual void AimCameraAtEntity(Entity* entity, float* pitch, float* yaw) = 0;
  virtual void CameraZoomStep(float amount, Entity* entity, float out[3]) = 0;

  // ------------------------------------------------------------ the mission's HUD at load
  // What the mission loader asks of the interface while a mission loads and unloads.
  // The game map (hidden) and the compass window of a new mission (the bottom bar is the
  // commands').
  virtual void CreateMissionHud() = 0;
  // The four HUD message lists emptied and given their looks (status, game, network, chat).
  virtual void ResetMissionMessageLists() = 0;
  // The hidden chat window and the four edge unit lists, added to the window manager.
  virtual void CreateChatAndEdgeLists() = 0;
  // The game map's zoom (10000: the whole world); nothing without a map.
  virtual void SetGameMapZoom(int32_t zoom) = 0;
  // The window manager's highlight list emptied.
  virtual void ClearHighlights() = 0;

  // ------------------------------------------------------------ what mission events ask
  // WindowManager::SetHighlight of a button id.
  virtual void SetHighlight(int32_t id, bool on) = 0;
  // SelectEntity: the entity alone selected.
  virtual void SelectEntity(Entity* entity) = 0;
  // The mission goals panel closed, and with `show` opened again over the current goal list.
  virtual void ShowGoalsPanel(bool show) = 0;

  // ------------------------------------------------------------ what the entities and units ask
  // An entity's hint window removed from the window manager and deleted; the help window of an
  // entity at the pointer with a text, in front of every window. Entities outlive the window
  // manager at exit: without one the first does nothing and the second opens nothing (null).
  virtual void RemoveEntityWindow(Widget* window) = 0;
  virtual Widget* OpenEntityHint(Entity* entity, const char* text) = 0;
  // The unit (action) panel closed and deleted with its HUD slot cleared; whether it is open and
  // whether it shows the entity; docking it (ActionPanel::ShowDocked's result, 0 without one).
  virtual void CloseActionPanel() = 0;
  virtual bool ActionPanelOpen() = 0;
  virtual bool ActionPanelShows(const Entity* entity) = 0;
  virtual int32_t ActionPanelShowDocked(bool docked) = 0;
  // Replaces an open unit panel by a new one at the pointer for the unit, with its contents; the
  // panel's list and tab clicks come back through UnitPanelListClicked and UnitPanelTabChanged
  // (units/unit_commands.h), and those of a unit's service panel through
  // ServicePanelListClicked (the root's through OnServicePanelList).
  virtual void ShowUnitPanel(Entity* unit, const UnitPanelContents& contents) = 0;
  // A service panel of `entity` for `target` with its cells; closing it; whether it is open.
  virtual void ShowServicePanel(Entity* entity, Entity* target, const std::vector<ServicePanelCell>& cells) = 0;
  virtual void CloseServicePanel() = 0;
  virtual bool ServicePanelOpen() = 0;
  // A click selects an entity, moving the camera to it when `centreCamera` is set. Whether Ctrl
  // toggles it in the selection is read by the selection itself.
  virtual void ClickSelectEntity(bool centreCamera, Entity* entity) = 0;
  // The quick icons panel refreshed, when it exists.
  virtual void RefreshQuickIcons() = 0;
  // EventMessagePanel::AddMessage: an icon message of a type in the right-hand message column,
  // placed at a world point (x, height, z) that a click on it shows, with a second point (or
  // null) that the click joins to the first by a ray; nothing without the panel.
  virtual void AddEventMessageAt(const char* text, int32_t type, const float place[3], const float* place2) = 0;
  // The cheat's fake-times factor (0 off).
  virtual int32_t FakeTimesFactor() = 0;
};

inline UiServices& Ui() { return ServiceSeam<UiServices>::Get(); }
// Installs another implementation in place of the program's own (not owned; tests); null gives
// the program's own back.
inline void InstallUi(UiServices* ui) { ServiceSeam<UiServices>::Install(ui); }

}  // namespace kvz
