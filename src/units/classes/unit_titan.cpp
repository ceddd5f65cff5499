// The carrier: see unit_titan.h.
#include "units/classes/unit_titan.h"

#include <algorithm>
#include <vector>

#include "economy/economy_services.h"
#include "entities/entity_panels.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/unit_template.h"
#include "game/game_constants.h"
#include "net/game_server_services.h"
#include "units/cargo_rules.h"
#include "units/service_acts.h"

namespace kvz {
namespace {

// Tends the aircraft aboard a ship out of the ship's own energy. Update waits until at least a
// second of game time has passed, turns the elapsed time into repair points and energy, and calls
// Repair, Recharge and Upgrade for each carried air unit in need. These acts draw on the same
// state->energy one after another, so an earlier act or aircraft leaves less for the later ones.
// The GetAffordable methods cap each act, and AnnounceServiceAct passes it on for the other
// computers.
const DestructionEffect kTitanDeathRows[] = {
    {"_death01", "ex_destruction_06", "06dd_death_01", 0.08f},
    {"_death05", "ex_destruction_06", "06dd_death_01", 0.10f},
    {"_death02", "ex_destruction_06", "06dd_death_01", 0.15f},
    {"_death04", "ex_destruction_06", "06dd_death_01", 0.18f},
    {"_death03_explo", "ex_destruction_03", "03dd_death_01", 0.22f},
};

// The entity commands that replay the carrier's acts on the other computers.
constexpr int32_t kTitanRepairCommand = 24;
constexpr int32_t kTitanRechargeCommand = 25;
constexpr int32_t kTitanUpgradeCommand = 26;
// Energy per upgrade level granted.
constexpr int32_t kUpgradeLevelCost = 70;
// The service step runs at most once a second of game time.
constexpr float kServiceInterval = 1.0f;

}  // namespace

UnitTitan::UnitTitan() {
  shotTimePerDistance = 0.02f;
  destructionEffects = kTitanDeathRows;
  // Must equal the number of rows in kTitanDeathRows, since the pointer carries no length.
  destructionEffectCount = 5;
}

bool UnitTitan::CanLoad(const UnitTemplate* cargo) {
  return FitsCargoSpace(*this, cargo) && cargo->unitType == kAirUnit;
}

int UnitTitan::Update(float gameTime) {
  // The first update only sets the clock, as last_service_time starts at -1. In a network game the
  // acts are worked out only where computerRunHere is set.
  if (last_service_time > 0.0f && (!IsNetworkGameRunning() || computerRunHere)) {
    const float elapsed = gameTime - last_service_time;
    // Leaves last_service_time alone, so the elapsed time keeps growing; moving the clock here
    // would hold it at one frame's length and the service would never come due.
    if (elapsed < kServiceInterval) return WaterUnit::Update(gameTime);
    // The cast drops the fraction, which is not carried over: at a speed of 5, 1.3 s give 6
    // points.
    const int32_t points = static_cast<int32_t>(elapsed * AirportHarborRepairSpeed);
    const int32_t energy = static_cast<int32_t>(elapsed * AirportHarborRechargeSpeed);
    // The ids first: an act may change nothing of the cargo, but the list is not ours to hold.
    std::vector<EntityID> carried;
    for (const Entity* unit : state->cargo) {
      if (unit != nullptr && unit->UnitTypeOf() == kAirUnit) carried.push_back(unit->Id());
    }
    for (EntityID id : carried) {
      Entity* unit = GetEntityTable().FindEntity(id);
      if (unit == nullptr) continue;
      if (unit->state->health < unit->state->maxHealth) Repair(id, points);
      if (unit->state->energy < unit->state->maxEnergy) Recharge(id, energy);
      // Upgrade ignores the amount and works out the levels itself.
      if (unit->CanUpgradeFurther()) Upgrade(id, -1);
    }
  }
  // Also reached where no service is done, so the time spent there is never charged as one long
  // step later.
  last_service_time = gameTime;
  return WaterUnit::Update(gameTime);
}

int32_t UnitTitan::GetAffordableRecharge(const Entity& target) const {
  return std::min(state->energy, target.state->maxEnergy - target.state->energy);
}

// The division rounds down to whole points the carrier can pay: 10 energy at 3 a point buys 3.
int32_t UnitTitan::GetAffordableRepair(const Entity& target) const {
  return std::min(state->energy / Ant_RepairEnergyPerHealthPoint, target.state->maxHealth - target.state->health);
}

// With 150 energy, two levels can be paid (150 / 70); if the economy grants 3 and the target has
// 2, the result is 1. It is zero or less when the target has reached the granted level.
int32_t UnitTitan::GetAffordableUpgradeLevels(const Entity& target) const {
  const int granted = Economy().ItemsNetUpgradeLevel(&target);
  return std::min(state->energy / kUpgradeLevelCost, granted - target.state->upgradeLevel);
}

void UnitTitan::Recharge(EntityID targetId, int32_t amount) {
  Entity* target = GetEntityTable().FindEntity(targetId);
  if (target == nullptr) return;
  // The carrier pays what GiveEnergy reports, not what was asked for.
  const int32_t given = GiveEnergy(*target, std::min(amount, GetAffordableRecharge(*target)));
  state->energy -= given;
  AnnounceServiceAct(*this, kTitanRechargeCommand, targetId, given);
  UpdateHealthWarnings();
}

void UnitTitan::Repair(EntityID targetId, int32_t amount) {
  Entity* target = GetEntityTable().FindEntity(targetId);
  if (target == nullptr) return;
  const int32_t points = GiveHealth(*target, std::min(amount, GetAffordableRepair(*target)));
  state->energy -= points * Ant_RepairEnergyPerHealthPoint;
  AnnounceServiceAct(*this, kTitanRepairCommand, targetId, points);
  UpdateHealthWarnings();
}

void UnitTitan::Upgrade(EntityID targetId, int32_t) {
  Entity* target = GetEntityTable().FindEntity(targetId);
  if (target == nullptr) return;
  const int32_t levels = GetAffordableUpgradeLevels(*target);
  // The check keeps a zero or negative level count from reaching GrantUpgradeLevels and from
  // changing the energy.
  if (levels > 0) state->energy -= kUpgradeLevelCost * GrantUpgradeLevels(*target, levels);
  AnnounceServiceAct(*this, kTitanUpgradeCommand, targetId, -1);
}

}  // namespace kvz
