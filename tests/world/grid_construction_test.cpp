// Building the grid of a mission: the clusters of the isle folders, the save\work override, the
// generated sea, the bounds, the exact log lines, and cluster files that must be refused.
#include <gtest/gtest.h>

#include "grid_fixture.h"

namespace kvz::test {
namespace {

// Writes cluster files into isle folders and save\work, has Build construct a grid from them, and
// checks the clusters, owners, heights, deposits, bounds and log that result. Loading happens
// during construction, so folders, files and global settings have to be in place before Build. The
// running grid is also reached through globals that follow its lifetime, and two tests destroy it
// midway to see them let go.
class GridConstructionTest : public GridTest {};

TEST_F(GridConstructionTest, TwoClustersMakeTheirSeaBoundsAndLogLines) {
  Isle(0, "maps\\Isle0");
  Cluster("maps\\Isle0", 10, 20, Land());
  Cluster("maps\\Isle0", 12, 20, Land());
  Grid& grid = Build();
  EXPECT_EQ(RunningGrid(), &grid);
  EXPECT_EQ(RunningGround(), &grid);
  EXPECT_EQ(GetFrameState().Ground(), &grid);
  EXPECT_EQ(grid.loaded_cluster_count(), 2);
  // Sea over the loaded rectangle widened by 8, nothing beyond.
  for (int cx = 0; cx < 30; ++cx) {
    for (int cy = 0; cy < 40; ++cy) {
      // The loaded indexes are 10..12 by 20..20; eight more on each side give 2..20 by 12..28.
      // Only the two files bring tiles, so cluster (11, 20) between them is sea as well.
      const bool inside = cx >= 2 && cx <= 20 && cy >= 12 && cy <= 28;
      const GridCluster* c = grid.get_cluster_at(cx, cy);
      ASSERT_EQ(c != nullptr, inside) << cx << "," << cy;
      if (c) {
        EXPECT_EQ(c->has_tiles(), cy == 20 && (cx == 10 || cx == 12)) << cx << "," << cy;
      }
    }
  }
  // These bounds reach 2 beyond the loaded clusters: 10 - 2 = 8, 12 + 2 = 14, 20 - 2 = 18, 20 + 2
  // = 22.
  EXPECT_EQ(grid.min_cx(), 8);
  EXPECT_EQ(grid.max_cx(), 14);
  EXPECT_EQ(grid.min_cy(), 18);
  EXPECT_EQ(grid.max_cy(), 22);
  float x0, x1, z0, z1;
  grid.get_world_bounds(x0, x1, z0, z1);
  EXPECT_FLOAT_EQ(x0, -61440.0f);
  // The upper bound is the far edge of the last cluster: 14 x 512 - 65536 + 512 = -57856.
  EXPECT_FLOAT_EQ(x1, -57856.0f);
  EXPECT_FLOAT_EQ(z0, 18 * 512 - 65536.0f);
  EXPECT_FLOAT_EQ(z1, 22 * 512 - 65536.0f + 512.0f);
  EXPECT_EQ(grid.get_cluster_owner(10, 20), 0);
  EXPECT_EQ(grid.get_cluster_owner(11, 20), 99);
  // The last two expected log lines come from the destructor, so the grid has to go before the log
  // is read.
  grid_.reset();
  EXPECT_EQ(RunningGrid(), nullptr);
  EXPECT_EQ(RunningGround(), nullptr);
  // A ground line over no running ground lies on height 0.
  EXPECT_FLOAT_EQ(RunningLineGround().HeightAt(-60000.0f, -55000.0f), 0.0f);
  EXPECT_EQ(GetFrameState().Ground(), nullptr);
  const std::string log = Logged();
  const char* const lines[] = {"Grid::Grid: start\n",
                               "Grid::Grid: general initialization\n",
                               "Grid::init_pack_table: start\n",
                               " tiles: ",
                               "Grid::init_pack_table: end\n",
                               "Grid::Grid: loading clusters\n",
                               "Grid::load_cluster(10, 20, \"maps\\Isle0\\xcl0a14\"\n",
                               "Grid::Grid: loaded 2 clusters\n",
                               "Grid::Grid: world size is 18x16 clusters, border is 8, move border is 2\n",
                               "Grid::Grid: generating sea clusters\n",
                               "Grid::Grid: render engine initialization\n",
                               "isle 0: at [10, 20] size is [1, 1]\n",
                               "isle 1: at [12, 20] size is [1, 1]\n",
                               "Grid::Grid: done\n",
                               "Grid::~Grid\n",
                               "Grid::destroy_cgd: 0 items used\n"};
  size_t at = 0;
  for (const char* line : lines) {
    // The search resumes at the previous hit, which enforces the order but lets other lines stand
    // in between.
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << log;
    at = found;
  }
}

TEST_F(GridConstructionTest, NoClusterGivesOneSeaClusterWithEmptyBounds) {
  Grid& grid = Build();
  ASSERT_NE(grid.get_cluster_at(64, 64), nullptr);
  EXPECT_FALSE(grid.get_cluster_at(64, 64)->has_tiles());
  EXPECT_EQ(grid.get_cluster_at(63, 64), nullptr);
  // Without files the outer rectangle is cluster 64 alone, and the bounds lie 8 - 2 = 6 inside it:
  // 64 + 6 = 70 and 64 - 6 = 58. The minimum exceeds the maximum, so a loop between them visits
  // nothing.
  EXPECT_EQ(grid.min_cx(), 70);
  EXPECT_EQ(grid.max_cx(), 58);
  EXPECT_EQ(grid.min_cy(), 70);
  EXPECT_EQ(grid.max_cy(), 58);
  EXPECT_EQ(grid.isle_count(), 0);
  // World 0 falls in cluster (0 + 65536) / 512 = 128, away from the single sea cluster, and still
  // gets height 40.
  EXPECT_FLOAT_EQ(grid.get_surface_height(0.0f, 0.0f), 40.0f);
}

TEST_F(GridConstructionTest, SaveWorkFileWinsAndKeepsItsDeposits) {
  Isle(0, "maps\\isle0");
  datakit::ClusterBuilder original = Land(50);
  original.DepositBytes(1, 2, 7, 9);
  Cluster("maps\\isle0", 20, 20, original);
  datakit::ClusterBuilder saved = Land(60);
  saved.DepositBytes(1, 2, 7, 9).DepositAmounts(1, 2, 123.0f, 5.5f);
  Cluster("save\\work", 20, 20, saved);
  Grid& grid = Build();
  const GridCluster* c = grid.get_cluster_at(20, 20);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->get_height(5, 5), 60);
  float a, b;
  c->get_deposit(1, 2, a, b);
  // The bytes 7 and 9 alone would give 700 and 900; the stored amounts take precedence.
  EXPECT_FLOAT_EQ(a, 123.0f);
  EXPECT_FLOAT_EQ(b, 5.5f);
  // The owner is still that of the isle folder, though the contents came from save\work.
  EXPECT_EQ(c->owner, 0);
  EXPECT_NE(Logged().find("Grid::load_cluster(20, 20, \"save\\work\\xcl1414\"\n"), std::string::npos);
}

TEST_F(GridConstructionTest, RefillSwitchAndMissingAmountsRefillFromTheBytes) {
  Isle(0, "maps\\isle0");
  Cluster("maps\\isle0", 20, 20, Land());
  datakit::ClusterBuilder saved = Land();
  saved.DepositBytes(0, 0, 3, 4).DepositAmounts(0, 0, 1.0f, 2.0f);
  Cluster("save\\work", 20, 20, saved);
  datakit::ClusterBuilder noAmounts = Land();
  noAmounts.DepositBytes(0, 0, 3, 4);
  Cluster("maps\\isle0", 21, 20, noAmounts);
  Cluster("save\\work", 21, 20, noAmounts);
  // The switch overrides the saved 1 and 2 with 100 per unit of the bytes: 3 becomes 300, 4
  // becomes 400.
  RefillMinesFlag() = true;
  Grid& grid = Build();
  float a, b;
  grid.get_cluster_at(20, 20)->get_deposit(0, 0, a, b);
  EXPECT_FLOAT_EQ(a, 300.0f);
  EXPECT_FLOAT_EQ(b, 400.0f);
  RefillMinesFlag() = false;
  Grid& again = Build();
  again.get_cluster_at(20, 20)->get_deposit(0, 0, a, b);
  EXPECT_FLOAT_EQ(a, 1.0f);
  // A saved file without amounts gets them from its bytes all the same.
  again.get_cluster_at(21, 20)->get_deposit(0, 0, a, b);
  EXPECT_FLOAT_EQ(a, 300.0f);
  EXPECT_FLOAT_EQ(b, 400.0f);
}

TEST_F(GridConstructionTest, SameClusterInTwoIsleFoldersTheLaterOwnerWins) {
  Isle(0, "maps\\a");
  Isle(3, "maps\\b");
  Cluster("maps\\a", 30, 30, Land(50));
  Cluster("maps\\b", 30, 30, Land(70));
  Grid& grid = Build();
  EXPECT_EQ(grid.get_cluster_at(30, 30)->owner, 3);
  EXPECT_EQ(grid.get_cluster_at(30, 30)->get_height(0, 0), 70);
  // Both files count as loaded though they fill one position.
  EXPECT_EQ(grid.loaded_cluster_count(), 2);
}

TEST_F(GridConstructionTest, HostileNamesAndClustersOutsideTheBandAreSkipped) {
  Isle(0, "maps\\isle0");
  Cluster("maps\\isle0", 20, 20, Land());
  const std::string good = Land().Build();
  // The contents are valid, so only the name can get these files refused. The last two have the
  // right length, but a sign or a space stands where a hex digit belongs, which common number
  // parsers would let through.
  for (const char* name : {"xclzz!!", "xcl0a", "xcl0a1f2", "xcl-1-1", "xcl 0 0"}) {
    dir_.Write(std::string("maps/isle0/") + name, good);
  }
  // This name is well formed, but the index is out of range. The band 8..247 leaves room for the
  // sea border: 8 - 8 = 0 and 247 + 8 = 255, the limits of two hex digits.
  Cluster("maps\\isle0", 250, 10, Land());  // xclfa0a
  Cluster("maps\\isle0", 7, 30, Land());
  Grid& grid = Build();
  EXPECT_EQ(grid.loaded_cluster_count(), 1);
  EXPECT_EQ(grid.get_cluster_at(250, 10), nullptr);
  EXPECT_EQ(grid.get_cluster_at(7, 30), nullptr);
  const std::string log = Logged();
  EXPECT_NE(log.find("Grid::Grid: skipping \"maps\\isle0\\xclzz!!\": not a cluster file name\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("Grid::Grid: skipping \"maps\\isle0\\xclfa0a\": cluster (250, 10) lies outside 8..247\n"),
            std::string::npos);
  EXPECT_NE(log.find("cluster (7, 30) lies outside"), std::string::npos);
}

TEST_F(GridConstructionTest, ClusterNamesParseInEitherCase) {
  struct Case {
    const char* name;
    bool ok;
    int cx, cy;
  } cases[] = {{"xclA0FF", true, 160, 255}, {"xcla0ff", true, 160, 255}, {"XCL0a1f", true, 10, 31},
               {"xcl0g00", false, 0, 0},    {"xcl0a1", false, 0, 0},      {"ycl0a1f", false, 0, 0}};
  // Parsing judges the form alone: 255 passes here, though loading refuses it. After a refusal the
  // outputs are not compared.
  for (const Case& c : cases) {
    int cx = -1, cy = -1;
    EXPECT_EQ(Grid::parse_cluster_file_name(c.name, cx, cy), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(cx, c.cx) << c.name;
      EXPECT_EQ(cy, c.cy) << c.name;
    }
  }
}

TEST_F(GridConstructionTest, ViewDistanceAndTileSetDefaults) {
  ViewDistanceSetting() = 100;
  // The setting of 100 is raised to the lower limit of 500, and the empty tile set name selects
  // "default".
  Grid& grid = Build("");
  EXPECT_EQ(grid.get_view_distance(), 500u);
  EXPECT_EQ(grid.tiles_dir(), "data\\tiles\\default");
  EXPECT_EQ(grid.overlays_dir(), "data\\atiles\\default");
  grid.set_view_distance(5000);
  EXPECT_EQ(grid.get_view_distance(), 4000u);
  grid.set_view_distance(1000);
  EXPECT_EQ(grid.get_view_distance(), 1000u);
  EXPECT_EQ(grid.tile_pack_count(), 8);
  EXPECT_EQ(grid.overlay_pack_count(), 2);
  EXPECT_EQ(grid.pack_count(), 2);
}

TEST_F(GridConstructionTest, TheEntitiesGridCallsReachTheGridOnlyWhileItRuns) {
  // No grid yet: the calls do nothing and the move-target flag is off.
  GridClearRangeDisplay();
  GridRegisterEntity(nullptr);
  EXPECT_FALSE(GridMoveTargetFlag());
  Build();
  // The value 3 has bits 0 and 1 set. Clearing the range display drops bit 0 of both markers and
  // keeps bit 1: 3 becomes 2, 1 becomes 0.
  grid_->target_marker = 3;
  grid_->selection_marker = 1;
  EXPECT_TRUE(GridMoveTargetFlag());
  GridClearRangeDisplay();
  EXPECT_EQ(grid_->target_marker, 2u);
  EXPECT_EQ(grid_->selection_marker, 0u);
  grid_->target_marker = 2;
  grid_.reset();
  EXPECT_FALSE(GridMoveTargetFlag());
  GridClearRangeDisplay();
}

}  // namespace
}  // namespace kvz::test
