// What the service buildings (the big airport, the harbour and the small airport) share: the
// need bits of their service lists, the amounts the owner's energy stock pays for, the upgrade
// paid from the stock, the acts of another computer replayed with the amount it applied, and the
// service list's log lines.
#pragma once

#include <cstdint>

#include "entities/entity_id.h"

namespace kvz {

class Entity;
class TAIUnitList;

// The value of a service-list entry: what the unit lacks.
enum ServiceNeed : int32_t {
  kServiceNeedRecharge = 1,  // energy below its type's energy value
  kServiceNeedRepair = 2,    // health below its type's health value
  kServiceNeedUpgrade = 4,   // a level the items net grants, and the stock pays more than one
};

// Energy per upgrade level, and the highest level.
constexpr int32_t kServiceUpgradeEnergy = 70;

// The need bits of a unit for a server of `owner`: 0 for a unit of a player whose team does not
// take the owner in, or that lacks nothing.
int32_t ServiceNeedOf(const Entity& unit, int32_t owner);
// "\n Units for recharge and repair ... " and a line per entry with the type's name and value.
void LogServiceList(const TAIUnitList& list);
// The value of a unit in a service list, 0 when it is not listed.
int32_t ServiceListValue(const TAIUnitList& list, const Entity* unit);

// The owner's energy stock (null for an owner without a record).
float* OwnerEnergyStock(const Entity& server);
// Takes the cost from the stock, never below 0.
void PayFromStock(float& stock, float cost);
// What the stock pays for: energy min(trunc(stock), missing energy), health points
// min(trunc(stock / energy per point), missing health) and upgrade levels
// min(trunc(stock / 70), granted level - level).
int32_t AffordableRecharge(float stock, const Entity& target);
int32_t AffordableRepair(float stock, const Entity& target);
int32_t AffordableUpgradeLevels(float stock, const Entity& target);

// An act another computer applied and sent with its amount: the amount is applied as it is
// (capped only by the target's maxima). A computer that controls the server computes its own.
bool IsReplayedAct(const Entity& server, int32_t amount);

// Raises the target's upgrade level by what the stock pays (capped at the highest level),
// charges 70 per level granted and fires the mission's upgrade event; the levels granted.
int32_t UpgradeFromStock(Entity& target, float& stock);

}  // namespace kvz
