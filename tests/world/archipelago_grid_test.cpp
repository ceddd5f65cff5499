// The test archipelagos of tools/datakit loaded into the world grid: isle numbers per cluster,
// heights, water levels and kinds per tile, ground types and slopes per cell as the AI reads them.
#include <gtest/gtest.h>

#include "datakit/archipelago_writer.h"
#include "grid_fixture.h"

namespace kvz::test {
namespace {

using datakit::Archipelago;

const std::vector<std::string> kMixed = {
    "........",  //
    "..^^,,~~",  //
    "..#.....",  //
    "........",  //
    "........",  //
    "........",  //
    "........",  //
    "~~~~~~~~",  //
};

class ArchipelagoGridTest : public GridTest {
 protected:
  Grid& Load(const Archipelago& a) {
    EXPECT_TRUE(a.Write(dir_.path()));
    a.NameIsleFolders();
    Grid& g = Build();
    a.RestoreNoIsle(g);
    return g;
  }
  // The tile at (column, row) of cluster (cx, cy).
  GridTile* Tile(int cx, int cy, int column, int row) {
    return grid_->get_tile(static_cast<uint32_t>(cx * 64 + column * 8), static_cast<uint32_t>(cy * 64 + row * 8));
  }
  // The first cell of a tile, in cell indices.
  static uint32_t Cell(int c, int t, int offset = 0) { return static_cast<uint32_t>(c * 32 + t * 4 + offset); }
};

TEST_F(ArchipelagoGridTest, ClustersCarryTheirIsleNumbersAndTilesTheirWater) {
  Archipelago a;
  ASSERT_TRUE(a.Add(20, 20, 3, kMixed, {"00000000", "00000030", "00000000", "00000000", "00000000", "00000000",
                                        "00000000", "0000000f"}));
  ASSERT_TRUE(a.Add(21, 20, 99, kMixed));
  ASSERT_TRUE(a.AddBlock(24, 24, 2, 1, 10, kMixed));
  Grid& g = Load(a);
  EXPECT_EQ(g.get_cluster_owner(20, 20), 3);
  EXPECT_EQ(g.get_cluster_owner(21, 20), 99);
  EXPECT_EQ(g.get_cluster_owner(24, 24), 10);
  EXPECT_EQ(g.get_cluster_owner(25, 24), 10);

  struct Case {
    int column, row;
    int lowest, highest, level, kind;
  };
  // Land keeps level 0; water tiles take in their neighbours' edge points (coast beside land).
  const Case cases[] = {
      {1, 3, datakit::kArchLandHeight, datakit::kArchLandHeight, 0, 0},
      {4, 1, datakit::kArchWaterLevel - datakit::kArchShallowDepth, datakit::kArchLandHeight + 7 * 6, 60, 0},
      {6, 1, datakit::kArchWaterLevel - datakit::kArchDeepDepth, datakit::kArchLandHeight, 60, 3},
      {7, 7, 0, datakit::kArchLandHeight, 60, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tile " << c.column << ", " << c.row);
    GridTile* t = Tile(20, 20, c.column, c.row);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->min_height, c.lowest);
    EXPECT_EQ(t->max_height, c.highest);
    EXPECT_EQ(t->water_level, c.level);
    EXPECT_EQ(static_cast<int>(t->water_kind()), c.kind);
  }
  EXPECT_EQ(a.BlockedTiles(), (std::vector<std::pair<int, int>>{{162, 162}, {170, 162}, {194, 194}, {202, 194}}));
}

TEST_F(ArchipelagoGridTest, LandIsGroundTypeZeroAndSteepLandSlopes) {
  Archipelago a;
  ASSERT_TRUE(a.Add(20, 20, 0, kMixed));
  Grid& g = Load(a);
  // Inside a flat tile: ground 0, flat; inside the steep tiles: slope class 3; shallow water
  // of kind 0 is the terrain class of water, deep water that of deep water.
  EXPECT_EQ(g.get_ground_type(Cell(20, 0, 1), Cell(20, 2, 1)), 0);
  EXPECT_EQ(g.get_slope_class(Cell(20, 0, 1), Cell(20, 2, 1)), 0);
  EXPECT_EQ(g.get_slope_class(Cell(20, 2, 2), Cell(20, 1, 1)), 3);
  EXPECT_EQ(g.get_terrain_class(static_cast<uint32_t>(20 * 64 + 5 * 8 + 2), 20 * 64 + 8 + 2), 7);
  EXPECT_EQ(g.get_terrain_class(static_cast<uint32_t>(20 * 64 + 7 * 8 + 2), 20 * 64 + 8 + 2), 8);
}

TEST_F(ArchipelagoGridTest, BadMapsAreRefusedWithTheirReason) {
  struct Case {
    int cx, isle;
    std::vector<std::string> map, kinds;
    const char* reason;
  };
  std::vector<std::string> shortRow = kMixed, badChar = kMixed, badKind(8, "00000000");
  shortRow[3] = "...";
  badChar[2][5] = 'x';
  badKind[1][1] = 'g';
  const Case cases[] = {
      {20, 11, kMixed, {}, "isle 11 is not 0-10 or 99"},
      {7, 0, kMixed, {}, "outside the clusters 8-247"},
      {20, 0, {"........"}, {}, "map: 1 rows, not 8"},
      {20, 0, shortRow, {}, "map: row 3 is not 8 wide"},
      {20, 0, badChar, {}, "map: row 2 holds 'x'"},
      {20, 0, kMixed, badKind, "water kinds: row 1 holds 'g'"},
  };
  for (const Case& c : cases) {
    Archipelago a;
    EXPECT_FALSE(a.Add(c.cx, 20, c.isle, c.map, c.kinds));
    EXPECT_NE(a.Error().find(c.reason), std::string::npos) << a.Error();
    EXPECT_TRUE(a.Clusters().empty());
  }
  Archipelago twice;
  ASSERT_TRUE(twice.Add(20, 20, 0, kMixed));
  EXPECT_FALSE(twice.AddBlock(19, 20, 2, 1, 0, kMixed));
  EXPECT_EQ(twice.Error(), "cluster (20, 20): given twice");
  EXPECT_EQ(twice.Clusters().size(), 2u);
}

}  // namespace
}  // namespace kvz::test
