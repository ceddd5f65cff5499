// The small airport's service: see b_small_airport.h. Its panel is in b_small_airport_panel.cpp.
#include "buildings/b_small_airport.h"

#include <algorithm>
#include <vector>

#include "base/float_int.h"
#include "base/text_database.h"
#include "buildings/building_service.h"
#include "entities/action_buffer.h"
#include "entities/entity_panels.h"
#include "entities/entity_rules.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/tai_unit_list.h"
#include "entities/unit_actions.h"
#include "entities/unit_template.h"
#include "game/alliance_players.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "game/movement_cost.h"
#include "ui/ui_services.h"
#include "units/service_acts.h"
#include "world/grid.h"

namespace kvz {
namespace {

// The entity commands of the pad's acts.
constexpr int32_t kAirportRepairCommand = 15;
constexpr int32_t kAirportRechargeCommand = 16;
constexpr int32_t kAirportUpgradeCommand = 17;

}  // namespace

BSmallAirport::BSmallAirport() : serviceList(std::make_unique<TAIUnitList>(true)) {
  buildingFlags |= kBuildingPreBuilt;
}

BSmallAirport::~BSmallAirport() = default;

// ---------------------------------------------------------------- service list

void BSmallAirport::CollectServiceTargets() {
  // The list is rebuilt from nothing on each call, so aircraft that left, took off or need nothing
  // more drop out. Without a running world it stays empty.
  serviceList->clear();
  const Grid* grid = RunningWorldGrid();
  if (grid != nullptr) {
    const uint32_t localTeam = TeamMaskOf(GetGameState().localPlayer);
    const float pad[3] = {static_cast<float>(state->position[0]), static_cast<float>(state->position[1]),
                          static_cast<float>(state->position[2])};
    std::vector<const Entity*> seen;
    for (Entity* e : grid->free_entities()) {
      // The seen list keeps an entity that the grid yields twice from being measured and added
      // twice.
      if (e == nullptr || e == this || std::find(seen.begin(), seen.end(), e) != seen.end()) continue;
      seen.push_back(e);
      if (!e->state->VisibleToTeam(localTeam) || e->unitTemplate == nullptr ||
          e->unitTemplate->movementKind != static_cast<int32_t>(MoveKind::Air)) {
        continue;
      }
      // Only aircraft on the ground are served.
      if (IsAirborneEntity(e)) continue;
      const int32_t need = ServiceNeedOf(*e, state->owner);
      // The need is stored as the entry's value, a set of bits, so one aircraft can wait for
      // recharge, repair and upgrade at once.
      if (need != 0 && e->FootprintDistance(pad, true) <= kServiceReach) serviceList->add_with_value(e, need);
    }
  }
  LogServiceList(*serviceList);
}

// This and the two tests below read the stored bits and measure nothing anew, so their answers are
// as old as the last CollectServiceTargets call.
bool BSmallAirport::CanRecharge(Entity* target) {
  return (ServiceListValue(*serviceList, target) & kServiceNeedRecharge) != 0;
}
bool BSmallAirport::CanRepair(Entity* target) {
  return (ServiceListValue(*serviceList, target) & kServiceNeedRepair) != 0;
}
bool BSmallAirport::CanUpgrade(Entity* target) {
  return (ServiceListValue(*serviceList, target) & kServiceNeedUpgrade) != 0;
}

// ---------------------------------------------------------------- amounts and acts

int32_t BSmallAirport::GetRechargeAmount(const Entity& target) const {
  const float* stock = OwnerEnergyStock(*this);
  if (stock == nullptr) return 0;
  const float half = *stock / 2.0f;
  // One act takes at most half of the owner's stock, and no more than the pad's service energy.
  // With a stock of 100, service energy of 80 and 30 missing, the limit is 50 and the result 30.
  const float chosen = state->serviceEnergy < half ? state->serviceEnergy : half;
  return std::min(TruncToInt(chosen), target.state->maxEnergy - target.state->energy);
}

int32_t BSmallAirport::GetRepairAmount(const Entity& target) const {
  const float* stock = OwnerEnergyStock(*this);
  if (stock == nullptr) return 0;
  const float chosen = std::min(*stock, state->serviceEnergy);
  // The lower bound of 1 keeps the division below from dividing by zero.
  const float perPoint = static_cast<float>(std::max(Ant_RepairEnergyPerHealthPoint, 1));
  // Here the halving comes after the smaller amount is chosen, so it also halves the service
  // energy. With a stock of 100, service energy of 80 and 2 energy per point, 80 / 2 / 2 gives 20
  // points, unless less health is missing.
  return std::min(TruncToInt(chosen / perPoint / 2.0f), target.state->maxHealth - target.state->health);
}

void BSmallAirport::Recharge(EntityID id, int32_t amount) {
  Entity* target = GetEntityTable().FindEntity(id);
  float* stock = OwnerEnergyStock(*this);
  if (target == nullptr || stock == nullptr) return;
  // The amount is worked out before anything is paid, because GetRechargeAmount reads both
  // balances that the next lines lower. What GiveEnergy returns, not what was asked for, is then
  // paid and announced.
  const int32_t given = GiveEnergy(*target, IsReplayedAct(*this, amount) ? amount : GetRechargeAmount(*target));
  PayFromStock(*stock, static_cast<float>(given));
  // The same sum is charged twice over: to the owner's stock and to this pad's own service energy,
  // which limits its later acts.
  PayFromStock(state->serviceEnergy, static_cast<float>(given));
  AnnounceServiceAct(*this, kAirportRechargeCommand, id, given);
  UpdateHealthWarnings();
}

void BSmallAirport::Repair(EntityID id, int32_t amount) {
  Entity* target = GetEntityTable().FindEntity(id);
  float* stock = OwnerEnergyStock(*this);
  if (target == nullptr || stock == nullptr) return;
  const int32_t points = GiveHealth(*target, IsReplayedAct(*this, amount) ? amount : GetRepairAmount(*target));
  // GiveHealth returns health points, so they are turned into energy before paying: 20 points at 2
  // each cost 40. The announcement below carries the points, not the cost.
  const float cost = static_cast<float>(points * Ant_RepairEnergyPerHealthPoint);
  PayFromStock(*stock, cost);
  PayFromStock(state->serviceEnergy, cost);
  AnnounceServiceAct(*this, kAirportRepairCommand, id, points);
  UpdateHealthWarnings();
}

// The amount is ignored, and unlike the other two acts this one does not charge the pad's service
// energy here.
void BSmallAirport::Upgrade(EntityID id, int32_t) {
  Entity* target = GetEntityTable().FindEntity(id);
  float* stock = OwnerEnergyStock(*this);
  if (target == nullptr || stock == nullptr) return;
  // Levels as the big airport grants them; the upgrade event fires only for a level granted.
  UpgradeFromStock(*target, *stock);
  AnnounceServiceAct(*this, kAirportUpgradeCommand, id, -1);
}

// ---------------------------------------------------------------- commands

void BSmallAirport::BuildActionList() { ClearActionLists(); }

void BSmallAirport::ExecuteAction(int32_t actionId) {
  // Any other action leaves -1 and returns without touching the current command mode.
  int32_t mode = -1;
  if (actionId == kActionRepair) mode = kCommandModeRepair;
  if (actionId == kActionUpgrade) mode = kCommandModeUpgrade;
  if (actionId == kActionRechargeTarget) mode = kCommandModeRecharge;
  if (mode < 0) return;
  const float* stock = OwnerEnergyStock(*this);
  // Only a stock of exactly zero is refused. A fraction such as 0.4 still enters the mode, though
  // a recharge then truncates to 0.
  if (stock == nullptr || *stock == 0.0f) {
    Ui().AddListMessage(MessageListId::kGame, Texts().Get("war_noenergyinhq"), false);
    return;
  }
  commandMode = mode;
}

int32_t BSmallAirport::SelectOwnOnly(const Entity* target) {
  return target != nullptr && target->Owner() == GetGameState().localPlayer ? kTargetSelect : kTargetNothing;
}

int32_t BSmallAirport::GetFriendlyClickCommand(Entity* target) { return SelectOwnOnly(target); }

int32_t BSmallAirport::ExecuteCommandOnTarget(Entity* target) {
  // The command is fetched before the null test because the caller gets it back even without a
  // target.
  const int32_t command = GetCommandForTarget(target);
  if (target == nullptr) return command;
  switch (command) {
    case kTargetRecharge:
      // Recharge, Repair and Upgrade do not consult the service list themselves, so the test has
      // to stand here. A refused act still returns its command.
      if (CanRecharge(target)) Recharge(target->Id(), -1);
      break;
    case kTargetRepair:
      if (CanRepair(target)) Repair(target->Id(), -1);
      break;
    case kTargetUpgrade:
      if (CanUpgrade(target)) Upgrade(target->Id(), -1);
      break;
    case kTargetSelect: {
      Ui().ClickSelectEntity(SingleClickCentresCamera(), target);
      break;
    }
    default:
      break;
  }
  return command;
}

}  // namespace kvz
