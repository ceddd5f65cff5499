// The route planner and its point lists: straight, water and land routes on generated maps with
// hand-set tile search bits, the point caps, and no search mark left behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "support/tile_pass_marks.h"
#include "game/weather.h"
#include "units/move_path.h"
#include "units/path_planner.h"
#include "world/grid_fixture.h"

namespace kvz {
namespace {

using Points = std::vector<std::pair<int32_t, int32_t>>;

Points PointsOf(const MovePath& path) {
  Points out;
  for (int32_t i = 0; i < path.count(); ++i) out.emplace_back(path.GetPoint(i)->x, path.GetPoint(i)->y);
  return out;
}

std::unique_ptr<MovePath> PathOf(const Points& points) {
  auto path = std::make_unique<MovePath>();
  for (const auto& [x, y] : points) path->AddPoint(x, y, 0, 0.0f, false);
  return path;
}

TEST(MovePathTest, InsertSortedPutsTheNewestFirstAmongEqualCosts) {
  MovePath list;
  list.InsertSorted(1, 0, 0, 5.0f, false, 1, -1, 0);
  list.InsertSorted(2, 0, 0, 3.0f, true, 2, -1, 3);
  list.InsertSorted(3, 0, 0, 5.0f, false, 3, -1, 0);
  EXPECT_EQ(PointsOf(list), (Points{{2, 0}, {3, 0}, {1, 0}}));
  EXPECT_EQ(list.GetPoint(0)->flags, 1 | (3 << 2));
  EXPECT_EQ(list.FindByKey(1)->x, 1);
  EXPECT_EQ(list.FindByKey(9), nullptr);
}

TEST(MovePathTest, TheTwoHundredFiftiethPointGrowsTheListBy250) {
  MovePath list;
  for (int i = 0; i < 249; ++i) list.InsertSorted(i, 0, 0, static_cast<float>(i), false, i, -1, 0);
  EXPECT_EQ(list.capacity(), 250);
  list.InsertSorted(249, 0, 0, 249.0f, false, 249, -1, 0);
  EXPECT_EQ(list.count(), 250);
  EXPECT_EQ(list.capacity(), 500);
  EXPECT_EQ(list.GetPoint(249)->x, 249);
}

TEST(MovePathTest, GetPointOutsideThePathIsNull) {
  auto path = PathOf({{1, 1}, {2, 2}});
  EXPECT_NE(path->GetPoint(1), nullptr);
  EXPECT_EQ(path->GetPoint(2), nullptr);
  EXPECT_EQ(path->GetPoint(-1), nullptr);
}

TEST(MovePathTest, RemoveDuplicatesLeavesOneOfEveryRun) {
  const struct {
    Points in, out;
  } cases[] = {
      {{{1, 1}, {1, 1}, {1, 1}, {2, 2}}, {{1, 1}, {2, 2}}},
      {{{1, 1}, {1, 1}, {2, 2}}, {{1, 1}, {2, 2}}},
      {{{1, 1}, {2, 2}, {1, 1}}, {{1, 1}, {2, 2}, {1, 1}}},
      {{{4, 4}}, {{4, 4}}},
  };
  for (const auto& c : cases) {
    auto path = PathOf(c.in);
    path->RemoveDuplicates();
    EXPECT_EQ(PointsOf(*path), c.out);
    EXPECT_EQ(path->count(), static_cast<int32_t>(c.out.size()));
  }
}

TEST(MovePathTest, AppendJoinsIntoAnArrayOfExactlyTheSum) {
  auto path = PathOf({{1, 1}, {2, 2}});
  MovePath empty(0);
  path->Append(&empty);
  EXPECT_EQ(PointsOf(*path), (Points{{1, 1}, {2, 2}}));
  EXPECT_EQ(path->count(), 2);
  EXPECT_EQ(path->capacity(), 2);
  path->Append(nullptr);
  EXPECT_EQ(path->count(), 2);
  auto other = PathOf({{3, 3}});
  path->Append(other.get());
  EXPECT_EQ(PointsOf(*path), (Points{{1, 1}, {2, 2}, {3, 3}}));
  EXPECT_EQ(path->capacity(), 3);
  EXPECT_EQ(other->count(), 1);
}

TEST(MovePathTest, PointsClearAndCopyKeepTheirLinks) {
  MovePoint a;
  a.flags = 0xFF;
  a.x = 5;
  a.cost = 2.0f;
  a.link = 7;
  a.key = 9;
  a.Clear();
  EXPECT_EQ(a.flags, 0xE1);
  EXPECT_EQ(a.x, 0);
  EXPECT_EQ(a.cost, 0.0f);
  EXPECT_EQ(a.link, 7);
  EXPECT_EQ(a.key, 9);
  MovePoint b;
  b.flags = 0x1D;
  b.x = 3;
  b.key = 4;
  b.link = 11;
  a.CopyFrom(b);
  EXPECT_EQ(a.flags, 0xFD);
  EXPECT_EQ(a.x, 3);
  EXPECT_EQ(a.key, 4);
  EXPECT_EQ(a.link, 7);

  auto path = PathOf({{0, 0}, {1, 1}});
  path->GetPoint(1)->flags = 5 << 2;
  path->CopyFirstFlags();
  EXPECT_EQ(path->GetPoint(0)->direction(), 5);
}

TEST(StraightPathTest, StepsDiagonallyUntilOneAxisMatches) {
  ResetPathPlanner();
  auto route = GetPathPlanner().PlanStraightPath(0, 0, 24, 8);
  ASSERT_NE(route, nullptr);
  EXPECT_EQ(PointsOf(*route), (Points{{0, 0}, {8, 8}, {16, 8}, {24, 8}}));
  // Start and goal are rounded down to whole tiles.
  route = GetPathPlanner().PlanStraightPath(7, 15, 20, 1);
  ASSERT_NE(route, nullptr);
  EXPECT_EQ(PointsOf(*route), (Points{{0, 8}, {8, 0}, {16, 0}}));
}

TEST(StraightPathTest, ARouteBeyond3500PointsIsRefused) {
  EXPECT_NE(GetPathPlanner().PlanStraightPath(0, 0, 8 * 3500, 0), nullptr);
  EXPECT_EQ(GetPathPlanner().PlanStraightPath(0, 0, 8 * 3501, 0), nullptr);
}

// Maps of clusters from (127, 127): grid units 8128 upwards.
constexpr int kFirst = 127;
constexpr int32_t kOrigin = kFirst * 64;

class RoutePlannerTest : public test::GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    ResetPathPlanner();
    GetGameState().weatherType = kWeatherSunny;
  }
  void TearDown() override {
    ResetPathPlanner();
    GridTest::TearDown();
  }

  // n x n clusters of flat grass, cells painted swamp where `swamp` says (grid cell indices).
  Grid& LandMap(int n, const std::function<bool(int cx, int cy)>& swamp = nullptr) {
    Isle(0, "maps\\isle0");
    for (int cx = kFirst; cx < kFirst + n; ++cx) {
      for (int cy = kFirst; cy < kFirst + n; ++cy) {
        datakit::ClusterBuilder b;
        b.Flat(50).TileNames({"grass", "swamp"}).AllCells(datakit::CellWord(0));
        if (swamp) {
          for (int x = 0; x < 32; ++x) {
            for (int y = 0; y < 32; ++y) {
              if (swamp(cx * 32 + x, cy * 32 + y)) b.Cell(x, y, datakit::CellWord(1));
            }
          }
        }
        Cluster("maps\\isle0", cx, cy, b);
      }
    }
    return Build();
  }
  // n x n clusters of open sea: every tile under 40 units of plain sea water, but those `land`
  // names (tile indices of the grid).
  Grid& SeaMap(int n, const std::function<bool(int tx, int ty)>& land = nullptr) {
    Isle(0, "maps\\isle0");
    for (int cx = kFirst; cx < kFirst + n; ++cx) {
      for (int cy = kFirst; cy < kFirst + n; ++cy) {
        datakit::ClusterBuilder b;
        b.Flat(10).TileNames({"grass"}).AllCells(datakit::CellWord(0));
        for (int t = 0; t < 64; ++t) {
          if (!land || !land(cx * 8 + t % 8, cy * 8 + t / 8)) b.Water(t % 8, t / 8, 40, 0);
        }
        Cluster("maps\\isle0", cx, cy, b);
      }
    }
    return Build();
  }
  bool Marked() const { return test::AnySearchMark(*grid_, kFirst - 2, kFirst - 2, kFirst + 6, kFirst + 6); }
};

TEST_F(RoutePlannerTest, AWaterRouteEndsAtTheFirstPointNearTheGoal) {
  SeaMap(2);
  auto route = GetPathPlanner().PlanWaterPath(kOrigin + 4, kOrigin + 10, kOrigin + 47, kOrigin + 14);
  ASSERT_NE(route, nullptr);
  // Both ends on whole tiles; straight along the line from start to goal.
  EXPECT_EQ(PointsOf(*route), (Points{{kOrigin, kOrigin + 8},
                                      {kOrigin + 8, kOrigin + 8},
                                      {kOrigin + 16, kOrigin + 8},
                                      {kOrigin + 24, kOrigin + 8},
                                      {kOrigin + 32, kOrigin + 8},
                                      {kOrigin + 40, kOrigin + 8}}));
  EXPECT_FALSE(Marked());
}

// 8 x 8 clusters of sea hold 4,096 tiles: a search for a goal that land rings in gives up once its
// list holds more than 3,500 points; a route across the whole sea, round the ring, is still found.
TEST_F(RoutePlannerTest, AWaterSearchGivesUpAtItsCapAndLeavesNoMark) {
  constexpr int kGoalTile = kFirst * 8 + 32;
  Grid& grid = SeaMap(8, [](int tx, int ty) { return std::max(std::abs(tx - kGoalTile), std::abs(ty - kGoalTile)) == 1; });
  EXPECT_EQ(GetPathPlanner().PlanWaterPath(kOrigin + 4, kOrigin + 4, kGoalTile * 8, kGoalTile * 8), nullptr);
  EXPECT_FALSE(test::AnySearchMark(grid, kFirst - 2, kFirst - 2, kFirst + 10, kFirst + 10));
  auto route = GetPathPlanner().PlanWaterPath(kOrigin + 4, kOrigin + 4, kOrigin + 8 * 64 - 4, kOrigin + 8 * 64 - 4);
  ASSERT_NE(route, nullptr);
  const MovePoint* last = route->GetPoint(route->count() - 1);
  EXPECT_EQ(std::make_pair(last->x, last->y), std::make_pair(kOrigin + 504, kOrigin + 504));
  EXPECT_FALSE(test::AnySearchMark(grid, kFirst - 2, kFirst - 2, kFirst + 10, kFirst + 10));
}

TEST_F(RoutePlannerTest, ALandStartOnAWholeTileBecomesItsCentre) {
  LandMap(2);
  auto route = GetPathPlanner().PlanLandPath(kOrigin + 2, kOrigin + 5, kOrigin + 41, kOrigin + 46, 3);
  ASSERT_NE(route, nullptr);
  EXPECT_EQ(PointsOf(*route), (Points{{kOrigin + 4, kOrigin + 4},
                                      {kOrigin + 12, kOrigin + 12},
                                      {kOrigin + 20, kOrigin + 20},
                                      {kOrigin + 28, kOrigin + 28},
                                      {kOrigin + 36, kOrigin + 36},
                                      {kOrigin + 44, kOrigin + 44}}));
  // The first point carries the step of the second: diagonal (1).
  EXPECT_EQ(route->GetPoint(0)->direction(), 1);
  EXPECT_EQ(route->GetPoint(1)->direction(), 1);
  EXPECT_EQ(route->GetPoint(0)->flags & 1, 1);
  // Its cost: five diagonal tile steps of 128.
  EXPECT_FLOAT_EQ(route->GetPoint(5)->accumulated(), 640.0f);
  EXPECT_FALSE(Marked());
}

TEST_F(RoutePlannerTest, RoughTilesCostTheirFactor) {
  // Two tile steps east across a tile of a roughness class: straight through it costs
  // 64 x factor + 64; the way round two diagonals 256. The first way that reaches the goal's
  // tile keeps it.
  const struct {
    uint32_t roughness;
    int32_t middleY;
    float cost;
  } cases[] = {{5, kOrigin + 4, 160.0f}, {16, kOrigin - 4, 256.0f}};
  for (const auto& c : cases) {
    Grid& grid = LandMap(2);
    test::SetTileSearch(grid, kOrigin + 12, kOrigin + 4, 3, false, c.roughness);
    auto route = GetPathPlanner().PlanLandPath(kOrigin + 4, kOrigin + 4, kOrigin + 20, kOrigin + 4, 3);
    ASSERT_NE(route, nullptr);
    ASSERT_EQ(route->count(), 3);
    EXPECT_EQ(route->GetPoint(1)->x, kOrigin + 12);
    EXPECT_EQ(route->GetPoint(1)->y, c.middleY) << c.roughness;
    EXPECT_FLOAT_EQ(route->GetPoint(2)->accumulated(), c.cost) << c.roughness;
    EXPECT_FALSE(Marked());
  }
}

TEST_F(RoutePlannerTest, TilesSearchedByCellsPassTheWallAtItsGap) {
  // A swamp wall across the map at cell column 4080 (grid x 8160) with a gap at cell row 4084.
  Grid& grid = LandMap(2, [](int cx, int cy) { return cx == 4080 && cy != 4084; });
  test::SetClusterSearch(grid, kFirst - 2, kFirst - 2, kFirst + 3, kFirst + 3, 3, true);
  auto route = GetPathPlanner().PlanLandPath(kOrigin + 13, kOrigin + 60, kOrigin + 50, kOrigin + 61, 3);
  ASSERT_NE(route, nullptr);
  const Points points = PointsOf(*route);
  EXPECT_EQ(points.front(), std::make_pair(kOrigin + 12, kOrigin + 60));
  EXPECT_EQ(points.back(), std::make_pair(kOrigin + 50, kOrigin + 60));
  bool throughGap = false;
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_FALSE(points[i].first == 8160 && points[i].second != 8168) << i;
    if (points[i] == std::make_pair(8160, 8168)) throughGap = true;
    if (i > 0) {
      EXPECT_LE(std::abs(points[i].first - points[i - 1].first), 2);
      EXPECT_LE(std::abs(points[i].second - points[i - 1].second), 2);
    }
  }
  EXPECT_TRUE(throughGap);
  EXPECT_EQ(route->GetPoint(0)->flags & 1, 0);
  EXPECT_FALSE(Marked());
}

TEST_F(RoutePlannerTest, ASearchByCellsForgetsTheCellsItReachedBeforeTheNext) {
  // The same search by cells after one that gives up at its cap (a swamp ring round its goal) and
  // after itself: what an earlier search reached blocks nothing, so each finds the same route.
  Grid& grid = LandMap(4, [](int cx, int cy) {
    return (cx == 4080 && cy != 4084) || std::max(std::abs(cx - 4100), std::abs(cy - 4100)) == 2;
  });
  test::SetClusterSearch(grid, kFirst - 2, kFirst - 2, kFirst + 5, kFirst + 5, 3, true);
  auto first = GetPathPlanner().PlanLandPath(kOrigin + 13, kOrigin + 60, kOrigin + 50, kOrigin + 61, 3);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetPathPlanner().PlanLandPath(kOrigin + 13, kOrigin + 60, 8200, 8200, 3), nullptr);
  for (int again = 0; again < 2; ++again) {
    auto route = GetPathPlanner().PlanLandPath(kOrigin + 13, kOrigin + 60, kOrigin + 50, kOrigin + 61, 3);
    ASSERT_NE(route, nullptr) << again;
    EXPECT_EQ(PointsOf(*route), PointsOf(*first)) << again;
  }
  EXPECT_FALSE(Marked());
}

TEST_F(RoutePlannerTest, AWalledGoalFailsAndLeavesNoMark) {
  // A swamp ring around cell (4100, 4100) on 4 x 4 clusters searched by cells: the search gives
  // up at its point cap.
  Grid& grid = LandMap(4, [](int cx, int cy) { return std::max(std::abs(cx - 4100), std::abs(cy - 4100)) == 2; });
  test::SetClusterSearch(grid, kFirst - 2, kFirst - 2, kFirst + 5, kFirst + 5, 3, true);
  EXPECT_EQ(GetPathPlanner().PlanLandPath(kOrigin + 2, kOrigin + 2, 8200, 8200, 3), nullptr);
  EXPECT_FALSE(Marked());
  // Inside the ring the goal is reached.
  EXPECT_NE(GetPathPlanner().PlanLandPath(8198, 8198, 8200, 8200, 3), nullptr);
  EXPECT_FALSE(Marked());
}

}  // namespace
}  // namespace kvz
