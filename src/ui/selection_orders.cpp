// The local player's selection as the interface changes it: selecting one entity (or toggling
// it with Ctrl) with its move range, camera and panel, and emptying the selection with the
// mission event of the entity that was first, its command mode, a pending building placement,
// the move range on the grid, the action panel, and the follow camera's way back.
#include "ui/selection_orders.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/log_manager.h"
#include "entities/entity.h"
#include "entities/entity_panels.h"
#include "entities/entity_services.h"
#include "entities/entity_state.h"
#include "entities/object_creation.h"
#include "entities/tai_unit_list.h"
#include "entities/unit_template.h"
#include "game/camera.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "game/group_orders.h"
#include "game/mission_frame.h"
#include "game/move_buffers.h"
#include "game/selection.h"
#include "game/turns.h"
#include "game/user_paths.h"
#include "ui/action_panel.h"
#include "ui/camera_control.h"
#include "ui/hud_setup.h"
#include "ui/interface_services.h"
#include "ui/tube_drawing.h"
#include "mission/mission_events.h"
#include "net/game_server.h"
#include "platform/sys.h"
#include "units/unit_base.h"
#include "units/unit_services.h"
#include "world/grid.h"

namespace kvz {
namespace {

// Water units search their paths on the water.
bool MovesOnWater(const Entity& e) { return e.UnitTypeOf() == kWaterUnit || e.UnitTypeOf() == kDeepWaterUnit; }

void HideMoveRange() {
  GridClearRangeDisplay();
}

// A selected unit answers by its state: out of energy (sometimes), badly or lightly hurt, or
// ready; other entities play a sample of their selection sounds.
constexpr int32_t kVoiceLowEnergy = 5;
constexpr int32_t kVoiceReady = 10;
constexpr int32_t kVoiceHurt = 11;
constexpr int32_t kVoiceBadlyHurt = 12;
constexpr int32_t kSilentTypes[] = {20, 34, 29, 25, 32};

float Share(int32_t value, int32_t maximum) {
  return maximum > 0 ? static_cast<float>(value) / static_cast<float>(maximum) : 1.0f;
}

void PlaySelectionVoice(const Entity& entity) {
  EntityServices& services = GetEntityServices();
  if (entity.Category() == kCategoryUnit) {
    if (std::find(std::begin(kSilentTypes), std::end(kSilentTypes), entity.TypeCode()) != std::end(kSilentTypes)) return;
    const EntityState& s = *entity.state;
    const float h = Share(s.health, s.maxHealth), e = Share(s.energy, s.maxEnergy);
    const int r = platform::Rand() % 100;
    int32_t kind = kVoiceReady;
    if (e < 0.2f && r < 40) kind = kVoiceLowEnergy;
    else if (h < 0.2f) kind = kVoiceBadlyHurt;
    else if (h < 0.6f) kind = kVoiceHurt;
    services.PlayUnitVoice(kind, &entity);
    return;
  }
  if (const UnitTemplate* t = entity.unitTemplate) {
    services.PlayRandomSample(t->selectionSamples.samples, static_cast<uint32_t>(t->selectionSamples.count), &entity);
  }
}

constexpr int32_t kMarkerPlayer = 10;
constexpr int32_t kDirectionBits = 0x7;
constexpr int32_t kActionMove = 0;

}  // namespace

int DragDirection(float dx, float dz) {
  constexpr float kTwoPi = 2.0f * kCameraPi;
  float a = std::atan2(dz, dx);
  if (a < 0.0f) a += kTwoPi;
  // The sector is offset by pi/8 of a sector, not by half of one: the directions keep the
  // boundaries players have learnt.
  return static_cast<int>(a * 8.0f / kTwoPi + kCameraPi / 8.0f) & 7;
}

void SpawnMoveTarget(int32_t x, int32_t z) {
  Entity* marker = CreateUnit("move_target", kMarkerPlayer, kNoEntity);
  if (marker == nullptr) return;
  const CameraGroundQuery* ground = GetFrameState().Ground();
  const float h = ground != nullptr ? ground->GetSurfaceHeight(static_cast<float>(x), static_cast<float>(z)) : 0.0f;
  marker->SetPosition(x, z, static_cast<int32_t>(h), true, false);
  marker->SetFacing(platform::Rand() % 8, true);
  InitUnit(marker);
}

void OrderMoveSelected(bool useDirectionDrag) {
  GameStateStruct& game = GetGameState();
  auto* unit = dynamic_cast<UnitBase*>(game.selectionHead);
  if (unit == nullptr) return;
  UnitServices& units = ProgramUnitFramework();
  const bool water = MovesOnWater(*unit);
  units.UseSharedMoveBuffers(*unit);
  if (water) units.SetWaterMovementFlag(true);
  int32_t direction = static_cast<int32_t>(game.previewState & kDirectionBits);
  int32_t x = 0, z = 0;
  if (useDirectionDrag) {
    x = static_cast<int32_t>(game.previewLockPoint[0]);
    z = static_cast<int32_t>(game.previewLockPoint[1]);
  } else {
    x = static_cast<int32_t>(game.pickPosition[0]);
    z = static_cast<int32_t>(game.pickPosition[2]);
    std::unique_ptr<ReachInfo> reach = units.GetReachInfo(*unit, x, z);
    if (reach != nullptr && reach->directions != 0) direction = units.GetArrivalDirection(*unit, x, z);
  }
  LogGeneral("Creating path to (%d, %d) dir = %d\n", x, z, direction);
  FRPath* path = unit->FindPath(x, z, direction);
  if (path != nullptr) {
    unit->ClearActionCommands();
    // The goal goes in as floats, as the unit base reads it back: a plain integer reads back as
    // a point near (0, 0), towards which a unit whose move ended short of its goal would spend
    // its path requests, holding every order queued behind.
    unit->AddActionCommand(kActionMove, MoveOrderValue(static_cast<float>(x)), MoveOrderValue(static_cast<float>(z)),
                           kNoEntity, direction);
    unit->order_retry_count = 0;
    unit->order_retry_time = GetFrameState().GameTime() + 1.0f + static_cast<float>(platform::Rand() % 100) * 0.01f;
  }
  units.UsePlayerMoveBuffers(*unit);
  unit->CloseServicePanel();
  GetGameServer().MoveUnit(unit, path, kNoEntity);  // the call owns the path
  HideMoveRange();
  if (water) units.SetWaterMovementFlag(false);
  SpawnMoveTarget(x, z);
}

bool OrderGroupMove(float x, float z) {
  auto order = std::make_shared<GroupOrder>(SelectionUnitList(), 0);
  uint32_t gx = 0, gz = 0;
  Grid::world_to_grid(x, z, gx, gz);
  order->SetMovePath({GroupRoutePoint{static_cast<int32_t>(gx), static_cast<int32_t>(gz)}}, false, kNoEntity);
  RemoveGroupFromOtherOrders(order.get());
  // The move goes to the command orders, which the frame runs while the commands-pending flag is
  // set. The local player's own group list is no place for it: that list holds the digit-key
  // groups and is never run, so the move never happened, and with the id 0 of digit group 1
  // the key 1 selected the units of an old move and Ctrl+1 replaced the move instead of the group.
  if (!CommandOrderList().Add(std::move(order))) return false;
  AutoMoveFlag() = true;
  return true;
}

void SelectEntity(bool centreCamera, Entity* entity) {
  GameStateStruct& game = GetGameState();
  if (entity == nullptr) entity = game.hoverEntities[0];
  if (entity == nullptr || !entity->IsSelectable() || entity->Owner() != game.localPlayer) {
    Interface().DeselectAll();
    return;
  }
  const bool toggle = CtrlHeld();
  CancelDrawnTube();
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
      entity->RefreshAttackableList();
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
  PlaySelectionVoice(*entity);
  entity->OpenActionPanel();
  entity->ClearActionCommands();
  RemoveFromAllGroupOrders(entity);
  GetMissionEvents().OnObjectSelected(entity);
}

void InterfaceServices::DeselectAll() {
  GameStateStruct& game = GetGameState();
  if (Entity* head = game.selectionHead) {
    GetMissionEvents().OnObjectDeselected(head);
    head->commandMode = 0;
  }
  game.placementMode = 0;
  ClearSelectionChain();
  GridClearRangeDisplay();
  CameraState& camera = GetCameraState();
  // A narrowed view widens again once nothing is selected.
  if (camera.viewZoom.state != 0) camera.viewZoom.state = 5;
  CloseHudSlot(GetHudPanels().actionPanel);
  if (camera.followSelection && GetGameOptions().strategicCamera) ToggleCameraOnSelection();
}

}  // namespace kvz
