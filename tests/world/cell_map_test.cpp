// The ASCII site and tube maps of tools/datakit: the parser's markers and refusals, and the
// terrain they give the world grid cell by cell.
#include <gtest/gtest.h>

#include "datakit/cell_map.h"
#include "grid_fixture.h"

namespace kvz::test {
namespace {

using datakit::CellMap;
using datakit::CellRect;
using datakit::MapCell;

class CellMapTest : public GridTest {
 protected:
  Grid& Load(const CellMap& map) {
    const datakit::Archipelago a = map.Terrain();
    EXPECT_TRUE(a.Write(dir_.path())) << a.Error();
    a.NameIsleFolders();
    Grid& g = Build();
    a.RestoreNoIsle(g);
    return g;
  }
  int Surface(Grid& g, int32_t x, int32_t z) {
    GridTile* t = g.get_tile(static_cast<uint32_t>(2 * x), static_cast<uint32_t>(2 * z));
    return t == nullptr ? -1 : t->get_surface_class(x % 4, z % 4);
  }
};

TEST_F(CellMapTest, MarkersComeBackInAbsoluteCells) {
  CellMap map;
  ASSERT_TRUE(map.Parse({
                            "S..oBB..",  //
                            "....BB.x",  //
                            "tt......",  //
                            "B......G",  //
                        },
                        100, 101))
      << map.Error();
  const int32_t x0 = 3200, z0 = 3232;
  ASSERT_TRUE(map.HasStart());
  ASSERT_TRUE(map.HasGoal());
  EXPECT_EQ(map.Start(), (MapCell{x0, z0}));
  EXPECT_EQ(map.Goal(), (MapCell{x0 + 7, z0 + 3}));
  EXPECT_EQ(map.Rects(), (std::vector<CellRect>{{x0 + 4, x0 + 5, z0, z0 + 1}, {x0, x0, z0 + 3, z0 + 3}}));
  EXPECT_EQ(map.Occupied(), (std::vector<MapCell>{{x0 + 3, z0}}));
  EXPECT_EQ(map.Blockers(), (std::vector<MapCell>{{x0 + 7, z0 + 1}}));
  EXPECT_EQ(map.Tubes(), (std::vector<MapCell>{{x0, z0 + 2}, {x0 + 1, z0 + 2}}));
  EXPECT_EQ(map.At(x0 + 3, z0), 'o');
  EXPECT_EQ(map.At(x0 + 20, z0 + 20), '~');  // padding
  EXPECT_EQ(map.At(x0 + 40, z0), 0);         // outside
}

TEST_F(CellMapTest, BadMapsAreRefusedWithTheReason) {
  struct Case {
    std::vector<std::string> rows;
    int clusterX;
    const char* reason;
  };
  const Case cases[] = {
      {{}, 128, "empty"},
      {{"....", "...", "....", "...."}, 128, "not as wide"},
      {{"....", "..?.", "....", "...."}, 128, "holds '?'"},
      {{"......", "......", "......", "......"}, 128, "whole tiles"},
      {{"..~.", "....", "....", "...."}, 128, "mixes"},
      {{"S..S", "....", "....", "...."}, 128, "two starts"},
      {{"G..G", "....", "....", "...."}, 128, "two goals"},
      {{"....", "....", "....", "...."}, 248, "clusters 8-247"},
  };
  for (const Case& c : cases) {
    CellMap map;
    EXPECT_FALSE(map.Parse(c.rows, c.clusterX, 128));
    EXPECT_NE(map.Error().find(c.reason), std::string::npos) << map.Error();
  }
  CellMap map;
  ASSERT_TRUE(map.Parse({"....", "....", "....", "...."}));
  EXPECT_FALSE(map.SetClusterIsle(129, 128, 2));
  EXPECT_FALSE(map.SetClusterIsle(128, 128, 11));
}

TEST_F(CellMapTest, TerrainReachesTheGridPerTile) {
  CellMap map;
  ASSERT_TRUE(map.Parse({
                            "....^^^^~~~~,,,,LLLLiiiiaaaaoSxt",  //
                            "....^^^^~~~~,,,,LLLLiiiiaaaaBBBB",  //
                            "....^^^^~~~~,,,,LLLLiiiiaaaaBBBB",  //
                            "....^^^^~~~~,,,,LLLLiiiiaaaaG...",  //
                        },
                        130, 130, 4))
      << map.Error();
  ASSERT_TRUE(map.SetClusterIsle(130, 130, 4));
  Grid& g = Load(map);
  EXPECT_EQ(g.get_cluster_owner(130, 130), 4);
  const int32_t x0 = 130 * 32, z0 = 130 * 32;
  // Surface classes: 0 shallow, 1 deep, 2 flat, 3 steep; markers stand on flat land.
  const char kinds[] = ".^~,Liao";
  const int surfaces[] = {2, 3, 1, 0, 2, 2, 2, 2};
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(kinds[k]);
    EXPECT_EQ(Surface(g, x0 + 4 * k + 1, z0 + 2), surfaces[k]);
    // The interior cell of a steep ramp tile is steep; its first and last columns may read the
    // ramp's ends, so only the middle is checked there.
  }
  // Padding is deep water.
  EXPECT_EQ(Surface(g, x0 + 5, z0 + 20), 1);
  // Low flat land lies at most 9 units above its water level; the deposits sit on their tiles.
  GridTile* low = g.get_tile(static_cast<uint32_t>(2 * (x0 + 16)), static_cast<uint32_t>(2 * z0));
  ASSERT_NE(low, nullptr);
  EXPECT_LE(datakit::kArchLandHeight - low->water_level, 9);
  float a = 0, b = 0;
  g.get_cluster_at(130, 130)->get_deposit(5, 0, a, b);
  EXPECT_GT(a, 0.0f);
  EXPECT_EQ(b, 0.0f);
  g.get_cluster_at(130, 130)->get_deposit(6, 0, a, b);
  EXPECT_EQ(a, 0.0f);
  EXPECT_GT(b, 0.0f);
}

}  // namespace
}  // namespace kvz::test
