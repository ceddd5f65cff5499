// The plain fill of a kind that charges step x factor, and the computer player's search with it
// (reverse steps paying their turns, no marks), work out the ways out of a cell side by side; a
// kind that does not say so takes them one by one. Over seeded random grids (terrain of
// every class and slope, axes cut at random, every start facing, budgets running out in action
// or in energy, with and without a reserve), open road and every third cell deep water, both
// must leave every byte of the buffers the same: reach, energy, flags, marks and queue links.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <cstring>
#include <memory>
#include <random>

#include "game/move_buffers.h"
#include "game/movement_cost.h"
#include "units/fill_test_kind.h"
#include "units/move_fill.h"
#include "units/move_grid.h"

namespace kvz::test {
namespace {

template <bool kSideBySide>
using ProductKind = FillTestKind<kSideBySide>;

enum class Ground { Random, Road, EveryThirdDeepWater };

struct LanesCase {
  uint32_t seed;
  Ground ground;
  int road;  // share of road cells in 256ths (random ground)
  int cut;   // share of cells whose axes are cut at random, in 256ths
  int apPerMove;
  int energyPerMove;
  uint16_t action;
  uint16_t energy;
  bool reserve;
};

template <bool kSideBySide, template <typename> class MoveFillBuild = MoveFill>
void Fill(const LanesCase& c, MoveBufferSet& b, bool search) {
  ClearMoveBuffers(b);
  std::mt19937 random(c.seed);
  for (int i = 0; i < kMoveGridCells; ++i) {
    const uint32_t r = random();
    uint8_t terrain = static_cast<uint8_t>(TerrainClass::Road);
    if (c.ground == Ground::Random && static_cast<int>(r & 0xFF) >= c.road) {
      terrain = static_cast<uint8_t>(((r >> 8) % kTerrainClassCount) | (((r >> 12) % kSlopeClassCount) << 4));
    } else if (c.ground == Ground::EveryThirdDeepWater && i % 3 == 0) {
      terrain = static_cast<uint8_t>(TerrainClass::DeepWater);
    }
    b.move_terrain[i] = terrain;
    if (static_cast<int>((r >> 16) & 0xFF) < c.cut) b.move_fit[i] = static_cast<uint8_t>((r >> 24) & kAllAxes);
  }
  const int facing = static_cast<int>(random() % kMoveDirections);
  b.Fit(kMoveGridCentre, kMoveGridCentre) |= MoveAxisBit[facing];
  b.Terrain(kMoveGridCentre, kMoveGridCentre) = static_cast<uint8_t>(TerrainClass::Road);
  EntityState s;
  s.actionPointsPerMove = c.apPerMove;
  s.energyPerMove = c.energyPerMove;
  MoveStepCosts costs = GroundStepCosts(s);
  if (search) {
    costs.reverseAddsTurns = true;
    costs.writeMarks = false;
  }
  ProductKind<kSideBySide> kind(b, static_cast<int>(MoveKind::Chain));
  MoveFillBuild<ProductKind<kSideBySide>> fill(kind, b, costs, c.reserve);
  fill.Start(facing, c.action, c.energy);
  fill.Run();
}

// The 120 seeded cases, each filled by `fillBoth(case, first, second, search)` into two buffer sets
// for the player's fill and the search, which must then hold the same bytes.
template <typename FillBoth>
void ExpectEveryCaseAlike(FillBoth&& fillBoth) {
  auto one = std::make_unique<MoveBufferSet>();
  auto other = std::make_unique<MoveBufferSet>();
  std::mt19937 pick(11);
  int reachedFar = 0, expandedEveryAxis = 0, expandedSomeAxes = 0;
  for (uint32_t seed = 1; seed <= 120; ++seed) {
    const auto ground = static_cast<Ground>(seed % 3);
    const LanesCase c{seed,
                      ground,
                      static_cast<int>(pick() % 257),
                      static_cast<int>(pick() % 100),
                      1 + static_cast<int>(pick() % 3),
                      1 + static_cast<int>(pick() % 3),
                      static_cast<uint16_t>(300 + pick() % 1100),
                      static_cast<uint16_t>(300 + pick() % 1100),
                      (pick() & 1) != 0};
    for (const bool search : {true, false}) {
      fillBoth(c, *one, *other, search);
      ASSERT_EQ(std::memcmp(one.get(), other.get(), sizeof(MoveBufferSet)), 0) << "seed " << seed << " search " << search;
    }
    int reached = 0;
    for (const MoveGridCell& cell : one->move_cells) {
      reached += std::any_of(std::begin(cell.ap_reach), std::end(cell.ap_reach), [](uint16_t a) { return a != 0; });
    }
    reachedFar += reached > 300;
    // Entries expanded (taken, and entered with their own facing) in cells that hold every axis
    // and in cells that lack some: the side-by-side steps build each kind of cell on its own.
    for (int i = 0; i < kMoveGridCells; ++i) {
      const MoveGridCell& cell = one->move_cells[i];
      for (int k = 0; k < kMoveDirections; ++k) {
        if (cell.State(k) != kMoveEntryExpanded || cell.EnteredWith(k) != k) continue;
        ++((one->move_fit[i] & kAllAxes) == kAllAxes ? expandedEveryAxis : expandedSomeAxes);
      }
    }
  }
  // Most grids must reach far for the comparison to pin much, through both kinds of cell.
  EXPECT_GE(reachedFar, 50) << reachedFar;
  EXPECT_GE(expandedEveryAxis, 40000) << expandedEveryAxis;
  EXPECT_GE(expandedSomeAxes, 10000) << expandedSomeAxes;
}

TEST(MoveFillLanesTest, SideBySideStepsLeaveEveryByteAsStepsOneByOne) {
  ExpectEveryCaseAlike([](const LanesCase& c, MoveBufferSet& one, MoveBufferSet& lanes, bool search) {
    Fill<false>(c, one, search);
    Fill<true>(c, lanes, search);
  });
}

// The fill built for AVX2 (eight lanes at once, three-operand instructions) against the SSE build,
// side by side and one by one, where the processor can run it.
TEST(MoveFillLanesTest, TheAvx2BuildLeavesEveryByteAsTheSseBuild) {
#if defined(KVZ_MOVE_FILL_AVX2)
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2";
  ExpectEveryCaseAlike([](const LanesCase& c, MoveBufferSet& sse, MoveBufferSet& wide, bool search) {
    Fill<true, MoveFill>(c, sse, search);
    Fill<true, MoveFillAvx2>(c, wide, search);
  });
  ExpectEveryCaseAlike([](const LanesCase& c, MoveBufferSet& sse, MoveBufferSet& wide, bool search) {
    Fill<false, MoveFill>(c, sse, search);
    Fill<false, MoveFillAvx2>(c, wide, search);
  });
#else
  GTEST_SKIP() << "the fill has no AVX2 build here";
#endif
}

}  // namespace
}  // namespace kvz::test
