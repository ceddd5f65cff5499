// The economy's reactions to shortages: building counters, the work switches by shortage level,
// joining idle producers to the headquarters by tubes, ordering new producers, relay posts for
// buildings beyond the energy net, and the two tube-route searches to the headquarters.
#include <algorithm>
#include <utility>
#include <vector>

#include "base/log_manager.h"
#include "buildings/building_base.h"
#include "buildings/deposit_tile.h"
#include "economy/energy_net.h"
#include "economy/player_economy.h"
#include "economy/tubes_net.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "world/grid.h"

namespace kvz {
namespace {

bool Connected(const Entity* e) { return e->state->tubesLink != 0; }
bool On(const Entity* e) { return e->state->workState != 0; }
void Switch(Entity* e, bool on) { e->state->workState = on ? 1 : 0; }

// Creators on their way count like those at work: one working and one moving make 2. Anything that
// is not a building has 0.
int32_t CreatorsAssigned(Entity* e) {
  auto* b = dynamic_cast<BuildingBase*>(e);
  return b != nullptr ? b->workingCreators + b->movingCreators : 0;
}

// The counters a building of the type code raises.
std::vector<int> CountersOf(int32_t type) {
  // Counting and uncounting both go through this table, so a type must keep the same entries while
  // its buildings stand. Power and weather plants are left out of the producers, the figure that
  // the limits for new power plants and steel works are measured against. The academy and the
  // headquarters raise nothing.
  switch (type) {
    case kTypeIronOreMine: return {kCountProducers, kCountIronMines};
    case kTypeAldiniumMine: return {kCountProducers, kCountAldiniumMines};
    case kTypeLightWeaponFactory:
    case kTypeHeavyWeaponFactory:
    case kTypeAirplaneFactory:
    case kTypeShipyard:
    case kTypeMilitaryStructuresFactory:
    case kTypeBigAirport:
    case kTypeHarbor: return {kCountProducers};
    case kTypeSteelWorks: return {kCountProducers, kCountSteelWorks};
    case kTypeSpecialSteelWorks: return {kCountProducers, kCountSpecialSteelWorks};
    case kTypePowerPlant: return {kCountPowerPlants};
    case kTypeWindmill:
    case kTypeSolarPowerPlant:
    case kTypeTidalPowerPlant: return {kCountWeatherPlants};
    case kTypePumpingStation: return {kCountProducers, kCountPumpingStations};
    default: return {};
  }
}

// Truncated target point x and z.
void TargetXZ(Entity* e, int32_t& x, int32_t& z) {
  float p[3];
  e->GetTargetPoint(p);
  x = static_cast<int32_t>(p[0]);
  z = static_cast<int32_t>(p[2]);
}

// The shore buildings (shipyard, tidal plant, harbour) reach the tubes from one side.
bool ShoreBuilding(int32_t type) {
  return type == kTypeShipyard || type == kTypeTidalPowerPlant || type == kTypeHarbor;
}

// A building's tube area and its side strip (start or goal side); false for a non-building.
bool TubeAreas(Entity* building, bool start, TubeArea& area, TubeArea& side, bool& hasSide) {
  auto* b = dynamic_cast<BuildingBase*>(building);
  // Cleared before the first return, so the caller gets a defined value even for a non-building;
  // area and side are then left as they were.
  hasSide = false;
  if (b == nullptr) return false;
  int32_t r[4];
  b->GetFootprintRect(r);
  // The footprint comes as both x bounds followed by both y bounds, not as corner pairs.
  const int32_t x0 = r[0], x1 = r[1], y0 = r[2], y1 = r[3];
  area = TubeArea{x0, x1, y0, y1};
  if (!ShoreBuilding(building->TypeCode())) return true;
  // A shore building's area shrinks by one on each edge and its side strip lies across one border.
  // With a footprint of x 10 to 14 and y 20 to 24, the area becomes 11 to 13 by 21 to 23, and
  // facing 0 puts the strip at x 10 to 14, y 24 to 25.
  area = TubeArea{x0 + 1, x1 - 1, y0 + 1, y1 - 1};
  hasSide = true;
  switch (building->state->facing) {
    case 0: side = TubeArea{x0, x1, y1, y1 + 1}; break;
    case 2: side = start ? TubeArea{x0 - 1, x0, y0, y1} : TubeArea{x1, x1 + 1, y0, y1}; break;
    case 4: side = TubeArea{x0, x1, y0 - 1, y0}; break;
    case 6: side = start ? TubeArea{x1, x1 + 1, y0, y1} : TubeArea{x0 - 1, x0, y0, y1}; break;
    default:
      // Any other facing undoes the shrinking and uses the whole footprint as the side too;
      // hasSide stays true.
      area = TubeArea{x0, x1, y0, y1};
      side = area;
      break;
  }
  return true;
}

// Steps the pathfinder until it has a route or gave up; the cap stops a search that would never
// end.
bool RunSearch(TubePathfinder& finder, uint8_t* capped = nullptr) {
  // Cleared at the start, so a cap hit by an earlier search can't be read as the result of this
  // one.
  if (capped != nullptr) *capped = 0;
  for (int32_t steps = 0; steps < kRouteSearchStepCap; ++steps) {
    // The state is tested before each step, so a finder that is already ready or failed is not
    // stepped again.
    if (finder.state == kPathfinderReady) return true;
    if (finder.state == kPathfinderFailed) return false;
    finder.Step();
  }
  // The loop ends right after its last step, so a route completed by that step is noticed only
  // here.
  if (finder.state == kPathfinderReady) return true;
  LogEai("           !!! too much iterations - pathfinding interrupted\n");
  // The flag lets the caller tell a search cut short from one that found no way. Setting the state
  // to failed ends the unfinished search for anyone who looks at the finder later.
  if (capped != nullptr) *capped = 1;
  finder.state = kPathfinderFailed;
  return false;
}

}  // namespace

// ---------------------------------------------------------------- counters

void PlayerEconomy::CountBuilding(Entity* building) {
  if (!IsBuildingEntity(building) || owner == nullptr) return;
  if (Grid* grid = RunningWorldGrid()) {
    uint32_t gx = 0, gy = 0;
    Grid::world_to_grid(building->state->floatPosition[0], building->state->floatPosition[2], gx, gy);
    const GridCluster* cluster = grid->get_cluster(gx, gy);
    // Only a known cluster held by another player keeps a building from being counted. Without a
    // running grid, or without a cluster at that place, it counts.
    if (cluster != nullptr && cluster->owner != owner->Index()) return;
  }
  const int32_t type = building->TypeCode();
  // The headquarters counted last becomes economyHQ.
  if (type == kTypeHQEconomyMode) economyHQ = building;
  // Placement and completion each count a building (the reaction thresholds are tuned on
  // that); the building remembers how often, so its removal takes away exactly that.
  ++counted_[building->Id()];
  for (int c : CountersOf(type)) ++counters[c];
}

void PlayerEconomy::UncountBuilding(Entity* building) {
  if (!IsBuildingEntity(building)) return;
  // This comes before the lookup in counted_, so the pointer is dropped even for a headquarters
  // that was never counted and can't outlive the building.
  if (building == economyHQ) economyHQ = nullptr;
  auto it = counted_.find(building->Id());
  if (it == counted_.end()) return;
  const int times = it->second;
  counted_.erase(it);
  // A steel works counted at placement and at completion has times 2: 7 producers become 5 and 2
  // steel works become 0. The lower bound of 0 holds if the counters were changed in between.
  for (int c : CountersOf(building->TypeCode())) counters[c] = std::max(0, counters[c] - times);
}

// ---------------------------------------------------------------- reactions

void PlayerEconomy::AddWait(float seconds, int32_t level) {
  // The item -1 marks a plain wait, while an order carries the key item it waits for. New events
  // go to the front of the list.
  timedEvents.push_front(EconomyTimedEvent{seconds, -1, level});
}

void PlayerEconomy::ReactToShortage() {
  // When calm, everything that can be switched is turned back on and no wait is added.
  if (shortageLevel == kShortageCalm) {
    SwitchAllOn();
    return;
  }
  // One mine of the type with anything left under it is enough, joined to the tubes or not. The
  // answer is also false when the player has no such mine.
  auto depositLeft = [this](int32_t mineType, bool iron) {
    for (Entity* e = FirstEntity(); e != nullptr; e = e->nextOfOwner) {
      if (e->TypeCode() != mineType) continue;
      const DepositTile tile = DepositTile::Under(e);
      if ((iron ? tile.Iron() : tile.Aldinium()) > 0.0f) return true;
    }
    return false;
  };
  if (watch[kWatchAldinium] != 0 && !depositLeft(kTypeAldiniumMine, false)) aldiniumExhausted = 1;
  if (watch[kWatchIron] != 0 && !depositLeft(kTypeIronOreMine, true)) ironExhausted = 1;
  const int32_t* keys = plan != nullptr ? plan->keyItems : nullptr;
  // Without a plan each key item reads as -1, the same value that plain waits carry.
  auto key = [keys](int k) { return keys != nullptr ? keys[k] : -1; };
  struct Row {
    int watchIndex;
    int counter;
    int32_t type;
    int keyItem;
  };
  // The row order is the order in which short resources are served within one reaction.
  static constexpr Row kRows[] = {
      {kWatchWater, kCountPumpingStations, kTypePumpingStation, kKeyPumpingStation},
      {kWatchEnergy, kCountPowerPlants, kTypePowerPlant, kKeyPowerPlant},
      {kWatchSteel, kCountSteelWorks, kTypeSteelWorks, kKeySteelWorks},
      {kWatchHighSteel, kCountSpecialSteelWorks, kTypeSpecialSteelWorks, kKeySpecialSteelWorks},
      {kWatchAldinium, kCountAldiniumMines, kTypeAldiniumMine, kKeyAldiniumMine},
      {kWatchIron, kCountIronMines, kTypeIronOreMine, kKeyIronOreMine},
  };
  for (const Row& row : kRows) {
    // High-grade steel is passed over until highSteelSeen is set.
    if (row.watchIndex == kWatchHighSteel && highSteelSeen == 0) continue;
    // The match is exact: a resource whose watch differs from the overall shortage level gets no
    // connection or order in this pass.
    if (watch[row.watchIndex] == shortageLevel) {
      ConnectShortResource(counters[row.counter], row.type, watch[row.watchIndex], key(row.keyItem));
    }
  }
  // The switches run after the connections, so for the buildings touched above this pass has the
  // last word on whether they work.
  if (shortageLevel == kShortageCritical) SwitchForCritical();
  if (shortageLevel == kShortageLow) SwitchForLow();
  // Makes sure that a reaction to a shortage leaves at least one event pending, even when no row
  // matched.
  if (timedEvents.empty()) AddWait(kConnectWait, shortageLevel);
}

void PlayerEconomy::ConnectShortResource(int32_t count, int32_t typeCode, int32_t state, int32_t keyItem) {
  // One call takes a single measure, the cheapest first: switch on a joined building that is off,
  // join an unjoined one, raise an order already pending, and only then order a new building. A
  // count of 0 goes straight to the orders.
  if (count != 0) {
    std::vector<Entity*> noted;
    for (Entity* e = FirstEntity(); e != nullptr; e = e->nextOfOwner) {
      if (!IsBuildingEntity(e) || e->TypeCode() != typeCode) continue;
      // The whole list is searched for this case before any tube is laid; unjoined buildings met
      // on the way are only noted.
      if (Connected(e) && !On(e)) {
        Switch(e, true);
        AddWait(kConnectWait, state);
        return;
      }
      noted.push_back(e);
    }
    // Runs backwards, so the unjoined building found last in the owner's list is taken first. Only
    // one is tried per call, as the loop body returns whether or not a route was found.
    for (auto it = noted.rbegin(); it != noted.rend(); ++it) {
      Entity* e = *it;
      if (Connected(e)) continue;
      // A route already in the plan is preferred; the full search to the headquarters runs only
      // when there is none.
      if (tubesNet != nullptr && tubesNet->FindAIPath(e, owner)) {
        LogEai("           path finded in plan\n");
      } else if (std::unique_ptr<TubePathfinder> path = FindTubePathToHQ(e)) {
        LogEai("           path finded - building connection\n");
        SetLastTubePath(std::move(path));
        // The route joins the built net at once, so its pieces are made with it, as at a
        // building's placement. Without them the building counted as joined with no tube on the
        // ground until some later building made the pieces, and a save loaded back with them.
        if (tubesNet != nullptr) tubesNet->CreateRealTubes(owner, 1);
      } else {
        LogEai("           DID NOT find path\n");
      }
      Switch(e, true);
      AddWait(kConnectWait, state);
      return;
    }
  }
  for (EconomyTimedEvent& e : timedEvents) {
    // An order for the same item is not repeated; its level can only rise. Without a plan keyItem
    // is -1, so any plain wait matches and the call ends here.
    if (e.item == keyItem) {
      e.level = std::max(e.level, state);
      return;
    }
  }
  bool order = true;
  switch (typeCode) {
    // A building counted at placement and completion weighs 2 in these limits. One such steel
    // works gives 4 * 2 = 8, so another needs at least 9 producers; one such power plant gives 3 *
    // 2 = 6 and needs 7. A pumping station that is only placed counts 1 and still allows a second,
    // while a completed one does not.
    case kTypeIronOreMine: order = counters[kCountIronMines] < 1; break;
    case kTypeAldiniumMine: order = counters[kCountAldiniumMines] < 1; break;
    case kTypeSteelWorks:
      order = watch[kWatchIron] != kWatchCritical && 4 * counters[kCountSteelWorks] < counters[kCountProducers];
      break;
    // Special steel works are never ordered from here; their shortage only leads to a wait.
    case kTypeSpecialSteelWorks: order = false; break;
    case kTypePowerPlant: order = 3 * counters[kCountPowerPlants] < counters[kCountProducers]; break;
    case kTypePumpingStation: order = counters[kCountPumpingStations] < 2; break;
    default: break;
  }
  if (!order) {
    AddWait(kOrderWait, state);
    return;
  }
  int32_t creators = FreeCreators();
  if (creators == 0) {
    BuildingBase* slowest = nullptr;
    for (Entity* e = FirstEntity(); e != nullptr; e = e->nextOfOwner) {
      auto* b = dynamic_cast<BuildingBase*>(e);
      // Only a building with at least two creators may give one up, so its construction keeps one.
      // Among these the least advanced is chosen, and on a tie the first in the list.
      if (b == nullptr || CreatorsAssigned(b) <= 1) continue;
      if (slowest == nullptr || b->GetConstructionProgress() < slowest->GetConstructionProgress()) slowest = b;
    }
    if (slowest != nullptr) {
      slowest->ReleaseCreator(1);
      Switch(slowest, false);
      // Stands for the creator just released; FreeCreators is not asked again.
      creators = 1;
    }
  }
  bool created = false;
  if (plan != nullptr) plan->CreateBuilding(keyItem, 1, creators, created);
  // The order is noted only if the plan reports success and a creator is there to build it. Its
  // key item is what later calls look for, to avoid a second order, and what AwaitedBuilding
  // compares. In the other cases a plain wait leads to a later retry.
  if (creators != 0 && created) {
    timedEvents.push_front(EconomyTimedEvent{-1.0f, keyItem, state});
  } else {
    AddWait(kOrderWait, state);
  }
}

// ---------------------------------------------------------------- work switches

bool PlayerEconomy::AwaitedBuilding(Entity* building) const {
  // A building is awaited when creators are assigned to it and an order for its type is still
  // pending.
  if (timedEvents.empty() || CreatorsAssigned(building) == 0 || plan == nullptr) return false;
  // The plan's key items stand for the producer types the reactions order.
  static constexpr struct {
    int32_t type;
    int key;
  } kKeys[] = {{kTypePumpingStation, kKeyPumpingStation}, {kTypePowerPlant, kKeyPowerPlant},
               {kTypeSteelWorks, kKeySteelWorks},         {kTypeSpecialSteelWorks, kKeySpecialSteelWorks},
               {kTypeAldiniumMine, kKeyAldiniumMine},     {kTypeIronOreMine, kKeyIronOreMine}};
  for (const auto& k : kKeys) {
    if (k.type != building->TypeCode()) continue;
    const int32_t item = plan->keyItems[k.key];
    // A missing key item must be refused here: plain waits also carry -1, so a search for it would
    // make any wait look like an order.
    if (item < 0) return false;
    return std::any_of(timedEvents.begin(), timedEvents.end(),
                       [item](const EconomyTimedEvent& e) { return e.item == item; });
  }
  return false;
}

void PlayerEconomy::RunSwitches(SwitchRule rule) {
  const bool waterCritical = watch[kWatchWater] == kWatchCritical;
  const bool energyCritical = watch[kWatchEnergy] == kWatchCritical;
  bool firstPowerPlant = true;
  bool firstPumpingStation = true;
  for (Entity* e = FirstEntity(); e != nullptr; e = e->nextOfOwner) {
    if (!IsBuildingEntity(e)) continue;
    // An awaited building is kept on under each rule except kAllOff. It leaves the loop early, so
    // an awaited power plant or pumping station does not use up the place of the first one below.
    if (rule != SwitchRule::kAllOff && AwaitedBuilding(e)) {
      Switch(e, true);
      continue;
    }
    const int32_t type = e->TypeCode();
    const bool factory = (type >= kTypeLightWeaponFactory && type <= kTypeMilitaryStructuresFactory) ||
                         type == kTypeBigAirport || type == kTypeHarbor;
    const bool mineOrWorks = type == kTypeIronOreMine || type == kTypeAldiniumMine || type == kTypeSteelWorks ||
                             type == kTypeSpecialSteelWorks;
    const bool switched = factory || mineOrWorks || type == kTypePowerPlant || type == kTypePumpingStation ||
                          type == kTypeAcademy;
    if (!switched) continue;  // weather plants, the HQ and the rest keep their switch
    bool on = false;
    switch (rule) {
      case SwitchRule::kAllOn: on = true; break;
      case SwitchRule::kAllOff: on = false; break;
      // At a low level only the factories, the big airport and the harbour stop; academies go on
      // working and stop only under kCritical.
      case SwitchRule::kLow: on = !factory; break;
      case SwitchRule::kCritical:
        // Each works runs only while its own product is critical, and then only if its supplies
        // allow. With just water critical, iron and aldinium mines stop but a needed steel works
        // runs on; it stops when water and energy are both critical.
        switch (type) {
          case kTypeIronOreMine: on = watch[kWatchIron] == kWatchCritical && !waterCritical && !energyCritical; break;
          case kTypeAldiniumMine: on = watch[kWatchAldinium] == kWatchCritical && !waterCritical; break;
          case kTypeSteelWorks: on = watch[kWatchSteel] == kWatchCritical && !(waterCritical && energyCritical); break;
          case kTypeSpecialSteelWorks:
            on = watch[kWatchHighSteel] == kWatchCritical && !waterCritical && !energyCritical;
            break;
          case kTypePowerPlant:
            // The first power plant in the list stays on in any case. The others stop only when
            // water is critical and energy is not: of three plants, one then runs. If both are
            // critical, all three run.
            on = firstPowerPlant || !(watch[kWatchEnergy] < kWatchCritical && waterCritical);
            firstPowerPlant = false;
            break;
          case kTypePumpingStation:
            // Mirrors the power plants with the roles swapped: further stations stop only when
            // energy is critical and water is not.
            on = firstPumpingStation || !(watch[kWatchWater] < kWatchCritical && energyCritical);
            firstPumpingStation = false;
            break;
          default: on = false; break;  // factories and academies
        }
        break;
    }
    Switch(e, on);
  }
}

void PlayerEconomy::SwitchAllOn() { RunSwitches(SwitchRule::kAllOn); }
void PlayerEconomy::SwitchForLow() { RunSwitches(SwitchRule::kLow); }
void PlayerEconomy::SwitchForCritical() { RunSwitches(SwitchRule::kCritical); }
void PlayerEconomy::SwitchAllOff() { RunSwitches(SwitchRule::kAllOff); }

// ---------------------------------------------------------------- relay posts and tube routes

void PlayerEconomy::PlaceFollowUpBuilding(Entity* building) {
  if (energyNet == nullptr || building == nullptr) return;
  Entity* nearest = energyNet->FindNearestNodeBuilding(building);
  if (nearest == nullptr) return;
  int32_t bx = 0, bz = 0, nx = 0, nz = 0;
  TargetXZ(building, bx, bz);
  TargetXZ(nearest, nx, nz);
  // Widened to 64 bits before multiplying, so the product can't overflow an int. The limit applies
  // to squared distances: if RailLength2 gives 10000, it is 7500, reached at about 86 units and
  // not at 75.
  const int64_t limit = static_cast<int64_t>(3) * EnergyNet::RailLength2() / 4;
  int64_t best = Distance2XZ(bx, bz, nx, nz);
  // The nearest node building is close enough, so no further post is needed.
  if (best <= limit) return;
  Entity* candidate = nearest;
  for (Entity* e = FirstEntity(); e != nullptr; e = e->nextOfOwner) {
    if (e->TypeCode() != kTypeEnergyRelayPost) continue;
    const BuildingWork* work = e->GetBuildingWork();
    // Posts already working are skipped; this loop looks for unfinished ones, which can serve as
    // the next link once they are built. A post without work data counts as unfinished.
    if (work != nullptr && work->buildingState == kBuildingWorking) continue;
    int32_t ex = 0, ez = 0;
    TargetXZ(e, ex, ez);
    const int64_t d = Distance2XZ(bx, bz, ex, ez);
    if (d < best) {
      candidate = e;
      best = d;
      // An unfinished post within the limit makes another one needless, so the method ends without
      // choosing a site.
      if (d <= limit) return;
    }
  }
  int32_t cx = 0, cz = 0;
  TargetXZ(candidate, cx, cz);
  // The site is sought between two points, the building and the closest link found, which is
  // either the nearest node building or an unfinished post.
  if (plan != nullptr) plan->ChooseSite(bx, bz, cx, cz);
}

// Without a net to join, a tube route runs to the player's economy headquarters: it and its
// grid cell; false (with the log line) when the player has none.
bool PlayerEconomy::EconomyHQCell(Entity*& hq, int32_t& gridX, int32_t& gridY) {
  // Cleared first, so hq is null on failure; gridX and gridY are then left unchanged. If there are
  // several headquarters, the first in the owner's list is used.
  hq = nullptr;
  for (Entity* e = FirstEntity(); e != nullptr; e = e->nextOfOwner) {
    if (e->TypeCode() == kTypeHQEconomyMode) {
      hq = e;
      break;
    }
  }
  if (hq == nullptr) {
    LogEai("           DID NOT find HQ economy\n");
    return false;
  }
  uint32_t gx = 0, gy = 0;
  Grid::world_to_grid_int(hq->state->position[0], hq->state->position[2], gx, gy);
  gridX = static_cast<int32_t>(gx);
  gridY = static_cast<int32_t>(gy);
  return true;
}

std::unique_ptr<TubePathfinder> PlayerEconomy::FindTubePathToHQ(Entity* building) {
  CheckHQConnections();
  int32_t px = 0, py = 0;
  Entity* goal = nullptr;
  const bool found = tubesNet != nullptr && tubesNet->FindNearestConn(building, px, py, goal);
  // The net can name a connection point without its building. The building is then looked up by
  // position, so that its area and side can serve as the goal.
  if (found && goal == nullptr) {
    for (Entity* e = FirstEntity(); e != nullptr && goal == nullptr; e = e->nextOfOwner) {
      if (!IsBuildingEntity(e) || e->TypeCode() == kTypeRailwayTube || e->unitTemplate == nullptr ||
          (e->unitTemplate->flags & kTemplateTubesNet) == 0) {
        continue;
      }
      TubeArea area, side;
      bool hasSide = false;
      if (!TubeAreas(e, false, area, side, hasSide)) continue;
      auto* b = dynamic_cast<BuildingBase*>(e);
      int32_t r[4];
      // The cast needs no test: TubeAreas has returned true, which it does only for a
      // BuildingBase.
      b->GetFootprintRect(r);
      // Connection points are in half cells, so the shift turns them into cells: px 21 lies in
      // cell 10. The bounds are inclusive, so a footprint from 10 to 14 takes px 20 to 29.
      if ((px >> 1) >= r[0] && (px >> 1) <= r[1] && (py >> 1) >= r[2] && (py >> 1) <= r[3]) goal = e;
    }
  }
  std::unique_ptr<TubePathfinder> finder = MakeTubePathfinder();
  if (finder == nullptr) return nullptr;
  finder->Reset();
  bool hasSide = false;
  // The result is not tested: for a non-building the start area and side stay as Reset left them.
  TubeAreas(building, true, finder->startArea, finder->startSide, hasSide);
  if (!found) {
    // No connection at all makes the headquarters the goal; without one there is nothing to join
    // and the search is not started.
    if (!EconomyHQCell(goal, px, py)) return nullptr;
  }
  if (goal != nullptr) TubeAreas(goal, false, finder->goalArea, finder->goalSide, hasSide);
  finder->SetRouteFromEntity(building, px, py);
  // The caller receives a finder only when its route is ready and then owns it; a failed one is
  // destroyed here.
  if (!RunSearch(*finder)) return nullptr;
  return finder;
}

bool PlayerEconomy::FindTubePathFromSite(int32_t x, int32_t z, const TubeArea* startArea,
                                         const TubeArea* startSide) {
  // Cleared before any return, so a call that ends before the search does not leave the mark of an
  // earlier one.
  lastRouteSearchCapped = 0;
  CheckHQConnections();
  int32_t px = 0, py = 0;
  Entity* goal = nullptr;
  bool fromPlan = false;
  bool found = false;
  if (tubesNet != nullptr) {
    // Planned tubes come first, so a new site can join a line not built yet; the search without
    // the plan is the fallback.
    if (tubesNet->planned != nullptr) {
      found = tubesNet->FindNearestConn(x, z, px, py, goal, tubesNet->planned);
      fromPlan = found;
    }
    if (!found) found = tubesNet->FindNearestConn(x, z, px, py, goal, nullptr);
  }
  std::unique_ptr<TubePathfinder> finder = MakeTubePathfinder();
  if (finder == nullptr) return false;
  finder->Reset();
  if (!found) {
    if (!EconomyHQCell(goal, px, py)) return false;
  }
  bool hasSide = false;
  if (goal != nullptr) {
    TubeAreas(goal, false, finder->goalArea, finder->goalSide, hasSide);
  } else if (fromPlan) {
    // A planned point without a building gets a goal of one step around it: px 20 and py 30 give
    // 19 to 21 by 29 to 31. Other points without a building keep the goal area that Reset left.
    finder->goalArea = TubeArea{px - 1, px + 1, py - 1, py + 1};
    finder->goalSide = finder->goalArea;
  }
  // The start areas are optional; a null one keeps what Reset set, so these lines must come after
  // Reset.
  if (startArea != nullptr) finder->startArea = *startArea;
  if (startSide != nullptr) finder->startSide = *startSide;
  // The site comes in cells and is doubled to match the half-cell connection points: x 12 becomes
  // 24. px and py are passed as they are.
  finder->SetRoute(2 * x, 2 * z, px, py);
  // Only the answer leaves the method; the route itself is destroyed with the finder. The flag
  // tells the caller whether a false came from the step cap.
  return RunSearch(*finder, &lastRouteSearchCapped);
}

}  // namespace kvz
