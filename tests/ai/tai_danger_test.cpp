// Danger lists of a fighting group: the health and type factors of an enemy's importance, the
// own-unit order at a fight start, the enemies only the shooter can hurt, the area bonus and the
// friendly-fire penalty.
#include <gtest/gtest.h>

#include <string>

#include "ai/tai_group.h"
#include "support/log_capture.h"
#include "tai_fight_world.h"

namespace kvz {
namespace {

using test::FightWorld;

class TaiDangerTest : public ::testing::Test {
 protected:
  static int32_t ValueOf(const TAIGroup& g, const Entity* e) {
    const uint16_t i = g.dangerList->index_of(e);
    return i == 0xFFFF ? -1 : g.dangerList->get_value(i);
  }

  FightWorld w_;
};

TEST_F(TaiDangerTest, AWeakenedEnemyCountsEightFourOrTwoTimesAndAHeroFourTimes) {
  w_.world.Template("cmdr", "UnitCommander", kCategoryUnit)->unitType = kHeavyGroundUnit;
  TAIGroup* own = w_.OwnGroup({w_.Unit(FightWorld::kOwn, 1000, 1000, 0)});
  // Every enemy 4 units from the member (squared 16): the value is S squared times the factors.
  struct Case {
    int x, z, health;
    const char* templateName;
    int factor;
  } cases[] = {{1004, 1000, 100, "tank", 1}, {996, 1000, 75, "tank", 2}, {1000, 1004, 50, "tank", 4},
               {1000, 996, 29, "tank", 8},   {1000, 1000, 100, "cmdr", 4}};
  TAIGroup* foe = w_.EnemyGroup({});
  Entity* entities[5];
  int k = 0;
  for (const Case& c : cases) {
    Entity* e = w_.Unit(FightWorld::kFoe, c.x, c.z, 10, c.health, c.templateName);
    FightWorld::Detect(e);
    foe->AddUnit(e);
    entities[k++] = e;
  }
  // The hero stands on the member: move it to the same distance as the others.
  entities[4]->state->position[1] += 4;
  own->RateEnemiesForUnit(foe);
  ASSERT_EQ(own->dangerList->count(), 5);
  const int32_t base = ValueOf(*own, entities[0]);
  ASSERT_GT(base, 0);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(ValueOf(*own, entities[i]), base * cases[i].factor) << cases[i].health << " " << cases[i].templateName;
  }
  // Sorted, largest first: the 29 % tank leads.
  EXPECT_EQ(own->dangerList->get(0), entities[3]);
  for (uint16_t i = 1; i < own->dangerList->count(); ++i) {
    EXPECT_GE(own->dangerList->get_value(i - 1), own->dangerList->get_value(i));
  }
}

TEST_F(TaiDangerTest, TheFightStartOrdersTheMembersByHowHardTheyHitTheMostDangerousEnemy) {
  Entity* weak = w_.Unit(FightWorld::kOwn, 1000, 1000, 10);
  Entity* strong = w_.Unit(FightWorld::kOwn, 1010, 1000, 40);
  TAIGroup* own = w_.OwnGroup({weak, strong});
  Entity* hidden = w_.Unit(FightWorld::kFoe, 1000, 1100, 10);
  Entity* seen = w_.Unit(FightWorld::kFoe, 1000, 1200, 10);
  FightWorld::Detect(seen);
  TAIGroup* foe = w_.EnemyGroup({hidden, seen});
  own->RateEnemies(foe, true);
  ASSERT_EQ(own->dangerList->count(), 1);  // only detected enemies
  EXPECT_EQ(own->dangerList->get(0), seen);
  ASSERT_EQ(own->ownUnits->count(), 2);
  EXPECT_EQ(own->ownUnits->get(0), strong);
  EXPECT_EQ(own->ownUnits->get_value(0), 114);  // W(40)
  EXPECT_EQ(own->ownUnits->get_value(1), 60);   // W(10)
}

TEST_F(TaiDangerTest, AGroupThatSeesNoEnemyGetsAnEmptyListAndKeepsItsOwnUnitList) {
  Entity* member = w_.Unit(FightWorld::kOwn, 1000, 1000, 10);
  TAIGroup* own = w_.OwnGroup({member});
  own->ownUnits->add_with_value(member, 77);
  TAIGroup* foe = w_.EnemyGroup({w_.Unit(FightWorld::kFoe, 1000, 1100, 10)});
  test::LogCapture log;
  own->RateEnemies(foe, true);
  EXPECT_EQ(own->dangerList->count(), 0);
  ASSERT_EQ(own->ownUnits->count(), 1);
  EXPECT_EQ(own->ownUnits->get_value(0), 77);
  EXPECT_NE(log.Read("tai.log").find("\n no units in dangerous list "), std::string::npos);
}

TEST_F(TaiDangerTest, EnemiesThatOnlyTheShooterCanHurtLeadTheListEvenUnseen) {
  w_.world.Template("plane", "UnitNashorn", kCategoryUnit)->unitType = kAirUnit;
  Entity* shooter = w_.Unit(FightWorld::kOwn, 1000, 1000, 0);
  shooter->state->attack[kAirUnit] = 20;  // hurts aircraft only
  TAIGroup* own = w_.OwnGroup({shooter});
  Entity* tank = w_.Unit(FightWorld::kFoe, 1000, 1100, 10);
  FightWorld::Detect(tank);
  Entity* plane = w_.Unit(FightWorld::kFoe, 1000, 1200, 10, 100, "plane");
  TAIGroup* foe = w_.EnemyGroup({tank, plane});

  own->RateEnemiesForShooter(foe, shooter->Id());
  ASSERT_EQ(own->dangerList->count(), 2);
  EXPECT_EQ(own->dangerList->get(0), plane);
  EXPECT_GT(ValueOf(*own, plane), 10 * ValueOf(*own, tank));

  // Without a shooter only the seen enemies are rated.
  own->RateEnemiesForShooter(foe, 0);
  ASSERT_EQ(own->dangerList->count(), 1);
  EXPECT_EQ(own->dangerList->get(0), tank);
  // A shooter that can hurt a seen enemy rates only the seen ones too.
  shooter->state->attack[kHeavyGroundUnit] = 20;
  own->RateEnemiesForShooter(foe, shooter->Id());
  EXPECT_EQ(own->dangerList->count(), 1);
}

TEST_F(TaiDangerTest, TheAreaBonusNeverLowersAValueAndTheFriendlyFirePenaltyStopsAtZero) {
  w_.tank->blastRadius[kHeavyGroundUnit] = 200;
  Entity* shooter = w_.Unit(FightWorld::kOwn, 1000, 1000, 30);
  TAIGroup* own = w_.OwnGroup({shooter});
  Entity* a = w_.Unit(FightWorld::kFoe, 1000, 1200, 10);
  Entity* b = w_.Unit(FightWorld::kFoe, 1010, 1200, 10);
  FightWorld::Detect(a);
  FightWorld::Detect(b);
  TAIGroup* foe = w_.EnemyGroup({a, b});

  own->RateEnemiesForShooter(foe, 0);
  const int32_t plainA = ValueOf(*own, a);
  const int32_t plainB = ValueOf(*own, b);
  own->RateEnemiesForShooter(foe, shooter->Id());
  EXPECT_GE(ValueOf(*own, a), plainA);
  EXPECT_GE(ValueOf(*own, b), plainB);
  EXPECT_GT(ValueOf(*own, a) + ValueOf(*own, b), plainA + plainB);

  // A frail own unit beside the two enemies and unarmed members out of the blast: the shots are
  // worth something until the frail unit leads the own-unit list, then every shot at them costs
  // more than it is worth.
  Entity* frail = w_.Unit(FightWorld::kOwn, 1005, 1200, 0, 1);
  own->AddUnit(frail);
  Entity* others[4];
  for (int i = 0; i < 4; ++i) {
    others[i] = w_.Unit(FightWorld::kOwn, 990 + 10 * i, 900, 0);
    own->AddUnit(others[i]);
  }
  const auto fillOwnUnits = [&](bool frailFirst) {
    own->ownUnits->clear();
    if (frailFirst) own->ownUnits->add_with_value(frail, 0);
    own->ownUnits->add_with_value(shooter, 0);
    for (Entity* e : others) own->ownUnits->add_with_value(e, 0);
  };
  fillOwnUnits(false);
  own->RateEnemiesForShooter(foe, shooter->Id());
  EXPECT_GT(ValueOf(*own, a), 0);
  EXPECT_GT(ValueOf(*own, b), 0);
  fillOwnUnits(true);
  own->RateEnemiesForShooter(foe, shooter->Id());
  ASSERT_EQ(own->dangerList->count(), 2);
  EXPECT_EQ(ValueOf(*own, a), 0);
  EXPECT_EQ(ValueOf(*own, b), 0);
}

TEST_F(TaiDangerTest, EnemiesThatNoLongerResolveLeaveTheEnemyGroupBeforeTheRating) {
  TAIGroup* own = w_.OwnGroup({w_.Unit(FightWorld::kOwn, 1000, 1000, 10)});
  Entity* gone = w_.Unit(FightWorld::kFoe, 1000, 1100, 10);
  Entity* stays = w_.Unit(FightWorld::kFoe, 1000, 1150, 10);
  FightWorld::Detect(stays);
  TAIGroup* foe = w_.EnemyGroup({gone, stays});
  gone->state->destructionTime = 1.0f;
  own->RateEnemies(foe, false);
  EXPECT_EQ(foe->GetUnitCount(), 1);
  EXPECT_EQ(own->dangerList->count(), 1);
  // An enemy standing on a member (mean squared distance below 4) divides by 1, not by 0.
  stays->state->position[0] = 1000;
  stays->state->position[2] = 1000;
  own->RateEnemies(foe, false);
  own->RateEnemiesForShooter(foe, own->GetUnit(0)->Id());
  EXPECT_GT(own->dangerList->get_value(0), 0);
  // No members: the working-unit variant divides by 1 instead of a zero distance sum.
  TAIGroup* empty = w_.OwnGroup({});
  empty->RateEnemiesForUnit(foe);
  EXPECT_EQ(empty->dangerList->get_value(0), 16);
}

}  // namespace
}  // namespace kvz
