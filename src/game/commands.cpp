// The game commands and the bottom bar: see commands.h.
#include "game/commands.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/float_int.h"
#include "base/text_database.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_panels.h"
#include "entities/entity_pass.h"
#include "entities/tai_unit_list.h"
#include "entities/unit_template.h"
#include "game/camera.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "game/group_orders.h"
#include "game/selection.h"
#include "game/turns.h"
#include "game/user_paths.h"
#include "mission/mission_services.h"
#include "net/game_server_services.h"
#include "render/cr_context.h"
#include "ui/ui_services.h"
#include "world/grid.h"

namespace kvz {
namespace {

// The camera of the next/previous unit: this far behind the unit, looking down at 45 degrees.
constexpr float kUnitViewDistance = 32.0f;
// The camera of a recalled digit group.
constexpr float kGroupViewDistance = 44.0f;
// The unit view passes -1 for the height and so keeps the camera's height, while a recalled group
// is shown from this fixed height.
constexpr float kGroupViewHeight = 72.0f;
constexpr float kViewPitch = kCameraPi / 4.0f;
// The home view built from the isle centre stands this high above it.
constexpr float kIsleViewLift = 40.0f;
// Group numbers run from 0 to 9, and the number itself serves as the id of the stored GroupOrder.
constexpr int kDigitGroups = 10;

// The bar's buttons by group, in their order.
constexpr int32_t kGroup0Buttons[] = {kCommandQuickIcons, kCommandEconomyHQ, kCommandRangeDisplay, kCommandPathTool,
                                      kCommandForecast};
constexpr int32_t kGroup2Buttons[] = {kCommandEndTurn};
constexpr int32_t kGroup1Buttons[] = {kCommandNextUnit, kCommandPreviousUnit, kCommandHomeFrontCamera};
// The counters in the bar's order, by ResourceKind.
constexpr int kCounterOrder[] = {kResourceHighSteel, kResourceWater, kResourceSteel,
                                 kResourceEnergy,    kResourceIron,  kResourceAldinium};

// Maps a command id to the function its button runs, or nullptr for an id without one. The
// functions return 1 when they acted and 0 otherwise, but 0 is not always a refusal: a toggle that
// closes its panel returns 0 as well.
int (*CommandFunction(int32_t id))() {
  switch (id) {
    case kCommandEconomyHQ:
      return GoToEconomyHQ;
    case kCommandQuickIcons:
      return ToggleQuickIcons;
    case kCommandRangeDisplay:
      return ToggleRangeDisplay;
    case kCommandPreviousUnit:
      return SelectPreviousUnit;
    case kCommandNextUnit:
      return SelectNextUnit;
    case kCommandEndTurn:
      return EndTurnCommand;
    case kCommandHomeFrontCamera:
      return ToggleHomeFrontCamera;
    case kCommandAutoMoveDialog:
      return ToggleAutoMoveDialog;
    case kCommandPathTool:
      return TogglePathTool;
    case kCommandForecast:
      return ToggleForecastCommand;
    default:
      return nullptr;
  }
}

// The id is checked before it indexes the array, and a negative text index, the initial value of
// every entry, gives nullptr instead of a text lookup.
const char* CommandText(const int32_t (&ids)[kGameCommandIdCount], int32_t command) {
  const int32_t index = command >= 0 && command < kGameCommandIdCount ? ids[command] : -1;
  return index >= 0 ? Texts().GetByIndex(index) : nullptr;
}

// The mission's restriction, then the report to the mission events: false when the command may
// not act.
bool Permitted(int32_t command) {
  // With the restriction on, an empty list blocks every command. A blocked press returns before
  // the report, so the mission events do not hear of it.
  if (GetGameFlags().commandRestriction) {
    const std::vector<int32_t>& allowed = GetGameLists().allowedCommands;
    if (std::find(allowed.begin(), allowed.end(), command) == allowed.end()) return false;
  }
  // The report comes before the command's own checks, so a permitted press counts for the mission
  // even if the command then finds nothing to do, such as ending the turn out of turn.
  Missions().OnButtonPressed(command);
  return true;
}

void CloseActionPanel() {
  Ui().CloseActionPanel();
}

// The unit panel closes, the selected entity's deselection is reported and the selection
// emptied.
void CloseActionPanelAndDeselect() {
  // The order matters: the deselection is reported while selectionHead still points at the entity,
  // and only then is the chain emptied. Only the head is reported, not the rest of the chain.
  CloseActionPanel();
  if (Entity* selected = GetGameState().selectionHead) {
    Missions().OnObjectDeselected(selected);
  }
  ClearSelectionChain();
}

void ClearRangeDisplay() {
  GridClearRangeDisplay();
}

int32_t ScreenHeight() { return Cr().screenHeight; }

// The camera behind an entity against its facing, looking along the facing at 45 degrees; a
// height of -1 keeps the camera's height above ground.
void ViewBehind(const Entity* e, float distance, float height) {
  FrameState& frame = GetFrameState();
  // The mask leaves eight directions of 45 degrees. For facing 2 the angle is pi / 2 and the yaw
  // 0, so at distance 32 the camera point keeps the entity's x and lies 32 below its z; for facing
  // 0 the yaw is pi / 2 and the point lies 32 below its x.
  const float angle = static_cast<float>(e->state->facing & 7) * kCameraPi / 4.0f;
  frame.yaw = kCameraPi / 2.0f - angle;
  frame.pitch = kViewPitch;
  frame.SetCameraTarget(static_cast<float>(e->state->position[0]) - distance * std::cos(angle),
                        static_cast<float>(e->state->position[2]) - distance * std::sin(angle), height);
}

// The owner of the cluster under a world point, -1 where there is none.
int32_t IsleOwnerAt(float x, float z) {
  // Without a running world, off every cluster or on a cluster without tiles the result is -1.
  // Callers must test for a negative value before comparing owners.
  const Grid* grid = RunningWorldGrid();
  if (grid == nullptr) return -1;
  uint32_t gx = 0, gz = 0;
  Grid::world_to_grid(x, z, gx, gz);
  const GridCluster* cluster = grid->get_cluster(gx, gz);
  return cluster != nullptr && cluster->has_tiles() ? cluster->owner : -1;
}

// Decides whether the next/previous round may stop at an entity. With neither filter set any unit
// type passes; the water filter accepts both water types. Both filters together would reject
// everything, which is why SelectUnitInTurn returns early then.
bool IsUnitCandidate(Entity* e, bool air, bool water) {
  if (e->Category() != kCategoryUnit || !e->IsSelectable() || e->state->transpId != kNoEntity) return false;
  const int32_t type = e->UnitTypeOf();
  if (air && type != kAirUnit) return false;
  if (water && type != kWaterUnit && type != kDeepWaterUnit) return false;
  return true;
}

// Both directions walk the same forward round through the player's entity list: next stops at the
// first candidate, previous goes on to the end and keeps the last one. With A, B, C, D and B
// selected the round is C, D, A, so next gives C and previous A. Ctrl limits it to air units, Alt
// to water units.
int SelectUnitInTurn(bool next) {
  GameStateStruct& game = GetGameState();
  PlayerRecord* local = game.LocalPlayer();
  if (local == nullptr) return 0;
  const bool air = CtrlHeld();
  const bool water = AltHeld();
  if (air && water) return 0;
  std::vector<Entity*> list;
  for (Entity* e = local->entityList; e != nullptr; e = e->nextOfOwner) list.push_back(e);
  if (list.empty()) return 0;
  const auto at = std::find(list.begin(), list.end(), game.selectionHead);
  const size_t n = list.size();
  // Starts one past the selected entity; the modulo in the loop wraps the index when that entity
  // is the last. A selection that is not in the local player's list counts as none.
  const size_t start = at == list.end() ? 0 : static_cast<size_t>(at - list.begin()) + 1;
  // The round after the selected entity (the whole list from its head when none is selected).
  const size_t steps = at == list.end() ? n : n - 1;
  Entity* chosen = nullptr;
  for (size_t i = 0; i < steps; ++i) {
    Entity* e = list[(start + i) % n];
    if (!IsUnitCandidate(e, air, water)) continue;
    chosen = e;
    // Leaving out this break is all that makes the search find the previous unit.
    if (next) break;
  }
  if (chosen == nullptr) return 0;
  SelectOnly(chosen);
  ViewBehind(chosen, kUnitViewDistance, -1.0f);
  ResetMouseDrag();
  chosen->OpenActionPanel();
  game.frameFlags |= kFrameFlagRefreshSelection;
  return 1;
}

// The front view: the first of the local entities on a neutral isle, else the last on a foreign
// isle, else the neutral isle's centre. False when there is nothing to look at.
bool BuildFrontView() {
  GameStateStruct& game = GetGameState();
  PlayerRecord* local = game.LocalPlayer();
  if (local == nullptr) return false;
  const Entity* aim = nullptr;
  for (Entity* e = local->entityList; e != nullptr; e = e->nextOfOwner) {
    const int32_t owner =
        IsleOwnerAt(static_cast<float>(e->state->position[0]), static_cast<float>(e->state->position[2]));
    // Entities over no isle or over the player's own isle say nothing about the front, so they
    // never become the aim.
    if (owner < 0 || owner == game.localPlayer) continue;
    aim = e;
    // A neutral isle ends the search at once; on other foreign isles the aim is overwritten by
    // each later entity, which leaves the last one.
    if (owner == kNeutralPlayer) break;
  }
  if (aim != nullptr) {
    ViewBehind(aim, kUnitViewDistance, -1.0f);
    return true;
  }
  float centre[3];
  if (!GetIsleCentre(kNeutralPlayer, centre)) return false;
  GetFrameState().SetCameraTarget(centre[0], centre[2], -1.0f);
  return true;
}

// The home view: at the local economy headquarters, else above the local isle's centre.
bool BuildHomeView() {
  GameStateStruct& game = GetGameState();
  FrameState& frame = GetFrameState();
  if (const Entity* hq = FindEconomyHQ(game.localPlayer)) {
    frame.SetCameraTarget(static_cast<float>(hq->state->position[0]), static_cast<float>(hq->state->position[2]),
                          -1.0f);
    return true;
  }
  float centre[3];
  if (!GetIsleCentre(game.localPlayer, centre)) return false;
  // Starting from the current camera keeps every field of the record that is not set below; only
  // the point is replaced.
  CameraRecord view = frame.SaveCamera();
  view.x = centre[0];
  view.y = centre[1] + kIsleViewLift;
  view.z = centre[2];
  frame.RestoreCamera(view);
  return true;
}

}  // namespace

// -1 marks a command without text, since 0 is a valid index.
CommandTextIds::CommandTextIds() {
  std::fill(std::begin(tooltip), std::end(tooltip), -1);
  std::fill(std::begin(help), std::end(help), -1);
}

CommandTextIds& GetCommandTextIds() {
  static CommandTextIds ids;
  return ids;
}

// One shared pair of views, created on first use. Each is meaningful only while its flag,
// homeCameraSaved or frontCameraSaved, is set.
HomeFrontViews& GetHomeFrontViews() {
  static HomeFrontViews views;
  return views;
}

void OnTurnTimerExpired() { Server().OnTurnTimeExpired(); }

// Builds the bar from nothing: the windows are closed before they are opened, so a repeated call
// replaces the old bar instead of adding to it.
void CreateBottomBar() {
  UiServices& ui = Ui();
  GameFlags& flags = GetGameFlags();
  flags.rangeDisplay = false;
  ui.CloseHudWindow(HudWindow::kBottomBar);
  ui.CloseHudWindow(HudWindow::kPointerIcon);
  ui.OpenHudWindow(HudWindow::kBottomBar, HudRect{});
  ui.OpenHudWindow(HudWindow::kPointerIcon, HudRect{});

  const CommandTextIds& texts = GetCommandTextIds();
  // The lambda takes the id lists by reference to their array type, so the loop knows the length
  // of each and the lists may differ in size.
  auto addButtons = [&](int32_t group, const auto& ids) {
    for (int32_t id : ids) {
      ui.AddBottomBarButton(group, id, CommandText(texts.tooltip, id), CommandText(texts.help, id), CommandFunction(id));
    }
  };
  addButtons(0, kGroup0Buttons);
  // Views saved earlier are forgotten, so the next home/front toggle builds its view anew instead
  // of restoring an old one.
  flags.homeCameraSaved = false;
  flags.frontCameraSaved = false;
  addButtons(2, kGroup2Buttons);
  addButtons(1, kGroup1Buttons);

  for (int kind : kCounterOrder) {
    const char* text = Texts().Get(kResourceNameKeys[kind]);
    ui.AddResourceCounter(kind, kResourceCounterIds[kind], text, text);
  }
  ui.SetTurnTimerExpiry(OnTurnTimerExpired);
  ui.CloseHudWindow(HudWindow::kEventMessagePanel);
  ui.OpenHudWindow(HudWindow::kEventMessagePanel, HudRect{});
}

void UpdateResourceCounters() {
  if (!Ui().HasBottomBar()) return;
  PlayerRecord* local = GetGameState().LocalPlayer();
  if (local == nullptr) return;
  for (int k = 0; k < kResourceCount; ++k) {
    // A reference, so the clamp at the end of the loop changes the player's record and not just
    // the display. The warning and the counter are computed first, from the unclamped value.
    float& stock = local->stocks[k];
    const bool warn = stock < static_cast<float>(Warning_ReserveLow[k][0]);
    Ui().SetResourceCounter(k, TruncToInt(stock), warn);
    // The trend is cleared within 4 of the capacity: with a capacity of 100, from a stock of 96
    // upwards.
    if (stock >= local->capacities[k] - 4.0f) Ui().ClearResourceCounterTrend(k);
    if (stock < 0.0f) stock = 0.0f;
  }
}

// ---------------------------------------------------------------- the commands

int GoToEconomyHQ() {
  if (!Permitted(kCommandEconomyHQ)) return 0;
  GameStateStruct& game = GetGameState();
  // A second press while the headquarters is selected works as a toggle and deselects it.
  if (game.selectionHead != nullptr && game.selectionHead->TypeCode() == kTypeHQEconomyMode) {
    Ui().DeselectAll();
    return 0;
  }
  CloseActionPanel();
  Entity* hq = FindEconomyHQ(game.localPlayer);
  if (hq == nullptr) return 0;
  ClearRangeDisplay();
  SelectOnly(hq);
  hq->OpenActionPanel();
  // Follow mode would keep the camera on the first selected entity, now the headquarters. Clearing
  // the flag directly starts no flight back, unlike ToggleCameraOnSelection.
  GetCameraState().followSelection = false;
  game.frameFlags |= kFrameFlagRefreshSelection;
  return 1;
}

int ToggleQuickIcons() {
  if (!Permitted(kCommandQuickIcons)) return 0;
  UiServices& ui = Ui();
  if (ui.IsHudWindowOpen(HudWindow::kQuickIconsPanel)) {
    ui.CloseHudWindow(HudWindow::kQuickIconsPanel);
    return 0;
  }
  // The action panel, the quick icons and the auto move dialog give way to each other: opening one
  // of the latter two closes the rest and empties the selection.
  CloseActionPanelAndDeselect();
  ui.CloseHudWindow(HudWindow::kAutoMoveDialog);
  const int32_t h = ScreenHeight();
  // Placed from the bottom edge: on a screen 768 high the panel spans y 726 to 734.
  ui.OpenHudWindow(HudWindow::kQuickIconsPanel, HudRect{4, h - 42, 800, h - 34});
  ui.SendHudWindowToBack(HudWindow::kQuickIconsPanel);
  return 1;
}

int ToggleRangeDisplay() {
  if (!Permitted(kCommandRangeDisplay)) return 0;
  GetGameFlags().rangeDisplay = !GetGameFlags().rangeDisplay;
  return 1;
}

int SelectPreviousUnit() { return Permitted(kCommandPreviousUnit) ? SelectUnitInTurn(false) : 0; }
int SelectNextUnit() { return Permitted(kCommandNextUnit) ? SelectUnitInTurn(true) : 0; }

int EndTurnCommand() {
  if (!Permitted(kCommandEndTurn)) return 0;
  // Outside the player's own turn nothing is sent to the server, and a pending end of turn stays
  // pending.
  if (!IsPlayersTurn(GetGameState().localPlayer)) return 0;
  GetGameFlags().endTurnPending = false;
  Server().EndTurn(false, -1);
  return 1;
}

int ToggleHomeFrontCamera() {
  if (!Permitted(kCommandHomeFrontCamera)) return 0;
  // Follow mode has to end first, as it would keep turning the camera to the selected entity.
  if (GetCameraState().followSelection) ToggleCameraOnSelection();
  ResetMouseDrag();
  GameStateStruct& game = GetGameState();
  GameFlags& flags = GetGameFlags();
  FrameState& frame = GetFrameState();
  HomeFrontViews& views = GetHomeFrontViews();
  // The isle under the camera decides the direction, not the view shown last, so a player who
  // scrolled across by hand is still taken to the other side. Over no isle nothing is saved or
  // moved.
  const int32_t owner = IsleOwnerAt(frame.CameraX(), frame.CameraZ());
  if (owner < 0) return 0;
  if (owner == game.localPlayer) {
    // The view being left is saved before the jump. A first press at home stores home and builds a
    // front view; a second press over the foreign isle stores that one and restores home as it was
    // left.
    views.home = frame.SaveCamera();
    flags.homeCameraSaved = true;
    if (flags.frontCameraSaved) {
      frame.RestoreCamera(views.front);
    } else {
      BuildFrontView();
    }
    return 1;
  }
  views.front = frame.SaveCamera();
  flags.frontCameraSaved = true;
  if (flags.homeCameraSaved) {
    frame.RestoreCamera(views.home);
  } else {
    BuildHomeView();
  }
  return 1;
}

int ToggleAutoMoveDialog() {
  if (!Permitted(kCommandAutoMoveDialog)) return 0;
  UiServices& ui = Ui();
  GameOptions& options = GetGameOptions();
  if (ui.IsHudWindowOpen(HudWindow::kAutoMoveDialog)) {
    ui.CloseHudWindow(HudWindow::kAutoMoveDialog);
    options.autoMoveDialogOpen = false;
    return 0;
  }
  // This comes before the turn check, so out of turn the press still closes the panels and empties
  // the selection, though the dialog does not open.
  CloseActionPanelAndDeselect();
  ui.CloseHudWindow(HudWindow::kQuickIconsPanel);
  if (!IsPlayersTurn(GetGameState().localPlayer)) return 0;
  const int32_t h = ScreenHeight();
  // The lower edge, h - 42, is the upper edge of the quick icons panel: on a screen 768 high the
  // dialog spans y 626 to 726.
  ui.OpenHudWindow(HudWindow::kAutoMoveDialog, HudRect{4, h - 142, 132, h - 42});
  options.autoMoveDialogOpen = true;
  return 1;
}

int TogglePathTool() {
  if (!Permitted(kCommandPathTool)) return 0;
  UserPaths& paths = GetUserPaths();
  // Any mode but off counts as on, so a press in the middle of drawing drops the drawn path.
  if (paths.mode != kPathToolOff) {
    DropDrawnUserPath();
  } else {
    paths.mode = kPathToolIdle;
    GameStateStruct& game = GetGameState();
    // Changes a placement mode only if one is active; 0 stays 0.
    if (game.placementMode != 0) game.placementMode = 5;
  }
  Ui().DeselectAll();
  return 1;
}

int ToggleForecastCommand() {
  if (!Permitted(kCommandForecast)) return 0;
  Ui().ToggleForecastPanel(-1);
  return 1;
}

// ---------------------------------------------------------------- digit groups

void SelectUnitGroup(int group, bool store, bool centre) {
  if (group < 0 || group >= kDigitGroups) return;
  GameStateStruct& game = GetGameState();
  PlayerRecord* local = game.LocalPlayer();
  if (local == nullptr || local->groupOrders == nullptr) return;
  GroupOrderList& groups = *local->groupOrders;
  const auto id = static_cast<uint32_t>(group);
  if (store) {
    // The old group goes first so that an id occurs once in the list and FindById cannot return
    // the earlier units.
    groups.RemoveById(id);
    groups.Add(std::make_shared<GroupOrder>(SelectionUnitList(), id));
    return;
  }
  GroupOrder* order = groups.FindById(id);
  // Recalling a digit that was never stored empties the selection, but leaves the panel and the
  // camera alone.
  if (order == nullptr) {
    ClearSelectionChain();
    return;
  }
  ClearSelectionChain();
  for (uint16_t i = 0; i < order->GetUnitCount(); ++i) {
    Entity* unit = order->GetUnit(i);
    if (unit == nullptr || order->GetUnitState(i) != 1) continue;
    // Each unit is pushed in front of the chain, which therefore ends up reversed: stored units A,
    // B, C give C, B, A with C as the head. The chain must have been emptied before the loop.
    unit->nextSelected = game.selectionHead;
    game.selectionHead = unit;
  }
  ClearRangeDisplay();
  CloseActionPanel();
  if (centre) {
    Entity* first = nullptr;
    // The camera goes to the first unit in stored order that is not null, which is usually not the
    // selection head because of the reversal above. If there is none, the camera stays.
    for (uint16_t i = 0; i < order->GetUnitCount() && first == nullptr; ++i) first = order->GetUnit(i);
    if (first != nullptr) {
      ViewBehind(first, kGroupViewDistance, kGroupViewHeight);
      ResetMouseDrag();
    }
  }
}

}  // namespace kvz
