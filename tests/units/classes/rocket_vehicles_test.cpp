// The rocket vehicles' fire routines (Archimedes, Comet, Buggy) through the recorded fire log:
// the muzzle node by tube, the aimed muzzle effect at pi/7, the smoke by tube group, the smoke
// posts, the "_rocket_basic" with its launch values, and every tube firing over many shots; and
// the fire blocks' own arithmetic (the aimed direction, the barrel spin curve).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "entities/bullet.h"
#include "entities/entity_state.h"
#include "entities/weapon_effects.h"
#include "units/classes/fire_record.h"
#include "units/classes/unit_archimedes.h"
#include "units/classes/unit_buggy.h"
#include "units/classes/unit_comet.h"
#include "units/classes/unit_rocket.h"
#include "units/fire_blocks.h"
#include "units/unit_world.h"

namespace kvz::test {
namespace {

constexpr float kRocketPi = 3.14159265358979f;

class RocketVehiclesTest : public UnitWorldTest {
 protected:
  void SetUp() override {
    UnitWorldTest::SetUp();
    SetFireObserver(&record_);
    EntityWorld::Template("_rocket_basic", "UnitRocket", kCategoryUnit);
    Weapons().AddWeapon("rocket");
    Weapons().AddWeapon("heavy rocket");
    UnitKind("target", "UnitNashorn", kHeavyGroundUnit);
  }
  void TearDown() override {
    SetFireObserver(nullptr);
    UnitWorldTest::TearDown();
  }

  // A shooter of the class with a model of the given nodes, its weapon row 1 against heavy ground
  // units, in an attack on a target 300 units east that flies 3 s to (300, 40, 0).
  UnitBase* Shooter(const char* className, const std::vector<std::string>& nodes, const char* name = "") {
    // Models are kept for the program's life: each set of nodes gets its own template name.
    UnitTemplate* t = UnitKind(std::string("s_") + className + name, className, kHeavyGroundUnit);
    Model(t, nodes);
    t->weapons[kHeavyGroundUnit] = 1;
    UnitBase* shooter = Spawn(t->name, 0, 0, 0);
    target_ = Spawn("target", 2, 300, 0);
    EntityState& s = *shooter->state;
    s.attack_target_yaw = 0.25f;
    s.attack_turret_yaw = 0.5f;
    s.attack_fire_time = 1.0f;
    AttackPayload p;
    p.flightTime = 3.0f;
    p.attacker = shooter->Id();
    p.impact[0] = 300.0f;
    p.impact[1] = 40.0f;
    const std::vector<uint8_t> bytes = EncodeAttackPayload(p);
    shot_ = std::make_unique<Bullet>();
    shot_->Deserialize(bytes.data(), bytes.size());
    s.attack_shot = shot_.get();
    return shooter;
  }

  static std::vector<std::string> TubeNodes(int tubes) {
    std::vector<std::string> nodes = {"root", "LAUNCHER", "TURRET"};
    for (int n = 1; n <= tubes; ++n) {
      nodes.push_back("_shot0" + std::to_string(n) + "_rocket");
      nodes.push_back("_respawn_0" + std::to_string(n) + "_rocket");
    }
    return nodes;
  }

  FireRecord record_;
  Entity* target_ = nullptr;
  std::unique_ptr<Bullet> shot_;
};

TEST(FireBlocksTest, TheAimedDirectionIsPitchedUpAlongTheYaw) {
  for (float yaw : {0.0f, 0.75f, -2.0f}) {
    const Vector3 d = AimedDirection(yaw, kRocketPi / 7.0f);
    EXPECT_NEAR(d.x, std::cos(kRocketPi / 7.0f) * std::cos(yaw), 1e-5f) << yaw;
    EXPECT_NEAR(d.y, std::sin(kRocketPi / 7.0f), 1e-5f) << yaw;
    EXPECT_NEAR(d.z, std::cos(kRocketPi / 7.0f) * std::sin(yaw), 1e-5f) << yaw;
  }
  const Vector3 up = AimedDirection(1.0f, kRocketPi / 2.0f);
  EXPECT_NEAR(up.y, 1.0f, 1e-5f);
}

// 0 at the start of the aim phase, 40 pi at its end, 70 pi at the end of the fire phase, and
// continuous modulo 2 pi where the phases and the halves of the fire phase meet.
TEST(FireBlocksTest, TheBarrelSpinCurve) {
  EXPECT_FLOAT_EQ(BarrelSpinAngle(2, 0.0f), 0.0f);
  EXPECT_NEAR(BarrelSpinAngle(2, 1.0f), 40.0f * kRocketPi, 1e-3f);
  EXPECT_NEAR(BarrelSpinAngle(3, 1.0f), 70.0f * kRocketPi, 1e-3f);
  EXPECT_FLOAT_EQ(BarrelSpinAngle(1, 0.5f), 0.0f);
  EXPECT_FLOAT_EQ(BarrelSpinAngle(4, 0.5f), 0.0f);
  auto mod = [](float a) { return std::remainder(a, 2.0f * kRocketPi); };
  EXPECT_NEAR(mod(BarrelSpinAngle(2, 1.0f) - BarrelSpinAngle(3, 0.0f)), 0.0f, 1e-3f);
  EXPECT_NEAR(mod(BarrelSpinAngle(3, 0.4999f) - BarrelSpinAngle(3, 0.5f)), 0.0f, 0.02f);
}

struct TubeCase {
  const char* className;
  int tubes;
  float gravity;
};

// Each shot: the muzzle effect at the fired tube's "_shot0N_rocket" along the firing yaw at pi/7
// with the weapon row for the target's type, the smoke of the tube's group, the "_rocket_basic"
// from the tube's launch node (15, 0.5, 1:1:0:0, gravity 2) to the impact point in the shot's
// time, the four smoke posts; over 200 shots every tube fires.
TEST_F(RocketVehiclesTest, TheTubeLaunchersFireEveryTube) {
  for (const TubeCase& c : {TubeCase{"UnitArchimedes", 4, 2.0f}, TubeCase{"UnitComet", 6, 2.0f}}) {
    SCOPED_TRACE(c.className);
    UnitBase* shooter = Shooter(c.className, TubeNodes(c.tubes));
    std::set<std::string> fired;
    for (int i = 0; i < 200; ++i) {
      record_ = FireRecord{};
      shooter->Fire(0.0f, target_->Id());
      ASSERT_EQ(record_.muzzles.size(), 1u);
      const std::string muzzle = record_.muzzles[0];
      fired.insert(muzzle);
      const int tube = muzzle[6] - '0';
      EXPECT_EQ(record_.rows[0], 1);
      EXPECT_NEAR(record_.yaws[0], 0.75f, 1e-6f);
      EXPECT_NEAR(record_.pitches[0], kRocketPi / 7.0f, 1e-6f);
      const std::string smoke = std::string("_normal_smoke0") + (tube <= c.tubes / 2 ? "1" : "2");
      EXPECT_EQ(record_.emitters, (std::vector<std::string>{smoke, "_smokepost01", "_smokepost02", "_smokepost03",
                                                              "_smokepost04"}));
      ASSERT_EQ(record_.templates, std::vector<std::string>{"_rocket_basic"});
      const RocketLaunch& l = record_.launches[0];
      // The launch node "_respawn_0N_rocket" stands 2 N + 2 units above the root.
      EXPECT_NEAR(l.start.y - shooter->state->floatPosition[1], static_cast<float>(2 * tube + 2), 1e-4f);
      EXPECT_NEAR(l.direction.y, std::sin(kRocketPi / 7.0f), 1e-5f);
      EXPECT_NEAR(l.direction.x, std::cos(kRocketPi / 7.0f) * std::cos(0.75f), 1e-5f);
      EXPECT_FLOAT_EQ(l.startSpeed, 15.0f);
      EXPECT_FLOAT_EQ(l.startAcceleration, 0.5f);
      EXPECT_FLOAT_EQ(l.hitPoint.x, 300.0f);
      EXPECT_FLOAT_EQ(l.totalTime, 3.0f);
      EXPECT_FLOAT_EQ(l.maneuverWeight, 1.0f);
      EXPECT_FLOAT_EQ(l.activeWeight, 1.0f);
      EXPECT_FLOAT_EQ(l.ballisticWeight, 0.0f);
      EXPECT_FLOAT_EQ(l.swimWeight, 0.0f);
      EXPECT_FLOAT_EQ(l.gravitation, c.gravity);
    }
    EXPECT_EQ(fired.size(), static_cast<size_t>(c.tubes));
    // No effect row length: the fire phase keeps its second.
    EXPECT_FLOAT_EQ(shooter->state->attack_fire_time, 1.0f);
  }
}

// A target gone since the attack began: no muzzle effect and no muzzle smoke, but the rocket
// and the smoke posts; a missing launch node: nothing at all.
TEST_F(RocketVehiclesTest, AGoneTargetStillGetsItsRocketAMissingNodeNothing) {
  UnitBase* shooter = Shooter("UnitArchimedes", TubeNodes(4));
  target_->Destroy(-1.0f);
  const EntityID gone = 0x7FFFFFF0;
  shooter->Fire(0.0f, gone);
  EXPECT_TRUE(record_.muzzles.empty());
  EXPECT_EQ(record_.templates.size(), 1u);
  EXPECT_EQ(record_.emitters.size(), 4u);

  record_ = FireRecord{};
  UnitBase* bare = Shooter("UnitComet", {"root", "_shot01_rocket"}, "_bare");
  for (int i = 0; i < 20; ++i) bare->Fire(0.0f, target_->Id());
  EXPECT_TRUE(record_.muzzles.empty());
  EXPECT_TRUE(record_.templates.empty());
  EXPECT_TRUE(record_.emitters.empty());
}

// The Buggy fires its one "_shot" with a rocket that flies without gravity, and no smoke.
TEST_F(RocketVehiclesTest, TheBuggyFiresOneRocketWithoutGravity) {
  UnitBase* buggy = Shooter("UnitBuggy", {"root", "_shot"});
  EXPECT_FLOAT_EQ(buggy->shotTimePerDistance, 0.02f);
  buggy->Fire(0.0f, target_->Id());
  EXPECT_EQ(record_.muzzles, std::vector<std::string>{"_shot"});
  EXPECT_TRUE(record_.emitters.empty());
  ASSERT_EQ(record_.launches.size(), 1u);
  EXPECT_FLOAT_EQ(record_.launches[0].gravitation, 0.0f);
  EXPECT_NEAR(record_.launches[0].start.y - buggy->state->floatPosition[1], 1.0f, 1e-4f);
}

}  // namespace
}  // namespace kvz::test
