// Land movement benchmarks: the move range of a tracked vehicle at the full budget on open road
// and with every third cell blocked (the heap allocations during the fill are counted and
// reported: there should be none), and the path to a far cell on the filled range.
// Target: a fill at most 5 ms of CPU on open ground and 6 ms with blocked cells.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "entities/unit_template.h"
#include "game/movement_cost.h"
#include "units/fr_path.h"
#include "units/land_unit.h"
#include "units/move_grid.h"

namespace {
std::atomic<long> heapAllocations{0};
}  // namespace

// Every allocation of the benchmark program is counted (the other benchmarks ignore the count).
// The replacements pair malloc with free, which the compiler cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  heapAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace kvz;

// A tracked vehicle whose move grid is painted: road, or with every third cell deep water.
class BenchLandUnit : public LandUnit {
 public:
  explicit BenchLandUnit(bool blocked) : blocked_(blocked) {}
  void PrepareMoveGrid() override {
    MoveBufferSet& buffers = MoveBuffers();
    for (int c = 0; c < kMoveGridSide; ++c) {
      for (int r = 0; r < kMoveGridSide; ++r) {
        const bool wall = blocked_ && (c * kMoveGridSide + r) % 3 == 0 && !(c == kMoveGridCentre && r == kMoveGridCentre);
        buffers.Cell(c, r).SetTerrain(static_cast<int>(wall ? TerrainClass::DeepWater : TerrainClass::Road), 0);
      }
    }
  }

 private:
  bool blocked_;
};

struct BenchUnit {
  explicit BenchUnit(bool blocked) : unit(blocked) {
    tank.movementKind = static_cast<int>(MoveKind::Chain);
    unit.unitTemplate = &tank;
    unit.UseSharedMoveBuffers();
    EntityState& s = *unit.state;
    s.position[0] = 300;
    s.position[2] = 600;
    s.actionPoints = 500;
    s.energy = 500;
    s.actionPointsPerMove = 1;
    s.energyPerMove = 1;
  }
  UnitTemplate tank;
  BenchLandUnit unit;
};

void FillRange(benchmark::State& state, bool blocked) {
  ResetMoveGrids();
  BenchUnit b(blocked);
  b.unit.ComputeMoveRange();  // the first fill may set up what stays
  long allocations = 0;
  for (auto _ : state) {
    const long before = heapAllocations.load(std::memory_order_relaxed);
    b.unit.ComputeMoveRange();
    allocations += heapAllocations.load(std::memory_order_relaxed) - before;
    benchmark::DoNotOptimize(b.unit.MoveBuffers().move_cells[0]);
  }
  state.counters["allocations_per_fill"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
  ResetMoveGrids();
}

void BM_LandRangeOpenGround(benchmark::State& state) { FillRange(state, false); }
void BM_LandRangeEveryThirdCellBlocked(benchmark::State& state) { FillRange(state, true); }
BENCHMARK(BM_LandRangeOpenGround)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LandRangeEveryThirdCellBlocked)->Unit(benchmark::kMillisecond);

void BM_LandPathToAFarCell(benchmark::State& state) {
  ResetMoveGrids();
  BenchUnit b(false);
  b.unit.ComputeMoveRange();
  // 30 cells along x and 10 along z: 10 diagonal and 20 straight steps, within the budget.
  if (std::unique_ptr<FRPath>(b.unit.FindPath(300 + 3 * 30, 600 - 3 * 10, 2)) == nullptr) {
    state.SkipWithError("the far cell is not reached");
    return;
  }
  for (auto _ : state) {
    std::unique_ptr<FRPath> path(b.unit.FindPath(300 + 3 * 30, 600 - 3 * 10, 2));
    benchmark::DoNotOptimize(path.get());
  }
  ResetMoveGrids();
}
BENCHMARK(BM_LandPathToAFarCell)->Unit(benchmark::kMillisecond);

}  // namespace

// ---------------------------------------------------------------- aircraft
// The air range at the full budget (45 cells of 6 units) without obstacles, with the heap
// allocations of the fill counted; the landing test (the ground grid with its obstacle pass,
// here over ground where no cluster is loaded, so that every cell is widened by the body) and
// the take-off test. Targets: the fill at most 5 ms of CPU without heap allocation, each test at
// most 0.5 ms (the service panel evaluates them while the pointer moves).
#include "entities/unit_projection.h"
#include "game/game_constants.h"
#include "units/air_unit.h"

namespace {

using namespace kvz;

struct BenchAircraft {
  BenchAircraft() {
    jet.movementKind = static_cast<int>(MoveKind::Air);
    jet.footprint = std::make_unique<UnitProjection>();
    jet.footprint->width = 18;
    jet.footprint->depth = 24;
    unit.unitTemplate = &jet;
    unit.UseSharedMoveBuffers();
    EntityState& s = *unit.state;
    s.actionPoints = s.energy = 1000;
    s.actionPointsPerMove = s.energyPerMove = 4;
    ResetGameConstants();
  }
  ~BenchAircraft() { ResetMoveGrids(); }
  UnitTemplate jet;
  AirUnit unit;
};

void BM_AirRangeFullBudget(benchmark::State& state) {
  BenchAircraft b;
  long allocations = 0;
  for (auto _ : state) {
    const long before = heapAllocations.load(std::memory_order_relaxed);
    b.unit.ComputeMoveRange();
    allocations += heapAllocations.load(std::memory_order_relaxed) - before;
    benchmark::DoNotOptimize(b.unit.MoveBuffers().move_cells);
  }
  state.counters["allocations_per_fill"] = benchmark::Counter(static_cast<double>(allocations) /
                                                             static_cast<double>(state.iterations()));
}
BENCHMARK(BM_AirRangeFullBudget)->Unit(benchmark::kMillisecond);

void BM_AirCanLand(benchmark::State& state) {
  BenchAircraft b;
  for (auto _ : state) benchmark::DoNotOptimize(b.unit.CanLand());
}
BENCHMARK(BM_AirCanLand)->Unit(benchmark::kMicrosecond);

void BM_AirCanTakeOff(benchmark::State& state) {
  BenchAircraft b;
  b.unit.air_status = kAirLanded;
  for (auto _ : state) benchmark::DoNotOptimize(b.unit.CanTakeOff());
}
BENCHMARK(BM_AirCanTakeOff)->Unit(benchmark::kMicrosecond);

}  // namespace
