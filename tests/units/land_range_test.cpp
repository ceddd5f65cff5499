// The land move range on painted ground: the budget, straight and diagonal steps, turning in
// place, terrain costs, obstacles widened by the body, cells never entered, the weather's
// terrain classes and the reach queries.
#include <gtest/gtest.h>

#include <memory>

#include "units/land_world.h"
#include "world/grid_fixture.h"

namespace kvz::test {
namespace {

class LandRangeTest : public LandWorldTest {};

TEST_F(LandRangeTest, StraightRunEndsWhereTheNextCellWouldLeaveNothing) {
  struct Case {
    bool shortRange;
    int budget;
    int lastCell;
  };
  for (const Case& c : {Case{false, 135, 44}, Case{true, 75, 24}}) {
    ShortRangeMode() = c.shortRange;
    unit_->ComputeMoveRange();
    EXPECT_EQ(unit_->MoveBuffers().budget.actionPoints, c.budget);
    EXPECT_EQ(unit_->MoveBuffers().budget.energy, c.budget);
    EXPECT_EQ(Cell(C + c.lastCell, C).ap_reach[0], 30) << c.shortRange;
    EXPECT_EQ(Best(Cell(C + c.lastCell + 1, C)), 0) << c.shortRange;
  }
}

TEST_F(LandRangeTest, StepCostsInTenthsOfActionPointsAndEnergy) {
  unit_->ComputeMoveRange();
  // Straight: 30 and 3 tenths a step.
  EXPECT_EQ(Cell(C + 1, C).ap_reach[0], 1320);
  EXPECT_EQ(Cell(C + 1, C).energy_reach[0], 1347);
  EXPECT_EQ(Cell(C + 5, C).ap_reach[0] - Cell(C + 6, C).ap_reach[0], 30);
  EXPECT_EQ(Cell(C + 5, C).energy_reach[0] - Cell(C + 6, C).energy_reach[0], 3);
  // Diagonal (grid direction 1): 42 and trunc(4.2) = 4 tenths a step, after one eighth turn.
  EXPECT_EQ(Cell(C + 1, C - 1).ap_reach[1], 1350 - 1 - 42);
  EXPECT_EQ(Cell(C + 5, C - 5).ap_reach[1] - Cell(C + 6, C - 6).ap_reach[1], 42);
  EXPECT_EQ(Cell(C + 5, C - 5).energy_reach[1] - Cell(C + 6, C - 6).energy_reach[1], 4);
  // 32 diagonal cells, the 33rd is out of reach.
  EXPECT_EQ(Cell(C + 32, C - 32).ap_reach[1], 5);
  EXPECT_EQ(Best(Cell(C + 33, C - 33)), 0);
  // Turning in place to the opposite facing: four eighths, a tenth of each per eighth.
  EXPECT_EQ(Cell(C, C).ap_reach[4], 1346);
  EXPECT_EQ(Cell(C, C).energy_reach[4], 1346);
  EXPECT_EQ(Cell(C, C).ap_reach[2], 1348);
}

TEST_F(LandRangeTest, TerrainCostsScaleActionPointsButNotEnergy) {
  // Level ground costs a tracked vehicle 1.4 times a road.
  unit_->ground = [](int c, int r) {
    return static_cast<int>(c == C + 1 && r == C ? TerrainClass::LevelGround : TerrainClass::Road);
  };
  unit_->ComputeMoveRange();
  EXPECT_EQ(Cell(C + 1, C).ap_reach[0], 1350 - 42);
  EXPECT_EQ(Cell(C + 1, C).energy_reach[0], 1347);
}

TEST_F(LandRangeTest, BlockingCellWidensThroughTheBodyAndClassTenIsNeverEntered) {
  SetFootprint(&tank_, 9, 9, 9, 9, 4);  // three cells a side
  struct Case {
    TerrainClass obstacle;
    bool blocks;
  };
  for (const Case& c : {Case{TerrainClass::DeepWater, true}, Case{TerrainClass::Class10, false}}) {
    unit_->ground = [&c](int col, int r) {
      return static_cast<int>(col == C + 10 && r == C ? c.obstacle : TerrainClass::Road);
    };
    unit_->ComputeMoveRange();
    const MoveBufferSet& b = unit_->MoveBuffers();
    // Beside a blocking cell the body fits on no axis, two cells away on some; three away it
    // is clear.
    EXPECT_EQ(b.Fit(C + 9, C), c.blocks ? 0 : kAllAxes) << static_cast<int>(c.obstacle);
    EXPECT_EQ(b.Fit(C + 8, C) != 0 && b.Fit(C + 8, C) != kAllAxes, c.blocks) << static_cast<int>(c.obstacle);
    EXPECT_EQ(b.Fit(C + 7, C), kAllAxes) << static_cast<int>(c.obstacle);
    EXPECT_EQ(Best(Cell(C + 10, C)), 0) << static_cast<int>(c.obstacle);
    EXPECT_EQ(Best(Cell(C + 9, C)) == 0, c.blocks) << static_cast<int>(c.obstacle);
    // The cells beyond are reached round the obstacle either way.
    EXPECT_NE(Best(Cell(C + 13, C)), 0) << static_cast<int>(c.obstacle);
  }
}

TEST_F(LandRangeTest, TurningInPlaceNeedsEveryAxisItSweeps) {
  SetFootprint(&tank_, 9, 9, 9, 9, 4);  // three cells a side
  // A wall two cells ahead leaves the body only the cross axis in its own cell, and the unit
  // may always leave along its own facing: no turn in place, so the opposite facing costs a
  // reverse out (37.5 tenths), the half turn outside (4) and a reverse back (37.5).
  unit_->ground = [](int c, int r) {
    return static_cast<int>(c == C + 2 && r == C ? TerrainClass::DeepWater : TerrainClass::Road);
  };
  unit_->ComputeMoveRange();
  EXPECT_EQ(unit_->MoveBuffers().Fit(C, C), MoveAxisBit[0] | MoveAxisBit[2]);
  EXPECT_EQ(Cell(C, C).ap_reach[0], 1350);
  EXPECT_EQ(Cell(C - 1, C).ap_reach[0], 1312);
  EXPECT_EQ(Cell(C, C).ap_reach[4], 1270);
}

TEST_F(LandRangeTest, SideStepsKeepTheFacingAtAQuarterOrNineSixteenthsMore) {
  SetFootprint(&tank_, 9, 9, 9, 9, 4);  // three cells a side
  // The wall two cells to the side leaves the own cell of a unit facing along grid direction 2
  // only the axis of that facing, so it cannot drive diagonally away; it slides into the free
  // cells beside it, keeping its facing: one eighth off its facing costs a straight step x
  // 1.25, three eighths x 1.5625, and the energy of a straight step.
  unit_->ground = [](int c, int r) {
    return static_cast<int>(c == C + 2 && r == C ? TerrainClass::DeepWater : TerrainClass::Road);
  };
  unit_->state->facing = FacingOfGridDirection(2);
  unit_->ComputeMoveRange();
  const MoveBufferSet& b = unit_->MoveBuffers();
  ASSERT_EQ(b.Fit(C, C), MoveAxisBit[2]);
  ASSERT_EQ(b.Fit(C - 1, C - 1), kAllAxes);
  ASSERT_EQ(b.Fit(C - 1, C + 1), kAllAxes);
  EXPECT_EQ(Cell(C - 1, C - 1).ap_reach[2], 1312);  // 1350 - 30 x 1.25
  EXPECT_EQ(Cell(C - 1, C - 1).energy_reach[2], 1347);
  EXPECT_EQ(Cell(C - 1, C + 1).ap_reach[2], 1303);  // 1350 - 30 x 1.5625
  EXPECT_EQ(Cell(C - 1, C + 1).energy_reach[2], 1347);
}

TEST_F(LandRangeTest, WeatherTurnsGroundTypesIntoTerrainClasses) {
  struct Case {
    int ground;
    int weather;
    int terrain;
  };
  for (const Case& c : {Case{7, 3, 9}, Case{1, 2, 3}, Case{2, 2, 3}, Case{2, 3, 5}, Case{4, 3, 2}, Case{6, 3, 5},
                        Case{2, 0, 2}, Case{12, 3, 12}, Case{15, 2, 15}, Case{7, 9, 7}}) {
    EXPECT_EQ(TerrainClassForWeather(c.ground, c.weather), c.terrain) << c.ground << " " << c.weather;
  }
}

TEST_F(LandRangeTest, ReachQueriesGiveWorldOrGridOrderAndShots) {
  unit_->state->actionPointsPerAttack = 0;
  unit_->ComputeMoveRange();
  // Cell (C + 1, C - 1) is reached moving in grid direction 1, world facing 7.
  std::unique_ptr<ReachInfo> grid(unit_->GetReachInfoAtCell(C + 1, C - 1));
  std::unique_ptr<ReachInfo> world(unit_->GetReachInfo(kX + 3, kZ - 3));
  ASSERT_NE(grid, nullptr);
  ASSERT_NE(world, nullptr);
  EXPECT_NE(grid->directions & (1u << 1), 0u);
  EXPECT_NE(world->directions & (1u << 7), 0u);
  // Points left count from the unit's 200: 65 beyond the budget plus the tenths reached.
  EXPECT_EQ(grid->ap_left[1], 65 + (1350 - 43) / 10);
  EXPECT_EQ(world->ap_left[7], grid->ap_left[1]);
  // No cost per attack: no shots.
  EXPECT_EQ(world->shots[7], 0);
  unit_->state->actionPointsPerAttack = 10;
  unit_->state->energyPerAttack = 100;
  std::unique_ptr<ReachInfo> costed(unit_->GetReachInfoAtCell(C + 1, C - 1));
  EXPECT_EQ(costed->shots[1], 1);  // 199 energy left, 100 a shot
  // Outside the grid there is nothing.
  EXPECT_EQ(std::unique_ptr<ReachInfo>(unit_->GetReachInfoAtCell(101, 0)), nullptr);
  EXPECT_EQ(std::unique_ptr<ReachInfo>(unit_->GetReachInfo(kX + 3 * 60, kZ)), nullptr);
}

TEST_F(LandRangeTest, ArrivalDirectionTiesGoToTheLowestGridDirection) {
  MoveBufferSet& b = unit_->MoveBuffers();
  MoveGridCell& cell = b.Cell(C + 2, C);
  cell.ap_reach[5] = 700;
  cell.ap_reach[2] = 700;
  cell.ap_reach[6] = 300;
  EXPECT_EQ(unit_->GetArrivalDirection(kX + 6, kZ), FacingOfGridDirection(2));
  EXPECT_EQ(unit_->GetArrivalDirection(kX + 9, kZ), 200);
  EXPECT_EQ(unit_->GetArrivalDirection(kX - 3 * 51, kZ), 200);
}

TEST_F(LandRangeTest, PitchByMovementKind) {
  struct Case {
    MoveKind kind;
    int32_t pitch;
  };
  for (const Case& c : {Case{MoveKind::Air, 6}, Case{MoveKind::Chain, 3}, Case{MoveKind::Infantry, 3},
                        Case{MoveKind::SmallWater, 9}, Case{MoveKind::Water, 9}}) {
    tank_.movementKind = static_cast<int>(c.kind);
    EXPECT_EQ(unit_->GetMoveGridPitch(), c.pitch) << static_cast<int>(c.kind);
  }
}

}  // namespace
}  // namespace kvz::test
