// Unit production of a building and its production slowdown: the divisor of the work time from
// the energy and water the nets delivered, the production queue's steps with their piecewise
// payment, the queue editing of the factory panels, the progress and the default delivery
// target.
#include <algorithm>

#include "base/log_manager.h"
#include "buildings/b_academy.h"
#include "buildings/b_shipyard.h"
#include "buildings/building_base.h"
#include "buildings/building_values.h"
#include "buildings/queue_step.h"
#include "economy/economy_install.h"
#include "economy/items_net.h"
#include "economy/player_economy.h"
#include "entities/combat_math.h"
#include "entities/entity_class_table.h"
#include "entities/entity_pass.h"
#include "entities/entity_services.h"
#include "entities/entity_table.h"
#include "entities/unit_template.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "net/game_server_services.h"
#include "render/const_anim.h"

namespace kvz {
namespace {

// Seconds before a unit that found no free spot is placed again.
constexpr float kPlacementRetry = 4.0f;

// One supply's factor: 1 at or above the full ratio, growing linearly to the largest slowdown at
// the zero ratio; below the zero ratio production stops (warning 2).
float SupplyFactor(float ratio, float full, float zero, float maxSlowdown, uint8_t& warning, bool& stop) {
  // The ratio is what arrived divided by what was needed. With full at 0.8, zero at 0.2 and a
  // largest slowdown of 4, a ratio of 0.5 gives 1 + 3 * 0.3 / 0.6 = 2.5.
  if (ratio > full) return 1.0f;
  if (ratio < zero) {
    // The factor returned here carries no meaning: the stop flag is what makes
    // GetProductionSlowdown answer 0.
    warning = 2;
    stop = true;
    return 1.0f;
  }
  // Only raises the level, so a warning of 2 that is already set stays.
  if (ratio < full) warning = std::max<uint8_t>(warning, 1);
  // Equal ratios would divide by zero: the slowdown is then a step at the zero ratio.
  if (full <= zero) return 1.0f;
  return 1.0f + (maxSlowdown - 1.0f) * (full - ratio) / (full - zero);
}

// The owner records a finished unit: the items net has it and the economy's plan goes on.
void ReportProduced(const Entity& building, UnitTemplate* t) {
  // The template's category picks the item kind, because a factory can also produce structures
  // that the items net keeps as buildings.
  ProgramEconomy().ItemsNetSetDoneByTemplate(building.state->owner, t,
                                             t->category == kCategoryBuilding ? kItemBuilding : kItemUnit);
  PlayerRecord* record = GetGameState().Player(building.state->owner);
  if (record != nullptr && record->economy != nullptr) record->economy->OnBuildingProduced(t, nullptr);
}

}  // namespace

// Turns the highest done kind into a level by its distance from kItemResearch. A template whose
// top done kind lies outside the three upgrade kinds counts as level 0.
int32_t ProducedUnitUpgradeLevel(int owner, const UnitTemplate* unitTemplate) {
  const int32_t doneKind = ProgramEconomy().ItemsNetTopDoneKind(owner, unitTemplate);
  return doneKind >= kItemUpgrade1 && doneKind <= kItemUpgrade3 ? doneKind - kItemResearch : 0;
}

// Returns the divisor of the work time, where 0 means no production at all. Energy and water are
// rated separately and the worse one counts: factors of 1.5 and 2.5 give 2.5, not their product.
// Both are rated before the stop is tested, so both warnings are up to date even when one supply
// has failed.
float BuildingBase::GetProductionSlowdown() {
  if (state->workState == 0) return 0.0f;
  const float workTime = BuildingValue(this, kWorkTimeWord);
  const float energyNeed = unitTemplate != nullptr ? unitTemplate->resourceConsumption[0] * workTime : 0.0f;
  const float waterNeed = unitTemplate != nullptr ? unitTemplate->resourceConsumption[1] * workTime : 0.0f;
  // A building that needs nothing of a supply counts as fully supplied, which also avoids a
  // division by zero.
  const float energyRatio = energyNeed == 0.0f ? 1.0f : BuildingValue(this, kEnergyReceivedWord) / energyNeed;
  const float waterRatio = waterNeed == 0.0f ? 1.0f : BuildingValue(this, kWaterReceivedWord) / waterNeed;
  bool stop = false;
  const float energy = SupplyFactor(energyRatio, Buildings_EnergyFullEfficiencyRatio, Buildings_EnergyZeroEfficiencyRatio,
                                    Buildings_EnergyMaxSlowdown, warnings[kWarningEnergy], stop);
  const float water = SupplyFactor(waterRatio, Buildings_WaterFullEfficiencyRatio, Buildings_WaterZeroEfficiencyRatio,
                                   Buildings_WaterMaxSlowdown, warnings[kWarningWater], stop);
  if (stop) return 0.0f;
  return std::max(energy, water);
}

// Decides whether the queue may advance this tick. Whenever it answers false it moves lastWorkTime
// to now, so a pause is not counted as work afterwards. A lastWorkTime of 0 also fails the test,
// so the first tick only starts the clock.
bool QueueStepRuns(BuildingBase& b, float now) {
  EntityState& s = *b.state;
  if (s.energyLink == 0) b.warnings[kWarningEnergy] = 2;
  const BuildingWork& w = b.work;
  const bool runs = w.lastWorkTime > 0.0f && s.tubesLink != 0 && s.workState != 0 &&
                    w.buildingState == kBuildingWorking && s.energyLink != 0;
  if (!runs) {
    s.flags &= ~static_cast<uint32_t>(kStateAnimates);
  } else if (s.productionQueue.empty()) {
    s.flags |= kStateBuildingWorked;
    s.flags &= ~static_cast<uint32_t>(kStateAnimates);
    // With nothing to build, the energy and water the nets delivered go back to the owner's
    // stocks.
    b.GiveBackReceived(true, true);
  } else {
    s.flags |= kStateAnimates;
    return true;
  }
  b.work.lastWorkTime = now;
  return false;
}

float QueueStepTime(BuildingBase& b, float now, float slowdown, const UnitTemplate& head, float total) {
  // The caller divides by total to get the share of a step, so a zero time must not get past this
  // point.
  if (total == 0.0f) {
    LogGeneral("Warning !!!! Zero creation time occured in template \"%s\"\n", head.name.c_str());
    b.work.lastWorkTime = now;
    return -1.0f;
  }
  float dt = now - b.work.lastWorkTime;
  if (slowdown != 1.0f) {
    if (slowdown == 0.0f) {
      b.state->flags &= ~static_cast<uint32_t>(kStateAnimates);
      b.work.lastWorkTime = now;
      return -1.0f;
    }
    dt /= slowdown;
  }
  return dt;
}

// Runs one tick of the queue's head. While the elapsed time is below the total, a step is paid and
// added; once it is reached, the unit is placed or delivered and the order removed. The slowdown
// is computed before the queue test, so supply warnings are set even while the building is idle.
void BuildingBase::UpdateProduction(float now) {
  BuildingWork& w = work;
  const float s = GetProductionSlowdown();
  // Exits below this point go through end, which keeps the same stretch of time from being counted
  // twice.
  auto end = [&] { w.lastWorkTime = now; };
  if (!QueueStepRuns(*this, now)) return;
  UnitTemplate* head = state->productionQueue.front().unitTemplate;
  const TimeCost& block = head->buildCost;
  const float total = static_cast<float>(ScaleTimeForMultiplayer(block));
  float dt = QueueStepTime(*this, now, s, *head, total);
  if (dt < 0.0f) return;
  // Holds what has been paid so far per resource plus the elapsed time, all for the head order
  // only. It must be zeroed whenever the head is finished, or the next order would start partly
  // paid.
  float* used = state->creationResources;
  const bool structures = TypeCode() == kTypeMilitaryStructuresFactory;
  if (used[kCreationElapsed] >= total) {
    // A structures factory hands over a Klaywor that carries the ordered structure, so placement
    // and loading are tested with the carrier's template, while time and cost stay those of the
    // ordered one.
    const UnitTemplate* placed = structures ? FindTemplateByTypeCode(kTypeKlaywor) : head;
    const char* name = structures ? "Klaywor" : head->name.c_str();
    Entity* unit = nullptr;
    // The unit is made (here, or by the server of a network game that answers null).
    bool made = false;
    // The unit's upgrade level is what the items net has done of its template; a Klaywor carries
    // the ordered structure.
    const int32_t upgrade = ProducedUnitUpgradeLevel(state->owner, head);
    const auto carried = static_cast<uint16_t>(structures ? GetTypeCodeByTemplateName(head->name) : kNoCarriedStructure);
    auto create = [&](int32_t x, int32_t z, int32_t height, int32_t facing) {
      return Server().CreateProducedUnit(name, state->owner, x, z, height, facing, carried, upgrade);
    };
    // A creator leaves through the building's exit even when a delivery target is chosen.
    if (head->typeCode == kTypeCreator || state->creationTarget == kNoEntity) {
      if (placementRetryDelay > 0.0f) {
        // The delay runs in slowed work time: at a slowdown of 2 the 4 seconds last 8.
        placementRetryDelay = std::max(0.0f, placementRetryDelay - dt);
        return end();
      }
      if (TypeCode() == kTypeShipyard) {
        if (auto* yard = dynamic_cast<BShipyard*>(this)) yard->LaunchShip();
        ReportProduced(*this, head);
        state->RemoveProductionOrder(0, false);
        std::fill(std::begin(state->creationResources), std::end(state->creationResources), 0.0f);
        GetGameState().frameFlags |= kFrameFlagRefreshSelection;
        return end();
      }
      ConstAnim* model = state->model;
      int node = model != nullptr ? model->find_node("_UnitPos") : -1;
      if (model != nullptr && node < 0) node = model->find_node("UnitPos");
      // The order stays finished at the head of the queue, so placement is attempted again next
      // tick.
      if (node < 0 || placed == nullptr) return end();
      Vector3 local;
      model->node_position(local, Quaternion(state->rotation[0], state->rotation[1], state->rotation[2], state->rotation[3]),
                           node, state->animationFrame, state->nodeMatrixOverrides);
      // The node position is relative to the building, with its rotation applied, so the
      // building's own position is added to get the map point.
      float point[3] = {local.x + state->floatPosition[0], local.y + state->floatPosition[1],
                        local.z + state->floatPosition[2]};
      float spot[3];
      int32_t direction = 0;
      uint32_t exits = 0;
      if (!GetCombatMath().FindPlacementNear(point, point[1], *placed, spot, direction, exits)) {
        placementRetryDelay = kPlacementRetry;
        return end();
      }
      unit = create(static_cast<int32_t>(spot[0]), static_cast<int32_t>(spot[2]), -1, direction);
      made = true;
    } else {
      Entity* target = GetEntityTable().FindEntity(state->creationTarget);
      if (target == nullptr) {
        // The chosen target no longer exists. Clearing it makes the next tick use the building's
        // exit instead.
        state->creationTarget = kNoEntity;
        return end();
      }
      // The target must be connected to the tubes and have room for the unit that is really handed
      // over, the carrier in the case of a structure.
      if (target->state->tubesLink != 0 && placed != nullptr && target->CanLoad(placed)) {
        unit = create(target->state->position[0], target->state->position[2], target->state->position[1], 0);
        // The server may answer null in a network game, and then there is no unit here to load.
        if (unit != nullptr) target->AddCargo(unit->Id());
        made = true;
      } else {
        // The order waits at the head of the queue. Control goes on to the step below, where no
        // time is left to add, so the wait costs nothing.
        warnings[kWarningDelivery] = 2;
      }
    }
    if (made) {
      // The unit is reported once, when it exists: a waiting unit would replan the AI every tick.
      ReportProduced(*this, head);
      state->RemoveProductionOrder(0, false);
      std::fill(std::begin(state->creationResources), std::end(state->creationResources), 0.0f);
      GetGameState().frameFlags |= kFrameFlagRefreshSelection;
      if (head->creationSamples.count > 0) {
        GetEntityServices().PlayRandomSample(head->creationSamples.samples,
                                             static_cast<uint32_t>(head->creationSamples.count), nullptr);
      }
      return end();
    }
    if (warnings[kWarningDelivery] == 0) return end();
  }
  // One step of the head unit, paid piece by piece.
  if (used[kCreationElapsed] + dt > total) dt = total - used[kCreationElapsed];
  RefreshQueuePanel(now, head, used[kCreationElapsed] + dt, total);
  const float g = dt / total;
  const float blockAmounts[4] = {static_cast<float>(block.water), static_cast<float>(block.energy),
                                 static_cast<float>(block.steel), static_cast<float>(block.highSteel)};
  float needs[4];
  // Each resource is charged by the step's share of the total time, but never beyond its unpaid
  // rest. For a cost of 200, a share of 0.02 asks for 4, or for 2 if 198 are already paid. The
  // order of blockAmounts must match the kCreation indexes.
  for (int k = 0; k < 4; ++k) needs[k] = std::max(0.0f, std::min(blockAmounts[k] * g, blockAmounts[k] - used[k]));
  GameStateStruct& game = GetGameState();
  PlayerRecord* owner = game.Player(state->owner);
  const bool local = state->owner == game.localPlayer;
  const bool computer = owner != nullptr && owner->control == kPlayerComputer;
  // The stocks are checked only for the local player and computer players; for other owners the
  // step advances here without a check.
  if (owner != nullptr && (local || computer)) {
    auto short_ = [&](float need, ResourceKind kind, int warning) {
      // A need of 0 passes even with an empty stock. Otherwise the warning is 1 while something is
      // left and 2 when the stock is empty.
      if (need <= owner->stocks[kind]) return false;
      warnings[warning] = owner->stocks[kind] > 0.0f ? 1 : 2;
      return true;
    };
    if (short_(needs[kCreationWater], kResourceWater, kWarningWater)) return end();
    bool blocked = short_(needs[kCreationSteel], kResourceSteel, kWarningSteel);
    // The call stands before the || so that it runs even when steel is already short, and each
    // missing resource gets its warning.
    blocked = short_(needs[kCreationHighSteel], kResourceHighSteel, kWarningHighSteel) || blocked;
    blocked = short_(needs[kCreationEnergy], kResourceEnergy, kWarningEnergy) || blocked;
    // Nothing has been taken yet, so a shortage never leaves a step half paid. The clock still
    // moves on, and the time spent waiting is lost.
    if (blocked) return end();
  }
  for (int k = 0; k < 4; ++k) used[k] += needs[k];
  used[kCreationElapsed] += dt;
  // Computer players check their stocks but pay nothing for units.
  if (local && owner != nullptr) {
    owner->stocks[kResourceWater] -= needs[kCreationWater];
    owner->stocks[kResourceEnergy] -= needs[kCreationEnergy];
    owner->stocks[kResourceSteel] -= needs[kCreationSteel];
    owner->stocks[kResourceHighSteel] -= needs[kCreationHighSteel];
  }
  end();
}

// Adds the given share of the received amounts to the owner's stocks: a share of 0.5 of 40
// received returns 20. An owner without a record gets nothing.
void BuildingBase::GiveBackReceived(bool energy, bool water, float share) {
  PlayerRecord* record = GetGameState().Player(state->owner);
  if (record == nullptr) return;
  if (energy) record->stocks[kResourceEnergy] += share * BuildingValue(this, kEnergyReceivedWord);
  if (water) record->stocks[kResourceWater] += share * BuildingValue(this, kWaterReceivedWord);
}

// Returns the elapsed part of the head's time, 2.5 of 10 seconds being 0.25. The total is set to 0
// first, so a caller reads 0 there whenever there is no progress to show.
float BuildingBase::GetProductionProgress(bool useItemsNetKind, float* total) {
  if (total != nullptr) *total = 0.0f;
  if (state->productionQueue.empty()) return 0.0f;
  // (the research academy asks with the items-net kind of its head)
  const UnitTemplate* head = state->productionQueue.front().unitTemplate;
  if (head == nullptr) return 0.0f;
  const int32_t kind = useItemsNetKind ? ProgramEconomy().ItemsNetTopKind(state->owner, head) : -1;
  const float time = static_cast<float>(ScaleTimeForMultiplayer(ItemCostBlock(head, kind)));
  if (time == 0.0f) return 0.0f;
  if (total != nullptr) *total = time;
  return state->creationResources[kCreationElapsed] / time;
}

// Kind 0 appends an order, 1 chooses the delivery target and 2 removes the order at index. An
// unknown kind leaves without a refresh of the selection.
void BuildingBase::EditProductionQueue(int32_t actionId, int32_t kind, int32_t index) {
  switch (kind) {
    case 0: {
      UnitTemplate* t = FindTemplateByBuildAction(actionId, kCategoryUnit);
      // Units are searched first and buildings second, since a queue can also hold structures.
      if (t == nullptr) t = FindTemplateByBuildAction(actionId, kCategoryBuilding);
      if (t == nullptr) break;
      // The first order of an empty queue becomes the head, so payments and time left from an
      // earlier head must not count for it.
      if (state->productionQueue.empty()) std::fill(std::begin(state->creationResources), std::end(state->creationResources), 0.0f);
      state->AddProductionOrder(t, 1);
      break;
    }
    case 1:
      // Row 0 of the panel's list is "no target"; row n names candidate n - 1.
      state->creationTarget = kNoEntity;
      // With three candidates, index 3 picks the last one, while 0, 4 or a negative index leaves
      // no target.
      if (index >= 1 && index <= static_cast<int32_t>(deliveryCandidates.size())) {
        state->creationTarget = deliveryCandidates[static_cast<size_t>(index - 1)];
      }
      break;
    case 2: state->RemoveProductionOrder(index, true); break;
    default: return;
  }
  GetGameState().frameFlags |= kFrameFlagRefreshSelection;
}

// Sets the default target for the local player's buildings only. The three weapon and structure
// factories prefer a harbour and fall back to a big airport; other types are left without a
// target.
void BuildingBase::SelectDeliveryPoint() {
  if (state->owner != GetGameState().localPlayer) return;
  state->creationTarget = kNoEntity;
  const int32_t type = TypeCode();
  if (type != kTypeLightWeaponFactory && type != kTypeHeavyWeaponFactory && type != kTypeMilitaryStructuresFactory) {
    return;
  }
  Entity* target = FindPlayerEntityOfType(kTypeHarbor, state->owner, nullptr);
  if (target == nullptr) target = FindPlayerEntityOfType(kTypeBigAirport, state->owner, nullptr);
  if (target != nullptr) state->creationTarget = target->Id();
}

}  // namespace kvz
