// The computer player's range searches of the air, water and infantry kinds (and the land
// kind's reverse step): the work states each passes through, the bounded steps, the budgets and
// step costs that differ from the player's own range, and the obstacles seen with the eyes of
// the unit's owner and his allies.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/move_buffers.h"
#include "support/rt_driver.h"
#include "units/air_unit.h"
#include "units/infantry_unit.h"
#include "units/move_grid.h"
#include "units/rt_work.h"
#include "units/unit_world.h"
#include "units/water_unit.h"

namespace kvz::test {
namespace {

constexpr int kRangeCentre = kMoveGridCentre;
// Open sea: no cluster is loaded this far out.
constexpr int32_t kSeaX = 3000;
constexpr int32_t kSeaZ = 3000;
// The computer player 2's team (players 2 and 3) and the local player's (0 and 1).
constexpr uint32_t kOwnerTeam = 0xC;
constexpr uint32_t kLocalTeam = 0x3;

class RtRangeTest : public MovingKindsWorldTest {
 protected:
  // A unit of the computer player 2 with the points for a long search.
  UnitBase* Unit(const char* kind, int32_t x, int32_t z, int32_t points = 405) {
    UnitBase* unit = Spawn(kind, 2, x, z);
    EXPECT_NE(unit, nullptr);
    if (unit == nullptr) return nullptr;
    unit->UseSharedMoveBuffers();
    unit->state->actionPoints = unit->state->maxActionPoints = points;
    unit->state->energy = unit->state->maxEnergy = points;
    return unit;
  }
  static const MoveGridCell& Cell(UnitBase* unit, int c, int r) { return unit->MoveBuffers().Cell(c, r); }
  static int Best(UnitBase* unit, int c, int r) {
    const MoveGridCell& cell = Cell(unit, c, r);
    return *std::max_element(cell.ap_reach, cell.ap_reach + kMoveDirections);
  }
  // The states of a search from 65 to its end, repeated 67s counted apart.
  static std::vector<int32_t> Distinct(const std::vector<int32_t>& trace) {
    std::vector<int32_t> out;
    for (const int32_t s : trace)
      if (out.empty() || out.back() != s) out.push_back(s);
    return out;
  }
};

TEST_F(RtRangeTest, EveryKindPassesItsStatesAndFreesItsRecordOnlyAtTheEnd) {
  struct Case {
    const char* kind;
    int32_t x, z;
    std::vector<int32_t> states;
  };
  const Case cases[] = {
      {"jet", 0, 300, {65, 70, 71, 66, 67, 68}},
      {"ship", kSeaX, kSeaZ, {65, 70, 71, 66, 67, 68}},
      {"rifle", 300, -300, {65, 69, 70, 71, 66, 67, 68}},
      {"tank", -300, -300, {65, 69, 70, 71, 66, 67, 68}},
  };
  for (const Case& c : cases) {
    UnitBase* unit = Unit(c.kind, c.x, c.z);
    ASSERT_NE(unit, nullptr) << c.kind;
    const std::vector<int32_t> trace = RunRangeSearchStates(*unit, 65);
    EXPECT_EQ(Distinct(trace), c.states) << c.kind;
    // A long search answers 67 more than once; the record lives until the end.
    EXPECT_GT(std::count(trace.begin(), trace.end(), 67), 1) << c.kind;
    EXPECT_EQ(unit->range_search, nullptr) << c.kind;
    EXPECT_NE(Best(unit, kRangeCentre + 3, kRangeCentre), 0) << c.kind;
    // A new search keeps its record between the steps, with the kind it searches for.
    EXPECT_NE(unit->RTFindRangeStart(), 68) << c.kind;
    EXPECT_NE(unit->range_search, nullptr) << c.kind;
    EXPECT_EQ(unit->range_search->movement_kind,
              std::string(c.kind) == "ship" ? static_cast<int>(MoveKind::SmallWater) : unit->unitTemplate->movementKind)
        << c.kind;
    unit->range_search.reset();
  }
}

TEST_F(RtRangeTest, AUnitShortOfOneMoveEndsEverySearchAtOnce) {
  for (const char* kind : {"jet", "ship", "rifle"}) {
    UnitBase* unit = Unit(kind, kind == std::string("ship") ? kSeaX : 0, kind == std::string("ship") ? kSeaZ : 0, 0);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->RTFindRangeStart(), 68) << kind;
    EXPECT_EQ(unit->range_search, nullptr) << kind;
  }
}

// The aircraft's search: 405 points per move in place of 270, the forward diagonal charged 1.41
// straight steps, and its energy paying no turn.
TEST_F(RtRangeTest, TheAircraftSearchesWithItsOwnBudgetAndDiagonal) {
  auto* jet = dynamic_cast<AirUnit*>(Unit("jet", 0, 0));
  ASSERT_NE(jet, nullptr);
  jet->air_status = kAirAirborne;
  RunRangeSearchStates(*jet, 65);
  EXPECT_EQ(jet->MoveBuffers().budget.actionPoints, 405);
  // 4050 - 60 x 1.41 - 1 turn; energy 4050 - trunc(8.4).
  EXPECT_EQ(Cell(jet, kRangeCentre + 1, kRangeCentre - 1).ap_reach[1], 3964);
  EXPECT_EQ(Cell(jet, kRangeCentre + 1, kRangeCentre - 1).energy_reach[1], 4042);
  jet->ComputeMoveRange();
  EXPECT_EQ(jet->MoveBuffers().budget.actionPoints, 270);
  EXPECT_EQ(Cell(jet, kRangeCentre + 1, kRangeCentre - 1).ap_reach[1], 2700 - 84 - 1);
  EXPECT_EQ(Cell(jet, kRangeCentre + 1, kRangeCentre - 1).energy_reach[1], 2700 - 8 - 1);
}

// An airborne aircraft blocks the search's airspace only when the owner's team perceives it.
TEST_F(RtRangeTest, TheAircraftAvoidsTheAircraftItsOwnersTeamPerceives) {
  auto* jet = dynamic_cast<AirUnit*>(Unit("jet", 0, 0));
  auto* other = dynamic_cast<AirUnit*>(Spawn("jet", 0, 60, 0));
  ASSERT_NE(jet, nullptr);
  ASSERT_NE(other, nullptr);
  jet->air_status = other->air_status = kAirAirborne;
  for (const uint32_t seen : {kOwnerTeam, kLocalTeam}) {
    other->state->seenMask = seen;
    other->state->heardMask = other->state->radarMask = 0;
    RunRangeSearchStates(*jet, 65);
    EXPECT_EQ(jet->MoveBuffers().SlopeClass(kRangeCentre + 10, kRangeCentre) == 4, seen == kOwnerTeam) << seen;
    EXPECT_EQ(Cell(jet, kRangeCentre + 10, kRangeCentre).ap_reach[0] == 0, seen == kOwnerTeam) << seen;
  }
}

// The ship's search: movement kind 5, 405 points per move, a diagonal of 126 tenths in place
// of the player's 125, and only the ships its owner's team knows in the way.
TEST_F(RtRangeTest, TheShipSearchesWithItsOwnDiagonalAndItsOwnersKnowledge) {
  auto* ship = dynamic_cast<WaterUnit*>(Unit("ship", kSeaX, kSeaZ));
  ASSERT_NE(ship, nullptr);
  RunRangeSearchStates(*ship, 65);
  EXPECT_EQ(ship->MoveBuffers().budget.actionPoints, 405);
  EXPECT_EQ(Cell(ship, kRangeCentre + 1, kRangeCentre - 1).ap_reach[1], 4050 - 126 - 1);
  EXPECT_EQ(Cell(ship, kRangeCentre + 44, kRangeCentre).ap_reach[0], 4050 - 44 * 90);
  ship->ComputeMoveRange();
  EXPECT_EQ(Cell(ship, kRangeCentre + 1, kRangeCentre - 1).ap_reach[1], 4050 - 125 - 1);

  auto* other = dynamic_cast<WaterUnit*>(Spawn("ship", 0, kSeaX + 45, kSeaZ));
  ASSERT_NE(other, nullptr);
  for (const uint32_t seen : {kOwnerTeam, kLocalTeam}) {
    other->state->seenMask = seen;
    other->state->heardMask = other->state->radarMask = 0;
    RunRangeSearchStates(*ship, 65);
    EXPECT_EQ(ship->MoveBuffers().SlopeClass(kRangeCentre + 5, kRangeCentre) == 4, seen == kOwnerTeam) << seen;
    ship->ComputeMoveRange();
    EXPECT_EQ(ship->MoveBuffers().SlopeClass(kRangeCentre + 5, kRangeCentre) == 4, seen == kLocalTeam) << seen;
  }
}

// The soldier's search fills the grid of his own range, a step at most 400 cells, and never
// leads into water.
TEST_F(RtRangeTest, TheSoldiersSearchMatchesHisRangeInStepsOfAtMost400Cells) {
  UnitBase* soldier = Unit("rifle", 490, 0, 200);
  ASSERT_NE(soldier, nullptr);
  soldier->ComputeMoveRange();
  std::vector<uint16_t> own;
  for (int c = 0; c < kMoveGridSide; ++c)
    for (int r = 0; r < kMoveGridSide; ++r) own.push_back(Cell(soldier, c, r).ap_reach[0]);

  int32_t state = 65;
  while (state != 67) state = RunRangeSearchStates(*soldier, state, 1).back();
  int expanded = 0;
  while (state == 67) {
    state = soldier->RTFindRangeRun2();
    int now = 0;
    for (int c = 0; c < kMoveGridSide; ++c)
      for (int r = 0; r < kMoveGridSide; ++r) now += Cell(soldier, c, r).State(0) == kMoveEntryExpanded ? 1 : 0;
    EXPECT_LE(now - expanded, 400);
    expanded = now;
  }
  EXPECT_EQ(state, 68);
  EXPECT_EQ(soldier->MoveBuffers().budget.actionPoints, 135);
  std::vector<uint16_t> searched;
  for (int c = 0; c < kMoveGridSide; ++c)
    for (int r = 0; r < kMoveGridSide; ++r) searched.push_back(Cell(soldier, c, r).ap_reach[0]);
  EXPECT_EQ(searched, own);
  // Out at sea every cell is water at 20 times the cost of a road: the search, as the soldier's
  // own range, never leads into it.
  UnitBase* swimmer = Unit("rifle", kSeaX, kSeaZ, 200);
  ASSERT_NE(swimmer, nullptr);
  RunRangeSearchStates(*swimmer, 65);
  EXPECT_NE(Cell(swimmer, kRangeCentre, kRangeCentre).ap_reach[0], 0);
  EXPECT_EQ(Cell(swimmer, kRangeCentre + 1, kRangeCentre).ap_reach[0], 0);
  EXPECT_EQ(Cell(swimmer, kRangeCentre, kRangeCentre + 1).ap_reach[0], 0);
}

// A land unit's reverse step after a half turn pays the turns in its factor in the search:
// (1.25 x 1 + 4) x 30 + 4 tenths, not the player's range's 1.25 x 30 + 4.
TEST_F(RtRangeTest, TheLandSearchChargesTheTurnsOfAReverseStepInItsFactor) {
  UnitBase* tank = Unit("tank", 0, 0, 200);
  ASSERT_NE(tank, nullptr);
  int32_t state = 65;
  while (state != 67) state = RunRangeSearchStates(*tank, state, 1).back();
  // Only the unit's cell and the one ahead, and there no turning in place.
  MoveBufferSet& buffers = tank->MoveBuffers();
  for (int c = 0; c < kMoveGridSide; ++c)
    for (int r = 0; r < kMoveGridSide; ++r) buffers.Fit(c, r) = 0;
  buffers.Fit(kRangeCentre, kRangeCentre) = kAllAxes;
  buffers.Fit(kRangeCentre + 1, kRangeCentre) = MoveAxisBit[0];
  while (state == 67) state = tank->RTFindRangeRun2();
  EXPECT_EQ(Cell(tank, kRangeCentre + 1, kRangeCentre).ap_reach[0], 1350 - 30);
  // 1350 - 157.5 - 4, truncated.
  EXPECT_EQ(Cell(tank, kRangeCentre + 1, kRangeCentre).ap_reach[4], 1188);
}

}  // namespace
}  // namespace kvz::test
