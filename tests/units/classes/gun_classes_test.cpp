// The gun, artillery and radar vehicles (Nashorn, Ranger, Pulsar, BNR, Orion), the gun
// emplacements (Ionstar, Medusa, Pluton) and the heavy infantry through the recorded fire log:
// each class's muzzles, pitch, emitters, beams, rockets and fire phase against a target of each
// kind; the Pulsar's raise with the range and its pillars; the turning dishes; the panels of the
// unarmed vehicles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "entities/bullet.h"
#include "entities/entity_state.h"
#include "entities/unit_actions.h"
#include "entities/unit_template.h"
#include "entities/weapon_effects.h"
#include "render/const_anim.h"
#include "units/classes/fire_record.h"
#include "units/classes/unit_bnr.h"
#include "units/classes/unit_nashorn.h"
#include "units/classes/unit_orion.h"
#include "units/classes/unit_pluton.h"
#include "units/classes/unit_pulsar.h"
#include "units/classes/unit_rocket.h"
#include "units/fire_blocks.h"
#include "units/unit_world.h"

namespace kvz::test {
namespace {

constexpr float kGunPi = 3.14159265358979f;

using Ray = FireRecord::Ray;

class GunClassesTest : public UnitWorldTest {
 protected:
  void SetUp() override {
    UnitWorldTest::SetUp();
    SetFireObserver(&log_);
    EntityWorld::Template("_rocket_basic", "UnitRocket", kCategoryUnit);
    EntityWorld::Template("_rocket_small", "UnitRocket", kCategoryUnit);
    UnitKind("ground", "UnitXodom", kHeavyGroundUnit);
    UnitKind("light", "UnitXodom", kLightGroundUnit);
    UnitKind("jet", "UnitCrux", kAirUnit);
    UnitKind("boat", "UnitSpider", kWaterUnit);
    UnitKind("sub", "UnitOrca", kDeepWaterUnit);
    UnitKind("fort", "UnitSkull", kStaticUnit);
  }
  void TearDown() override {
    SetFireObserver(nullptr);
    UnitWorldTest::TearDown();
  }

  // A shooter of the class with a model of the nodes, in an attack (firing yaw 0.25 + 0.5, pitch
  // 0.3, fire phase `before`) whose shot flies 3 s to (300, 40, 0).
  UnitBase* Shooter(const std::string& className, const std::vector<std::string>& nodes, float before) {
    // Models are kept for the program's life: each shooter gets its own template name.
    UnitTemplate* t = UnitKind(className + std::to_string(serial_++), className, kHeavyGroundUnit);
    Model(t, nodes);
    UnitBase* shooter = Spawn(t->name, 0, 0, 0);
    StartTestAttack(shooter, before, shots_);
    return shooter;
  }

  // A target of the kind's template 300 units east.
  Entity* Target(const char* kind) { return Spawn(kind, 2, 300, 0); }

  FireRecord log_;
  int serial_ = 0;
  std::vector<std::unique_ptr<Bullet>> shots_;
};

const std::vector<std::string> kPosts = {"_smokepost01", "_smokepost02", "_smokepost03", "_smokepost04"};

// Without effect rows every muzzle effect lasts 0 s, so the fire phase shows each class's own
// rule: the Nashorn's gun L + 1 with its beam for the flight + 2 s, its gatling at aircraft
// (landed or not) L at the aim pitch; the Ranger's two guns L + 2 each with their shells; the
// Pulsar 2 s more than before; the Ionstar max(2, L) whatever it was; the Pluton max(current, L).
TEST_F(GunClassesTest, EachGunFiresItsMuzzlesEmittersAndBeams) {
  struct Case {
    const char* className;
    const char* target;
    std::vector<std::string> nodes;
    float before;
    float after;
    std::vector<std::string> muzzles;
    float pitch;
    std::vector<std::string> emitters;
    int rays;
  };
  std::vector<std::string> shellAndPosts = {"_shell01"};
  shellAndPosts.insert(shellAndPosts.end(), kPosts.begin(), kPosts.end());
  const std::vector<std::string> guns = {"root", "_shot01", "_shot02"};
  const Case cases[] = {
      {"UnitNashorn", "ground", guns, 0.5f, 1.0f, {"_shot01"}, 0.0f, {}, 1},
      {"UnitNashorn", "boat", guns, 4.0f, 4.0f, {"_shot01"}, 0.0f, {}, 1},
      {"UnitNashorn", "fort", guns, 0.5f, 1.0f, {"_shot01"}, 0.0f, {}, 1},
      {"UnitNashorn", "jet", guns, 0.5f, 0.5f, {"_shot02"}, 0.3f, {}, 0},
      {"UnitNashorn", "jet", {"root", "_shot01"}, 0.5f, 0.5f, {}, 0.0f, {}, 0},
      {"UnitRanger", "light", guns, 1.0f, 2.0f, {"_shot01", "_shot02"}, 0.0f, {"_shell01", "_shell02"}, 0},
      {"UnitRanger", "jet", {"root", "_shot02"}, 1.0f, 2.0f, {"_shot02"}, 0.0f, {"_shell02"}, 0},
      {"UnitPulsar", "ground", {"root", "_shot"}, 1.0f, 3.0f, {"_shot"}, 0.3f, {}, 0},
      {"UnitPulsar", "sub", {"root"}, 1.0f, 1.0f, {}, 0.0f, {}, 0},
      {"UnitIonstar", "ground", guns, 5.0f, 2.0f, {"_shot01"}, 0.0f, shellAndPosts, 0},
      {"UnitIonstar", "boat", guns, 0.5f, 2.0f, {"_shot01"}, 0.0f, shellAndPosts, 0},
      {"UnitPluton", "jet", guns, 1.0f, 1.0f, {"_shot01"}, 0.3f, shellAndPosts, 0},
      {"UnitPluton", "light", {"root"}, 1.0f, 1.0f, {}, 0.0f, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.className) + " at " + c.target);
    UnitBase* shooter = Shooter(c.className, c.nodes, c.before);
    Entity* target = Target(c.target);
    log_ = FireRecord{};
    shooter->Fire(0.0f, target->Id());
    EXPECT_FLOAT_EQ(shooter->state->attack_fire_time, c.after);
    EXPECT_EQ(log_.muzzles, c.muzzles);
    for (size_t i = 0; i < log_.muzzles.size(); ++i) {
      EXPECT_FLOAT_EQ(log_.yaws[i], 0.75f);
      EXPECT_FLOAT_EQ(log_.pitches[i], c.pitch);
    }
    EXPECT_EQ(log_.emitters, c.emitters);
    ASSERT_EQ(log_.rays.size(), static_cast<size_t>(c.rays));
    for (const Ray& r : log_.rays) {
      EXPECT_EQ(r.style, 11);
      EXPECT_EQ(r.colour, 0xff8040ffu);
      EXPECT_FLOAT_EQ(r.lifetime, 5.0f);
    }
    EXPECT_TRUE(log_.launches.empty());
    // A target gone since the attack began: nothing at all.
    log_ = FireRecord{};
    shooter->Fire(0.0f, 0x7FFFFFF0);
    EXPECT_TRUE(log_.muzzles.empty());
    EXPECT_TRUE(log_.emitters.empty());
    EXPECT_TRUE(log_.rays.empty());
  }
}

// The Medusa fires one of six tubes "_shot0N" / "_respawn_0N" at pi/7 with the smoke of its
// group, the "_rocket_basic" (15, 0.5, 1:1:0:0, gravity 2) and the four smoke posts; over many
// shots every tube fires. A target gone still gets its rocket and posts.
TEST_F(GunClassesTest, TheMedusaFiresEveryTube) {
  std::vector<std::string> nodes = {"root", "TURRET"};
  for (int n = 1; n <= 6; ++n) {
    nodes.push_back("_shot0" + std::to_string(n));
    nodes.push_back("_respawn_0" + std::to_string(n));
  }
  UnitBase* medusa = Shooter("UnitMedusa", nodes, 1.0f);
  EXPECT_FLOAT_EQ(medusa->shotTimePerDistance * 300.0f, 3.0f);
  Entity* target = Target("ground");
  std::set<std::string> fired;
  for (int i = 0; i < 200; ++i) {
    log_ = FireRecord{};
    medusa->Fire(0.0f, target->Id());
    ASSERT_EQ(log_.muzzles.size(), 1u);
    const std::string muzzle = log_.muzzles[0];
    fired.insert(muzzle);
    const int tube = muzzle[6] - '0';
    EXPECT_FLOAT_EQ(log_.pitches[0], kGunPi / 7.0f);
    std::vector<std::string> emitters = {tube <= 3 ? "_normal_smoke01" : "_normal_smoke02"};
    emitters.insert(emitters.end(), kPosts.begin(), kPosts.end());
    EXPECT_EQ(log_.emitters, emitters);
    ASSERT_EQ(log_.templates, std::vector<std::string>{"_rocket_basic"});
    const RocketLaunch& l = log_.launches[0];
    // "_respawn_0N" is node 2 N + 1, as many units above the root.
    EXPECT_NEAR(l.start.y - medusa->state->floatPosition[1], static_cast<float>(2 * tube + 1), 1e-4f);
    EXPECT_NEAR(l.direction.y, std::sin(kGunPi / 7.0f), 1e-5f);
    EXPECT_FLOAT_EQ(l.startSpeed, 15.0f);
    EXPECT_FLOAT_EQ(l.startAcceleration, 0.5f);
    EXPECT_FLOAT_EQ(l.hitPoint.x, 300.0f);
    EXPECT_FLOAT_EQ(l.totalTime, 3.0f);
    EXPECT_FLOAT_EQ(l.maneuverWeight + l.activeWeight, 2.0f);
    EXPECT_FLOAT_EQ(l.gravitation, 2.0f);
  }
  EXPECT_EQ(fired.size(), 6u);
  log_ = FireRecord{};
  medusa->Fire(0.0f, 0x7FFFFFF0);
  EXPECT_TRUE(log_.muzzles.empty());
  EXPECT_EQ(log_.templates.size(), 1u);
  EXPECT_EQ(log_.emitters, kPosts);
}

// The heavy soldier's rocket: the "_rocket_small" from "_shot" along the firing yaw at the aim
// pitch (15, 0.5, 1:1:0:0, gravity 2); 200 units at 0.015 s a unit fly 3 s, 1.5 s manoeuvring and
// 1.5 s active. No "_shot" emitter.
TEST_F(GunClassesTest, TheHeavySoldiersRocketFliesWithTheShot) {
  UnitBase* soldier = Shooter("UnitHeavyInfantry", {"root", "_shot"}, 1.0f);
  EXPECT_FLOAT_EQ(soldier->shotTimePerDistance * 200.0f, 3.0f);
  Entity* target = Target("ground");
  soldier->Fire(0.0f, target->Id());
  EXPECT_EQ(log_.muzzles, std::vector<std::string>{"_shot"});
  EXPECT_FLOAT_EQ(log_.pitches[0], 0.3f);
  EXPECT_TRUE(log_.emitters.empty());
  ASSERT_EQ(log_.templates, std::vector<std::string>{"_rocket_small"});
  const RocketLaunch& l = log_.launches[0];
  const Vector3 d = AimedDirection(0.75f, 0.3f);
  EXPECT_NEAR(l.direction.x, d.x, 1e-6f);
  EXPECT_NEAR(l.direction.y, d.y, 1e-6f);
  EXPECT_NEAR(l.direction.z, d.z, 1e-6f);
  EXPECT_FLOAT_EQ(l.startSpeed, 15.0f);
  EXPECT_FLOAT_EQ(l.startAcceleration, 0.5f);
  EXPECT_FLOAT_EQ(l.maneuverWeight, 1.0f);
  EXPECT_FLOAT_EQ(l.activeWeight, 1.0f);
  EXPECT_FLOAT_EQ(l.ballisticWeight, 0.0f);
  EXPECT_FLOAT_EQ(l.swimWeight, 0.0f);
  EXPECT_FLOAT_EQ(l.gravitation, 2.0f);

  // The same profile over 200 units in 3 s on a rocket of its own.
  auto* rocket = dynamic_cast<UnitRocket*>(EntityWorld::Spawn("_rocket_small", 11, 0, 0));
  ASSERT_NE(rocket, nullptr);
  const Vector3 start(0.0f, 60.0f, 0.0f);
  rocket->Launch(start, Vector3(1.0f, 0.0f, 0.0f), 15.0f, 0.5f, Vector3(200.0f, 60.0f, 0.0f), 3.0f, 1.0f, 1.0f, 0.0f,
                 0.0f, 2.0f);
  float t = 10.0f;
  rocket->Update(t);
  for (; t < 11.45f; t += 0.05f) rocket->Update(t);
  EXPECT_EQ(rocket->rocket_state, kRocketManeuver);
  for (; t < 12.45f; t += 0.05f) rocket->Update(t);
  EXPECT_EQ(rocket->rocket_state, kRocketActive);
}

// The Pulsar raises its barrel by tan(d / 500) once per attack: 0 at 0, about 0.546 at 250 and
// 1.557 at 500; far shots stay finite and never turn it down.
TEST_F(GunClassesTest, ThePulsarsRaiseWithTheRange) {
  EXPECT_FLOAT_EQ(UnitPulsar::RangeElevation(0.0f), 0.0f);
  EXPECT_NEAR(UnitPulsar::RangeElevation(250.0f), 0.546f, 1e-3f);
  EXPECT_NEAR(UnitPulsar::RangeElevation(500.0f), 1.557f, 1e-3f);
  float previous = UnitPulsar::RangeElevation(700.0f);
  for (float d : {785.0f, 790.0f, 1000.0f, 5000.0f, 1e30f}) {
    const float raise = UnitPulsar::RangeElevation(d);
    EXPECT_TRUE(std::isfinite(raise)) << d;
    EXPECT_GE(raise, previous) << d;
    previous = raise;
  }
}

// Class set-up: the Pulsar and the Ionstar turn freely and fire over obstacles (their template
// gets the indirect-fire flag), the Medusa and the Pluton turn freely, the Nashorn, Ranger, BNR
// and Orion keep the restricted arc.
TEST_F(GunClassesTest, WhichClassesTurnFreelyAndFireIndirectly) {
  struct Case {
    const char* className;
    bool restricted;
    bool indirect;
  };
  const Case cases[] = {{"UnitPulsar", false, true},  {"UnitIonstar", false, true}, {"UnitMedusa", false, false},
                        {"UnitPluton", false, false}, {"UnitNashorn", true, false}, {"UnitRanger", true, false},
                        {"UnitBNR", true, false},     {"UnitOrion", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    UnitTemplate* t = UnitKind(std::string("init_") + c.className, c.className, kHeavyGroundUnit);
    UnitBase* unit = Spawn(t->name, 0, 0, 0);
    unit->InitModels();
    EXPECT_EQ((unit->state->flags & kStateFacingSectorFire) != 0, c.restricted);
    EXPECT_EQ((t->flags & kTemplateIndirectFire) != 0, c.indirect);
  }
}

// The BNR's dish turns by fmod(t / 3, 2 pi) and the Orion's turret by fmod(t / 4, 2 pi) about
// their rest axis 2 in every frame; neither offers an attack (an empty cell in its place), and
// only the BNR jams radar.
TEST_F(GunClassesTest, TheUnarmedVehiclesTurnTheirDishes) {
  struct Case {
    const char* className;
    const char* node;
    float secondsPerRadian;
    bool jammer;
  };
  for (const Case& c : {Case{"UnitBNR", "BNR", 3.0f, true}, Case{"UnitOrion", "TURRET", 4.0f, false}}) {
    SCOPED_TRACE(c.className);
    UnitTemplate* t = UnitKind(std::string("dish_") + c.className, c.className, kHeavyGroundUnit);
    ConstAnim* model = Model(t, {"body", "tower", c.node});
    UnitBase* unit = Spawn(t->name, 0, 0, 0);
    unit->InitModels();
    for (float time : {0.0f, 5.0f, 40.0f}) {
      unit->Update(time);
      const Matrix4* m = unit->state->nodeMatrixOverrides->get(2);
      ASSERT_NE(m, nullptr);
      Quaternion q;
      q.FromAxisAngle(model->rest_axis(2, 2), std::fmod(time / c.secondsPerRadian, 2.0f * kGunPi));
      Matrix4 expected;
      q.ToMatrix(expected);
      for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(m->m[r][k], expected.m[r][k], 1e-5f) << time;
      }
    }
    unit->BuildActionList();
    EXPECT_EQ(unit->state->commandActions, (std::vector<int32_t>{kActionMove, kActionEmptyCell}));
    EXPECT_EQ(unit->state->specialActions, std::vector<int32_t>{kActionGetIn});
    EXPECT_EQ(unit->IsRadarJammer(), c.jammer);
  }
}

// An attack frame by frame: the Pulsar's raise once per attack (set while turning, cleared at
// the shot), its recoil and pillars by phase; the Nashorn's turret and gatling only against
// aircraft; the Pluton's turret, engine and spinning gatling.
class GunAttackTest : public GunClassesTest {
 protected:
  // A unit of the class at (0, 0) on flat land in an attack on a target 250 units east whose
  // shot lands there.
  UnitBase* Attack(const char* className, const std::vector<std::string>& nodes, const char* target) {
    FlatLand(50);
    UnitTemplate* t = UnitKind(std::string("atk_") + className + target, className, kHeavyGroundUnit);
    Model(t, nodes);
    UnitBase* unit = Spawn(t->name, 0, 0, 0);
    unit->InitModels();
    Entity* victim = Spawn(target, 2, 250, 0);
    Bullet* shot = MakeShot(unit, 2, 2.5f, 7);
    unit->StartAttack(shot, victim);
    return unit;
  }
  static bool IsIdentity(const Matrix4& m) {
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 3; ++k) {
        if (std::fabs(m.m[r][k] - (r == k ? 1.0f : 0.0f)) > 1e-4f) return false;
      }
    }
    return true;
  }
  static Vector3 Shift(const UnitBase* unit, int node) {
    const Matrix4* m = unit->state->nodeMatrixOverrides->get(node);
    if (m == nullptr) return Vector3(99.0f, 99.0f, 99.0f);
    return Vector3(m->m[3][0], m->m[3][1], m->m[3][2]);
  }
};

TEST_F(GunAttackTest, ThePulsarRaisesOncePerAttackAndWorksItsPillars) {
  UnitBase* unit = Attack(
      "UnitPulsar", {"body", "tower", "cannon", "cannon2", "pillar", "Pillar2", "Pillar3", "radar", "_shot"}, "ground");
  auto* pulsar = dynamic_cast<UnitPulsar*>(unit);
  ASSERT_NE(pulsar, nullptr);
  EntityState& s = *unit->state;
  const float* impact = s.attack_shot->GetImpactPoint();
  const float dx = impact[0] - s.floatPosition[0];
  const float dy = impact[1] - s.floatPosition[1];
  const float dz = impact[2] - s.floatPosition[2];
  const float pitch = s.attack_pitch + UnitPulsar::RangeElevation(std::sqrt(dx * dx + dy * dy + dz * dz));
  int framesInPhase3 = 0;
  for (float t = 1.0f; unit->IsAttacking() && t < 40.0f; t += 0.02f) {
    unit->Update(t);
    const int32_t phase = s.attack_phase;
    if (phase == 1) {
      EXPECT_EQ(pulsar->pitch_raised, 1);
    }
    if (phase >= 1 && phase <= 3) {
      EXPECT_NEAR(s.attack_pitch, pitch, 1e-5f) << t;
    }
    if (phase == 2 || phase == 3) {
      const float duration = phase == 2 ? s.attack_aim_time : s.attack_fire_time;
      const float p = duration > 0.0f ? std::min(1.0f, (t - s.attack_phase_start) / duration) : 1.0f;
      float v = 0.0f;
      if (phase == 2 && p > 0.5f) v = 1.0f - 2.0f * p;
      if (phase == 3) v = p > 0.5f ? -2.0f * (1.0f - p) : -1.0f;
      const Vector3 first = Shift(unit, 4);
      const Vector3 second = Shift(unit, 5);
      EXPECT_NEAR(first.x, v, 1e-4f) << t;
      EXPECT_NEAR(first.y, v, 1e-4f) << t;
      EXPECT_NEAR(second.x, -2.0f * v, 1e-4f) << t;
      EXPECT_NEAR(Shift(unit, 6).y, v, 1e-4f) << t;
      EXPECT_NEAR(Shift(unit, 3).x, phase == 3 ? -3.0f * (1.0f - p) : 0.0f, 1e-4f) << t;
    }
    if (phase == 3) {
      ++framesInPhase3;
      EXPECT_EQ(pulsar->pitch_raised, 0);
    }
  }
  EXPECT_GT(framesInPhase3, 10);
  EXPECT_FALSE(unit->IsAttacking());
  // The fire phase held 2 s more than its default.
  EXPECT_GE(s.attack_fire_time, 2.0f);
}

TEST_F(GunAttackTest, TheNashornsTurretAndGatlingFollowOnlyAircraft) {
  for (const char* target : {"jet", "ground"}) {
    SCOPED_TRACE(target);
    UnitBase* unit = Attack("UnitNashorn", {"body", "tower", "TURRET", "GATLING"}, target);
    auto* nashorn = dynamic_cast<UnitNashorn*>(unit);
    ASSERT_NE(nashorn, nullptr);
    bool turned = false;
    for (float t = 1.0f; unit->IsAttacking() && t < 40.0f; t += 0.05f) {
      unit->Update(t);
      if (unit->state->nodeMatrixOverrides->get(2) != nullptr || unit->state->nodeMatrixOverrides->get(3) != nullptr) {
        turned = true;
      }
    }
    EXPECT_EQ(nashorn->target_unit_type, std::string(target) == "jet" ? kAirUnit : kHeavyGroundUnit);
    EXPECT_EQ(turned, std::string(target) == "jet");
  }
}

TEST_F(GunAttackTest, ThePlutonSpinsItsGatlingWhileItAimsAndFires) {
  UnitBase* unit = Attack("UnitPluton", {"base", "TURRET", "ENGINE", "GATLING"}, "ground");
  auto* pluton = dynamic_cast<UnitPluton*>(unit);
  ASSERT_NE(pluton, nullptr);
  EXPECT_EQ(pluton->gatling_node, 3);
  bool spun = false;
  for (float t = 1.0f; unit->IsAttacking() && t < 40.0f; t += 0.05f) {
    unit->Update(t);
    const Matrix4* gatling = unit->state->nodeMatrixOverrides->get(3);
    const int32_t phase = unit->state->attack_phase;
    if (gatling != nullptr && (phase == 2 || phase == 3)) spun = spun || !IsIdentity(*gatling);
    if (phase == 4) {
      // No spin outside the aim and fire phases.
      ASSERT_NE(gatling, nullptr);
      EXPECT_TRUE(IsIdentity(*gatling)) << t;
    }
  }
  EXPECT_TRUE(spun);
  EXPECT_NE(unit->state->nodeMatrixOverrides->get(1), nullptr);
  EXPECT_NE(unit->state->nodeMatrixOverrides->get(2), nullptr);
}

}  // namespace
}  // namespace kvz::test
