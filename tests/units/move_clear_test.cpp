// The clear before a fill clears only the move cells written since the last one. Fills of every
// kind, start facing and budget run one after another over one buffer set, a long reach before a
// short one, and after each the whole set must match, byte for byte, the same fill over a set
// cleared whole: a writer that did not say where it wrote leaves cells of the long fill behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "game/move_buffers.h"
#include "game/movement_cost.h"
#include "support/rt_driver.h"
#include "units/air_unit.h"
#include "units/fill_test_kind.h"
#include "units/move_fill.h"
#include "units/move_grid.h"
#include "units/unit_world.h"

namespace kvz::test {
namespace {

// The clear as it was before it knew what was written: every byte.
void ClearWhole(MoveBufferSet& b) {
  std::memset(static_cast<void*>(b.move_cells), 0, sizeof b.move_cells);
  std::memset(b.move_direction_bits, 0, sizeof b.move_direction_bits);
  std::memset(b.move_terrain, 0, sizeof b.move_terrain);
  std::memset(b.move_fit, kAllAxes, sizeof b.move_fit);
  std::memset(b.move_footprint, 0, sizeof b.move_footprint);
}

// The first differing move cell (column x 101 + row; its record or run counts), or -1 when the cells, terrain, fit,
// footprint mask and budget all match.
int FirstDifference(const MoveBufferSet& a, const MoveBufferSet& b) {
  for (int i = 0; i < kMoveGridCells; ++i) {
    if (std::memcmp(&a.move_cells[i], &b.move_cells[i], sizeof(MoveGridCell)) != 0) return i;
    if (a.move_direction_bits[i] != b.move_direction_bits[i]) return i;
  }
  if (std::memcmp(a.move_terrain, b.move_terrain, sizeof a.move_terrain) != 0) return kMoveGridCells;
  if (std::memcmp(a.move_fit, b.move_fit, sizeof a.move_fit) != 0) return kMoveGridCells + 1;
  if (std::memcmp(a.move_footprint, b.move_footprint, sizeof a.move_footprint) != 0) return kMoveGridCells + 2;
  if (a.budget.actionPoints != b.budget.actionPoints || a.budget.energy != b.budget.energy) return kMoveGridCells + 3;
  return -1;
}

int CellsReached(const MoveBufferSet& b) {
  int n = 0;
  for (const MoveGridCell& cell : b.move_cells) {
    n += std::any_of(std::begin(cell.ap_reach), std::end(cell.ap_reach), [](uint16_t a) { return a != 0; });
  }
  return n;
}

struct ClearCase {
  uint32_t seed;
  int facing;
  uint16_t action;  // tenths
  uint16_t energy;
  bool sideBySide;      // the land kind's fast path
  bool computerSearch;  // reverse steps pay their turns, no marks, run in slices
  bool airSteps;
};

// Paints a seeded grid and runs one fill of the case over the set, cleared as the fills clear.
template <bool kSideBySide>
void FillCaseInto(MoveBufferSet& b, const ClearCase& c) {
  std::mt19937 random(c.seed);
  for (int i = 0; i < kMoveGridCells; ++i) {
    const uint32_t r = random();
    b.move_terrain[i] = (r & 0xFF) < 200 ? static_cast<uint8_t>(TerrainClass::Road)
                                         : static_cast<uint8_t>(((r >> 8) % kTerrainClassCount) | (((r >> 12) % kSlopeClassCount) << 4));
    if (((r >> 16) & 0xFF) < 30) b.move_fit[i] = static_cast<uint8_t>((r >> 24) & kAllAxes);
  }
  b.Fit(kMoveGridCentre, kMoveGridCentre) |= MoveAxisBit[c.facing];
  b.Terrain(kMoveGridCentre, kMoveGridCentre) = static_cast<uint8_t>(TerrainClass::Road);
  EntityState s;
  s.actionPointsPerMove = 1;
  s.energyPerMove = 1;
  MoveStepCosts costs = GroundStepCosts(s);
  costs.reverseAddsTurns = c.computerSearch;
  costs.writeMarks = !c.computerSearch;
  costs.forwardComparesExact = c.airSteps;
  costs.energyPaysTurns = c.airSteps;
  FillTestKind<kSideBySide> kind(b, static_cast<int>(MoveKind::Chain));
  MoveQueues queues;
  MoveFill<FillTestKind<kSideBySide>> fill(kind, b, costs, false, c.computerSearch ? &queues : nullptr);
  fill.Start(c.facing, c.action, c.energy);
  if (c.computerSearch) {
    for (int slices = 0; slices < 100000; ++slices) {
      MoveFill<FillTestKind<kSideBySide>> slice(kind, b, costs, false, &queues);
      if (!slice.Run(5)) break;
    }
  } else {
    fill.Run();
  }
}

void RunClearCase(MoveBufferSet& b, const ClearCase& c) {
  if (c.sideBySide) {
    FillCaseInto<true>(b, c);
  } else {
    FillCaseInto<false>(b, c);
  }
}

TEST(MoveClearTest, FillsOverOneSetLeaveWhatFillsOverAWholeClearedSetLeave) {
  // Long reaches first, then shorter ones of other kinds, facings and paths, then long again.
  const ClearCase cases[] = {
      {1, 0, 1350, 1350, true, false, false},   {2, 3, 300, 300, true, false, false},
      {3, 6, 1350, 1350, false, true, false},   {4, 1, 120, 1350, false, false, true},
      {5, 5, 1350, 200, false, false, false},   {6, 2, 90, 90, true, true, false},
      {7, 7, 1350, 1350, false, false, true},   {8, 4, 40, 40, false, false, false},
  };
  auto reused = std::make_unique<MoveBufferSet>();
  auto whole = std::make_unique<MoveBufferSet>();
  int previousReach = 0;
  bool shrank = false;
  for (const ClearCase& c : cases) {
    ClearMoveBuffers(*reused);
    RunClearCase(*reused, c);
    ClearWhole(*whole);
    RunClearCase(*whole, c);
    EXPECT_EQ(FirstDifference(*reused, *whole), -1) << "seed " << c.seed;
    const int reach = CellsReached(*whole);
    shrank = shrank || reach * 4 < previousReach;
    previousReach = reach;
  }
  // The cases must leave long fills' cells where short fills do not reach.
  EXPECT_TRUE(shrank);
}

TEST(MoveClearTest, ASetClearsWholeUntilItKnowsWhatWasWritten) {
  auto b = std::make_unique<MoveBufferSet>();
  EXPECT_TRUE(b->written_cells.Whole());
  // Cells written by hand, then said to be anywhere.
  b->Cell(0, 0).ap_reach[1] = 7;
  b->Cell(kMoveGridSide - 1, kMoveGridSide - 1).flags[3] = 9;
  ClearMoveBuffers(*b);
  EXPECT_TRUE(b->written_cells.Empty());
  b->Cell(3, 90).energy_reach[2] = 5;
  b->MarkAllCellsWritten();
  ClearMoveBuffers(*b);
  auto whole = std::make_unique<MoveBufferSet>();
  ClearWhole(*whole);
  EXPECT_EQ(FirstDifference(*b, *whole), -1);
  // A box of a few rows in a few columns clears those cells and no others.
  b->MarkCellsWritten(40, 42, 10, 12);
  for (int c = 40; c <= 42; ++c)
    for (int r = 10; r <= 12; ++r) b->Cell(c, r).ap_reach[0] = 1;
  b->Cell(43, 11).ap_reach[0] = 2;
  b->Cell(41, 13).ap_reach[0] = 3;
  ClearMoveBuffers(*b);
  EXPECT_EQ(b->Cell(41, 11).ap_reach[0], 0);
  EXPECT_EQ(b->Cell(43, 11).ap_reach[0], 2);
  EXPECT_EQ(b->Cell(41, 13).ap_reach[0], 3);
}

// The units' own ranges and the computer player's searches of every kind over the shared set,
// one after another, each against the same range over the set cleared whole.
class MoveClearUnitTest : public MovingKindsWorldTest {
 protected:
  UnitBase* Unit(const char* kind, int32_t x, int32_t z) {
    UnitBase* unit = Spawn(kind, 2, x, z);
    EXPECT_NE(unit, nullptr);
    if (unit == nullptr) return nullptr;
    unit->UseSharedMoveBuffers();
    if (auto* air = dynamic_cast<AirUnit*>(unit)) air->air_status = kAirAirborne;
    return unit;
  }
};

TEST_F(MoveClearUnitTest, RangesAndSearchesOverOneSetLeaveWhatTheyLeaveOverAWholeClearedSet) {
  UnitBase* tank = Unit("tank", -300, -300);
  UnitBase* ship = Unit("ship", 3000, 3000);
  UnitBase* jet = Unit("jet", 0, 300);
  UnitBase* rifle = Unit("rifle", 300, -300);
  ASSERT_TRUE(tank && ship && jet && rifle);
  struct Step {
    UnitBase* unit;
    int32_t points;
    int facing;
    bool search;  // the computer player's search, else the unit's own range
  };
  const Step steps[] = {
      {tank, 400, 0, false}, {tank, 20, 3, false},  {ship, 400, 1, false}, {jet, 30, 5, true},
      {rifle, 400, 2, false}, {tank, 20, 6, true},  {rifle, 400, 7, true}, {jet, 20, 0, false},
      {ship, 30, 4, true},   {jet, 400, 2, true},   {rifle, 15, 1, false}, {tank, 400, 4, true},
      {ship, 25, 6, false},  {rifle, 20, 3, true},
  };
  MoveBufferSet& shared = SharedMoveBuffers();
  auto after = std::make_unique<MoveBufferSet>();
  int previousReach = 0;
  bool shrank = false;
  int index = 0;
  for (const Step& step : steps) {
    EntityState& s = *step.unit->state;
    s.actionPoints = s.maxActionPoints = step.points;
    s.energy = s.maxEnergy = step.points;
    s.facing = step.facing;
    auto run = [&] {
      if (step.search) {
        RunRangeSearchStates(*step.unit, 65);
      } else {
        step.unit->ComputeMoveRange();
      }
    };
    run();
    *after = shared;
    shared.MarkAllCellsWritten();
    run();
    EXPECT_EQ(FirstDifference(*after, shared), -1) << "step " << index;
    const int reach = CellsReached(shared);
    EXPECT_GT(reach, 0) << "step " << index;
    shrank = shrank || reach * 4 < previousReach;
    previousReach = reach;
    ++index;
  }
  EXPECT_TRUE(shrank);
}

}  // namespace
}  // namespace kvz::test
