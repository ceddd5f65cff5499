// The group states of the groups that do not fight: convoys of transporters that fetch waiting
// units at an airport or harbour and unload them at their unloading point, damaged groups whose
// members go to their service unit and are recharged, repaired and upgraded, repair groups whose
// service unit serves another group, and new ships of a growing group that leave the shipyard.
// Single units are handed to the range search (65) and the wait for their action (76).
#include <algorithm>
#include <cstdint>
#include <limits>

#include "ai/ai_entity_lookup.h"
#include "ai/ai_services.h"
#include "ai/player_command_table.h"
#include "ai/ait.h"
#include "ai/tai_distance.h"
#include "base/log_manager.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "net/game_server_services.h"
#include "units/air_unit.h"
#include "units/unit_base.h"
#include "units/classes/unit_klaywor.h"
#include "world/grid.h"

namespace kvz {
namespace {

// States of this file that the handlers name.
enum LogisticsState : int32_t {
  kDamaged = 20,
  kRepair = 21,
  kConvoyRun = 24,
  kGrowingRun = 25,
  kGroupEnd = 26,
  kLoadStart = 27,
  kLoadRun = 28,
  kLoadRun2 = 29,
  kLoadRun3 = 30,
  kLoadRun4 = 31,
  kLoadRun5 = 32,
  kUnloadStart = 33,
  kUnloadRun = 34,
  kUnloadAir = 35,
  kUnloadRun2 = 36,
  kUnloadRun3 = 37,
  kServeOwn = 52,
  kServeOther = 57,
  kGoAway = 62,
  kGoNear = 63,
  kLeaveShipyard = 64,
  kRangeSearch = 65,
  kWaitAction = 76,
};

// Offsets of the service steps from the first one (52 own, 57 other).
enum ServiceStep : int32_t { kServeStart = 0, kServeRecharge = 1, kServeRepair = 2, kServeUpgrade = 3, kServeEnd = 4 };

// Wishes of a service unit for an entry (Entity::GetServiceQueueValue).
constexpr int32_t kWishRecharge = 1 << 0;
constexpr int32_t kWishRepair = 1 << 1;
constexpr int32_t kWishUpgrade = 1 << 2;
// The shares of a budget that the recharge and the repair get when both are wished.
constexpr double kRechargeShare = 1.0 - 0.3;
constexpr double kRepairShare = 0.3;
// A served entry of a damaged group.
constexpr int32_t kServed = -1;

UnitBase* FindUnit(EntityID id) { return dynamic_cast<UnitBase*>(FindAiEntity(id)); }

// The larger side of an entity's footprint, 0 without one.
int32_t Extent(const Entity* entity) {
  const UnitTemplate* t = entity->unitTemplate;
  if (t == nullptr || !t->footprint) return 0;
  return std::max(t->footprint->width, t->footprint->depth);
}

int64_t Horizontal2(const Entity* a, int32_t x, int32_t z) {
  const int64_t dx = static_cast<int64_t>(a->state->position[0]) - x;
  const int64_t dz = static_cast<int64_t>(a->state->position[2]) - z;
  return dx * dx + dz * dz;
}

int32_t Saturated(int64_t value) {
  return static_cast<int32_t>(std::min<int64_t>(value, std::numeric_limits<int32_t>::max()));
}

// Whether the transporter carries something (it has a hold and part of it is taken).
bool CarriesCargo(const Entity* e) {
  return e->state->cargoCapacity != 0 && e->state->freeCargoSpace < e->state->cargoCapacity;
}

// Whether a present member of the group carries something.
bool GroupCarriesCargo(const TAIGroup& group) {
  for (uint16_t i = 0; i < group.GetUnitCount(); ++i) {
    const Entity* member = group.GetUnit(i);
    if (member != nullptr && CarriesCargo(member)) return true;
  }
  return false;
}

// The own-unit list of the group made anew: every present member with the value `valueOf`
// gives it.
template <typename ValueOf>
void FillOwnUnits(TAIGroup& group, ValueOf valueOf) {
  group.ownUnits = std::make_unique<TAIUnitList>(true);
  for (uint16_t i = 0; i < group.GetUnitCount(); ++i)
    if (Entity* member = group.GetUnit(i)) group.ownUnits->add_with_value(member, valueOf(member));
}

uint16_t OwnUnitCount(const TAIGroup& group) { return group.ownUnits != nullptr ? group.ownUnits->count() : 0; }

Entity* OwnUnitAt(const TAIGroup& group, uint16_t index) {
  return index < OwnUnitCount(group) ? group.ownUnits->get(index) : nullptr;
}

// The bounds of the damaged group's walk around its service unit: a served unit nearer than
// `goAway` (scaled squared distance) leaves, an unserved one farther than `comeNear` comes near;
// the radius of the place a unit goes to for each.
struct RepairerBounds {
  int32_t goAway;
  int32_t comeNear;
  int32_t goAwayRadius;
  int32_t comeNearRadius;
};

const RepairerBounds* BoundsOf(const Entity* repairer) {
  static constexpr RepairerBounds kAnt{900, 2025, 3025, 625};
  static constexpr RepairerBounds kSpider{48400, 25600, 90000, 10000};
  switch (repairer->TypeCode()) {
    case kTypeAnt: return &kAnt;
    case kTypeSpider: return &kSpider;
    default: return nullptr;
  }
}

// The list a service unit serves, the entry it works on and the state its step goes to.
struct ServiceWork {
  TAIUnitList* list = nullptr;
  Entity* repairer = nullptr;
};

bool IsEligible(const ServiceWork& work, uint16_t index) {
  Entity* e = work.list->get(index);
  return e != nullptr && work.list->get_value(index) != kServed && work.repairer->IsInServiceList(e);
}

// The first eligible entry with one of the wishes (any wish for 0); the count when none.
uint16_t FirstEligible(const ServiceWork& work, int32_t wishes) {
  for (uint16_t i = 0; i < work.list->count(); ++i) {
    if (!IsEligible(work, i)) continue;
    if (wishes == 0 || (work.repairer->GetServiceQueueValue(work.list->get(i)) & wishes) != 0) return i;
  }
  return work.list->count();
}

// One act of recharge or repair on an entry with budget v; the entry's new value.
int32_t ServeEntry(Entity& repairer, Entity& target, int32_t v, bool recharge) {
  const int32_t wishes = repairer.GetServiceQueueValue(&target);
  const bool both = (wishes & kWishRecharge) != 0 && (wishes & kWishRepair) != 0;
  int32_t amount = v;
  if (both)
    amount = static_cast<int32_t>(static_cast<double>(v) * (recharge ? kRechargeShare : kRepairShare));
  const int32_t given = recharge ? repairer.RechargeWithEnergy(&target, amount) : repairer.RepairWithEnergy(&target, amount);
  int32_t left = given < v ? v - given : kServed;
  if (!recharge && left != kServed && left < Ant_RepairEnergyPerHealthPoint) left = kServed;
  return left;
}

// The state the machine returns to: the top of the stack, 26 when it is empty.
int32_t Return(AIT& ai) {
  int32_t state = AIT::kStateGroupEnd;
  ai.PopState(state);
  return state;
}

// States 62 and 63: the working unit of the damaged group moves to a place at the service unit's
// distance for leaving it (away) or for being served (near).
int32_t MoveByRepairer(AIT& ai, bool near) {
  UnitBase* unit = FindUnit(ai.workingUnit);
  if (unit != nullptr)
    LogTai(near ? "\n\t\t\t\tWSUnitGoNearRepairerExecution ( working unit : %s )"
                : "\n\t\t\t\tWSUnitGoAwayRepairerExecution ( working unit : %s )",
           unit->TemplateName());
  TAIGroup* group = ai.currentGroup;
  Entity* repairer = group != nullptr ? FindAiEntity(group->repairPartner) : nullptr;
  if (repairer == nullptr) {
    ai.returnStack.clear();
    if (group != nullptr) group->ReleaseRepairTarget();
    return kGroupEnd;
  }
  const RepairerBounds* bounds = BoundsOf(repairer);
  if (unit == nullptr || bounds == nullptr ||
      !unit->RTFindPositionNear(repairer, near ? bounds->comeNearRadius : bounds->goAwayRadius, false))
    return Return(ai);
  if (near) unit->tactical_state = 0;
  unit->RTCommandMove(unit->found_x, unit->found_z, unit->found_facing);
  return kWaitAction;
}

}  // namespace

// ---------------------------------------------------------------- dispatch

int32_t AIT::StartServiceGroup() {
  if (currentGroup == nullptr) return kGroupEnd;
  TAIGroup& group = *currentGroup;
  switch (group.status) {
    case kGroupDamaged:
      switch (group.BuildRepairOrder()) {
        case 0:
          group.ReleaseRepairTarget();
          return kGroupEnd;
        case 3:
          return kStateGroupMove;
        default:
          unitCount = OwnUnitCount(group);
          return kDamaged;
      }
    case kGroupRepair:
      group.ownUnits = std::make_unique<TAIUnitList>(true);
      if (Entity* first = group.GetUnit(0)) group.ownUnits->add_with_value(first, 0);
      unitCount = OwnUnitCount(group);
      return kRepair;
    case kGroupConvoy:
      if (group.loadingFlag != 0 && group.targetEntity != 0) return kLoadStart;
      if (group.unloadingFlag != 0) return kUnloadStart;
      FillOwnUnits(group, [](Entity*) { return 0; });
      unitCount = OwnUnitCount(group);
      return kGrowingRun;
    default:
      return kGroupEnd;
  }
}

int32_t AIT::RunServiceGroupState(int32_t state) {
  switch (state) {
    case kDamaged: return WSGroupDamagedExecution();
    case kRepair: return WSGroupRepairExecution();
    case kGrowingRun: return WSGroupGrowingRunExecution();
    case kLoadStart: return WSConvoyStartLoadingExecution();
    case kLoadRun: return WSConvoyRunLoadingExecution();
    case kLoadRun2: return WSConvoyRun2LoadingExecution();
    case kLoadRun3: return WSConvoyRun3LoadingExecution();
    case kLoadRun4: return WSConvoyRun4LoadingExecution();
    case kLoadRun5: return WSConvoyRun5LoadingExecution();
    case kUnloadStart: return WSConvoyStartUnloadingExecution();
    case kUnloadRun: return WSConvoyRunUnloadingExecution();
    case kUnloadAir: return WSConvoyAirUnloadExecution();
    case kUnloadRun2: return WSConvoyRun2UnloadingExecution();
    case kUnloadRun3: return WSConvoyRun3UnloadingExecution();
    case kGoAway: return WSUnitGoAwayRepairerExecution();
    case kGoNear: return WSUnitGoNearRepairerExecution();
    case kLeaveShipyard: return WSUnitLeaveShipyardExecution();
    default:
      if (state >= kServeOwn && state < kServeOther + 5) return WSUnitRepairExecution(state);
      return state;
  }
}

// ---------------------------------------------------------------- damaged and repair groups

int32_t AIT::WSGroupDamagedExecution() {
  LogTai("\n\t\t\t\tGroup : damaged execution");
  if (currentGroup == nullptr) return kGroupEnd;
  TAIGroup& group = *currentGroup;
  Entity* repairer = FindAiEntity(group.repairPartner);
  if (repairer == nullptr) {
    returnStack.clear();
    group.ReleaseRepairTarget();
    return kGroupEnd;
  }
  if (unitIndex < unitCount) {
    if (!PushState(kDamaged)) return kGroupEnd;
    Entity* entry = OwnUnitAt(group, unitIndex);
    const int32_t value = entry != nullptr ? group.ownUnits->get_value(unitIndex) : 0;
    UnitBase* unit = WorkableUnit(entry, false);
    if (unit == nullptr) {
      returnStack.clear();
      ++unitIndex;
      return kDamaged;
    }
    currentUnit = unit->Id();
    if (unit == repairer) {
      if (!PushState(kServeOwn)) return kGroupEnd;
    } else if (const RepairerBounds* bounds = BoundsOf(repairer)) {
      const int32_t d = ScaledDistance2(unit, repairer);
      int32_t push = 0;
      if (value == kServed) {
        push = d < bounds->goAway ? kGoAway : 0;
      } else {
        push = d > bounds->comeNear ? kGoNear : 0;
      }
      if (push == 0) {
        int32_t dropped = 0;
        PopState(dropped);
        ++unitIndex;
        return kDamaged;
      }
      if (!PushState(push)) return kGroupEnd;
    }
    ++unitIndex;
    workingUnit = currentUnit;
    return kRangeSearch;
  }
  const bool member = group.units != nullptr && group.units->contains(repairer);
  if (member) unitIndex = 0;
  const EntityState& r = *repairer->state;
  // A service unit without an energy maximum cannot be measured: the pass ends.
  if (!member || r.maxEnergy <= 0) return kGroupEnd;
  const float maxEnergy = static_cast<float>(r.maxEnergy);
  if (!(static_cast<float>(r.energy) / maxEnergy > 0.3f)) return kGroupEnd;
  // The action points are measured against the energy maximum, as the service budget is.
  return static_cast<float>(r.actionPoints) / maxEnergy > 0.3f ? kDamaged : kGroupEnd;
}

int32_t AIT::WSGroupRepairExecution() {
  LogTai("\n\t\t\t\tGroup : repair execution");
  if (currentGroup == nullptr) return kGroupEnd;
  if (unitIndex >= unitCount) return kGroupEnd;
  if (!PushState(kRepair)) return kGroupEnd;
  Entity* entry = OwnUnitAt(*currentGroup, unitIndex);
  UnitBase* unit = entry != nullptr && entry->IsServiceUnit() ? WorkableUnit(entry, false) : nullptr;
  ++unitIndex;
  if (unit == nullptr) {
    returnStack.clear();
    return kRepair;
  }
  currentUnit = workingUnit = unit->Id();
  if (!PushState(kServeOther)) return kGroupEnd;
  return kRangeSearch;
}

int32_t AIT::WSUnitGoAwayRepairerExecution() { return MoveByRepairer(*this, false); }

int32_t AIT::WSUnitGoNearRepairerExecution() { return MoveByRepairer(*this, true); }

int32_t AIT::WSUnitRepairExecution(int32_t state) {
  static const char* const kNames[10] = {
      "WSUnitRepairOwnGroupExecution",    "WSUnitRepairOwnGroup2Execution",   "WSUnitRepairOwnGroup3Execution",
      "WSUnitRepairOwnGroup4Execution",   "WSUnitRepairOwnGroup5Execution",   "WSUnitRepairOtherGroupExecution",
      "WSUnitRepairOtherGroup2Execution", "WSUnitRepairOtherGroup3Execution", "WSUnitRepairOtherGroup4Execution",
      "WSUnitRepairOtherGroup5Execution"};
  const bool own = state < kServeOther;
  const int32_t base = own ? kServeOwn : kServeOther;
  const int32_t step = state - base;
  UnitBase* repairer = FindUnit(workingUnit);
  if (repairer == nullptr) return Return(*this);
  LogTai("\n\t\t\t\t%s ( working unit : %s )", kNames[state - kServeOwn], repairer->TemplateName());
  // The group served: the current one, or the damaged group that the repairer visits.
  TAIGroup* served = own ? currentGroup : FindDamagedGroupOf(repairer->Id());
  const auto release = [&] {
    returnStack.clear();
    if (currentGroup != nullptr) {
      if (own)
        currentGroup->ReleaseRepairTarget();
      else
        currentGroup->EndRepairVisit();
    }
    return kGroupEnd;
  };
  if (served == nullptr || served->ownUnits == nullptr) return release();
  repairer->CollectServiceTargets();
  ServiceWork work{served->ownUnits.get(), repairer};
  const int32_t points = repairer->state->actionPoints;
  TAIUnitList& list = *work.list;

  // An act of service: R's action is waited for, then the named state follows.
  const auto act = [&](int32_t next) {
    repairer->tactical_state = 0;
    if (!PushState(next)) return kGroupEnd;
    GetPlayerCommandTable().SetCommand(playerIndex, kCommandWorkAction);
    return kWaitAction;
  };
  // Recharge or repair of the entry; the step after a served and after a partial entry.
  const auto serve = [&](uint16_t index, bool recharge, int32_t afterServed, int32_t afterPartial) {
    const int32_t left = ServeEntry(*repairer, *list.get(index), list.get_value(index), recharge);
    list.set_value(index, left);
    return act(left == kServed ? afterServed : afterPartial);
  };

  switch (step) {
    case kServeStart:
      return FirstEligible(work, 0) < list.count() ? base + kServeRecharge : release();
    case kServeRecharge: {
      const uint16_t i = points >= repairer->GetServiceStepB() ? FirstEligible(work, kWishRecharge) : list.count();
      if (i >= list.count()) return base + kServeRepair;
      return serve(i, true, base + kServeRecharge, base + kServeRepair);
    }
    case kServeRepair: {
      const uint16_t i = points >= repairer->GetServiceStepA() ? FirstEligible(work, kWishRepair) : list.count();
      if (i >= list.count()) return base + kServeUpgrade;
      return serve(i, false, base + kServeRecharge, base + kServeUpgrade);
    }
    case kServeUpgrade: {
      if (points < repairer->GetUpgradeCostA()) return base + kServeEnd;
      const uint16_t i = FirstEligible(work, 0);
      if (i >= list.count()) return base + kServeEnd;
      Entity* target = list.get(i);
      const int32_t v = list.get_value(i);
      const int32_t wishes = repairer->GetServiceQueueValue(target);
      if ((wishes & kWishUpgrade) != 0 && repairer->GetUpgradeCostB() <= v) {
        repairer->UpgradeWithEnergy(target, v);
        list.set_value(i, kServed);
        return act(base + kServeEnd);
      }
      // No upgrade: the recharge or the repair instead, when the repairer can pay for it.
      if ((wishes & kWishRecharge) != 0 && points >= repairer->GetServiceStepB())
        return serve(i, true, base + kServeEnd, base + kServeEnd);
      if ((wishes & kWishRepair) != 0 && points >= repairer->GetServiceStepA())
        return serve(i, false, base + kServeEnd, base + kServeEnd);
      list.set_value(i, kServed);
      return base + kServeEnd;
    }
    default: {
      if (FirstEligible(work, 0) >= list.count()) return release();
      if (own && repairer->TypeCode() == kTypeAnt) repairer->CheckServiceSupply();
      if (points <= repairer->GetServiceStepA() && points <= repairer->GetServiceStepB() &&
          points <= repairer->GetUpgradeCostA()) {
        // The group's work ends for this turn: nothing it pushed is returned to.
        returnStack.clear();
        return kGroupEnd;
      }
      if (!PushState(base)) return kGroupEnd;
      return kRangeSearch;
    }
  }
}

// ---------------------------------------------------------------- growing groups and new ships

int32_t AIT::WSGroupGrowingRunExecution() {
  if (currentGroup == nullptr || unitIndex >= unitCount) {
    unitIndex = 0;
    return kGroupEnd;
  }
  Entity* entry = OwnUnitAt(*currentGroup, unitIndex);
  ++unitIndex;
  if (entry == nullptr) return kGrowingRun;
  auto* unit = dynamic_cast<UnitBase*>(entry);
  if (unit == nullptr || WorkableUnit(unit, false) == nullptr) {
    returnStack.clear();
    return kGrowingRun;
  }
  currentUnit = unit->Id();
  LogTai("\n\t\t\t\tGroup growing run execution ( %s )", unit->TemplateName());
  const int32_t type = unit->unitTemplate != nullptr ? unit->unitTemplate->unitType : -1;
  if ((type == kWaterUnit || type == kDeepWaterUnit) && unit->FindNearestShipyard() != nullptr) {
    workingUnit = unit->Id();
    if (!PushStates(kGrowingRun, kLeaveShipyard)) return kGroupEnd;
    unit->tactical_state = 0;
    return kRangeSearch;
  }
  return kGrowingRun;
}

int32_t AIT::WSUnitLeaveShipyardExecution() {
  UnitBase* unit = FindUnit(workingUnit);
  if (unit == nullptr) return Return(*this);
  LogTai("\n\t\t\t\tWSUnitLeaveShipyardExecution ( working unit : %s )", unit->TemplateName());
  Entity* shipyard = unit->FindNearestShipyard();
  if (shipyard == nullptr) return Return(*this);
  const double reach = static_cast<double>(Extent(shipyard) + Extent(unit));
  const auto radius = static_cast<int32_t>(std::min(reach * reach * 1.13, 2147483647.0));
  if (!unit->RTFindPositionNear(shipyard, radius, false)) return Return(*this);
  unit->RTCommandMove(unit->found_x, unit->found_z, unit->found_facing);
  return kWaitAction;
}

// ---------------------------------------------------------------- convoy loading

int32_t AIT::WSConvoyStartLoadingExecution() {
  LogTai("\n\t\t\t\tGroup : convoy start loading execution");
  if (currentGroup == nullptr) return kGroupEnd;
  TAIGroup& group = *currentGroup;
  group.moveTargetGroup = nullptr;
  Entity* target = FindAiEntity(group.targetEntity);
  if (target == nullptr) {
    returnStack.clear();
    unitIndex = 0;
    group.targetEntity = 0;
    group.loadingFlag = 0;
    return kGroupEnd;
  }
  group.moveTargetGroup = FindHomeFreeGroup();
  if (group.moveTargetGroup == nullptr) {
    FillOwnUnits(group, [](Entity*) { return 0; });
    unitCount = OwnUnitCount(group);
    returnStack.clear();
    unitIndex = 0;
    return kGrowingRun;
  }
  FillOwnUnits(group, [target](Entity* member) { return ScaledDistance2(member, target); });
  group.ownUnits->sort_by_value_asc();
  unitCount = OwnUnitCount(group);
  unitIndex = 0;
  group.unloadingFlag = 0;
  return kLoadRun;
}

int32_t AIT::WSConvoyRunLoadingExecution() {
  LogTai("\n\t\t\t\tGroup : convoy run loading execution");
  if (currentGroup == nullptr) return kGroupEnd;
  TAIGroup& group = *currentGroup;
  if (unitIndex < unitCount) {
    if (!PushStates(kLoadRun, kLoadRun2)) return kGroupEnd;
    UnitBase* unit = WorkableUnit(OwnUnitAt(group, unitIndex), false);
    if (unit == nullptr) {
      returnStack.clear();
      ++unitIndex;
      return kLoadRun;
    }
    if (group.targetEntity != 0 && unit->state->transpId == group.targetEntity) {
      LogTai("\n\t\t\tWorking unit %s is already in target building, skip to loading units", unit->TemplateName());
      returnStack.clear();
      if (!PushState(kLoadRun)) return kGroupEnd;
      currentUnit = workingUnit = unit->Id();
      ++unitIndex;
      return kLoadRun5;
    }
    if (WorkableUnit(unit, true) == nullptr) {
      returnStack.clear();
      ++unitIndex;
      return kLoadRun;
    }
    currentUnit = workingUnit = unit->Id();
    ++unitIndex;
    return kRangeSearch;
  }
  group.targetEntity = 0;
  group.moveTargetGroup = nullptr;
  if (GroupCarriesCargo(group)) group.unloadingFlag = 1;
  group.loadingFlag = 0;
  return kGroupEnd;
}

int32_t AIT::WSConvoyRun2LoadingExecution() {
  UnitBase* unit = FindUnit(workingUnit);
  if (unit == nullptr) return Return(*this);
  LogTai("\n\t\t\t\tGroup : convoy run2 loading execution ( working unit : %s )", unit->TemplateName());
  Entity* target = currentGroup != nullptr ? FindAiEntity(currentGroup->targetEntity) : nullptr;
  if (target == nullptr) {
    returnStack.clear();
    if (currentGroup != nullptr) currentGroup->targetEntity = 0;
    return kGroupEnd;
  }
  unit->RTFindTargetPosition(target, unit->found_x, unit->found_z, unit->found_facing);
  if (!PushState(kLoadRun3)) return kGroupEnd;
  unit->RTCommandMove(unit->found_x, unit->found_z, unit->found_facing);
  unit->tactical_state = 0;
  return kWaitAction;
}

int32_t AIT::WSConvoyRun3LoadingExecution() {
  UnitBase* unit = FindUnit(workingUnit);
  if (unit == nullptr) return Return(*this);
  LogTai("\n\t\t\t\tGroup : convoy run3 loading execution ( working unit : %s )", unit->TemplateName());
  if (!PushState(kLoadRun4)) return kGroupEnd;
  return kRangeSearch;
}

int32_t AIT::WSConvoyRun4LoadingExecution() {
  UnitBase* unit = FindUnit(workingUnit);
  if (unit == nullptr) return Return(*this);
  LogTai("\n\t\t\t\tGroup : convoy run4 loading execution ( working unit : %s )", unit->TemplateName());
  Entity* target = currentGroup != nullptr ? FindAiEntity(currentGroup->targetEntity) : nullptr;
  if (target == nullptr) {
    returnStack.clear();
    if (currentGroup != nullptr) currentGroup->targetEntity = 0;
    return kGroupEnd;
  }
  unit->RTFindTransporters();
  if (unit->state->transporters == nullptr || !unit->state->transporters->contains(target)) {
    returnStack.clear();
    return kConvoyRun;
  }
  const auto r = static_cast<int64_t>(static_cast<double>(Extent(target) + Extent(unit)) * 1.5);
  if (Horizontal2(unit, target->state->position[0], target->state->position[2]) < r * r) {
    Server().GoInside(unit, target->Id(), true);
    return kLoadRun5;
  }
  unit->RTFindTargetPosition(target, unit->found_x, unit->found_z, unit->found_facing);
  if (!PushState(kLoadRun5)) return kGroupEnd;
  unit->RTCommandMoveToTarget(unit->found_x, unit->found_z, unit->found_facing, target);
  unit->tactical_state = 0;
  return kWaitAction;
}

bool AIT::BoardTransporter(Entity* entity, Entity* transporter) {
  Entity* carrier = IsInsideCarrier(entity) ? FindAiEntity(entity->state->transpId) : nullptr;
  if (carrier != nullptr) {
    Server().TransferCargo(entity, transporter, carrier);
  } else if (!Server().GoInside(entity, transporter->Id(), true)) {
    return false;
  }
  return entity->state->transpId == transporter->Id();
}

void AIT::LoadHeadquartersCarriers(UnitBase* transporter) {
  PlayerRecord* own = GetGameState().Player(playerIndex);
  if (own == nullptr || playerIndex >= kTacticalAiSlots) return;
  const uint16_t bit = static_cast<uint16_t>(1u << playerIndex);
  Entity* next = nullptr;
  for (Entity* e = own->entityList; e != nullptr; e = next) {
    next = e->nextOfOwner;
    if ((e->state->groupMask & bit) != 0 || e->IsBeingDestroyed() || e->TypeCode() != kTypeKlaywor) continue;
    auto* klaywor = dynamic_cast<UnitKlaywor*>(e);
    if (klaywor == nullptr || klaywor->entity_inside != kTypeHQMilitary || e->state->transpId == transporter->Id() ||
        !transporter->CanLoad(e->unitTemplate))
      continue;
    BoardTransporter(e, transporter);
  }
}

int32_t AIT::WSConvoyRun5LoadingExecution() {
  UnitBase* transporter = FindUnit(workingUnit);
  if (transporter == nullptr) return Return(*this);
  LogTai("\n\t\t\t\tGroup : convoy run5 loading execution ( working unit : %s )", transporter->TemplateName());
  if (currentGroup == nullptr) return kGroupEnd;
  TAIGroup& group = *currentGroup;
  Entity* target = FindAiEntity(group.targetEntity);
  TAIGroup* cargo = group.moveTargetGroup;
  if (cargo != nullptr) {
    for (uint16_t i = cargo->GetUnitCount(); i-- > 0;)
      if (cargo->GetUnit(i) == nullptr) cargo->RemoveUnitAt(i);
  }
  if (cargo == nullptr) {
    // The units to carry are gone: the transporter leaves the building and the convoy's work ends.
    if (target != nullptr && transporter->state->transpId == target->Id()) {
      Server().SendEntityOut(target, transporter->Id());
    }
    returnStack.clear();
    group.moveTargetGroup = nullptr;
    return kGroupEnd;
  }
  if (unitIndex == 1) {
    const int isle = FindNearestEnemyHomeIsle(&group, true);
    if (isle < kIsleCount && isleHqFlags[isle] == 0 && mobileHqFlag == 0) LoadHeadquartersCarriers(transporter);
  }
  while (cargo->GetUnitCount() != 0) {
    Entity* first = cargo->GetUnit(0);
    if (first == nullptr || !transporter->CanLoad(first->unitTemplate)) break;
    if (!BoardTransporter(first, transporter)) break;
    LogTai("\n Loading unit %s to transporter : %s", first->TemplateName(), transporter->TemplateName());
    cargo->RemoveUnitAt(0);
    if (playerIndex < kTacticalAiSlots) {
      first->state->tacticalAiGroups[playerIndex] = nullptr;
      first->state->groupMask = static_cast<uint16_t>(first->state->groupMask & ~(1u << playerIndex));
    }
  }
  if (target != nullptr) Server().SendEntityOut(target, transporter->Id());
  returnStack.clear();
  return kLoadRun;
}

// ---------------------------------------------------------------- convoy unloading

int32_t AIT::WSConvoyStartUnloadingExecution() {
  LogTai("\n\t\t\t\tGroup : convoy start unloading execution");
  if (currentGroup == nullptr) return kGroupEnd;
  TAIGroup& group = *currentGroup;
  group.moveTargetGroup = nullptr;
  group.targetEntity = 0;
  if (group.unloadX == -1 && group.unloadY == -1) {
    returnStack.clear();
    unitIndex = 0;
    group.loadingFlag = 0;
    return kGroupEnd;
  }
  int32_t px = 0;
  int32_t pz = 0;
  Grid::grid_to_world_int(group.unloadX, group.unloadY, px, pz);
  FillOwnUnits(group, [px, pz](Entity* member) {
    if (auto* unit = dynamic_cast<UnitBase*>(member)) unit->unload_index = unit->unload_index2 = 0;
    return Saturated(Horizontal2(member, px, pz));
  });
  group.ownUnits->sort_by_value_asc();
  unitCount = OwnUnitCount(group);
  unitIndex = 0;
  return kUnloadRun;
}

int32_t AIT::WSConvoyRunUnloadingExecution() {
  LogTai("\n\t\t\t\tGroup : convoy run unloading execution");
  if (currentGroup == nullptr) return kGroupEnd;
  TAIGroup& group = *currentGroup;
  if (unitIndex < unitCount) {
    if (!PushStates(kUnloadRun, kUnloadRun2)) return kGroupEnd;
    UnitBase* unit = WorkableUnit(OwnUnitAt(group, unitIndex), true);
    ++unitIndex;
    if (unit == nullptr) {
      returnStack.clear();
      return kUnloadRun;
    }
    currentUnit = workingUnit = unit->Id();
    return kRangeSearch;
  }
  group.targetEntity = 0;
  group.moveTargetGroup = nullptr;
  // A transporter that could not set all its cargo down (an aircraft without the points to land,
  // no free place beside a ship at that moment) tries again at the next turn: with the unloading
  // flag cleared the convoy went home with its cargo aboard.
  group.unloadingFlag = GroupCarriesCargo(group) ? 1 : 0;
  group.loadingFlag = 0;
  return kGroupEnd;
}

int32_t AIT::WSConvoyRun2UnloadingExecution() {
  UnitBase* unit = FindUnit(workingUnit);
  if (unit == nullptr || currentGroup == nullptr) return Return(*this);
  LogTai("\n\t\t\t\tGroup : convoy run2 unloading execution ( working unit : %s )", unit->TemplateName());
  int32_t px = 0;
  int32_t pz = 0;
  Grid::grid_to_world_int(currentGroup->unloadX, currentGroup->unloadY, px, pz);
  const int32_t pitch = unit->GetMoveGridPitch();
  // The cell stays inside the 101 x 101 move grid around the unit.
  const auto cell = [pitch](int32_t to, int32_t from) {
    const int64_t offset = (static_cast<int64_t>(to) - from) / pitch;
    return static_cast<int32_t>(std::clamp<int64_t>(offset, -50, 50)) + 50;
  };
  int32_t x = unit->state->position[0];
  int32_t z = unit->state->position[2];
  int32_t flags = -1;
  unit->RTFindAttackPosition(cell(px, unit->state->position[0]), cell(pz, unit->state->position[2]), x, z, flags);
  unit->found_x = x;
  unit->found_z = z;
  unit->found_facing = flags;
  const bool air = unit->unitTemplate != nullptr && unit->unitTemplate->movementKind == 0;
  landingSpotSought = kNoEntity;
  if (!PushState(air ? kUnloadAir : kUnloadRun3)) return kGroupEnd;
  unit->RTCommandMove(x, z, flags);
  unit->tactical_state = 0;
  return kWaitAction;
}

int32_t AIT::WSConvoyAirUnloadExecution() {
  UnitBase* unit = FindUnit(workingUnit);
  if (unit == nullptr) return Return(*this);
  auto* aircraft = dynamic_cast<AirUnit*>(unit);
  if (aircraft == nullptr) return kUnloadRun3;
  LogTai("\n\t\t\t\tGroup : convoy air unload execution ( working unit : %s )", unit->TemplateName());
  // An aircraft sends nothing out while it flies: it lands at the unloading point first, and the
  // machine waits here while the landing runs. Going straight on to the unloading left every
  // air transporter of a computer player with its cargo aboard.
  if (aircraft->landing_state != kLandingNone) return kUnloadAir;
  if (aircraft->air_status != kAirAirborne) return kUnloadRun3;
  if (aircraft->OrderManoeuvre(true)) {
    if (aircraft->landing_state != kLandingNone) return kUnloadAir;
  } else if (landingSpotSought != unit->Id()) {
    // No room to land where it stands: once, it flies to the nearest spot where it may land.
    landingSpotSought = unit->Id();
    int32_t x = 0, z = 0, facing = 0;
    if (aircraft->FindNearestExit(x, z, facing) &&
        (x != unit->state->position[0] || z != unit->state->position[2])) {
      if (!PushState(kUnloadAir)) return kGroupEnd;
      unit->RTCommandMove(x, z, facing);
      unit->tactical_state = 0;
      return kWaitAction;
    }
  }
  LogTai(" --> no place to land, the cargo stays aboard");
  return Return(*this);
}

int32_t AIT::WSConvoyRun3UnloadingExecution() {
  UnitBase* transporter = FindUnit(workingUnit);
  if (transporter == nullptr) return Return(*this);
  LogTai("\n\t\t\t\tGroup : convoy run3 unloading execution ( working unit : %s )", transporter->TemplateName());
  EntityState& s = *transporter->state;
  if (transporter->unload_index < 0) transporter->unload_index = 0;
  if (static_cast<size_t>(transporter->unload_index) >= s.cargo.size()) {
    // An aircraft that landed to set its cargo down takes off again when it can, as a player's
    // unload order has it do: on the ground it has no range to fly on.
    if (auto* aircraft = dynamic_cast<AirUnit*>(transporter)) aircraft->OrderManoeuvre(false);
    returnStack.clear();
    return kUnloadRun;
  }
  const EntityID id = s.GetCargoId(transporter->unload_index);
  Entity* cargo = FindAiEntity(id);
  // A slot whose entity is gone or going is passed over.
  if (cargo == nullptr || cargo->IsBeingDestroyed()) {
    ++transporter->unload_index;
    return kUnloadRun3;
  }
  Server().SendEntityOut(transporter, id);
  if (s.GetCargoId(transporter->unload_index) != id) {
    LogTai("\n\t\t\tTransporter %s unloads %s", transporter->TemplateName(), cargo->TemplateName());
    AssignUnitToGroup(cargo);
  } else {
    ++transporter->unload_index;
  }
  return kUnloadRun3;
}

}  // namespace kvz
