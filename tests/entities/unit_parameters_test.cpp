// Tests of the unit parameters: names and ids, the upgrade table, the recalculation into the
// entity state (cargo, transport penalty, headquarters capacities), the sight by day, night and
// weather, and the step frames.
#include "entities/upgrade_table.h"

#include <gtest/gtest.h>

#include "entities/entity_world.h"
#include "game/game_constants.h"
#include "support/entity_seam_recorders.h"
#include "support/log_capture.h"

namespace kvz {
namespace {

// Builds templates in a fresh entity world, spawns units from them and checks the parameters that
// land in the entity state. Spawning already computes the state, so base values are set on the
// template first. A later change of the upgrade level or the day takes effect only after a
// recalculation call. The upgrade table and the step frames are also tested on their own, without
// an entity.
class UnitParametersTest : public ::testing::Test {
 protected:
  test::EntityWorld world_;
};

TEST_F(UnitParametersTest, ParameterIdsByName) {
  struct Case {
    const char* name;
    int32_t id;
  };
  // Case does not matter, but the whole name has to match: "Health " with its trailing space is
  // unknown. Unknown names give 0, which is the id of no parameter.
  const Case cases[] = {{"cargospace", 39}, {"CargoSpace", 39}, {"SIGHT", 1},   {"ArmorBase", 34},
                        {"AttackObject", 22}, {"", 0},          {"Armour", 0},  {"Health ", 0}};
  for (const Case& c : cases) EXPECT_EQ(UpgradeTable::ParameterIdByName(c.name), c.id) << c.name;
  EXPECT_STREQ(UnitParameterName(39), "CargoSpace");
  // Ids without a parameter, 0 and the one after CargoSpace, give an empty string and not null.
  EXPECT_STREQ(UnitParameterName(0), "");
  EXPECT_STREQ(UnitParameterName(40), "");
}

TEST_F(UnitParametersTest, FirstRowOfALevelWinsAndOtherLevelsDoNotCount) {
  UpgradeTable table;
  int32_t value = 0;
  EXPECT_FALSE(table.Lookup(kParamHealth, 2, value));
  EXPECT_FALSE(table.HasBitmap());
  EXPECT_TRUE(table.Add(kParamHealth, 2, 300));
  // A second row for the same parameter and level is accepted and counted, yet the look-up keeps
  // returning the first, 300.
  EXPECT_TRUE(table.Add(kParamHealth, 2, 500));
  EXPECT_TRUE(table.Add(kParamSight, 0, 90));
  EXPECT_EQ(table.Count(), 3);
  ASSERT_TRUE(table.Lookup(kParamHealth, 2, value));
  EXPECT_EQ(value, 300);
  // A level without a row finds nothing; the look-up does not fall back to a neighbouring level.
  EXPECT_FALSE(table.Lookup(kParamHealth, 1, value));
  EXPECT_TRUE(table.Lookup(kParamSight, 0, value));
  EXPECT_EQ(value, 90);
}

TEST_F(UnitParametersTest, LevelsThatDoNotExistAreRefusedWithALogLine) {
  test::LogCapture log;
  UpgradeTable table;
  int32_t value = 0;
  // Covers both sides of the range: -1 lies just below level 0 and 4 just above level 3, the
  // highest level used in these tests.
  for (int level : {-1, 4, 9, 33}) EXPECT_FALSE(table.Add(kParamHealth, level, 1)) << level;
  EXPECT_EQ(table.Count(), 0);
  EXPECT_FALSE(table.Lookup(kParamHealth, 33, value));
  EXPECT_FALSE(table.Lookup(kParamHealth, -1, value));
  // Parameter 4 in the line is kParamHealth.
  EXPECT_NE(log.Read("log.log").find("UpgradeTable: upgrade level -1 of parameter 4 ignored\n"), std::string::npos);
}

TEST_F(UnitParametersTest, RecalculationTakesTheLevelValuesOrTheBase) {
  UnitTemplate* tank = test::EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
  tank->health = 300;
  tank->apTurn = 30;
  tank->apMove = 5;
  tank->apAttack = 10;
  tank->accTotal = 1000;
  tank->accMove = 4;
  tank->accAttack = 25;
  tank->sight = 200;
  tank->radar = 250;
  tank->attack[0] = 40;
  tank->attack[5] = 12;
  tank->explosion[2] = 7;
  tank->explosionRange = 33;
  tank->armorBase = 20;
  tank->rangeMax = 200;
  tank->inaccProb = 11;
  tank->cargoSpace = 50;
  tank->upgrades.Add(kParamHealth, 0, 310);
  tank->upgrades.Add(kParamAttackLight, 2, 55);
  tank->upgrades.Add(kParamCargoSpace, 3, 20);
  // Set before the spawn, which computes the sight: by night the 200 would be reduced.
  GetGameState().isDay = true;
  Entity* unit = test::EntityWorld::Spawn("tank", 0);
  // A reference to the unit's own state, so the checks further down see the recalculated values.
  const EntityState& s = *unit->state;
  EXPECT_EQ(s.maxHealth, 310);  // a level-0 row replaces the base value at level 0
  EXPECT_EQ(s.maxActionPoints, 30);
  EXPECT_EQ(s.actionPointsPerAttack, 10);
  EXPECT_EQ(s.maxEnergy, 1000);
  EXPECT_EQ(s.energyPerAttack, 25);
  EXPECT_EQ(s.sightRange, 200);
  EXPECT_EQ(s.radarRange, 250);
  EXPECT_EQ(s.attack[0], 40);
  EXPECT_EQ(s.attack[5], 12);
  EXPECT_EQ(s.explosion[2], 7);
  EXPECT_EQ(s.explosionRange, 33);
  EXPECT_EQ(s.armorBase, 20);
  EXPECT_EQ(s.armorFront, 100);
  EXPECT_EQ(s.armorTop, 40);
  EXPECT_EQ(s.inaccProb, 11);
  EXPECT_EQ(s.cargoCapacity, 50);

  unit->state->upgradeLevel = 2;
  unit->RecalculateParameters();
  // Level 2 has no health row, so the base value 300 returns. The 310 of level 0 is not carried
  // upwards.
  EXPECT_EQ(s.maxHealth, 300);
  EXPECT_EQ(s.attack[0], 55);

  // Cargo above the new capacity leaves a negative free space.
  UnitTemplate* man = test::EntityWorld::Template("man", "UnitLightInfantry", kCategoryUnit);
  man->cargoVolume = 15;
  Entity* a = test::EntityWorld::Spawn("man", 0);
  Entity* b = test::EntityWorld::Spawn("man", 0);
  ASSERT_EQ(unit->AddCargo(a->Id()), 1);
  ASSERT_EQ(unit->AddCargo(b->Id()), 1);
  // The cargo row belongs to level 3, so at level 2 the base capacity holds: 50 - 15 - 15 = 20.
  EXPECT_EQ(s.freeCargoSpace, 20);
  unit->state->upgradeLevel = 3;
  unit->RecalculateParameters();
  EXPECT_EQ(s.cargoCapacity, 20);
  // 20 - 30 = -10: both men stay aboard and the free space is not cut off at zero.
  EXPECT_EQ(s.freeCargoSpace, -10);
}

TEST_F(UnitParametersTest, ATransportOfInfantryCutsRangeAndAttackPoints) {
  UnitTemplate* carrier = test::EntityWorld::Template("carrier", "UnitDogster", kCategoryUnit);
  carrier->cargoSpace = 100;
  UnitTemplate* man = test::EntityWorld::Template("man", "UnitLightInfantry", kCategoryUnit);
  man->rangeMax = 7;
  man->apTurn = 12;
  man->apAttack = 4;
  UnitTemplate* sniper = test::EntityWorld::Template("sniper", "UnitLightInfantry", kCategoryUnit);
  sniper->rangeMax = 7;
  sniper->apTurn = 12;
  sniper->apAttack = 1;
  Entity* dogster = test::EntityWorld::Spawn("carrier", 0);
  Entity* soldier = test::EntityWorld::Spawn("man", 0);
  Entity* marksman = test::EntityWorld::Spawn("sniper", 0);
  ASSERT_TRUE(soldier->GoInside(dogster->Id(), true));
  ASSERT_TRUE(marksman->GoInside(dogster->Id(), true));
  EXPECT_EQ(soldier->state->rangeMax, 5);  // 7 x 80 = 560, / 100 = 5
  // The cost of an attack rises from 4 to 11, one below the 12 points of a turn. The sniper's cost
  // of 1 stays as it is.
  EXPECT_EQ(soldier->state->actionPointsPerAttack, 11);
  EXPECT_EQ(marksman->state->actionPointsPerAttack, 1);
  dogster->state->RemoveCargo(soldier->Id());
  // Taking the man out of the carrier's cargo changes the carrier's state; his own values are
  // computed again by this call.
  soldier->RecalculateParameters();
  EXPECT_EQ(soldier->state->rangeMax, 7);
  EXPECT_EQ(soldier->state->actionPointsPerAttack, 4);
}

TEST_F(UnitParametersTest, EconomyHqLevelSetsTheOwnersCapacities) {
  test::EntityWorld::Template("hq", "BHQEconomyMode", kCategoryBuilding);
  Entity* hq = test::EntityWorld::Spawn("hq", 1);
  hq->state->upgradeLevel = 3;
  hq->RecalculateParameters();
  const PlayerRecord& owner = *GetGameState().Player(1);
  // Compared with the table entry here and with plain numbers below, so that both a wrong level
  // index and a changed table are noticed.
  EXPECT_FLOAT_EQ(owner.capacities[kResourceWater], static_cast<float>(EconomyHQ_ReserveWater[3]));
  EXPECT_FLOAT_EQ(owner.capacities[kResourceEnergy], static_cast<float>(EconomyHQ_ReserveEnergy[3]));
  EXPECT_FLOAT_EQ(owner.capacities[kResourceWater], 800.0f);
  EXPECT_FLOAT_EQ(owner.capacities[kResourceEnergy], 15000.0f);
  EXPECT_FLOAT_EQ(owner.capacities[kResourceIron], static_cast<float>(EconomyHQ_ReserveIron[3]));
}

TEST_F(UnitParametersTest, SightByNightAndByWeather) {
  UnitTemplate* tank = test::EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
  tank->sight = 200;
  tank->nightSightFactor = 0.8f;
  tank->upgrades.Add(kParamSight, 1, 333);
  GameStateStruct& game = GetGameState();
  game.isDay = false;
  Entity* unit = test::EntityWorld::Spawn("tank", 0);
  // No sight row exists for level 0, so the base value counts: 200 x 0.8 = 160.
  EXPECT_EQ(unit->state->sightRange, 160);
  unit->state->upgradeLevel = 1;
  unit->RecalculateParameters();
  EXPECT_EQ(unit->state->sightRange, 266);  // 333 at night, x 0.8
  game.weatherType = 2;
  // It is still night, but this function starts from the full 333 and leaves the night factor out;
  // with both factors the result would be 239.
  unit->UpdateSightRangeByWeather();
  EXPECT_EQ(unit->state->sightRange, 299);  // 333 in rain, x 0.9
  game.weatherType = 0;
  unit->UpdateSightRangeByWeather();
  // Weather 0 takes nothing off, so the full value returns although isDay is still false.
  EXPECT_EQ(unit->state->sightRange, 333);
  game.isDay = true;
  EXPECT_EQ(unit->UpdateSightRange(), 333);
}

TEST_F(UnitParametersTest, StepFramesAcrossTheWrap) {
  UnitTemplate t;
  t.AddStepFrame(5);
  t.AddStepFrame(20);
  struct Case {
    int32_t stored;
    int32_t current;
    bool crossed;
  };
  // A frame counts when it lies after the stored one and up to the current one. From 4 to 5
  // crosses frame 5, from 5 to 19 does not. When the current frame is lower the animation has
  // wrapped: 25 to 6 passes 5, while 25 to 2 stops short of it.
  const Case cases[] = {{3, 7, true}, {7, 7, false}, {25, 2, false}, {25, 6, true}, {4, 5, true},
                        {5, 19, false}, {19, 20, true}, {28, 29, false}};
  for (const Case& c : cases) {
    // Passed by reference: the call stores the current frame in it for the next comparison,
    // whether or not a step was crossed.
    int32_t previous = c.stored;
    EXPECT_EQ(t.HasCrossedStepFrame(c.current, previous), c.crossed) << c.stored << " -> " << c.current;
    EXPECT_EQ(previous, c.current);
  }
  UnitTemplate empty;
  int32_t previous = 3;
  EXPECT_FALSE(empty.HasCrossedStepFrame(9, previous));
  // Without any step frames the stored frame still moves on.
  EXPECT_EQ(previous, 9);
}

TEST_F(UnitParametersTest, UpgradeFurtherAsksTheItemsNet) {
  test::EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
  Entity* unit = test::EntityWorld::Spawn("tank", 0);
  // Takes the place of the items' net just by existing; nothing hands it to the unit.
  test::EntityEconomyRecorder economy;
  EXPECT_FALSE(unit->CanUpgradeFurther());
  economy.upgradeLevel = 2;
  EXPECT_TRUE(unit->CanUpgradeFurther());
  // The level on offer has to be higher than the unit's own, so 2 against 2 is no further upgrade.
  unit->state->upgradeLevel = 2;
  EXPECT_FALSE(unit->CanUpgradeFurther());
}

}  // namespace
}  // namespace kvz
