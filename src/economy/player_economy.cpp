// A player's economy object. See player_economy.h.
#include "economy/player_economy.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/log_manager.h"
#include "buildings/b_academy.h"
#include "buildings/b_hq_economy_mode.h"
#include "buildings/building_base.h"
#include "buildings/deposit_tile.h"
#include "economy/energy_net.h"
#include "economy/items_net.h"
#include "economy/tubes_net.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_services.h"
#include "entities/unit_template.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "game/player_tick.h"
#include "world/grid.h"

namespace kvz {
namespace {

// The stock floors of the resource cheat, by ResourceKind.
constexpr float kCheatFloors[kResourceCount] = {500.0f, 500.0f, 2000.0f, 500.0f, 2000.0f, 500.0f};
// The stock each watch looks at.
constexpr ResourceKind kWatchStock[kWatchCount] = {kResourceEnergy, kResourceWater, kResourceSteel,
                                                   kResourceHighSteel, kResourceAldinium, kResourceIron};
// Seconds of the emergency event.
constexpr float kEmergencySeconds = 60.0f;

// Relay posts, railway tubes, tube pieces and the military relay post take no part in the plan.
bool PlannedKind(int32_t typeCode) {
  return typeCode != kTypeEnergyRelayPost && typeCode != kTypeRailwayTube && typeCode != kTypeTubeCenter &&
         typeCode != kTypeERPMilitary;
}

bool HasFlag(const Entity* e, uint32_t flag) {
  return e->unitTemplate != nullptr && (e->unitTemplate->flags & flag) != 0;
}

}  // namespace

bool IsBuildingEntity(const Entity* e) { return e != nullptr && e->Category() == kCategoryBuilding; }

// The constructor and destructor are defined here because the header only forward-declares the
// nets, and the unique_ptr members need their complete types at this point.
PlayerEconomy::PlayerEconomy() = default;

PlayerEconomy::~PlayerEconomy() { Clear(); }

uint8_t& PlayerEconomy::TimeResetFlag() { return GetPlayerTickState().economyResync; }

int PlayerEconomy::PlayerNumber() const { return owner != nullptr ? owner->Index() : -1; }

Entity* PlayerEconomy::FirstEntity() const { return owner != nullptr ? owner->entityList : nullptr; }

// dynamic_cast turns a null economyHQ, or an HQ of another class, into null, so both cases give 0.
int32_t PlayerEconomy::FreeCreators() const {
  const auto* hq = dynamic_cast<const BHQEconomyMode*>(economyHQ);
  return hq != nullptr ? static_cast<int32_t>(hq->freeCreators.size()) : 0;
}

// ---------------------------------------------------------------- lifecycle

void PlayerEconomy::Clear() {
  // Puts the economy back to its unloaded state, with a null owner that makes Update and the
  // building hooks return at once. eaiActive drops to 0 as well, so a value set before OnLoad does
  // not survive it.
  itemsNet.reset();
  if (energyNet != nullptr) energyNet->Clear();
  energyNet.reset();
  if (tubesNet != nullptr) tubesNet->Destroy();
  tubesNet.reset();
  lastTubePath.reset();
  if (plan != nullptr) plan->Clear();
  plan.reset();
  timedEvents.clear();
  counted_.clear();
  aldiniumExhausted = ironExhausted = calmAgain = highSteelSeen = eaiActive = 0;
  planCheckTimer = 0.0f;
  shortageLevel = kShortageCalm;
  std::fill(std::begin(watch), std::end(watch), 0);
  std::fill(std::begin(bestStock), std::end(bestStock), 0.0f);
  std::fill(std::begin(counters), std::end(counters), 0);
  economyHQ = nullptr;
  lastUpdateTime = 0.0f;
  owner = nullptr;
}

void PlayerEconomy::OnLoad(PlayerRecord* newOwner) {
  // This prints the previous owner's number, or -1 on a first load, because the new owner is not
  // set yet.
  LogEai("Player : %d\n", PlayerNumber());
  LogEai(" (OnLoad) Player ID :%d\n", newOwner != nullptr ? newOwner->Index() : -1);
  // Clear has to run before the owner is taken over, since it nulls that field. A null newOwner
  // therefore leaves an empty economy behind.
  Clear();
  if (newOwner == nullptr) return;
  owner = newOwner;
  // The clock starts now: a load in the middle of a game gives no step of the whole game time.
  lastUpdateTime = GetEntityServices().GetGameTime();
  LogEai("    Initializing energy net\n");
  energyNet = std::make_unique<EnergyNet>();
  energyNet->ScanForBuildings(FirstEntity());

  LogEai("    Loading tubes net\n");
  tubesNet = std::make_unique<TubesNet>(owner->Index());
  tubesNet->ScanForBuildings();
  tubesNet->LoadPaths(0);
  tubesNet->LoadPaths(1);
  tubesNet->LoadPlans();
  tubesNet->CreateRealTubes(owner, 0);

  LogEai("    EAI - init and apply forms\n");
  // MakeEAIPlan may give null, so every later use of the plan tests the pointer.
  plan = MakeEAIPlan();
  if (plan != nullptr) {
    plan->SetWeights(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f);
    plan->SetOwner(this);
  }
  // Buildings that already stand go through the same counting as later ones, so their removal can
  // be uncounted. EAI_IsActive is a different switch from this economy's own eaiActive field.
  for (Entity* e = FirstEntity(); e != nullptr; e = e->nextOfOwner) {
    if (!IsBuildingEntity(e) || !PlannedKind(e->TypeCode())) continue;
    if (EAI_IsActive == 0) tubesNet->AddBuildingToPlan(e);
    if (plan != nullptr) plan->AddBuilding(e);
    CountBuilding(e);
  }
  CheckHQConnections();
  LogEai("    Initializing items net\n");
  itemsNet = std::make_unique<items_net>();
  // The marks are laid down in steps: build makes the items, standing entities mark theirs as
  // done, and the saved file is applied last. The plan looks up its key items in between, so the
  // net must already be built by then.
  itemsNet->build(owner);
  itemsNet->mark_existing_entities(owner);
  if (plan != nullptr) {
    plan->CacheKeyItems();
    plan->BuildInitialToDoList();
  }
  itemsNet->load(owner);
  LogEai(" (OnLoad - END OK) Player ID :%d\n", owner->Index());
}

bool PlayerEconomy::OnSave() {
  LogEai("Player : %d\n", PlayerNumber());
  LogEai(" (OnSave) Player ID :%d\n", PlayerNumber());
  // Without a tubes net the economy was not loaded, so there is nothing to write and that counts
  // as success.
  if (tubesNet == nullptr) return true;
  bool ok = tubesNet->SavePaths(0);
  // The call stands left of "&& ok" so that a failed file does not stop the later ones from being
  // written, while the failure still reaches the result.
  ok = tubesNet->SavePaths(1) && ok;
  ok = tubesNet->SavePlans() && ok;
  if (itemsNet != nullptr) ok = itemsNet->save(owner) && ok;
  return ok;
}

void PlayerEconomy::RestartPlan() {
  if (eaiActive == 0 || plan == nullptr) return;
  LogEai("Player : %d\n", PlayerNumber());
  plan->Restart();
}

void PlayerEconomy::Update(float t) {
  if (owner == nullptr) return;
  if (EaiResourcesCheat != 0) {
    // The cheat only lifts stocks: with a floor of 500, a stock of 120 becomes 500 and one of 900
    // stays. It runs before ShortageWatch, which then sees the lifted values.
    for (int k = 0; k < kResourceCount; ++k) owner->stocks[k] = std::max(owner->stocks[k], kCheatFloors[k]);
  }
  if (eaiActive != 0 && plan != nullptr && plan->phase != 0 && plan->phase != 1) ShortageWatch();

  // The player tick's resync flag (set while it warms up after a load) starts a new time base;
  // the tick clears it once every economy has taken it.
  if (TimeResetFlag() != 0) lastUpdateTime = t;
  const float dt = t - lastUpdateTime;
  lastUpdateTime = t;
  // While a wait is pending or a shortage lasts, the timer is held at zero, so CheckPlan needs a
  // full kPlanCheckPeriod of calm before it looks at the plan.
  if (!timedEvents.empty() || shortageLevel != kShortageCalm) planCheckTimer = 0.0f;
  if (!timedEvents.empty()) StepTimedEvents(dt);
  CheckPlan(dt);
  if (energyNet != nullptr) {
    energyNet->Distribute(dt, owner);
    energyNet->UpdateLinkStates();
  }
  if (tubesNet != nullptr) tubesNet->DistributeWater(dt, *owner);
}

void PlayerEconomy::StepTimedEvents(float dt) {
  // The head loses dt and is popped once it reaches zero, and the next head then loses the same
  // dt. With waits of 3 and 10 and a dt of 4, the first goes and the second is left with 6. A
  // negative head does not count down and ends the loop.
  while (!timedEvents.empty() && timedEvents.front().secondsLeft >= 0.0f) {
    timedEvents.front().secondsLeft -= dt;
    if (timedEvents.front().secondsLeft > 0.0f) break;
    timedEvents.pop_front();
  }
  if (!timedEvents.empty()) {
    // The head was dealt with above, so this starts at the second event and no event loses dt
    // twice. Waits behind the head run in parallel with it, not one after another.
    for (auto it = std::next(timedEvents.begin()); it != timedEvents.end();) {
      if (it->secondsLeft > 0.0f) {
        it->secondsLeft -= dt;
        if (it->secondsLeft < 0.0f) {
          it = timedEvents.erase(it);
          continue;
        }
      }
      ++it;
    }
  }
  // Update calls this only with events in the list, so an empty list here means the last wait has
  // just run out.
  if (timedEvents.empty()) Calm();
}

void PlayerEconomy::Calm() {
  // calmAgain is a message to the next ShortageWatch, which reacts once more at the calm level and
  // restarts the plan. Clearing the watches lets each stock raise a shortage again; bestStock is
  // kept.
  calmAgain = 1;
  shortageLevel = kShortageCalm;
  std::fill(std::begin(watch), std::end(watch), 0);
}

void PlayerEconomy::CheckPlan(float dt) {
  planCheckTimer += dt;
  if (eaiActive == 0 || plan == nullptr || planCheckTimer < kPlanCheckPeriod) return;
  planCheckTimer = 0.0f;
  // A job in any HQ slot means the plan is still at work. The timer is already reset, so the next
  // look comes a whole period later.
  for (const ProducerSlot& hq : plan->hqSlots) {
    if (hq.jobItem >= 0) return;
  }
  // A slot whose building is gone counts as having an empty queue, so its job is dropped like a
  // finished one.
  auto queueEmpty = [](const ProducerSlot& e) {
    Entity* building = e.Building();
    return building == nullptr || building->state->productionQueue.empty();
  };
  bool anyWorking = false;
  // The first pass frees slots with nothing queued and stops at the first producer that still has
  // a queue. If there is none, all jobs are cleared and the plan restarts below.
  for (ProducerSlot& e : plan->producers) {
    if (e.jobItem < 0) continue;
    if (!queueEmpty(e)) {
      anyWorking = true;
      break;
    }
    e.jobItem = -1;
  }
  bool busy = false;
  if (anyWorking) {
    // The second pass does not stop at the first busy slot, because stale jobs in the remaining
    // slots have to be freed too.
    for (ProducerSlot& e : plan->producers) {
      if (e.jobItem < 0) continue;
      Entity* building = e.Building();
      // For an academy a filled queue is not enough, as it may hold other research. If the job's
      // own template is not queued, the slot is freed and does not keep the plan from restarting.
      if (building != nullptr && building->TypeCode() == kTypeAcademy) {
        // Busy while any academy of the player has the job's template queued.
        const UnitTemplate* job = itemsNet && e.jobItem < itemsNet->count()
                                      ? itemsNet->items[static_cast<size_t>(e.jobItem)].unitTemplate
                                      : nullptr;
        if (job != nullptr && BAcademy::IsInResearchQueue(PlayerNumber(), job)) {
          busy = true;
        } else {
          e.jobItem = -1;
          e.entry = nullptr;
        }
      } else if (!queueEmpty(e)) {
        busy = true;
      } else {
        e.jobItem = -1;
      }
    }
  }
  if (!busy) {
    LogEai("Player : %d\n", PlayerNumber());
    plan->Restart();
  }
}

void PlayerEconomy::ShortageWatch() {
  // bestStock is a running peak, the measure for "low" further down. It falls only when a low
  // watch fires.
  for (int w = 0; w < kWatchCount; ++w) bestStock[w] = std::max(bestStock[w], owner->stocks[kWatchStock[w]]);
  // Until the stock has once passed 40, high steel is left out of the watch; otherwise a player
  // who has not made any yet would count as short of it.
  if (bestStock[kWatchHighSteel] > 40.0f) highSteelSeen = 1;
  // The emergency is judged afresh at each call: it is dropped here and set again below only if
  // energy and water are both still critical.
  if (shortageLevel == kShortageEmergency) shortageLevel = kShortageCalm;
  if (owner->stocks[kResourceEnergy] < kCriticalStock && owner->stocks[kResourceWater] < kCriticalStock) {
    shortageLevel = kShortageEmergency;
    // All other waits give way to the emergency event. This repeats at every call while both
    // stocks stay critical, so the 60 seconds effectively run from the moment one of them
    // recovers.
    timedEvents.clear();
    timedEvents.push_front(EconomyTimedEvent{kEmergencySeconds, -1, kShortageEmergency});
    SwitchAllOff();
  }
  bool react = false;
  for (int w = 0; w < kWatchCount; ++w) {
    // A critical watch stays latched until Calm resets it, so one shortage does not cause a
    // reaction at every update. During an emergency no watch is examined, since everything was
    // just switched off.
    if (watch[w] == kWatchCritical || shortageLevel == kShortageEmergency) continue;
    const bool ironBased = w == kWatchSteel || w == kWatchHighSteel || w == kWatchIron;
    if (ironBased && ironExhausted != 0) continue;
    if (w == kWatchAldinium && aldiniumExhausted != 0) continue;
    if (w == kWatchHighSteel && highSteelSeen == 0) continue;
    // Aldinium and iron mark their own watch but leave shortageLevel alone.
    const bool raw = w == kWatchAldinium || w == kWatchIron;
    const float stock = owner->stocks[kWatchStock[w]];
    if (stock < kCriticalStock) {
      watch[w] = kWatchCritical;
      if (!raw) shortageLevel = kShortageCritical;
      react = true;
    } else if (watch[w] != kWatchLow && bestStock[w] / 5.0f > stock) {
      watch[w] = kWatchLow;
      bestStock[w] = stock;
      if (!raw && shortageLevel == kShortageCalm) shortageLevel = kShortageLow;
      // Low aldinium matters only if energy is short too, and low iron only if steel is. Both
      // partners come earlier in the watch order, so their state from this same pass is already
      // known; reordering WatchIndex would break that.
      if (w == kWatchAldinium) {
        react = react || watch[kWatchEnergy] != 0;
      } else if (w == kWatchIron) {
        react = react || watch[kWatchSteel] != 0;
      } else {
        react = true;
      }
    }
  }
  if (react) ReactToShortage();
  // If this pass has raised the level again, calmAgain stays set and the restart waits for a later
  // calm pass.
  if (calmAgain != 0 && shortageLevel == kShortageCalm) {
    calmAgain = 0;
    ReactToShortage();
    RestartPlan();
  }
}

// ---------------------------------------------------------------- building hooks

void PlayerEconomy::RebuildEnergyNet() {
  LogEai("        energy net recomp\n");
  if (energyNet == nullptr) return;
  energyNet->Clear();
  energyNet->ScanForBuildings(FirstEntity());
}

void PlayerEconomy::OnBuildingPlaced(Entity* building) {
  LogEai("Player : %d\n", PlayerNumber());
  if (owner == nullptr || building == nullptr) return;
  CountBuilding(building);
  LogEai(" Player ID :%d\n", PlayerNumber());
  LogEai("        adding building_A : %s\n", building->TemplateName());
  RebuildEnergyNet();
  // The building joins the tubes plan here, but not the economic plan, which hears of it in
  // OnBuildingCompleted.
  if (tubesNet != nullptr && IsBuildingEntity(building) && PlannedKind(building->TypeCode()) && EAI_IsActive == 0) {
    tubesNet->AddBuildingToPlan(building);
  }
  if (tubesNet != nullptr && HasFlag(building, kTemplateTubesNet)) {
    LogEai("        try to connect with HQ (tubes net)\n");
    tubesNet->AddBuilding(building);
    if (eaiActive != 0) {
      // A path from the existing plan is preferred. Only if there is none, and EAI_IsActive is 0,
      // is a route to the HQ searched for and its cells handed to the tubes net, before the real
      // tubes are created.
      if (tubesNet->FindAIPath(building, owner)) {
        LogEai("           path finded in plan\n");
      } else if (EAI_IsActive == 0) {
        if (std::unique_ptr<TubePathfinder> path = FindTubePathToHQ(building)) {
          LogEai("           path finded - building connection\n");
          SetLastTubePath(std::move(path));
        } else {
          LogEai("           DID NOT find path\n");
        }
      }
    }
    tubesNet->CreateRealTubes(owner, 1);
  }
  CheckHQConnections();
}

void PlayerEconomy::OnBuildingCompleted(Entity* building) {
  LogEai("Player : %d\n", PlayerNumber());
  if (owner == nullptr || building == nullptr) return;
  CountBuilding(building);
  LogEai(" Player ID :%d\n", PlayerNumber());
  LogEai("        adding building_B : %s\n", building->TemplateName());
  if (plan != nullptr) plan->AddBuilding(building);
  RebuildEnergyNet();
  CheckHQConnections();
  const int32_t type = building->TypeCode();
  if (eaiActive != 0 && HasFlag(building, kTemplateEnergyNet) && type != kTypeEnergyRelayPost &&
      type != kTypeSmallAirport && type != kTypeERPMilitary) {
    PlaceFollowUpBuilding(building);
  }
  // This comes last because it may replan, and by then the plan, the energy net and the HQ links
  // already include the building.
  OnBuildingProduced(building->unitTemplate, building);
}

void PlayerEconomy::OnBuildingRemoved(Entity* building) {
  // An economy that was never loaded has no nets to update; a second call for the same building
  // (damage and destruction both report it) finds nothing more to take away.
  if (owner == nullptr || building == nullptr) return;
  LogEai(" Player ID :%d\n", PlayerNumber());
  LogEai("        remove building\n");
  UncountBuilding(building);
  LogEai("        remove from tubes net\n");
  // The tubes net must drop the building before the links are recomputed, or others could still
  // count as connected through it.
  if (tubesNet != nullptr) tubesNet->RemoveBuilding(building);
  CheckHQConnections();
  if (plan != nullptr) plan->RemoveBuilding(building);
  // RebuildEnergyNet scans the owner's entity list again, so the departing building is announced
  // in this shared slot for the length of the scan. It must return to null afterwards, or later
  // scans would see a stale pointer.
  Entity*& removed = EnergyNet::RemovedBuilding();
  removed = building;
  RebuildEnergyNet();
  removed = nullptr;
  LogEai("        remove building (END - OK)\n");
}

void PlayerEconomy::OnBuildingProduced(const UnitTemplate* unitTemplate, Entity* building) {
  (void)unitTemplate;
  if (building != nullptr) {
    // Which item a timed event waits for is the items net's to say; an order marker names its
    // item, and a completed building of a template that the plan's key items list ends it.
    const int32_t type = building->TypeCode();
    const int32_t key = plan == nullptr                    ? -1
                        : type == kTypePumpingStation      ? plan->keyItems[kKeyPumpingStation]
                        : type == kTypePowerPlant          ? plan->keyItems[kKeyPowerPlant]
                        : type == kTypeSteelWorks          ? plan->keyItems[kKeySteelWorks]
                        : type == kTypeSpecialSteelWorks   ? plan->keyItems[kKeySpecialSteelWorks]
                        : type == kTypeAldiniumMine        ? plan->keyItems[kKeyAldiniumMine]
                        : type == kTypeIronOreMine         ? plan->keyItems[kKeyIronOreMine]
                                                           : -1;
    // The test for key >= 0 matters: waits without an item, such as the emergency event, carry -1
    // too, and would otherwise be ended by any other building.
    if (key >= 0) {
      auto it = std::find_if(timedEvents.begin(), timedEvents.end(),
                             [key](const EconomyTimedEvent& e) { return e.item == key; });
      if (it != timedEvents.end()) timedEvents.erase(it);
    }
  }
  // Ending the last wait ends the shortage. There is no replanning here, because Calm has already
  // asked the next ShortageWatch for a full restart.
  if (shortageLevel != kShortageCalm && timedEvents.empty()) {
    Calm();
    return;
  }
  if (calmAgain == 0 && eaiActive != 0 && plan != nullptr) {
    LogEai("Player : %d\n", PlayerNumber());
    plan->Replan(unitTemplate, building);
  }
}

void PlayerEconomy::CheckHQConnections() {
  LogEai("Player : %d\n", PlayerNumber());
  LogEai("        checking which buildings are connected to HQ\n");
  // All links are wiped first and only those found again are set, so a building that lost its
  // route does not keep an old mark. Without a tubes net nothing stays connected.
  for (Entity* e = FirstEntity(); e != nullptr; e = e->nextOfOwner) e->state->tubesLink = 0;
  if (tubesNet != nullptr) tubesNet->LookWhoIsWithHQ();
  LogEai("        checking which buildings are connected to HQ (END OK)\n");
}

void PlayerEconomy::SetLastTubePath(std::unique_ptr<TubePathfinder> path) {
  // Takes ownership and destroys the path held before; a null path just clears it.
  lastTubePath = std::move(path);
  if (lastTubePath != nullptr && tubesNet != nullptr) tubesNet->TakePath(lastTubePath->Cells());
}

// ---------------------------------------------------------------- tactical AI

namespace {

// The item of a template in the items net: kind 2 for a building, 3 for anything else.
int32_t RequestItemOf(const items_net* net, const UnitTemplate* t) {
  if (net == nullptr || t == nullptr) return -1;
  return net->index_of(t, t->category == kCategoryBuilding ? kItemBuilding : kItemUnit);
}

}  // namespace

bool PlayerEconomy::CanObtain(const UnitTemplate* unitTemplate) const {
  const int32_t item = RequestItemOf(itemsNet.get(), unitTemplate);
  if (plan == nullptr || item < 0 || plan->FindProducer(item) == nullptr) return false;
  if (itemsNet->items[item].available != 0) return true;
  // Each step is followed until it names itself; the walk is bounded by the size of the net.
  int32_t step = item;
  // If the step for item 12 is 7 and the step for 7 is 7 itself, the answer is true. A walk that
  // runs in a circle ends at the bound and gives false.
  for (int32_t guard = 0; guard <= itemsNet->count(); ++guard) {
    const int32_t next = itemsNet->find_next_step(step);
    if (next < 0) return false;
    if (next == step) return true;
    step = next;
  }
  return false;
}

bool PlayerEconomy::IsRequested(const UnitTemplate* unitTemplate) const {
  const int32_t item = RequestItemOf(itemsNet.get(), unitTemplate);
  if (plan == nullptr || item < 0) return false;
  return std::any_of(plan->requests.begin(), plan->requests.end(),
                     [item](const EAIRequest& r) { return r.item == item; });
}

void PlayerEconomy::RequestItem(int32_t typeCode, int32_t count) {
  const int32_t item = RequestItemOf(itemsNet.get(), FindTemplateByTypeCode(typeCode));
  if (plan == nullptr || item < 0) return;
  // Requests for the same item are not merged; each call appends its own entry.
  plan->requests.push_back(EAIRequest{item, count, {0, 0}});
}

void PlayerEconomy::ClearRequests() {
  if (plan != nullptr) plan->requests.clear();
}

int32_t PlayerEconomy::GetRequestTotal() const {
  int32_t total = 0;
  if (plan != nullptr) {
    // Adds up the counts, not the entries: requests for 2 and 3 give 5.
    for (const EAIRequest& r : plan->requests) total += r.count;
  }
  return total;
}

}  // namespace kvz
