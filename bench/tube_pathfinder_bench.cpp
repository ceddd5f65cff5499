// The economic AI's tube pathfinder on a generated map of 16 x 16 clusters of flat land (an ASCII
// site and tube map of datakit) loaded into the world grid: a straight route of 200 cells, a
// U-shaped detour around the end of a wall 152 cells long, a goal inside a ring of steep land
// stopped at 2,000,000 steps, and the fill of the passability window (511 x 511 cells). The
// route benchmarks fill the window once before they run, as a site search does.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "ai/tube_pathfinder.h"
#include "datakit/cell_map.h"
#include "game/game_state.h"
#include "platform/sys.h"
#include "world/grid.h"

namespace {

using namespace kvz;

constexpr int kFirstCluster = 100;
constexpr int kClusters = 16;
constexpr int kSide = kClusters * 32;
constexpr int32_t kOrigin = kFirstCluster * 32;
constexpr int kUnreachableCap = 2000000;

// Map cells relative to the map's first cell.
struct Route {
  int32_t sx, sz, gx, gz;
};
constexpr Route kStraight = {20, 20, 220, 20};
constexpr Route kDetour = {290, 150, 315, 150};
constexpr Route kUnreachable = {400, 400, 449, 449};

std::vector<std::string> MapRows() {
  std::vector<std::string> rows(kSide, std::string(kSide, '.'));
  // The wall: steep tiles at x 300-303, z 100-251.
  for (int z = 100; z < 252; ++z) {
    for (int x = 300; x < 304; ++x) rows[static_cast<size_t>(z)][static_cast<size_t>(x)] = '^';
  }
  // The ring around the tile of cells 448-451: steep tiles from 444 to 455.
  for (int z = 444; z < 456; ++z) {
    for (int x = 444; x < 456; ++x) {
      if (x < 448 || x > 451 || z < 448 || z > 451) rows[static_cast<size_t>(z)][static_cast<size_t>(x)] = '^';
    }
  }
  return rows;
}

class PathWorld {
 public:
  PathWorld() {
    root_ = std::filesystem::temp_directory_path() / ("kvz_tube_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_);
    previous_ = platform::WorkingDirectory();
    datakit::CellMap map;
    ok_ = map.Parse(MapRows(), kFirstCluster, kFirstCluster, 1);
    const datakit::Archipelago terrain = map.Terrain();
    ok_ = ok_ && terrain.Write(root_.string());
    platform::SetWorkingDirectory(root_.string());
    ResetGameState();
    GetGameState().AllocatePlayerTable();
    terrain.NameIsleFolders();
    grid_ = std::make_unique<Grid>("", "", "default");
  }
  ~PathWorld() {
    TubePathWindow().mode = PathWindowMode::kIdle;
    grid_.reset();
    ResetGameState();
    platform::SetWorkingDirectory(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  PathWorld(const PathWorld&) = delete;
  PathWorld& operator=(const PathWorld&) = delete;

  bool ok() const { return ok_; }
  Grid& grid() { return *grid_; }

 private:
  std::filesystem::path root_;
  std::string previous_;
  std::unique_ptr<Grid> grid_;
  bool ok_ = false;
};

// Runs one search (the window filled before, around its start) and returns its state.
int32_t Search(const Route& r, int cap, int& steps) {
  AiTubePathfinder finder;
  finder.Reset();
  finder.SetRoute(2 * (kOrigin + r.sx), 2 * (kOrigin + r.sz), 2 * (kOrigin + r.gx), 2 * (kOrigin + r.gz));
  steps = 0;
  while (finder.state != kTubeReady && finder.state != kTubeIdle && steps < cap) {
    finder.Step();
    ++steps;
  }
  return finder.state;
}

void RunRoute(benchmark::State& state, const Route& r, int cap, int32_t expected) {
  PathWorld world;
  if (!world.ok()) {
    state.SkipWithError("the map cannot be written");
    return;
  }
  PathWindow& window = TubePathWindow();
  window.Fill(&world.grid(), kOrigin + r.sx, kOrigin + r.sz);
  window.mode = PathWindowMode::kSiteSearchFilled;
  int steps = 0;
  for (auto _ : state) {
    const int32_t result = Search(r, cap, steps);
    if (result != expected) {
      state.SkipWithError("the search ended in another state");
      break;
    }
  }
  state.counters["steps"] = steps;
}

void BM_TubeStraightRoute(benchmark::State& state) { RunRoute(state, kStraight, kUnreachableCap, kTubeReady); }
BENCHMARK(BM_TubeStraightRoute)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_TubeDetourAroundWall(benchmark::State& state) { RunRoute(state, kDetour, kUnreachableCap, kTubeReady); }
BENCHMARK(BM_TubeDetourAroundWall)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_TubeUnreachableGoal(benchmark::State& state) { RunRoute(state, kUnreachable, kUnreachableCap, kTubeExpand); }
BENCHMARK(BM_TubeUnreachableGoal)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_TubeWindowFill(benchmark::State& state) {
  PathWorld world;
  if (!world.ok()) {
    state.SkipWithError("the map cannot be written");
    return;
  }
  for (auto _ : state) {
    TubePathWindow().Fill(&world.grid(), kOrigin + kSide / 2, kOrigin + kSide / 2);
    benchmark::DoNotOptimize(TubePathWindow().cells[0]);
  }
}
BENCHMARK(BM_TubeWindowFill)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
