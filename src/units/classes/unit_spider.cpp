// The water service unit: see unit_spider.h.
#include "units/classes/unit_spider.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/log_manager.h"
#include "base/text_database.h"
#include "buildings/b_small_airport.h"
#include "buildings/building_service.h"
#include "economy/economy_install.h"
#include "entities/engine_links.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/unit_actions.h"
#include "entities/unit_template.h"
#include "game/alliance_players.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "game/movement_cost.h"
#include "net/game_server_services.h"
#include "ui/ui_services.h"
#include "units/cargo_rules.h"
#include "units/fire_blocks.h"
#include "units/service_acts.h"
#include "units/unit_commands.h"
#include "world/grid.h"

namespace kvz {
namespace {

const DestructionEffect kSpiderDeathRows[] = {
    {"_death01", "ex_destruction_06", "06dd_death_01", 0.14f},
    {"_death03", "ex_destruction_06", "06dd_death_01", 0.16f},
    {"_death02_explo", "ex_destruction_03", "03dd_death_01", 0.17f},
};

// The bits of a service list entry.
constexpr int32_t kNeedRecharge = 1;
constexpr int32_t kNeedRepair = 2;
constexpr int32_t kNeedUpgrade = 4;
// The buffered orders of a busy spider.
constexpr int32_t kOrderRepair = 2;
constexpr int32_t kOrderRecharge = 3;
constexpr int32_t kOrderUpgrade = 4;
// The entity commands that replay an act on the other computers.
constexpr int32_t kSpiderRepairCommand = 11;
constexpr int32_t kSpiderRechargeCommand = 12;
constexpr int32_t kSpiderUpgradeCommand = 13;
// The beam of an act.
constexpr int32_t kBeamStyle = 9;
constexpr uint32_t kBeamColour = 0x80C0FFE0u;
constexpr float kBeamLifetime = 2.0f;

// The action points and the energy a whole act of the kind costs, the base included: an act the
// spider cannot pay whole is refused, so that it never gives energy it does not have.
int32_t ActionPointsOfAct(int32_t kind) {
  // A recharge or repair needs 70 + 30 = 100 action points, an upgrade 70 + 70 = 140.
  return UnitSpider::kBaseCost + (kind == UnitSpider::kServiceUpgrade ? UnitSpider::kUpgradeCost
                                                                      : UnitSpider::kActionPointsPerAct);
}
int32_t EnergyOfAct(int32_t kind) {
  // That is 70 for a recharge or repair and 140 for an upgrade. The energy handed over is not
  // counted here, because StartService caps it at what is left after the base.
  return UnitSpider::kBaseCost + (kind == UnitSpider::kServiceUpgrade ? UnitSpider::kUpgradeCost : 0);
}

bool IsShip(const Entity& e) {
  const int32_t kind = e.unitTemplate ? e.unitTemplate->movementKind : -1;
  return kind == static_cast<int32_t>(MoveKind::Water) || kind == static_cast<int32_t>(MoveKind::SmallWater);
}

}  // namespace

UnitSpider::UnitSpider() : service_list(std::make_unique<TAIUnitList>(true)) {
  destructionEffects = kSpiderDeathRows;
  // Must equal the number of rows in kSpiderDeathRows, since the pointer alone carries no length.
  destructionEffectCount = 3;
}

UnitSpider::~UnitSpider() = default;

bool UnitSpider::CanLoad(const UnitTemplate* cargo) { return TakesGroundCargo(*this, cargo); }

int UnitSpider::InitModels() {
  BindModelNodes();
  state->flags &= ~static_cast<uint32_t>(kStateFacingSectorFire);
  return WaterUnit::InitModels();
}

void UnitSpider::BuildActionList() {
  ClearActionLists();
  AddCommandAction(kActionMove);
  AddCommandAction(kActionAttack);
  AddSpecialAction(kActionRechargeTarget);
}

// ---------------------------------------------------------------- the service list

void UnitSpider::CollectServiceTargets() {
  // Cleared before the grid is asked for, so that a world without a grid leaves an empty list and
  // not the targets of an earlier call.
  service_list->clear();
  const EntityState& s = *state;
  Grid* grid = RunningWorldGrid();
  if (grid == nullptr) return;
  const uint32_t team = TeamMaskOf(s.owner);
  const uint32_t ownBit = 1u << s.owner;
  // An act is offered only when the spider can pay it whole and has energy left to give.
  const bool canAct = s.actionPoints >= ActionPointsOfAct(kServiceRecharge) && s.energy > EnergyOfAct(kServiceRecharge);
  const float here[3] = {static_cast<float>(s.position[0]), static_cast<float>(s.position[1]),
                         static_cast<float>(s.position[2])};
  // Keeps an entity that turns up more than once in the grid's list from being tested and added
  // again.
  std::vector<const Entity*> seen;
  for (Entity* e : grid->free_entities()) {
    if (e == nullptr || e == this || std::find(seen.begin(), seen.end(), e) != seen.end()) continue;
    seen.push_back(e);
    if (!e->state->VisibleToTeam(team) || !IsShip(*e)) continue;
    // Friendship is read from the other ship's side: the team mask of its owner must contain the
    // spider's owner.
    if ((TeamMaskOf(e->state->owner) & ownBit) == 0) continue;
    // A spider that cannot pay ends up with an empty list, and ships with full energy are left
    // out.
    if (!canAct || e->state->energy >= e->state->maxEnergy) continue;
    if (e->FootprintDistance(here, true) <= static_cast<float>(kServiceReach)) {
      // This is the one bit the collection sets, so CanRepair and CanUpgrade answer false for the
      // targets gathered here.
      service_list->add_with_value(e, kNeedRecharge);
    }
  }
  LogServiceList(*service_list);
}

bool UnitSpider::IsInServiceList(Entity* entity) { return entity != nullptr && service_list->contains(entity); }

int32_t UnitSpider::GetServiceQueueValue(Entity* entity) {
  // The membership test comes first so that index_of is asked just for entities that are in the
  // list. Anything else gets 0, which means no service at all.
  if (entity == nullptr || !service_list->contains(entity)) return 0;
  return service_list->get_value(service_list->index_of(entity));
}

bool UnitSpider::CanRecharge(Entity* target) { return (GetServiceQueueValue(target) & kNeedRecharge) != 0; }
bool UnitSpider::CanRepair(Entity* target) { return (GetServiceQueueValue(target) & kNeedRepair) != 0; }
bool UnitSpider::CanUpgrade(Entity* target) { return (GetServiceQueueValue(target) & kNeedUpgrade) != 0; }

// ---------------------------------------------------------------- acts

int32_t UnitSpider::GetRechargeAmount(const Entity& target) const {
  const EntityState& s = *state;
  // StartService calls this after taking the base cost, so 30 is the right bound here: a spider
  // that began with exactly 100 action points has 30 left and still passes.
  if (s.actionPoints < kActionPointsPerAct) return 0;
  const int32_t missing = target.state->maxEnergy - target.state->energy;
  // The smallest of what the spider holds, what the target lacks and the 4000 limit. A target
  // above its maximum would make this negative, hence the floor at 0.
  return std::max(std::min({s.energy, missing, kMostEnergyPerAct}), 0);
}

int32_t UnitSpider::GetRepairAmount(const Entity& target) const {
  const EntityState& s = *state;
  if (s.actionPoints < kActionPointsPerAct) return 0;
  // The missing health is first turned into its price in energy, so that the limit of 4000 applies
  // to energy and not to health points.
  const int32_t cost =
      std::min((target.state->maxHealth - target.state->health) * Ant_RepairEnergyPerHealthPoint, kMostEnergyPerAct);
  // The integer division rounds down to whole health points. If a point cost 3, a spider with 100
  // energy could restore 33 points, and StartService would charge 99.
  const int32_t points = (cost <= s.energy ? cost : s.energy) / Ant_RepairEnergyPerHealthPoint;
  return std::max(points, 0);
}

void UnitSpider::Recharge(EntityID target, int32_t amount) { StartService(target, kServiceRecharge, amount); }
void UnitSpider::Repair(EntityID target, int32_t amount) { StartService(target, kServiceRepair, amount); }
void UnitSpider::Upgrade(EntityID target, int32_t) { StartService(target, kServiceUpgrade, 0); }

bool UnitSpider::StartService(EntityID targetId, int32_t kind, int32_t amount) {
  Entity* target = GetEntityTable().FindEntity(targetId);
  EntityState& s = *state;
  // A vanished target or an act the spider cannot pay whole: nothing happens, nothing is paid,
  // and an act under way goes on.
  if (target == nullptr || s.actionPoints < ActionPointsOfAct(kind) || s.energy < EnergyOfAct(kind)) return false;
  // Where the act is decided (not where another computer's act is replayed), only a target of
  // the service list is served. A request for any other (a unit taken aboard, which a transport
  // asks to recharge, repair and upgrade one after the other) paid the base cost of each act and
  // gave nothing, as each replaced the one before it.
  const bool decidedHere = !IsNetworkGameRunning() || computerRunHere;
  // The refusals all come before the first change to the state, which lets callers take false as
  // nothing charged and nothing replaced.
  if (decidedHere && !IsInServiceList(target)) return false;
  service_kind = kind;
  service_amount = amount;
  service_target = targetId;
  // While this flag is set, ExecuteCommandOnTarget buffers new service orders and ProcessOrders
  // leaves the queue alone. StepService clears it when the last phase ends.
  s.flags |= kStateBusy;
  // Phase 0 means that the clock has not started: the game time is not known here, so the next
  // StepService sets it. An act under way is restarted from here with the new kind and target.
  service_phase = 0;
  s.actionPoints -= kBaseCost;
  // The base must be taken before the amount is worked out below. With 300 energy and a ship
  // lacking 500, 230 is left after the base, so service_amount becomes 230 and the spider ends at
  // 0.
  s.energy -= kBaseCost;
  int32_t actionCost = kActionPointsPerAct;
  int32_t energyCost = kUpgradeCost;
  if (kind == kServiceRecharge) {
    // Never more than the spider holds now (an amount from elsewhere included).
    service_amount = amount == -1 ? GetRechargeAmount(*target) : std::clamp(amount, 0, GetRechargeAmount(*target));
    energyCost = service_amount;
  } else if (kind == kServiceRepair) {
    service_amount = amount == -1 ? GetRepairAmount(*target) : std::clamp(amount, 0, GetRepairAmount(*target));
    energyCost = service_amount * Ant_RepairEnergyPerHealthPoint;
  } else {
    // An upgrade takes 70 further action points in place of 30; its further 70 energy is the
    // starting value of energyCost.
    actionCost = kUpgradeCost;
  }
  s.actionPoints = s.actionPoints >= actionCost ? s.actionPoints - actionCost : 0;
  // The whole price is paid at the start, but the target gets its share later, in ApplyService.
  // Until then the amount exists in service_amount alone.
  s.energy = s.energy >= energyCost ? s.energy - energyCost : 0;
  // Only an act that starts is announced, with the amount it moves (the upgrade none).
  AnnounceServiceAct(*this,
                     kind == kServiceRecharge ? kSpiderRechargeCommand : kind == kServiceRepair ? kSpiderRepairCommand : kSpiderUpgradeCommand,
                     targetId, kind == kServiceUpgrade ? -1 : service_amount);
  GetGameState().frameFlags |= kFrameFlagRefreshSelection;
  return true;
}

int32_t UnitSpider::StepService(float now) {
  if (service_kind == kServiceNone || service_phase >= 5) return -1;
  EntityState& s = *state;
  // The first update just starts the clock. With all durations at 0 and time moving on, updates 1
  // and 2 lead to phases 1 and 2, update 3 applies the act, and update 5 reaches phase 5 and ends
  // it.
  if (service_phase == 0) {
    s.flags |= kStateBusy;
    service_phase = 1;
    service_phase_start = now;
    return 0;
  }
  // One phase ends per update: the next one starts with no time passed.
  const float duration = service_durations[service_phase - 1];
  if (now - service_phase_start > duration) {
    // The start moves on by the duration and not to now, so an overshoot counts toward the next
    // phase: start 10.0, duration 1.0 and now 11.3 give a new start of 11.0 with 0.3 already
    // passed.
    service_phase_start += duration;
    // The act reaches the target as phase 2 ends, while service_kind is still set; it is reset
    // only when phase 5 is reached.
    if (service_phase == 2) ApplyService(now, service_target, service_kind);
    if (++service_phase == 5) {
      s.flags &= ~static_cast<uint32_t>(kStateBusy);
      GetGameState().frameFlags |= kFrameFlagRefreshSelection;
      service_kind = kServiceNone;
    }
  }
  return 0;
}

void UnitSpider::ApplyService(float, EntityID targetId, int32_t kind) {
  // The target is looked up again by its id because it may have gone since the act began. In that
  // case there is neither an effect nor a beam.
  Entity* target = GetEntityTable().FindEntity(targetId);
  if (target == nullptr) return;
  if (kind == kServiceRecharge || kind == kServiceRepair) {
    if (kind == kServiceRecharge) {
      GiveEnergy(*target, service_amount);
    } else {
      GiveHealth(*target, service_amount);
    }
    UpdateHealthWarnings();
  } else if (kind == kServiceUpgrade) {
    GrantUpgradeLevels(*target, 1);
  }
  RayEnd to;
  for (int i = 0; i < 3; ++i) to.point[i] = target->state->floatPosition[i];
  DrawFireRay(NodeRayEnd(*this, "_target"), to, kBeamStyle, kBeamColour, kBeamLifetime, 128.0f, 2.0f, 1.0f);
}

// A refused act commits nothing: the computer player keeps the energy for another.
int32_t UnitSpider::RechargeWithEnergy(Entity* target, int32_t energy) {
  if (target == nullptr) return 0;
  LogTai("\n\t\t\tUnit spider is recharge %s with energy %d", target->TemplateName(), energy);
  // The budget is cut to what the target lacks, so a ship missing 50 takes 50 out of an offer of
  // 200.
  const int32_t amount = std::min(energy, target->state->maxEnergy - target->state->energy);
  return StartService(target->Id(), kServiceRecharge, amount) ? amount : 0;
}

int32_t UnitSpider::RepairWithEnergy(Entity* target, int32_t energy) {
  if (target == nullptr) return 0;
  LogTai("\n\t\t\tUnit spider is repairing %s with energy %d", target->TemplateName(), energy);
  // The energy budget becomes whole health points, and the answer turns them back into energy, so
  // a remainder too small for a point is not reported as used.
  const int32_t points =
      std::min(energy / Ant_RepairEnergyPerHealthPoint, target->state->maxHealth - target->state->health);
  return StartService(target->Id(), kServiceRepair, points) ? points * Ant_RepairEnergyPerHealthPoint : 0;
}

int32_t UnitSpider::UpgradeWithEnergy(Entity* target, int32_t energy) {
  if (target == nullptr) return 0;
  LogTai("\n\t\t\tUnit spider is upgrade %s with energy %d", target->TemplateName(), energy);
  if (energy < kUpgradeCost) return 0;
  return StartService(target->Id(), kServiceUpgrade, 0) ? kUpgradeCost : 0;
}

// ---------------------------------------------------------------- frame

int UnitSpider::Update(float gameTime) {
  // StepService also answers 0 on the update that ends the act, so the ship's normal update, with
  // its movement and orders, resumes on the one after.
  if (service_kind != kServiceNone && StepService(gameTime) == 0) {
    AfterAttackStep(gameTime);
    return 0;
  }
  return WaterUnit::Update(gameTime);
}

// ---------------------------------------------------------------- player orders

void UnitSpider::RefillFromEnergyNet() {
  EntityState& s = *state;
  if (!ProgramEconomy().EnergyNetIsNear(Owner(), s.position[0], s.position[2], Ant_RangeFromERP)) {
    GiveServiceWarning("war_noerpnearby", "c010.wav");
    return;
  }
  PlayerRecord* owner = GetGameState().Player(Owner());
  float* stock = owner ? &owner->stocks[kResourceEnergy] : nullptr;
  if (stock == nullptr || *stock == 0.0f) {
    GiveServiceWarning("war_noenergyinhq", "c011.wav");
    return;
  }
  // Action points must merely not be 0; the refill itself spends none.
  if (s.actionPoints == 0) {
    GiveServiceWarning("war_noapleft", "c012.wav");
    return;
  }
  const float missing = static_cast<float>(std::max(s.maxEnergy - s.energy, 0));
  // Whole units are moved, because the spider's energy is an integer and the stock a float: a
  // stock of 250.7 with 400 missing gives 250 and keeps 0.7. A negative stock gives nothing.
  const float amount = std::min(missing, std::trunc(std::max(*stock, 0.0f)));
  s.energy += static_cast<int32_t>(amount);
  *stock -= amount;
}

void UnitSpider::ExecuteAction(int32_t actionId) {
  // The switch to the shared buffers must be undone on every way out, which is why both branches
  // run on to the call at the end.
  UseSharedMoveBuffers();
  if (actionId == kActionRecharge) {
    RefillFromEnergyNet();
    DockUnitPanel();
  } else {
    UnitBase::ExecuteAction(actionId);
  }
  UsePlayerMoveBuffers();
}

int32_t UnitSpider::GetFriendlyClickCommand(Entity* target) { return BSmallAirport::SelectOwnOnly(target); }

int32_t UnitSpider::ExecuteCommandOnTarget(Entity* target) {
  UseSharedMoveBuffers();
  const int32_t command = GetCommandForTarget(target);
  // The switch picks a test, an act and an order number, so that the three services share the code
  // below it.
  bool (UnitSpider::*test)(Entity*) = nullptr;
  void (UnitSpider::*act)(EntityID, int32_t) = nullptr;
  int32_t order = 0;
  switch (command) {
    case kTargetRecharge:
      test = &UnitSpider::CanRecharge;
      act = &UnitSpider::Recharge;
      order = kOrderRecharge;
      break;
    case kTargetRepair:
      test = &UnitSpider::CanRepair;
      act = &UnitSpider::Repair;
      order = kOrderRepair;
      break;
    case kTargetUpgrade:
      test = &UnitSpider::CanUpgrade;
      act = &UnitSpider::Upgrade;
      order = kOrderUpgrade;
      break;
    default:
      // The player's buffers are put back before the base class takes over, since this path does
      // not reach the end of the function.
      UsePlayerMoveBuffers();
      return UnitBase::ExecuteCommandOnTarget(target);
  }
  if (target != nullptr && (this->*test)(target)) {
    if ((state->flags & kStateBusy) != 0) {
      // A direct start would replace the running act, whose price is already paid, so the order
      // waits in the queue for ProcessOrders.
      AddActionCommand(order, 0, 0, target->Id(), 0);
    } else {
      (this->*act)(target->Id(), -1);
    }
    DockUnitPanel();
  }
  UsePlayerMoveBuffers();
  // The command is returned even when the test refused the target and nothing was started or
  // buffered.
  return command;
}

void UnitSpider::ProcessOrders(float gameTime) {
  // Orders of every kind wait while an act runs, not just the service ones.
  if ((state->flags & kStateBusy) != 0 || orders.count == 0) return;
  const ActionCommand* head = GetActionCommand(0);
  struct Buffered {
    int32_t order;
    const char* name;
    bool (UnitSpider::*test)(Entity*);
    void (UnitSpider::*act)(EntityID, int32_t);
  };
  static const Buffered kBuffered[] = {
      {kOrderRepair, "Repair", &UnitSpider::CanRepair, &UnitSpider::Repair},
      {kOrderRecharge, "RechargeTarget", &UnitSpider::CanRecharge, &UnitSpider::Recharge},
      {kOrderUpgrade, "Upgrade", &UnitSpider::CanUpgrade, &UnitSpider::Upgrade},
  };
  for (const Buffered& b : kBuffered) {
    if (head->command != b.order) continue;
    const EntityID id = head->object;
    LogGeneral("Applying buffered %s (%08x)....\n", b.name, id);
    if (Entity* target = GetEntityTable().FindEntity(id)) {
      // The target is tested again because the service list may have been rebuilt since the order
      // was given. The amount of -1 is worked out now, from the energy held at this moment.
      if ((this->*b.test)(target)) (this->*b.act)(id, -1);
      LogGeneral("....buffered %s applied\n", b.name);
    }
    // The order is dropped whether or not it could be carried out; a vanished or unsuitable target
    // would otherwise block the queue for good.
    RemoveActionCommand(0);
    return;
  }
  UnitBase::ProcessOrders(gameTime);
}

// CanRecharge and the other tests read the same list, so opening the panel for the head of the
// selection also decides which ships a click can serve. For any other spider the list stays as it
// was.
void UnitSpider::OpenActionPanel() {
  // The panel's service icons follow the list as it is now.
  if (GetGameState().selectionHead == this) CollectServiceTargets();
  UnitBase::OpenActionPanel();
}

}  // namespace kvz
