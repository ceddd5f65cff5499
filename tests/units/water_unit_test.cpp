// The water movement kind: the range over deep water at 9-unit cells with the budget of the
// fill, the ships, harbour buildings and docks that hold water, the waterline, and the exit
// search of the placement code.
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "buildings/b_shipyard.h"
#include "datakit/template_writer.h"
#include "entities/entity_services.h"
#include "game/move_buffers.h"
#include "units/classes/unit_orca.h"
#include "units/move_grid.h"
#include "units/unit_world.h"
#include "units/water_unit.h"

namespace kvz::test {
namespace {

constexpr int C = kMoveGridCentre;
// Open sea: no cluster is loaded this far out.
constexpr int32_t kSeaX = 3000;
constexpr int32_t kSeaZ = 3000;

class WaterUnitTest : public UnitWorldTest {
 protected:
  void SetUp() override {
    UnitWorldTest::SetUp();
    ResetMoveGrids();
    UnitKind("ship", "UnitSpider", kWaterUnit, 9, 8);
  }
  void TearDown() override {
    ShortRangeMode() = false;
    ResetMoveGrids();
    UnitWorldTest::TearDown();
  }
  WaterUnit* Ship(int player, int32_t x, int32_t z, const char* kind = "ship") {
    auto* ship = dynamic_cast<WaterUnit*>(Spawn(kind, player, x, z));
    EXPECT_NE(ship, nullptr);
    if (ship != nullptr) ship->UseSharedMoveBuffers();
    return ship;
  }
  static const MoveGridCell& Cell(WaterUnit* ship, int column, int row) {
    return ship->MoveBuffers().Cell(column, row);
  }
  static int Slope(WaterUnit* ship, int column, int row) { return ship->MoveBuffers().SlopeClass(column, row); }
};

// With a budget of 405 x the points per move in open water the last cell straight ahead is the
// 44th (the 45th would leave nothing); a diagonal step costs trunc(125.99999) tenths, plus the
// tenth of the eighth turned; a short range stops after 24.
TEST_F(WaterUnitTest, TheRangeRunsFortyFourCellsAheadAndChargesADiagonalStep125) {
  FlatLand();
  WaterUnit* ship = Ship(0, kSeaX, kSeaZ);
  ship->state->actionPoints = ship->state->energy = 405;
  ship->ComputeMoveRange();
  EXPECT_EQ(ship->MoveBuffers().budget.actionPoints, 405);
  EXPECT_EQ(Cell(ship, C + 44, C).ap_reach[0], 4050 - 44 * 90);
  EXPECT_EQ(Cell(ship, C + 45, C).ap_reach[0], 0);
  EXPECT_EQ(Cell(ship, C + 1, C - 1).ap_reach[1], 4050 - 125 - 1);
  ShortRangeMode() = true;
  ship->ComputeMoveRange();
  EXPECT_EQ(ship->MoveBuffers().budget.actionPoints, 225);
  EXPECT_NE(Cell(ship, C + 24, C).ap_reach[0], 0);
  EXPECT_EQ(Cell(ship, C + 25, C).ap_reach[0], 0);
  // The queries read the budget of the fill: a cell one step ahead leaves 405 - 225 + 216.
  std::unique_ptr<ReachInfo> reach(ship->GetReachInfoAtCell(C + 1, C));
  ASSERT_NE(reach, nullptr);
  EXPECT_EQ(reach->ap_left[0], 405 - 225 + (2250 - 90) / 10);
}

// The counted visits keep each arrival index's straight run (0 after a turn, at most 3) in the
// cell's two bits of it; the third cell of a run lets the hull swing by an eighth either way,
// which starts those indices' runs anew. Nothing else's counts change, and a range's clear
// clears them.
TEST_F(WaterUnitTest, CountedVisitsKeepEachIndexsRunAndTheClearForgetsThem) {
  WaterUnit* ship = Ship(0, kSeaX, kSeaZ);
  MoveBufferSet& b = ship->MoveBuffers();
  const int c = C + 3, r = C - 2;
  for (int dc = -1; dc <= 1; ++dc) {
    for (int dr = -1; dr <= 1; ++dr) b.Fit(c + dc, r + dr) = kAllAxes;
  }
  struct Visit {
    int facing, previous, run;
    uint16_t action;
    uint16_t bitsAfter;
  };
  const Visit visits[] = {
      {2, 2, 1, 500, 2 << 4},                  // straight on: run 2
      {1, 1, 0, 400, (2 << 4) | (1 << 2)},     // run 1 for index 1
      {5, 3, 2, 300, (2 << 4) | (1 << 2)},     // a turn: index 5 starts at 0
      {0, 0, 5, 600, (2 << 4) | 3},            // run 3, and the swing to 1 and 7 restarts them
  };
  for (const Visit& v : visits) {
    ship->VisitMoveCellCounted(v.facing, v.previous, v.run, v.action, v.action, c, r);
    EXPECT_EQ(b.DirectionBits(c, r), v.bitsAfter) << "facing " << v.facing;
  }
  EXPECT_EQ(Cell(ship, c, r).ap_reach[1], 599);
  EXPECT_EQ(Cell(ship, c, r).ap_reach[7], 599);
  for (const auto& [dc, dr] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) EXPECT_EQ(b.DirectionBits(c + dc, r + dr), 0);
  b.MarkCellsWritten(c, c, r, r);
  ship->ComputeMoveRange();
  EXPECT_EQ(b.DirectionBits(c, r), 0);
}

// Land stops a ship: on the map's road nothing is reachable, and a ship without points per
// move keeps its grid cleared.
TEST_F(WaterUnitTest, LandStopsAShip) {
  FlatLand();
  WaterUnit* ship = Ship(0, 0, 0);
  ship->ComputeMoveRange();
  EXPECT_EQ(Cell(ship, C + 1, C).ap_reach[0], 0);
  EXPECT_EQ(ship->MoveBuffers().TerrainClass(C, C), static_cast<int>(TerrainClass::Road));
}

// Ships the local team knows hold water; a submerged submarine, an undetected ship and an
// aircraft do not.
TEST_F(WaterUnitTest, OnlyKnownSurfaceShipsBlock) {
  FlatLand();
  UnitKind("orca", "UnitOrca", kDeepWaterUnit, 9, 8);
  UnitKind("plane", "UnitCrux", kAirUnit, 9, 8);
  WaterUnit* ship = Ship(0, kSeaX, kSeaZ);
  WaterUnit* known = Ship(2, kSeaX + 45, kSeaZ);
  WaterUnit* unknown = Ship(2, kSeaX, kSeaZ + 45);
  auto* orca = dynamic_cast<UnitOrca*>(Ship(2, kSeaX - 45, kSeaZ, "orca"));
  Entity* plane = Spawn("plane", 2, kSeaX, kSeaZ - 45);
  ASSERT_NE(orca, nullptr);
  ASSERT_NE(plane, nullptr);
  for (Entity* e : {static_cast<Entity*>(known), static_cast<Entity*>(orca), plane}) e->state->seenMask = 0x1;
  unknown->state->seenMask = unknown->state->heardMask = unknown->state->radarMask = 0;
  orca->sub_status = 1;  // under water
  ship->ComputeMoveRange();
  EXPECT_EQ(Slope(ship, C + 5, C), 4);
  EXPECT_EQ(Slope(ship, C, C + 5), 0);
  EXPECT_EQ(Slope(ship, C - 5, C), 0);
  EXPECT_EQ(Slope(ship, C, C - 5), 0);
  orca->sub_status = 0;  // surfaced again
  ship->ComputeMoveRange();
  EXPECT_EQ(Slope(ship, C - 5, C), 4);
}

// A shipyard blocks with its own picture, and while it builds a ship with its dock free, with
// the dock's picture only; a ship in the dock takes the dock.
TEST_F(WaterUnitTest, AShipyardBuildingWithAFreeDockBlocksOnlyItsDock) {
  FlatLand();
  UnitTemplate* yard = EntityWorld::Template("yard", "BShipyard", kCategoryBuilding);
  SetFootprint(yard, 45, 45, 45, 45, 40);
  // The dock's picture in the yard's folder: the 9 x 9 square in the middle of the yard's 45 units.
  ASSERT_TRUE(datakit::WriteFootprint(dir_.path(), yard->folder, datakit::RectFootprint(45, 18, 18, 26, 26, 255, true),
                                      true));
  WaterUnit* ship = Ship(0, kSeaX, kSeaZ);
  auto* shipyard = dynamic_cast<BShipyard*>(EntityWorld::Spawn("yard", 1, kSeaX + 90, kSeaZ));
  ASSERT_NE(shipyard, nullptr);
  ASSERT_NE(shipyard->GetDockFootprint(), nullptr);
  ship->ComputeMoveRange();
  EXPECT_EQ(Slope(ship, C + 10, C), 4);
  EXPECT_EQ(Slope(ship, C + 8, C), 4) << "the yard's own picture";
  shipyard->state->productionQueue.push_back(ProductionOrder{yard, 1});
  ship->ComputeMoveRange();
  EXPECT_EQ(Slope(ship, C + 10, C), 4);
  EXPECT_EQ(Slope(ship, C + 8, C), 0) << "only the dock";
  // A ship moored in the dock, two cells off the row the test looks along.
  Ship(2, kSeaX + 90 - 15, kSeaZ + 18);
  ASSERT_FALSE(shipyard->IsDockFree());
  ship->ComputeMoveRange();
  EXPECT_EQ(Slope(ship, C + 8, C), 4) << "no free dock";
}

// A ship's integer height is 40 wherever it is put; its drawn height is 40 plus half the wave
// height at its place.
TEST_F(WaterUnitTest, AShipKeepsToTheWaterlineAndRidesTheWaves) {
  FlatLand();
  WaterUnit* ship = Ship(0, kSeaX, kSeaZ);
  ship->SetPosition(kSeaX, kSeaZ, 120, true, false);
  EXPECT_EQ(ship->state->position[1], 40);
  int32_t x = 0, z = 0, h = 0;
  ship->GetPosition(x, z, h);
  EXPECT_EQ(h, 40);
  ship->Update(3.5f);
  const float wave = GetEntityServices().GetWaveHeight(kSeaX, kSeaZ, 3.5f);
  EXPECT_FLOAT_EQ(ship->state->floatPosition[1], 40.0f + 0.5f * wave);
  EXPECT_FLOAT_EQ(ship->min_ap_fraction, 0.04f);
}

// The exit search reads the deep-water row for every ship: open sea gives every axis, the map's
// land none, and another ship in the free list takes its cells whether known or not.
TEST_F(WaterUnitTest, TheExitSearchPlacesShipsOnDeepWaterOnly) {
  FlatLand();
  WaterUnit* other = Ship(2, kSeaX + 90, kSeaZ);
  other->state->seenMask = other->state->heardMask = other->state->radarMask = 0;
  UnitTemplate* t = EntityWorld::Template("bigship", "UnitTitan", kCategoryUnit);
  t->movementKind = static_cast<int>(MoveKind::Water);
  SetFootprint(t, 9, 9, 9, 9, 8);
  ExitGrid& grid = GetExitGrid();
  for (uint32_t& cell : grid.cells) cell = ExitGrid::kExitBits;
  UnitFramework().ComputeExits(kSeaX, kSeaZ, *t, 40.0f, grid);
  EXPECT_EQ(grid.exits(ExitGrid::kCentre, ExitGrid::kCentre), 15u);
  EXPECT_EQ(grid.groundType(ExitGrid::kCentre, ExitGrid::kCentre), 8u);
  EXPECT_EQ(grid.slopeClass(ExitGrid::kCentre + 10, ExitGrid::kCentre), 4u);
  EXPECT_EQ(grid.exits(ExitGrid::kCentre + 10, ExitGrid::kCentre), 0u);
  for (uint32_t& cell : grid.cells) cell = ExitGrid::kExitBits;
  UnitFramework().ComputeExits(0, 0, *t, 40.0f, grid);
  EXPECT_EQ(grid.exits(ExitGrid::kCentre, ExitGrid::kCentre), 0u);
}

}  // namespace
}  // namespace kvz::test
