// Group fights: the strength comparison, the fight mode from losses and damage, fight or flight
// by the difficulty's thresholds, the turn's fight decision, interceptions, building targets and
// the AI's target searches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "ai/ait.h"
#include "ai/tai_group.h"
#include "entities/entity_table.h"
#include "platform/sys.h"
#include "support/log_capture.h"
#include "tai_fight_world.h"

namespace kvz {
namespace {

class TaiFightTest : public ::testing::Test {
 protected:
  // The hit weight of an attacker whose basic damage on its target is d: 120 / (1 + e^(1 - d/10)),
  // at least 4, truncated.
  static float Weight(int d) {
    return static_cast<float>(std::max(4.0, std::trunc(120.0 / (1.0 + std::exp(1.0 - d / 10.0)))));
  }

  // Groups of n tanks each: own tanks of attack `ownAttack` against enemy tanks of `foeAttack`.
  void Pair(int n, int ownAttack, int foeAttack) {
    own_ = w_.OwnGroup({});
    foe_ = w_.EnemyGroup({});
    for (int i = 0; i < n; ++i) {
      own_->AddUnit(w_.Unit(test::FightWorld::kOwn, 100 + 10 * i, 100, ownAttack));
      foe_->AddUnit(w_.Unit(test::FightWorld::kFoe, 100 + 10 * i, 200, foeAttack));
    }
  }

  test::FightWorld w_;
  TAIGroup* own_ = nullptr;
  TAIGroup* foe_ = nullptr;
};

TEST_F(TaiFightTest, AGroupThatCannotHurtTheEnemyComparesAt99000AndEndsItsFight) {
  Pair(2, 0, 10);
  EXPECT_EQ(own_->CompareGroups(foe_), 99000.0f);
  // An able group compares below it.
  TAIGroup* able = w_.OwnGroup({w_.Unit(test::FightWorld::kOwn, 300, 100, 10)});
  EXPECT_LT(able->CompareGroups(foe_), 99000.0f);

  own_->status = kGroupFight;
  own_->fightMode = kFightAttack3;
  own_->enemyGroup = foe_;
  foe_->status = kEnemyEngaged;
  foe_->flags |= 1u << TAIGroup::kSightShift;
  own_->UpdateFight();
  EXPECT_EQ(own_->fightMode, kFightDefend5);
  EXPECT_EQ(foe_->status, kEnemyReleased);
  // The next decision turns the ended fight into none.
  own_->UpdateFight();
  EXPECT_EQ(own_->fightMode, kFightNone);
}

TEST_F(TaiFightTest, AComparisonWithoutCombatUnitsOnTheEnemySideCountsOneUnit) {
  // The enemy's only member is an Ant: no combat unit, so it counts as one.
  w_.world.Template("ant", "UnitAnt", kCategoryUnit)->unitType = kLightGroundUnit;
  own_ = w_.OwnGroup({w_.Unit(test::FightWorld::kOwn, 100, 100, 10), w_.Unit(test::FightWorld::kOwn, 110, 100, 10)});
  foe_ = w_.EnemyGroup({w_.Unit(test::FightWorld::kFoe, 100, 200, 10, 100, "ant")});
  // SA = 2 x 60, SB = 2 x 60, c = (2 / 1) x 120: the result is one half.
  EXPECT_FLOAT_EQ(own_->CompareGroups(foe_), 0.5f);
}

TEST_F(TaiFightTest, TheFightModeFollowsTheLossRatioAndTheComparison) {
  struct Case {
    uint32_t losses, damage;
    bool strongEnemy;  // the comparison above the flee threshold of 3.0
    uint8_t mode;
  } cases[] = {
      {100, 50, false, kFightDefend6}, {100, 50, true, kFightDefend7},  {0, 0, false, kFightAttack1},
      {5, 0, false, kFightDefend7},    {30, 100, false, kFightAttack1}, {60, 100, false, kFightAttack2},
      {90, 100, false, kFightAttack3}, {120, 100, false, kFightDefend4}, {300, 100, false, kFightNoAction},
      {300, 100, true, kFightNoAction}, {400, 100, false, kFightDefend7},
  };
  Pair(1, 1, 40);
  TAIGroup* weakFoe = w_.EnemyGroup({w_.Unit(test::FightWorld::kFoe, 100, 300, 1)});
  TAIGroup* strongOwn = w_.OwnGroup({w_.Unit(test::FightWorld::kOwn, 300, 300, 40)});
  // One tank against one at full health: the enemy's weight over the own one. A tank of attack 1
  // weighs trunc(120 / (1 + e^0.9)) = 34 on its enemy, one of attack 40 trunc(120 / (1 + e^-3))
  // = 114.
  const float strong = Weight(40) / Weight(1);
  const float weak = Weight(1) / Weight(40);
  ASSERT_FLOAT_EQ(strong, 114.0f / 34.0f);
  ASSERT_GT(strong, 3.0f);
  ASSERT_LE(weak, 3.0f);
  for (const Case& c : cases) {
    TAIGroup* g = c.strongEnemy ? own_ : strongOwn;
    g->enemyGroup = c.strongEnemy ? foe_ : weakFoe;
    g->comparison = -1.0f;
    g->losses = c.losses;
    g->damageDealt = c.damage;
    g->FightStatus();
    EXPECT_EQ(g->fightMode, c.mode) << c.losses << " / " << c.damage << " strong " << c.strongEnemy;
    // The comparison it made is stored.
    EXPECT_FLOAT_EQ(g->comparison, c.strongEnemy ? strong : weak) << c.losses << " / " << c.damage;
  }
  own_->fightMode = kFightNoAction;
  own_->RaiseFightMode();
  EXPECT_EQ(own_->fightMode, kFightNoAction);
}

TEST_F(TaiFightTest, TheDefenceThresholdOfEachDifficultyChoosesAttackOrDefence) {
  struct Case {
    int difficulty;
    float comparison;
    uint8_t mode;
  } cases[] = {{0, 0.8f, kFightAttack3}, {0, 0.81f, kFightDefend4}, {1, 0.7f, kFightAttack3},
               {1, 0.75f, kFightDefend4}, {2, 0.85f, kFightAttack3}, {2, 0.95f, kFightDefend4},
               {7, 0.8f, kFightAttack3}, {7, 0.85f, kFightDefend4}};
  for (const Case& c : cases) {
    GetGameOptions().difficulty = c.difficulty;
    EXPECT_EQ(TAIGroup::FightModeFor(c.comparison), c.mode) << c.difficulty << " " << c.comparison;
    EXPECT_EQ(TAIGroup::FleeThreshold(), 3.0f);
  }
}

TEST_F(TaiFightTest, AGroupOfFiveMayFleeOnADrawBelowTheChanceAndAGroupOfFourAlwaysFights) {
  for (int n : {4, 5}) {
    Pair(n, 1, 40);
    ASSERT_GT(own_->CompareGroups(foe_), 3.0f);
    int fled = 0;
    int fought = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
      platform::SRand(seed);
      const int draw = platform::Rand() % 101;
      platform::SRand(seed);
      own_->status = kGroupFree;
      own_->fightMode = kFightNone;
      foe_->status = kEnemyReleased;
      own_->startattackenemygroup(foe_, 20);
      EXPECT_EQ(own_->enemyGroup, foe_);
      if (n == 5 && draw < 20) {
        ++fled;
        EXPECT_EQ(own_->status, kGroupFleeing) << seed;
        EXPECT_EQ(foe_->status, kEnemyReleased);
        EXPECT_EQ(own_->fightMode, kFightNone);
      } else {
        ++fought;
        EXPECT_EQ(own_->status, kGroupFight) << n << " " << seed;
        EXPECT_EQ(foe_->status, kEnemyEngaged);
        EXPECT_EQ(own_->fightMode, kFightDefend4);
      }
    }
    EXPECT_GT(fought, 0);
    if (n == 5) {
      EXPECT_GT(fled, 0);
    }
    // An engaged enemy and a flee chance of 0 never make it flee.
    for (int chance : {20, 0}) {
      for (uint32_t seed = 1; seed <= 20; ++seed) {
        platform::SRand(seed);
        own_->status = kGroupFree;
        foe_->status = chance == 20 ? kEnemyEngaged : kEnemyReleased;
        own_->startattackenemygroup(foe_, chance);
        EXPECT_EQ(own_->status, kGroupFight);
      }
    }
  }
}

TEST_F(TaiFightTest, ABuildingGroupThatSeesAnEnemyFleesWithoutAComparison) {
  Pair(1, 10, 10);
  own_->status = kGroupBuilding;
  own_->comparison = 1.25f;
  own_->seenEnemies = std::make_unique<TAIUnitList>();
  own_->seenEnemies->add(foe_->GetUnit(0));
  test::LogCapture log;
  own_->UpdateFight();
  EXPECT_EQ(own_->status, kGroupFleeing);
  EXPECT_EQ(own_->savedStatus, kGroupBuilding);
  EXPECT_EQ(own_->comparison, 1.25f);
  const std::string tai = log.Read("tai.log");
  EXPECT_NE(tai.find("\n group 1 see : 1 enemies was_attacked = 0"), std::string::npos) << tai;
  EXPECT_EQ(tai.find("Comparing groups"), std::string::npos) << tai;
}

TEST_F(TaiFightTest, TheFightDecisionStartsAFightByStatusAgainstTheAttackerOrASeenEnemy) {
  struct Case {
    uint8_t status;
    uint8_t status2, saved;  // afterwards
  } cases[] = {{kGroupFree, kGroupFight, 0},         {kGroupGrowing, kGroupFight, 0},
               {kGroupDefence, kGroupFight, kGroupDefence}, {kGroupPatrol, kGroupFight, kGroupPatrol},
               {kGroupFleeing, kGroupFleeing, 7}};
  Pair(1, 10, 10);
  for (const Case& c : cases) {
    own_->status = c.status;
    own_->savedStatus = 7;
    own_->fightMode = kFightNone;
    own_->flags |= TAIGroup::kAttacked;
    own_->attackerGroup = foe_;
    foe_->status = kEnemyReleased;
    own_->UpdateFight();
    EXPECT_EQ(own_->status, c.status2) << int(c.status);
    EXPECT_EQ(own_->savedStatus, c.saved) << int(c.status);
  }
  // Without an attacker or a seen enemy, a free group goes for a near enemy group of its kind.
  own_->flags &= ~TAIGroup::kAttacked;
  own_->attackerGroup = nullptr;
  own_->status = kGroupFree;
  own_->fightMode = kFightNone;
  foe_->status = kEnemyReleased;
  foe_->GetUnit(0)->state->position[2] = 150;  // 50 world units away
  ASSERT_LT(TAIGroup::MinDistance(own_, foe_), 8100.0f);
  EXPECT_EQ(own_->FindNearEnemyGroup(), foe_);
  own_->UpdateFight();
  EXPECT_EQ(own_->status, kGroupFight);
  EXPECT_EQ(own_->enemyGroup, foe_);
}

TEST_F(TaiFightTest, ADestroyedEnemyGroupLosesEveryOwnGroupsReferenceInTheSameTurn) {
  Pair(1, 10, 10);
  TAIGroup* other = w_.OwnGroup({w_.Unit(test::FightWorld::kOwn, 500, 500, 10)}, kGroupFight, 3);
  for (TAIGroup* g : {own_, other}) {
    g->status = kGroupFight;
    g->fightMode = kFightAttack2;
    g->enemyGroup = foe_;
  }
  foe_->status = kEnemyDestroyed;
  own_->UpdateFight();
  EXPECT_EQ(own_->enemyGroup, nullptr);
  EXPECT_EQ(other->enemyGroup, nullptr);
  EXPECT_EQ(own_->fightMode, kFightDefend5);
  EXPECT_EQ(foe_->status, kEnemyDestroyed);
}

TEST_F(TaiFightTest, AnEnemyWithoutSightFlagsIsReleasedAndOneWithFlagsSixOrSevenIsAttackedAgain) {
  Pair(1, 10, 10);
  own_->status = kGroupFight;
  own_->fightMode = kFightAttack2;
  own_->enemyGroup = foe_;
  foe_->status = kEnemyEngaged;
  foe_->flags |= 2u << TAIGroup::kSightShift;
  own_->UpdateFight();
  EXPECT_EQ(own_->status, kGroupFight);
  EXPECT_EQ(foe_->status, kEnemyEngaged);
  EXPECT_EQ(own_->enemyGroup, foe_);
  foe_->flags &= ~TAIGroup::kSightMask;
  own_->UpdateFight();
  EXPECT_EQ(own_->enemyGroup, nullptr);
  EXPECT_EQ(foe_->status, kEnemyReleased);
  EXPECT_EQ(own_->fightMode, kFightDefend5);
}

TEST_F(TaiFightTest, AnInterceptedGroupFightsOrKeepsGoing) {
  Pair(1, 10, 10);
  TAIGroup* target = w_.OwnGroup({w_.Unit(test::FightWorld::kOwn, 900, 900, 10)}, kGroupDefence);
  // A moving group met by an enemy that is not its target fights it; it keeps its target, which
  // goes on waiting for it, and goes on once the fight is over.
  own_->status = kGroupMove;
  own_->moveTargetGroup = target;
  own_->flags |= TAIGroup::kHasPath;
  own_->path = std::make_unique<MovePath>();
  target->flags |= TAIGroup::kChosenAsTarget;
  target->moveTargetGroup = own_;
  own_->CheckInterception(foe_);
  EXPECT_EQ(own_->status, kGroupFight);
  EXPECT_EQ(own_->savedStatus, kGroupMove);
  EXPECT_EQ(own_->enemyGroup, foe_);
  EXPECT_EQ(foe_->status, kEnemyEngaged);
  EXPECT_EQ(own_->path, nullptr);
  EXPECT_EQ(own_->flags & TAIGroup::kHasPath, 0u);
  EXPECT_EQ(own_->moveTargetGroup, target);
  EXPECT_NE(own_->flags & TAIGroup::kMoveInterrupted, 0u);
  EXPECT_NE(target->flags & TAIGroup::kChosenAsTarget, 0u);
  EXPECT_EQ(target->moveTargetGroup, own_);
  // Met by its own target, it fights that and has nothing to go on to.
  TAIGroup* mover = w_.OwnGroup({w_.Unit(test::FightWorld::kOwn, 140, 100, 10)}, kGroupMove);
  mover->moveTargetGroup = foe_;
  mover->CheckInterception(foe_);
  EXPECT_EQ(mover->status, kGroupFight);
  EXPECT_EQ(mover->moveTargetGroup, nullptr);
  EXPECT_EQ(mover->flags & TAIGroup::kMoveInterrupted, 0u);

  // A joining group met by the group it flees from keeps joining.
  own_->status = kGroupJoin;
  own_->savedStatus = 0;
  own_->enemyGroup = foe_;
  own_->moveTargetGroup = target;
  own_->CheckInterception(foe_);
  EXPECT_EQ(own_->status, kGroupJoin);
  EXPECT_EQ(own_->moveTargetGroup, target);

  // A moving group that cannot hurt the enemy keeps moving.
  TAIGroup* unarmed = w_.OwnGroup({w_.Unit(test::FightWorld::kOwn, 120, 100, 0)}, kGroupMove);
  unarmed->CheckInterception(foe_);
  EXPECT_EQ(unarmed->status, kGroupMove);
  EXPECT_EQ(unarmed->comparison, 0.0f);
  EXPECT_EQ(unarmed->enemyGroup, nullptr);
}

TEST_F(TaiFightTest, ATargetWithinReachIsFoughtAtOnceAndItsLossEndsTheFight) {
  Pair(1, 10, 10);
  Entity* nearer = w_.Unit(test::FightWorld::kFoe, 150, 150, 10);
  own_->status = kGroupFree;
  own_->SetTargetEntity(nearer->Id());
  EXPECT_EQ(own_->status, kGroupFight);
  EXPECT_EQ(own_->fightMode, kFightBuilding);
  EXPECT_EQ(own_->targetEntity, nearer->Id());
  EXPECT_EQ(own_->enemyGroup, nullptr);
  own_->UpdateFight();
  EXPECT_EQ(own_->status, kGroupFight);
  nearer->state->destructionTime = 1.0f;  // its destruction has begun
  own_->UpdateFight();
  EXPECT_EQ(own_->targetEntity, 0u);
  EXPECT_EQ(own_->fightMode, kFightDefend5);
  // A target that does not resolve changes nothing.
  own_->status = kGroupFree;
  own_->SetTargetEntity(nearer->Id());
  EXPECT_EQ(own_->status, kGroupFree);
}

TEST_F(TaiFightTest, AGroupGuardingAnOwnOrNeutralEntityWithinReachDoesNotFightIt) {
  Pair(1, 10, 10);
  for (int32_t owner : {test::FightWorld::kOwn, 11}) {
    Entity* beside = w_.Unit(owner, 150, 150, 10);
    own_->status = kGroupFree;
    own_->targetEntity = 0;
    own_->SetTargetEntity(beside->Id());
    EXPECT_EQ(own_->status, kGroupFree) << "owner " << owner;
    EXPECT_EQ(own_->targetEntity, 0u) << "owner " << owner;
    EXPECT_FALSE(own_->IsFightableTarget(*beside));
  }
}

TEST_F(TaiFightTest, ANewGroupThatWasAttackedBecomesFreeWhenItCollectsWhatItSees) {
  Pair(1, 10, 10);
  own_->status = kGroupNewFree;
  own_->seenEnemies = std::make_unique<TAIUnitList>();
  own_->seenEnemies->add(foe_->GetUnit(0));
  own_->CollectSeenEnemies();
  // The list of the turn starts empty again; nothing seen and not attacked: still new.
  ASSERT_NE(own_->seenEnemies, nullptr);
  EXPECT_EQ(own_->seenEnemies->count(), 0);
  EXPECT_EQ(own_->status, kGroupNewFree);
  own_->flags |= TAIGroup::kAttacked;
  own_->CollectSeenEnemies();
  EXPECT_EQ(own_->status, kGroupFree);
  // Other statuses stay.
  own_->status = kGroupPatrol;
  own_->CollectSeenEnemies();
  EXPECT_EQ(own_->status, kGroupPatrol);
}

TEST_F(TaiFightTest, TheTargetSearchesTakeTheNearestEnemyOfTheirKinds) {
  w_.world.Template("harbor", "BHarbor", kCategoryBuilding);
  w_.world.Template("shipyard", "BShipyard", kCategoryBuilding);
  w_.world.Template("tubes", "BTubeCenter", kCategoryBuilding);
  Entity* unit = w_.Unit(test::FightWorld::kOwn, 1000, 1000, 10);
  own_ = w_.OwnGroup({unit});
  test::EntityWorld::Spawn("harbor", test::FightWorld::kOwn, 1010, 1000);
  Entity* tubes = test::EntityWorld::Spawn("tubes", test::FightWorld::kFoe, 1020, 1000);
  Entity* shipyard = test::EntityWorld::Spawn("shipyard", test::FightWorld::kFoe, 1200, 1000);
  test::EntityWorld::Spawn("harbor", test::FightWorld::kFoe, 1500, 1000);
  ASSERT_NE(tubes, nullptr);
  EXPECT_EQ(w_.ai.FindNearestEnemyPort(unit), shipyard);
  EXPECT_EQ(w_.ai.FindAirTarget(own_), shipyard);
  EXPECT_EQ(w_.ai.FindNearestEnemyPort(nullptr), nullptr);
  EXPECT_EQ(w_.ai.FindAirTarget(w_.OwnGroup({})), nullptr);
}

}  // namespace
}  // namespace kvz
