// The economic AI's tube pathfinder on a generated map of 16 x 16 clusters of flat land (an ASCII
// site and tube map of datakit) loaded into the world grid: a straight route of 200 cells, a
// U-shaped detour around the end of a wall 152 cells long, a goal inside a ring of steep land
// stopped at 2,000,000 steps, and the fill of the passability window (511 x 511 cells). The
// route benchmarks fill the window once before they run, as a site search does. The search's
// weight of 1.1 on the cost so far and its 2.0 per turn make it spread sideways and backwards
// the further the goal lies, and every node it adds costs a sweep over its open nodes: a
// straight route of 200 cells or the detour around the long wall do not end within the callers'
// cap of 2,000,000 steps (the benchmarks measure the search up to the cap and count its steps
// and nodes); the short ones (80 cells straight, around a wall of 24 cells) end before it.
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
constexpr int kTubeSide = kClusters * 32;
constexpr int32_t kOrigin = kFirstCluster * 32;
constexpr int kUnreachableCap = 2000000;

// Map cells relative to the map's first cell.
struct Route {
  int32_t sx, sz, gx, gz;
};
constexpr Route kStraight = {20, 20, 220, 20};
constexpr Route kStraightShort = {20, 40, 100, 40};
constexpr Route kDetour = {290, 150, 315, 150};
constexpr Route kDetourShort = {90, 312, 115, 312};
constexpr Route kUnreachable = {400, 400, 449, 449};

std::vector<std::string> MapRows() {
  std::vector<std::string> rows(kTubeSide, std::string(kTubeSide, '.'));
  // The wall: steep tiles at x 300-303, z 100-251.
  for (int z = 100; z < 252; ++z) {
    for (int x = 300; x < 304; ++x) rows[static_cast<size_t>(z)][static_cast<size_t>(x)] = '^';
  }
  // A short wall: x 100-103, z 300-323.
  for (int z = 300; z < 324; ++z) {
    for (int x = 100; x < 104; ++x) rows[static_cast<size_t>(z)][static_cast<size_t>(x)] = '^';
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
int32_t Search(const Route& r, int cap, int& steps, size_t& nodes) {
  AiTubePathfinder finder;
  finder.Reset();
  finder.SetRoute(2 * (kOrigin + r.sx), 2 * (kOrigin + r.sz), 2 * (kOrigin + r.gx), 2 * (kOrigin + r.gz));
  steps = 0;
  while (finder.state != kTubeReady && finder.state != kTubeIdle && steps < cap) {
    finder.Step();
    ++steps;
  }
  nodes = finder.Nodes().size();
  return finder.state;
}

void RunRoute(benchmark::State& state, const Route& r, int cap, int32_t expected) {
  size_t nodes = 0;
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
    const int32_t result = Search(r, cap, steps, nodes);
    if (result != expected) {
      const std::string why = "the search ended in state " + std::to_string(result) + " after " + std::to_string(steps) + " steps";
      state.SkipWithError(why.c_str());
      break;
    }
  }
  state.counters["steps"] = steps;
  state.counters["nodes"] = static_cast<double>(nodes);
}

void BM_TubeStraightRoute(benchmark::State& state) { RunRoute(state, kStraight, kUnreachableCap, kTubeExpand); }
BENCHMARK(BM_TubeStraightRoute)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_TubeStraightRoute80(benchmark::State& state) { RunRoute(state, kStraightShort, kUnreachableCap, kTubeReady); }
BENCHMARK(BM_TubeStraightRoute80)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_TubeDetourAroundWall(benchmark::State& state) { RunRoute(state, kDetour, kUnreachableCap, kTubeExpand); }
BENCHMARK(BM_TubeDetourAroundWall)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_TubeDetourAroundShortWall(benchmark::State& state) { RunRoute(state, kDetourShort, kUnreachableCap, kTubeReady); }
BENCHMARK(BM_TubeDetourAroundShortWall)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_TubeUnreachableGoal(benchmark::State& state) { RunRoute(state, kUnreachable, kUnreachableCap, kTubeExpand); }
BENCHMARK(BM_TubeUnreachableGoal)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_TubeWindowFill(benchmark::State& state) {
  PathWorld world;
  if (!world.ok()) {
    state.SkipWithError("the map cannot be written");
    return;
  }
  for (auto _ : state) {
    TubePathWindow().Fill(&world.grid(), kOrigin + kTubeSide / 2, kOrigin + kTubeSide / 2);
    benchmark::DoNotOptimize(TubePathWindow().cells[0]);
  }
}
BENCHMARK(BM_TubeWindowFill)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
