// The building base: footprint and levelling rectangle, placement heights, the pre-built
// construction time, the save keys and the clock correction after a load, stock switching.
#include <gtest/gtest.h>

#include "buildings/building_world.h"
#include "datakit/cluster_writer.h"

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

// Each row spoils one value of an otherwise sound line (of a levelling site); the key is
// refused as a whole. The site is not finished for nothing: it starts again as a new one, laid
// out at its first update as the placement does (3 x 2 cells, 100 s), and asks its headquarters
// for a drone. A building saved as working keeps working.
TEST_F(BuildingBaseTest, BuildingDataWithAStateOutsideTheTableAnOversizedRectangleOrNegativeCountsIsRefused) {
  FlatTerrain();
  struct Row {
    int index;
    const char* value;
    int32_t state;  // right after the key
  };
  const Row rows[] = {{19, "0x00000007", kBuildingPlaced}, {19, "0xffffffff", kBuildingPlaced},
                      {15, "0x00000009", kBuildingPlaced}, {16, "0x00100000", kBuildingPlaced},
                      {20, "0xffffffff", kBuildingPlaced}, {21, "0x80000000", kBuildingPlaced},
                      {17, "0x00000009", kBuildingPlaced}, {-1, nullptr, kBuildingFinished}};
  auto* hq = Spawn<BHQEconomyMode>("hq", 0, 600, 600);
  ASSERT_NE(hq, nullptr);
  for (const Row& row : rows) {
    std::vector<std::string> v = {"0", "0", "0", "0", "0", "0x20", "0", "0x3c", "0", "1.0", "2.0", "3.0", "0.0",
                                  "0x200d", "0x200d", "0x8", "0x6", "0", "0", "0x2", "0x1", "0x0", "0x100b",
                                  "0x100b", "0x3", "0x2", "1.0", "0xffffffff", "0xffffffff", "0.0", "0.0", "-1.0"};
    if (row.index >= 0) {
      v[static_cast<size_t>(row.index)] = row.value;
    } else {
      v[19] = "0x4";  // working, with a negative creator count
      v[20] = "0xffffffff";
    }
    std::string line = "\tbuilding_data";
    for (const std::string& s : v) line += " " + s;
    line += ";\n";
    BuildingBase* b = Spawn("plant", 0, 200, 200);
    CaptureLog();
    LoadKeys(b, line);
    EXPECT_EQ(b->State(), row.state) << row.index;
    EXPECT_EQ(b->constructionTime, 0u) << row.index;
    EXPECT_EQ(b->workingCreators, 0) << row.index;
    EXPECT_NE(Logged().find("building_data of plant refused"), std::string::npos) << row.index;
    Frame(1.0f, {b});
    EXPECT_EQ(b->State(), row.state) << row.index;
    if (row.state == kBuildingPlaced) {
      EXPECT_EQ(b->constructionTime, 100u) << row.index;
      EXPECT_EQ(b->levelRect[0], 8213) << row.index;
      EXPECT_EQ(b->levelRect[2], 8) << row.index;
      EXPECT_EQ(b->levelRect[3], 6) << row.index;
      EXPECT_EQ(b->meanHeight, 60u) << row.index;
      // The new site waits for a drone of its headquarters.
      EXPECT_EQ(hq->GetRequestedCreators(b->Id()), 1) << row.index;
    } else {
      EXPECT_EQ(hq->GetRequestedCreators(b->Id()), 0) << row.index;
    }
  }
  // The sound line itself is taken.
  BuildingBase* b = Spawn("plant", 0, 200, 200);
  LoadKeys(b, "\tbuilding_data 0 0 0 0 0 0x20 0 0x3c 0 1.0 2.0 3.0 0.0 0x200d 0x200d 0x8 0x6 0 0 0x2 0x1 0x0 "
              "0x100b 0x100b 0x3 0x2 1.0 0xffffffff 0xffffffff 0.0 0.0 -1.0;\n");
  EXPECT_EQ(b->State(), kBuildingLevelling);
  EXPECT_EQ(b->constructionTime, 32u);
}

// Each row puts a NaN or an infinity (bits in hex) into one decimal value of a sound
// building_data line, or into work_state: the value loads as 0, the rest of the line is taken,
// and the building's save reads back (a "nan" or "inf" in it would stop the reader).
TEST_F(BuildingBaseTest, BuildingDataTimesAndProgressThatAreNoNumberOrInfiniteLoadAsZeroAndTheSaveReadsBack) {
  FlatTerrain();
  auto value = [](const BuildingBase* b, int index) {
    switch (index) {
      case 9: return b->stateTime;
      case 10: return b->stepTime;
      case 11: return b->progress;
      case 26: return b->rayTime;
      case 29: return b->reportCountdown;
      case 30: return b->reportedProgress;
      default: return b->work.lastWorkTime;
    }
  };
  const int indexes[] = {9, 10, 11, 26, 29, 30, 31};
  const float sound[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f, 2.0f, 3.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                           1.5f, 0, 0, 0.5f, 0.25f, 9.5f};
  for (const char* bits : {"0xffffffff", "0x7fc00000", "0x7f800000", "0xff800000"}) {
    for (int index : indexes) {
      std::vector<std::string> v = {"0", "0", "0", "0", "0", "0x20", "0", "0x3c", "0", "1.0", "2.0", "3.0", "0.0",
                                    "0x200d", "0x200d", "0x8", "0x6", "0", "0", "0x2", "0x1", "0x0", "0x100b",
                                    "0x100b", "0x3", "0x2", "1.5", "0xffffffff", "0xffffffff", "0.5", "0.25", "9.5"};
      v[static_cast<size_t>(index)] = bits;
      std::string line = "\twork_state " + std::string(bits) + ";\n\tbuilding_data";
      for (const std::string& s : v) line += " " + s;
      line += ";\n";
      BuildingBase* b = Spawn("plant", 0, 200, 200);
      LoadKeys(b, line);
      EXPECT_EQ(b->State(), kBuildingLevelling) << line;
      EXPECT_EQ(b->constructionTime, 32u) << line;
      EXPECT_EQ(b->state->workState, 0) << line;
      for (int i : indexes) EXPECT_EQ(value(b, i), i == index ? 0.0f : sound[i]) << i << " of " << line;
      std::string file;
      b->Save(&file);
      EXPECT_EQ(file.find("nan"), std::string::npos) << file;
      EXPECT_EQ(file.find("inf"), std::string::npos) << file;
      BuildingBase* loaded = Spawn("plant", 0, 200, 200);
      SaveAndLoad(b, loaded);
      EXPECT_EQ(loaded->State(), kBuildingLevelling) << line;
      for (int i : indexes) EXPECT_EQ(value(loaded, i), value(b, i)) << i << " of " << line;
    }
  }
}

// The construction ground of the 3 x 2-cell plant at (200, 200), cells x 4107-4109 and
// z 4107-4108, and the ring around them, with a tile set that lacks "build_sld": those two cells
// take the next row that applies ("build_sl"). Every cell loses its overlays and gets the detail
// texture "2panel"; the cell word's bit 12 is cleared.
TEST_F(BuildingBaseTest, TheConstructionGroundFollowsTheTableAndSkipsATextureTheTileSetLacks) {
  datakit::TileFolder tiles;
  datakit::TexturePack pack{"Panels", 4, 2, {}, false};
  const char* const names[] = {"grass",    "rock",      "build_corner", "build_side",
                               "build_sl", "build_sru", "build_su",     "_1panel_0000"};
  for (int k = 0; k < 8; ++k) {
    pack.tiles.push_back({names[k], k, 0xFF000000u | static_cast<uint32_t>(0x101010 * (k + 1))});
    tiles.classes.push_back({names[k], "LevelGround", ""});
  }
  tiles.packs.push_back(pack);
  datakit::TileFolder overlays;
  overlays.packs.push_back({"PanelMarks", 1, 1, {{"mark", 0, 0x80000000u}}, false});
  overlays.classes.push_back({"mark", "Road", ""});
  ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), datakit::TileSetFiles("panels", tiles, overlays)));
  Isle(0, "isle0");
  datakit::ClusterBuilder land;
  land.Flat(60).TileNames({"grass", "rock"}).AllCells(datakit::CellWord(0));
  Cluster("isle0", 128, 128, land);
  Grid& grid = Build("panels");
  // Two overlays on cell (4108, 4107) and bit 12 on cell (4109, 4108).
  GridTile* tile = grid.get_tile(2 * 4108, 2 * 4107);
  ASSERT_NE(tile, nullptr);
  const uint32_t mark = (4108u & 3u) | (4107u & 3u) << 2 | 5u << 7;
  tile->add_overlay(mark);
  tile->add_overlay(mark);
  *grid.get_cell(4109, 4108) |= 0x1000;

  BuildingBase* b = Site(200, 200);
  b->BuildConstructionPanels();
  EXPECT_NE(b->buildingFlags & kBuildingGroundLaid, 0u);
  struct Expected {
    const char* name;
    int rotation;
  };
  // Rows i = -1 .. 2 (z 4106 .. 4109), columns j = -1 .. 3 (x 4106 .. 4110).
  const Expected table[4][5] = {
      {{"build_corner", 2}, {"build_side", 0}, {"build_side", 0}, {"build_side", 0}, {"build_corner", 3}},
      {{"build_side", 3}, {"build_sru", 1}, {"build_su", 3}, {"build_sl", 3}, {"build_side", 3}},
      {{"build_side", 3}, {"build_sl", 3}, {"build_su", 3}, {"build_sru", 3}, {"build_side", 3}},
      {{"build_corner", 1}, {"build_side", 0}, {"build_side", 0}, {"build_side", 0}, {"build_corner", 0}},
  };
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 5; ++j) {
      const uint32_t cx = 4106u + static_cast<uint32_t>(j);
      const uint32_t cz = 4106u + static_cast<uint32_t>(i);
      const uint16_t word = *grid.get_cell(cx, cz);
      const GridCluster* cluster = grid.get_cluster(2 * cx, 2 * cz);
      const size_t index = (word >> 2) & 0x3FFu;
      ASSERT_LT(index, cluster->tile_names.size());
      EXPECT_EQ(cluster->tile_names[index], table[i][j].name) << "row " << i - 1 << " column " << j - 1;
      EXPECT_EQ(word & 3, table[i][j].rotation) << "row " << i - 1 << " column " << j - 1;
      EXPECT_EQ(word & 0x1000, 0) << "row " << i - 1 << " column " << j - 1;
      const char* detail = grid.get_cell_detail_texture_name(cx, cz);
      EXPECT_STREQ(detail ? detail : "", "2panel");
    }
  }
  EXPECT_EQ(tile->remove_overlay(4108 & 3, 4107 & 3), -1);
  // The cell just outside the ring keeps its ground.
  const uint16_t outside = *grid.get_cell(4111, 4107);
  EXPECT_EQ(grid.get_cluster(2 * 4111, 2 * 4107)->tile_names[(outside >> 2) & 0x3FFu], "grass");
  // A mine lays none.
  BuildingBase* mine = Spawn("mine", 0, 400, 200);
  mine->OnPlaced(0);
  mine->BuildConstructionPanels();
  EXPECT_EQ(mine->buildingFlags & kBuildingGroundLaid, 0u);
  int32_t rect[4];
  mine->GetFootprintRect(rect);
  for (int32_t x = rect[0]; x <= rect[1]; ++x) {
    for (int32_t z = rect[2]; z <= rect[3]; ++z) {
      const uint16_t word = *grid.get_cell(static_cast<uint32_t>(x), static_cast<uint32_t>(z));
      EXPECT_EQ(grid.get_cluster(2u * x, 2u * z)->tile_names[(word >> 2) & 0x3FFu], "grass") << x << " " << z;
    }
  }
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
