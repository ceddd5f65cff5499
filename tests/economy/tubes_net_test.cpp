// The tubes net with buildings: a segment drawn across a building ends on its ring, water is
// shared among the connected working buildings, and eaipaths of a player with tube-joined
// buildings keeps its size over loads and saves.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "buildings/building_world.h"
#include "economy/tubes_net.h"

namespace kvz::test {
namespace {

class TubesNetTest : public BuildingTest {
 protected:
  void SetUp() override {
    BuildingTest::SetUp();
    site_->flags |= kTemplateTubesNet;
    well_ = EntityWorld::Template("well", "BPumpingStation", kCategoryBuilding);
    Footprint(well_, 32, 32, 32, 32, 20);
    well_->flags |= kTemplateTubesNet;
  }
  // A finished, switched-on building joined to the headquarters.
  BuildingBase* Working(const char* name, int x, int z) {
    BuildingBase* b = Spawn(name, 0, x, z);
    b->GetBuildingWork()->buildingState = kBuildingFinished;
    b->state->workState = 1;
    b->state->tubesLink = 1;
    return b;
  }
  UnitTemplate* well_ = nullptr;
};

TEST_F(TubesNetTest, ASegmentThroughABuildingEndsOnItsRingJoinedToItsCentre) {
  FlatTerrain();
  BuildingBase* plant = Spawn("plant", 0, 200, 200);
  TubesNet net(0);
  net.AddBuilding(plant);
  const TubeBuildingRect* rect = net.FindRect(plant);
  ASSERT_NE(rect, nullptr);
  const int32_t cx = TubesNet::CellOf(200);
  const int32_t cy = TubesNet::CellOf(200);
  ASSERT_TRUE(rect->Inside(cx, cy));
  net.RouteSegment(rect->x0 - 6, cy, rect->x1 + 6, cy, nullptr, nullptr);
  int runs = 0;
  for (const TubePath* p = net.built->paths; p != nullptr; p = p->next) {
    for (const TubePoint& pt : p->points) EXPECT_FALSE(rect->Inside(pt.x, pt.y)) << pt.x << "," << pt.y;
    if (p->points.empty()) continue;
    ++runs;
    EXPECT_EQ(p->points.size(), 7u);
  }
  EXPECT_EQ(runs, 2);
  // Each ring cell's node has a building link to a node on the centre cell.
  for (int32_t ringX : {rect->x0, rect->x1}) {
    const TubeNode* ring = net.built->FindNode(ringX, cy);
    ASSERT_NE(ring, nullptr) << ringX;
    bool linked = false;
    for (const TubePath* p = net.built->paths; p != nullptr; p = p->next) {
      linked = linked || (p->points.empty() && p->from == ring && p->to->x == cx && p->to->y == cy);
    }
    EXPECT_TRUE(linked) << ringX;
  }
}

TEST_F(TubesNetTest, WaterIsSharedAmongTheConnectedWorkingBuildings) {
  FlatTerrain();
  site_->resourceConsumption[1] = 10.0f;  // water per second
  well_->resourceConsumption[1] = 0.0f;
  const struct {
    const char* name;
    float stock, capacity, output;
    float received;  // by each plant
    float stockAfter;
  } cases[] = {
      {"producers covering half the needs: half to everyone", 0.0f, 1000.0f, 10.0f, 5.0f, 0.0f},
      {"surplus clipped to the capacity", 0.0f, 20.0f, 50.0f, 10.0f, 20.0f},
      {"the stock covers the needs", 100.0f, 1000.0f, 0.0f, 10.0f, 80.0f},
      {"nothing available: nothing received", 0.0f, 1000.0f, 0.0f, 0.0f, 0.0f},
  };
  BuildingBase* a = Working("plant", 100, 100);
  BuildingBase* b = Working("plant", 200, 100);
  BuildingBase* well = Working("well", 300, 100);
  BuildingBase* off = Working("plant", 400, 100);
  off->state->workState = 0;
  BuildingBase* apart = Working("plant", 100, 300);
  apart->state->tubesLink = 0;
  PlayerRecord& player = *GetGameState().Player(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    player.stocks[kResourceWater] = c.stock;
    player.capacities[kResourceWater] = c.capacity;
    well->state->tickOutput[0] = c.output;
    off->state->waterReceived = 7.0f;
    apart->state->waterReceived = 7.0f;
    TubesNet net(0);
    net.DistributeWater(1.0f, player);
    EXPECT_FLOAT_EQ(a->state->waterReceived, c.received);
    EXPECT_FLOAT_EQ(b->state->waterReceived, c.received);
    EXPECT_FLOAT_EQ(off->state->waterReceived, 0.0f);   // connected, switched off: reset only
    EXPECT_FLOAT_EQ(apart->state->waterReceived, 7.0f); // not connected: untouched
    EXPECT_FLOAT_EQ(player.stocks[kResourceWater], c.stockAfter);
  }
}

TEST_F(TubesNetTest, PathsOfAPlayerWithTubeJoinedBuildingsKeepTheirSize) {
  FlatTerrain();
  std::filesystem::create_directories("save/work");
  Spawn("plant", 0, 200, 200);
  Spawn("plant", 0, 400, 200);
  TubesNet net(0);
  net.ScanForBuildings();
  net.RouteSegment(TubesNet::CellOf(200), TubesNet::CellOf(200) + 8, TubesNet::CellOf(400),
                   TubesNet::CellOf(200) + 8, nullptr, nullptr);
  net.RouteSegment(TubesNet::CellOf(200), TubesNet::CellOf(200), TubesNet::CellOf(200), TubesNet::CellOf(200) + 8,
                   nullptr, nullptr);
  ASSERT_TRUE(net.SavePaths(0));
  ASSERT_TRUE(net.SavePaths(1));
  const auto paths = std::filesystem::file_size("save/work/eaipaths0");
  const auto plan = std::filesystem::file_size("save/work/eaipthpl0");
  for (int round = 0; round < 3; ++round) {
    TubesNet loaded(0);
    loaded.LoadPaths(0);
    loaded.LoadPaths(1);
    ASSERT_NE(loaded.built, nullptr);
    ASSERT_TRUE(loaded.SavePaths(0));
    ASSERT_TRUE(loaded.SavePaths(1));
    EXPECT_EQ(std::filesystem::file_size("save/work/eaipaths0"), paths) << "round " << round;
    EXPECT_EQ(std::filesystem::file_size("save/work/eaipthpl0"), plan) << "round " << round;
  }
}

}  // namespace
}  // namespace kvz::test
