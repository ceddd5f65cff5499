// The submarine: its dive, its orders and save keys, and its torpedo and rocket. See unit_orca.h.
#include "units/classes/unit_orca.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/def_grammars.h"
#include "base/def_reader.h"
#include "base/log_manager.h"
#include "base/string_append.h"
#include "entities/bullet.h"
#include "entities/entity_panels.h"
#include "entities/entity_services.h"
#include "entities/entity_state.h"
#include "entities/entity_class_table.h"
#include "entities/entity_table.h"
#include "entities/unit_actions.h"
#include "entities/unit_template.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "game/move_buffers.h"
#include "game/movement_cost.h"
#include "net/game_server_services.h"
#include "platform/sys.h"
#include "units/fire_blocks.h"
#include "units/move_fill.h"
#include "units/move_grid.h"
#include "world/grid.h"

namespace kvz {
namespace {

namespace kw = defkw::object;

constexpr float kHalfPi = 1.5707964f;
// The hull test's grid: the exit grid at the ship pitch, the Orca's point 4 units into its
// middle cell; at most this many other vessels are stamped.
constexpr int kPitch = WaterUnit::kPitch;
constexpr int32_t kHullGridCorner = ExitGrid::kCentre * kPitch + 4;
constexpr int kMaxHullEntities = 768;

bool IsWaterMovement(const Entity* e) {
  const int32_t kind = e->unitTemplate ? e->unitTemplate->movementKind : -1;
  return kind == static_cast<int32_t>(MoveKind::SmallWater) || kind == static_cast<int32_t>(MoveKind::Water);
}

}  // namespace

UnitOrca::UnitOrca() { shotTimePerDistance = 0.02f; }

// ---------------------------------------------------------------- orders

void UnitOrca::BuildActionList() {
  ClearActionLists();
  AddCommandAction(kActionMove);
  AddCommandAction(kActionAttack);
  AddSpecialAction(kActionSubmerge);
  AddSpecialAction(kActionEmerge);
}

void UnitOrca::ExecuteAction(int32_t actionId) {
  UseSharedMoveBuffers();
  const bool submerge = actionId == kActionSubmerge;
  if (submerge || actionId == kActionEmerge) {
    if (submerge ? sub_status == 0 && CanSubmerge() : sub_status == 1 && CanEmerge()) {
      Server().EntityCommand(Id(), kOrcaNetCommand, submerge ? 0 : 1);
      // In a network game the command reaches this computer later; the dive starts here now.
      if (IsNetworkGameRunning()) {
        if (submerge) {
          StartSubmerge();
        } else {
          StartEmerge();
        }
      }
    }
  }
  // The panel docks for every action; the base carries out the others.
  UnitBase::ExecuteAction(actionId);
  UsePlayerMoveBuffers();
}

void UnitOrca::ApplyClassNetCommand(int32_t command, int32_t argument) {
  if (command != kOrcaNetCommand) {
    WaterUnit::ApplyClassNetCommand(command, argument);
  } else if (argument == 0) {
    StartSubmerge();
  } else {
    StartEmerge();
  }
}

bool UnitOrca::CanSubmerge() {
  if (state->actionPoints < Orca_Submerge_ActionPoints || state->energy < Orca_Submerge_EnergyPoints) return false;
  return HullClear(true);
}

bool UnitOrca::CanEmerge() {
  if (state->actionPoints < Orca_Emerge_ActionPoints || state->energy < Orca_Emerge_EnergyPoints) return false;
  return HullClear(false);
}

bool UnitOrca::HullClear(bool submerging) {
  // The exit grid at the ship pitch with the Orca in its middle cell: every way open, then the
  // other vessels' hulls stamped and the Orca's own hull mask laid around each of their cells.
  ExitGrid& grid = GetExitGrid();
  const int32_t cornerX = state->position[0] - kHullGridCorner;
  const int32_t cornerZ = state->position[2] - kHullGridCorner;
  const uint32_t keep = submerging ? 0u : 0xF0u;
  for (uint32_t& word : grid.cells) word = (word & keep) | ExitGrid::kExitBits;
  BuildMoveFootprint(unitTemplate);
  const Grid* world = RunningWorldGrid();
  if (world != nullptr) {
    Entity* found[kMaxHullEntities];
    int count = 0;
    for (Entity* e : world->free_entities()) {
      if (e == nullptr || e == this || count == kMaxHullEntities) continue;
      const bool submergedOrca = e->TypeCode() == kTypeOrca && e->IsSubmerged();
      if (submerging ? !submergedOrca : submergedOrca || !IsWaterMovement(e) || e->Category() < kCategoryBuilding ||
                                            e->Category() > kCategoryObject) {
        continue;
      }
      if (std::find(found, found + count, e) == found + count) found[count++] = e;
    }
    for (int k = 0; k < count; ++k) {
      if (submerging) {
        LogTai("\n %s", found[k]->TemplateName());
        LogTai(" --> %s", found[k]->TemplateName());
      }
      StampFootprint(*found[k], cornerX, cornerZ, kPitch, ExitGrid::kSize, [&](int c, int r) {
        uint32_t& word = grid.at(c, r);
        word = (word & ~0x700u) | (4u << 8);
      });
    }
  }
  ApplyFootprintMask(
      MoveBuffers().move_footprint, ExitGrid::kSize, 0, ExitGrid::kSize - 1,
      [&](int i, int j) { return grid.slopeClass(i, j) == 4; },
      [&](int i, int j, uint8_t axes) { grid.at(i, j) &= ~ExitGrid::kExitBits | (axes & 0xFu); });
  const int gridFacing = (8 - (state->facing & 7)) % 8;
  return (grid.exits(ExitGrid::kCentre, ExitGrid::kCentre) & MoveAxisBit[gridFacing]) != 0;
}

// ---------------------------------------------------------------- the dive

void UnitOrca::StartDive(int32_t kind) {
  state->flags |= kStateBusy;
  dive_state = kind;
  dive_target_height = kind == kEmerging ? kSurfacedHeight : kSubmergedHeight;
  dive_start_time = GetEntityServices().GetGameTime();
  GetEntityServices().PlaySoundAtEntity(kind == kEmerging ? "action_02_emerge.wav" : "action_02_submerge.wav",
                                        nullptr, this);
}

void UnitOrca::StartEmerge() { StartDive(kEmerging); }
void UnitOrca::StartSubmerge() { StartDive(kSubmerging); }

int UnitOrca::Update(float t) {
  EntityState& s = *state;
  if (dive_state == kEmerging || dive_state == kSubmerging) {
    // The hull moves at a steady rate from the height the dive began at, whatever the frame
    // rate, and stops exactly at the other height.
    const bool emerging = dive_state == kEmerging;
    const float from = emerging ? kSubmergedHeight : kSurfacedHeight;
    const float travelled = (t - dive_start_time) * s.speed / 2.5f;
    const float h = emerging ? from + travelled : from - travelled;
    const bool arrived = !(s.speed > 0.0f) || (emerging ? h >= dive_target_height : h <= dive_target_height);
    if (!arrived) {
      s.floatPosition[1] = h;
      s.position[1] = static_cast<int32_t>(h);
    } else {
      s.floatPosition[1] = dive_target_height;
      s.position[1] = static_cast<int32_t>(dive_target_height);
      s.actionPoints -= emerging ? Orca_Emerge_ActionPoints : Orca_Submerge_ActionPoints;
      s.energy -= emerging ? Orca_Emerge_EnergyPoints : Orca_Submerge_EnergyPoints;
      s.flags &= ~static_cast<uint32_t>(kStateBusy);
      dive_state = kNoDive;
      sub_status = emerging ? 0 : 1;
      GetGameState().frameFlags |= kFrameFlagRefreshSelection;
    }
    DestructionProgress progress;
    UpdateDestruction(t, &progress);
    return 0;
  }
  const int result = WaterUnit::Update(t);
  if (sub_status == 1) s.floatPosition[1] = kSubmergedHeight;
  return result;
}

void UnitOrca::RebaseTimes(float now) {
  // A dive saved half-way goes on from where it was, whatever the clock says after the load.
  if (prevTime >= 0.0f && dive_state != kNoDive) dive_start_time += now - prevTime;
  WaterUnit::RebaseTimes(now);
}

int UnitOrca::InitModels() {
  BindModelNodes();
  // The launchers turn toward the target, and the torpedoes and rockets need no line of fire.
  state->flags &= ~static_cast<uint32_t>(kStateFacingSectorFire);
  if (unitTemplate != nullptr) unitTemplate->flags |= kTemplateIndirectFire;
  return WaterUnit::InitModels();
}

// ---------------------------------------------------------------- fire

void UnitOrca::Fire(float, EntityID targetId) {
  Entity* target = GetEntityTable().FindEntity(targetId);
  if (state->model == nullptr || target == nullptr) return;
  const int32_t kind = target->UnitTypeOf();
  const EntityState& s = *state;
  const bool torpedo = kind == 3 || kind == 4;
  const char* muzzle = nullptr;
  const char* launcher = nullptr;
  if (torpedo) {
    const bool side = s.attack_turret_yaw > 0.0f;
    muzzle = side ? "_shot06_torpedo" : "_shot05_torpedo";
    launcher = side ? "_respawn_06_torpedo" : "_respawn_05_torpedo";
  } else {
    const int k = platform::Rand() % 2;
    if (sub_status == 1) {
      muzzle = k == 0 ? "_shot04_rocket1" : "_shot03_rocket2";
    } else {
      muzzle = k == 0 ? "_shot01_rocket1" : "_shot02_rocket2";
    }
    launcher = k == 0 ? "_respawn_01_rocket1" : "_respawn_02_rocket2";
  }
  float m[3];
  float l[3];
  if (!GetNodePosition(muzzle, m) || !GetNodePosition(launcher, l)) return;
  const float yaw = torpedo ? s.attack_target_yaw : s.attack_target_yaw + s.attack_turret_yaw;
  const float pitch = torpedo ? 0.0f : s.attack_pitch;
  LengthenFirePhase(*this, SpawnMuzzleEffect(*this, *target, muzzle, m, yaw, pitch));
  if (torpedo) {
    // The torpedo leaves from the muzzle, level, along the hull.
    LaunchShotRocket(*this, "_torpedo", m, AimedDirection(s.attack_target_yaw, 0.0f), kTorpedoProfile, l);
  } else {
    // The rocket leaves straight up.
    LaunchShotRocket(*this, "_rocket_bighead", l, AimedDirection(yaw, kHalfPi), kBigheadProfile);
  }
}

// ---------------------------------------------------------------- save

void UnitOrca::Save(std::string* file) {
  if (file == nullptr) return;
  WaterUnit::Save(file);
  AppendFormat(*file, "\t%s 0x%02x;\n", ObjectKeyword(kw::kSubStatus), static_cast<unsigned>(sub_status));
  AppendFormat(*file, "\t%s %f %f 0x%02x;\n", ObjectKeyword(kw::kDiveState), static_cast<double>(dive_target_height),
               static_cast<double>(dive_start_time), static_cast<unsigned>(dive_state));
}

void UnitOrca::LoadKey(const DefCommand& command) {
  switch (command.KeywordIndex()) {
    case kw::kSubStatus: {
      const int32_t status = command.Param(0).AsInt();
      if (status != 0 && status != 1) LogGeneral("UnitOrca::LoadKey: sub_status %d is neither 0 nor 1\n", status);
      sub_status = status == 1 ? 1 : 0;
      break;
    }
    case kw::kDiveState: {
      const float target = command.Param(0).AsFloat();
      const float start = command.Param(1).AsFloat();
      const int32_t dive = command.Param(2).AsInt();
      if (!std::isfinite(target) || !std::isfinite(start)) {
        LogGeneral("UnitOrca::LoadKey: dive_state is not a number\n");
        break;
      }
      dive_start_time = start;
      if (dive < kNoDive || dive > kSubmerging) {
        LogGeneral("UnitOrca::LoadKey: dive_state %d is no dive\n", dive);
        dive_state = kNoDive;
      } else {
        dive_state = dive;
      }
      // The dive ends where its kind says, whatever height the file gives.
      dive_target_height = dive_state == kEmerging ? kSurfacedHeight : kSubmergedHeight;
      if (dive_state == kNoDive) dive_target_height = target;
      break;
    }
    default: WaterUnit::LoadKey(command); break;
  }
}

}  // namespace kvz
