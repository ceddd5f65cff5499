// The computer player's fight routines of a unit: the rating of the places in its searched
// range in steps of at most four, the threat class, the approach to the nearest enemy, and the
// choice of the next action read from hand-set fight-position records.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "ai/ai_services.h"
#include "ai/player_command_table.h"
#include "entities/combat_math.h"
#include "entities/tai_unit_list.h"
#include "game/move_buffers.h"
#include "support/rt_driver.h"
#include "units/move_grid.h"
#include "units/rt_work.h"
#include "units/unit_world.h"

namespace kvz::test {
namespace {

constexpr int C = kMoveGridCentre;

class RtFightTest : public UnitWorldTest {
 protected:
  void SetUp() override {
    UnitWorldTest::SetUp();
    ResetMoveGrids();
    ResetPlayerCommandTable();
    FlatLand();
    UnitTemplate* tank = UnitKind("tank", "UnitNashorn", kHeavyGroundUnit, 9, 8);
    tank->movementKind = static_cast<int>(MoveKind::Chain);
    unit_ = Spawn("tank", 2, 0, 0);
    ASSERT_NE(unit_, nullptr);
    unit_->UseSharedMoveBuffers();
    enemies_ = std::make_unique<TAIUnitList>();
    own_ = std::make_unique<TAIUnitList>();
  }
  void TearDown() override {
    ResetPlayerCommandTable();
    ResetMoveGrids();
    UnitWorldTest::TearDown();
  }
  FightPosition& Record(int ix, int iz) { return unit_->MoveBuffers().fight_ratings[ix * kFightPositionSide + iz]; }
  void ClearRecords() {
    std::memset(static_cast<void*>(unit_->MoveBuffers().fight_ratings), 0,
                sizeof unit_->MoveBuffers().fight_ratings);
  }
  // A rated record: points left, rating, threat, targets hit and whether the first takes all.
  FightPosition& Rate(int ix, int iz, uint16_t ap, float rating, uint8_t threat, uint8_t mask = 0x80,
                      uint8_t full = 0) {
    FightPosition& r = Record(ix, iz);
    r.ap_left = ap;
    r.rating = rating;
    r.threat = threat;
    r.target_mask = mask;
    r.first_target_full = full;
    r.shift = 9;
    r.facing = 2;
    return r;
  }
  int Rated() {
    int n = 0;
    for (const FightPosition& r : unit_->MoveBuffers().fight_ratings) n += r.ap_left != 0 ? 1 : 0;
    return n;
  }

  UnitBase* unit_ = nullptr;
  std::unique_ptr<TAIUnitList> enemies_;
  std::unique_ptr<TAIUnitList> own_;
};

// A unit whose attack costs more than its maximum rates every place for defence, four a step,
// after its range search; the rating ends when a step starts on row 95.
TEST_F(RtFightTest, PlacesAreRatedAtMostFourAStepUntilRow95) {
  unit_->state->actionPointsPerAttack = unit_->state->maxActionPoints + 1;
  RunRangeSearchStates(*unit_, 65);
  EXPECT_EQ(unit_->RTComputeDefendFightPositionsStart(own_.get(), enemies_.get()), 74);
  ASSERT_NE(unit_->rt_work, nullptr);
  EXPECT_EQ(unit_->rt_work->cursor_x, 5u);
  EXPECT_EQ(unit_->rt_work->cursor_z, 5u);
  int steps = 0;
  int32_t state = 74;
  while (state == 74) {
    const int before = Rated();
    state = unit_->RTComputeDefendFightPositionsRun(enemies_.get(), own_.get());
    EXPECT_LE(Rated() - before, 4);
    ++steps;
  }
  EXPECT_EQ(state, 75);
  EXPECT_EQ(unit_->rt_work, nullptr);
  EXPECT_GT(steps, 1);
  // The own cell and its neighbours within the range are rated, with nothing to fear.
  EXPECT_NE(Record(9, 9).ap_left, 0);
  EXPECT_EQ(Record(9, 9).threat, 2);
  EXPECT_EQ(Record(9, 9).value, 1u);
  EXPECT_EQ(Record(0, 0).ap_left, 0);  // 135 units away diagonally: out of reach

  // A step entered at the end of row 90 goes on into row 95 and rates its first three places;
  // the next, entered on row 95, ends the rating.
  unit_->RTComputeDefendFightPositionsStart(own_.get(), enemies_.get());
  unit_->rt_work->cursor_x = 95;
  unit_->rt_work->cursor_z = 90;
  EXPECT_EQ(unit_->RTComputeDefendFightPositionsRun(enemies_.get(), own_.get()), 74);
  EXPECT_EQ(unit_->rt_work->cursor_x, 20u);
  EXPECT_EQ(unit_->rt_work->cursor_z, 95u);
  EXPECT_EQ(Record(18, 17).shift, 9);
  EXPECT_EQ(Record(2, 18).shift, 9);
  EXPECT_EQ(Record(3, 18).shift, 0);
  EXPECT_EQ(unit_->RTComputeDefendFightPositionsRun(enemies_.get(), own_.get()), 75);
  EXPECT_EQ(unit_->rt_work, nullptr);
}

// An attack rates only the places from which an attack is left: a place out of the range keeps
// no points, value, rating or threat, yet is faced towards the first target; the unit's own
// place is rated.
TEST_F(RtFightTest, AnAttackRatesOnlyPlacesWithAnAttackLeftAndFacesTheTargetEverywhere) {
  UnitBase* enemy = Spawn("tank", 0, 60, 0);
  ASSERT_NE(enemy, nullptr);
  enemies_->add(enemy);
  unit_->state->attack[kHeavyGroundUnit] = 40;
  ASSERT_GT(unit_->state->actionPointsPerAttack, 0);
  ASSERT_LE(unit_->state->actionPointsPerAttack, unit_->state->maxActionPoints);
  RunRangeSearchStates(*unit_, 65);
  ASSERT_EQ(unit_->RTComputeDefendFightPositionsStart(own_.get(), enemies_.get()), 74);
  ASSERT_EQ(unit_->target_list->count(), 1);
  int32_t state = 74;
  while (state == 74) state = unit_->RTComputeDefendFightPositionsRun(enemies_.get(), own_.get());
  EXPECT_EQ(state, 75);
  ASSERT_GT(Rated(), 0);
  const float target[3] = {60.0f, 0.0f, 0.0f};
  int outOfReach = 0;
  for (int ix = 0; ix < 19; ++ix) {
    for (int iz = 0; iz < 19; ++iz) {
      const FightPosition& r = Record(ix, iz);
      // Flat open land: a place away from the enemy's body suits the body and is not shifted.
      if (ix < 11 || ix > 15 || iz < 7 || iz > 11) {
        EXPECT_EQ(r.shift, 9) << ix << " " << iz;
      }
      const int dx = r.shift == 9 ? 0 : 3 * MoveDirStep[r.shift].column;
      const int dz = r.shift == 9 ? 0 : 3 * MoveDirStep[r.shift].row;
      const float place[3] = {static_cast<float>((5 * ix + 5 + dx - C) * 3), 0.0f,
                              static_cast<float>((5 * iz + 5 + dz - C) * 3)};
      if (r.ap_left != 0) continue;
      // Out of reach: faced towards the target, with nothing rated.
      ++outOfReach;
      EXPECT_EQ(r.facing, (8 - CombatMath::DirectionTo(place, target)) % 8) << ix << " " << iz;
      EXPECT_EQ(r.value, 0u);
      EXPECT_EQ(r.incoming, 0u);
      EXPECT_EQ(r.rating, 0.0f);
      EXPECT_EQ(r.threat, 0);
      EXPECT_EQ(r.target_mask, 0);
    }
  }
  EXPECT_GT(outOfReach, 0);
  EXPECT_EQ(Record(0, 0).ap_left, 0);
  // The own place is rated: points left, a rating, nothing to fear.
  const FightPosition& own = Record(9, 9);
  EXPECT_NE(own.ap_left, 0);
  EXPECT_GT(own.rating, 0.0f);
  EXPECT_EQ(own.threat, 2);
}

TEST_F(RtFightTest, AUnitWithoutShotsRatesNothing) {
  unit_->state->actionPoints = 0;
  EXPECT_EQ(unit_->RTComputeDefendFightPositionsStart(own_.get(), enemies_.get()), 75);
  EXPECT_EQ(unit_->rt_work, nullptr);
  EXPECT_EQ(Rated(), 0);
}

TEST_F(RtFightTest, APlaceNoEnemyCanReachIsSafe) {
  Entity* far = Spawn("tank", 0, 5000, 5000);
  ASSERT_NE(far, nullptr);
  enemies_->add(far);
  const float here[3] = {0.0f, 50.0f, 0.0f};
  EXPECT_EQ(unit_->RTRateThreat(here, 0, enemies_.get()), 2);
  EXPECT_EQ(unit_->RTRateThreat(here, 0, nullptr), 2);
}

// The enemies' hit weights are summed until they pass the unit's health: a sum of exactly the
// health is not deadly, and a sum above 0.23 of the maximum health is dangerous.
TEST_F(RtFightTest, TheThreatClassComparesTheSummedHitWeightsWithTheHealth) {
  // Enemies on the ground facing the unit that fire at heavy ground units.
  auto armed = [](UnitBase* e) {
    e->state->position[1] = 50;
    e->state->attack[kHeavyGroundUnit] = 40;
  };
  UnitBase* enemy = Spawn("tank", 0, 100, 0, 4);
  ASSERT_NE(enemy, nullptr);
  armed(enemy);
  enemies_->add(enemy);
  unit_->state->seenMask = ~0u;  // the enemies know of the unit
  const float here[3] = {0.0f, 50.0f, 0.0f};
  const auto w = static_cast<int32_t>(enemy->GetHitWeightAt(unit_, here, 0));
  ASSERT_GT(w, 0);
  const struct {
    int32_t health;
    int32_t maxHealth;
    int32_t threat;
  } cases[] = {
      {w, 4 * w, 1},      // the sum equals the health; 0.25 of the maximum
      {w - 1, 4 * w, 0},  // one more than the health
      {w, 5 * w, 2},      // 0.2 of the maximum
      {2 * w, 4 * w, 1},
  };
  for (const auto& c : cases) {
    unit_->state->health = c.health;
    unit_->state->maxHealth = c.maxHealth;
    EXPECT_EQ(unit_->RTRateThreat(here, 0, enemies_.get()), c.threat) << c.health << " of " << c.maxHealth;
  }
  // A second enemy of the same weight doubles the sum.
  UnitBase* second = Spawn("tank", 0, 100, 30, 4);
  ASSERT_NE(second, nullptr);
  armed(second);
  ASSERT_EQ(second->GetHitWeightAt(unit_, here, 0), w);
  enemies_->add(second);
  unit_->state->health = 2 * w;
  unit_->state->maxHealth = 4 * w;
  EXPECT_EQ(unit_->RTRateThreat(here, 0, enemies_.get()), 1);
  unit_->state->health = 2 * w - 1;
  EXPECT_EQ(unit_->RTRateThreat(here, 0, enemies_.get()), 0);
}

// The enemies' watch that the places of a rating step share lives for that step only: a threat
// rated after the steps reads the world as it is then.
TEST_F(RtFightTest, AThreatRatedAfterTheRatingStepsSeesTheWorldAsItIsThen) {
  unit_->state->actionPointsPerAttack = unit_->state->maxActionPoints + 1;
  UnitBase* far = Spawn("tank", 0, 5000, 5000);
  ASSERT_NE(far, nullptr);
  enemies_->add(far);
  RunRangeSearchStates(*unit_, 65);
  ASSERT_EQ(unit_->RTComputeDefendFightPositionsStart(own_.get(), enemies_.get()), 74);
  int32_t state = 74;
  while (state == 74) state = unit_->RTComputeDefendFightPositionsRun(enemies_.get(), own_.get());
  ASSERT_GT(Rated(), 0);
  const float here[3] = {0.0f, 50.0f, 0.0f};
  EXPECT_EQ(unit_->RTRateThreat(here, 0, enemies_.get()), 2);
  // An armed enemy comes near, facing the unit, and its owner knows the unit: with the unit's
  // health below the enemy's hit weight the place is deadly.
  UnitBase* enemy = Spawn("tank", 0, 100, 0, 4);
  ASSERT_NE(enemy, nullptr);
  enemy->state->position[1] = 50;
  enemy->state->attack[kHeavyGroundUnit] = 40;
  enemies_->add(enemy);
  unit_->state->seenMask = ~0u;
  const int32_t w = enemy->GetHitWeightAt(unit_, here, 0);
  ASSERT_GT(w, 1);
  unit_->state->health = w - 1;
  EXPECT_EQ(unit_->RTRateThreat(here, 0, enemies_.get()), 0);
}

// Targets one shot each: the buildings among the candidates move behind the units, which keep
// their order, and are chosen after them.
TEST_F(RtFightTest, BuildingsAreChosenAfterTheUnits) {
  UnitTemplate* relay = EntityWorld::Template("relay", "BEnergyRelayPost", kCategoryBuilding);
  SetFootprint(relay, 9, 9, 9, 9, 8);
  UnitKind("buggy", "UnitBuggy", kLightGroundUnit, 9, 8);
  for (int32_t kind = 0; kind < kUnitTypeCount; ++kind) unit_->state->attack[kind] = 60;
  Entity* b1 = EntityWorld::Spawn("relay", 0, 100, 0);
  Entity* u1 = Spawn("buggy", 0, 100, 40);
  Entity* b2 = EntityWorld::Spawn("relay", 0, 100, 80);
  Entity* u2 = Spawn("buggy", 0, 100, 120);
  ASSERT_TRUE(b1 != nullptr && u1 != nullptr && b2 != nullptr && u2 != nullptr);
  for (Entity* e : {b1, u1, b2, u2}) {
    e->state->health = 1;
    enemies_->add(e);
  }
  unit_->RTSelectTargets(own_.get(), 4, enemies_.get());
  const Entity* order[] = {u1, u2, b1, b2};
  ASSERT_EQ(unit_->target_list->count(), 4);
  for (uint16_t i = 0; i < 4; ++i) {
    EXPECT_EQ(enemies_->get(i), order[i]) << i;
    EXPECT_EQ(unit_->target_list->get(i), order[i]) << i;
    EXPECT_EQ(unit_->target_list->get_value(i), 1) << i;
  }
}

// A target that needs more than seven hits is passed over when an own unit endangers it and a
// later candidate takes more than three times the hit weight; lacking any of the three, it is
// chosen.
TEST_F(RtFightTest, ATargetOfManyHitsInDangerAndOutgunnedIsPassedOver) {
  UnitKind("buggy", "UnitBuggy", kLightGroundUnit, 9, 8);
  UnitBase* strong = Spawn("tank", 0, 100, 0);
  UnitBase* weak = Spawn("buggy", 0, 100, 60);
  UnitBase* friendTank = Spawn("tank", 2, -30, 0);
  ASSERT_TRUE(strong != nullptr && weak != nullptr && friendTank != nullptr);
  strong->state->armorBase = 50;
  friendTank->state->attack[kHeavyGroundUnit] = 100;  // w(50): the strong tank takes few hits
  unit_->state->attack[kHeavyGroundUnit] = 10;        // w(-40) = 4 on the strong tank
  const struct {
    int32_t strongHealth;
    bool endangered;
    int32_t attackOnWeak, weakArmour;  // w(60) = 119 outguns 4 three times over; w(-15) = 9 does not
    bool passedOver;
  } cases[] = {
      {100, true, 60, 0, true},
      {28, true, 60, 0, false},  // seven hits
      {100, false, 60, 0, false},
      {100, true, 1, 16, false},
  };
  for (const auto& c : cases) {
    strong->state->health = c.strongHealth;
    weak->state->health = 100;
    weak->state->armorBase = c.weakArmour;
    unit_->state->attack[kLightGroundUnit] = c.attackOnWeak;
    own_->clear();
    if (c.endangered) own_->add(friendTank);
    enemies_->clear();
    enemies_->add(strong);
    enemies_->add(weak);
    unit_->RTSelectTargets(own_.get(), 1, enemies_.get());
    ASSERT_EQ(unit_->target_list->count(), 1);
    EXPECT_EQ(unit_->target_list->get(0), c.passedOver ? static_cast<Entity*>(weak) : strong)
        << c.strongHealth << " " << c.endangered << " " << c.attackOnWeak;
  }
}

// A service unit's place is worth one more for each damaged own unit within 50 units of it.
TEST_F(RtFightTest, AServiceUnitCountsTheDamagedUnitsNearThePlace) {
  UnitKind("ant", "UnitAnt", kLightGroundUnit, 9, 8);
  auto* ant = dynamic_cast<UnitBase*>(Spawn("ant", 2, 0, 0));
  ASSERT_NE(ant, nullptr);
  UnitBase* nearDamaged = Spawn("tank", 2, 30, 0);
  UnitBase* farDamaged = Spawn("tank", 2, 0, 120);
  UnitBase* nearSound = Spawn("tank", 2, -30, 0);
  ASSERT_NE(nearSound, nullptr);
  nearDamaged->state->health = farDamaged->state->health = 10;
  for (UnitBase* u : {nearDamaged, farDamaged, nearSound}) own_->add(u);
  FightPosition record{};
  const float here[3] = {0.0f, 50.0f, 0.0f};
  EXPECT_EQ(ant->RTRateDefendPosition(here, 0, 0, 0xF, 50, 50, enemies_.get(), own_.get(), &record), 0);
  EXPECT_EQ(record.value, 2u);
  EXPECT_EQ(record.threat, 2);
  EXPECT_FLOAT_EQ(record.rating, 2.0f);
}

// A scrap collector's place is worth one more for each heap its scrap search lists.
TEST_F(RtFightTest, AScrapCollectorCountsTheHeapsItCouldTake) {
  UnitKind("magpie", "UnitMagpie", kHeavyGroundUnit, 9, 8);
  UnitKind("heap", "UnitScrap", kHeavyGroundUnit, 3, 2);
  auto* magpie = dynamic_cast<UnitBase*>(Spawn("magpie", 2, 0, 0));
  ASSERT_NE(magpie, nullptr);
  for (int x : {30, -30, 300}) Spawn("heap", kNeutralPlayer, x, 0);
  FightPosition record{};
  const float here[3] = {0.0f, 50.0f, 0.0f};
  magpie->RTRateDefendPosition(here, 0, 0, 0xF, 50, 50, enemies_.get(), own_.get(), &record);
  EXPECT_EQ(record.value, 3u);
}

// A non-fighting unit under fire at its own place stays and turns to the first enemy, or keeps
// its facing without one; otherwise it takes the best rated safe place, more points on a tie.
TEST_F(RtFightTest, ANonFightingUnitStaysUnderFireOrTakesTheBestPlace) {
  Entity* enemy = Spawn("tank", 0, 0, 100);  // straight along +z: facing 2
  ASSERT_NE(enemy, nullptr);
  unit_->state->facing = 5;
  for (const uint8_t threat : {0, 1}) {
    ClearRecords();
    Rate(9, 9, 50, 1.0f, threat);
    Rate(12, 12, 50, 9.0f, 2);
    enemies_->clear();
    enemies_->add(enemy);
    EXPECT_EQ(unit_->RTChooseDefendNonFightAction(enemies_.get()), 49);
    EXPECT_EQ(unit_->tactical_state, 4);
    EXPECT_EQ(unit_->found_x, 0);
    EXPECT_EQ(unit_->found_z, 0);
    EXPECT_EQ(unit_->found_facing, 2);
    enemies_->clear();
    unit_->RTChooseDefendNonFightAction(enemies_.get());
    EXPECT_EQ(unit_->found_facing, 5);
  }
  ClearRecords();
  Rate(9, 9, 50, 1.0f, 2);
  Rate(12, 12, 40, 9.0f, 2);
  Rate(14, 3, 60, 9.0f, 2);   // as good, more points left
  Rate(15, 15, 99, 99.0f, 0);  // deadly
  unit_->RTChooseDefendNonFightAction(enemies_.get());
  EXPECT_EQ(unit_->tactical_state, 4);
  EXPECT_EQ(unit_->found_x, (5 * 14 + 5 - C) * 3);
  EXPECT_EQ(unit_->found_z, (5 * 3 + 5 - C) * 3);
  EXPECT_EQ(unit_->found_facing, 6);  // (8 - 2) mod 8
}

// Under fire with nothing in reach to fire at, a fighting unit takes the record from which its
// first target takes all its planned attacks before a better rated one.
TEST_F(RtFightTest, UnderFireTheRecordWithTheWholeFirstTargetIsPreferred) {
  Entity* enemy = Spawn("tank", 0, 4000, 4000);
  ASSERT_NE(enemy, nullptr);
  enemies_->add(enemy);
  Rate(9, 9, 50, 1.0f, 1);
  Rate(3, 4, 50, 100.0f, 2, 0xC0);
  Rate(6, 7, 50, 1.0f, 2, 0x80, 1);
  Rate(8, 2, 50, 50.0f, 2, 0x80);
  FightPosition& shifted = Record(6, 7);
  shifted.shift = 0;  // three cells along +x
  EXPECT_EQ(unit_->RTChooseDefendFightAction(enemies_.get()), 49);
  EXPECT_EQ(unit_->tactical_state, 3);
  EXPECT_EQ(unit_->found_x, (5 * 6 + 5 - C) * 3 + 9);
  EXPECT_EQ(unit_->found_z, (5 * 7 + 5 - C) * 3);
}

TEST_F(RtFightTest, WithNoEnemyAndNothingToFireAtAFightingUnitDoesNothing) {
  PlayerCommands().SetCommand(2, 5);
  unit_->tactical_state = 3;
  EXPECT_EQ(unit_->RTChooseDefendFightAction(enemies_.get()), 49);
  EXPECT_EQ(unit_->tactical_state, 0);
  EXPECT_EQ(PlayerCommands().GetCommand(2), 0);
}

// Not under fire and with nothing worth taking, the unit moves to the best rated record nearer
// to the enemy than its own cell is.
TEST_F(RtFightTest, WithNothingToTakeTheUnitMovesNearerToTheEnemy) {
  Entity* enemy = Spawn("tank", 0, 4000, 0);  // far along +x: its record lies beyond (18, 9)
  ASSERT_NE(enemy, nullptr);
  enemies_->add(enemy);
  unit_->state->energy = 0;  // no shots this turn
  Rate(9, 9, 50, 1.0f, 2, 0);
  Rate(12, 9, 50, 2.0f, 2, 0);
  Rate(13, 9, 50, 5.0f, 2, 0);
  Rate(4, 9, 50, 9.0f, 2, 0);  // behind the unit
  EXPECT_EQ(unit_->RTChooseDefendFightAction(enemies_.get()), 49);
  EXPECT_EQ(unit_->tactical_state, 2);
  EXPECT_EQ(unit_->found_x, (5 * 13 + 5 - C) * 3);
  EXPECT_EQ(unit_->found_z, (5 * 9 + 5 - C) * 3);
}

// Beside the enemy no record lies nearer to it than the unit's own: the unit moves to the best
// rated record within its range, the squared distance in records from the enemy's record
// compared with the squared range in records (three records off counts as within a range of
// four, five records off does not).
TEST_F(RtFightTest, BesideTheEnemyTheUnitMovesToTheBestRatedRecordWithinItsRange) {
  Entity* enemy = Spawn("tank", 0, 20, 0);
  ASSERT_NE(enemy, nullptr);
  enemy->state->position[0] = 20;  // the record beside the unit's own: (10, 9)
  enemy->state->position[2] = 0;
  enemies_->add(enemy);
  unit_->state->energy = 0;      // no shots this turn
  unit_->state->rangeMax = 60;   // four records of 5 cells of 3 units
  Rate(9, 9, 50, 1.0f, 2, 0);
  Rate(12, 12, 50, 2.0f, 2, 0);  // 13 from the enemy's record
  Rate(9, 12, 50, 3.0f, 2, 0);   // 10: beyond 4, within 16
  Rate(9, 14, 50, 9.0f, 2, 0);   // 26: beyond the range
  Rate(10, 9, 0, 9.0f, 2, 0);    // the enemy's own record, with no points left there
  EXPECT_EQ(unit_->RTChooseDefendFightAction(enemies_.get()), 49);
  EXPECT_EQ(unit_->tactical_state, 2);
  EXPECT_EQ(unit_->found_x, (5 * 9 + 5 - C) * 3);
  EXPECT_EQ(unit_->found_z, (5 * 12 + 5 - C) * 3);
}

// The nearest enemy: the reachable cell nearest to it; none reachable, the unit stays and does
// nothing; no enemy, nothing either.
TEST_F(RtFightTest, TheNearestEnemyIsApproachedOrTheUnitStays) {
  PlayerCommands().SetCommand(2, 5);
  EXPECT_EQ(unit_->RTFindNearestUnit(enemies_.get()), 49);
  EXPECT_EQ(unit_->tactical_state, 0);
  EXPECT_EQ(PlayerCommands().GetCommand(2), 0);

  Entity* near = Spawn("tank", 0, 300, 0);
  Entity* far = Spawn("tank", 0, -400, 0);
  ASSERT_NE(near, nullptr);
  enemies_->add(far);
  enemies_->add(near);
  ClearMoveBuffers(unit_->MoveBuffers());
  unit_->state->facing = 3;
  PlayerCommands().SetCommand(2, 5);
  EXPECT_EQ(unit_->RTFindNearestUnit(enemies_.get()), 49);
  EXPECT_EQ(unit_->tactical_state, 0);
  EXPECT_EQ(unit_->found_x, 0);
  EXPECT_EQ(unit_->found_facing, 3);
  EXPECT_EQ(PlayerCommands().GetCommand(2), 0);

  RunRangeSearchStates(*unit_, 65);
  EXPECT_EQ(unit_->RTFindNearestUnit(enemies_.get()), 49);
  EXPECT_EQ(unit_->tactical_state, 2);
  EXPECT_GT(unit_->found_x, 60);  // towards the nearer enemy, as far as 100 points go
  EXPECT_EQ(unit_->found_facing, 0);
}

}  // namespace
}  // namespace kvz::test
