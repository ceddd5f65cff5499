// Land movement benchmarks: the move range of a tracked vehicle at the full budget on open road
// and with every third cell blocked (the heap allocations during the fill are counted and
// reported: there should be none), and the path to a far cell on the filled range.
// Target: a fill at most 5 ms of CPU on open ground and 6 ms with blocked cells.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "entities/unit_template.h"
#include "game/movement_cost.h"
#include "units/fr_path.h"
#include "units/infantry_unit.h"
#include "units/land_unit.h"
#include "units/move_grid.h"
#include "units/water_unit.h"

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

// ---------------------------------------------------------------- ships and soldiers
// The water fill at the full budget over open sea and the infantry fill on road (both without
// heap allocation; targets 5 ms and 1 ms of CPU), the water exit search, and one frame of 50
// idle soldiers (target 0.5 ms).

namespace kvz_water_bench {

using namespace kvz;

// A soldier whose move grid is painted road.
class BenchSoldier : public InfantryUnit {
 public:
  void PrepareMoveGrid() override {
    MoveBufferSet& buffers = MoveBuffers();
    for (int c = 0; c < kMoveGridSide; ++c)
      for (int r = 0; r < kMoveGridSide; ++r) buffers.Cell(c, r).SetTerrain(static_cast<int>(TerrainClass::Road), 0);
  }
};

template <typename Unit>
void SetUpMover(Unit& unit, int32_t points) {
  unit.UseSharedMoveBuffers();
  EntityState& s = *unit.state;
  s.position[0] = 300;
  s.position[2] = 600;
  s.actionPoints = points;
  s.energy = points;
  s.actionPointsPerMove = 1;
  s.energyPerMove = 1;
}

template <typename Unit>
void Fill(benchmark::State& state, Unit& unit) {
  unit.ComputeMoveRange();
  long allocations = 0;
  for (auto _ : state) {
    const long before = heapAllocations.load(std::memory_order_relaxed);
    unit.ComputeMoveRange();
    allocations += heapAllocations.load(std::memory_order_relaxed) - before;
    benchmark::DoNotOptimize(unit.MoveBuffers().move_cells[0]);
  }
  state.counters["allocations_per_fill"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}

// Open sea all round: no world grid is loaded, which a ship reads as deep water.
void BM_WaterRangeOpenSea(benchmark::State& state) {
  ResetMoveGrids();
  UnitTemplate ship;
  ship.movementKind = static_cast<int>(MoveKind::Water);
  WaterUnit unit;
  unit.unitTemplate = &ship;
  SetUpMover(unit, 405);
  Fill(state, unit);
  ResetMoveGrids();
}
BENCHMARK(BM_WaterRangeOpenSea)->Unit(benchmark::kMillisecond);

void BM_InfantryRangeOnRoad(benchmark::State& state) {
  ResetMoveGrids();
  BenchSoldier unit;
  SetUpMover(unit, 135);
  Fill(state, unit);
  ResetMoveGrids();
}
BENCHMARK(BM_InfantryRangeOnRoad)->Unit(benchmark::kMillisecond);

// The exit search of a ship template over open sea (the free list is empty without a world
// grid).
void BM_WaterExitSearch(benchmark::State& state) {
  UnitTemplate ship;
  ship.movementKind = static_cast<int>(MoveKind::Water);
  for (auto _ : state) {
    WaterUnit unit;
    unit.ComputeExits(300, 600, &ship, 40.0f);
    benchmark::DoNotOptimize(GetExitGrid().cells[0]);
  }
}
BENCHMARK(BM_WaterExitSearch)->Unit(benchmark::kMillisecond);

// One frame of 50 idle soldiers without models.
void BM_FrameOfFiftySoldiers(benchmark::State& state) {
  std::vector<std::unique_ptr<InfantryUnit>> soldiers;
  for (int i = 0; i < 50; ++i) soldiers.push_back(std::make_unique<InfantryUnit>());
  float t = 1.0f;
  for (auto _ : state) {
    for (auto& soldier : soldiers) soldier->Update(t);
    t += 0.02f;
  }
}
BENCHMARK(BM_FrameOfFiftySoldiers)->Unit(benchmark::kMicrosecond);

}  // namespace kvz_water_bench
