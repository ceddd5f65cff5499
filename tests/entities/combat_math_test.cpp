// Tests of the combat arithmetic: sides and angles, damage with the top, airborne and difficulty
// rules, the firing tests with their arc tables, the hit weights and group evaluations, attack
// records and the placement of a unit near a point over an exit grid the test fills.
#include "entities/combat_math.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "entities/combat_world.h"
#include "entities/tai_unit_list.h"
#include "support/log_capture.h"
#include "support/null_services.h"

namespace kvz::test {
namespace {

using CombatMathTest = CombatTest;

TEST_F(CombatMathTest, SideFromCosine) {
  struct Case {
    float cosine;
    int side;
  };
  const Case cases[] = {
      {-1.0f, kAttackBack},       {0.70710677f, kAttackFront}, {std::numeric_limits<float>::quiet_NaN(), kAttackSide},
      {0.7071067f, kAttackSide},  {-0.70710677f, kAttackBack}, {0.0f, kAttackSide},
      {1.0f, kAttackFront},       {-0.7071067f, kAttackSide},
  };
  for (const Case& c : cases) EXPECT_EQ(CombatMath::AttackSideFromCosine(c.cosine), c.side) << c.cosine;
}

// The target at the origin faces +x (facing 0); the attacker comes from eight directions.
TEST_F(CombatMathTest, SideOfAnAttackerAroundTheTarget) {
  Entity* target = Unit("tank", 2, 0, 0, 0);
  struct Case {
    int x, z, side;
  };
  const Case cases[] = {{100, 0, kAttackFront}, {100, 90, kAttackFront}, {0, 100, kAttackSide},
                        {-100, 90, kAttackBack}, {-100, 0, kAttackBack}, {-100, -90, kAttackBack},
                        {0, -100, kAttackSide},  {90, -100, kAttackSide}};
  for (const Case& c : cases) {
    Entity* attacker = Unit("tank", 0, c.x, c.z);
    EXPECT_EQ(combat_.AttackSide(*attacker, *target), c.side) << c.x << "," << c.z;
  }
  // A shooter on the target's own position has no direction: the side.
  Entity* onTop = Unit("tank", 0, 0, 0);
  EXPECT_EQ(combat_.AttackSide(*onTop, *target), kAttackSide);
}

TEST_F(CombatMathTest, NearestDirection) {
  struct Case {
    float angle;
    int facing;
  };
  const float pi = 3.1415927f;
  const Case cases[] = {{6.2f, 0},   {pi / 8.0f, 0}, {0.0f, 0}, {pi / 4.0f, 1}, {3.0f, 4},
                        {5.8f, 7},   {5.9f, 0},      {pi, 4},   {4.8f, 6},      {2.0f, 3}};
  for (const Case& c : cases) EXPECT_EQ(CombatMath::NearestDirection(c.angle), c.facing) << c.angle;
}

TEST_F(CombatMathTest, HeadingAnglesAreInZeroToTwoPi) {
  const float origin[3] = {0, 0, 0};
  const float minusZ[3] = {0, 5, -10};
  const float minusX[3] = {-10, 0, 0};
  EXPECT_FLOAT_EQ(CombatMath::AngleTo(origin, minusZ), 6.2831855f - 1.5707964f);
  EXPECT_FLOAT_EQ(CombatMath::AngleToFlat(origin, minusX), 3.1415927f);
  Entity* a = Unit("tank", 0, 10, 10);
  Entity* b = Unit("tank", 0, 10, 30);
  EXPECT_FLOAT_EQ(CombatMath::AngleBetweenEntities(*a, *b), 1.5707964f);
}

// The direction of a heading worked out without its angle is the direction of its angle, on
// a field of integer offsets around a point between cells, beside every border between two
// facings (on it and a little off either side, at short and long range), and at the zeros
// (signed), axes, extremes and non-finite values.
TEST_F(CombatMathTest, DirectionsWithoutTheAngleAreThoseOfTheAngle) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<std::array<float, 2>> offsets;
  for (int x = -200; x <= 200; ++x) {
    for (int z = -200; z <= 200; ++z) offsets.push_back({static_cast<float>(x), static_cast<float>(z)});
  }
  for (int border = 0; border < 8; ++border) {
    const double angle = (2 * border + 1) * 3.141592653589793 / 8.0;
    for (double r : {1.0, 3.0, 150.0, 5000.0, 1e6}) {
      for (double off : {0.0, 1e-7, 1e-6, 1e-5, 9e-5, 1e-4, 1.1e-4, 2e-4, 1e-3}) {
        for (double side : {-1.0, 1.0}) {
          const double a = angle + side * off;
          offsets.push_back({static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a))});
        }
      }
    }
  }
  for (float zero : {0.0f, -0.0f}) {
    for (float v : {0.0f, -0.0f, 1.0f, -1.0f, 1e-30f, -1e-30f, 1e-45f, 3e38f, -3e38f, inf, -inf, nan}) {
      offsets.push_back({zero, v});
      offsets.push_back({v, zero});
      offsets.push_back({v, 1.0f});
      offsets.push_back({-1.0f, v});
    }
  }
  for (const float base : {0.0f, 12.5f, -7.25f}) {
    for (const auto& o : offsets) {
      const float p[3] = {base, 3.0f, -base};
      const float q[3] = {base + o[0], 9.0f, -base + o[1]};
      EXPECT_EQ(CombatMath::DirectionTo(p, q), CombatMath::NearestDirection(CombatMath::AngleTo(p, q)))
          << base << ": " << o[0] << ", " << o[1];
      EXPECT_EQ(CombatMath::DirectionToFlat(p, q), CombatMath::NearestDirection(CombatMath::AngleToFlat(p, q)))
          << base << ": " << o[0] << ", " << o[1];
      const float origin[3] = {0.0f, 0.0f, 0.0f};
      const float offset[3] = {o[0], 0.0f, o[1]};
      EXPECT_EQ(CombatMath::NearestDirectionOf(o[0], o[1]), CombatMath::NearestDirection(CombatMath::AngleTo(origin, offset)))
          << o[0] << ", " << o[1];
    }
  }
}

TEST_F(CombatMathTest, HitWeights) {
  struct Case {
    int32_t x;
    uint16_t weight;
  };
  const Case cases[] = {{-100, 4}, {0, 32}, {10, 60}, {15, 74}, {-30, 4}, {200, 119}, {1000, 120}};
  for (const Case& c : cases) EXPECT_EQ(CombatMath::HitWeight(c.x), c.weight) << c.x;
}

// Armour 100 front, 80 side, 60 back, 40 top; base armour 10; attack 30 against every kind.
TEST_F(CombatMathTest, DamageByTheSideHit) {
  Entity* target = Unit("tank", 2, 0, 0, 0);
  target->state->armorBase = 10;
  Entity* front = Unit("tank", 0, 100, 0, 4, 30);
  Entity* back = Unit("tank", 0, -100, 0, 0, 30);
  EXPECT_EQ(combat_.Damage(*front, *target), 30 - 10);
  EXPECT_EQ(combat_.Damage(*back, *target), 30 - 6);
  EXPECT_EQ(combat_.DamageAgainstSide(*front, *target, kAttackSide, kHeavyGroundUnit), 30 - 8);
  // An aircraft against a ground unit always hits the top.
  Entity* jet = Unit("jet", 0, 100, 0, 4, 30);
  EXPECT_EQ(combat_.Damage(*jet, *target), 30 - 4);
  // An indirect-fire weapon too.
  tank_->flags |= kTemplateIndirectFire;
  EXPECT_EQ(combat_.Damage(*front, *target), 30 - 4);
  tank_->flags &= ~static_cast<uint32_t>(kTemplateIndirectFire);
  // An aircraft against an aircraft uses the side from the facings.
  Entity* enemyJet = Unit("jet", 2, 0, 0, 0);
  enemyJet->state->armorBase = 10;
  SetAirStatus(enemyJet, kAirAirborne);
  EXPECT_EQ(combat_.Damage(*jet, *enemyJet), 30 - 10);
}

TEST_F(CombatMathTest, AirAttackOnALandedAircraftIsTheHeavyGroundOne) {
  Entity* target = Unit("jet", 2, 0, 0, 0);
  Entity* attacker = Unit("tank", 0, 100, 0);
  attacker->state->attack[kHeavyGroundUnit] = 25;
  attacker->state->attack[kAirUnit] = 50;
  SetAirStatus(target, kAirLanded);
  EXPECT_EQ(combat_.DamageAgainstSide(*attacker, *target, kAttackFront, kAirUnit), 25);
  EXPECT_TRUE(combat_.CanDamage(*attacker, *target));
  SetAirStatus(target, kAirAirborne);
  EXPECT_EQ(combat_.DamageAgainstSide(*attacker, *target, kAttackFront, kAirUnit), 50);
  attacker->state->attack[kAirUnit] = 0;
  EXPECT_FALSE(combat_.CanDamage(*attacker, *target));
  SetAirStatus(target, kAirLanded);
  EXPECT_TRUE(combat_.CanDamage(*attacker, *target));
}

TEST_F(CombatMathTest, DifficultyRule) {
  struct Case {
    int32_t difficulty;
    int attacker, target;
    int delta;
  };
  // Player 0 is human, players 1 and 2 computers; player 3 is made a second human.
  Player(3, kPlayerHuman, 1, 0b1000);
  const Case cases[] = {
      {1, 0, 2, +2}, {1, 2, 0, -2}, {2, 0, 2, -2}, {2, 2, 0, +2}, {0, 0, 2, 0},
      {0, 2, 0, 0},  {1, 0, 3, 0},  {2, 3, 0, 0},  {1, 1, 2, 0},
  };
  for (const Case& c : cases) {
    GetGameOptions().difficulty = c.difficulty;
    Entity* a = Unit("tank", c.attacker, 100, 0, 4, 30);
    Entity* t = Unit("tank", c.target, 0, 0, 0);
    const float from[3] = {100, 40, 0};
    EXPECT_EQ(combat_.DamageWithDifficulty(*a, *t, from, kHeavyGroundUnit), 30 + c.delta)
        << c.difficulty << " " << c.attacker << "->" << c.target;
  }
}

TEST_F(CombatMathTest, ShotDamageFallsOffOverTheBlastRadius) {
  Entity* a = Unit("tank", 0, 200, 0, 4, 10);
  Entity* u = Unit("tank", 2, 0, 0, 0);
  // Damage 10 - 0 armour: W(10) = 60 on the target, 0 one unit outside a blast radius of 0.
  const float onIt[3] = {0.0f, 41.5f, 0.0f};
  const float oneOut[3] = {1.0f, 41.5f, 0.0f};
  EXPECT_EQ(combat_.ShotDamage(*a, *u, onIt, kHeavyGroundUnit), 60);
  EXPECT_EQ(combat_.ShotDamage(*a, *u, oneOut, kHeavyGroundUnit), 0);
  // A blast radius of 9: R = 10, five units out keeps half.
  tank_->blastRadius[kHeavyGroundUnit] = 9;
  const float fiveOut[3] = {5.0f, 41.5f, 0.0f};
  EXPECT_EQ(combat_.ShotDamage(*a, *u, fiveOut, kHeavyGroundUnit), 30);
  // Each level of the attacker above the target adds 3 to the damage weighed.
  a->state->level = 2;
  EXPECT_EQ(combat_.ShotDamage(*a, *u, onIt, kHeavyGroundUnit), CombatMath::HitWeight(16));
}

TEST_F(CombatMathTest, ExplosionDamageOverTheExplosionRange) {
  Entity* e = Unit("tank", 2, 0, 0);
  e->state->explosion[kHeavyGroundUnit] = 20;
  e->state->explosionRange = 19;
  Entity* u = Unit("tank", 0, 9, 0, 4);
  u->state->armorBase = 10;
  // The side is the front (100): 20 - 10 = 10, W = 60, 10 of R = 20 away: half.
  const float at[3] = {-1.0f, 40.0f, 0.0f};
  EXPECT_EQ(combat_.ExplosionDamageAgainst(*e, *u, at), 10);
  EXPECT_EQ(combat_.ExplosionDamage(*e, *u, at), 30);
}

// The arc tables as the rules give them: turn costs are the eighth-turns the short way round.
TEST_F(CombatMathTest, ArcTablesAsData) {
  const uint8_t mask[8][8] = {
      {0x1, 0x3, 0x7, 0xf, 0xf, 0xf, 0xd, 0x9}, {0x3, 0x2, 0x6, 0xe, 0xf, 0xf, 0xf, 0xb},
      {0x7, 0x6, 0x4, 0xc, 0xd, 0xf, 0xf, 0xf}, {0xf, 0xe, 0xc, 0x8, 0x9, 0xb, 0xf, 0xf},
      {0xf, 0xf, 0xd, 0x9, 0x1, 0x3, 0x7, 0xf}, {0xf, 0xf, 0xf, 0xb, 0x3, 0x2, 0x6, 0xe},
      {0xd, 0xf, 0xf, 0xf, 0x7, 0x6, 0x4, 0xc}, {0xd, 0xb, 0xf, 0xf, 0xf, 0xe, 0xc, 0x8},
  };
  for (int f = 0; f < 8; ++f) {
    for (int r = 0; r < 8; ++r) {
      EXPECT_EQ(CombatMath::kArcMask[f][r], mask[f][r]) << f << "," << r;
      const int apart = std::abs(f - r);
      EXPECT_EQ(CombatMath::kTurnCost[f][r], std::min(apart, 8 - apart)) << f << "," << r;
    }
  }
}

// A restricted-arc shooter at the origin with facing row 0 fires at a target 100 units away in
// direction d; each arc bit its mask lacks rejects the directions that need it.
TEST_F(CombatMathTest, EachMissingArcBitRejectsItsDirections) {
  struct Case {
    int direction;  // of the target, in eighths of a turn
    uint8_t arcMask;
    bool fires;
  };
  const Case cases[] = {
      {0, 0x1, true},  {0, 0x2, false},  // needs bit 1
      {7, 0x3, true},  {7, 0x1, false},  // needs bit 2
      {6, 0x7, true},  {6, 0x3, false},  // needs bit 4
      {5, 0xf, true},  {5, 0x7, false},  // needs bit 8
  };
  tank_->flags |= kTemplateIndirectFire;  // no line of fire to look at
  Entity* a = Unit("tank", 0, 0, 0);
  a->state->flags |= kStateFacingSectorFire;
  const float from[3] = {0.0f, 40.0f, 0.0f};
  for (const Case& c : cases) {
    const double angle = c.direction * 3.14159265358979 / 4.0;
    Entity* t = Unit("tank", 2, static_cast<int>(std::lround(100 * std::cos(angle))),
                     static_cast<int>(std::lround(100 * std::sin(angle))));
    EXPECT_EQ(combat_.CanFireFromPos(*a, from, 0, 100, 100, *t, c.arcMask), c.fires)
        << c.direction << " " << int{c.arcMask};
  }
}

// A shooter without the restricted arc pays the turn in action points and energy instead.
TEST_F(CombatMathTest, AnUnrestrictedShooterPaysTheTurn) {
  tank_->flags |= kTemplateIndirectFire;
  Entity* a = Unit("tank", 0, 0, 0);
  a->state->flags &= ~static_cast<uint32_t>(kStateFacingSectorFire);
  Entity* behind = Unit("tank", 2, -100, 0);  // direction 4: four eighth-turns
  const float from[3] = {0.0f, 40.0f, 0.0f};
  EXPECT_FALSE(combat_.CanFireFromPos(*a, from, 0, 13, 100, *behind, 0));
  EXPECT_TRUE(combat_.CanFireFromPos(*a, from, 0, 14, 14, *behind, 0));
  EXPECT_FALSE(combat_.CanFireFromPos(*a, from, 0, 14, 13, *behind, 0));
}

TEST_F(CombatMathTest, FiringNeedsSightDamageAndRange) {
  tank_->flags |= kTemplateIndirectFire;
  Entity* a = Unit("tank", 0, 0, 0);
  a->state->flags &= ~static_cast<uint32_t>(kStateFacingSectorFire);
  Entity* t = Unit("tank", 2, 300, 0);
  const float from[3] = {0.0f, 40.0f, 0.0f};
  EXPECT_TRUE(combat_.CanFireFromPos(*a, from, 0, 100, 100, *t, 0));
  t->state->seenMask = 0b100;  // only its own team sees it
  EXPECT_FALSE(combat_.CanFireFromPos(*a, from, 0, 100, 100, *t, 0));
  t->state->radarMask = 0b001;
  EXPECT_TRUE(combat_.CanFireFromPos(*a, from, 0, 100, 100, *t, 0));
  t->state->jammedMask = 0b010;  // jammed for a team member
  EXPECT_FALSE(combat_.CanFireFromPos(*a, from, 0, 100, 100, *t, 0));
  t->state->seenMask = 0xFFFFFFFFu;
  a->state->rangeMax = 299;
  EXPECT_FALSE(combat_.CanFireFromPos(*a, from, 0, 100, 100, *t, 0));
  a->state->rangeMax = 500;
  a->state->rangeMin = 301;
  EXPECT_FALSE(combat_.CanFireFromPos(*a, from, 0, 100, 100, *t, 0));
  a->state->rangeMin = 0;
  for (int32_t& v : a->state->attack) v = 0;
  EXPECT_FALSE(combat_.CanFireFromPos(*a, from, 0, 100, 100, *t, 0));
}

// The refusal names the first test that fails, in the tests' order: one change at a time of a
// target 300 units ahead that the shooter can fire at, and its text key.
TEST_F(CombatMathTest, TheRefusalNamesTheFirstFailingTest) {
  tank_->flags |= kTemplateIndirectFire;  // no line of fire to look at
  Entity* a = Unit("tank", 0, 0, 0);
  a->state->flags |= kStateFacingSectorFire;
  Entity* t = Unit("tank", 2, 300, 0);
  const float from[3] = {0.0f, 40.0f, 0.0f};
  struct Case {
    const char* what;
    void (*change)(Entity& a, Entity& t, int32_t& ap, int32_t& energy, uint8_t& arc);
    FireRefusal refusal;
    const char* key;
  };
  const Case cases[] = {
      {"nothing", [](Entity&, Entity&, int32_t&, int32_t&, uint8_t&) {}, FireRefusal::kAllowed, nullptr},
      {"unseen", [](Entity&, Entity& t, int32_t&, int32_t&, uint8_t&) { t.state->seenMask = 0b100; },
       FireRefusal::kUnseen, "war_atk_unseen"},
      {"unseen and harmless",
       [](Entity& a, Entity& t, int32_t&, int32_t&, uint8_t&) {
         t.state->seenMask = 0b100;
         for (int32_t& v : a.state->attack) v = 0;
       },
       FireRefusal::kUnseen, "war_atk_unseen"},
      {"harmless", [](Entity& a, Entity&, int32_t&, int32_t&, uint8_t&) { for (int32_t& v : a.state->attack) v = 0; },
       FireRefusal::kNoDamage, "war_atk_nodamage"},
      {"too far", [](Entity& a, Entity&, int32_t&, int32_t&, uint8_t&) { a.state->rangeMax = 299; },
       FireRefusal::kOutOfRange, "war_atk_range"},
      {"too near", [](Entity& a, Entity&, int32_t&, int32_t&, uint8_t&) { a.state->rangeMin = 301; },
       FireRefusal::kOutOfRange, "war_atk_range"},
      {"too far and no points", [](Entity& a, Entity&, int32_t& ap, int32_t&, uint8_t&) {
         a.state->rangeMax = 299;
         ap = 0;
       },
       FireRefusal::kOutOfRange, "war_atk_range"},
      {"no arc", [](Entity&, Entity&, int32_t&, int32_t&, uint8_t& arc) { arc = 0x2; }, FireRefusal::kOutOfArc,
       "war_atk_arc"},
      {"no points", [](Entity&, Entity&, int32_t& ap, int32_t&, uint8_t&) { ap = 9; }, FireRefusal::kNoPoints,
       "war_atk_ap"},
      {"no points or energy",
       [](Entity&, Entity&, int32_t& ap, int32_t& energy, uint8_t&) {
         ap = 9;
         energy = 9;
       },
       FireRefusal::kNoPoints, "war_atk_ap"},
      {"no energy", [](Entity&, Entity&, int32_t&, int32_t& energy, uint8_t&) { energy = 9; }, FireRefusal::kNoEnergy,
       "war_atk_energy"},
  };
  for (const Case& c : cases) {
    a->state->rangeMin = 0;
    a->state->rangeMax = 500;
    for (int32_t& v : a->state->attack) v = 20;
    t->state->seenMask = 0xFFFFFFFFu;
    int32_t ap = 100, energy = 100;
    uint8_t arc = 0xF;
    c.change(*a, *t, ap, energy, arc);
    EXPECT_EQ(combat_.FireTestFromPos(*a, from, 0, ap, energy, *t, arc), c.refusal) << c.what;
    EXPECT_EQ(combat_.CanFireFromPos(*a, from, 0, ap, energy, *t, arc), c.refusal == FireRefusal::kAllowed) << c.what;
    const char* key = FireRefusalTextKey(c.refusal);
    EXPECT_EQ(key == nullptr ? std::string() : std::string(key), c.key == nullptr ? std::string() : c.key) << c.what;
  }
  EXPECT_STREQ(FireRefusalTextKey(FireRefusal::kNotATarget), "war_atk_none");
  EXPECT_STREQ(FireRefusalTextKey(FireRefusal::kLanded), "war_atk_landed");
  EXPECT_STREQ(FireRefusalTextKey(FireRefusal::kBlocked), "war_atk_blocked");
}

TEST_F(CombatMathTest, CanFireAtAPlacedTarget) {
  tank_->flags |= kTemplateIndirectFire;
  Entity* a = Unit("tank", 0, 0, 0);
  a->state->flags &= ~static_cast<uint32_t>(kStateFacingSectorFire);
  Entity* t = Unit("tank", 2, 1000, 1000);
  const float ahead[3] = {100.0f, 40.0f, 0.0f};
  const float behind[3] = {-100.0f, 40.0f, 0.0f};
  EXPECT_TRUE(combat_.CanFireAt(*a, *t, ahead, 0, -1, nullptr));
  a->state->actionPoints = 13;  // the turn of four eighths leaves 9 of the 10 an attack needs
  EXPECT_TRUE(combat_.CanFireAt(*a, *t, ahead, 0, -1, nullptr));
  EXPECT_FALSE(combat_.CanFireAt(*a, *t, behind, 0, -1, nullptr));
  EXPECT_TRUE(combat_.CanFireFromTo(*a, *t, behind, 0, -1, nullptr));
  const float far[3] = {600.0f, 40.0f, 0.0f};
  EXPECT_FALSE(combat_.CanFireFromTo(*a, *t, far, 0, -1, nullptr));
}

TEST_F(CombatMathTest, GroupHitWeightAddsTheSplashOnSpentUnits) {
  Entity* a = Unit("tank", 2, 200, 0, 4, 10);
  Entity* t = Unit("tank", 0, 0, 0, 0);
  Entity* spent = Unit("tank", 0, 0, 0, 0);
  Entity* fresh = Unit("tank", 0, 0, 0, 0);
  spent->state->actionPoints = 9;
  TAIUnitList group(false);
  group.add(t);
  group.add(spent);
  group.add(fresh);
  const float point[3] = {0.0f, 41.5f, 0.0f};
  // W(10) on the target and W(10) on the one spent unit at the point.
  EXPECT_EQ(combat_.GroupHitWeight(*a, *t, point, 4, group), 60 + 60);
  a->state->attack[kHeavyGroundUnit] = 0;
  EXPECT_EQ(combat_.GroupHitWeight(*a, *t, point, 4, group), 0);
}

TEST_F(CombatMathTest, EvaluateTargetsPlansTheSmallestSufficientHit) {
  Entity* self = Unit("tank", 0, 0, 0, 0, 100);
  Entity* target = Unit("tank", 2, 100, 0);
  target->state->health = 50;
  Entity* strong = Unit("tank", 0, 0, 10, 0, 100);  // W(100) = 119: ratio 2.38
  Entity* fitting = Unit("tank", 0, 0, 20, 0, 10);  // W(10) = 60: ratio 1.2
  Entity* weak = Unit("tank", 0, 0, 30, 0, 0);      // W(0) = 32: below 1
  Entity* busy = Unit("tank", 0, 0, 40, 0, 10);
  busy->GetUnitCombatFields()->modeWord = 2;
  TAIUnitList units(false);
  for (Entity* u : {self, strong, fitting, weak, busy}) units.add(u);
  EXPECT_TRUE(combat_.EvaluateTargets(*self, 3.0f, *target, units));
  EXPECT_EQ(fitting->GetUnitCombatFields()->plannedShots, 1);
  EXPECT_EQ(strong->GetUnitCombatFields()->plannedShots, 0);
  // A threshold at the best ratio leaves nothing strictly below it.
  EXPECT_FALSE(combat_.EvaluateTargets(*self, 1.2f, *target, units));
  // A unit whose every shot is planned is not planned again: ten shots each.
  fitting->GetUnitCombatFields()->plannedShots = 10;
  EXPECT_TRUE(combat_.EvaluateTargets(*self, 3.0f, *target, units));
  EXPECT_EQ(strong->GetUnitCombatFields()->plannedShots, 1);
}

TEST_F(CombatMathTest, BestTargetOutgunnedAndDanger) {
  Entity* a = Unit("tank", 0, 0, 0, 0, 10);  // W = 60 against unarmoured units
  Entity* u1 = Unit("tank", 2, 100, 0);
  Entity* u2 = Unit("tank", 2, 200, 0);
  Entity* u3 = Unit("tank", 2, 300, 0);
  u1->state->health = 30;
  u2->state->health = 80;
  u3->state->health = 50;
  TAIUnitList list(false);
  for (Entity* u : {u1, u2, u3}) list.add(u);
  uint16_t index = 99, weight = 0;
  EXPECT_TRUE(combat_.FindBestTarget(*a, 0, 0, list, index, weight));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(weight, 60);
  EXPECT_FALSE(combat_.FindBestTarget(*a, 60, 0, list, index, weight));
  EXPECT_TRUE(combat_.FindBestTarget(*a, 0, 2, list, index, weight));
  EXPECT_EQ(index, 2);
  const int32_t values[3] = {-1, 0, 0};
  EXPECT_TRUE(combat_.IsOutgunned(*a, list, values, 0, 19));
  EXPECT_FALSE(combat_.IsOutgunned(*a, list, values, 0, 20));
  // The enemies attack at 20: 100 health / W(20) = 1.15 is danger; 1000 health is not.
  EXPECT_TRUE(combat_.IsInDanger(*a, list));
  a->state->health = 1000;
  EXPECT_FALSE(combat_.IsInDanger(*a, list));
}

TEST_F(CombatMathTest, IsleNumberWithoutAGridAndCompare) {
  EXPECT_EQ(CombatMath::IsleNumberUnder(nullptr), 99);
  EXPECT_EQ(CombatMath::IsleNumberUnder(Unit("tank", 0, 0, 0)), 99);
  EXPECT_EQ(CombatMath::CompareInts(3, 3), 0);
  EXPECT_EQ(CombatMath::CompareInts(4, 3), -1);
  EXPECT_EQ(CombatMath::CompareInts(3, 4), 1);
}

// ---------------------------------------------------------------- placement

// An exit grid the test fills: every listed cell free with its exit bits, the others closed, on
// level ground.
class InjectedExits : public test::NullUnits {
 public:
  struct Cell {
    int column, row;
    uint32_t exits, ground;
  };
  void ComputeExits(int32_t x, int32_t z, const UnitTemplate&, float height, ExitGrid& grid) override {
    ++calls;
    lastX = x;
    lastZ = z;
    lastHeight = height;
    for (uint32_t& cell : grid.cells) cell &= ~0xFFu;  // closed, level ground 0
    for (uint32_t& cell : grid.cells) cell |= 2u << 4;
    for (const Cell& c : cells) grid.at(c.column, c.row) = c.exits | (c.ground << 4);
  }

  std::vector<Cell> cells;
  int calls = 0;
  int32_t lastX = 0, lastZ = 0;
  float lastHeight = 0.0f;
};

class PlacementTest : public CombatTest {
 protected:
  void SetUp() override {
    CombatTest::SetUp();
    InstallUnitFramework(&exits_);
  }
  bool Place(const UnitTemplate& t, float x, float z) {
    float point[3] = {x, 7.0f, z};
    const bool found = combat_.FindPlacementNear(point, 12.5f, t, out_, direction_, bits_);
    snapped_[0] = point[0];
    snapped_[1] = point[2];
    return found;
  }

  InjectedExits exits_;
  float out_[3] = {};
  float snapped_[2] = {};
  int32_t direction_ = -1;
  uint32_t bits_ = 0;
};

TEST_F(PlacementTest, SnapsToTheStepOfTheMovementKind) {
  exits_.cells = {{35, 35, 0b0100, 2}};
  struct Case {
    UnitTemplate* t;
    float x, z;
    float snappedX, snappedZ;
  };
  const Case cases[] = {{jet_, 100.0f, -100.0f, 96.0f, -96.0f},
                        {ship_, 100.0f, 17.9f, 99.0f, 9.0f},
                        {tank_, 100.0f, 2.9f, 99.0f, 0.0f}};
  ship_->movementKind = 6;
  for (const Case& c : cases) {
    exits_.cells[0].ground = c.t == ship_ ? 8 : 2;  // deep water for the ship
    ASSERT_TRUE(Place(*c.t, c.x, c.z));
    EXPECT_FLOAT_EQ(snapped_[0], c.snappedX);
    EXPECT_FLOAT_EQ(snapped_[1], c.snappedZ);
    EXPECT_FLOAT_EQ(out_[0], c.snappedX);
    EXPECT_FLOAT_EQ(out_[2], c.snappedZ);
    EXPECT_FLOAT_EQ(out_[1], 7.0f);
    EXPECT_EQ(direction_, 6);  // lowest exit bit 2: (8 - 2) mod 8
    EXPECT_EQ(bits_, 0b0100u);
    EXPECT_EQ(exits_.lastX, static_cast<int32_t>(c.snappedX));
    EXPECT_FLOAT_EQ(exits_.lastHeight, 12.5f);
  }
}

TEST_F(PlacementTest, ACreatorNeverSearches) {
  UnitTemplate* creator = Kind("creator", "UnitCreator", kAirUnit);
  ASSERT_TRUE(Place(*creator, 100.0f, 100.0f));
  EXPECT_EQ(exits_.calls, 0);
  EXPECT_FLOAT_EQ(out_[0], 96.0f);
  EXPECT_EQ(direction_, 0);
}

TEST_F(PlacementTest, SearchesRingsRowByRow) {
  // Two free cells on the first ring: row 34 comes before row 35.
  exits_.cells = {{35, 34, 0b0001, 2}, {34, 36, 0b1000, 2}};
  ASSERT_TRUE(Place(*tank_, 300.0f, 600.0f));
  EXPECT_FLOAT_EQ(out_[0], 297.0f);
  EXPECT_FLOAT_EQ(out_[2], 603.0f);
  EXPECT_EQ(direction_, 5);
  // A free centre on ground the unit cannot stand on (deep water) is closed by the costs.
  exits_.cells = {{35, 35, 0b0001, 8}, {0, 70, 0b0010, 2}};
  ASSERT_TRUE(Place(*tank_, 0.0f, 0.0f));
  EXPECT_FLOAT_EQ(out_[0], -105.0f);
  EXPECT_FLOAT_EQ(out_[2], 105.0f);
  EXPECT_EQ(direction_, 7);
  exits_.cells = {};
  EXPECT_FALSE(Place(*tank_, 0.0f, 0.0f));
}

TEST_F(PlacementTest, TakesTheFirstFreeCellOfTheInnermostRingByColumnThenRow) {
  // Each case: free cells (column, row) and the one taken. Ring r is the square border r cells
  // from the centre (35, 35); within a ring, the lowest column first, then the lowest row.
  struct Case {
    std::vector<std::pair<int, int>> free;
    std::pair<int, int> taken;
  };
  const Case cases[] = {
      {{{36, 33}, {33, 36}}, {33, 36}},           // ring 2: column 33 first
      {{{35, 37}, {35, 33}}, {35, 33}},           // an inner column's two ends: the top one first
      {{{33, 33}, {34, 34}}, {34, 34}},           // ring 1 before ring 2, whatever the column
      {{{70, 70}, {0, 35}}, {0, 35}},             // the outermost ring, its left column
      {{{70, 35}, {36, 0}}, {36, 0}},             // an inner column's end before the right column
      {{{36, 0}, {35, 70}}, {35, 70}},            // a lower column's bottom end first
  };
  for (const Case& c : cases) {
    exits_.cells.clear();
    for (const auto& [k, m] : c.free) exits_.cells.push_back({k, m, 0b0001, 2});
    ASSERT_TRUE(Place(*tank_, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(out_[0], static_cast<float>((c.taken.first - 35) * 3)) << c.taken.first << "," << c.taken.second;
    EXPECT_FLOAT_EQ(out_[2], static_cast<float>((c.taken.second - 35) * 3)) << c.taken.first << "," << c.taken.second;
  }
}

// Aircraft have no exit search of their own yet and leave every exit free; soldiers and ships
// search theirs, which without a map see open sea everywhere: a ship may leave every way there,
// a soldier nowhere.
TEST_F(PlacementTest, AircraftLeaveEveryExitFreeWhileShipsAndSoldiersSearch) {
  InstallUnitFramework(nullptr);
  ASSERT_TRUE(Place(*jet_, 10.0f, 10.0f));
  EXPECT_EQ(bits_, 0xFu);
  EXPECT_EQ(direction_, 0);
  ship_->movementKind = 6;
  ASSERT_TRUE(Place(*ship_, 10.0f, 10.0f));
  EXPECT_EQ(bits_, 0xFu);
  EXPECT_FALSE(Place(*trooper_, 10.0f, 10.0f));
}

// ---------------------------------------------------------------- attack records

TEST_F(CombatMathTest, AnAttackRecordFiresItsAttackersInTurn) {
  LogCapture log;
  Entity* target = Unit("tank", 2, 100, 0);
  target->state->flags |= kStateBusy;
  Entity* first = Unit("tank", 0, 0, 0);
  Entity* second = Unit("tank", 0, 0, 50);
  first->state->actionPoints = 15;  // its last shot
  auto record = std::make_unique<AttackRecord>();
  record->target = target->Id();
  record->attackers->add(first);
  record->attackers->add(second);
  // The first attacker fires its last shot and leaves the list.
  Bullet* shot = combat_.ResolveAttackRecord(std::move(record));
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->GetAttacker(), first->Id());
  ASSERT_NE(shot->GetAttackRecord(), nullptr);
  EXPECT_EQ(shot->GetAttackRecord()->attackers->count(), 1);
  // The second is gone: the record ends and the target is free again.
  second->state->destructionTime = 1.0f;
  EXPECT_EQ(combat_.ResolveAttackRecord(shot->TakeAttackRecord()), nullptr);
  EXPECT_EQ(target->state->flags & kStateBusy, 0u);
  const std::string tai = log.Read("tai.log");
  EXPECT_NE(tai.find("\n Attacker tank has 1 attacks "), std::string::npos);
  EXPECT_NE(tai.find("\n The attacker does not exist, removing it from the list"), std::string::npos);
  EXPECT_NE(tai.find("\n End of fire, target tank has unit_is_active 0 again "), std::string::npos);
}

TEST_F(CombatMathTest, AnAttackRecordOfAVanishedTargetEnds) {
  auto record = std::make_unique<AttackRecord>();
  record->target = 0x20000999u;
  record->attackers->add(Unit("tank", 0, 0, 0));
  EXPECT_EQ(combat_.ResolveAttackRecord(std::move(record)), nullptr);
  EXPECT_EQ(GetBulletList().Count(), 0u);
}

}  // namespace
}  // namespace kvz::test
