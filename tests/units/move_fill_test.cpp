// The flood fill of the move grids to the bit: on seeded random grids (terrain of every class and
// slope, axes cut at random, every start facing, budgets that run out in action or in energy),
// the player's fill with and without a reserve, the computer player's search run in slices, and
// the flags of the air kind's steps, every cell's reach, energy, flags (state, facing entered
// with, direction entered by, not-entered mark) and queue links are digested; and the land
// unit's whole range (terrain, obstacle pass through a body of three cells, fill) the same way.
// The digests are those of the fill as it was first written: they pin which of several equally
// good ways into a cell is kept, which the paths, the painted range and the stored simulation
// outputs depend on. A faster fill must keep them.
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
#include "units/land_world.h"
#include "units/move_fill.h"
#include "units/move_grid.h"
#include "world/grid_fixture.h"

namespace kvz::test {
namespace {

// FNV-1a over bytes.
uint64_t Digest(const void* data, size_t size, uint64_t h = 1469598103934665603ull) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// Cells reached with some facing: every case must reach far, or its digest would pin little.
int ReachedCells(const MoveBufferSet& b) {
  int n = 0;
  for (const MoveGridCell& cell : b.move_cells) {
    n += std::any_of(std::begin(cell.ap_reach), std::end(cell.ap_reach), [](uint16_t a) { return a != 0; });
  }
  return n;
}

// Each cell's fields in the order the digests were first taken in, when a cell was one record of
// flags, reaches, energy, run counts and links (66 bytes, no padding).
uint64_t DigestOfCells(const MoveBufferSet& b, uint64_t h) {
  for (int i = 0; i < kMoveGridCells; ++i) {
    const MoveGridCell& cell = b.move_cells[i];
    h = Digest(cell.flags, sizeof cell.flags, h);
    h = Digest(cell.ap_reach, sizeof cell.ap_reach, h);
    h = Digest(cell.energy_reach, sizeof cell.energy_reach, h);
    h = Digest(&b.move_direction_bits[i], sizeof b.move_direction_bits[i], h);
    h = Digest(cell.fill_a, sizeof cell.fill_a, h);
    h = Digest(cell.fill_b, sizeof cell.fill_b, h);
  }
  return h;
}

uint64_t DigestOfFill(const MoveBufferSet& b) {
  uint64_t h = DigestOfCells(b, 1469598103934665603ull);
  h = Digest(b.move_fit, sizeof b.move_fit, h);
  return Digest(b.move_terrain, sizeof b.move_terrain, h);
}

// The general path, one step at a time: the yardstick the land kind's fast path is held to.
using GroundKind = FillTestKind<false>;

struct FillCase {
  uint32_t seed;
  // Share of road cells in 256ths; the rest take any terrain class and slope.
  int road;
  // Share of cells whose axes are cut at random, in 256ths.
  int cut;
  int apPerMove;
  int energyPerMove;
  uint16_t action;  // tenths
  uint16_t energy;
  bool reserve;
  bool computerSearch;  // reverse steps pay their turns, no marks, run 7 rounds at a time
  bool airSteps;        // forward steps compare unrounded and pay their turns in energy
  uint64_t digest;
};

uint64_t RunFill(const FillCase& c, int& reached) {
  auto buffers = std::make_unique<MoveBufferSet>();
  ClearMoveBuffers(*buffers);
  std::mt19937 random(c.seed);
  for (int i = 0; i < kMoveGridCells; ++i) {
    const uint32_t r = random();
    buffers->move_terrain[i] = static_cast<int>(r & 0xFF) < c.road
                                   ? static_cast<uint8_t>(TerrainClass::Road)
                                   : static_cast<uint8_t>(((r >> 8) % kTerrainClassCount) | (((r >> 12) % kSlopeClassCount) << 4));
    if (static_cast<int>((r >> 16) & 0xFF) < c.cut) buffers->move_fit[i] = static_cast<uint8_t>((r >> 24) & kAllAxes);
  }
  const int facing = static_cast<int>(random() % kMoveDirections);
  buffers->Fit(kMoveGridCentre, kMoveGridCentre) |= MoveAxisBit[facing];
  buffers->Terrain(kMoveGridCentre, kMoveGridCentre) = static_cast<uint8_t>(TerrainClass::Road);

  EntityState s;
  s.actionPointsPerMove = c.apPerMove;
  s.energyPerMove = c.energyPerMove;
  MoveStepCosts costs = GroundStepCosts(s);
  costs.reverseAddsTurns = c.computerSearch;
  costs.writeMarks = !c.computerSearch;
  costs.forwardComparesExact = c.airSteps;
  costs.energyPaysTurns = c.airSteps;
  GroundKind kind(*buffers, static_cast<int>(MoveKind::Chain));
  MoveQueues queues;
  MoveFill<GroundKind> fill(kind, *buffers, costs, c.reserve, c.computerSearch ? &queues : nullptr);
  fill.Start(facing, c.action, c.energy);
  if (c.computerSearch) {
    for (int slices = 0; slices < 100000; ++slices) {
      // A new fill over the same grid and queues goes on where the last one stopped.
      MoveFill<GroundKind> slice(kind, *buffers, costs, false, &queues);
      if (!slice.Run(7)) break;
    }
  } else {
    fill.Run();
  }
  reached = ReachedCells(*buffers);
  return DigestOfFill(*buffers);
}

TEST(MoveFillTest, EveryCellOfRandomGridsAsTheFillFirstLeftIt) {
  const FillCase cases[] = {
      {1, 256, 0, 1, 1, 1350, 1350, false, false, false, 5097135163872310349uLL},
      {2, 200, 0, 1, 1, 1350, 1350, true, false, false, 7962152158083541357uLL},
      {3, 160, 30, 1, 1, 1350, 1350, false, false, false, 9771110412514976767uLL},
      {4, 100, 60, 2, 1, 1350, 1350, true, false, false, 3288334936509735059uLL},
      {5, 220, 20, 1, 2, 1350, 400, false, false, false, 1278779983851381831uLL},
      {6, 180, 40, 1, 1, 600, 1350, false, false, false, 15596174648571462735uLL},
      {7, 230, 10, 1, 1, 1350, 1350, false, true, false, 7833984330875270494uLL},
      {8, 150, 50, 1, 1, 1350, 1350, false, true, false, 9990951353617320172uLL},
      {9, 210, 25, 1, 1, 1350, 1350, false, false, true, 13975548331334412425uLL},
      {10, 120, 80, 1, 1, 1350, 900, true, false, false, 9361185165728713849uLL},
  };
  for (const FillCase& c : cases) {
    int reached = 0;
    EXPECT_EQ(RunFill(c, reached), c.digest) << "seed " << c.seed;
    EXPECT_GT(reached, 300) << "seed " << c.seed;
  }
}

class LandRangeDigestTest : public LandWorldTest {};

// The land unit's range, the terrain painted at random, a body of three cells a side (its
// obstacle pass cuts axes round every blocking cell), in every facing, with the full and the
// short budget.
TEST_F(LandRangeDigestTest, TheWholeRangeOfRandomGridsAsTheFillFirstLeftIt) {
  SetFootprint(&tank_, 9, 9, 9, 9, 4);
  struct Case {
    uint32_t seed;
    int facing;
    bool shortRange;
    int32_t points;
    uint64_t digest;
  };
  const Case cases[] = {
      {21, 0, false, 500, 10027264826357339680uLL},
      {22, 3, false, 500, 664611178446973292uLL},
      {23, 5, true, 500, 4510364477156332374uLL},
      {24, 6, false, 90, 60124365044726922uLL},
  };
  for (const Case& c : cases) {
    std::mt19937 random(c.seed);
    auto ground = std::make_shared<std::vector<int>>(static_cast<size_t>(kMoveGridCells));
    for (int& g : *ground) {
      const uint32_t r = random();
      g = (r & 0xFF) < 215 ? static_cast<int>(TerrainClass::Road) : static_cast<int>((r >> 8) % kTerrainClassCount);
    }
    unit_->ground = [ground](int col, int row) { return (*ground)[static_cast<size_t>(MoveCellIndex(col, row))]; };
    unit_->state->facing = c.facing;
    unit_->state->actionPoints = unit_->state->energy = c.points;
    ShortRangeMode() = c.shortRange;
    unit_->ComputeMoveRange();
    const uint64_t digest = Digest(&unit_->state->arcWord, sizeof unit_->state->arcWord,
                                   DigestOfFill(unit_->MoveBuffers()));
    EXPECT_EQ(digest, c.digest) << "seed " << c.seed;
    EXPECT_GT(ReachedCells(unit_->MoveBuffers()), 300) << "seed " << c.seed;
  }
}

}  // namespace
}  // namespace kvz::test
