// The computer player's group routes over the route planner on a test archipelago: land routes
// of ground groups (to an entity, near an entity, to a point moved onto passable ground), water
// routes of ships, straight routes of aircraft, the requests that find no route, and the
// upward walk of a point that meets no passable cell before the grid's edge.
#include <gtest/gtest.h>

#include <string>

#include "ai/ait.h"
#include "ai/ait_cells.h"
#include "ai/ait_terrain_fixture.h"
#include "entities/entity_state.h"
#include "game/weather.h"
#include "units/path_planner.h"
#include "units/unit_base.h"

namespace kvz::test {
namespace {

class AiRoutesTest : public AiTerrainTest {
 protected:
  void SetUp() override {
    AiTerrainTest::SetUp();
    ResetPathPlanner();
    GetGameState().weatherType = kWeatherSunny;
    // Isle 0: two clusters, land in tile rows 0-3 and deep water in rows 4-7 (so the ring of
    // clusters above has its water right under the isle's land, and the land of the ring below
    // comes after the isle's water).
    Archipelago a;
    Ringed(a, 20, 20, 2, 0, kHalf);
    Load(a);
    ai_.SetPlayerIndex(1);
    ai_.FindIsleClusters();
    ai_.AnalyseTiles();
    EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
    EntityWorld::Template("ship", "UnitOrca", kCategoryUnit);
    EntityWorld::Template("jet", "UnitCrux", kCategoryUnit);
    EntityWorld::Template("harbour", "BHarbor", kCategoryBuilding);
  }
  void TearDown() override {
    ResetPathPlanner();
    AiTerrainTest::TearDown();
  }

  // An entity over the centre of tile (column, row) of cluster (cx, 20).
  static Entity* At(const char* name, int player, int cx, int column, int row) {
    Entity* e = EntityWorld::Spawn(name, player, WorldX(cx, column), WorldX(20, row));
    EXPECT_NE(e, nullptr);
    return e;
  }
  static std::pair<int32_t, int32_t> GridOf(const Entity* e) {
    int32_t gx = 0, gy = 0;
    AiGridPosition(e->state->position[0], e->state->position[2], gx, gy);
    return {gx, gy};
  }
  static std::pair<int32_t, int32_t> Last(const MovePath& path) {
    const MovePoint* p = path.GetPoint(path.count() - 1);
    return {p->x, p->y};
  }

  AIT ai_;
};

TEST_F(AiRoutesTest, AGroundGroupsRouteEndsAtTheEntityAndRewindsEveryProgress) {
  Entity* tank = At("tank", 1, 20, 2, 1);
  Entity* target = At("tank", 3, 21, 5, 2);
  TAIGroup group(1, &ai_.ownGroups[0], 0);
  ASSERT_TRUE(Fill(group, {tank}));
  group.pathIndex = group.turnPathIndex = 5;
  auto* unit = dynamic_cast<UnitBase*>(tank);
  ASSERT_NE(unit, nullptr);
  unit->path_point_index = unit->path_points_pending = 7;

  ASSERT_TRUE(ai_.PathToEntity(&group, target));
  ASSERT_NE(group.path, nullptr);
  const auto [tx, ty] = GridOf(target);
  EXPECT_EQ(Last(*group.path), std::make_pair(tx & ~1, ty & ~1));
  EXPECT_EQ(group.pathIndex, 0);
  EXPECT_EQ(group.turnPathIndex, 0);
  EXPECT_EQ(unit->path_point_index, 0);
  EXPECT_EQ(unit->path_points_pending, 0);

  // Near the entity: the first free cell of the rings around it.
  ASSERT_TRUE(ai_.PathTowardEntity(&group, target->state->entityId));
  const auto [nx, ny] = Last(*group.path);
  EXPECT_LE(std::max(std::abs(nx - tx), std::abs(ny - ty)), 6);
  EXPECT_NE(std::make_pair(nx, ny), std::make_pair(tx & ~1, ty & ~1));
}

TEST_F(AiRoutesTest, APointOnWaterMovesUpToTheFirstPassableCellAndNoneBeforeTheEdgeGivesNoRoute) {
  TAIGroup group(1, &ai_.ownGroups[0], 0);
  ASSERT_TRUE(Fill(group, {At("tank", 1, 20, 2, 1)}));
  // Tile row 6 of cluster (20, 20) is deep water; the land of the cluster below starts at grid
  // y 21 x 64.
  const int32_t x = 20 * 64 + 20;
  ASSERT_TRUE(ai_.PathToPoint(&group, x, 20 * 64 + 50));
  const auto [gx, gy] = Last(*group.path);
  EXPECT_EQ(gx, x);
  EXPECT_GE(gy, 21 * 64);
  EXPECT_LT(gy, 21 * 64 + 32);
  EXPECT_TRUE(AiCellPassable(*grid_, gx, gy, 3, false));

  // Over a column of the unloaded world the walk meets the grid's edge: no route, the old one
  // is dropped.
  EXPECT_FALSE(ai_.PathToPoint(&group, 100 * 64, 20 * 64));
  EXPECT_EQ(group.path, nullptr);
  // The square's cell: its cluster's origin plus 8 grid units per step.
  ASSERT_TRUE(ai_.PathToSquareCell(&group, &ai_.Square(0, 0, 1), 3, 2));
  EXPECT_EQ(Last(*group.path), std::make_pair(21 * 64 + 24, 20 * 64 + 16));
  // The repair point lies off the grid: false, and the route is gone.
  EXPECT_FALSE(ai_.PathForRepair(&group));
  EXPECT_EQ(group.path, nullptr);
}

TEST_F(AiRoutesTest, ShipsTakeWaterRoutesAndAircraftStraightOnes) {
  TAIGroup ships(1, &ai_.ownGroups[0], 0);
  Entity* harbour = At("harbour", 1, 21, 4, 2);
  ASSERT_TRUE(Fill(ships, {At("ship", 1, 20, 1, 6)}));
  ships.targetEntity = 99;
  ASSERT_TRUE(ai_.ConvoyPathToPoint(&ships, 21 * 64 + 44, 20 * 64 + 44));
  EXPECT_EQ(ships.targetEntity, 0u);
  // No water route reaches a point of the unloaded world.
  EXPECT_FALSE(ai_.ConvoyPathToPoint(&ships, 100 * 64, 20 * 64));
  EXPECT_EQ(ships.path, nullptr);
  ASSERT_TRUE(ai_.ConvoyPathToPoint(&ships, 21 * 64 + 44, 20 * 64 + 44));
  // Water near the harbour: the outermost ring with plain water, its point nearest the ships.
  ASSERT_TRUE(ai_.WaterPathToBuilding(&ships, harbour));
  EXPECT_EQ(ships.targetEntity, harbour->state->entityId);
  const auto [wx, wy] = Last(*ships.path);
  const GridTile* tile = grid_->get_tile(static_cast<uint32_t>(wx), static_cast<uint32_t>(wy));
  ASSERT_NE(tile, nullptr);
  EXPECT_NE(tile->water_level, 0);

  TAIGroup jets(1, &ai_.ownGroups[0], 0);
  ASSERT_TRUE(Fill(jets, {At("jet", 1, 20, 2, 2)}));
  Entity* target = At("tank", 3, 21, 6, 6);
  ASSERT_TRUE(ai_.AirPathToEntity(&jets, target));
  EXPECT_EQ(jets.targetEntity, target->state->entityId);
  // The straight route's last point is the one nearest the target on its step.
  const auto [ax, ay] = Last(*jets.path);
  const auto [tx, ty] = GridOf(target);
  EXPECT_LT(std::max(std::abs(ax - tx), std::abs(ay - ty)), 8);
  // An air group's point is kept where its block is below the highest height.
  ASSERT_TRUE(ai_.PathToPoint(&jets, 21 * 64 + 9, 20 * 64 + 50));
  EXPECT_EQ(Last(*jets.path), std::make_pair(21 * 64 + 8, 20 * 64 + 50));
}

// A convoy of aircraft flies the straight line to its unloading point, over the land between
// (the water planner's route keeps to the water around it).
TEST_F(AiRoutesTest, AnAirConvoyFliesStraightToItsUnloadingPoint) {
  EntityWorld::Template("jet", "UnitCrux", kCategoryUnit)->unitType = kAirUnit;
  TAIGroup jets(1, &ai_.ownGroups[0], 0);
  Entity* jet = At("jet", 1, 20, 2, 1);
  ASSERT_TRUE(Fill(jets, {jet}));
  jets.UpdateKind();
  ASSERT_EQ(jets.kind(), kKindAir);
  const auto [sx, sy] = GridOf(jet);
  const int32_t gx = 21 * 64 + 44, gy = sy;  // tile (5, 1) of the second cluster, due east over land
  jets.targetEntity = 99;
  ASSERT_TRUE(ai_.ConvoyPathToPoint(&jets, gx, gy));
  EXPECT_EQ(jets.targetEntity, 0u);
  EXPECT_EQ(jets.pathIndex, 0);
  const auto [lx, ly] = Last(*jets.path);
  EXPECT_LT(std::max(std::abs(lx - gx), std::abs(ly - gy)), 8);
  for (int i = 0; i < jets.path->count(); ++i) {
    const MovePoint* p = jets.path->GetPoint(i);
    EXPECT_LE(std::abs(p->y - sy), 4) << i;  // on the line, not out to the water of rows 4-7
    const GridTile* tile = grid_->get_tile(static_cast<uint32_t>(p->x), static_cast<uint32_t>(p->y));
    ASSERT_NE(tile, nullptr);
    EXPECT_GE(tile->min_height, tile->water_level) << i;  // over the land
  }
}

TEST_F(AiRoutesTest, GroupsPlannedTogetherUseTheLargerClassAndAMissingFirstMemberPlansNothing) {
  TAIGroup tanks(1, &ai_.ownGroups[0], 0), ships(1, &ai_.ownGroups[0], 0), empty(1, &ai_.ownGroups[0], 0);
  ASSERT_TRUE(Fill(tanks, {At("tank", 1, 20, 2, 1)}));
  ASSERT_TRUE(Fill(ships, {At("ship", 1, 21, 2, 6)}));
  // Both planned with the larger class, the ships'.
  ai_.PlanGroupPaths(&tanks, &ships, true);
  EXPECT_NE(TaiLog().find("\n movement_type : 6"), std::string::npos);
  // A group without a first member: both routes dropped, false.
  ASSERT_TRUE(ai_.PathToEntity(&tanks, tanks.GetUnit(0)));
  EXPECT_FALSE(ai_.PlanGroupPaths(&tanks, &empty, true));
  EXPECT_EQ(tanks.path, nullptr);
  EXPECT_EQ(empty.path, nullptr);
  EXPECT_FALSE(ai_.PathToEntity(&empty, tanks.GetUnit(0)));
}

}  // namespace
}  // namespace kvz::test
