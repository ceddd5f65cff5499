// Unit production of a building: the queue's units made one after another and placed at the
// exit node, the piecewise payment, the refund of a removed head, the computer player who pays
// nothing, a finished unit that waits, and the queue editing.
#include <string>
#include <vector>

#include "economy/economy_world.h"
#include "entities/entity_table.h"
#include "buildings/b_light_weapon_factory.h"
#include "units/classes/unit_klaywor.h"

namespace kvz::test {
namespace {

// Drives UpdateProduction by hand with times one second apart, so each call stands for one second
// of work and stocks can be checked after it. The templates are made once in SetUp, and the tests
// then put up buildings from them.
class UnitProductionTest : public EconomyTest {
 protected:
  void SetUp() override {
    EconomyTest::SetUp();
    FlatTerrain();
    tank_ = EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
    Footprint(tank_, 1, 1, 8, 8, 4);
    // Two seconds and 100 steel for a tank.
    tank_->buildCost = TimeCost{0, 0, 100, 0, 0, 2};
    // The id by which EditProductionQueue finds the tank; tests that call AddProductionOrder pass
    // the template itself.
    tank_->buildActionId = 0x1234;
    factoryTemplate_ = EntityWorld::Template("factory", "BLightWeaponFactory", kCategoryBuilding);
    Footprint(factoryTemplate_, 16, 16, 16, 16, 10);
    // Both players start with the same full stocks, well below capacity, so a shortage arises only
    // where a test empties a stock, and a refund has room to come back.
    for (int p : {0, 1}) {
      for (int k = 0; k < kResourceCount; ++k) {
        Record(p).stocks[k] = 1000.0f;
        Record(p).capacities[k] = 10000.0f;
      }
    }
  }
  // A working factory of the player; with an exit node unless told otherwise.
  BuildingBase* Factory(int player, bool exitNode = true) {
    // The links and the work state are set by hand because these tests run no tube or energy net.
    BuildingBase* f = Finished("factory", player, 200, 200);
    f->state->tubesLink = 1;
    f->state->energyLink = 1;
    f->state->workState = 1;
    // Work is counted from this time: a first update at 2.0 is worth one second, which is half a
    // tank or 50 steel.
    f->work.lastWorkTime = 1.0f;
    // A model without "_UnitPos" gives a finished unit no place to leave by, so it stays in the
    // factory.
    f->state->model = Model("data\\test\\factory", exitNode ? "factory" : "plain",
                            exitNode ? std::vector<std::string>{"root", "_UnitPos"} : std::vector<std::string>{"root"});
    return f;
  }
  // Counts by walking the owner's entity list, so a tank still under construction or waiting
  // inside is not included.
  static int Tanks(int player) {
    int n = 0;
    for (Entity* e = GetGameState().Player(player)->entityList; e != nullptr; e = e->nextOfOwner) {
      if (e->unitTemplate != nullptr && e->unitTemplate->name == "tank") ++n;
    }
    return n;
  }

  UnitTemplate* tank_ = nullptr;
  UnitTemplate* factoryTemplate_ = nullptr;
};

TEST_F(UnitProductionTest, AQueueEntryOfThreeMakesThreeUnitsInTurnAndPaysAsItGoes) {
  BuildingBase* f = Factory(0);
  f->state->AddProductionOrder(tank_, 3);
  float t = 1.0f;
  // Nine updates, at 2.0 to 10.0, are exactly three tanks at three steps each; a tank that took
  // one step more would leave the count at two.
  for (int step = 0; step < 9; ++step) {
    t += 1.0f;
    f->UpdateProduction(t);
  }
  // Each tank takes two steps of building and one of leaving.
  EXPECT_EQ(Tanks(0), 3);
  EXPECT_TRUE(f->state->productionQueue.empty());
  EXPECT_FLOAT_EQ(Record(0).stocks[kResourceSteel], 1000.0f - 300.0f);
}

TEST_F(UnitProductionTest, RemovingTheRunningHeadGivesBackWhatItUsed) {
  BuildingBase* f = Factory(0);
  // Action 0 with a build id queues one unit of that template.
  f->EditProductionQueue(0x1234, 0, 0);
  ASSERT_EQ(f->state->productionQueue.size(), 1u);
  f->UpdateProduction(2.0f);
  EXPECT_FLOAT_EQ(Record(0).stocks[kResourceSteel], 950.0f);
  // Action 2 removes the row given last, here the head. One of its two seconds was paid, so 50
  // steel returns and 950 becomes 1000.
  f->EditProductionQueue(0, 2, 0);
  EXPECT_TRUE(f->state->productionQueue.empty());
  EXPECT_FLOAT_EQ(Record(0).stocks[kResourceSteel], 1000.0f);
}

TEST_F(UnitProductionTest, AComputerPlayersFactoryChecksTheStocksButPaysNothing) {
  BuildingBase* f = Factory(1);
  f->state->AddProductionOrder(tank_, 1);
  f->UpdateProduction(2.0f);
  EXPECT_FLOAT_EQ(Record(1).stocks[kResourceSteel], 1000.0f);
  // The second of work counted although no steel was taken.
  EXPECT_FLOAT_EQ(f->state->creationResources[kCreationElapsed], 1.0f);
  // With no steel the update at 3.0 raises the warning and adds no progress: the elapsed time
  // stays at 1.0.
  Record(1).stocks[kResourceSteel] = 0.0f;
  f->UpdateProduction(3.0f);
  EXPECT_EQ(f->warnings[kWarningSteel], 2);
  EXPECT_FLOAT_EQ(f->state->creationResources[kCreationElapsed], 1.0f);
}

TEST_F(UnitProductionTest, AFinishedUnitThatWaitsIsReportedOnlyWhenItIsMade) {
  ScriptedPlan& plan = Load(1);
  EconomyOf(1).eaiActive = 1;
  BuildingBase* f = Factory(1, false);  // no exit node: the tank waits
  f->state->AddProductionOrder(tank_, 1);
  // Eight updates, far more than the two seconds of building, so the tank is long finished and
  // only the missing exit holds it back.
  for (float t = 2.0f; t < 10.0f; t += 1.0f) f->UpdateProduction(t);
  EXPECT_EQ(Tanks(1), 0);
  EXPECT_EQ(plan.replans, 0);
  // Giving the model its exit node is the only change; the next update places the tank and the
  // plan hears of it once.
  f->state->model = Model("data\\test\\factory", "factory", {"root", "_UnitPos"});
  f->UpdateProduction(11.0f);
  EXPECT_EQ(Tanks(1), 1);
  EXPECT_EQ(plan.replans, 1);
}

TEST_F(UnitProductionTest, TheStructuresFactoryMakesAKlayworCarryingTheOrderedStructure) {
  UnitTemplate* klaywor = EntityWorld::Template("Klaywor", "UnitKlaywor", kCategoryUnit);
  Footprint(klaywor, 1, 1, 8, 8, 4);
  UnitTemplate* pillbox = EntityWorld::Template("pillbox", "BPillbox", kCategoryBuilding);
  pillbox->buildCost = TimeCost{0, 0, 10, 0, 0, 1};
  UnitTemplate* structures = EntityWorld::Template("structures", "BMilitaryStructuresFactory", kCategoryBuilding);
  Footprint(structures, 16, 16, 16, 16, 10);
  BuildingBase* f = Finished("structures", 0, 200, 200);
  f->state->tubesLink = f->state->energyLink = f->state->workState = 1;
  f->work.lastWorkTime = 1.0f;
  f->state->model = Model("data\\test\\factory", "factory", {"root", "_UnitPos"});
  // The order names the pillbox, but what leaves the factory is a Klaywor whose entity_inside
  // holds the pillbox's type code.
  f->state->AddProductionOrder(pillbox, 1);
  for (float t = 2.0f; t < 5.0f; t += 1.0f) f->UpdateProduction(t);
  UnitKlaywor* made = nullptr;
  for (Entity* e = Record(0).entityList; e != nullptr; e = e->nextOfOwner) {
    // Found by class, since the unit made is not of the ordered template.
    if (auto* k = dynamic_cast<UnitKlaywor*>(e)) made = k;
  }
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->entity_inside, pillbox->typeCode);
  EXPECT_TRUE(f->state->productionQueue.empty());
}

TEST_F(UnitProductionTest, AFinishedShipLeavesTheQueueThroughTheShipyardsLaunch) {
  UnitTemplate* yardTemplate = EntityWorld::Template("yard", "BShipyard", kCategoryBuilding);
  Footprint(yardTemplate, 16, 16, 16, 16, 10);
  BuildingBase* yard = Finished("yard", 0, 200, 200);
  yard->state->tubesLink = yard->state->energyLink = yard->state->workState = 1;
  yard->work.lastWorkTime = 1.0f;
  yard->state->AddProductionOrder(tank_, 2);
  // Updates at 2.0, 3.0 and 4.0: two seconds of building, then the launch. The second ship has not
  // begun, so only 100 steel is gone and the elapsed time is back at zero.
  for (float t = 2.0f; t < 5.0f; t += 1.0f) yard->UpdateProduction(t);
  // No exit node is asked for: the launch makes the ship at the yard (its model has no "Center"),
  // the queue holds the second one.
  EXPECT_EQ(Tanks(0), 1);
  ASSERT_EQ(yard->state->productionQueue.size(), 1u);
  EXPECT_EQ(yard->state->productionQueue.front().count, 1);
  EXPECT_FLOAT_EQ(yard->state->creationResources[kCreationElapsed], 0.0f);
  EXPECT_FLOAT_EQ(Record(0).stocks[kResourceSteel], 900.0f);
}

// The light weapon factory smokes while its working animation runs on and it has units queued.
TEST_F(UnitProductionTest, ALightWeaponFactorySmokesOnlyWhileItProduces) {
  auto* f = dynamic_cast<BLightWeaponFactory*>(Factory(0));
  ASSERT_NE(f, nullptr);
  f->state->model = Model("data\\test\\factory", "smoking", {"root", "_UnitPos", "Smoke01", "Smoke"});
  f->BindModelNodes();
  // The slots hold indices into the model's node list: "Smoke" is node 3 and goes first, "Smoke01"
  // is node 2.
  EXPECT_EQ(f->smokeNodes[0], 3);
  EXPECT_EQ(f->smokeNodes[1], 2);
  f->UpdateProduction(2.0f);
  f->Update(2.0f);
  EXPECT_EQ(f->smokeOn, 0) << "an empty queue";
  f->EditProductionQueue(0x1234, 0, 0);
  f->UpdateProduction(3.0f);
  f->Update(3.0f);
  EXPECT_EQ(f->smokeOn, 1);
  f->state->flags |= kStateAlternateAnimation;  // the animation stops at its next wrap
  // No production step runs in between, so it is the flag and not the queue that ends the smoke.
  f->Update(3.5f);
  EXPECT_EQ(f->smokeOn, 0);
}

TEST_F(UnitProductionTest, DeliveryRowsNameTheCandidateBeforeThem) {
  BuildingBase* f = Factory(0);
  // Row 0 stands for no target and row n for candidate n - 1: row 2 picks 0x222, row 1 picks
  // 0x111. Row 3 lies past the two candidates and leaves no target.
  f->deliveryCandidates = {0x111, 0x222};
  f->EditProductionQueue(0, 1, 2);
  EXPECT_EQ(f->state->creationTarget, 0x222);
  f->EditProductionQueue(0, 1, 1);
  EXPECT_EQ(f->state->creationTarget, 0x111);
  f->EditProductionQueue(0, 1, 0);
  EXPECT_EQ(f->state->creationTarget, kNoEntity);
  f->EditProductionQueue(0, 1, 3);
  EXPECT_EQ(f->state->creationTarget, kNoEntity);
}

}  // namespace
}  // namespace kvz::test
