// The mission frame and the end-of-mission flight's view and scene. The order of the steps is the
// game's: later steps read what earlier ones made in the same frame (the camera matrices before
// the entity pass, the entity pass before the node effects, the picking before the hover, the
// hover before drawing).
#include "game/mission_frame.h"

#include <cmath>

#include "ai/ai_services.h"
#include "base/float_pi.h"
#include "base/text_database.h"
#include "entities/bullet.h"
#include "entities/combat_math.h"
#include "entities/entity.h"
#include "entities/entity_panels.h"
#include "entities/entity_pass.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/unit_template.h"
#include "game/camera.h"
#include "game/commands.h"
#include "game/edge_lists.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "game/game_tick.h"
#include "game/group_orders.h"
#include "game/node_effects.h"
#include "game/player_tick.h"
#include "game/selection.h"
#include "game/turns.h"
#include "game/user_paths.h"
#include "mission/mission_services.h"
#include "net/game_server_services.h"
#include "net/net_services.h"
#include "render/render_services.h"
#include "render/screen_marks.h"
#include "render/world_services.h"
#include "sound/sound_services.h"
#include "ui/screens/screen_services.h"
#include "ui/ui_services.h"
#include "units/unit_services.h"
#include "world/grid.h"
#include "world/ground_services.h"

namespace kvz {
namespace {

// The turn clock's last minute is announced while it shows more than 58 and at most 60 seconds.
constexpr int32_t kOneMinuteLow = 58;
constexpr int32_t kOneMinuteHigh = 60;
// Bits of the grid's range and preview flags.
constexpr uint32_t kShown = 0x1;
constexpr uint32_t kBlockedOrValid = 0x2;
constexpr int kPreviewDirectionShift = 2;
constexpr uint32_t kPreviewDirectionMask = 0x7u << kPreviewDirectionShift;
// The display word's required arrival direction (bits 13-17, 16 none) and its marker bit.
constexpr int kRequiredDirectionShift = 13;
constexpr uint32_t kNoRequiredDirection = 16;
constexpr uint32_t kDisplayMarker = 1u << 18;
// Bits 3-10 of the preview state word: the arrival directions the cell cannot be reached with.
constexpr int kPreviewStateShift = 3;
constexpr uint32_t kPreviewStateMask = 0xFFu << kPreviewStateShift;
// The auto-move dialog's place, from the bottom of the screen.
constexpr int32_t kAutoMoveLeft = 4;
constexpr int32_t kAutoMoveRight = 132;
constexpr int32_t kAutoMoveTopFromBottom = 142;
constexpr int32_t kAutoMoveBottomFromBottom = 42;

bool IsBusy(const Entity* e) { return (e->state->flags & kStateBusy) != 0; }

bool LocalPlayersTurn() { return IsPlayersTurn(GetGameState().localPlayer); }

// Ships plan their ranges with the water rules.
bool MovesOnWater(const Entity& e) {
  const int32_t type = e.UnitTypeOf();
  return type == kWaterUnit || type == kDeepWaterUnit;
}

// The only selected entity, or null when none or several are selected.
Entity* AloneSelected() {
  Entity* first = GetGameState().selectionHead;
  return first != nullptr && first->nextSelected == nullptr ? first : nullptr;
}

float SurfaceHeight(float x, float z) {
  if (GroundServices* grid = RunningGround()) return grid->get_surface_height(x, z);
  if (const CameraGroundQuery* ground = GetFrameState().Ground()) return ground->GetSurfaceHeight(x, z);
  return 0.0f;
}

// Step 1: the first frame starts the events and, in a game of one computer, the briefing and
// the autosave, for which the clock stands still unless the player has paused already.
void FirstFrame(float gameTime) {
  GameStateStruct& game = GetGameState();
  if (game.firstFrameDone) return;
  game.firstFrameDone = true;
  Missions().StartEvents();
  if (NetworkGameFlag() != 0) return;
  Missions().BriefingStart();
  Missions().BriefingUpdate(gameTime);
  const bool paused = game.paused;
  int32_t seconds = 0;
  if (!paused) {
    seconds = Ui().TurnTimerRemaining();
    SetGameSpeed(0.0f);
  }
  Missions().SaveGame(kAutosaveFolder, 0);
  if (!paused) {
    Ui().TurnTimerStart(seconds);
    SetGameSpeed(1.0f);
  }
}

// Step 5: a held left button locks the move preview on a valid target.
void LockMovePreview(Grid* grid) {
  GameStateStruct& game = GetGameState();
  if (grid == nullptr || !game.previewLockPending || game.previewLock) return;
  if (!GetFrameState().TimerElapsed(0, kPreviewLockHold)) return;
  if ((grid->target_marker & (kShown | kBlockedOrValid)) != (kShown | kBlockedOrValid)) return;
  game.previewLock = true;
  game.previewLockPending = false;
}

}  // namespace

void ShowMoveRange(Entity& unit) {
  Grid* grid = RunningWorldGrid();
  UnitServices& units = UnitFramework();
  if (unit.state->transpId != kNoEntity) {
    if (grid != nullptr) {
      grid->selection_marker &= ~kShown;
      grid->target_marker &= ~kShown;
    }
    return;
  }
  if (MovesOnWater(unit)) units.SetWaterMovementFlag(true);
  units.UseSharedMoveBuffers(unit);
  units.ComputeMoveRange(unit);
  units.SetWaterMovementFlag(false);
  const int32_t x = unit.state->position[0];
  const int32_t z = unit.state->position[2];
  if (grid != nullptr) {
    grid->target_marker |= kShown;
    grid->target_position[0] = x;
    grid->target_position[1] = z;
    units.DrawMoveRange(unit, grid->move_range_texture);
    grid->selection_marker |= kShown;
    grid->selection_position[0] = x;
    grid->selection_position[1] = z;
  }
  units.RTFindTransporters(unit);
  units.UsePlayerMoveBuffers(unit);
  // While a path is drawn the range would cover the path's points.
  if (grid != nullptr && GetUserPaths().mode == kPathDrawing) {
    grid->selection_marker &= ~kShown;
    grid->target_marker &= ~kShown;
  }
}

namespace {

// The attack queued behind a move: repeated at every refresh of the turn while the attacker can
// still pay it and the target still stands; dropped once it cannot.
void RunQueuedAttack() {
  GameStateStruct& game = GetGameState();
  if (!game.queuedAttack || !LocalPlayersTurn()) return;
  Entity* attacker = GetEntityTable().FindEntity(game.queuedAttacker);
  Entity* target = GetEntityTable().FindEntity(game.queuedTarget);
  if (attacker != nullptr && IsBusy(attacker)) return;
  const bool can = attacker != nullptr && target != nullptr && target->state->destructionTime < 0.0f &&
                   attacker->state->actionPoints >= attacker->state->actionPointsPerAttack &&
                   attacker->state->energy >= attacker->state->energyPerAttack;
  if (!can) {
    game.queuedAttack = false;
    return;
  }
  Server().AttackUnit(attacker, target, nullptr);
}

// Step 6: the selection changed: the move range, the panels and the queued attack follow.
void RefreshSelection() {
  GameStateStruct& game = GetGameState();
  if ((game.frameFlags & kFrameFlagRefreshSelection) == 0 || Missions().CameraFxRunning()) return;
  MissionFrameState& fs = GetMissionFrameState();
  fs.lastHovered = kNoEntity;
  game.frameFlags &= ~kFrameFlagRefreshSelection;
  Entity* first = game.selectionHead;
  if (first != nullptr && LocalPlayersTurn() && first->Category() == kCategoryUnit && !IsBusy(first) &&
      AloneSelected() == first) {
    ShowMoveRange(*first);
    first->RefreshAttackableList();
  }
  if (Ui().ServicePanelOpen()) Ui().CloseServicePanel();
  fs.lastHovered = kNoEntity;
  Ui().ReopenActionPanel(first);
  RunQueuedAttack();
}

// Step 7: no range or preview outside the player's turn or while the unit acts.
void HideRangeWhenIdle(Grid* grid) {
  if (grid == nullptr) return;
  const Entity* first = GetGameState().selectionHead;
  if (LocalPlayersTurn() && (first == nullptr || !IsBusy(first))) return;
  grid->selection_marker &= ~kShown;
  grid->target_marker &= ~kShown;
}

// Step 9: each computer player whose side has the turn does one step of its work.
void RunComputerPlayersRealTime() {
  GameStateStruct& game = GetGameState();
  if (game.paused || Missions().BriefingRunning()) return;
  ComputerPlayerServices& ai = ComputerPlayers();
  for (int p = 0; p < kPlayerCount; ++p) {
    const PlayerRecord* record = game.Player(p);
    if (record == nullptr || record->control != kPlayerComputer || !IsPlayersTurn(p)) continue;
    // One work state a frame: a state that waits for the game clock would never end within one.
    if (ai.IsWorking(p)) ai.RunRealTime(p);
  }
}

// Step 11: the free entities are marked on screen again by this frame's drawing.
void ClearFreeEntitiesOnScreen(Grid* grid) {
  if (grid == nullptr) return;
  for (Entity* e : grid->free_entities()) e->state->flags &= ~kStateMarkerDrawn;
}

// Step 15: the ray from the eye through the pointer; where it meets the ground (or water) is the
// mouse ground point and the terrain marker.
// The view the picks are taken from is kept with the pointer (px, py), so that a click before the
// next frame can pick again.
void PickGroundPoint(Grid* grid, int32_t px, int32_t py) {
  GameStateStruct& game = GetGameState();
  MissionFrameState& fs = GetMissionFrameState();
  MissionFrameState::PickView& view = fs.pickView;
  view.pointerX = px;
  view.pointerY = py;
  const CrContext& c = Cr();
  const float fx = c.screenWidth > 0 ? static_cast<float>(px) / static_cast<float>(c.screenWidth) : 0.0f;
  const float fy = c.screenHeight > 0 ? static_cast<float>(py) / static_cast<float>(c.screenHeight) : 0.0f;
  const Vector3 eye = view.eye;
  const Vector3 p = view.corner + view.horizontal * fx + view.vertical * (1.0f - fy);
  Vector3 d = p - eye;
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (length > 0.0f) d = d * (1.0f / length);
  fs.rayDirection = d;
  Vector3 hit;
  if (grid != nullptr && grid->intersect_segment_water(eye, eye + d * kPickRayLength, &hit, 1.0f, nullptr) != 0) {
    game.pickPosition[0] = hit.x;
    game.pickPosition[1] = hit.y;
    game.pickPosition[2] = hit.z;
    game.pointerOnTerrain = true;
    TerrainMarker& m = fs.terrainMarker;
    m.x = static_cast<int32_t>(hit.x);
    m.y = hit.y;
    m.z = static_cast<int32_t>(hit.z - 1.0f);
    uint32_t gx = 0, gz = 0;
    Grid::world_to_grid_int(m.x, m.z, gx, gz);
    m.tileX = gx / 2;
    m.tileZ = gz / 2;
    m.valid = true;
  } else {
    game.pointerOnTerrain = false;
    fs.terrainMarker.valid = false;
  }
}

// Step 17: what a move of the selected unit to the pointed cell would leave it.
void PreviewMove(Grid* grid) {
  GameStateStruct& game = GetGameState();
  if (grid == nullptr) return;
  grid->target_marker &= ~kBlockedOrValid;
  Entity* first = game.selectionHead;
  if (first == nullptr) {
    grid->display_word &= ~kDisplayMarker;
    return;
  }
  if ((grid->selection_marker & kShown) == 0 || (grid->target_marker & kShown) == 0 || !game.pointerOnTerrain ||
      IsBusy(first)) {
    return;
  }
  grid->selection_marker &= ~kBlockedOrValid;
  const int32_t x = game.previewLock ? static_cast<int32_t>(game.previewLockPoint[0])
                                     : static_cast<int32_t>(game.pickPosition[0]);
  const int32_t z = game.previewLock ? static_cast<int32_t>(game.previewLockPoint[1])
                                     : static_cast<int32_t>(game.pickPosition[2]);
  grid->target_position[0] = x;
  grid->target_position[1] = z;
  UnitServices& units = UnitFramework();
  if (MovesOnWater(*first)) units.SetWaterMovementFlag(true);
  units.UseSharedMoveBuffers(*first);
  std::unique_ptr<ReachInfo> reach = units.GetReachInfo(*first, x, z);
  if (reach != nullptr && reach->directions != 0) {
    const int32_t dir = units.GetArrivalDirection(*first, x, z);
    const uint32_t required = (grid->display_word >> kRequiredDirectionShift) & 0x1Fu;
    if (required != kNoRequiredDirection && (required >= 32 || (reach->directions & (1u << required)) == 0)) {
      grid->selection_marker |= kBlockedOrValid;
    }
    // An arrival outside 0..7 (unreachable) has no values to show.
    if (dir >= 0 && dir < kMoveDirections) {
      grid->target_marker = (grid->target_marker & ~kPreviewDirectionMask) | kBlockedOrValid |
                            (static_cast<uint32_t>(dir) << kPreviewDirectionShift);
      grid->preview_values[0] = reach->ap_left[dir];
      grid->preview_values[1] = reach->energy_left[dir];
      grid->preview_values[2] = static_cast<uint16_t>(reach->shots[dir]);
    }
    game.previewState = (game.previewState & ~kPreviewStateMask) |
                        ((~reach->directions & 0xFFu) << kPreviewStateShift);
  }
  units.SetWaterMovementFlag(false);
  units.UsePlayerMoveBuffers(*first);
}

// Step 18: the turn clock's last minute is announced once per turn.
void OneMinuteWarning() {
  GameStateStruct& game = GetGameState();
  if (!game.oneMinuteWarningArmed || !Ui().HasBottomBar()) return;
  const int32_t seconds = Ui().TurnTimerRemaining();
  if (seconds <= kOneMinuteLow || seconds > kOneMinuteHigh) return;
  Ui().AddListMessage(MessageListId::kGame, Texts().Get("war_oneminute"), true);
  Sound().PlayEffect("c001.wav", nullptr, kVoiceFolder, nullptr);
  game.oneMinuteWarningArmed = false;
}

// The entity of this frame's screen points nearest to the pointer (px, py) within the squared
// limit.
Entity* NearestScreenPoint(int32_t px, int32_t py, float limitSquared, const Entity* skipped) {
  Entity* best = nullptr;
  float bestDistance = limitSquared;
  const int n = EntityScreenPointCount();
  for (int i = 0; i < n; ++i) {
    const EntityScreenMark& mark = GetEntityScreenMark(i);
    Entity* entity = EntityOf(mark.entity);
    if (entity == nullptr || entity == skipped) continue;
    const float dx = static_cast<float>(mark.x - px), dy = static_cast<float>(mark.y - py);
    const float d = dx * dx + dy * dy;
    if (d < bestDistance) {
      bestDistance = d;
      best = entity;
    }
  }
  return best;
}

// Step 20: what is under the pointer (px, py), without the lone selected entity and with
// everything.
void PickHoverEntities(Grid* grid, int32_t px, int32_t py) {
  GameStateStruct& game = GetGameState();
  const Vector3 eye = GetMissionFrameState().pickView.eye;
  const Vector3 end = eye + GetMissionFrameState().rayDirection * kPickRayLength;
  const Entity* alone = AloneSelected();
  const Entity* const excluded[1] = {alone};
  float parameter = 0.0f;
  Entity* without = grid != nullptr ? grid->pick_entity(eye, end, &parameter, excluded, alone != nullptr ? 1 : 0)
                                    : nullptr;
  if (without == nullptr) without = NearestScreenPoint(px, py, kHoverPickLimitSquared, alone);
  game.hoverEntities[0] = without;
  Entity* all = grid != nullptr ? grid->pick_entity(eye, end, &parameter, nullptr, 0) : nullptr;
  if (all == nullptr) all = NearestScreenPoint(px, py, kHoverPickLimitSquaredAll, nullptr);
  game.hoverEntities[1] = all;
}

// Step 21: the service panel of the selection for the entity under the pointer; a foreign or
// empty hover closes it after a while.
void HoverServicePanel(float gameTime) {
  GameStateStruct& game = GetGameState();
  MissionFrameState& fs = GetMissionFrameState();
  Entity* first = game.selectionHead;
  if (first == nullptr) {
    fs.lastHovered = kNoEntity;
    return;
  }
  Entity* hover = game.hoverEntities[1];
  const EntityID hoverId = hover != nullptr ? hover->Id() : kNoEntity;
  if (hoverId == fs.lastHovered || Ui().PointerOverWindow()) return;
  if (hover != nullptr && (hover->Owner() == game.localPlayer || first->nextSelected != nullptr)) {
    first->OpenServicePanel(hover);
    fs.lastHovered = hoverId;
    fs.hoverTimeout = kHoverTimeoutIdle;
    return;
  }
  if (fs.hoverTimeout < 0.0f) fs.hoverTimeout = gameTime + kHoverTimeoutSeconds;
  if (gameTime > fs.hoverTimeout) {
    first->CloseServicePanel();
    fs.lastHovered = hoverId;
    fs.hoverTimeout = kHoverTimeoutIdle;
  }
}

// Step 24: the auto-move orders run during the player's turn, with their dialog open.
void RunAutoMove() {
  if (!GetGameOptions().autoMoveDialogOpen && !AutoMoveFlag()) return;
  UiServices& ui = Ui();
  if (!LocalPlayersTurn()) {
    if (ui.IsHudWindowOpen(HudWindow::kAutoMoveDialog)) ToggleAutoMoveDialog();
    AutoMoveFlag() = false;
    return;
  }
  if (!AutoMoveFlag() || CommandOrderList().GetCount() == 0) return;
  if (!ui.IsHudWindowOpen(HudWindow::kAutoMoveDialog)) {
    const int32_t h = Cr().screenHeight;
    ui.OpenHudWindow(HudWindow::kAutoMoveDialog, HudRect{kAutoMoveLeft, h - kAutoMoveTopFromBottom, kAutoMoveRight,
                                                         h - kAutoMoveBottomFromBottom});
  }
  CommandOrderList().Update();
}

// Step 25: the screenshot shows a settled frame: the frame is drawn twice more first.
void TakeScreenshot(Grid* grid) {
  FrameState& frame = GetFrameState();
  if (!frame.screenshotRequest || !frame.applicationActive) return;
  for (int i = 0; i < 2; ++i) {
    if (grid != nullptr) grid->collect_visible();
    ScreenService().DrawGameFrame();
  }
  frame.screenshotRequest = false;
  SaveScreenshot();
}

}  // namespace

MissionFrameState& GetMissionFrameState() {
  static MissionFrameState state;
  return state;
}

void ResetMissionFrame() { GetMissionFrameState() = MissionFrameState(); }

float FrameViewDistance() {
  if (GridServices* grid = RunningGrid()) return static_cast<float>(grid->get_view_distance());
  return static_cast<float>(ViewDistanceSetting());
}

float NearPlaneForHeight(float h) {
  if (h > 20.0f) return 2.0f;
  const float n = 0.1f * h;
  return n > 0.1f ? n : 0.1f;
}

void SetUpFrameCamera(float fieldOfView) {
  FrameState& frame = GetFrameState();
  const CrContext& c = Cr();
  crSetViewport(0, 0, c.screenWidth, c.screenHeight);
  const float h = frame.CameraY() - SurfaceHeight(frame.CameraX(), frame.CameraZ());
  const float aspect =
      c.screenWidth > 0 ? static_cast<float>(c.screenHeight) / static_cast<float>(c.screenWidth) : 0.75f;
  crMatrixMode(kCrSlotProjection);
  crLoadIdentity();
  crPerspective(fieldOfView, aspect, NearPlaneForHeight(h), FrameViewDistance());
  crMatrixMode(kCrSlotWorld);
  crLoadIdentity();
  crMatrixMode(kCrSlotView);
  crLoadIdentity();
  Quaternion rotation;
  if (frame.overrideRotationActive) {
    rotation.Set(frame.overrideRotation[0], frame.overrideRotation[1], frame.overrideRotation[2],
                 frame.overrideRotation[3]);
  } else {
    Quaternion yaw, pitch;
    yaw.FromAxisAngle(Vector3(0.0f, 1.0f, 0.0f), frame.yaw);
    pitch.FromAxisAngle(Vector3(1.0f, 0.0f, 0.0f), frame.pitch);
    rotation = yaw * pitch;
  }
  crRotate(rotation);
  crTranslate(Vector3(-frame.CameraX(), -frame.CameraY(), -frame.CameraZ()));
  crMatrixMode(kCrSlotWorld);
  crUpdateCamera();
  crGetViewFrustum(GetMissionFrameState().frustum);
}

void EndFlightView() { SetUpFrameCamera(kPi / 2.0f); }

void MissionFrame() {
  GameStateStruct& game = GetGameState();
  FrameState& frame = GetFrameState();
  MissionFrameState& fs = GetMissionFrameState();
  Grid* grid = RunningWorldGrid();
  const float gameTime = frame.GameTime();

  FirstFrame(gameTime);
  Ui().ExpireEventMessages(gameTime);
  Missions().SpawnPointGenerate(gameTime);
  UpdateCamera(frame.RealStep());
  LockMovePreview(grid);
  RefreshSelection();
  HideRangeWhenIdle(grid);
  game.weather_frame();
  GetBulletList().Update(gameTime);
  RunComputerPlayersRealTime();
  FillEdgeUnitLists();
  ClearFreeEntitiesOnScreen(grid);
  SetUpFrameCamera(GetCameraState().viewZoom.fieldOfView);

  RunEntityPass(gameTime);
  // A mission that ended in the pass is not drawn any further.
  if (game.appMode != AppMode::Mission) return;
  PlayerTick(gameTime);

  {
    MissionFrameState::PickView& view = fs.pickView;
    crGetNearPlane(view.corner, view.horizontal, view.vertical);
    view.eye = Vector3(frame.CameraX(), frame.CameraY(), frame.CameraZ());
    view.valid = true;
  }
  int32_t px = 0, py = 0;
  Ui().GetPointerPos(px, py);
  PickGroundPoint(grid, px, py);
  UserPathHover(Vector3(frame.CameraX(), frame.CameraY(), frame.CameraZ()), fs.rayDirection);
  PreviewMove(grid);
  OneMinuteWarning();

  UpdateFrameScene(gameTime, true);

  Ui().GetPointerPos(px, py);
  PickHoverEntities(grid, px, py);
  HoverServicePanel(gameTime);
  ScreenService().DrawGameFrame();

  if (LocalPlayersTurn()) GetUserPaths().groups.Update();
  RunAutoMove();
  TakeScreenshot(grid);

  fs.ambientCounter = (fs.ambientCounter + 1) % kAmbientSoundPeriod;
  if (fs.ambientCounter == 0) Sound().UpdateAtmosphere(false);
}

void RepickUnderPointer(int32_t px, int32_t py) {
  const MissionFrameState::PickView& view = GetMissionFrameState().pickView;
  if (!view.valid || GetGameState().appMode != AppMode::Mission) return;
  if (px == view.pointerX && py == view.pointerY) return;
  Grid* grid = RunningWorldGrid();
  PickGroundPoint(grid, px, py);
  PreviewMove(grid);
  PickHoverEntities(grid, px, py);
}

}  // namespace kvz
