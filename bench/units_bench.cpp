// Land movement benchmarks: the move range of a tracked vehicle at the full budget on open road
// and with every third cell blocked (the heap allocations during the fill are counted and
// reported: there should be none); the path to a far cell on the filled range of a tank on a
// generated map with 0, 50 and 200 enemies in its move window, read out of a fill made before
// (BM_LandPathReadOutToAFarCell) and as a player waits for it, the fill made anew and the path
// read (BM_LandPathSearchToAFarCell); and one frame of 300 tanks, 100
// of them moving and 30 attacking, through the entity pass and the bullet list; and one frame of
// 1,000 guided rockets in flight; and one frame of 250 builder drones in flight; and beside the
// fill, a textbook Dijkstra search of the same problem (the states of cell and facing, the same
// steps, turns and costs), checked to leave the same action in every state, and for comparison
// the earlier search over cells alone.
// Targets: a fill at most 2 ms of CPU on open ground and with blocked cells, and faster than the
// textbook search of the same problem; a path at most 2 ms with 50 enemies and with 200, and the
// search with its fill at most 1 ms with 200; the
// 300-unit frame at most 1 ms; the rockets' frame at most 0.5 ms; the drones' frame at most 0.2 ms.
// The fill against the textbook search, CPU medians of five on one pinned core at load 7 to 12
// (figures on such a machine vary by a fifth from run to run, the search's more than the fill's),
// with the fill's AVX2 build: open ground 0.74 to 0.78 times (fill 0.48 to 0.63 ms), every third
// cell blocked 0.93 to 1.24 times (fill 0.26 to 0.36 ms), where the SSE build alternated with it
// read 1.39 to 1.85 times; the fill's own times moved less than the search's between the runs. The two do not do the same work: the
// fill carries eight facings a cell with the turns between them (46,088 entries on open ground
// against the search's 5,761 cells), tries two ways into each neighbour (142,752 steps from 8,922
// cells it expands, against at most 46,088), keeps energy and the not-entered marks, settles ties
// in its own order, and its time holds clearing the buffers, painting the terrain and the obstacle
// pass (about 8 % of it), which the search's does not. On the blocked ground a fill takes 7,965
// entries from its queues, expands 4,358 and enters 8,871 (3,065 cells reached, the search's
// 3,163); of its 4.46 M instructions (SSE build; 3.96 M with AVX2) the expansions with the ways
// they take into cells are 2.9 M (2.45 M), the takes 0.7 M, clearing the buffers 0.49 M (a few
// wide stores: 1 % of the time), painting the terrain 0.16 M and the obstacle pass 0.14 M
// (callgrind); of its time expanding is 69 to 71 %, the takes 17 to 23 % (samples); about 10,000
// reads a fill miss the first-level cache and none the last (callgrind).
// Later, with the fit bytes of a cell's neighbours in one shuffle, the queues' ends as words that
// hold the cell's index, blend instructions and tables by facing when a cell is entered: one
// repeated fill (callgrind, the benchmark's fills after the first) on the blocked ground 3.88 M ->
// 3.56 M instructions with AVX2 (expansions 2.45 M -> 2.20 M, takes 0.72 M -> 0.66 M, clearing
// 0.41 M, which callgrind counts a byte of a repeated store at a time), SSE 4.37 M -> 4.19 M; open
// ground 6.70 M -> 6.11 M (SSE 7.66 M -> 7.35 M). Against the search, bench-check 5 on one pinned
// core alternated with the build before: every third cell blocked 1.11 to 1.14 times at load 8
// (1.46 to 1.59 before; fill 0.23 to 0.24 ms against 0.27 to 0.37 ms) and 1.21 to 1.26 at load 31
// to 46 (1.39 to 1.55), open ground 0.54 to 0.64 times (0.71 to 0.75).
// Later still, with each queue's take and each neighbour's ways written out on their own (their
// branches predicted by their own history), the neighbours' reaches gathered by shifts into
// words, and the obstacle pass reading a row's blocking cells from a bit table 32 bytes at a
// time: one fill without its clearing (callgrind, the set-up fill and one more, halved) on the
// blocked ground 2.61 M -> 2.70 M instructions with AVX2 (SSE 3.25 M -> 3.35 M; open ground
// 5.55 M -> 5.78 M), the obstacle pass 142 K -> 90 K of them, callgrind's simulated
// mispredictions of the two fills 29,979 -> 28,353; the AI benchmark's whole turn at 200 units
// 9.061 G -> 9.021 G instructions, its trace unchanged. Time on one pinned core, the builds
// alternated in one sitting: the blocked fill 196 to 209 us -> 176 to 186 us at load 5 to 10,
// 346 to 371 us -> 314 to 338 us at load 17; against the search in bench-check 5, 1.32 and 1.16
// times -> 1.24 and 1.08 at load 7.5 to 8 (the fill 239 and 316 us -> 200 and 297 us), 1.05 and
// 0.93 -> 1.03 and 0.96 at load 11 to 17; open ground 0.59 to 0.62 -> 0.54 to 0.71 times. The
// ratio moves with the search's own code placement more than with the fill: the same search
// code, placed 48 bytes further on by unrelated changes in this file's batch, ran 118 to 128 us
// where the other build's ran 146 to 166 us (one sitting, load 5 to 10, runs not interleaved).
// Where a blocked fill's time went then (samples on one pinned core): expanding 65 %, about half
// of it reading the neighbours' reaches and terrain costs (with sixteen 16-bit loads at facings
// looked up per neighbour, their addresses spilled); the takes 16 %, most of it waiting for the
// head cell's flags and links; painting the terrain 4 %, clearing 3 %, the obstacle pass 2 %.
// So next, a cell that holds every axis (every cell on this ground but the blocked ones) is
// expanded by its own build, in which each forward way keeps to its neighbour's axis: the
// reaches it reads and the entries it enters lie at fixed places, and with AVX2 each
// neighbour's reaches are one load, the lanes wanted picked by blends; and a take asks for the
// lines of the reaches beside the next cell of its queue, which that cell's expansion reads a
// round later. The set-up fill and one more (callgrind, clearing included): blocked ground
// 7.63 M -> 6.69 M instructions with AVX2 (SSE 8.95 M -> 8.27 M), open ground 12.85 M ->
// 10.95 M (SSE 15.29 M -> 13.92 M); their 8,716 expansions 542 -> 414 instructions each, the
// reads 1.32 M -> 1.00 M, the first-level read misses 20,486 -> 19,892; the AI benchmark's three
// turns at 200 units with their set-up 8.967 G -> 8.951 G instructions, its trace unchanged.
// Time on core 4 alternated with the build before in one sitting: the blocked fill 193 to 198 us
// -> 167 to 169 us at load 10 (without the asking for lines, which alone was worth 5 to 7 % in
// pairs at load 15); in bench-check 5 at load 17 to 19, the fill 293 and 325 us -> 269 and
// 272 us, against the search 0.90 and 1.20 times -> 0.82 and 0.94, open ground 0.72 and 0.63 ->
// 0.63 and 0.60; at load 14 to 15 the fill 301 and 319 us -> 259 and 271 us, against the search
// 1.27 and 1.37 times -> 1.13 and 1.09 (the search 210 to 270 us from run to run), open ground
// 0.69 and 0.68 -> 0.60 and 0.61; at load 7 to 12 the fill 193 and 210 us -> 161 and 159 us,
// against the search 1.37 and 1.35 times -> 0.98 and 1.07 (the search 141 to 164 us), open
// ground 0.58 and 0.55 -> 0.46 and 0.48. The blocked ratio is not yet held with a margin.
// What is left is mostly memory: a 66-byte cell straddles two lines, so the reaches of the nine
// cells an expansion reads lie in nine to twelve lines, and a take's head cell in one or two
// more.
// Measured against each other (callgrind with its cache model, a 48 KB first-level cache; the
// search on its own, the fill as the benchmark's second fill, the set-up fill's counts taken
// off), every third cell blocked: the fill 3.13 M instructions (0.37 M of them the clear's
// stores, which callgrind counts a byte at a time), 0.50 M reads, 9,640 first-level read misses;
// the search 2.06 M instructions, 0.46 M reads, 371 misses (its table of what is left and its
// heap stay in the first-level cache). Open ground: the fill 5.35 M, 0.93 M, 20,100; the search
// 4.62 M, 1.04 M, 524. So the fill reads no more than the search, but misses 26 times as often,
// and the blocked fill runs 1.5 times the search's instructions in about the same time.
// Of the fill's misses, the loads of the neighbours' reaches are about half. A dense copy of every
// cell's reaches beside the grid (sixteen bytes a cell, written with the record on every entry and
// cleared with it, the expansion reading the neighbours' from it) was tried and not kept: the
// reaches' misses fell by 4,700 (two fills), but the marks and entries that the expansion then
// writes into the neighbours' records, whose lines the reads had brought in before, missed 5,700
// times more and the takes 1,300 more: 19,833 -> 22,981 misses, 6.69 M -> 6.97 M instructions with
// the copy's clear; in pairs on one pinned core at load 10 to 12 the fill 176 to 183 us -> 181 to
// 185 us. Asking for the second line of the next head cell (whose links lie there in seven cells of
// eight) changed nothing measurable either (bench-check 5 in pairs at load 9 to 10: 171 and 168 us
// -> 180 and 156 us). A layout that lowers the misses must hold everything an expansion touches in
// a neighbour (flags, reaches, energy) in one line, which a copy of one field does not. The slow
// phases are not only memory: in one of them (on core 0) the fill ran 279 us and the search 277 us,
// the search slowed as much (1.6 times) with its data in the first-level cache. Against the search
// in bench-check 5 at load 9 to 10, the build of this round's start: every third cell blocked 1.01
// and 0.91 times, open ground 0.49 and 0.47.
// Then such a layout: a cell is one 64-byte line, aligned to it (the water fill's run counts, which
// only it writes, moved beside the cells), so that everything an expansion touches in a neighbour
// lies in one line and a take's head cell in one. The set-up fill and one more (callgrind with its
// cache model): every third cell blocked 6.69 M -> 6.53 M instructions, first-level read misses
// 19,846 -> 17,810 (the fill's run 19,096 -> 17,060, of them the expansions of cells with every
// axis 13,965 -> 12,967, the rest of it 5,131 -> 4,093); open ground 10.95 M -> 10.64 M, 40,771 ->
// 35,482 misses; the clear 1.09 M -> 1.08 M (blocked). The time moved little: bench-check 5 on
// core 0 at load 2.8 to 3.6, alternated with the build before in one sitting (seven pairs), the
// blocked fill 162, 162, 165, 256, 159, 166 and 170 us -> 156, 160, 164, 259, 162, 150 and 256 us,
// open ground 293, 288, 288, 487, 286, 292 and 303 us -> 280, 281, 293, 468, 292, 293 and 455 us;
// against the search 1.06, 1.16, 1.10, 0.98, 1.15, 1.21 and 1.08 times -> 0.89, 0.93, 0.98, 0.96,
// 0.93, 0.92 and 0.99, open ground 0.45 to 0.60 both. Most of that ratio's change is the search's:
// it ran 137 to 157 us in the build before and 164 to 175 us in this one (the fast pairs), its
// code unchanged but placed elsewhere, its grid at other addresses. Built with the search out of
// line on a line of its own, it ran 120 to 152 us beside the build before's 118 to 123 us, and
// the blocked fill 149, 162 and 150 us against 156, 171 and 156 us: 0.98 to 1.35 times. So the
// blocked ratio is still not held with a margin; what remains of the misses is spread over the
// nine lines an expansion reads, which no layout of the cell makes fewer.
// Then the work itself was counted, to see what a fill could leave out (the fill's body built
// apart with counters, on the benchmark's grids and budget). On the blocked ground the 4,358
// expansions are exactly the 4,358 entries that end entered by a move: every one is expanded
// once, with its final reach, and none is expanded in vain (open ground: 8,922 expansions for
// 8,692 such entries, 230 repeated). What a better order could save lies elsewhere: 3,607 of the
// 7,965 takes find an entry that a turn in place has since taken over and expand nothing, and
// 4,513 of the 8,871 enterings are later bettered (open ground: 6,340 of 15,262 takes, 15,344
// enterings). A queue taken by the reach left (buckets by value, in Dijkstra's order) could avoid
// many of both, but the order is part of the result: with only the facing order of a round
// reversed, every reach stays as it was, yet on the blocked ground 184 entries keep another
// energy, 484 another facing entered with, 551 another direction entered by (the way kept among
// equal reaches) and one another mark (open ground 3,600, 3,600, 2,241 and 21), which the fill's
// digests and the paths read. Within that order the costs are per operation: an expansion 407
// instructions (212 of them on every call, the rest for the neighbours it marks or enters, 1.6
// neighbours and 2.0 enterings an expansion), a take 79 (callgrind, set-up fill and one more),
// and they run at a high rate already (2.7 M instructions in about 145 us); a clear of only the
// cells a fill left non-zero (4,897 of its box's 5,625) would save an eighth of a clear that is
// 2.5 % of the time. So the blocked fill cannot lose a quarter of its time without changing what
// it leaves. And the ratio still moves with the search's placement more than with the fill: this
// file's build at the round's start and the build before it (the same fill and search code, the
// search's code 32 bytes apart), bench-check 5 on core 4 alternated in one sitting at load 3
// to 4.6, the fill 148, 192, 211 and 146 us against 204, 202, 207 and 146 us, the search 179 to
// 201 us against 145 to 177 us: 0.83, 1.03, 1.05 and 0.79 times against 1.24, 1.14, 1.28 and
// 1.01; open ground 0.45 to 0.59 times in both.
// Then the textbook search was made to solve the fill's own problem (BM_LandRangeTextbookDijkstra*;
// the search that the notes above set the fill against, over cells alone, stays beside it as
// BM_LandRangeCellsOnlyDijkstra*, without a target, both now out of line on a line of their own):
// states of cell and facing, the fill's steps forward, sliding and backing with their turns, its
// truncation to tenths and its rule that a step enters only where it leaves more than the entry
// holds, the turns in place on arrival, the same budget. Checked after the timing against the
// fill's record, every state's action left agrees: 45,974 states in 5,761 cells on open ground,
// 24,453 in 3,065 with every third cell blocked, and 25,690 for a body three cells wide among
// scattered obstacles, where cells beside them leave only some axes and backing in and sliding
// decide reaches (with the search's backing factor alone made 1.3, the check fails on 718 of those
// states and on none of the two timed grids: there a step forward with a half turn, 30 + 4 or
// 42 + 4 tenths, always leaves more than backing, 37.5 or 52.5). The search expands each state it
// keeps once, 8,490 on open ground and 4,358 blocked; the fill expands 8,922 and 4,358 times,
// 8,692 and 4,358 entries that end entered by a step (taken by action left, the search meets more
// of the equal turns in place first, which a step must then exceed; the reaches stay the same).
// bench-check 5 on core 4, three runs at load 9.5 to 11.4: the fill against the search 0.158,
// 0.164 and 0.153 times on open ground, 0.213, 0.224 and 0.195 with every third cell blocked (the
// fill 406 to 417 us and 237 to 252 us); medians of five, three runs: the search 2.38 to 2.57 ms
// and 1.10 to 1.13 ms, the search over cells alone 0.66 to 0.71 ms and 0.18 to 0.20 ms, the fill
// 0.39 to 0.45 ms and 0.22 to 0.26 ms. (At load 6 to 9, with the search's arrivals not yet
// inlined: 0.145 to 0.154 and 0.180 to 0.198 times, the search 1.84 to 1.97 ms and 0.79 to
// 0.90 ms, the search over cells alone 0.55 to 0.61 ms and 0.13 to 0.15 ms.)
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <queue>
#include <string>
#include <utility>
#include <vector>

#include "bench_battlefield.h"
#include "buildings/b_hq_economy_mode.h"
#include "datakit/datakit.h"
#include "datakit/unit_models.h"
#include "entities/bullet.h"
#include "entities/combat_math.h"
#include "entities/entity_pass.h"
#include "entities/entity_services.h"
#include "entities/entity_state.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "game/frame_state.h"
#include "game/movement_cost.h"
#include "heap_count.h"
#include "platform/sys.h"
#include "render/const_anim.h"
#include "units/classes/unit_creator.h"
#include "units/classes/unit_rocket.h"
#include "units/fr_path.h"
#include "units/infantry_unit.h"
#include "units/land_unit.h"
#include "units/move_fill.h"
#include "units/move_grid.h"
#include "units/water_unit.h"

namespace {
std::atomic<long> heapAllocations{0};
std::atomic<long> heapLiveBytes{0};
std::atomic<long> heapPeakBytes{0};
}  // namespace

// Every allocation of the benchmark program is counted (the other benchmarks ignore the count).
// The replacements pair malloc with free, which the compiler cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
// Counts the allocation p; a null p is one that failed.
void* Counted(void* p) {
  if (p == nullptr) throw std::bad_alloc();
  heapAllocations.fetch_add(1, std::memory_order_relaxed);
  const long live = heapLiveBytes.fetch_add(static_cast<long>(malloc_usable_size(p)), std::memory_order_relaxed) +
                    static_cast<long>(malloc_usable_size(p));
  long peak = heapPeakBytes.load(std::memory_order_relaxed);
  while (live > peak && !heapPeakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
  return p;
}
}  // namespace

void* operator new(std::size_t size) { return Counted(std::malloc(size != 0 ? size : 1)); }
// Over-aligned objects (a move buffer set's cells are cache lines) are counted the same way.
void* operator new(std::size_t size, std::align_val_t alignment) {
  const auto align = static_cast<std::size_t>(alignment);
  return Counted(std::aligned_alloc(align, size == 0 ? align : (size + align - 1) / align * align));
}
void operator delete(void* p) noexcept {
  if (p != nullptr) heapLiveBytes.fetch_sub(static_cast<long>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete(void* p, std::align_val_t) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { operator delete(p); }

long kvz::bench::HeapAllocationCount() { return heapAllocations.load(std::memory_order_relaxed); }
long kvz::bench::HeapLiveBytes() { return heapLiveBytes.load(std::memory_order_relaxed); }
long kvz::bench::HeapPeakBytes() { return heapPeakBytes.load(std::memory_order_relaxed); }
void kvz::bench::ResetHeapPeak() { heapPeakBytes.store(heapLiveBytes.load(std::memory_order_relaxed), std::memory_order_relaxed); }

namespace {

using namespace kvz;

// The grounds a tracked vehicle's move grid is painted with: road, road with every third cell
// deep water, and road with one cell in 29 deep water (none within three steps of the unit).
enum class Ground { Open, EveryThirdCellBlocked, Scattered };

// A tracked vehicle whose move grid is painted with one of the grounds.
class BenchLandUnit : public LandUnit {
 public:
  explicit BenchLandUnit(Ground ground) : ground_(ground) {}
  void PrepareMoveGrid() override {
    MoveBufferSet& buffers = MoveBuffers();
    for (int c = 0; c < kMoveGridSide; ++c) {
      for (int r = 0; r < kMoveGridSide; ++r) {
        bool wall = false;
        if (ground_ == Ground::EveryThirdCellBlocked) {
          wall = (c * kMoveGridSide + r) % 3 == 0 && !(c == kMoveGridCentre && r == kMoveGridCentre);
        } else if (ground_ == Ground::Scattered) {
          wall = (c * 7 + r * 13) % 29 == 0 && std::abs(c - kMoveGridCentre) + std::abs(r - kMoveGridCentre) > 3;
        }
        buffers.SetTerrain(c, r, static_cast<int>(wall ? TerrainClass::DeepWater : TerrainClass::Road), 0);
      }
    }
  }

 private:
  Ground ground_;
};

// The tank on a ground; with `bodyWidth` its body that many world units wide and long (one
// cell without).
struct BenchUnit {
  explicit BenchUnit(Ground ground, int32_t bodyWidth = 0) : unit(ground) {
    tank.movementKind = static_cast<int>(MoveKind::Chain);
    if (bodyWidth > 0) {
      tank.footprint = std::make_unique<UnitProjection>();
      tank.footprint->width = tank.footprint->depth = bodyWidth;
    }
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

Ground GroundOf(bool blocked) { return blocked ? Ground::EveryThirdCellBlocked : Ground::Open; }

void FillRange(benchmark::State& state, bool blocked) {
  ResetMoveGrids();
  BenchUnit b(GroundOf(blocked));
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

// A textbook shortest-path search beside the fill, over the same problem: Dijkstra's algorithm
// with a binary heap (std::priority_queue) of (action left, state), where a state is a cell and
// the facing the unit stands there with, from the unit's cell and facing within the fill's
// budget, on the grid the fill ran on (each cell's terrain and the axes the body leaves free in
// it, as the unit's terrain and obstacle passes prepared them), by the fill's rules for a tracked
// vehicle. From a state, into each neighbour j that leaves j's axis free, two steps: backing in,
// arriving with the facing opposite to j (where this cell leaves j's axis free and the turn to
// that facing sweeps only free axes; 1.25 times the entered cell's factor), and forward,
// arriving with facing j (where this cell leaves j's axis free and the turn sweeps only free
// axes) or else sliding in with the facing kept (where both cells leave the facing's axis free
// and j is one or three eighths off it; 1.25 or 1.5625 times the factor). A step costs a
// straight or diagonal step's action (by the facing it arrives with) times the factor and a tenth
// per eighth turn, and a step's energy; it is taken when both stay above 0, with the action
// truncated to whole tenths, and only when that exceeds what the state holds. On arrival the
// unit may also turn in place to every facing whose turn sweeps only axes the cell leaves free,
// paying a tenth of action and of energy per eighth turn: those reaches are kept (a later step
// into such a facing must exceed them) but not searched from, as the fill searches only from
// facings a step entered (a step out turns from the facing the unit arrived with). Nothing else:
// no buckets, no layout of its own, its tables cleared and its heap made anew on every search.
// Its time holds no clearing of the grid, terrain painting or obstacle pass, which the fill's
// does. After the timing, every state's action left is set against the fill's record (each
// facing's ap_reach, and so each cell's best too): the benchmark fails when any one differs.
// (Energy goes along as the fill carries it, with the path that left the most action; it never
// binds here, a step's energy being a tenth of its action from equal budgets.) Returns the states
// expanded.
[[gnu::noinline, gnu::aligned(64)]] int TextbookDijkstra(const MoveBufferSet& b, int kind, const MoveStepCosts& costs,
                                                         int facing, int action, int energy,
                                                         std::vector<uint16_t>& reach, std::vector<uint16_t>& energyLeft) {
  constexpr int kStates = kMoveGridCells * kMoveDirections;
  reach.assign(kStates, 0);
  energyLeft.assign(kStates, 0);
  using Entry = std::pair<int, int>;  // action left in tenths, state (cell index x 8 + facing)
  std::priority_queue<Entry> heap;
  // Arriving in `cell` with facing g, and turning in place from there. (Inlined, so that the
  // whole search lies in the function's own aligned lines.)
  auto arrive = [&](int cell, int g, int a, int e) __attribute__((always_inline)) {
    reach[static_cast<size_t>(cell * kMoveDirections + g)] = static_cast<uint16_t>(a);
    energyLeft[static_cast<size_t>(cell * kMoveDirections + g)] = static_cast<uint16_t>(e);
    heap.push({a, cell * kMoveDirections + g});
    const uint8_t fit = b.move_fit[cell];
    for (int m = 0; m < kMoveDirections; ++m) {
      const int t = MoveTurnSteps[g][m];
      const auto to = static_cast<size_t>(cell * kMoveDirections + m);
      if ((fit & MoveTurnSweep[g][m]) == MoveTurnSweep[g][m] && a - t > reach[to] && e - t >= 0) {
        reach[to] = static_cast<uint16_t>(a - t);
        energyLeft[to] = static_cast<uint16_t>(e - t);
      }
    }
  };
  arrive(MoveCellIndex(kMoveGridCentre, kMoveGridCentre), facing, action, energy);
  int expanded = 0;
  while (!heap.empty()) {
    const auto [a, s] = heap.top();
    heap.pop();
    if (a != reach[static_cast<size_t>(s)]) continue;  // bettered since, by a step or a turn
    ++expanded;
    const int cell = s / kMoveDirections, f = s % kMoveDirections;
    const int column = cell / kMoveGridSide, row = cell % kMoveGridSide;
    const int e = energyLeft[static_cast<size_t>(s)];
    const uint8_t fit = b.move_fit[cell];
    auto sweeps = [&](int g) { return (fit & MoveTurnSweep[f][g]) == MoveTurnSweep[f][g]; };
    for (int j = 0; j < kMoveDirections; ++j) {
      const int nc = column + MoveDirStep[j].column, nr = row + MoveDirStep[j].row;
      if (nc < 0 || nr < 0 || nc >= kMoveGridSide || nr >= kMoveGridSide) continue;
      const int n = MoveCellIndex(nc, nr);
      const uint8_t nFit = b.move_fit[n];
      if ((nFit & MoveAxisBit[j]) == 0) continue;
      const float c = MovementCostOfCell(kind, b.move_terrain[n]);
      // A step into n arriving with facing g at `factor` times the step's action.
      auto step = [&](int g, float factor) __attribute__((always_inline)) {
        if (factor == 0.0f) return;
        const bool diagonal = (g & 1) != 0;
        const float next = static_cast<float>(a) - (diagonal ? costs.diagonalAp : costs.straightAp) * factor -
                           static_cast<float>(MoveTurnSteps[f][g]);
        const int nextEnergy = e - (diagonal ? costs.diagonalEnergy : costs.straightEnergy);
        if (next > 0.0f && nextEnergy > 0 && static_cast<int>(next) > reach[static_cast<size_t>(n * kMoveDirections + g)]) {
          arrive(n, g, static_cast<int>(next), nextEnergy);
        }
      };
      if ((fit & MoveAxisBit[j]) != 0) {
        const int back = (j + 4) & 7;
        if (sweeps(back)) step(back, c * 1.25f);
        if (sweeps(j)) step(j, c);
      } else {
        const int turns = MoveTurnSteps[f][j];
        if ((fit & MoveAxisBit[f]) != 0 && (nFit & MoveAxisBit[f]) != 0 && (turns == 1 || turns == 3)) {
          step(f, c * (turns == 1 ? 1.25f : 1.5625f));
        }
      }
    }
  }
  return expanded;
}

// The textbook search run on a filled tank's grid, with its budget, facing and costs, into
// `reach` and `energyLeft`; returns the states expanded.
int TextbookOnFilledGrid(BenchUnit& b, std::vector<uint16_t>& reach, std::vector<uint16_t>& energyLeft) {
  const MoveBufferSet& buffers = b.unit.MoveBuffers();
  return TextbookDijkstra(buffers, b.tank.movementKind, GroundStepCosts(*b.unit.state),
                          GridDirectionOfFacing(b.unit.state->facing), 10 * buffers.budget.actionPoints,
                          10 * buffers.budget.energy, reach, energyLeft);
}

// What the textbook search's states and a fill's record hold, set against each other: every
// state's action left (the fill's ap_reach of the cell and facing) and every cell's best.
struct AgainstFill {
  int cells = 0, states = 0;                            // reached by the search
  int fillCells = 0, fillStates = 0, fillStepped = 0;  // reached by the fill; entries a step entered
  int differentStates = 0, differentCells = 0;
  std::string first;  // the first state that differs

  AgainstFill(const MoveBufferSet& buffers, const std::vector<uint16_t>& reach) {
    for (int i = 0; i < kMoveGridCells; ++i) {
      const MoveGridCell& cell = buffers.move_cells[i];
      int best = 0, fillBest = 0;
      for (int k = 0; k < kMoveDirections; ++k) {
        const int ours = reach[static_cast<size_t>(i * kMoveDirections + k)], fill = cell.ap_reach[k];
        states += ours > 0;
        fillStates += fill > 0;
        fillStepped += fill > 0 && cell.EnteredWith(k) == k;
        best = std::max(best, ours);
        fillBest = std::max(fillBest, fill);
        if (ours != fill && differentStates++ == 0) {
          first = "column " + std::to_string(i / kMoveGridSide) + ", row " + std::to_string(i % kMoveGridSide) +
                  ", facing " + std::to_string(k) + ": " + std::to_string(ours) + " tenths against the fill's " +
                  std::to_string(fill);
        }
      }
      cells += best > 0;
      fillCells += fillBest > 0;
      differentCells += best != fillBest;
    }
  }
  // Why the two do not agree on `grid`, or empty when they do.
  std::string Disagreement(const char* grid) const {
    if (cells == 0) return std::string("nothing reached on ") + grid;
    if (differentStates == 0) return {};
    return std::string("the textbook search and the fill disagree on ") + grid + ": " + std::to_string(differentStates) +
           " states in " + std::to_string(differentCells) + " cells differ (the first at " + first + ")";
  }
};

void TextbookRange(benchmark::State& state, bool blocked) {
  ResetMoveGrids();
  std::vector<uint16_t> reach, energyLeft;
  int expanded = 0;
  std::string disagreement;
  {
    BenchUnit b(GroundOf(blocked));
    b.unit.ComputeMoveRange();
    for (auto _ : state) {
      expanded = TextbookOnFilledGrid(b, reach, energyLeft);
      benchmark::DoNotOptimize(reach.data());
    }
    // The check: the same action left in every state, and so in every cell.
    const AgainstFill check(b.unit.MoveBuffers(), reach);
    state.counters["cells"] = check.cells;
    state.counters["fill_cells"] = check.fillCells;
    state.counters["states"] = check.states;
    state.counters["fill_states"] = check.fillStates;
    state.counters["expanded"] = expanded;
    state.counters["fill_stepped"] = check.fillStepped;
    disagreement = check.Disagreement("the benchmark's grid");
  }
  // On the benchmark's grids every cell leaves every axis free or none, where backing in or
  // sliding never leaves more than a step forward with its turns: so the same check once more
  // where they do, a body three cells wide among scattered obstacles, beside which cells leave
  // it only some axes (untimed).
  if (disagreement.empty()) {
    BenchUnit wide(Ground::Scattered, 6);
    wide.unit.ComputeMoveRange();
    TextbookOnFilledGrid(wide, reach, energyLeft);
    const AgainstFill check(wide.unit.MoveBuffers(), reach);
    state.counters["wide_body_states"] = check.states;
    disagreement = check.Disagreement("the wide body's grid");
  }
  if (!disagreement.empty()) state.SkipWithError(disagreement.c_str());
  ResetMoveGrids();
}

void BM_LandRangeTextbookDijkstraOpenGround(benchmark::State& state) { TextbookRange(state, false); }
void BM_LandRangeTextbookDijkstraEveryThirdCellBlocked(benchmark::State& state) { TextbookRange(state, true); }
BENCHMARK(BM_LandRangeTextbookDijkstraOpenGround)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LandRangeTextbookDijkstraEveryThirdCellBlocked)->Unit(benchmark::kMillisecond);

// For comparison with earlier figures (no target): the search this file set beside the fill
// before, Dijkstra over cells alone, with a binary heap of (action left, cell), over the same
// grid, with a step's action times the entered cell's factor along the axes the entered cell
// leaves free, from the same budget. It knows no facings, turns or backing, and keeps a float of
// what is left (not truncated to tenths), so it solves a smaller and different problem. Returns
// the cells reached.
[[gnu::noinline, gnu::aligned(64)]] int CellsOnlyDijkstra(const MoveBufferSet& b, int kind, const MoveStepCosts& costs,
                                                          float budget, std::vector<float>& left) {
  left.assign(kMoveGridCells, -1.0f);
  using Entry = std::pair<float, int>;  // action left, cell index
  std::priority_queue<Entry> heap;
  const int start = MoveCellIndex(kMoveGridCentre, kMoveGridCentre);
  left[static_cast<size_t>(start)] = budget;
  heap.push({budget, start});
  int reached = 0;
  while (!heap.empty()) {
    const auto [action, cell] = heap.top();
    heap.pop();
    if (action < left[static_cast<size_t>(cell)]) continue;  // an older, worse entry
    ++reached;
    const int column = cell / kMoveGridSide, row = cell % kMoveGridSide;
    for (int d = 0; d < kMoveDirections; ++d) {
      const int nc = column + MoveDirStep[d].column, nr = row + MoveDirStep[d].row;
      if (nc < 0 || nr < 0 || nc >= kMoveGridSide || nr >= kMoveGridSide) continue;
      if ((b.Fit(nc, nr) & MoveAxisBit[d]) == 0) continue;
      const float factor = MovementCostOfCell(kind, b.Terrain(nc, nr));
      if (factor == 0.0f || MovementCostBlocks(factor)) continue;
      const float next = action - ((d & 1) != 0 ? costs.diagonalAp : costs.straightAp) * factor;
      const int n = MoveCellIndex(nc, nr);
      if (next > 0.0f && next > left[static_cast<size_t>(n)]) {
        left[static_cast<size_t>(n)] = next;
        heap.push({next, n});
      }
    }
  }
  return reached;
}

void CellsOnlyRange(benchmark::State& state, bool blocked) {
  ResetMoveGrids();
  BenchUnit b(GroundOf(blocked));
  b.unit.ComputeMoveRange();
  const MoveBufferSet& buffers = b.unit.MoveBuffers();
  const MoveStepCosts costs = GroundStepCosts(*b.unit.state);
  const float budget = 10.0f * static_cast<float>(buffers.budget.actionPoints);
  std::vector<float> left;
  int reached = 0;
  for (auto _ : state) {
    reached = CellsOnlyDijkstra(buffers, b.tank.movementKind, costs, budget, left);
    benchmark::DoNotOptimize(left.data());
  }
  state.counters["cells"] = reached;
  if (reached == 0) state.SkipWithError("nothing reached");
  ResetMoveGrids();
}

void BM_LandRangeCellsOnlyDijkstraOpenGround(benchmark::State& state) { CellsOnlyRange(state, false); }
void BM_LandRangeCellsOnlyDijkstraEveryThirdCellBlocked(benchmark::State& state) { CellsOnlyRange(state, true); }
BENCHMARK(BM_LandRangeCellsOnlyDijkstraOpenGround)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LandRangeCellsOnlyDijkstraEveryThirdCellBlocked)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- the path among enemies

constexpr float kCentre = bench::kBenchMapCentre;
// The far cell: 30 cells along x and 10 against z, 10 diagonal and 20 straight steps, within
// the budget.
constexpr int32_t kFarX = 3 * 30;
constexpr int32_t kFarZ = -3 * 10;

// Squared distance of (x, z) from the segment from the origin to the far cell.
float SquaredDistanceFromTheWay(float x, float z) {
  const float lx = static_cast<float>(kFarX), lz = static_cast<float>(kFarZ);
  float t = (x * lx + z * lz) / (lx * lx + lz * lz);
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  const float dx = x - t * lx, dz = z - t * lz;
  return dx * dx + dz * dz;
}

// A tank in the middle of a flat road map, with `enemies` enemy tanks spread over its move
// window (within 145 units on each axis) but at least 70 units from its way to the far cell.
// Nobody has seen anybody yet, and every tank sees and fires 30 units: every cell of the path
// runs the whole detection, fire and sight tests against every enemy, and none of them halts
// it, so that the path is always the whole way. The tank's move range is filled once; null
// (with the benchmark skipped) when the scene cannot be made.
struct FarCellScene {
  explicit FarCellScene(int enemies) : field("units", false, "road", "Road") {
    field.tank().sight = 30;
    field.tank().rangeMax = 30;
    ResetMoveGrids();
    unit = dynamic_cast<UnitBase*>(bench::Battlefield::Make(0, kCentre, kCentre, 0));
    if (unit == nullptr) return;
    std::vector<Entity*> all{unit};
    for (int i = 0, placed = 0; placed < enemies && i < 100000; ++i) {
      const float a = static_cast<float>(i) * 2.3999632f;  // the golden angle: an even spread
      const float r = 20.0f + 185.0f * std::sqrt(static_cast<float>(i % 997) / 997.0f);
      const float x = r * std::cos(a), z = r * std::sin(a);
      if (std::fabs(x) > 145.0f || std::fabs(z) > 145.0f || SquaredDistanceFromTheWay(x, z) < 70.0f * 70.0f) continue;
      all.push_back(bench::Battlefield::Make(2 + placed % 2, kCentre + x, kCentre + z, placed % 8));
      ++placed;
    }
    for (Entity* e : all) e->state->seenMask = 0;
    placed = static_cast<int>(all.size()) - 1;
    EntityState& s = *unit->state;
    s.actionPoints = s.energy = 500;
    s.actionPointsPerMove = s.energyPerMove = 1;
    unit->UseSharedMoveBuffers();
    unit->ComputeMoveRange();
    x = unit->state->position[0] + kFarX;
    z = unit->state->position[2] + kFarZ;
  }
  ~FarCellScene() { ResetMoveGrids(); }
  // The path to the far cell through the fill there is; its steps in the counter `cells`, or the
  // benchmark skipped when there is none.
  bool Reached(benchmark::State& state) const {
    if (unit == nullptr) {
      state.SkipWithError("no tank");
      return false;
    }
    const std::unique_ptr<FRPath> path(unit->FindPath(x, z, 2));
    if (path == nullptr) {
      state.SkipWithError("the far cell is not reached");
      return false;
    }
    state.counters["cells"] = static_cast<double>(path->GetStepCount());
    state.counters["enemies"] = static_cast<double>(placed);
    return true;
  }

  bench::Battlefield field;
  UnitBase* unit = nullptr;
  int placed = 0;
  int32_t x = 0, z = 0;
};

// Reading the path out of a fill made before the loop: the path's own part of a search, not the
// search a player waits for (BM_LandPathSearchToAFarCell below). Target: at most 2 ms with 50
// enemies and with 200.
void BM_LandPathReadOutToAFarCell(benchmark::State& state) {
  const FarCellScene scene(static_cast<int>(state.range(0)));
  if (!scene.Reached(state)) return;
  for (auto _ : state) {
    const std::unique_ptr<FRPath> path(scene.unit->FindPath(scene.x, scene.z, 2));
    benchmark::DoNotOptimize(path.get());
  }
}
BENCHMARK(BM_LandPathReadOutToAFarCell)->Arg(0)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

// The search a player waits for when the tank is picked and sent to the far cell: the move range
// filled anew (the enemies' detection and fire tests of every cell in it) and the path read out.
// Target: at most 1 ms with 200 enemies.
void BM_LandPathSearchToAFarCell(benchmark::State& state) {
  const FarCellScene scene(static_cast<int>(state.range(0)));
  if (!scene.Reached(state)) return;
  for (auto _ : state) {
    scene.unit->ComputeMoveRange();
    const std::unique_ptr<FRPath> path(scene.unit->FindPath(scene.x, scene.z, 2));
    benchmark::DoNotOptimize(path.get());
  }
}
BENCHMARK(BM_LandPathSearchToAFarCell)->Arg(0)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- one frame of 300 units

uint32_t& BenchTick() {
  static uint32_t tick = 1000;
  return tick;
}

// 300 tanks in 15 rows of 20, 24 units apart, of players 0 and 2 by turns. The first 100 tanks
// of player 0 drive 60 cells east and back, and the last 30 of player 2 fire at the tank of
// player 0 beside them; whoever has finished is sent again (outside the timing), with full
// points and health.
class ThreeHundredTanks {
 public:
  ThreeHundredTanks() : field_("units", false, "road", "Road") {
    platform::SetTickCountSource([] { return BenchTick(); });
    StartGameClock(0.0f);
    GetFrameState().ReadFrameClocks();
    for (int i = 0; i < 300; ++i) {
      const int column = i % 20, row = i / 20;
      const float x = kCentre - 240.0f + 24.0f * static_cast<float>(column);
      const float z = kCentre - 180.0f + 24.0f * static_cast<float>(row);
      auto* unit = dynamic_cast<UnitBase*>(bench::Battlefield::Make(i % 2 == 0 ? 0 : 2, x, z, 0));
      if (unit == nullptr) continue;
      (i % 2 == 0 ? own_ : enemy_).push_back(unit);
    }
    if (!Complete()) return;
    movers_.assign(own_.begin(), own_.begin() + 100);
    for (size_t k = 120; k < 150; ++k) attackers_.push_back({enemy_[k], own_[k]});
    Refresh();
  }
  ~ThreeHundredTanks() { platform::SetTickCountSource(nullptr); }

  bool Complete() const { return own_.size() == 150 && enemy_.size() == 150; }

  // One frame of 20 ms.
  void Frame() {
    BenchTick() += 20;
    GetFrameState().ReadFrameClocks();
    const float now = GetFrameState().GameTime();
    RunEntityPass(now);
    GetBulletList().Update(now);
  }
  // How many move and attack now.
  int Moving() const {
    int n = 0;
    for (const UnitBase* u : movers_) n += u->IsMoving() ? 1 : 0;
    return n;
  }
  int Attacking() const {
    int n = 0;
    for (const Attack& a : attackers_) n += a.attacker->IsAttacking() ? 1 : 0;
    return n;
  }
  // Sends every idle mover off again and lets every idle attacker fire again.
  void Refresh() {
    const float now = GetFrameState().GameTime();
    for (UnitBase* u : movers_) {
      if ((u->state->flags & kStateBusy) != 0) continue;
      u->RestoreFull();
      const bool east = (u->state->position[0] - static_cast<int32_t>(kCentre)) < 0;
      const uint32_t facing = east ? 0 : 4;
      FRPath path;
      path.steps[0] = FRPath::MakeStep(FRPath::kStepTurn, 0, facing, 0);
      path.steps[1] = FRPath::MakeStep(FRPath::kStepRun, 60, facing, 0);
      path.SetStepCount(60);
      path.SetActionPointsTotal(u->state->actionPoints / 2);
      path.SetEnergyTotal(u->state->energy / 2);
      u->StartPathMovement(now, &path, kNoEntity);
    }
    for (const Attack& a : attackers_) {
      a.target->RestoreFull();
      if ((a.attacker->state->flags & kStateBusy) != 0) continue;
      a.attacker->RestoreFull();
      GetGameServer().AttackUnit(a.attacker, a.target, nullptr);
    }
  }

 private:
  struct Attack {
    UnitBase* attacker;
    UnitBase* target;
  };
  bench::Battlefield field_;
  std::vector<UnitBase*> own_, enemy_, movers_;
  std::vector<Attack> attackers_;
};

void BM_EntityPassOf300Units(benchmark::State& state) {
  ThreeHundredTanks tanks;
  if (!tanks.Complete()) {
    state.SkipWithError("the tanks were not made");
    return;
  }
  tanks.Frame();
  long moving = 0, attacking = 0;
  for (auto _ : state) {
    tanks.Frame();
    const int m = tanks.Moving(), a = tanks.Attacking();
    moving += m;
    attacking += a;
    if (m < 100 || a < 30) {
      state.PauseTiming();
      tanks.Refresh();
      state.ResumeTiming();
    }
  }
  const auto frames = static_cast<double>(state.iterations());
  state.counters["moving"] = static_cast<double>(moving) / frames;
  state.counters["attacking"] = static_cast<double>(attacking) / frames;
}
BENCHMARK(BM_EntityPassOf300Units)->Unit(benchmark::kMicrosecond);

// One frame of 1,000 rockets in flight, half on the rocket vehicles' profile (1:1:0:0) and half
// on the big rocket's (20:20:60:0), spread over their phases. Target: at most 0.5 ms of CPU per
// frame, with no heap allocation in the frame.
void BM_RocketsInFlight(benchmark::State& state) {
  constexpr int kRockets = 1000;
  constexpr float kFlight = 1.0e6f;  // they stay in flight for the whole run
  std::vector<std::unique_ptr<UnitRocket>> rockets;
  for (int i = 0; i < kRockets; ++i) {
    auto rocket = std::make_unique<UnitRocket>();
    const float x = static_cast<float>(i % 40) * 10.0f;
    const float z = static_cast<float>(i / 40) * 10.0f;
    if (i % 2 == 0) {
      rocket->Launch(Vector3(x, 50.0f, z), Vector3(1.0f, 0.4f, 0.0f), 15.0f, 0.5f, Vector3(x + 300.0f, 40.0f, z),
                     kFlight, 1, 1, 0, 0, 2.0f);
    } else {
      rocket->Launch(Vector3(x, 50.0f, z), Vector3(0.0f, 1.0f, 0.0f), 55.0f, 0.5f, Vector3(x - 200.0f, 40.0f, z),
                     kFlight, 20, 20, 60, 0, 100.0f);
    }
    rocket->Update(0.0f);
    rockets.push_back(std::move(rocket));
  }
  float t = 0.0f;
  long allocations = 0;
  for (auto _ : state) {
    t += 0.02f;
    const long before = heapAllocations.load(std::memory_order_relaxed);
    for (const auto& rocket : rockets) rocket->Update(t);
    allocations += heapAllocations.load(std::memory_order_relaxed) - before;
  }
  state.counters["allocations"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RocketsInFlight)->Unit(benchmark::kMicrosecond);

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
      for (int r = 0; r < kMoveGridSide; ++r) buffers.SetTerrain(c, r, static_cast<int>(TerrainClass::Road), 0);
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

// ---------------------------------------------------------------- soldiers, aircraft and ships
// One frame of the entity pass over 50 idle soldiers wearing the soldier's model with its eight
// animations and 30 aircraft hovering at their flight height (target 0.5 ms), and the exit
// search of a ship template in the middle of 300 ships, all of them in the world grid's free
// list (target 0.5 ms).

namespace kvz_kinds_bench {

using namespace kvz;

// A template of the battlefield's world beside its tank: a copy of the tank's figures with the
// class, type code and movement kind of another kind.
UnitTemplate& AddKind(bench::Battlefield& field, const char* name, const char* className, int32_t typeCode,
                      MoveKind kind, int32_t unitType) {
  UnitTemplate* t = AddTemplate(kCategoryUnit, name, std::string("data\\bench\\") + name);
  const UnitTemplate& tank = field.tank();
  t->className = className;
  t->typeCode = typeCode;
  t->movementKind = static_cast<int>(kind);
  t->unitType = unitType;
  t->loadState = kTemplateLoaded;
  t->footprint = std::make_unique<UnitProjection>();
  t->footprint->width = tank.footprint->width;
  t->footprint->depth = tank.footprint->depth;
  t->footprint->height = tank.footprint->height;
  t->footprint->extent = tank.footprint->extent;
  t->sight = tank.sight;
  t->health = tank.health;
  t->armorBase = tank.armorBase;
  t->rangeMax = tank.rangeMax;
  return *t;
}

Entity* MakeOf(const char* name, int player, float x, float z) {
  EntityCreateInfo info;
  info.templateName = name;
  info.owner = player;
  info.x = static_cast<int32_t>(x);
  info.z = static_cast<int32_t>(z);
  info.height = -1;
  return GetGameServer().CreateEntity(info);
}

void BM_FrameOfSoldiersAndHoveringAircraft(benchmark::State& state) {
  bench::Battlefield field("kinds", false, "road", "Road");
  UnitTemplate& soldier =
      AddKind(field, "benchsoldier", "UnitLightInfantry", kTypeLightInfantry, MoveKind::Infantry, kLightGroundUnit);
  AddKind(field, "benchjet", "UnitCrux", kTypeCrux, MoveKind::Air, kAirUnit);
  // The soldiers wear the soldier's model, and play its idle animations as in a mission.
  const datakit::SampleModel model = datakit::SoldierModel(soldier.folder);
  if (!datakit::WriteGameFiles(platform::WorkingDirectory(), model.files)) {
    state.SkipWithError("the soldier's model could not be written");
    return;
  }
  soldier.stateAnimations.push_back(GetEntityServices().LoadAnimation(model.folder.c_str(), model.aniName.c_str()));
  platform::SetTickCountSource([] { return BenchTick(); });
  StartGameClock(0.0f);
  GetFrameState().ReadFrameClocks();
  int soldiers = 0, hovering = 0;
  for (int i = 0; i < 80; ++i) {
    const float x = kCentre - 240.0f + 48.0f * static_cast<float>(i % 10);
    const float z = kCentre - 192.0f + 48.0f * static_cast<float>(i / 10);
    Entity* e = MakeOf(i < 50 ? "benchsoldier" : "benchjet", i % 2 == 0 ? 0 : 2, x, z);
    const auto* man = dynamic_cast<InfantryUnit*>(e);
    if (man != nullptr && man->state->model != nullptr && man->idle_animations[0] != nullptr) ++soldiers;
    if (IsAirborneAirUnit(e)) ++hovering;
  }
  if (soldiers != 50 || hovering != 30) {
    platform::SetTickCountSource(nullptr);
    ConstAnim::release(ConstAnim::kMission);
    state.SkipWithError("the soldiers with their model and the aircraft were not made");
    return;
  }
  for (auto _ : state) {
    BenchTick() += 20;
    GetFrameState().ReadFrameClocks();
    RunEntityPass(GetFrameState().GameTime());
  }
  platform::SetTickCountSource(nullptr);
  DeleteAllEntities();
  ConstAnim::release(ConstAnim::kMission);
}
BENCHMARK(BM_FrameOfSoldiersAndHoveringAircraft)->Unit(benchmark::kMicrosecond);

void BM_WaterExitSearchAmong300Ships(benchmark::State& state) {
  bench::Battlefield field("sea", false, "sea", "DeepWater");
  UnitTemplate& ship = AddKind(field, "benchship", "UnitSpider", kTypeSpider, MoveKind::Water, kWaterUnit);
  // 20 rows of 15 ships 48 units apart round the middle, where the search runs.
  for (int i = 0; i < 300; ++i) {
    MakeOf("benchship", i % 4, kCentre - 336.0f + 48.0f * static_cast<float>(i % 15),
           kCentre - 456.0f + 48.0f * static_cast<float>(i / 15));
  }
  const Grid* grid = RunningWorldGrid();
  const size_t free = grid != nullptr ? grid->free_entities().size() : 0;
  if (free < 300) {
    state.SkipWithError("the ships are not in the free list");
    return;
  }
  const auto x = static_cast<int32_t>(kCentre) + 24, z = static_cast<int32_t>(kCentre) + 24;
  for (auto _ : state) {
    WaterUnit unit;
    unit.ComputeExits(x, z, &ship, 60.0f);
    benchmark::DoNotOptimize(GetExitGrid().cells[0]);
  }
  state.counters["free_entities"] = static_cast<double>(free);
}
BENCHMARK(BM_WaterExitSearchAmong300Ships)->Unit(benchmark::kMicrosecond);

}  // namespace kvz_kinds_bench

// ---------------------------------------------------------------- attack frames
// One frame of 100 units in the middle of an attack, each turning its model's nodes from the
// attack pose: 25 charge tanks (rotor, four arms), 25 heavy tanks with a gatling and a launcher,
// 25 destroyers (towers, radar) and 25 cruisers (four towers), the heap allocations of the frame
// counted. Target: at most 0.3 ms of CPU per frame, with no heap allocation in the frame.
#include "datakit/warship_models.h"
#include "entities/attack_payload.h"
#include "entities/entity_class_table.h"
#include "render/const_anim.h"

namespace {

using namespace kvz;

void BM_AttackFramesOf100Units(benchmark::State& state) {
  bench::Battlefield field("attackframes", false);
  struct Kind {
    const char* name;
    const char* className;
    int32_t unitType;
    datakit::SampleModel model;
  };
  const Kind kinds[] = {
      {"b_trogos", "UnitTrogos", kHeavyGroundUnit, datakit::TrogosModel("data\\bench\\trogos")},
      {"b_samurai", "UnitSamurai", kHeavyGroundUnit, datakit::SamuraiModel("data\\bench\\samurai")},
      {"b_wrecker", "UnitWrecker", kWaterUnit, datakit::WreckerModel("data\\bench\\wrecker")},
      {"b_zenit", "UnitZenit", kWaterUnit, datakit::ZenitModel("data\\bench\\zenit")},
  };
  std::vector<UnitBase*> units;
  for (const Kind& k : kinds) {
    if (!datakit::WriteGameFiles(platform::WorkingDirectory(), k.model.files)) break;
    UnitTemplate* t = bench::Battlefield::TrackedTemplate(k.name, k.model.folder.c_str(), k.className,
                                                          FindEntityClass(k.className)->typeCode);
    t->health = 300;
    t->unitType = k.unitType;
    t->stateAnimations.assign(1, ConstAnim::get_mission(k.model.folder.c_str(), k.model.aniName.c_str()));
    if (t->stateAnimations.front() == nullptr) break;
    for (int i = 0; i < 25; ++i) {
      const int n = static_cast<int>(units.size());
      EntityCreateInfo info;
      info.templateName = k.name;
      info.owner = 0;
      info.x = static_cast<int32_t>(kCentre) - 300 + (n % 10) * 60;
      info.z = static_cast<int32_t>(kCentre) - 300 + (n / 10) * 60;
      auto* unit = dynamic_cast<UnitBase*>(GetGameServer().CreateEntity(info));
      if (unit == nullptr) break;
      unit->InitModels();
      units.push_back(unit);
    }
  }
  Entity* target = bench::Battlefield::Make(2, kCentre, kCentre + 400.0f, 0);
  if (units.size() != 100 || target == nullptr) {
    state.SkipWithError("the attackers were not made");
    return;
  }
  for (UnitBase* unit : units) {
    AttackPayload p;
    p.flightTime = 1.0f;
    p.attacker = unit->Id();
    p.attackKind = 1;
    const std::vector<uint8_t> bytes = EncodeAttackPayload(p);
    auto* shot = new Bullet();
    shot->Deserialize(bytes.data(), bytes.size());
    unit->StartAttack(shot, target);
    // The warships and the tank aim for as long as the run lasts; the charge tank sets its own.
    unit->state->attack_aim_time = 1.0e6f;
    unit->Update(0.0f);
    unit->Update(5.0f);  // into the aim phase, past the charge tank's beams
  }
  // One untimed round of the frames the run repeats, so that what the first frames set up once
  // is not counted.
  for (int frame = 0; frame < 100; ++frame) {
    for (UnitBase* unit : units) unit->Update(5.0f + 0.02f * static_cast<float>(frame));
  }
  long allocations = 0;
  int frame = 0;
  for (auto _ : state) {
    const float t = 5.0f + 0.02f * static_cast<float>(frame++ % 100);
    const long before = heapAllocations.load(std::memory_order_relaxed);
    for (UnitBase* unit : units) unit->Update(t);
    allocations += heapAllocations.load(std::memory_order_relaxed) - before;
  }
  state.counters["allocations"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
  long attacking = 0;
  for (UnitBase* unit : units) attacking += unit->IsAttacking() ? 1 : 0;
  state.counters["attacking"] = static_cast<double>(attacking);
  DeleteAllEntities();
  ConstAnim::release(ConstAnim::kMission);
}
BENCHMARK(BM_AttackFramesOf100Units)->Unit(benchmark::kMicrosecond);

// One frame of 250 builder drones of one headquarters in flight to 25 sites spread over the
// map, so slowly that they stay on their way for the whole run: each follows its path, looks
// its site and its headquarters up, turns and takes its new place. Target: at most 0.2 ms of CPU
// per frame, with no heap allocation in the frame.
void BM_FrameOf250DronesInFlight(benchmark::State& state) {
  bench::Battlefield field("drones", true);
  for (const char* name : {"benchhq", "benchsite"}) {
    UnitTemplate* t = AddTemplate(kCategoryBuilding, name, std::string("data\\bench\\") + name);
    t->className = name == std::string("benchhq") ? "BHQEconomyMode" : "BPowerPlant";
    t->typeCode = GetTypeCodeByClassName(t->className);
    t->loadState = kTemplateLoaded;
  }
  UnitTemplate* drone = AddTemplate(kCategoryUnit, "Creator", "data\\bench\\creator");
  drone->className = "UnitCreator";
  drone->typeCode = kTypeCreator;
  drone->loadState = kTemplateLoaded;
  drone->speed = 0.001f;
  auto* hq = dynamic_cast<BHQEconomyMode*>(bench::Battlefield::Create("benchhq", 0, 600, 600));
  std::vector<BuildingBase*> sites;
  for (int i = 0; i < 25; ++i) {
    auto* site = dynamic_cast<BuildingBase*>(bench::Battlefield::Create("benchsite", 0, 200 + (i % 5) * 160, 200 + (i / 5) * 160));
    if (site == nullptr) {
      state.SkipWithError("no site");
      return;
    }
    site->work.buildingState = kBuildingConstructing;  // made as a working building
    sites.push_back(site);
  }
  std::vector<UnitCreator*> drones;
  for (int i = 0; i < 250; ++i) {
    drones.push_back(dynamic_cast<UnitCreator*>(bench::Battlefield::Create("Creator", 0, 600, 600)));
  }
  if (hq == nullptr || hq->freeCreators.size() != drones.size()) {
    state.SkipWithError("the headquarters has not 250 drones");
    return;
  }
  for (size_t i = 0; i < drones.size(); ++i) {
    hq->workingCreatorIds.push_back(drones[i]->Id());
    drones[i]->SetTarget(sites[i % sites.size()]->Id());
  }
  hq->freeCreators.clear();
  float t = 0.0f;
  long allocations = 0;
  for (auto _ : state) {
    t += 0.02f;
    const long before = heapAllocations.load(std::memory_order_relaxed);
    for (UnitCreator* d : drones) d->Update(t);
    allocations += heapAllocations.load(std::memory_order_relaxed) - before;
  }
  long flying = 0;
  for (const UnitCreator* d : drones) flying += d->IsFlying() ? 1 : 0;
  if (flying != static_cast<long>(drones.size())) state.SkipWithError("drones arrived during the run");
  state.counters["allocations"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FrameOf250DronesInFlight)->Unit(benchmark::kMicrosecond);

}  // namespace

// ---------------------------------------------------------------- the service vehicle
// The Ant's arm pose search on the demo model toward a point it cannot reach, so that it runs
// all of its 1,000 iterations of four poses; and the Ant's service list among 768 candidates
// (allied tanks in its 303-unit square, every one damaged, 60 of them within the reach).
// Targets: the pose search at most 2 ms of CPU per service, the list at most 0.5 ms. The pose
// search, CPU medians of five on one pinned core at load 13 to 25: 0.44 to 0.56 ms (before 2.0 to
// 2.85).
#include "datakit/ant_model.h"
#include "entities/entity_panels.h"
#include "entities/mesh_entity.h"
#include "units/classes/unit_ant.h"

namespace {

using namespace kvz;

UnitAnt* MakeBenchAnt(bool withModel) {
  UnitTemplate* t = bench::Battlefield::TrackedTemplate("b_ant", "data\\bench\\ant", "UnitAnt", kTypeAnt);
  t->unitType = kLightGroundUnit;
  if (withModel) {
    const datakit::SampleModel model = datakit::AntModel("data\\bench\\ant");
    if (!datakit::WriteGameFiles(platform::WorkingDirectory(), model.files)) return nullptr;
    t->stateAnimations.assign(1, ConstAnim::get_mission(model.folder.c_str(), model.aniName.c_str()));
    if (t->stateAnimations.front() == nullptr) return nullptr;
  }
  auto* ant = dynamic_cast<UnitAnt*>(bench::Battlefield::Create("b_ant", 0, static_cast<int32_t>(kCentre),
                                                                static_cast<int32_t>(kCentre)));
  if (ant == nullptr) return nullptr;
  ant->InitModels();
  ant->state->actionPoints = 100;
  ant->state->energy = ant->state->maxEnergy = 1000;
  return ant;
}

void BM_AntPoseSearchThatDoesNotConverge(benchmark::State& state) {
  // Every model-wearing entity has its node overrides: without them a pose would turn no node,
  // the arm's tip would never move and the search would time an idle loop.
  {
    bench::Battlefield field("antpose", false);
    UnitAnt* ant = MakeBenchAnt(true);
    if (ant == nullptr || ant->armNodes[5] < 0 || ant->state->nodeMatrixOverrides == nullptr) {
      state.SkipWithError("the service vehicle was not made with its model's node overrides");
    } else {
      const Vector3 unreachable(kCentre, ant->state->floatPosition[1] + 200.0f, kCentre + 30.0f);
      float miss = 0.0f;
      bool posed = false;
      for (auto _ : state) {
        float yaw = 0.0f;
        float arm1 = ant->restAngles[0];
        float arm = ant->restAngles[1];
        miss = ant->SearchArmPose(unreachable, yaw, arm1, arm);
        posed = yaw != 0.0f || arm1 != ant->restAngles[0] || arm != ant->restAngles[1];
        benchmark::DoNotOptimize(miss);
      }
      state.counters["miss"] = static_cast<double>(miss);
      if (!posed) state.SkipWithError("the search never moved the arm");
    }
    DeleteAllEntities();
    ConstAnim::release(ConstAnim::kMission);
  }
}
BENCHMARK(BM_AntPoseSearchThatDoesNotConverge)->Unit(benchmark::kMillisecond);

void BM_AntServiceListOf768Candidates(benchmark::State& state) {
  bench::Battlefield field("antlist", false);
  UnitAnt* ant = MakeBenchAnt(false);
  if (ant == nullptr) {
    state.SkipWithError("the service vehicle was not made");
    return;
  }
  // 768 tanks on a 28 x 28 lattice of 11-unit steps round the Ant (fewer than 784 cells, the
  // Ant's own left out).
  int made = 0;
  for (int row = 0; row < 28 && made < 768; ++row) {
    for (int column = 0; column < 28 && made < 768; ++column) {
      const float x = kCentre - 148.0f + 11.0f * static_cast<float>(column);
      const float z = kCentre - 148.0f + 11.0f * static_cast<float>(row);
      Entity* tank = bench::Battlefield::Make(1, x, z, 0);
      if (tank == nullptr) break;
      tank->state->health = tank->state->maxHealth / 2;
      ++made;
    }
  }
  if (made != 768) {
    state.SkipWithError("the candidates were not made");
    return;
  }
  for (auto _ : state) {
    ant->CollectServiceTargets();
    benchmark::DoNotOptimize(ant->service_list->count());
  }
  state.counters["listed"] = static_cast<double>(ant->service_list->count());
  DeleteAllEntities();
}
BENCHMARK(BM_AntServiceListOf768Candidates)->Unit(benchmark::kMicrosecond);

}  // namespace
