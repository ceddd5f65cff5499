// The energy net: trees rooted at the headquarters, links within the longest rail, the sharing
// of energy over a tree, the beams and the queries.
#include <vector>

#include "economy/economy_world.h"
#include "world/grid.h"

namespace kvz::test {
namespace {

// Checks how a player's buildings are joined into trees that carry energy from a headquarters, and
// how that energy is shared, shown as beams and queried. A test places its buildings first and
// then calls Load, which builds the net from what stands on the map. It next writes the stock into
// player 0's record and the output and work time into the buildings, and passes the same record to
// Distribute. Results are read back from the nodes, the building states, the record and the grid's
// rays, which have to agree with each other.
class EnergyNetTest : public EconomyTest {
 protected:
  void SetUp() override {
    EconomyTest::SetUp();
    FlatTerrain();
    // Large enough that banked energy is not cut off; the clipping test lowers it for itself.
    Record(0).capacities[kResourceEnergy] = 100000.0f;
  }
  EnergyNet& Net() { return *EconomyOf(0).energyNet; }
  void Load() { EconomyOf(0).OnLoad(&Record(0)); }
  // Counts the grid's whole ray list, not just the net's beams, so comparing it with the number of
  // links relies on nothing else in the test making rays.
  static int RayCount() {
    int n = 0;
    for (GridRay* r = RunningWorldGrid()->ray_list(); r != nullptr; r = r->next) ++n;
    return n;
  }
};

TEST_F(EnergyNetTest, BuildingsWithinTheRailLengthAreLinkedLinkByLink) {
  BuildingBase* hq = Finished("hq", 0, 100, 100);
  BuildingBase* near = Finished("works", 0, 250, 100);
  BuildingBase* far = Finished("works", 0, 400, 100);
  Load();
  EXPECT_EQ(hq->state->energyLink, 1);
  EXPECT_EQ(near->state->energyLink, 1);
  EXPECT_EQ(far->state->energyLink, 1);
  ASSERT_EQ(Net().Linked().size(), 3u);
  EXPECT_TRUE(Net().Pending().empty());
  EXPECT_EQ(Net().Root()->building, hq);
  // The far building hangs below the near one (150 units), not below the HQ (300 units).
  for (const auto& node : Net().Linked()) {
    if (node->building == far) {
      EXPECT_EQ(node->parent->building, near);
    }
    if (node->building == near) {
      EXPECT_EQ(node->parent->building, hq);
    }
  }
  // One link per building below the root: three nodes give two links, and each link owns one ray
  // in the grid.
  EXPECT_EQ(Net().Links().size(), 2u);
  EXPECT_EQ(RayCount(), 2);
}

TEST_F(EnergyNetTest, ALoneBuildingBeyondTheRailStaysPendingAndReceivesNothing) {
  Finished("hq", 0, 100, 100);
  BuildingBase* lone = Finished("works", 0, 350, 100);
  // With a consumption of 1, the work time given to a consumer is also the amount of energy it
  // needs.
  consumer_->resourceConsumption[0] = 1.0f;
  Load();
  EXPECT_EQ(lone->state->energyLink, 0);
  EXPECT_EQ(Net().Linked().size(), 1u);
  // A building that cannot be reached is not dropped: it waits in the pending list of the net that
  // follows the first one.
  ASSERT_NE(Net().Next(), nullptr);
  EXPECT_EQ(Net().Next()->Pending().size(), 1u);
  Record(0).stocks[kResourceEnergy] = 1000.0f;
  WorkTime(lone, 1.0f);
  // A leftover value from an earlier round. The 0 expected below shows that Distribute resets the
  // word of an unlinked building rather than passing it by.
  Output(lone, kEnergyReceivedWord, 7.0f);
  Net().Distribute(1.0f, &Record(0));
  EXPECT_EQ(Received(lone), 0.0f);
}

// The limit is inclusive: 300 - 100 = 200 still links, while the 250 of the test above does not.
TEST_F(EnergyNetTest, ABuildingExactlyAtTheRailLengthIsLinked) {
  Finished("hq", 0, 100, 100);
  BuildingBase* edge = Finished("works", 0, 300, 100);
  Load();
  EXPECT_EQ(edge->state->energyLink, 1);
}

// One round of Distribute. The needs and received lists run parallel to the consumers, and powered
// is the value Distribute returns.
struct DistributionCase {
  float stock;
  float produced;
  std::vector<float> needs;
  std::vector<float> received;
  float stockAfter;
  uint8_t brightness;
  bool powered;
};

TEST_F(EnergyNetTest, DistributionSharesTheStockAndTheProducersOverTheTree) {
  // In the first row 4 + 5 = 9 would cover the need of 3, yet the net stays unpowered: nobody
  // receives energy and all 9 are banked. In the second, 20 for a need of 40 gives each consumer
  // half, 5 and 15. In the third, 100 covers the 40 and leaves 60.
  const DistributionCase cases[] = {
      {4.0f, 5.0f, {3.0f}, {0.0f}, 9.0f, kLinkBrightnessDim, false},
      {20.0f, 0.0f, {10.0f, 30.0f}, {5.0f, 15.0f}, 0.0f, kLinkBrightnessLit, true},
      {100.0f, 0.0f, {10.0f, 30.0f}, {10.0f, 30.0f}, 60.0f, kLinkBrightnessLit, true},
  };
  consumer_->resourceConsumption[0] = 1.0f;
  UnitTemplate* producer = EntityWorld::Template("plantnet", "BPowerPlant", kCategoryBuilding);
  Footprint(producer, 16, 16, 16, 16, 10);
  producer->flags |= kTemplateEnergyNet;
  Finished("hq", 0, 100, 100);
  BuildingBase* plant = Finished("plantnet", 0, 150, 150);
  std::vector<BuildingBase*> consumers = {Finished("works", 0, 200, 100), Finished("works", 0, 100, 200)};
  Load();
  // The rows share one net, so each sets the stock, the output and both needs anew; a need left
  // over from the row before would change the shares.
  for (const DistributionCase& c : cases) {
    Record(0).stocks[kResourceEnergy] = c.stock;
    Output(plant, kOutputEnergy, c.produced);
    for (size_t i = 0; i < consumers.size(); ++i) {
      // A consumer beyond the case's list needs nothing.
      WorkTime(consumers[i], i < c.needs.size() ? c.needs[i] : 0.0f);
    }
    const float dt = 100.0f;  // never caps a share
    EXPECT_EQ(Net().Distribute(dt, &Record(0)), c.powered) << c.stock;
    for (size_t i = 0; i < c.received.size(); ++i) EXPECT_FLOAT_EQ(Received(consumers[i]), c.received[i]) << c.stock;
    EXPECT_FLOAT_EQ(Record(0).stocks[kResourceEnergy], c.stockAfter) << c.stock;
    EXPECT_EQ(Net().LinkBrightness(), c.brightness) << c.stock;
    for (const EnergyNetLink& link : Net().Links()) {
      EXPECT_EQ(RunningWorldGrid()->get_ray(link.beam)->brightness, c.brightness) << c.stock;
    }
  }
}

TEST_F(EnergyNetTest, TheBankedStockIsClippedToTheCapacity) {
  UnitTemplate* producer = EntityWorld::Template("plantnet", "BPowerPlant", kCategoryBuilding);
  Footprint(producer, 16, 16, 16, 16, 10);
  producer->flags |= kTemplateEnergyNet;
  Finished("hq", 0, 100, 100);
  BuildingBase* plant = Finished("plantnet", 0, 150, 150);
  Load();
  // Set after Load, so Distribute has to go by the record's current capacity: 45 + 30 = 75 is cut
  // to 50.
  Record(0).capacities[kResourceEnergy] = 50.0f;
  Record(0).stocks[kResourceEnergy] = 45.0f;
  Output(plant, kOutputEnergy, 30.0f);
  Net().Distribute(1.0f, &Record(0));
  EXPECT_FLOAT_EQ(Record(0).stocks[kResourceEnergy], 50.0f);
}

TEST_F(EnergyNetTest, AMilitaryHeadquartersNetIsPoweredByTheStockButNeverTouchesIt) {
  UnitTemplate* military = EntityWorld::Template("mhq", "BHQMilitary", kCategoryBuilding);
  Footprint(military, 32, 32, 32, 32, 10);
  UnitTemplate* producer = EntityWorld::Template("plantnet", "BPowerPlant", kCategoryBuilding);
  Footprint(producer, 16, 16, 16, 16, 10);
  producer->flags |= kTemplateEnergyNet;
  consumer_->resourceConsumption[0] = 1.0f;
  Finished("hq", 0, 50, 50);
  // About 566 units from the ordinary headquarters, and the consumer is 500 from it, so the
  // consumer's link can only come from the military root.
  BuildingBase* mhq = Finished("mhq", 0, 450, 450);
  mhq->state->workState = 1;
  BuildingBase* plant = Finished("plantnet", 0, 450, 350);
  BuildingBase* consumer = Finished("works", 0, 350, 450);
  Load();
  EXPECT_EQ(consumer->state->energyLink, 1);
  Output(plant, kOutputEnergy, 10.0f);
  WorkTime(consumer, 10.0f);
  // The plant makes 10 in both rounds, enough for the need of 10, but a stock of 9 still leaves
  // the consumer without energy. At 10 it is served in full, and the stock is neither charged for
  // the need nor raised by the output.
  for (const float stock : {9.0f, 10.0f}) {
    Record(0).stocks[kResourceEnergy] = stock;
    Net().Distribute(100.0f, &Record(0));
    EXPECT_FLOAT_EQ(Received(consumer), stock >= 10.0f ? 10.0f : 0.0f) << stock;
    EXPECT_FLOAT_EQ(Record(0).stocks[kResourceEnergy], stock);
  }
}

TEST_F(EnergyNetTest, FlowFlagsShowTheDirectionOfTheEnergyOnTheBeams) {
  UnitTemplate* producer = EntityWorld::Template("plantnet", "BPowerPlant", kCategoryBuilding);
  Footprint(producer, 16, 16, 16, 16, 10);
  producer->flags |= kTemplateEnergyNet;
  consumer_->resourceConsumption[0] = 1.0f;
  Finished("hq", 0, 100, 100);
  BuildingBase* plant = Finished("plantnet", 0, 250, 100);
  BuildingBase* consumer = Finished("works", 0, 100, 250);
  Load();
  Record(0).stocks[kResourceEnergy] = 0.0f;
  Output(plant, kOutputEnergy, 20.0f);
  WorkTime(consumer, 5.0f);
  ASSERT_TRUE(Net().Distribute(100.0f, &Record(0)));
  // Follows Distribute, because the directions shown on the links and rays belong to the energy
  // that was just shared out.
  Net().UpdateLinkStates();
  for (const EnergyNetLink& link : Net().Links()) {
    // The producer's surplus flows towards the root (0); the consumer draws away from it (1).
    const uint8_t expected = link.childSide->building == plant ? 0 : 1;
    EXPECT_EQ(link.flowDirection, expected);
    EXPECT_EQ(RunningWorldGrid()->get_ray(link.beam)->reverse, expected);
  }
  // The root's flow is the sum over its tree: a stock of 0, plus 20 produced, less 5 needed.
  EXPECT_FLOAT_EQ(Net().Root()->flow, 0.0f + 20.0f - 5.0f);
}

TEST_F(EnergyNetTest, ClearingTheNetRemovesItsBeamsAndFlags) {
  Finished("hq", 0, 100, 100);
  BuildingBase* near = Finished("works", 0, 250, 100);
  Load();
  ASSERT_EQ(RayCount(), 1);
  Net().Clear();
  EXPECT_EQ(RayCount(), 0);
  EXPECT_EQ(near->state->energyLink, 0);
  EXPECT_EQ(Net().LinkBrightness(), kLinkBrightnessNew);
}

TEST_F(EnergyNetTest, QueriesMeasureFromTheLinkedNodes) {
  Finished("hq", 0, 100, 100);
  BuildingBase* near = Finished("works", 0, 250, 100);
  Load();
  EXPECT_TRUE(Net().IsNear(250, 300, -1));   // 200 from the works
  EXPECT_FALSE(Net().IsNear(250, 301, -1));
  EXPECT_TRUE(Net().IsNear(250, 100, 0));     // exactly on a node
  EXPECT_FALSE(Net().IsNear(251, 100, 0));
  // 450 - 250 = 200 from the works, again exactly on the limit.
  EXPECT_TRUE(Net().IsWithinRailLength(450, 100));
  EXPECT_EQ(Net().FindNearestBuilding(260, 100, 50), near);
  // The nearest node is the works, about 335 units away and far outside the radius of 50, so the
  // result is null.
  EXPECT_EQ(Net().FindNearestBuilding(400, 400, 50), nullptr);
  // The units reach the net through the players' economies.
  EXPECT_TRUE(ProgramEconomy().EnergyNetIsNear(0, 250, 300, -1));
  EXPECT_EQ(ProgramEconomy().EnergyNetNearestBuilding(0, 260, 100, 50), near);
  // Only player 0 was loaded, so the query for player 1 has to answer false without a net to ask.
  EXPECT_FALSE(ProgramEconomy().EnergyNetIsNear(1, 250, 300, -1));
}

TEST_F(EnergyNetTest, RemovingABuildingRebuildsTheNetWithoutIt) {
  Finished("hq", 0, 100, 100);
  BuildingBase* near = Finished("works", 0, 250, 100);
  BuildingBase* far = Finished("works", 0, 400, 100);
  Load();
  EconomyOf(0).OnBuildingRemoved(near);
  EXPECT_EQ(near->state->energyLink, 0);
  EXPECT_EQ(far->state->energyLink, 0);  // its link ran through the removed building
  EXPECT_EQ(Net().Linked().size(), 1u);
  // The removed building is held in a class-wide marker during the rebuild. It must be null again
  // afterwards, or a later rebuild would leave out the wrong building.
  EXPECT_EQ(EnergyNet::RemovedBuilding(), nullptr);
  // A second report of the same removal changes nothing.
  EconomyOf(0).OnBuildingRemoved(near);
  EXPECT_EQ(Net().Linked().size(), 1u);
}

}  // namespace
}  // namespace kvz::test
