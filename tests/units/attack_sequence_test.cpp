// The attack sequence: the costs paid at the start, the turn toward the target with the hull
// or the turret, the phases and their lengths by class, the rear-firing warships, the firing
// moment that puts the shot into flight, and the unit kept busy while its shot flies.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "datakit/model_writer.h"
#include "entities/entity_table.h"
#include "entities/weapon_effects.h"
#include "render/const_anim.h"
#include "units/unit_world.h"

namespace kvz::test {
namespace {

constexpr float kPi = 3.14159265358979f;

class AttackSequenceTest : public UnitWorldTest {
 protected:
  void SetUp() override {
    UnitWorldTest::SetUp();
    UnitKind("xodom", "UnitXodom", kHeavyGroundUnit);
    UnitKind("vulture", "UnitVulture", kHeavyGroundUnit);
    UnitKind("magpie", "UnitMagpie", kHeavyGroundUnit);
    UnitKind("trooper", "UnitLightInfantry", kLightGroundUnit);
    UnitKind("wrecker", "UnitWrecker", kWaterUnit);
    UnitKind("crate", "UnitXodom", kHeavyGroundUnit);
  }

  // The attacker of a class at the origin facing 0 (its firing arc restricted or not), and its
  // target at (x, z); the shot has the fire direction, flight time and id.
  void Attack(const char* kind, float x, float z, int32_t fireDirection, float flight = 100.0f, int32_t id = 77,
              bool restricted = true) {
    attacker_ = Spawn(kind, 0, 0, 0, 0);
    if (!restricted) attacker_->state->flags &= ~static_cast<uint32_t>(kStateFacingSectorFire);
    target_ = Spawn("crate", 2, static_cast<int>(x), static_cast<int>(z));
    ASSERT_NE(attacker_, nullptr);
    ASSERT_NE(target_, nullptr);
    const float point[3] = {x, 0.0f, z};
    target_->SetFloatPosition(point);
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    attacker_->SetFloatPosition(origin);
    attacker_->StartAttack(MakeShot(attacker_, fireDirection, flight, id), target_);
  }

  // One update at game time t; the phase it shows, -1 when none plays.
  int Play(float t) {
    if (attacker_->UpdateAttack(t, sample_) != 0) return -1;
    return static_cast<int>(sample_.phase);
  }

  EntityState& S() { return *attacker_->state; }

  UnitBase* attacker_ = nullptr;
  UnitBase* target_ = nullptr;
  MotionSample sample_;
};

// The hull turns at a quarter turn a second: 180 degrees take 2 seconds, 45 degrees half of one;
// a class without turret, aim or fire lists then fires and is done at once.
TEST_F(AttackSequenceTest, TheHullTurnsAQuarterTurnASecond) {
  const struct {
    float x, z;
    int32_t direction;
    float turn;
  } cases[] = {{-100.0f, 0.0f, 4, 2.0f}, {100.0f, 100.0f, 1, 0.5f}, {100.0f, 0.0f, 0, 0.0f}};
  for (const auto& c : cases) {
    Attack("xodom", c.x, c.z, c.direction);
    EXPECT_NEAR(S().attack_turn_time, c.turn, 1e-5f) << c.x << "," << c.z;
    EXPECT_EQ(S().attack_aim_time, 0.0f);
    EXPECT_EQ(S().attack_fire_time, 0.0f);
    EXPECT_EQ(S().attack_return_time, 0.0f);
    ASSERT_EQ(Play(10.0f), 1);
    EXPECT_EQ(sample_.fraction, c.turn > 0.0f ? 0.0f : 1.0f);
    if (c.turn > 0.0f) {
      ASSERT_EQ(Play(10.0f + c.turn * 0.5f), 1);
      EXPECT_NEAR(sample_.smooth, 0.5f, 1e-5f);
      EXPECT_NEAR(sample_.yaw, S().attack_target_yaw * 0.5f, 1e-4f);
      ASSERT_EQ(Play(10.0f + c.turn - 0.01f), 1);
    }
    // The turn has run out: the aim phase shows at once, with no time of its own elapsed.
    EXPECT_EQ(Play(10.0f + c.turn + 0.01f), 2);
    EXPECT_EQ(S().facing, c.direction);
  }
}

// Infantry does not turn its hull: the first update shows the end of phase 1, the next later
// one the aim.
TEST_F(AttackSequenceTest, InfantryHasAFirstPhaseOfLengthZero) {
  Attack("trooper", -100.0f, 0.0f, 4);
  EXPECT_EQ(S().attack_turn_time, 0.0f);
  EXPECT_EQ(S().attack_aim_time, 1.0f);
  ASSERT_EQ(Play(5.0f), 1);
  EXPECT_EQ(sample_.fraction, 1.0f);
  EXPECT_NEAR(sample_.yaw, kPi, 1e-5f);
  EXPECT_EQ(Play(5.0f), 1);
  EXPECT_EQ(Play(5.1f), 2);
  EXPECT_EQ(sample_.fraction, 0.0f);
}

// A warship whose turret would turn more than a quarter turn fires over its stern: 120 degrees
// become -60 and the sample says so.
TEST_F(AttackSequenceTest, TheWarshipsFireToTheRearBeyondAQuarterTurn) {
  Attack("wrecker", -50.0f, 86.60254f, 0, 100.0f, 78, false);
  EXPECT_NEAR(S().attack_turret_yaw, -kPi / 3.0f, 1e-4f);
  EXPECT_EQ(S().attack_rear, 1);
  EXPECT_NEAR(S().attack_target_yaw, 0.0f, 1e-6f);
  EXPECT_NEAR(S().attack_turn_time, 1.0f / 3.0f, 1e-4f);
  ASSERT_EQ(Play(1.0f), 1);
  EXPECT_EQ(sample_.rear, 1.0f);
  ASSERT_EQ(Play(1.5f), 2);
  EXPECT_NEAR(sample_.turret_yaw, -kPi / 3.0f, 1e-4f);
}

// With its firing arc restricted a turret vehicle turns its hull to the exact heading; its
// turret stays straight in every phase.
TEST_F(AttackSequenceTest, WithTheRestrictedArcTheTurretStaysStraight) {
  Attack("vulture", 100.0f, 30.0f, 0);
  const float heading = std::atan2(30.0f, 100.0f);
  EXPECT_NEAR(S().attack_target_yaw, heading, 1e-5f);
  std::vector<int> phases;
  for (float t = 1.0f; t < 10.0f; t += 0.05f) {
    const int phase = Play(t);
    if (phase < 0) break;
    EXPECT_EQ(sample_.turret_yaw, 0.0f) << "phase " << phase;
    if (phase == 2) {
      EXPECT_NEAR(sample_.yaw, heading, 1e-5f);
    }
    if (phases.empty() || phases.back() != phase) phases.push_back(phase);
  }
  EXPECT_EQ(phases, (std::vector<int>{1, 2, 3, 4}));
}

// The attack's action points and energy are paid when it starts, and never below 0.
TEST_F(AttackSequenceTest, TheCostsArePaidAtTheStartAndStopAtZero) {
  attacker_ = Spawn("xodom", 0, 0, 0, 0);
  target_ = Spawn("crate", 2, 100, 0);
  attacker_->state->actionPoints = 15;
  attacker_->state->energy = 5;
  attacker_->StartAttack(MakeShot(attacker_, 0, 1.0f, 3), target_);
  EXPECT_EQ(S().actionPoints, 5);
  EXPECT_EQ(S().energy, 0);
  EXPECT_NE(S().flags & kStateBusy, 0u);
  EXPECT_TRUE(attacker_->moveOrShotStarted);
  // A null shot sets nothing up and costs nothing.
  attacker_->state->actionPoints = 50;
  UnitBase* idle = Spawn("xodom", 0, 30, 30);
  idle->StartAttack(nullptr, target_);
  EXPECT_EQ(idle->state->attack_shot, nullptr);
  EXPECT_EQ(idle->state->actionPoints, 100);
  EXPECT_FALSE(idle->moveOrShotStarted);
  MotionSample sample;
  EXPECT_EQ(idle->UpdateAttack(1.0f, sample), -1);
}

// The firing moment puts the shot into flight stamped with its time and tells the computer
// player; the unit stays busy after the last phase until the shot has landed.
TEST_F(AttackSequenceTest, TheUnitStaysBusyWhileItsShotFlies) {
  GetGameState().Player(0)->control = kPlayerComputer;
  Attack("xodom", 100.0f, 0.0f, 0, 3.0f);
  ASSERT_EQ(Play(1.0f), 1);
  EXPECT_EQ(GetBulletList().Count(), 0u);
  ASSERT_EQ(Play(1.1f), 2);
  ASSERT_EQ(Play(1.2f), 3);
  EXPECT_EQ(GetBulletList().Count(), 1u);
  EXPECT_TRUE(GetBulletList().ContainsShot(77));
  EXPECT_EQ(GetPlayerCommandTable().GetCommand(0), kCommandStartAttack);
  EXPECT_EQ(GetPlayerCommandTable().GetTarget(0), 77);
  EXPECT_EQ(missions_.Count("action 1 " + UnitEventRecorder::Hex(attacker_)), 1);
  ASSERT_EQ(Play(1.3f), 4);
  ASSERT_EQ(Play(1.4f), 4);
  EXPECT_EQ(S().attack_shot, nullptr);
  EXPECT_EQ(Play(1.5f), -1);
  EXPECT_NE(S().flags & kStateBusy, 0u);
  GetGameState().frameFlags = 0;
  GetBulletList().Update(4.3f);
  EXPECT_EQ(S().flags & kStateBusy, 0u);

  // A shot that landed before the attack played out leaves the unit free at its end.
  Attack("xodom", 100.0f, 0.0f, 0, 0.05f, 88);
  Play(2.0f);
  Play(2.1f);
  ASSERT_EQ(Play(2.2f), 3);
  GetBulletList().Update(2.5f);
  EXPECT_FALSE(GetBulletList().ContainsShot(88));
  S().flags |= kStateBusy;
  GetGameState().frameFlags = 0;
  ASSERT_EQ(Play(2.6f), 4);
  ASSERT_EQ(Play(2.7f), 4);
  EXPECT_EQ(S().flags & kStateBusy, 0u);
  EXPECT_NE(GetGameState().frameFlags & kFrameFlagRefreshSelection, 0u);
}

// A shot the unit never fired is its own: a new attack replaces it, and it goes with the unit.
TEST_F(AttackSequenceTest, AnUnfiredShotIsFreedWithItsUnitOrItsReplacement) {
  Attack("xodom", -100.0f, 0.0f, 4);
  attacker_->StartAttack(MakeShot(attacker_, 4, 1.0f, 5), target_);
  EXPECT_EQ(S().attack_shot_id, 5);
  Play(1.0f);
  DeleteAllEntities();
  EXPECT_EQ(GetBulletList().Count(), 0u);
}

class FireTest : public AttackSequenceTest {
 protected:
  // The weapon row "gun" whose shot effect "flash" plays an animation of that many frames.
  int32_t Gun(int frames) {
    datakit::ModelBuilder builder(frames);
    builder.AddEmpty("root", -1, datakit::TranslationMatrix(0, 0, 0));
    const std::string folder = "data\\models\\flash" + std::to_string(frames);
    EXPECT_TRUE(datakit::WriteGameFiles(dir_.path(), builder.Files(folder, "flash.ani")));
    UnitTemplate* flash = EntityWorld::Template("flash", "Explosion", kCategoryObject);
    flash->stateAnimations.assign(1, ConstAnim::get_permanent(folder.c_str(), "flash.ani"));
    EXPECT_NE(flash->stateAnimations.front(), nullptr);
    const int32_t row = Weapons().AddWeapon("gun");
    Weapons().SetField(row, kWeaponShotEffect, "flash");
    return row;
  }
};

// The fire phase lasts as long as the shot effect when that is longer than the class's second
// (the Magpie, which never fires its own weapons, keeps the unit base's shot).
TEST_F(FireTest, TheFirePhaseLastsAtLeastAsLongAsTheShotEffect) {
  const struct {
    int frames;
    float fire;
  } cases[] = {{35, 1.4f}, {15, 1.0f}};
  for (const auto& c : cases) {
    const int32_t row = Gun(c.frames);
    FindUnitTemplate("magpie", false)->weapons[kHeavyGroundUnit] = row;
    Attack("magpie", 100.0f, 0.0f, 0);
    EXPECT_EQ(S().attack_fire_time, 1.0f);
    float t = 1.0f;
    while (Play(t) != 3) t += 0.05f;
    EXPECT_NEAR(S().attack_fire_time, c.fire, 1e-5f) << c.frames;
    const float fired = S().attack_phase_start;
    EXPECT_EQ(Play(fired + c.fire - 0.01f), 3);
    EXPECT_EQ(Play(fired + c.fire + 0.01f), 4);
    Weapons().Clear();
  }
}

}  // namespace
}  // namespace kvz::test
