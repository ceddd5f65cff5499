// The computer player's isle and terrain analysis on test archipelagos: the square tables, the
// water, pass and cost classes written into the world grid's tiles, the square classes, the log
// lines, and the searches for an unloading tile, an airport or harbour and an enemy home isle.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ai/ait.h"
#include "ai/tai_distance.h"
#include "entities/entity_state.h"
#include "game/movement_cost.h"
#include "ai/ait_terrain_fixture.h"

namespace kvz::test {
namespace {

using datakit::ClusterBuilder;

// One world, one analysis, one table of what it wrote.
TEST_F(AiTerrainTest, TheAnalysisWritesWaterPassAndCostClassesAndSquareClasses) {
  Archipelago a;
  Ringed(a, 20, 20, 1, 0, kDeep);
  Ringed(a, 30, 20, 1, 1, kLand);
  ASSERT_TRUE(a.Add(40, 20, 2, kHalf));
  Ringed(a, 50, 20, 1, 3, kLand);
  Ringed(a, 20, 40, 9, 4, kLand);
  Grid& g = Load(a, [](const datakit::ArchipelagoCluster& c, ClusterBuilder& b) {
    if (c.isle != 2) return;
    // Tile (5, 1): every height at the water level 60.
    for (int x = 40; x <= 48; ++x) {
      for (int y = 8; y <= 16; ++y) b.Height(x, y, datakit::kArchWaterLevel);
    }
    b.Water(5, 1, datakit::kArchWaterLevel, 0);
    // Tile (2, 2): heights 40 to 80 under the level 60.
    b.Height(20, 20, 40);
    b.Water(2, 2, datakit::kArchWaterLevel, 0);
  });
  // Ground types past the weather table: 12 blocks every kind but the aircraft, 10 none.
  Ground(50, 20, 0, 0, 12);
  Ground(50, 20, 1, 0, 10);
  // Marks of others: the pass words' top bits stay; the search flag goes.
  for (int cx : {20, 30, 40, 50}) {
    for (int t = 0; t < 64; ++t) {
      Info(cx, 20, t % 8, t / 8).pass = 0xC0000000u;
      Info(cx, 20, t % 8, t / 8).flags = kTileSearchMark;
    }
  }
  AIT ai;
  ai.FindIsleClusters();
  ai.AnalyseTiles();

  for (int i : {0, 1, 2, 3, 4}) EXPECT_EQ(ai.isleStatus[i], kIsleWorked) << i;
  for (int i : {5, 6, 7, 8, 9, 10}) EXPECT_EQ(ai.isleStatus[i], kIsleNoCluster) << i;

  constexpr uint32_t kAny = 99;
  const struct {
    int cx, column, row;
    uint32_t water, cost;
  } tiles[] = {
      {20, 3, 3, 0x09, 16},    // submerged: every height 20 under 60; deep water blocks infantry
      {30, 3, 3, 0x02, 0},     // dry flat ground of type 0: infantry's cost 1.0
      {40, 5, 1, 0x02, kAny},  // lowest height at the water level: dry
      {40, 2, 2, 0x09, kAny},  // coast: 40 to 80 under 60
      {40, 2, 1, 0x0E, kAny},  // dry beside that coast: an unloading tile (value 3)
      {40, 3, 3, 0x0E, kAny},  // dry beside the coast of the sea (row 4, its first)
      {40, 6, 2, 0x02, kAny},  // dry inland
      {40, 1, 6, 0x09, 16},    // deep water beside land
      {50, 0, 0, 0x02, 16},    // ground type 12: blocked
      {50, 1, 0, 0x02, 0},     // ground type 10: free
  };
  for (const auto& t : tiles) {
    SCOPED_TRACE(testing::Message() << "cluster " << t.cx << " tile " << t.column << ", " << t.row);
    const TilePassInfo& info = Info(t.cx, 20, t.column, t.row);
    EXPECT_EQ(info.flags & 0x1Fu, t.water);
    if (t.cost != kAny) {
      EXPECT_EQ((info.flags & kTileRoughnessMask) >> kTileRoughnessShift, t.cost);
    }
  }
  for (int cx : {20, 30, 40, 50}) {
    for (int t = 0; t < 64; ++t) {
      const TilePassInfo& info = Info(cx, 20, t % 8, t / 8);
      EXPECT_EQ(info.pass, 0xFFFFFFFFu) << cx << " " << t;
      EXPECT_EQ(info.flags & kTileSearchMark, 0u) << cx << " " << t;
    }
  }

  // Square classes: water only 1, land only 3, both 2.
  EXPECT_EQ(ai.Square(0, 0, 0).terrainClass(), TAISquare::kClassWater);
  EXPECT_EQ(ai.Square(1, 0, 0).terrainClass(), TAISquare::kClassLand);
  EXPECT_EQ(ai.Square(2, 0, 0).terrainClass(), TAISquare::kClassMixed);
  EXPECT_EQ(ai.Square(1, 0, 0).cluster, g.get_cluster_at(30, 20));
  EXPECT_EQ(ai.Square(1, 0, 0).clusterX, 30);
  EXPECT_EQ(ai.Square(1, 0, 0).clusterY, 20);
  EXPECT_EQ(ai.Square(1, 0, 1).cluster, nullptr);

  // Nine clusters wide: the ninth has no square and its tiles are not analysed.
  EXPECT_EQ(ai.Square(4, 0, 7).cluster, g.get_cluster_at(27, 40));
  EXPECT_EQ(grid_->get_tile_pass_info(28 * 64, 40 * 64)->pass, 0u);

  const std::string log = TaiLog();
  // Per tile of flat ground 24 pairs of 30 are clear: the two kinds of ships are blocked. Deep
  // water lets aircraft and both kinds of ships through: 9. Type 12 lets only aircraft through,
  // type 10 everything.
  EXPECT_NE(log.find(Count(9 * 64, 30 * 64)), std::string::npos) << log;
  EXPECT_NE(log.find(Count(24 * 64, 30 * 64)), std::string::npos) << log;
  EXPECT_NE(log.find(Count(24 * 62 + 3 + 30, 30 * 64)), std::string::npos) << log;
  EXPECT_NE(log.find(Count(24 * 64 * 8, 30 * 64 * 8)), std::string::npos) << log;
  EXPECT_NE(log.find("\n ERROR : Bad isle, cluster distance from start insle cluster is bad ( 0, 8 )"),
            std::string::npos);
  EXPECT_NE(log.find("\n CLUSTER [ 1920 , 1280 ]"), std::string::npos);
}

// The unloading tiles are the dry tiles beside open water that a transport reaches (beside the
// water of a lake, of its own water kind, they are not); a group gets the free one nearest to
// its goal, which no other group takes, and keeps it while it goes there and once it is there.
TEST_F(AiTerrainTest, TheDryTilesBesideOpenWaterAreUnloadingTilesAndAGroupTakesTheFreeOneNearestItsGoal) {
  const Map lakeKinds = {"00000000", "00000000", "00000000", "00000000",
                         "11111111", "11111111", "11111111", "11111111"};
  const Map lake = {"........", "........", "........", "........",
                    ",,,,,,,,", ",,,,,,,,", ",,,,,,,,", ",,,,,,,,"};
  Archipelago a;
  ASSERT_TRUE(a.Add(20, 20, 0, kHalf));             // land north, the sea south
  ASSERT_TRUE(a.Add(22, 20, 0, lake, lakeKinds));  // land north, a lake south
  Load(a);
  AIT ai;
  ai.FindIsleClusters();
  ai.AnalyseTiles();
  const auto value = [&](int cx, int column, int row) { return (Info(cx, 20, column, row).flags >> 2) & 7u; };
  for (int column = 0; column < 8; ++column) {
    // Row 4, the sea's first, is its coast (its highest point on the land's edge); row 3 lies
    // beside it.
    EXPECT_EQ(value(20, column, 3), 3u) << column;
    EXPECT_EQ(value(20, column, 2), 0u) << column;
    EXPECT_EQ(value(20, column, 4), 2u) << column;
    EXPECT_EQ(value(22, column, 3), 0u) << column;  // beside the lake
  }

  EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
  EntityWorld::Template("hq", "BHQMilitary", kCategoryBuilding);
  // The goal stands over tile (2, 0) of the first cluster; the groups farther east.
  Entity* hq = EntityWorld::Spawn("hq", 1, WorldX(20, 2), WorldX(20, 0));
  Entity* first = EntityWorld::Spawn("tank", 1, WorldX(20, 7), WorldX(20, 0));
  Entity* second = EntityWorld::Spawn("tank", 1, WorldX(20, 7), WorldX(20, 1));
  Entity* third = EntityWorld::Spawn("tank", 1, WorldX(20, 6), WorldX(20, 1));
  ASSERT_TRUE(hq && first && second && third);
  TAIGroup a1(1, &ai.ownGroups[0], 0), a2(1, &ai.ownGroups[0], 0), a3(1, &ai.ownGroups[0], 0);
  ASSERT_TRUE(Fill(a1, {first}) && Fill(a2, {second}) && Fill(a3, {third}));
  ai.FindUnloadTile(0, nullptr, &a1);  // no goal: no tile
  EXPECT_EQ(a1.unloadX, -1);
  EXPECT_EQ(a1.unloadY, -1);

  // The nearest to the goal: tile (2, 3), with a route there.
  ai.FindUnloadTile(0, hq, &a1);
  EXPECT_EQ(a1.unloadX, 20 * 64 + 16);
  EXPECT_EQ(a1.unloadY, 20 * 64 + 24);
  EXPECT_NE(a1.flags & TAIGroup::kHasPath, 0u);
  ASSERT_NE(a1.path, nullptr);
  EXPECT_EQ(value(20, 2, 3), 4u);  // taken
  // Taken, it is no other group's: of the two next, equally near, the first in the square's
  // order goes to the next group, the other to the third.
  ai.FindUnloadTile(0, hq, &a2);
  EXPECT_EQ(a2.unloadX, 20 * 64 + 8);
  EXPECT_EQ(a2.unloadY, 20 * 64 + 24);
  ai.FindUnloadTile(0, hq, &a3);
  EXPECT_EQ(a3.unloadX, 20 * 64 + 24);
  EXPECT_EQ(a3.unloadY, 20 * 64 + 24);

  // Asked again on its way, the group keeps its tile; there, it needs no route.
  a1.path.reset();
  a1.flags &= ~TAIGroup::kHasPath;
  ai.FindUnloadTile(0, hq, &a1);
  EXPECT_EQ(a1.unloadX, 20 * 64 + 16);
  EXPECT_NE(a1.path, nullptr);
  first->SetPosition(WorldX(20, 2), WorldX(20, 3), 80, true, true);
  a1.path.reset();
  a1.flags &= ~TAIGroup::kHasPath;
  ai.FindUnloadTile(0, hq, &a1);
  EXPECT_EQ(a1.unloadX, 20 * 64 + 16);
  EXPECT_EQ(a1.unloadY, 20 * 64 + 24);
  EXPECT_EQ(a1.path, nullptr);
  EXPECT_EQ(value(20, 2, 3), 4u);
}

TEST_F(AiTerrainTest, TheNearestEnemyHomeIsleSkipsAlliesAndTheNeutralUnlessAsked) {
  Archipelago a;
  ASSERT_TRUE(a.Add(20, 20, 1, kLand));   // own home isle
  ASSERT_TRUE(a.Add(30, 20, 2, kLand));   // ally
  ASSERT_TRUE(a.Add(40, 20, 3, kLand));   // enemy, far
  ASSERT_TRUE(a.Add(24, 20, 10, kLand));  // neutral, near
  Load(a);
  GameStateStruct& game = GetGameState();
  for (int p : {1, 2, 3, 10}) game.Player(p)->control = kPlayerComputer;
  game.Player(1)->alliance = game.Player(2)->alliance = 0;
  game.Player(3)->alliance = game.Player(10)->alliance = 1;
  AIT ai;
  ai.SetPlayerIndex(1);
  ai.FindIsleClusters();
  UnitTemplate* tank = EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
  ASSERT_NE(tank, nullptr);
  Entity* unit = EntityWorld::Spawn("tank", 1, 20 * 512 - 65536 + 40, 20 * 512 - 65536 + 40);
  ASSERT_NE(unit, nullptr);
  TAIGroup group(1, &ai.ownGroups[1], 0);
  group.AddUnit(unit);
  ASSERT_NE(group.GetUnit(0), nullptr);
  EXPECT_EQ(ai.FindNearestEnemyHomeIsle(&group, false), 3);
  EXPECT_EQ(ai.FindNearestEnemyHomeIsle(&group, true), 10);
  game.Player(3)->alliance = 0;
  EXPECT_EQ(ai.FindNearestEnemyHomeIsle(&group, false), kNoIsle);
}

TEST_F(AiTerrainTest, TheNearestHarbourOrBigAirportOfThePlayer) {
  Archipelago a;
  Ringed(a, 20, 20, 2, 1, kLand);
  Load(a);
  AIT ai;
  ai.SetPlayerIndex(1);
  EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
  EntityWorld::Template("harbour", "BHarbor", kCategoryBuilding);
  EntityWorld::Template("airport", "BBigAirport", kCategoryBuilding);
  Entity* unit = EntityWorld::Spawn("tank", 1, WorldX(20, 2), WorldX(20, 2));
  Entity* far = EntityWorld::Spawn("harbour", 1, WorldX(21, 6), WorldX(20, 2));
  Entity* near = EntityWorld::Spawn("harbour", 1, WorldX(20, 6), WorldX(20, 2));
  EntityWorld::Spawn("harbour", 3, WorldX(20, 3), WorldX(20, 2));  // not the player's
  Entity* airport = EntityWorld::Spawn("airport", 1, WorldX(21, 6), WorldX(20, 6));
  ASSERT_TRUE(unit && far && near && airport);
  TAIGroup group(1, &ai.ownGroups[1], 0);
  EXPECT_EQ(ai.FindNearestTransportBuilding(&group, 3), nullptr);  // no first unit
  ASSERT_TRUE(Fill(group, {unit}));
  EXPECT_EQ(ai.FindNearestTransportBuilding(&group, 3), near);
  EXPECT_EQ(ai.FindNearestTransportBuilding(&group, 2), airport);
  EXPECT_EQ(ai.FindNearestTransportBuilding(&group, 1), nullptr);
}

TEST(ScaledDistanceTest, ScalesByTheLargerPlacementStepAndSaturates) {
  const struct {
    int32_t ax, bx, stepA, stepB, expected;
  } cases[] = {
      {0, 80, 3, 3, 6400},          // two tanks 80 apart: one group
      {0, 95, 3, 3, 9025},          // 95 apart: two
      {0, 200, 3, 6, 6666},         // a tank and an aircraft
      {0, 230, 6, 3, 8816},
      {0, 250, 9, 9, 6944},         // two ships
      {-65536, 65536, 3, 3, INT32_MAX},  // the square of a map's width needs more than 32 bits
      {INT32_MIN, INT32_MAX, 3, 3, INT32_MAX},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ScaledDistance2(c.ax, 0, c.bx, 0, c.stepA, c.stepB), c.expected) << c.ax << " " << c.bx;
  }
  EXPECT_EQ(ScaledDistance2(nullptr, nullptr), kMissingScaledDistance);
}

}  // namespace
}  // namespace kvz::test
