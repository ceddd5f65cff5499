// The scrap collector: see unit_magpie.h.
#include "units/classes/unit_magpie.h"

#include <algorithm>

#include "ai/ai_services.h"
#include "base/log_manager.h"
#include "economy/economy_install.h"
#include "entities/action_buffer.h"
#include "entities/entity_class_table.h"
#include "entities/entity_panels.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/unit_actions.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "net/game_server_services.h"
#include "render/const_anim.h"
#include "ui/ui_services.h"
#include "units/fire_blocks.h"
#include "units/move_grid.h"
#include "world/grid.h"

namespace kvz {
namespace {

// Runs scrap collection as a timed take from one heap. A click, a buffered order, a network
// command or the computer player's special command leads to StartTakeScrap, which picks the heap,
// and StartTake, which spends the action points, marks the unit busy and sets the phase times.
// Later updates step those phases through UpdateScrapAction, which has TakeScrap make the
// transfer, while Update poses hull, tower and arm from the same sample. The target field tells
// whether a take is running, and scrapList holds the result of the last search, so it can lag
// behind the world.
constexpr int32_t kTakeActionPoints = 20;
constexpr float kScrapReach = 80.0f;
constexpr int32_t kSearchHalfSide = 151;
constexpr int kMaxCandidates = 768;
constexpr float kMinWorkTime = 2.5f;
constexpr int32_t kBeamKind = 9;
constexpr uint32_t kTakeBeamColour = 0x8080C0FFu;

bool NoFreeEntities(const Entity*) { return false; }

void DockPanel() {
  if (Ui().ActionPanelOpen()) Ui().ActionPanelShowDocked(false);
}

}  // namespace

// ---------------------------------------------------------------- the scrap list

int32_t UnitMagpie::FindScrapTargets() {
  if (scrapList == nullptr) {
    scrapList = std::make_unique<TAIUnitList>();
  } else {
    scrapList->clear();
  }
  // The list is already emptied here, so a unit with 19 points is left with no targets instead of
  // old ones: CanTakeScrap then refuses and the continuous collection ends.
  if (state->actionPoints < kTakeActionPoints) return 0;
  const int32_t x = state->position[0];
  const int32_t z = state->position[2];
  Entity* found[kMaxCandidates];
  // This square search is coarse; the loop below narrows it to scrap within reach. A heap at
  // footprint distance 100 may be found here but is dropped there.
  const int n = CollectGridEntities(x - kSearchHalfSide, z - kSearchHalfSide, x + kSearchHalfSide, z + kSearchHalfSide,
                                    this, NoFreeEntities, found, kMaxCandidates);
  const float here[3] = {static_cast<float>(x), static_cast<float>(state->position[1]), static_cast<float>(z)};
  LogTai("\n Scrap for collect ... ");
  for (int k = 0; k < n; ++k) {
    Entity* heap = found[k];
    if (heap->TypeCode() != kTypeScrap || heap->FootprintDistance(here, true) > kScrapReach) continue;
    scrapList->add(heap);
    LogTai("\n\t\t%s", heap->TemplateName());
  }
  return scrapList->count();
}

// Answers from the last search without measuring again, and refuses before the first search, when
// there is no list yet.
bool UnitMagpie::CanTakeScrap(Entity* target) { return scrapList != nullptr && scrapList->contains(target); }

// ---------------------------------------------------------------- the take

void UnitMagpie::ApplyClassNetCommand(int32_t command, int32_t argument) {
  if (command != kTakeScrapNetCommand) {
    TurretVehicle::ApplyClassNetCommand(command, argument);
    return;
  }
  // Another computer's take: it is not announced again.
  applyingNetCommand_ = true;
  StartTakeScrap(static_cast<EntityID>(argument));
  applyingNetCommand_ = false;
}

void UnitMagpie::TakeScrapFrom(Entity* heap) {
  if (heap != nullptr) StartTakeScrap(heap->Id());
}

void UnitMagpie::StartTakeScrap(EntityID heapId) {
  Entity* heap = nullptr;
  // In this mode heapId is ignored, which is why callers may pass kNoEntity. Null list entries are
  // skipped, and each heap leaves the list as it is taken.
  if (autoCollect) {
    // The continuous collection takes the list's heaps in turn and ends with the list.
    while (heap == nullptr && scrapList != nullptr && scrapList->count() > 0) {
      heap = scrapList->get(0);
      scrapList->remove_at(0);
    }
    if (heap == nullptr) {
      autoCollect = false;
      return;
    }
  } else {
    heap = GetEntityTable().FindEntity(heapId);
    if (heap == nullptr) return;
  }
  StartTake(*heap, !applyingNetCommand_);
}

void UnitMagpie::StartTake(Entity& heap, bool announce) {
  // The announcement goes out from the computer that runs this unit, and not for a take that
  // itself came in as a network command, or the command would echo.
  if (announce && IsNetworkGameRunning() && computerRunHere) {
    Server().EntityCommand(Id(), kTakeScrapNetCommand, static_cast<int32_t>(heap.Id()));
  }
  // Both fields get the id, but target is reset when the take ends while targetId keeps its value.
  target = targetId = heap.Id();
  state->flags |= kStateBusy;
  const float h = take.Aim(*this, heap.state->floatPosition);
  // The cost is paid at the start, not at the transfer, and the result is held at zero or above.
  state->actionPoints = std::max(0, state->actionPoints - kTakeActionPoints);
  const PlayerRecord* owner = GetGameState().Player(Owner());
  // An unknown owner counts as speed 0, and the clamp keeps the index inside the four table
  // entries.
  const float T = UnitSpeedTimeFactor[std::clamp(owner ? owner->unitSpeed : 0, 0, 3)];
  // The value from Aim scales the first and last phases alike: with h = 0.5 and T = 2 the four
  // times are 1, 0, 2 and 1.
  take.durations[0] = h * T;
  take.durations[1] = 0.0f;
  take.durations[2] = T;
  take.durations[3] = h * T;
}

int32_t UnitMagpie::UpdateScrapAction(float now, MotionSample& sample) {
  // Idle: a new take may be started here, but -1 is still returned, so the base update runs this
  // frame and the phases begin stepping on the next one. The fresh search lets the continuous
  // collection pick up heaps that have since come into reach.
  if (target == kNoEntity) {
    if (autoCollect) {
      FindScrapTargets();
      StartTakeScrap(kNoEntity);
    }
    return -1;
  }
  state->flags |= kStateBusy;
  const EntityID heap = targetId;
  // The finishing frame also returns 0, so Update can still apply its last pose. Clearing target
  // is what lets the next call start another heap.
  if (take.Step(now, sample, [&] { TakeScrap(now, heap); })) {
    state->flags &= ~static_cast<uint32_t>(kStateBusy);
    GetGameState().frameFlags |= kFrameFlagRefreshSelection;
    target = kNoEntity;
  }
  return 0;
}

void UnitMagpie::TakeScrap(float, EntityID heapId) {
  Entity* heap = GetEntityTable().FindEntity(heapId);
  if (heap == nullptr) return;
  ScrapResources taken;
  if (!heap->TakeScrapResources(taken, 1000000)) heap->TakeDamage(123456789, nullptr);
  if (PlayerRecord* owner = GetGameState().Player(Owner())) {
    owner->stocks[kResourceSteel] += static_cast<float>(taken.steel);
    owner->stocks[kResourceHighSteel] += static_cast<float>(taken.highSteel);
    owner->stocks[kResourceEnergy] += static_cast<float>(taken.energy);
    owner->stocks[kResourceWater] += static_cast<float>(taken.water);
  }
  // The collector's own share of the energy never takes it past its maximum.
  const int32_t maximum = std::max(state->energy, state->maxEnergy);
  // Integer division gives a tenth, rounded down: with energy 95 of 100 and 80 taken, 103 is cut
  // to 100. A unit already above its maximum keeps its value.
  state->energy = std::min(maximum, state->energy + taken.energy / 10);
  // Stretches the work phase to at least 2.5 when the speed factor made it shorter.
  take.durations[2] = std::max(take.durations[2], kMinWorkTime);
  // The stocks are already credited, so a unit without a model loses just the beams.
  if (state->model == nullptr) return;
  SetNodeEmitterByName("_beam1", true);
  SetNodeEmitterByName("_beam2", true);
  RayEnd to;
  to.point[0] = heap->state->floatPosition[0];
  to.point[1] = heap->state->floatPosition[1];
  to.point[2] = heap->state->floatPosition[2];
  DrawFireRay(NodeRayEnd(*this, "_beam1"), to, kBeamKind, kTakeBeamColour, 2.25f, 1.0f, 1.0f, 1.0f);
  DrawFireRay(NodeRayEnd(*this, "_beam2"), to, kBeamKind, kTakeBeamColour, 2.25f, 50.0f, 1.0f, 1.0f);
  Entity* building = ProgramEconomy().EnergyNetNearestBuilding(Owner(), state->position[0], state->position[2], -1);
  if (building == nullptr || building->state->model == nullptr || !PerceivedByLocalTeam(this) ||
      state->presence == 0) {
    return;
  }
  DrawFireRay(NodeRayEnd(*building, "target"), NodeRayEnd(*this, "_beam3"), kBeamKind, PlayerBeamColour(Owner()), 3.25f,
              64.0f, 1.0f, 1.2f);
}

// ---------------------------------------------------------------- model and frame

void UnitMagpie::BindModelNodes() {
  arm_node = state->model ? state->model->find_node("arm") : -1;
  TurretVehicle::BindModelNodes();
}

int UnitMagpie::InitModels() {
  BindModelNodes();
  state->flags &= ~0x100u;
  return TurretVehicle::InitModels();
}

int UnitMagpie::Update(float gameTime) {
  MotionSample pose;
  if (UpdateScrapAction(gameTime, pose) == -1) return TurretVehicle::Update(gameTime);
  AlignToTerrain(state->floatPosition[0], state->floatPosition[2], pose.yaw, true);
  TurnTower(pose.turret_yaw);
  // The arm moves out to 2 and back over the work phase.
  const float t = pose.fraction;
  // Phase 3 is timed by durations[2]. At t = 0.25 the shift is 1, at 0.5 it is 2 and at 1 it is 0
  // again; in other phases the arm rests at 0.
  SetNodeMatrix(*this, arm_node, ShiftedMatrix(pose.phase == 3.0f ? 4.0f * std::min(t, 1.0f - t) : 0.0f, 0.0f));
  AfterAttackStep(gameTime);
  return 0;
}

// ---------------------------------------------------------------- orders

void UnitMagpie::BuildActionList() {
  ClearActionLists();
  AddCommandAction(kActionMove);
  AddCommandAction(kActionEmptyCell);
  AddSpecialAction(kActionGetIn);
  AddSpecialAction(kActionTakeScrap);
}

void UnitMagpie::OpenActionPanel() {
  if (GetGameState().selectionHead != this) {
    TurretVehicle::OpenActionPanel();
    return;
  }
  // Searching before the panel is shown gives later clicks a current list to be checked against.
  FindScrapTargets();
  ShowUnitPanel(false, true);
}

void UnitMagpie::ExecuteAction(int32_t actionId) {
  UseSharedMoveBuffers();
  // The base sets the take's command mode with the others and docks the panel.
  UnitBase::ExecuteAction(actionId);
  UsePlayerMoveBuffers();
}

int32_t UnitMagpie::ExecuteCommandOnTarget(Entity* clicked) {
  UseSharedMoveBuffers();
  const int32_t command = GetCommandForTarget(clicked);
  if (command != kTargetTakeScrap) return UnitBase::ExecuteCommandOnTarget(clicked);
  if (clicked == this) {
    autoCollect = true;
    StartTakeScrap(kNoEntity);
  } else if (CanTakeScrap(clicked)) {
    if ((state->flags & kStateBusy) != 0) {
      AddActionCommand(kTakeScrapOrder, 0, 0, clicked->Id(), 0);
    } else {
      StartTakeScrap(clicked->Id());
    }
  } else {
    // A heap that is not listed starts nothing and leaves the panel undocked.
    UsePlayerMoveBuffers();
    return command;
  }
  DockPanel();
  UsePlayerMoveBuffers();
  return command;
}

void UnitMagpie::ProcessOrders(float gameTime) {
  if ((state->flags & kStateBusy) != 0 || orders.count == 0) return;
  const ActionCommand* head = GetActionCommand(0);
  if (head == nullptr || head->command != kTakeScrapOrder) {
    UnitBase::ProcessOrders(gameTime);
    return;
  }
  const EntityID heap = head->object;
  LogGeneral("Taking buffered scrap (%08x)....\n", heap);
  if (GetEntityTable().FindEntity(heap) != nullptr) {
    LogGeneral("....buffered scrap taken\n");
    StartTakeScrap(heap);
  }
  // The order is removed even when its heap has vanished, otherwise it would block the orders
  // behind it.
  RemoveActionCommand(0);
}

int32_t UnitMagpie::RTCommandSpecial() {
  FindScrapTargets();
  tactical_state = 0;
  // The old command is cleared first, so finding no heap leaves none set and returns 0; 1 means a
  // take was requested.
  PlayerCommands().ClearCommand(Owner());
  Entity* first = scrapList->count() > 0 ? scrapList->get(0) : nullptr;
  if (first == nullptr) return 0;
  PlayerCommands().SetCommand(Owner(), kCommandWorkAction);
  TakeScrapFrom(first);
  return 1;
}

}  // namespace kvz
