// The route planner across generated maps of 8 x 8 clusters (256 x 256 terrain cells) whose
// tiles are all searched cell by cell: a land route through the one gap of a wall between opposite
// corners of the cells around it, a land search that gives up at its point cap, and a long water
// route.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "../tests/support/tile_pass_marks.h"
#include "bench_battlefield.h"
#include "datakit/cluster_writer.h"
#include "datakit/datakit.h"
#include "game/game_state.h"
#include "game/movement_cost.h"
#include "game/weather.h"
#include "platform/sys.h"
#include "entities/entity_state.h"
#include "entities/tai_unit_list.h"
#include "units/path_planner.h"
#include "units/rt_states.h"
#include "units/rt_work.h"
#include "world/grid.h"

namespace {

using namespace kvz;

constexpr int kFirst = 120;  // clusters 120..127 on both axes
constexpr int kSide = 8;
constexpr int32_t kOrigin = kFirst * 64;
constexpr int32_t kEnd = (kFirst + kSide) * 64;
// The wall runs along the middle cell column (grid x 2 x kWallCell) with its gap ten cells off
// the middle row.
constexpr int kWallCell = (kFirst + kSide / 2) * 32;
constexpr int kGapCell = kWallCell - 10;
// The land route runs between opposite corners of the 64 x 64 cells around the middle of the
// map. Searched by cells, a route between the map's own corners needs some 58,000 points (on
// level ground a cell step costs 2.8 to 4 a grid unit, the estimate counts 1.41), far beyond the
// cap of 9,500, so the planner rightly gives up there; this route needs about three quarters of
// the cap.
constexpr int32_t kRouteLow = 2 * (kWallCell - 32);
constexpr int32_t kRouteHigh = 2 * (kWallCell + 32);
// The cell whose swamp ring shuts the failing search's goal in.
constexpr int kRingCell = (kFirst + 6) * 32;

class RouteWorld {
 public:
  explicit RouteWorld(bool sea) {
    root_ = std::filesystem::temp_directory_path() / ("kvz_ai_units_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_);
    previous_ = platform::WorkingDirectory();
    datakit::WriteGameFile(root_.string(), "data\\tiles\\default\\__textures__",
                           datakit::TextureListText({{"grass", "LevelGround", ""}, {"swamp", "Swamp", ""}}));
    for (int cx = kFirst; cx < kFirst + kSide; ++cx) {
      for (int cy = kFirst; cy < kFirst + kSide; ++cy) {
        datakit::ClusterBuilder b;
        b.Flat(sea ? 10 : 50).TileNames({"grass", "swamp"}).AllCells(datakit::CellWord(0));
        for (int x = 0; x < 32; ++x) {
          for (int y = 0; y < 32; ++y) {
            const int gx = cx * 32 + x, gy = cy * 32 + y;
            const bool wall = gx == kWallCell && gy != kGapCell;
            const bool ring = std::max(std::abs(gx - kRingCell), std::abs(gy - kRingCell)) == 3;
            if (!sea && (wall || ring)) b.Cell(x, y, datakit::CellWord(1));
          }
        }
        if (sea) {
          for (int t = 0; t < 64; ++t) b.Water(t % 8, t / 8, 40, 0);
        }
        datakit::WriteGameFile(root_.string(), "maps\\route\\" + datakit::ClusterFileName(cx, cy), b.Build());
      }
    }
    platform::SetWorkingDirectory(root_.string());
    GameStateStruct& game = GetGameState();
    if (game.Player(0) == nullptr) game.AllocatePlayerTable();
    game.Player(0)->isleFolder = "maps\\route";
    game.weatherType = kWeatherSunny;
    grid_ = std::make_unique<Grid>("", "", "default");
    test::SetClusterSearch(*grid_, kFirst - 2, kFirst - 2, kFirst + kSide + 1, kFirst + kSide + 1,
                           static_cast<int>(MoveKind::Chain), true);
  }
  ~RouteWorld() {
    grid_.reset();
    GetGameState().Player(0)->isleFolder.clear();
    platform::SetWorkingDirectory(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  RouteWorld(const RouteWorld&) = delete;
  RouteWorld& operator=(const RouteWorld&) = delete;

 private:
  std::filesystem::path root_;
  std::string previous_;
  std::unique_ptr<Grid> grid_;
};

void BM_PlanLandPathThroughTheGap(benchmark::State& state) {
  RouteWorld world(false);
  int32_t points = 0;
  for (auto _ : state) {
    auto route = GetPathPlanner().PlanLandPath(kRouteLow, kRouteLow, kRouteHigh, kRouteHigh,
                                               static_cast<int32_t>(MoveKind::Chain));
    if (route == nullptr) {
      state.SkipWithError("no land route through the gap");
      break;
    }
    points = route->count();
  }
  state.counters["points"] = points;
}
BENCHMARK(BM_PlanLandPathThroughTheGap)->Unit(benchmark::kMillisecond);

void BM_PlanLandPathToTheCap(benchmark::State& state) {
  RouteWorld world(false);
  for (auto _ : state) {
    auto route = GetPathPlanner().PlanLandPath(kOrigin + 2, kOrigin + 2, 2 * kRingCell, 2 * kRingCell,
                                               static_cast<int32_t>(MoveKind::Chain));
    if (route != nullptr) {
      state.SkipWithError("the walled goal was reached");
      break;
    }
  }
}
BENCHMARK(BM_PlanLandPathToTheCap)->Unit(benchmark::kMillisecond);

void BM_PlanWaterPathAcrossTheSea(benchmark::State& state) {
  RouteWorld world(true);
  int32_t points = 0;
  for (auto _ : state) {
    auto route = GetPathPlanner().PlanWaterPath(kOrigin, kOrigin + 40, kEnd - 8, kEnd - 200);
    if (route == nullptr) {
      state.SkipWithError("no water route");
      break;
    }
    points = route->count();
  }
  state.counters["points"] = points;
}
BENCHMARK(BM_PlanWaterPathAcrossTheSea)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- the fight routines

// A computer player's tank in the middle of the bench map, with points for a long search, its
// own units around it and enemies within its range, everyone seen by everybody.
class FightScene {
 public:
  FightScene(int ownUnits, int enemies) : field_("aiunits", false) {
    constexpr float c = bench::kBenchMapCentre;
    unit_ = dynamic_cast<UnitBase*>(bench::Battlefield::Make(2, c, c, 0));
    EntityState& s = *unit_->state;
    s.maxActionPoints = s.actionPoints = 500;
    s.maxEnergy = s.energy = 500;
    s.actionPointsPerMove = s.energyPerMove = 1;
    s.actionPointsPerAttack = s.energyPerAttack = 10;
    own_.add(unit_);
    for (int i = 0; i < ownUnits; ++i) {
      own_.add(bench::Battlefield::Make(2, c - 30.0f - 12.0f * static_cast<float>(i % 5),
                                        c - 40.0f + 20.0f * static_cast<float>(i / 5), 0));
    }
    for (int i = 0; i < enemies; ++i) {
      // Two rows of enemies 120 and 150 units ahead.
      enemies_.add(bench::Battlefield::Make(0, c + 120.0f + 30.0f * static_cast<float>(i % 2),
                                            c - 150.0f + 15.0f * static_cast<float>(i), 4));
    }
  }
  UnitBase& unit() { return *unit_; }
  TAIUnitList& own() { return own_; }
  TAIUnitList& enemies() { return enemies_; }
  // The range search as the work states run it.
  void SearchRange() {
    unit_->UseSharedMoveBuffers();
    RunUnitStates(*unit_, 65);
  }

 private:
  bench::Battlefield field_;
  UnitBase* unit_ = nullptr;
  TAIUnitList own_;
  TAIUnitList enemies_;
};

// One step of the range search: 400 rounds of the fill from where the search was started.
void BM_RangeSearchSlice(benchmark::State& state) {
  FightScene scene(0, 0);
  UnitBase& unit = scene.unit();
  unit.UseSharedMoveBuffers();
  for (auto _ : state) {
    state.PauseTiming();
    RunUnitStates(unit, 65, nullptr, nullptr, 6);  // to the first slice (67)
    state.ResumeTiming();
    benchmark::DoNotOptimize(unit.RTFindRangeRun2());
  }
  unit.range_search.reset();
}
BENCHMARK(BM_RangeSearchSlice)->Unit(benchmark::kMicrosecond);

// One step of the fight-position rating: four attack ratings against 20 enemies with 10 own
// units, on the rows around the unit.
void BM_FightPositionStep(benchmark::State& state) {
  FightScene scene(10, 20);
  UnitBase& unit = scene.unit();
  scene.SearchRange();
  if (unit.RTComputeDefendFightPositionsStart(&scene.own(), &scene.enemies()) != 74) {
    state.SkipWithError("no target chosen");
    return;
  }
  for (auto _ : state) {
    unit.rt_work->cursor_x = 35;
    unit.rt_work->cursor_z = 50;
    benchmark::DoNotOptimize(unit.RTComputeDefendFightPositionsRun(&scene.enemies(), &scene.own()));
  }
  unit.rt_work.reset();
}
BENCHMARK(BM_FightPositionStep)->Unit(benchmark::kMicrosecond);

// The target choice of 10 shots among 40 enemies.
void BM_SelectTargets(benchmark::State& state) {
  FightScene scene(10, 40);
  UnitBase& unit = scene.unit();
  for (auto _ : state) {
    unit.RTSelectTargets(&scene.own(), 10, &scene.enemies());
    benchmark::DoNotOptimize(unit.target_list->count());
  }
  state.counters["targets"] = unit.target_list->count();
}
BENCHMARK(BM_SelectTargets)->Unit(benchmark::kMicrosecond);

}  // namespace
