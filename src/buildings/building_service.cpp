// What the service buildings share: see building_service.h.
#include "buildings/building_service.h"

#include <algorithm>

#include "base/float_int.h"
#include "base/log_manager.h"
#include "economy/economy_services.h"
#include "entities/entity.h"
#include "entities/entity_panels.h"
#include "entities/entity_state.h"
#include "entities/tai_unit_list.h"
#include "entities/unit_template.h"
#include "game/alliance_players.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "net/game_server_services.h"
#include "units/service_acts.h"

namespace kvz {

// The needs add up as bits: a unit short of energy and health gives 1 + 2 = 3. The owner is used
// as a shift count, so it must be a valid player number.
int32_t ServiceNeedOf(const Entity& unit, int32_t owner) {
  if ((TeamMaskOf(unit.state->owner) & (1u << owner)) == 0 || unit.unitTemplate == nullptr) return 0;
  const EntityState& s = *unit.state;
  int32_t need = 0;
  if (s.energy < unit.unitTemplate->accTotal) need |= kServiceNeedRecharge;
  if (s.health < unit.unitTemplate->health) need |= kServiceNeedRepair;
  const PlayerRecord* record = GetGameState().Player(owner);
  // Allied units can be recharged and repaired, but upgrades are only for the owner's own units.
  // The stock must exceed 70; exactly 70 does not set the bit.
  if (unit.CanUpgradeFurther() && s.owner == owner && record != nullptr &&
      record->stocks[kResourceEnergy] > static_cast<float>(kServiceUpgradeEnergy)) {
    need |= kServiceNeedUpgrade;
  }
  return need;
}

void LogServiceList(const TAIUnitList& list) {
  LogTai("\n Units for recharge and repair ... ");
  for (uint16_t i = 0; i < list.count(); ++i) {
    if (const Entity* e = list.get(i)) {
      LogTai("\n\t\t%s(%d)", e->unitTemplate ? e->unitTemplate->name.c_str() : "", list.get_value(i));
    }
  }
}

int32_t ServiceListValue(const TAIUnitList& list, const Entity* unit) {
  // Membership is tested first, so index_of is only asked for a unit that is in the list.
  if (unit == nullptr || !list.contains(unit)) return 0;
  return list.get_value(list.index_of(unit));
}

float* OwnerEnergyStock(const Entity& server) {
  PlayerRecord* record = GetGameState().Player(server.state->owner);
  return record != nullptr ? &record->stocks[kResourceEnergy] : nullptr;
}

void PayFromStock(float& stock, float cost) { stock = std::max(0.0f, stock - cost); }

// The fraction of the stock is dropped: 12.9 pays for 12 at most. A full target gives 0.
int32_t AffordableRecharge(float stock, const Entity& target) {
  return std::min(TruncToInt(stock), target.state->maxEnergy - target.state->energy);
}

int32_t AffordableRepair(float stock, const Entity& target) {
  // At least 1, so a setting of 0 cannot cause a division by zero. At 3 per point, a stock of 50
  // pays for 16 points.
  const int32_t perPoint = std::max(Ant_RepairEnergyPerHealthPoint, 1);
  return std::min(TruncToInt(stock / static_cast<float>(perPoint)), target.state->maxHealth - target.state->health);
}

int32_t AffordableUpgradeLevels(float stock, const Entity& target) {
  const int32_t granted = Economy().ItemsNetUpgradeLevel(&target);
  // A stock of 150 pays for 2 levels, but a target at level 2 with 3 granted gets 1.
  return std::min(TruncToInt(stock / static_cast<float>(kServiceUpgradeEnergy)), granted - target.state->upgradeLevel);
}

bool IsReplayedAct(const Entity& server, int32_t amount) {
  // A negative amount means that none was sent, so the act is computed here.
  return amount >= 0 && IsNetworkGameRunning() && !server.computerRunHere;
}

int32_t UpgradeFromStock(Entity& target, float& stock) {
  const int32_t levels = AffordableUpgradeLevels(stock, target);
  if (levels <= 0) return 0;
  const int32_t granted = GrantUpgradeLevels(target, levels);
  // The charge follows the levels really granted, not those asked for: 2 asked and 1 granted costs
  // 70.
  PayFromStock(stock, static_cast<float>(kServiceUpgradeEnergy * granted));
  return granted;
}

}  // namespace kvz
