// The player economy: its clock, timed events, counters, shortage watch and reactions, with a
// scripted plan in place of the economic AI's.
#include <memory>
#include <vector>

#include "buildings/b_hq_economy_mode.h"
#include "economy/economy_world.h"
#include "world/grid.h"

namespace kvz::test {
namespace {

// Checks how a player's economy keeps time, counts its buildings and reacts to shortages. Load
// attaches a scripted plan that records the orders and sites the economy asks for, so a test can
// see a decision without the real planner. Tests then either call Update with a game time, from
// which the economy takes the seconds passed since lastUpdateTime, or call one reaction directly.
// The outcome is read from the timed events, the counters, the buildings' work states and the
// plan's records.
class PlayerEconomyTest : public EconomyTest {
 protected:
  void SetUp() override {
    EconomyTest::SetUp();
    for (const char* name : {"BAldiniumMine", "BSteelWorks", "BSpecialSteelWorks", "BPowerPlant",
                             "BPumpingStation", "BSolarPowerPlant", "BWindmill", "BTidalPowerPlant",
                             "BLightWeaponFactory", "BShipyard", "BBigAirport", "BHarbor", "BAcademy"}) {
      // One string serves as template name and class name, so tests can place a building by its
      // class.
      Footprint(EntityWorld::Template(name, name, kCategoryBuilding), 16, 16, 16, 16, 10);
    }
  }
};

TEST_F(PlayerEconomyTest, AFirstUpdateAfterALoadStartsFromTheLoadTime) {
  FlatTerrain();
  // Set before Load, which takes this moment as the base for the first update. Measured from 0,
  // the event of 10 seconds below would run out at once.
  At(1000.0f);
  PlayerEconomy& e = EconomyOf(0);
  Load();
  EXPECT_FLOAT_EQ(e.lastUpdateTime, 1000.0f);
  e.timedEvents.push_front(EconomyTimedEvent{10.0f, -1, 1});
  e.Update(1000.0f);
  ASSERT_EQ(e.timedEvents.size(), 1u);
  EXPECT_FLOAT_EQ(e.timedEvents.front().secondsLeft, 10.0f);
  // The player tick's resync flag starts a new time base as well.
  e.lastUpdateTime = 0.0f;
  // Without the flag, the update would see 2000 seconds passed and drop the event.
  GetPlayerTickState().economyResync = 1;
  e.Update(2000.0f);
  EXPECT_FLOAT_EQ(e.timedEvents.front().secondsLeft, 10.0f);
}

TEST_F(PlayerEconomyTest, TimedEventsCountDownAtTheHeadAndBehindIt) {
  FlatTerrain();
  PlayerEconomy& e = EconomyOf(0);
  Load();
  e.lastUpdateTime = 0.0f;
  // Behind the head an event that reaches exactly 0 stays, one below 0 goes; a marker never
  // counts down.
  e.timedEvents = {{5.0f, -1, 1}, {0.5f, -1, 1}, {0.25f, -1, 1}, {-1.0f, 7, 1}};
  e.Update(0.5f);
  ASSERT_EQ(e.timedEvents.size(), 3u);
  auto it = e.timedEvents.begin();
  EXPECT_FLOAT_EQ((it++)->secondsLeft, 4.5f);
  EXPECT_FLOAT_EQ((it++)->secondsLeft, 0.0f);
  EXPECT_FLOAT_EQ(it->secondsLeft, -1.0f);
  // At the head, an event that reaches 0 goes.
  e.timedEvents = {{0.5f, -1, 1}, {-1.0f, 7, 1}};
  // The last update ended at 0.5, so another half second passes here and the head reaches exactly
  // 0.
  e.Update(1.0f);
  ASSERT_EQ(e.timedEvents.size(), 1u);
  EXPECT_EQ(e.timedEvents.front().item, 7);
}

TEST_F(PlayerEconomyTest, TheResourceCheatHoldsTheStocksAtTheirFloors) {
  FlatTerrain();
  Load();
  // The cheat switch is global; it is put back before the check so that other tests do not run
  // with it.
  const int save = EaiResourcesCheat;
  EaiResourcesCheat = 1;
  Record(0).stocks[kResourceSteel] = 10.0f;
  EconomyOf(0).Update(1.0f);
  EaiResourcesCheat = save;
  EXPECT_FLOAT_EQ(Record(0).stocks[kResourceSteel], 2000.0f);
}

TEST_F(PlayerEconomyTest, CountersTakeAwayExactlyWhatABuildingAdded) {
  FlatTerrain();
  Load();
  PlayerEconomy& e = EconomyOf(0);
  BuildingBase* station = Finished("BPumpingStation", 0, 200, 200);
  // A building counts twice, so a single finished station stands for 2 in each counter it belongs
  // to, and it has to be taken away twice as well.
  e.CountBuilding(station);  // placed
  e.CountBuilding(station);  // completed
  EXPECT_EQ(e.counters[kCountPumpingStations], 2);
  EXPECT_EQ(e.counters[kCountProducers], 2);
  e.UncountBuilding(station);
  e.UncountBuilding(station);
  EXPECT_EQ(e.counters[kCountPumpingStations], 0);
  EXPECT_EQ(e.counters[kCountProducers], 0);
}

TEST_F(PlayerEconomyTest, ABuildingOnAnotherPlayersClusterIsNotCounted) {
  FlatTerrain();  // the cluster is player 0's isle
  Load(1);
  PlayerEconomy& e = EconomyOf(1);
  BuildingBase* station = Finished("BPumpingStation", 1, 200, 200);
  e.CountBuilding(station);
  for (int c = 0; c < kBuildingCounterCount; ++c) EXPECT_EQ(e.counters[c], 0) << c;
  // Taking away what was never added must not push a counter to -1.
  e.UncountBuilding(station);
  for (int c = 0; c < kBuildingCounterCount; ++c) EXPECT_EQ(e.counters[c], 0) << c;
}

TEST_F(PlayerEconomyTest, TheHeadquartersReferenceGoesWithTheHeadquarters) {
  FlatTerrain();
  BuildingBase* hq = Finished("hq", 0, 100, 100);
  Load();
  PlayerEconomy& e = EconomyOf(0);
  ASSERT_EQ(e.economyHQ, hq);
  e.OnBuildingRemoved(hq);
  EXPECT_EQ(e.economyHQ, nullptr);
  EXPECT_EQ(e.FreeCreators(), 0);
  // An economy that was never loaded ignores a removal.
  PlayerEconomy unloaded;
  unloaded.OnBuildingRemoved(hq);
  EXPECT_EQ(unloaded.energyNet, nullptr);
}

TEST_F(PlayerEconomyTest, LowLevelSwitchesProductionOffAndSupplyOn) {
  FlatTerrain();
  struct Row {
    const char* name;
    uint8_t before;
    uint8_t after;
  };
  // Each building that should be switched starts in the opposite state, so a switch that does
  // nothing shows up. The wind, solar and tidal plants and the headquarters start at 0 and must be
  // left there.
  const Row rows[] = {
      {"BLightWeaponFactory", 1, 0}, {"BShipyard", 1, 0},     {"BBigAirport", 1, 0},
      {"BHarbor", 1, 0},             {"mine", 0, 1},          {"BAldiniumMine", 0, 1},
      {"BSteelWorks", 0, 1},         {"BSpecialSteelWorks", 0, 1}, {"BPowerPlant", 0, 1},
      {"BPumpingStation", 0, 1},     {"BAcademy", 0, 1},      {"BWindmill", 0, 0},
      {"BSolarPowerPlant", 0, 0},    {"BTidalPowerPlant", 0, 0}, {"hq", 0, 0},
  };
  std::vector<BuildingBase*> buildings;
  int x = 40;
  for (const Row& r : rows) {
    BuildingBase* b = Finished(r.name, 0, x, 300);
    b->state->workState = r.before;
    buildings.push_back(b);
    x += 20;
  }
  Load();
  EconomyOf(0).SwitchForLow();
  for (size_t i = 0; i < buildings.size(); ++i) EXPECT_EQ(buildings[i]->state->workState, rows[i].after) << rows[i].name;
}

TEST_F(PlayerEconomyTest, CriticalWaterSwitchesOnAConnectedStationAndWaits) {
  FlatTerrain();
  BuildingBase* station = Finished("BPumpingStation", 0, 200, 200);
  ScriptedPlan& plan = Load();
  station->state->tubesLink = 1;
  station->state->workState = 0;
  PlayerEconomy& e = EconomyOf(0);
  // The station is already on the tubes and only switched off, so turning it on is the whole
  // remedy: nothing is ordered, and the new event holds the wait before the next step.
  e.ConnectShortResource(1, kTypePumpingStation, kWatchCritical, 3);
  EXPECT_EQ(station->state->workState, 1);
  ASSERT_EQ(e.timedEvents.size(), 1u);
  EXPECT_FLOAT_EQ(e.timedEvents.front().secondsLeft, kConnectWait);
  EXPECT_EQ(e.timedEvents.front().level, kWatchCritical);
  EXPECT_TRUE(plan.orders.empty());
}

TEST_F(PlayerEconomyTest, EveryStationWorkingAndTwoCountedOrdersNothing) {
  FlatTerrain();
  BuildingBase* station = Finished("BPumpingStation", 0, 200, 200);
  ScriptedPlan& plan = Load();
  PlayerEconomy& e = EconomyOf(0);
  station->state->tubesLink = 1;
  station->state->workState = 1;
  // Load has already counted the station once, so this call brings the counter to 2.
  e.CountBuilding(station);  // placed once and completed once
  ASSERT_EQ(e.counters[kCountPumpingStations], 2);
  e.ConnectShortResource(2, kTypePumpingStation, kWatchCritical, 3);
  EXPECT_TRUE(plan.orders.empty());
  ASSERT_EQ(e.timedEvents.size(), 1u);
  // The order wait starts even though nothing was ordered.
  EXPECT_FLOAT_EQ(e.timedEvents.front().secondsLeft, kOrderWait);
}

TEST_F(PlayerEconomyTest, AFollowUpRelayPostIsPlannedOnlyBeyondThreeQuartersOfTheRail) {
  FlatTerrain();
  Finished("hq", 0, 100, 100);
  BuildingBase* at180 = Finished("works", 0, 280, 100);
  BuildingBase* at170 = Finished("works", 0, 100, 270);
  // Both are still being built while the net is made, so neither is in it.
  at180->GetBuildingWork()->buildingState = kBuildingConstructing;
  at170->GetBuildingWork()->buildingState = kBuildingConstructing;
  ScriptedPlan& plan = Load();
  at180->GetBuildingWork()->buildingState = kBuildingWorking;
  at170->GetBuildingWork()->buildingState = kBuildingWorking;
  PlayerEconomy& e = EconomyOf(0);
  // 170 units from the headquarters plans nothing, while 180 units does.
  e.PlaceFollowUpBuilding(at170);
  EXPECT_TRUE(plan.sites.empty());
  e.PlaceFollowUpBuilding(at180);
  ASSERT_EQ(plan.sites.size(), 1u);
  // The site is described by its two ends: the completed building at 280 and the net building it
  // should reach, the headquarters at 100.
  EXPECT_EQ(plan.sites[0].x1, 280);
  EXPECT_EQ(plan.sites[0].x2, 100);
}

TEST_F(PlayerEconomyTest, ACompletedBuildingWithinTheRailIsLinkedBeforeAnySiteIsChosen) {
  FlatTerrain();
  Finished("hq", 0, 100, 100);
  BuildingBase* at180 = Finished("works", 0, 280, 100);
  // 250 from the headquarters and about 308 from the other works, so linking that one does not
  // bring this one into range.
  BuildingBase* at250 = Finished("works", 0, 100, 350);
  for (BuildingBase* b : {at180, at250}) b->GetBuildingWork()->buildingState = kBuildingConstructing;
  ScriptedPlan& plan = Load();
  PlayerEconomy& e = EconomyOf(0);
  e.eaiActive = 1;
  // Completion rescans the net first: the building 180 units out is linked and needs no relay.
  at180->GetBuildingWork()->buildingState = kBuildingWorking;
  e.OnBuildingCompleted(at180);
  EXPECT_EQ(at180->state->energyLink, 1);
  // At the same distance of 180 the test above got a site; here the link is made first, so none is
  // needed.
  EXPECT_TRUE(plan.sites.empty());
  // One 250 units from the nearest net building stays outside and has a site chosen for a relay.
  at250->GetBuildingWork()->buildingState = kBuildingWorking;
  e.OnBuildingCompleted(at250);
  EXPECT_EQ(at250->state->energyLink, 0);
  ASSERT_EQ(plan.sites.size(), 1u);
  EXPECT_EQ(plan.sites[0].x1, 100);
  EXPECT_EQ(plan.sites[0].z1, 350);
}

TEST_F(PlayerEconomyTest, EnergyAndWaterBothCriticalMakeAnEmergencyOfOneMinute) {
  FlatTerrain();
  std::vector<BuildingBase*> buildings = {Finished("mine", 0, 60, 300), Finished("BPowerPlant", 0, 100, 300),
                                          Finished("BPumpingStation", 0, 140, 300),
                                          Finished("BLightWeaponFactory", 0, 180, 300)};
  for (BuildingBase* b : buildings) b->state->workState = 1;
  ScriptedPlan& plan = Load();
  plan.phase = 2;
  PlayerEconomy& e = EconomyOf(0);
  e.eaiActive = 1;
  Record(0).stocks[kResourceEnergy] = 3.0f;
  Record(0).stocks[kResourceWater] = 4.0f;
  // The second update replaces the event instead of adding one or letting it run on: 60 - 1 = 59
  // both times, where a kept event would show 58. Even the mine, the power plant and the pumping
  // station are switched off.
  for (float t : {1.0f, 2.0f}) {
    e.Update(t);
    EXPECT_EQ(e.shortageLevel, kShortageEmergency) << t;
    ASSERT_EQ(e.timedEvents.size(), 1u) << t;
    // Made anew in every update, then counted down by the update's second.
    EXPECT_FLOAT_EQ(e.timedEvents.front().secondsLeft, 59.0f) << t;
    for (BuildingBase* b : buildings) EXPECT_EQ(b->state->workState, 0) << b->TemplateName();
  }
}

TEST_F(PlayerEconomyTest, TheTacticalAiRequestsAddUp) {
  FlatTerrain();
  // Requests name type codes (a shipyard, 53); the list holds the templates' items.
  UnitTemplate* shipyard = FindTemplateByTypeCode(53);
  UnitTemplate* harbour = FindTemplateByTypeCode(65);
  ASSERT_NE(shipyard, nullptr);
  ASSERT_NE(harbour, nullptr);
  // Given before Load, so that both templates have items by the time the requests refer to them.
  shipyard->buildCost.time = harbour->buildCost.time = 10;
  Load();
  PlayerEconomy& e = EconomyOf(0);
  e.RequestItem(53, 1);
  e.RequestItem(53, 1);
  e.RequestItem(0, 5);  // no template of that type code: nothing
  // Two requests of 1 for the same code add up to 2; the 5 asked for under the unknown code are
  // not counted.
  EXPECT_EQ(e.GetRequestTotal(), 2);
  EXPECT_TRUE(e.IsRequested(shipyard));
  EXPECT_FALSE(e.IsRequested(harbour));
  EXPECT_FALSE(e.IsRequested(nullptr));
  e.ClearRequests();
  EXPECT_EQ(e.GetRequestTotal(), 0);
}

}  // namespace
}  // namespace kvz::test
