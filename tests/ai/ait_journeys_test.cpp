// A computer player's groups on their way, played turn after turn with the real unit routines,
// world grid, route planner and game server: a building group crosses its isle to the unloading
// tile by its headquarters, a group intercepted on its way goes on once the fight is over, and a
// damaged group whose service vehicle is spent marches to another one.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ai/ait.h"
#include "entities/entity_state.h"
#include "game/game_state.h"
#include "support/ai_world.h"
#include "units/classes/unit_klaywor.h"
#include "world/grid.h"

namespace kvz::test {
namespace {

constexpr int kAi = 1;
constexpr int kHuman = 0;
constexpr int kJourneyFramesPerTurn = 6000;  // ten minutes of game time in frames of 0.1 s

// Land in tile rows 0-3, deep water in rows 4-7.
const std::vector<std::string> kCoast = {"........", "........", "........", "........",
                                         "~~~~~~~~", "~~~~~~~~", "~~~~~~~~", "~~~~~~~~"};
const std::vector<std::string> kJourneyLand(8, "........");

class JourneysTest : public AiWorldTest {
 protected:
  // The tile index (grid tiles of 8 grid units) of tile `tile` of cluster `cluster`.
  static int Tile(int cluster, int tile) { return cluster * 8 + tile; }
  // The world distance between an entity and a point.
  static double Distance(const Entity* e, int x, int z) {
    return std::hypot(static_cast<double>(e->state->position[0] - x), static_cast<double>(e->state->position[2] - z));
  }
  static double Distance(const Entity* a, const Entity* b) {
    return Distance(a, b->state->position[0], b->state->position[2]);
  }

  // One turn of the computer player: its units get their points, the turn level decides, the
  // machine works until it ends the turn.
  void PlayTurn(AIT& ai) {
    for (Entity* e = GetGameState().Player(kAi)->entityList; e != nullptr; e = e->nextOfOwner) {
      e->state->actionPoints = e->state->maxActionPoints;
      e->state->flags &= ~static_cast<uint32_t>(kStateBusy);
    }
    GetGameState().allianceWithTurn = kAi;
    ai.NewGroupCommand();
    ai.runFlag = 1;
    EXPECT_GE(RunFrames(ai, kJourneyFramesPerTurn, 0.1f, true), 0);
    if (ai.runFlag != 0) {
      ai.runFlag = 0;
      ai.CloseTurn();
    }
  }

  // The computer player's home isle: three clusters of flat land in a row from cluster (20, 20).
  void LoadHomeLand() {
    datakit::Archipelago a;
    ASSERT_TRUE(a.AddBlock(20, 20, 3, 1, kAi, kJourneyLand)) << a.Error();
    LoadArchipelago(a);
  }

  // Points for a long step each turn: a leg of a group's route is as long as its units' range.
  static void Swift(Entity* unit) { unit->state->maxActionPoints = 1000; }

  AIT& StartAi() {
    AIT& ai = Ai(kAi);
    ai.SetPlayerIndex(kAi);
    ai.Init();
    return ai;
  }
};

// A building group on an isle away from home walks across it to the unloading tile nearest the
// headquarters there: a dry tile beside the open water, which it takes and reaches.
TEST_F(JourneysTest, ABuildingGroupCrossesItsIsleToTheUnloadingTileByItsHeadquarters) {
  datakit::Archipelago a;
  ASSERT_TRUE(a.AddBlock(20, 20, 2, 1, kHuman, kCoast)) << a.Error();
  ASSERT_TRUE(a.Add(24, 20, kAi, kJourneyLand)) << a.Error();
  LoadArchipelago(a);
  Entity* hq = PlaceOnTile("militaryhq", kAi, Tile(20, 1), Tile(20, 1), false);
  auto* klaywor = dynamic_cast<UnitKlaywor*>(PlaceOnTile("klaywor", kAi, Tile(21, 4), Tile(20, 0), false));
  ASSERT_TRUE(hq && klaywor);
  klaywor->entity_inside = 20;  // an emplacement: nowhere a good place to deploy on this isle
  Swift(klaywor);
  AIT& ai = StartAi();
  TAIGroup* group = klaywor->state->tacticalAiGroups[kAi];
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->status, kGroupBuilding);
  ASSERT_TRUE(ai.ownGroups[kHuman].Contains(group));

  PlayTurn(ai);
  // The unloading tile: the dry tile beside the coast (row 3, the coast in row 4, the sea
  // beyond) nearest the headquarters, taken by the group.
  ASSERT_NE(group->unloadX, -1);
  EXPECT_EQ(group->unloadY, 20 * 64 + 24);
  EXPECT_LT(group->unloadX, 20 * 64 + 32);
  const TilePassInfo* info =
      grid_->get_tile_pass_info(static_cast<uint32_t>(group->unloadX), static_cast<uint32_t>(group->unloadY));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ((info->flags >> 2) & 7u, 4u);
  const GridTile* below =
      grid_->get_tile(static_cast<uint32_t>(group->unloadX), static_cast<uint32_t>(group->unloadY + 8));
  ASSERT_NE(below, nullptr);
  EXPECT_LT(below->min_height, below->water_level);
  int32_t tx = 0, tz = 0;
  Grid::grid_to_world_int(group->unloadX + 4, group->unloadY + 4, tx, tz);
  const double start = Distance(klaywor, tx, tz);
  EXPECT_GT(start, 400.0);

  for (int turn = 0; turn < 6 && Distance(klaywor, tx, tz) > 80.0; ++turn) PlayTurn(ai);
  EXPECT_LE(Distance(klaywor, tx, tz), 80.0) << "from " << start;
  // There it keeps the tile and stays.
  const int32_t x = klaywor->state->position[0];
  PlayTurn(ai);
  EXPECT_EQ(klaywor->state->position[0], x);
  EXPECT_EQ((info->flags >> 2) & 7u, 4u);
}

// A group on its way to an enemy building meets an enemy group and fights it; once that enemy is
// destroyed, the next turn plans its route to the building again and the group goes on.
TEST_F(JourneysTest, AGroupInterceptedOnItsWayGoesOnOnceTheFightIsOver) {
  LoadHomeLand();
  Entity* tank = PlaceOnTile("nashorn", kAi, Tile(20, 1), Tile(20, 2), false);
  Entity* second = PlaceOnTile("nashorn", kAi, Tile(20, 1), Tile(20, 3), false);
  Entity* target = PlaceOnTile("powerplant", kHuman, Tile(22, 6), Tile(20, 2), false);
  Entity* foe = PlaceOnTile("nashorn", kHuman, Tile(21, 3), Tile(20, 6), false);
  ASSERT_TRUE(tank && second && target && foe);
  Swift(tank);
  Swift(second);
  AIT& ai = StartAi();
  TAIGroup* group = tank->state->tacticalAiGroups[kAi];
  TAIGroup* enemy = foe->state->tacticalAiGroups[kAi];
  ASSERT_TRUE(group && enemy);
  ASSERT_EQ(second->state->tacticalAiGroups[kAi], group);

  // On its way to the building, the group is met by the enemy group and fights it.
  group->SetTargetEntity(target->Id());
  ASSERT_EQ(group->status, kGroupMove);
  ASSERT_NE(group->path, nullptr);
  group->CheckInterception(enemy);
  ASSERT_EQ(group->status, kGroupFight);
  EXPECT_EQ(group->enemyGroup, enemy);
  EXPECT_EQ(group->path, nullptr);
  EXPECT_EQ(group->targetEntity, target->Id());  // what it was going to stays

  // The enemy is destroyed: the fight ends at the next turn's start and the group goes on.
  foe->Destroy(-1.0f);
  enemy->status = kEnemyDestroyed;
  const double before = Distance(tank, target);
  PlayTurn(ai);
  EXPECT_EQ(group->targetEntity, target->Id());
  EXPECT_NE(group->status, kGroupFree);
  EXPECT_LT(Distance(tank, target), before - 100.0);
  EXPECT_NE(TaiLog().find("goes on with its interrupted move"), std::string::npos);
}

// A damaged ground group whose service vehicle has 30 % of its energy or less cannot be served by
// it: it marches to the service vehicle of a repair group, which serves it once it is there.
TEST_F(JourneysTest, ADamagedGroupWithASpentServiceVehicleMarchesToAnother) {
  LoadHomeLand();
  Entity* tank = PlaceOnTile("nashorn", kAi, Tile(20, 1), Tile(20, 2), false);
  Entity* spent = PlaceOnTile("ant", kAi, Tile(20, 1), Tile(20, 3), false);
  Entity* able = PlaceOnTile("ant", kAi, Tile(22, 6), Tile(20, 2), false);
  ASSERT_TRUE(tank && spent && able);
  Swift(tank);
  Swift(spent);
  tank->state->health = tank->state->maxHealth / 10;
  spent->state->health = spent->state->maxHealth / 2;
  spent->state->energy = spent->state->maxEnergy / 4;
  AIT& ai = StartAi();
  TAIGroup* group = tank->state->tacticalAiGroups[kAi];
  TAIGroup* repairers = able->state->tacticalAiGroups[kAi];
  ASSERT_TRUE(group && repairers);
  ASSERT_NE(group, repairers);
  ASSERT_EQ(spent->state->tacticalAiGroups[kAi], group);
  ASSERT_EQ(repairers->status, kGroupRepair);
  ASSERT_TRUE(group->HasEnergyForMarch());

  const double start = Distance(tank, able);
  PlayTurn(ai);
  EXPECT_EQ(group->status, kGroupDamaged);
  EXPECT_NE(TaiLog().find("marches for repair to"), std::string::npos);
  EXPECT_LT(Distance(tank, able), start - 100.0);
  for (int turn = 0; turn < 6 && Distance(tank, able) > 200.0; ++turn) PlayTurn(ai);
  EXPECT_LE(Distance(tank, able), 200.0) << "from " << start;
  // There the repair group serves it.
  const int32_t health = tank->state->health;
  for (int turn = 0; turn < 4 && tank->state->health == health; ++turn) PlayTurn(ai);
  EXPECT_GT(tank->state->health, health);
}

}  // namespace
}  // namespace kvz::test
