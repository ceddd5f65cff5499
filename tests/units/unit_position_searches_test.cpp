// The searches over a computed move range: the attack position nearest a target cell, the
// target position next to an entity, and the position at a wanted distance from an entity, on
// grids painted by the tests.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "entities/entity_state.h"
#include "entities/tai_unit_list.h"
#include "land_world.h"
#include "units/move_fill.h"

namespace kvz {
namespace {

using test::C;
using test::kX;
using test::kZ;

class PositionSearchTest : public test::LandWorldTest {
 protected:
  void SetUp() override {
    LandWorldTest::SetUp();
    std::memset(unit_->MoveBuffers().move_cells, 0, sizeof(unit_->MoveBuffers().move_cells));
    std::memset(unit_->MoveBuffers().move_terrain, 0, sizeof(unit_->MoveBuffers().move_terrain));
    Filled(unit_->state->actionPoints, kMoveBudgetSteps);
  }
  // The cell is reached with `reach` tenths left along arrival index k.
  void Reach(int column, int row, int k, uint16_t reach) { unit_->MoveBuffers().Cell(column, row).ap_reach[k] = reach; }
  // The unit has the action points, and its buffers the budget a land fill of that many steps
  // keeps with them (the searches read it as the fill left it).
  void Filled(int32_t actionPoints, int32_t steps) {
    unit_->state->actionPoints = actionPoints;
    unit_->MoveBuffers().budget = FillBudget(*unit_->state, steps, 3);
  }
};

TEST_F(PositionSearchTest, AttackPositionTakesTheReachableCellNearestTheTarget) {
  Reach(C, C, 0, 300);
  Reach(C + 10, C, 2, 100);
  Reach(C + 12, C + 1, 5, 50);
  Reach(C + 12, C + 1, 6, 80);  // the better of its two ways
  int32_t x = 0;
  int32_t z = 0;
  int32_t arrival = -1;
  ASSERT_TRUE(unit_->RTFindAttackPosition(C + 20, C, x, z, arrival));
  EXPECT_EQ(x, kX + 12 * 3);
  EXPECT_EQ(z, kZ + 3);
  EXPECT_EQ(arrival, 6);
  // A fixed arrival index counts only the cells reached that way, and stays.
  arrival = 2;
  ASSERT_TRUE(unit_->RTFindAttackPosition(C + 20, C, x, z, arrival));
  EXPECT_EQ(x, kX + 30);
  EXPECT_EQ(arrival, 2);
}

TEST_F(PositionSearchTest, AttackPositionOnlyAtTheOwnCellIsNotFound) {
  Reach(C, C, 0, 300);
  unit_->state->facing = 3;
  int32_t x = 0;
  int32_t z = 0;
  int32_t arrival = -1;
  EXPECT_FALSE(unit_->RTFindAttackPosition(C + 20, C, x, z, arrival));
  EXPECT_EQ(x, kX);
  EXPECT_EQ(z, kZ);
  EXPECT_EQ(arrival, 5);  // (8 - facing) mod 8
  // No action points: the same, whatever the grid holds.
  Reach(C + 10, C, 0, 100);
  unit_->state->actionPoints = 0;
  arrival = -1;
  EXPECT_FALSE(unit_->RTFindAttackPosition(C + 20, C, x, z, arrival));
  EXPECT_EQ(x, kX);
}

TEST_F(PositionSearchTest, ShortRangeLooksOnlyAtTheInnerWindowAndSpentCellsDoNotCount) {
  Reach(C, C, 0, 300);
  Reach(22, C, 0, 100);  // nearest the target, outside 23..76
  Reach(23, C, 0, 100);
  Reach(77, C, 0, 100);
  int32_t x = 0;
  int32_t z = 0;
  int32_t arrival = -1;
  ShortRangeMode() = true;
  ASSERT_TRUE(unit_->RTFindAttackPosition(0, C, x, z, arrival));
  EXPECT_EQ(x, kX + (23 - C) * 3);
  ShortRangeMode() = false;
  arrival = -1;
  ASSERT_TRUE(unit_->RTFindAttackPosition(0, C, x, z, arrival));
  EXPECT_EQ(x, kX + (22 - C) * 3);
  // With 135 action points nothing is held back (45 steps of 3 cost them all): a cell reached
  // with less than one whole point left does not count.
  Filled(135, kMoveBudgetSteps);
  Reach(22, C, 0, 9);
  arrival = -1;
  ASSERT_TRUE(unit_->RTFindAttackPosition(0, C, x, z, arrival));
  EXPECT_EQ(x, kX + (23 - C) * 3);
}

// A short-range fill of a unit with 100 action points spends at most 75 (25 steps of 3): a cell
// reached with less than a whole point of the range left still holds the other 25.
TEST_F(PositionSearchTest, AfterAShortRangeFillTheSearchesCountThePointsTheFillHeldBack) {
  Filled(100, kShortMoveBudgetSteps);
  Reach(C, C, 0, 300);
  Reach(C + 20, C, 0, 9);  // at the target, with 25 points and 9 tenths left
  Reach(C + 10, C, 0, 100);
  int32_t x = 0;
  int32_t z = 0;
  int32_t arrival = -1;
  ShortRangeMode() = true;
  ASSERT_TRUE(unit_->RTFindAttackPosition(C + 20, C, x, z, arrival));
  EXPECT_EQ(x, kX + 20 * 3);
  test::PaintedLandUnit depot;
  depot.state->position[0] = kX + 60;
  depot.state->position[2] = kZ;
  ASSERT_TRUE(unit_->RTFindPositionNear(&depot, 0, false));
  EXPECT_EQ(unit_->found_x, kX + 60);
  int32_t facing = 0;
  unit_->RTFindTargetPosition(&depot, x, z, facing);
  EXPECT_EQ(x, kX + 60);
  // A full fill of the same points holds nothing back: that cell is spent.
  Filled(100, kMoveBudgetSteps);
  arrival = -1;
  ASSERT_TRUE(unit_->RTFindAttackPosition(C + 20, C, x, z, arrival));
  EXPECT_EQ(x, kX + 10 * 3);
}

TEST_F(PositionSearchTest, TargetPositionWeighsPointsLeftAgainstDistance) {
  test::PaintedLandUnit depot;
  Entity* target = &depot;
  target->state->position[0] = kX + 30;  // cell (60, 50)
  target->state->position[2] = kZ;
  int32_t x = 0;
  int32_t z = 0;
  int32_t facing = 0;
  unit_->RTFindTargetPosition(target, x, z, facing);
  EXPECT_EQ(x, kX);  // nothing reachable: the unit stays
  EXPECT_EQ(facing, 0);
  // Base 65: (59, 50) with 10 points left scores 75 / 2; (60, 51) with 100 scores 165 / 2.
  Reach(C + 9, C, 4, 100);
  Reach(C + 10, C + 1, 3, 1000);
  unit_->RTFindTargetPosition(target, x, z, facing);
  EXPECT_EQ(x, kX + 30);
  EXPECT_EQ(z, kZ + 3);
  EXPECT_EQ(facing, 5);  // (8 - 3) mod 8
}

// A target 20 cells east of the unit, at cell (70, 50), and reachable cells whose squared
// distances to it lie 300, 21, -36, -51, 6 and -20 cells from 100 (30 units).
class PositionNearTest : public PositionSearchTest {
 protected:
  void SetUp() override {
    PositionSearchTest::SetUp();
    target_.state->position[0] = kX + 60;
    target_.state->position[2] = kZ;
    Reach(C, C, 0, 300);
    Reach(C + 9, C, 0, 100);
    Reach(C + 12, C, 0, 100);
    Reach(C + 13, C, 0, 100);
    Reach(C + 15, C + 9, 2, 100);
    Reach(C + 16, C + 8, 3, 100);
  }
  // Where the search put the unit: (x, z, facing).
  std::vector<int32_t> Found() const { return {unit_->found_x, unit_->found_z, unit_->found_facing}; }

  test::PaintedLandUnit target_;
};

TEST_F(PositionNearTest, NearestTheDistanceOrNearestItWithin) {
  // 908 squared units are 100 squared cells of 3 units.
  ASSERT_TRUE(unit_->RTFindPositionNear(&target_, 908, false));
  EXPECT_EQ(Found(), (std::vector<int32_t>{kX + 45, kZ + 27, 6}));
  // Inside: the first cells come nearer until (62, 50) lies within; after it only (66, 58),
  // within and nearer the distance, replaces it.
  ASSERT_TRUE(unit_->RTFindPositionNear(&target_, 908, true));
  EXPECT_EQ(Found(), (std::vector<int32_t>{kX + 48, kZ + 24, 5}));
  // With no cell within, the nearest outside.
  ASSERT_TRUE(unit_->RTFindPositionNear(&target_, 0, true));
  EXPECT_EQ(Found(), (std::vector<int32_t>{kX + 39, kZ, 0}));
}

TEST_F(PositionNearTest, CellsLeftWithoutAWholePointDoNotCount) {
  // A fill of 45 action points spends them all: nothing is held back, and (65, 59), reached with
  // 9 tenths, no longer counts.
  Filled(45, kMoveBudgetSteps);
  Reach(C + 15, C + 9, 2, 9);
  ASSERT_TRUE(unit_->RTFindPositionNear(&target_, 900, false));
  EXPECT_EQ(Found(), (std::vector<int32_t>{kX + 48, kZ + 24, 5}));
}

TEST_F(PositionNearTest, TheOwnCellOrNoActionPointsKeepThePosition) {
  std::memset(unit_->MoveBuffers().move_cells, 0, sizeof(unit_->MoveBuffers().move_cells));
  std::memset(unit_->MoveBuffers().move_terrain, 0, sizeof(unit_->MoveBuffers().move_terrain));
  Reach(C, C, 0, 300);
  unit_->state->facing = 3;
  EXPECT_FALSE(unit_->RTFindPositionNear(&target_, 900, false));
  EXPECT_EQ(Found(), (std::vector<int32_t>{kX, kZ, 3}));
  Reach(C + 12, C, 0, 100);
  unit_->state->actionPoints = 0;
  EXPECT_FALSE(unit_->RTFindPositionNear(&target_, 900, false));
  EXPECT_EQ(Found(), (std::vector<int32_t>{kX, kZ, 3}));
}

TEST_F(PositionNearTest, ShortRangeLooksOnlyAtTheInnerWindow) {
  target_.state->position[0] = kX - 3 * C;  // cell (0, 50)
  Reach(22, C, 0, 100);
  Reach(23, C, 0, 100);
  ASSERT_TRUE(unit_->RTFindPositionNear(&target_, 0, false));
  EXPECT_EQ(unit_->found_x, kX + (22 - C) * 3);
  ShortRangeMode() = true;
  ASSERT_TRUE(unit_->RTFindPositionNear(&target_, 0, false));
  EXPECT_EQ(unit_->found_x, kX + (23 - C) * 3);
}

}  // namespace
}  // namespace kvz
