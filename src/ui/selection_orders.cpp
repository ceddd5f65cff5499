// The local player's selection as the interface changes it: selecting one entity (or toggling
// it with Ctrl) with its move range, camera and panel, and emptying the selection with the
// mission event of the entity that was first, its command mode, a pending building placement,
// the move range on the grid, the action panel, and the follow camera's way back.
#include "ui/selection_orders.h"

#include "entities/entity.h"
#include "entities/entity_hooks.h"
#include "entities/entity_state.h"
#include "entities/unit_template.h"
#include "game/camera.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "game/group_orders.h"
#include "game/selection.h"
#include "game/turns.h"
#include "game/user_paths.h"
#include "ui/action_panel.h"
#include "ui/camera_control.h"
#include "ui/hud_setup.h"
#include "ui/interface_services.h"
#include "units/unit_services.h"
#include "world/grid.h"

namespace kvz {
namespace {

constexpr uint32_t kShown = 0x1;

// Water units search their paths on the water.
bool MovesOnWater(const Entity& e) { return e.UnitTypeOf() == kWaterUnit || e.UnitTypeOf() == kDeepWaterUnit; }

void HideMoveRange() {
  const EntityHooks& hooks = GetEntityHooks();
  if (hooks.gridClearRangeDisplay != nullptr) hooks.gridClearRangeDisplay();
}

// The move range of the one selected unit on the grid, with the transporters it can reach and
// the targets it can attack from where it stands.
void ShowMoveRange(Entity& unit) {
  Grid* grid = RunningWorldGrid();
  if (unit.state->transpId != kNoEntity || grid == nullptr) {
    HideMoveRange();
    unit.RefreshAttackableList();
    return;
  }
  UnitServices& units = UnitFramework();
  const bool water = MovesOnWater(unit);
  if (water) units.SetWaterMovementFlag(true);
  units.UseSharedMoveBuffers(unit);
  units.ComputeMoveRange(unit);
  grid->target_marker |= kShown;
  grid->target_position[0] = unit.state->position[0];
  grid->target_position[1] = unit.state->position[2];
  if (water) units.SetWaterMovementFlag(false);
  units.DrawMoveRange(unit, 0);
  grid->selection_marker |= kShown;
  grid->selection_position[0] = unit.state->position[0];
  grid->selection_position[1] = unit.state->position[2];
  units.RTFindTransporters(unit);
  units.UsePlayerMoveBuffers(unit);
  unit.RefreshAttackableList();
}

}  // namespace

void SelectEntity(bool centreCamera, Entity* entity) {
  GameStateStruct& game = GetGameState();
  if (entity == nullptr) entity = game.hoverEntities[0];
  if (entity == nullptr || !entity->IsSelectable() || entity->Owner() != game.localPlayer) {
    Ui().DeselectAll();
    return;
  }
  const bool toggle = CtrlHeld();
  if (Entity* head = game.selectionHead) head->CloseServicePanel();
  CameraState& camera = GetCameraState();
  if (toggle) {
    if (!UnlinkFromSelection(entity)) {
      entity->nextSelected = game.selectionHead;
      game.selectionHead = entity;
    }
  } else {
    SelectOnly(entity);
    if (!camera.followSelection && GetGameOptions().strategicCamera) ToggleCameraOnSelection();
  }
  const bool unit = entity->Category() == kCategoryUnit;
  // A Ctrl click changes the selection only: the range and the camera stay as they are.
  if (!toggle) {
    if (entity->nextSelected == nullptr && GetUserPaths().mode == kPathToolOff && unit &&
        (entity->state->flags & kStateBusy) == 0 && IsPlayersTurn(entity->Owner())) {
      ShowMoveRange(*entity);
    } else {
      HideMoveRange();
    }
  }
  if (!toggle && (centreCamera || camera.followSelection)) {
    camera.flight.hold = true;
    const FrameState& frame = GetFrameState();
    const SavedFollowCamera saved{true, frame.CameraX(), frame.GetCameraHeight(), frame.CameraZ(), frame.yaw,
                                  frame.pitch};
    MoveCameraBehindEntity(entity, unit ? camera.followSelection : false);
    if (camera.followSelection && !camera.followSaved.valid) camera.followSaved = saved;
  }
  entity->OpenActionPanel();
  entity->ClearActionCommands();
  RemoveFromAllGroupOrders(entity);
}

void InterfaceServices::DeselectAll() {
  GameStateStruct& game = GetGameState();
  const EntityHooks& hooks = GetEntityHooks();
  if (Entity* head = game.selectionHead) {
    if (hooks.onObjectDeselected != nullptr) hooks.onObjectDeselected(head);
    head->commandMode = 0;
  }
  game.placementMode = 0;
  ClearSelectionChain();
  if (hooks.gridClearRangeDisplay != nullptr) hooks.gridClearRangeDisplay();
  CameraState& camera = GetCameraState();
  // A narrowed view widens again once nothing is selected.
  if (camera.viewZoom.state != 0) camera.viewZoom.state = 5;
  CloseHudSlot(GetHudPanels().actionPanel);
  if (camera.followSelection && GetGameOptions().strategicCamera) ToggleCameraOnSelection();
}

}  // namespace kvz
