// The economic AI's tube-route pathfinder on ASCII site and tube maps loaded into the world grid:
// routes and their straightening, rectangles over occupied footprints and beyond the window,
// refusals, the node store's limit, the turn penalty and the log lines.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "ai/tube_pathfinder.h"
#include "base/log_manager.h"
#include "economy/tubes_net.h"
#include "support/ai_world.h"

namespace kvz::test {
namespace {

using datakit::CellMap;

constexpr int kStepBudget = 2000000;

std::vector<std::string> Repeat(const std::string& row, int n) { return std::vector<std::string>(static_cast<size_t>(n), row); }

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> rows;
  for (const auto& p : parts) rows.insert(rows.end(), p.begin(), p.end());
  return rows;
}

// A corridor four cells wide between deep water, start and goal on one row.
const std::vector<std::string> kCorridor = Join({Repeat(std::string(24, '~'), 4),
                                                 {std::string(24, '.'), ".S....................G.", std::string(24, '.'),
                                                  std::string(24, '.')},
                                                 Repeat(std::string(24, '~'), 4)});

// Flat land in an L (bottom band and right band) around a steep block.
const std::vector<std::string> kL = Join({{"................", ".S..............", "................", "................"},
                                          Repeat("^^^^^^^^^^^^....", 10),
                                          {"^^^^^^^^^^^^..G.", "^^^^^^^^^^^^...."}});

// The start enclosed by a building's occupied footprint ('B' cells carry entities).
const std::vector<std::string> kEnclosed = {"................", ".BBB............", ".BSB............", ".BBB.........G..",
                                            "................", "................", "................", "................"};

// Start on deep water; goal on steep land.
const std::vector<std::string> kWetStart = {"~~~~....", "~S~~....", "~~~~...G", "~~~~...."};
const std::vector<std::string> kSteepGoal = {"....^^^^", ".S..^^^^", "....^G^^", "....^^^^"};

// Start and goal 300 cells apart; the last 54 cells of rows 1 and 2 are a rectangle.
std::vector<std::string> FarMap() {
  std::string lane(304, '.');
  std::string b1 = lane, b2 = lane;
  for (int x = 250; x < 304; ++x) b1[static_cast<size_t>(x)] = b2[static_cast<size_t>(x)] = 'B';
  b1[1] = 'S';
  b1[301] = 'G';
  return {lane, b1, b2, lane};
}

class TubePathfinderTest : public AiWorldTest {
 protected:
  // Runs a search on the map (a map without a goal searches from the start to itself); `rects`
  // hands the map's rectangles to the start and goal areas.
  AiTubePathfinder& Run(const CellMap& map, bool rects, int32_t capacity = kTubeNodeCapacity) {
    finder_ = std::make_unique<AiTubePathfinder>();
    finder_->Reset();
    finder_->SetNodeCapacity(capacity);
    if (rects) {
      TubeArea* areas[] = {&finder_->startArea, &finder_->goalArea, &finder_->startSide, &finder_->goalSide};
      for (size_t i = 0; i < map.Rects().size() && i < 4; ++i) {
        const datakit::CellRect& r = map.Rects()[i];
        *areas[i] = TubeArea{r.x0, r.x1, r.z0, r.z1};
      }
    }
    const datakit::MapCell goal = Goal(map);
    finder_->SetRoute(CellMap::GridUnit(map.Start().x), CellMap::GridUnit(map.Start().z), CellMap::GridUnit(goal.x),
                      CellMap::GridUnit(goal.z));
    steps_ = 0;
    while (finder_->state != kTubeReady && finder_->state != kTubeIdle) {
      finder_->Step();
      if (++steps_ > kStepBudget) {
        ADD_FAILURE() << "the search did not end within " << kStepBudget << " steps";
        break;
      }
    }
    return *finder_;
  }

  static datakit::MapCell Goal(const CellMap& map) { return map.HasGoal() ? map.Goal() : map.Start(); }

  // Parses the maps, each on clusters of its own (12 clusters apart: beyond a window), and
  // loads them into one world.
  std::vector<CellMap> Load(const std::vector<std::vector<std::string>>& maps) {
    std::vector<CellMap> parsed(maps.size());
    std::vector<const CellMap*> pointers;
    for (size_t i = 0; i < maps.size(); ++i) {
      EXPECT_TRUE(parsed[i].Parse(maps[i], 20 + 20 * static_cast<int>(i % 10), 20 + 20 * static_cast<int>(i / 10)))
          << parsed[i].Error();
      pointers.push_back(&parsed[i]);
    }
    LoadCellMaps(pointers);
    return parsed;
  }

  // Every cell of the route's segments is free in the window or inside an area.
  void ExpectWalkable(const AiTubePathfinder& f) {
    const auto cells = f.Cells();
    for (size_t i = 1; i < cells.size(); ++i) {
      const auto [x0, z0] = cells[i - 1];
      const auto [x1, z1] = cells[i];
      const int32_t n = std::max(std::abs(x1 - x0), std::abs(z1 - z0));
      for (int32_t k = 0; k <= n; ++k) {
        const int32_t x = x0 + static_cast<int32_t>(std::lround(static_cast<double>(x1 - x0) * k / n));
        const int32_t z = z0 + static_cast<int32_t>(std::lround(static_cast<double>(z1 - z0) * k / n));
        EXPECT_TRUE(f.Passable(x, z)) << "cell " << x << " " << z << " of segment " << i;
      }
    }
  }

  std::string EaiLog() {
    LogManager().CloseAll();
    std::string text = dir_.Exists("logs/eai.log") ? dir_.Read("logs/eai.log") : std::string();
    LogManager().OpenGameLogs();
    return text;
  }

  std::unique_ptr<AiTubePathfinder> finder_;
  int steps_ = 0;
};

TEST_F(TubePathfinderTest, RoutesOnAsciiMaps) {
  struct Case {
    const char* name;
    int map;
    bool rects;
    int32_t capacity;
    int32_t state;
    size_t minNodes, maxNodes;
  };
  const std::vector<std::vector<std::string>> maps = {
      {"....", ".S..", "....", "...."}, kCorridor, kL, kEnclosed, FarMap(), kWetStart, kSteepGoal,
  };
  const Case cases[] = {
      // A single node and so no segment.
      {"start on the goal", 0, false, kTubeNodeCapacity, kTubeReady, 1, 1},
      {"straight corridor", 1, false, kTubeNodeCapacity, kTubeReady, 2, 2},
      {"L-shaped detour", 2, false, kTubeNodeCapacity, kTubeReady, 3, 4},
      {"enclosed without its footprint", 3, false, kTubeNodeCapacity, kTubeIdle, 0, 0},
      {"out through its footprint", 3, true, kTubeNodeCapacity, kTubeReady, 2, 4},
      {"far goal without a rectangle", 4, false, kTubeNodeCapacity, kTubeIdle, 0, 0},
      {"far goal through a rectangle", 4, true, kTubeNodeCapacity, kTubeReady, 2, 2},
      {"start on deep water", 5, false, kTubeNodeCapacity, kTubeIdle, 0, 0},
      {"goal on steep land", 6, false, kTubeNodeCapacity, kTubeIdle, 0, 0},
      {"full node store", 2, false, 40, kTubeIdle, 0, 0},
  };
  const std::vector<CellMap> loaded = Load(maps);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CellMap& map = loaded[static_cast<size_t>(c.map)];
    AiTubePathfinder& f = Run(map, c.rects, c.capacity);
    EXPECT_EQ(f.state, c.state);
    const auto cells = f.Cells();
    EXPECT_GE(cells.size(), c.minNodes);
    EXPECT_LE(cells.size(), c.maxNodes);
    if (f.state != kTubeReady) continue;
    ASSERT_FALSE(cells.empty());
    const datakit::MapCell goal = Goal(map);
    EXPECT_EQ(cells.front(), std::make_pair(map.Start().x, map.Start().z));
    EXPECT_EQ(cells.back(), std::make_pair(goal.x, goal.z));
    // The path itself is goal first.
    EXPECT_EQ(f.Nodes()[static_cast<size_t>(f.Path().front())].x, goal.x);
    ExpectWalkable(f);
  }
}

TEST_F(TubePathfinderTest, EveryTurnCostsTwoSoTheRouteWithFewerTurnsWins) {
  // Two diagonal and two straight steps reach the goal in any order; only the turns differ.
  const std::vector<CellMap> maps = Load({{"........", ".S......", "........", ".....G..", "........", "........",
                                            "........", "........"}});
  AiTubePathfinder f;
  f.Reset();
  const CellMap& map = maps[0];
  f.SetRoute(CellMap::GridUnit(map.Start().x), CellMap::GridUnit(map.Start().z), CellMap::GridUnit(map.Goal().x),
             CellMap::GridUnit(map.Goal().z));
  for (int n = 0; n < kStepBudget && f.state == kTubeExpand; ++n) f.Step();
  ASSERT_EQ(f.state, kTubeFirstPass);
  // The search's chain from the goal: one turn, so g = 2 x 1.4 + 2 x 1.0 + 2.0.
  const auto& nodes = f.Nodes();
  int turns = 0;
  int32_t previous = -1;
  const TubePathNode& goal = nodes.back();
  EXPECT_NEAR(goal.g, 2 * 1.4 + 2 * 1.0 + 2.0, 1e-9);
  for (int32_t n = static_cast<int32_t>(nodes.size()) - 1; n >= 0; n = nodes[static_cast<size_t>(n)].parent) {
    const int32_t dir = nodes[static_cast<size_t>(n)].dir;
    if (dir >= 0 && previous >= 0 && dir != previous) ++turns;
    if (dir >= 0) previous = dir;
  }
  EXPECT_EQ(turns, 1);
  // f = the distance to the goal + 1.1 g on every node of the chain but the start.
  for (int32_t n = nodes.back().parent; nodes[static_cast<size_t>(n)].parent >= 0; n = nodes[static_cast<size_t>(n)].parent) {
    const TubePathNode& node = nodes[static_cast<size_t>(n)];
    EXPECT_NEAR(node.f, std::hypot(node.x - map.Goal().x, node.z - map.Goal().z) + 1.1 * node.g, 1e-9);
  }
}

TEST_F(TubePathfinderTest, TheLogShowsThePassesFromAddPathStartToReady) {
  const std::vector<CellMap> maps = Load({kL});
  EaiLog();
  AiTubePathfinder& f = Run(maps[0], false);
  ASSERT_EQ(f.state, kTubeReady);
  std::istringstream log(EaiLog());
  std::vector<std::string> names;
  for (std::string line; std::getline(log, line);) {
    if (line.find("{Pathfinding}") == std::string::npos) continue;
    ASSERT_EQ(line.rfind("      {Pathfinding} - ", 0), 0u) << line;
    names.push_back(line.substr(22));
  }
  ASSERT_GE(names.size(), 7u);
  EXPECT_EQ(names.front(), "AddPathStart");
  EXPECT_EQ(names[1], "Recomp");
  EXPECT_EQ(names[names.size() - 2], "TakePath");
  EXPECT_EQ(names.back(), "Ready");
  // The passes in their order, each named once where it begins.
  std::vector<std::string> begins;
  for (const std::string& n : names) {
    if (n == "Optim1" || n == "Optim2" || n == "Optim3") begins.push_back(n);
  }
  ASSERT_GE(begins.size(), 4u);
  EXPECT_EQ(begins[0], "Optim1");
  EXPECT_EQ(begins[1], "Optim2");
  EXPECT_EQ(begins[2], "Optim3");
  EXPECT_EQ(begins[3], "Optim3");
  for (const std::string& n : names) {
    EXPECT_TRUE(n == "AddPathStart" || n == "Recomp" || n == "ClR_A" || n == "Optim1" || n == "CLR_B1" || n == "Optim2" ||
                n == "CLR_B2" || n == "Optim3" || n == "CLR_B3" || n == "TakePath" || n == "Ready")
        << n;
  }
}

TEST_F(TubePathfinderTest, AFullNodeStoreStopsTheSearchWithALogLine) {
  const std::vector<CellMap> maps = Load({kL});
  EaiLog();
  EXPECT_EQ(Run(maps[0], false, 40).state, kTubeIdle);
  EXPECT_NE(EaiLog().find("      {Pathfinding} - !!! node store full"), std::string::npos);
}

TEST_F(TubePathfinderTest, ASiteSearchFillsTheWindowOnceForAllItsTubeSearches) {
  // Two maps 20 clusters apart: a window filled around the first holds nothing of the second.
  const std::vector<CellMap> maps = Load({kCorridor, kCorridor});
  {
    PathWindowReuse reuse;
    EXPECT_EQ(Run(maps[0], false).state, kTubeReady);
    EXPECT_EQ(Run(maps[1], false).state, kTubeIdle);
  }
  EXPECT_EQ(TubePathWindow().mode, PathWindowMode::kIdle);
  EXPECT_EQ(Run(maps[1], false).state, kTubeReady);
}

TEST_F(TubePathfinderTest, TheEconomysMakerGivesTheRealPathfinder) {
  const std::vector<CellMap> maps = Load({kCorridor});
  std::unique_ptr<TubePathfinder> f = MakeAiTubePathfinder();
  f->Reset();
  const CellMap& map = maps[0];
  f->SetRoute(CellMap::GridUnit(map.Start().x), CellMap::GridUnit(map.Start().z), CellMap::GridUnit(map.Goal().x),
              CellMap::GridUnit(map.Goal().z));
  for (int n = 0; n < kStepBudget && f->state != kPathfinderReady && f->state != kPathfinderFailed; ++n) f->Step();
  EXPECT_EQ(f->state, kPathfinderReady);
  EXPECT_EQ(f->Cells(), (std::vector<std::pair<int32_t, int32_t>>{{map.Start().x, map.Start().z}, {map.Goal().x, map.Goal().z}}));
}

TEST_F(TubePathfinderTest, TheTubesNetsRouteSearchRunsTheInstalledPathfinder) {
  const std::vector<CellMap> maps = Load({kEnclosed});
  const CellMap& map = maps[0];
  InstallEAIMakers(EAIMakers{nullptr, &MakeAiTubePathfinder});
  std::unique_ptr<TubeRouteSearch> search = MakePathfinderRouteSearch();
  TubeRouteRequest request;
  const datakit::CellRect& r = map.Rects()[0];
  request.start[0] = TubeSearchArea{r.x0, r.x1, r.z0, r.z1};
  request.startCount = 1;
  request.fromX = CellMap::GridUnit(map.Start().x);
  request.fromY = CellMap::GridUnit(map.Start().z);
  request.toX = CellMap::GridUnit(map.Goal().x);
  request.toY = CellMap::GridUnit(map.Goal().z);
  search->Begin(request);
  int32_t result = -1;
  for (int n = 0; n < kStepBudget; ++n) {
    result = search->Step();
    if (result == kTubeSearchFound || result == kTubeSearchFailed) break;
  }
  InstallEAIMakers(EAIMakers{});
  ASSERT_EQ(result, kTubeSearchFound);
  // The same route as the pathfinder's own, start first.
  AiTubePathfinder& direct = Run(map, true);
  ASSERT_EQ(direct.state, kTubeReady);
  EXPECT_EQ(search->Route(), direct.Cells());
  // Without its start area the start is walled in.
  request.startCount = 0;
  InstallEAIMakers(EAIMakers{nullptr, &MakeAiTubePathfinder});
  search->Begin(request);
  for (int n = 0; n < kStepBudget; ++n) {
    result = search->Step();
    if (result == kTubeSearchFound || result == kTubeSearchFailed) break;
  }
  InstallEAIMakers(EAIMakers{});
  EXPECT_EQ(result, kTubeSearchFailed);
}

}  // namespace
}  // namespace kvz::test
