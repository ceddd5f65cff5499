// The economic AI's tube-route pathfinder on ASCII site and tube maps loaded into the world grid:
// routes and their straightening, rectangles over occupied footprints and beyond the window,
// refusals, the node store's limit, the turn penalty and the log lines; and the search on seeded
// random windows against a plain one-neighbour-per-step search.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

#include "ai/tube_pathfinder.h"
#include "base/log_manager.h"
#include "economy/tubes_net.h"
#include "support/ai_world.h"
#include "support/null_services.h"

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

// A window map ('x' blocked) whose straightened route once crossed walls: a leg of another slope
// than straight or diagonal after the legs beside it were merged, moved or cut, and a leg checked
// from one end that, walked from the other, rounded through a cell corner onto a wall.
const std::vector<std::string> kCutLegs = {
    "S...............................xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
    "................x...............xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
    "xxxxxxxx........x...............xxxxxxxxxxxxxxxx........xxxxxxxx",
    "................x...............xxxxxxxx................x.......",
    "........xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx................x.......",
    "........xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx................x.......",
    "........xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx................x.......",
    "........xxxxxxxxxxxxxxxxxxxxxxxx........................x..x.xxx",
    "........xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx................x.......",
    "........xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx................x.......",
    "........xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx................x.......",
    "........x.x.x.x.xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx................",
    "x...............xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx................",
    "x...............xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx................",
    "x...............xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx................",
    "x...............xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx................",
    "x...............xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx................",
    "x...............xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx................",
    "x...............xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx................",
    "x...............xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx................",
    "x...............xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx................",
    "x...............xxxxxxxxxxxxxxxx........xxxxxxxxxxxxxxxxxxxxxxxx",
    "xxxxxxxx................x...............xxxxxxxxxxxxxxxxxxxxxxxx",
    "xxxxxxxx................x...............xxxxxxxxxxxxxxxxxxxxxxxx",
    "xxxxxxxx................x...............xxxxxxxxxxxxxxxxxxxxxxxx",
    "xxxxxxxx................x......G........xxxxxxxxxxxxxxxxxxxxxxxx",
    "xxxxxxxx................................xxxxxxxxxxxxxxxxxxxxxxxx",
    "xxxxxxxx................................xxxxxxxxxxxxxxxxxxxxxxxx",
    "xxxxxxxx................................xxxxxxxxxxxxxxxxxxxxxxxx",
    "xxxxxxxx................................xxxxxxxxxxxxxxxxxxxxxxxx",
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",

    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
};

// Start and goal 300 cells apart; the last 54 cells of rows 1 and 2 are a rectangle.
std::vector<std::string> FarMap() {
  std::string lane(304, '.');
  std::string b1 = lane, b2 = lane;
  for (int x = 250; x < 304; ++x) b1[static_cast<size_t>(x)] = b2[static_cast<size_t>(x)] = 'B';
  b1[1] = 'S';
  b1[301] = 'G';
  return {lane, b1, b2, lane};
}

// The search done the plain way, one neighbour per step: a sweep visits the open nodes in index
// order, every node is compared for a taken cell, and the best new cell of the sweep joins at its
// end. Passability is the pathfinder's own (its window and areas).
class PlainSearch {
 public:
  PlainSearch(const AiTubePathfinder& finder, int32_t sx, int32_t sz, int32_t gx, int32_t gz, size_t capacity)
      : finder_(finder), gx_(gx), gz_(gz), capacity_(capacity) {
    nodes.push_back(TubePathNode{8, sx, sz, -1, -1.0, 0.0, -1, 0});
    if (!finder.Passable(sx, sz) || !finder.Passable(gx, gz)) return;
    state = kTubeExpand;
    scratch_ = nodes[0];
    if (sx == gx && sz == gz) Append(nodes[0], 0);
  }

  void Step() {
    if (state != kTubeExpand) return;
    if (dir_ < 8) {
      Expand();
      return;
    }
    if (noNew_) nodes[static_cast<size_t>(current_)].closed = 1;
    dir_ = 0;
    noNew_ = true;
    int32_t next = NextOpen(current_ + 1);
    if (next < 0) {
      if (candidate_.f >= 0.0) {
        if (nodes.size() >= capacity_) {
          state = kTubeIdle;
          return;
        }
        nodes.push_back(candidate_);
        candidate_ = TubePathNode{};
      }
      const TubePathNode& last = nodes.back();
      if (nodes.size() > 1 && last.x == gx_ && last.z == gz_) {
        Append(last, static_cast<int32_t>(nodes.size()) - 1);
        return;
      }
      next = NextOpen(0);
      if (next < 0) {
        state = kTubeIdle;
        return;
      }
    }
    current_ = next;
    scratch_ = nodes[static_cast<size_t>(current_)];
    Expand();
  }

  int32_t state = kTubeIdle;
  std::vector<TubePathNode> nodes;

 private:
  int32_t NextOpen(int32_t from) const {
    for (size_t n = static_cast<size_t>(from); n < nodes.size(); ++n) {
      if (nodes[n].closed == 0) return static_cast<int32_t>(n);
    }
    return -1;
  }

  // The goal reached: a copy on the goal cell ends the search.
  void Append(TubePathNode copy, int32_t parent) {
    if (nodes.size() >= capacity_) {
      state = kTubeIdle;
      return;
    }
    copy.parent = parent;
    nodes.push_back(copy);
    state = kTubeFirstPass;
  }

  void Expand() {
    const int32_t d = dir_++;
    const TubeStep& s = AiTubePathfinder::kSteps[d];
    const int32_t x = scratch_.x + s.dx, z = scratch_.z + s.dz;
    if (!finder_.Passable(x, z)) return;
    const double g = scratch_.g + (scratch_.dir >= 0 && scratch_.dir != d ? 2.0 : 0.0) + (s.diagonal ? 1.4 : 1.0);
    if (x != gx_ || z != gz_) {
      for (const TubePathNode& n : nodes) {
        if (n.x == x && n.z == z) return;
      }
    }
    noNew_ = false;
    const double f = std::hypot(static_cast<double>(x - gx_), static_cast<double>(z - gz_)) + 1.1 * g;
    if (candidate_.f < 0.0 || f < candidate_.f) candidate_ = TubePathNode{8, x, z, current_, f, g, d, 0};
  }

  const AiTubePathfinder& finder_;
  int32_t gx_, gz_;
  size_t capacity_;
  TubePathNode scratch_;
  TubePathNode candidate_;
  int32_t current_ = 0;
  int32_t dir_ = 0;
  bool noNew_ = true;
};

// The first difference of two node stores ("" when equal), closed flags only or every field.
std::string NodeDifference(const std::vector<TubePathNode>& a, const std::vector<TubePathNode>& b, bool closedOnly) {
  if (a.size() != b.size()) return "node count " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    const TubePathNode& p = a[i];
    const TubePathNode& q = b[i];
    const bool same = p.closed == q.closed && (closedOnly || (p.level == q.level && p.x == q.x && p.z == q.z &&
                                                              p.parent == q.parent && p.f == q.f && p.g == q.g &&
                                                              p.dir == q.dir));
    if (!same) return "node " + std::to_string(i);
  }
  return "";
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
  test::PathfinderMakingComputerPlayers pathfinders(&MakeAiTubePathfinder);
  InstallComputerPlayers(&pathfinders);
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
  InstallComputerPlayers(nullptr);
  ASSERT_EQ(result, kTubeSearchFound);
  // The same route as the pathfinder's own, start first.
  AiTubePathfinder& direct = Run(map, true);
  ASSERT_EQ(direct.state, kTubeReady);
  EXPECT_EQ(search->Route(), direct.Cells());
  // Without its start area the start is walled in.
  request.startCount = 0;
  InstallComputerPlayers(&pathfinders);
  search->Begin(request);
  for (int n = 0; n < kStepBudget; ++n) {
    result = search->Step();
    if (result == kTubeSearchFound || result == kTubeSearchFailed) break;
  }
  InstallComputerPlayers(nullptr);
  EXPECT_EQ(result, kTubeSearchFailed);
}

TEST_F(TubePathfinderTest, TheSearchMatchesThePlainSearchStepForStepOnRandomWindows) {
  // Random open patches in an otherwise blocked window, some across its edge (offset 256), with
  // random areas, a small node store now and then, and start or goal sometimes blocked.
  constexpr int32_t kOrigin = 1000;
  std::mt19937 random(20261213u);
  auto below = [&](int32_t n) { return static_cast<int32_t>(random() % static_cast<uint32_t>(n)); };
  PathWindow& window = TubePathWindow();
  int refused = 0, found = 0, failed = 0, full = 0;
  for (int round = 0; round < 1000; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int32_t w = 1 + below(22), h = 1 + below(22);
    const bool acrossEdge = below(8) == 0;
    const int32_t x0 = kOrigin + (acrossEdge ? 255 - below(w) : below(40) - 20), z0 = kOrigin + below(40) - 20;
    const int blockedPercent = below(70);
    std::memset(window.cells, 1, sizeof window.cells);
    window.originX = window.originZ = kOrigin;
    window.mode = PathWindowMode::kSiteSearchFilled;
    for (int32_t z = z0; z < z0 + h; ++z) {
      for (int32_t x = x0; x < x0 + w; ++x) {
        const int32_t col = x - kOrigin + kPathWindowHalf, row = z - kOrigin + kPathWindowHalf;
        if (col < kPathWindowSize && below(100) >= blockedPercent) window.cells[row * kPathWindowSize + col] = 0;
      }
    }
    const int32_t sx = x0 + below(w), sz = z0 + below(h);
    const bool sameCell = below(16) == 0;
    const int32_t gx = sameCell ? sx : x0 + below(w), gz = sameCell ? sz : z0 + below(h);
    if (below(8) != 0) {
      for (const auto& [x, z] : {std::make_pair(sx, sz), std::make_pair(gx, gz)}) {
        const int32_t col = x - kOrigin + kPathWindowHalf, row = z - kOrigin + kPathWindowHalf;
        if (col < kPathWindowSize) window.cells[row * kPathWindowSize + col] = 0;
      }
    }
    AiTubePathfinder finder;
    finder.Reset();
    const size_t capacity = below(6) == 0 ? static_cast<size_t>(2 + below(30)) : static_cast<size_t>(kTubeNodeCapacity);
    finder.SetNodeCapacity(static_cast<int32_t>(capacity));
    TubeArea* areas[] = {&finder.startArea, &finder.goalArea, &finder.startSide, &finder.goalSide};
    for (int i = below(3); i > 0; --i) {
      const int32_t ax = x0 + below(w), az = z0 + below(h);
      *areas[below(4)] = TubeArea{ax, ax + below(4), az, az + below(4)};
    }
    finder.SetRoute(2 * sx, 2 * sz, 2 * gx, 2 * gz);
    PlainSearch plain(finder, sx, sz, gx, gz, capacity);
    ASSERT_EQ(finder.state, plain.state);
    ASSERT_EQ(NodeDifference(finder.Nodes(), plain.nodes, false), "");
    if (plain.state == kTubeIdle) ++refused;
    // Step for step: the same state and node count after every step, the same closed flags
    // around every sweep's turn from node to node, every field whenever a node joins.
    int steps = 0;
    while (plain.state == kTubeExpand) {
      const bool select = steps > 0 && steps % 8 == 0;
      if (select) {
        ASSERT_EQ(NodeDifference(finder.Nodes(), plain.nodes, true), "") << "before step " << steps + 1;
      }
      const size_t count = plain.nodes.size();
      finder.Step();
      plain.Step();
      ++steps;
      ASSERT_EQ(finder.state, plain.state) << "step " << steps;
      ASSERT_EQ(finder.Nodes().size(), plain.nodes.size()) << "step " << steps;
      if (select || count != plain.nodes.size()) {
        ASSERT_EQ(NodeDifference(finder.Nodes(), plain.nodes, count == plain.nodes.size()), "") << "step " << steps;
      }
      ASSERT_LT(steps, 2000000);
    }
    ASSERT_EQ(NodeDifference(finder.Nodes(), plain.nodes, false), "") << "at the end, step " << steps;
    if (plain.state == kTubeIdle) {
      if (steps > 0) ++(plain.nodes.size() >= capacity ? full : failed);
      continue;
    }
    // The search's route (the parents from the goal) is the plain one; the straightened route
    // runs from the start to the goal over free cells.
    std::vector<std::pair<int32_t, int32_t>> chain;
    for (int32_t n = static_cast<int32_t>(plain.nodes.size()) - 1; n >= 0; n = plain.nodes[static_cast<size_t>(n)].parent) {
      chain.emplace_back(plain.nodes[static_cast<size_t>(n)].x, plain.nodes[static_cast<size_t>(n)].z);
    }
    ASSERT_EQ(chain.front(), std::make_pair(gx, gz));
    ASSERT_EQ(chain.back(), std::make_pair(sx, sz));
    for (int n = 0; n < kStepBudget && finder.state != kTubeReady && finder.state != kTubeIdle; ++n) finder.Step();
    if (finder.state != kTubeReady) continue;  // the store filled during the straightening
    ++found;
    const auto cells = finder.Cells();
    ASSERT_FALSE(cells.empty());
    EXPECT_EQ(cells.front(), std::make_pair(sx, sz));
    EXPECT_EQ(cells.back(), std::make_pair(gx, gz));
  }
  window.mode = PathWindowMode::kIdle;
  // The rounds cover refusals, found routes, dead ends and full stores.
  EXPECT_GT(refused, 20);
  EXPECT_GT(found, 100);
  EXPECT_GT(failed, 20);
  EXPECT_GT(full, 5);
}

TEST_F(TubePathfinderTest, LegsOfAnySlopeStayOnFreeCells) {
  // The map straight in the window, everything around it blocked.
  constexpr int32_t kOrigin = 1000;
  PathWindow& window = TubePathWindow();
  std::memset(window.cells, 1, sizeof window.cells);
  window.originX = window.originZ = kOrigin;
  window.mode = PathWindowMode::kSiteSearchFilled;
  int32_t sx = 0, sz = 0, gx = 0, gz = 0;
  for (size_t z = 0; z < kCutLegs.size(); ++z) {
    for (size_t x = 0; x < kCutLegs[z].size(); ++x) {
      const char c = kCutLegs[z][x];
      const int32_t cx = kOrigin + static_cast<int32_t>(x), cz = kOrigin + static_cast<int32_t>(z);
      if (c == 'S') sx = cx, sz = cz;
      if (c == 'G') gx = cx, gz = cz;
      window.cells[(cz - kOrigin + kPathWindowHalf) * kPathWindowSize + (cx - kOrigin + kPathWindowHalf)] = c == 'x';
    }
  }
  finder_ = std::make_unique<AiTubePathfinder>();
  AiTubePathfinder& f = *finder_;
  f.Reset();
  f.SetRoute(2 * sx, 2 * sz, 2 * gx, 2 * gz);
  for (int n = 0; n < kStepBudget && f.state != kTubeReady && f.state != kTubeIdle; ++n) f.Step();
  window.mode = PathWindowMode::kIdle;
  ASSERT_EQ(f.state, kTubeReady);
  const auto cells = f.Cells();
  ASSERT_GE(cells.size(), 3u);
  EXPECT_EQ(cells.front(), std::make_pair(sx, sz));
  EXPECT_EQ(cells.back(), std::make_pair(gx, gz));
  ExpectWalkable(f);
}

}  // namespace
}  // namespace kvz::test
