// The building base: footprint and levelling rectangle, placement heights, the pre-built
// construction time, the save keys and the clock correction after a load, stock switching.
#include <gtest/gtest.h>

#include "buildings/building_world.h"

namespace kvz::test {
namespace {

using BuildingBaseTest = BuildingTest;

TEST_F(BuildingBaseTest, AThreeByTwoFootprintGivesAnEightBySixLevellingRectangleAndFacingTwoSwapsThem) {
  FlatTerrain();
  BuildingBase* b = Site(200, 200);
  // Corner (176, 184): grid points 8214 and 8215, cells 4107 and 4107.
  EXPECT_EQ(b->footprintCells[0], 4107);
  EXPECT_EQ(b->footprintCells[1], 4107);
  EXPECT_EQ(b->footprintCells[2], 3);
  EXPECT_EQ(b->footprintCells[3], 2);
  EXPECT_EQ(b->levelRect[0], 8213);
  EXPECT_EQ(b->levelRect[1], 8213);
  EXPECT_EQ(b->levelRect[2], 8);
  EXPECT_EQ(b->levelRect[3], 6);
  int32_t rect[4];
  b->GetFootprintRect(rect);
  EXPECT_EQ(rect[0], 4106);
  EXPECT_EQ(rect[1], 4110);
  EXPECT_EQ(rect[2], 4106);
  EXPECT_EQ(rect[3], 4109);

  BuildingBase* turned = Spawn("plant", 0, 200, 200);
  turned->SetFacing(2, true);
  turned->OnPlaced(0);
  EXPECT_EQ(turned->footprintCells[2], 2);
  EXPECT_EQ(turned->footprintCells[3], 3);
  EXPECT_EQ(turned->levelRect[2], 6);
  EXPECT_EQ(turned->levelRect[3], 8);
}

TEST_F(BuildingBaseTest, TheMeanHeightDividesByAllPointsAndTheRoughnessSumsTheDifferences) {
  // Odd grid columns 64, even ones 60: the rectangle from column 21 holds four of each.
  Terrain([](int x, int) { return x % 2 == 1 ? 64 : 60; });
  BuildingBase* b = Site(200, 200);
  EXPECT_EQ(b->meanHeight, 62u);  // 2976 / 48 = 62
  EXPECT_EQ(b->roughness, 96u);   // 48 points 2 away
  EXPECT_EQ(b->State(), kBuildingPlaced);
  EXPECT_EQ(b->constructionTime, 100u);

  // Mines are not levelled: the height of the corner cell's inner point (column 23).
  BuildingBase* mine = Spawn("mine", 0, 200, 200);
  mine->OnPlaced(0);
  EXPECT_EQ(mine->meanHeight, 64u);
  EXPECT_EQ(mine->roughness, 0u);
}

TEST_F(BuildingBaseTest, PointsOutsideTheGridCountInTheDivisorOnly) {
  FlatTerrain(60);
  // Corner at x 476: the rectangle's last column (grid 8256) lies beyond the only cluster.
  BuildingBase* b = Site(500, 200);
  EXPECT_EQ(b->levelRect[0], 8249);
  EXPECT_EQ(b->meanHeight, 53u);   // 42 points x 60 / 48 = 52.5, rounded
  EXPECT_EQ(b->roughness, 294u);   // 42 points 7 away
}

TEST_F(BuildingBaseTest, AWaterSiteTakesTheWaterLevelAndASiteWithoutTileFortyWithoutLevelling) {
  Isle(0, "isle0");
  datakit::ClusterBuilder cluster;
  cluster.Flat(60).TileNames({"grass"}).AllCells(datakit::CellWord(0)).Water(2, 2, 200, 0);
  Cluster("isle0", 128, 128, cluster);
  Build();
  BuildingBase* wet = Site(200, 200);
  EXPECT_EQ(wet->meanHeight, 200u);
  EXPECT_EQ(wet->roughness, 0u);
  BuildingBase* nowhere = Site(-3000, -3000);
  EXPECT_EQ(nowhere->meanHeight, 40u);
  EXPECT_EQ(nowhere->roughness, 0u);
}

TEST_F(BuildingBaseTest, APreBuiltBuildingWithAFiftyFrameBuildAnimationTakesTwoSeconds) {
  FlatTerrain();
  UnitTemplate* t = EntityWorld::Template("hqmil", "BHQMilitary", kCategoryBuilding);
  Footprint(t, 48, 32, 48, 32, 20);
  t->buildCost = TimeCost{0, 0, 0, 0, 0, 300};
  t->stateAnimations.push_back(Model("data\\test\\hqmil", "hqm.ani", {"root"}));
  Model("data\\test\\hqmil\\build", "hqm.ani", {"root"}, 50);
  BuildingBase* b = Spawn("hqmil", 0, 200, 200);
  ASSERT_NE(b->buildModel, nullptr);
  At(3.0f);
  b->OnPlaced(0);
  EXPECT_EQ(b->State(), kBuildingConstructing);
  EXPECT_EQ(b->constructionTime, 2u);  // 50 / 25 + 0.9
  EXPECT_EQ(b->stepTime, 3.0f);
  // It builds itself without drones.
  Frame(4.0f, {b});
  EXPECT_EQ(b->progress, 1.0f);
  Frame(5.0f, {b});
  EXPECT_EQ(b->State(), kBuildingFinished);
}

TEST_F(BuildingBaseTest, BuildingDataRoundTripsWithTheRetryDelayBackToZero) {
  FlatTerrain();
  BuildingBase* b = Site(200, 200);
  b->buildingFlags = kBuildingGroundLaid | kBuildingKlayworRemoved;
  b->work.buildingState = kBuildingConstructing;
  b->constructionTime = 77;
  b->roughness = 12;
  b->levelStepsDone = 11;
  b->stateTime = 1.5f;
  b->stepTime = 2.25f;
  b->progress = 33.5f;
  b->placementRetryDelay = 7.0f;
  b->levelCursor[0] = 3;
  b->levelCursor[1] = 4;
  b->workingCreators = 2;
  b->movingCreators = 1;
  b->rayTime = 4.75f;
  b->firstWorkingCreator = 0x1234;
  b->creatorChainHead = 0x5678;
  b->reportCountdown = 0.5f;
  b->reportedProgress = 0.25f;
  b->work.lastWorkTime = 9.5f;
  std::string file;
  b->Save(&file);
  EXPECT_NE(file.find("\twork_state 1;\n"), std::string::npos);
  EXPECT_NE(file.find("\tbuilding_data2 1;\n"), std::string::npos);
  EXPECT_NE(file.find("\tbuilding_data 0x00000001 0x00000000 0x00000000 0x00000001 0x00000000 0x0000004d "
                      "0x0000000c 0x0000003c 0x0000000b 1.500000 2.250000 33.500000 7.000000 0x00002015 "
                      "0x00002015 0x00000008 0x00000006 0x00000003 0x00000004 0x00000003 0x00000002 "
                      "0x00000001 0x0000100b 0x0000100b 0x00000003 0x00000002 4.750000 0x00001234 "
                      "0x00005678 0.500000 0.250000 9.500000;\n"),
            std::string::npos)
      << file;

  BuildingBase* loaded = Spawn("plant", 0, 200, 200);
  loaded->state->workState = 0;
  SaveAndLoad(b, loaded);
  EXPECT_EQ(loaded->state->workState, 1);
  EXPECT_EQ(loaded->buildingFlags, b->buildingFlags);
  EXPECT_EQ(loaded->State(), kBuildingConstructing);
  EXPECT_EQ(loaded->constructionTime, 77u);
  EXPECT_EQ(loaded->roughness, 12u);
  EXPECT_EQ(loaded->meanHeight, 60u);
  EXPECT_EQ(loaded->levelStepsDone, 11u);
  EXPECT_EQ(loaded->progress, 33.5f);
  EXPECT_EQ(loaded->placementRetryDelay, 0.0f);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(loaded->levelRect[i], b->levelRect[i]);
    EXPECT_EQ(loaded->footprintCells[i], b->footprintCells[i]);
  }
  EXPECT_EQ(loaded->levelCursor[1], 4u);
  EXPECT_EQ(loaded->workingCreators, 2);
  EXPECT_EQ(loaded->movingCreators, 1);
  EXPECT_EQ(loaded->firstWorkingCreator, 0x1234);
  EXPECT_EQ(loaded->creatorChainHead, 0x5678);
  EXPECT_EQ(loaded->reportedProgress, 0.25f);
  EXPECT_EQ(loaded->work.lastWorkTime, 9.5f);
  // The entity's own clock came with the save: the four time stamps move by the pause.
  loaded->prevTime = 10.0f;
  loaded->RebaseTimes(40.0f);
  EXPECT_EQ(loaded->stateTime, 31.5f);
  EXPECT_EQ(loaded->stepTime, 32.25f);
  EXPECT_EQ(loaded->rayTime, 34.75f);
  EXPECT_EQ(loaded->work.lastWorkTime, 39.5f);
  EXPECT_EQ(loaded->reportCountdown, 0.5f);
  EXPECT_EQ(loaded->reportedProgress, 0.25f);
}

// Each row spoils one value of an otherwise sound line; the key is refused as a whole.
TEST_F(BuildingBaseTest, BuildingDataWithAStateOutsideTheTableAnOversizedRectangleOrNegativeCountsIsRefused) {
  FlatTerrain();
  struct Row {
    int index;
    const char* value;
  };
  const Row rows[] = {{19, "0x00000007"}, {19, "0xffffffff"}, {15, "0x00000009"}, {16, "0x00100000"},
                      {20, "0xffffffff"}, {21, "0x80000000"}, {17, "0x00000009"}};
  for (const Row& row : rows) {
    std::vector<std::string> v = {"0", "0", "0", "0", "0", "0x20", "0", "0x3c", "0", "1.0", "2.0", "3.0", "0.0",
                                  "0x200d", "0x200d", "0x8", "0x6", "0", "0", "0x2", "0x1", "0x0", "0x100b",
                                  "0x100b", "0x3", "0x2", "1.0", "0xffffffff", "0xffffffff", "0.0", "0.0", "-1.0"};
    v[static_cast<size_t>(row.index)] = row.value;
    std::string line = "\tbuilding_data";
    for (const std::string& s : v) line += " " + s;
    line += ";\n";
    BuildingBase* b = Spawn("plant", 0, 200, 200);
    CaptureLog();
    LoadKeys(b, line);
    EXPECT_EQ(b->State(), kBuildingFinished) << row.index;
    EXPECT_EQ(b->constructionTime, 0u) << row.index;
    EXPECT_NE(Logged().find("building_data of plant refused"), std::string::npos) << row.index;
  }
  // The sound line itself is taken.
  BuildingBase* b = Spawn("plant", 0, 200, 200);
  LoadKeys(b, "\tbuilding_data 0 0 0 0 0 0x20 0 0x3c 0 1.0 2.0 3.0 0.0 0x200d 0x200d 0x8 0x6 0 0 0x2 0x1 0x0 "
              "0x100b 0x100b 0x3 0x2 1.0 0xffffffff 0xffffffff 0.0 0.0 -1.0;\n");
  EXPECT_EQ(b->State(), kBuildingLevelling);
  EXPECT_EQ(b->constructionTime, 32u);
}

TEST_F(BuildingBaseTest, SwitchingByStockLevelsUsesTheWatermarksAndCountsAStoreWithoutRoomAsEmpty) {
  FlatTerrain();
  BuildingBase* b = Spawn("plant", 0, 200, 200);
  PlayerRecord* owner = GetGameState().Player(0);
  owner->capacities[kResourceWater] = 100.0f;
  struct Row {
    float stock;
    uint8_t before;
    uint8_t after;
  };
  const Row rows[] = {{95.0f, 1, 0}, {85.0f, 1, 1}, {85.0f, 0, 0}, {55.0f, 0, 1}, {55.0f, 1, 1}};
  for (const Row& row : rows) {
    owner->stocks[kResourceWater] = row.stock;
    b->state->workState = row.before;
    b->SwitchByStockLevels(kMaskWater);
    EXPECT_EQ(b->state->workState, row.after) << row.stock;
  }
  // A resource the mask does not watch changes nothing.
  owner->stocks[kResourceWater] = 95.0f;
  b->state->workState = 1;
  b->SwitchByStockLevels(kMaskIron | kMaskSteel);
  EXPECT_EQ(b->state->workState, 1);
  // Switched off by command, it stays off.
  b->state->flags &= ~static_cast<uint32_t>(kStateBuildingSwitch);
  owner->stocks[kResourceWater] = 10.0f;
  b->state->workState = 0;
  b->SwitchByStockLevels(kMaskWater);
  EXPECT_EQ(b->state->workState, 0);
  // No capacity: fill 0, below the low watermark.
  b->state->flags |= kStateBuildingSwitch;
  owner->capacities[kResourceWater] = 0.0f;
  owner->stocks[kResourceWater] = 50.0f;
  b->SwitchByStockLevels(kMaskWater);
  EXPECT_EQ(b->state->workState, 1);
}

}  // namespace
}  // namespace kvz::test
