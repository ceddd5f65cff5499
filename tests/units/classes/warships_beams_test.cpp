// The beam tanks and the warships: what the Vulture, the Trogos, the Wrecker and the Zenit show
// when they fire (muzzles, beams, rockets and torpedoes with their profiles, the fire phase), the
// Wrecker's torpedo sides, the Trogos's charge curves and beams over a whole attack, the towers of
// the warships' mounts, the Wrecker's radar and both death sequences.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "entities/bullet.h"
#include "entities/entity_state.h"
#include "entities/weapon_effects.h"
#include "platform/sys.h"
#include "render/const_anim.h"
#include "units/classes/fire_record.h"
#include "units/classes/unit_trogos.h"
#include "units/classes/unit_vulture.h"
#include "units/classes/unit_wrecker.h"
#include "units/classes/unit_zenit.h"
#include "units/fire_blocks.h"
#include "units/unit_world.h"
#include "world/grid.h"

namespace kvz::test {
namespace {

constexpr float kWarshipPi = 3.14159265358979f;

std::vector<std::string> Numbered(const char* pattern, int from, int to) {
  std::vector<std::string> names;
  for (int n = from; n <= to; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, pattern, n);
    names.emplace_back(name);
  }
  return names;
}

std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all = {"root"};
  for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

class WarshipsBeamsTest : public UnitWorldTest {
 protected:
  void SetUp() override {
    UnitWorldTest::SetUp();
    SetFireObserver(&record_);
    for (const char* name : {"_rocket_bighead", "_rocket_airattack", "_torpedo"}) {
      EntityWorld::Template(name, "UnitRocket", kCategoryUnit);
    }
    UnitKind("tank", "UnitNashorn", kHeavyGroundUnit);
    UnitKind("jet", "UnitCrux", kAirUnit);
    UnitKind("boat", "UnitSpider", kWaterUnit);
    UnitKind("sub", "UnitOrca", kDeepWaterUnit);
    SetFootprint(EntityWorld::Template("depot", "BShipyard", kCategoryBuilding), 12, 12, 12, 12, 10);
  }
  void TearDown() override {
    SetFireObserver(nullptr);
    UnitWorldTest::TearDown();
  }

  // A shooter of the class with a model of the nodes (a template of its own for each set), in an
  // attack on a target of the template 300 units away whose shot flies 3 s to (300, 40, 0); the
  // hull's yaw 0.25, the turret's `turret` and the mount `rear`.
  UnitBase* Shooter(const std::string& name, const char* className, int32_t unitType,
                    const std::vector<std::string>& nodes, const char* target, float turret = 0.5f, int rear = 0,
                    float flight = 3.0f) {
    UnitTemplate* t = FindUnitTemplate(name.c_str(), false);
    if (t == nullptr) {
      t = UnitKind(name, className, unitType);
      Model(t, nodes);
    }
    UnitBase* shooter = Spawn(name, 0, 3000, 3000);
    target_ = EntityWorld::Spawn(target, 2, 3300, 3000);
    EntityState& s = *shooter->state;
    s.attack_target_id = target_->Id();
    s.attack_target_yaw = 0.25f;
    s.attack_turret_yaw = turret;
    s.attack_pitch = 0.3f;
    s.attack_rear = rear;
    s.attack_fire_time = 1.0f;
    AttackPayload p;
    p.flightTime = flight;
    p.attacker = shooter->Id();
    p.impact[0] = 300.0f;
    p.impact[1] = 40.0f;
    const std::vector<uint8_t> bytes = EncodeAttackPayload(p);
    shot_ = std::make_unique<Bullet>();
    shot_->Deserialize(bytes.data(), bytes.size());
    s.attack_shot = shot_.get();
    return shooter;
  }

  // The rotation the override of a node holds, as the angle about a unit axis; NaN when the node
  // carries no override.
  static float TurnOf(const Entity& e, const char* node, const Vector3& axis) {
    const Matrix4* m = e.state->nodeMatrixOverrides->get(e.state->model->find_node(node));
    if (m == nullptr) return std::nanf("");
    // sin from the off-diagonal pair across the axis, cos from the trace.
    const float trace = m->m[0][0] + m->m[1][1] + m->m[2][2];
    const float c = (trace - 1.0f) / 2.0f;
    const Vector3 v((m->m[1][2] - m->m[2][1]) / 2.0f, (m->m[2][0] - m->m[0][2]) / 2.0f,
                    (m->m[0][1] - m->m[1][0]) / 2.0f);
    const float s = v.x * axis.x + v.y * axis.y + v.z * axis.z;
    return std::atan2(s, c);
  }
  // The signed angle a node was turned by about a unit axis, as TurnNode turns it.
  static float Expected(const Vector3& axis, float angle) {
    Quaternion q;
    q.FromAxisAngle(axis, angle);
    Matrix4 m;
    q.ToMatrix(m);
    const float trace = m.m[0][0] + m.m[1][1] + m.m[2][2];
    const Vector3 v((m.m[1][2] - m.m[2][1]) / 2.0f, (m.m[2][0] - m.m[0][2]) / 2.0f, (m.m[0][1] - m.m[1][0]) / 2.0f);
    return std::atan2(v.x * axis.x + v.y * axis.y + v.z * axis.z, (trace - 1.0f) / 2.0f);
  }

  FireRecord record_;
  Entity* target_ = nullptr;
  std::unique_ptr<Bullet> shot_;
};

const Vector3 kUp(0.0f, 1.0f, 0.0f);
const Vector3 kZ(0.0f, 0.0f, 1.0f);

// One table of shots: the muzzles in order with their yaw and pitch, the beams, the rocket or
// torpedo with its profile, and the fire phase that follows (every effect of length 0 here).
TEST_F(WarshipsBeamsTest, EachClassShowsItsShot) {
  const std::vector<std::string> zenitTowers =
      Join({Numbered("_shot%02d_tower_1", 1, 3), Numbered("_shot%02d_tower_2", 4, 6), Numbered("_shot%02d_tower_3", 7, 9),
            Numbered("_shot%02d_tower_4", 10, 12), {"TOWER_1", "TOWER_2", "TOWER_3", "TOWER_4"}}),
                                 wreckerTowers = Join({Numbered("_shot%02d_tower1", 1, 3),
                                                       Numbered("_shot%02d_tower2", 4, 5), {"TOWER_1", "TOWER_2"}});
  struct Case {
    const char* className;
    int32_t unitType;
    std::vector<std::string> nodes;
    const char* target;
    int32_t kind;
    int rear;
    std::vector<std::string> muzzles;
    float yaw, pitch;
    size_t rays;
    float fireTime;
  };
  const Case cases[] = {
      {"UnitVulture", kHeavyGroundUnit, {"root", "_shot01"}, "tank", 0, 0, {"_shot01"}, 0.75f, 0.0f, 1, 1.0f},
      {"UnitTrogos", kHeavyGroundUnit, {"root", "_shot01"}, "tank", 0, 0, {}, 0.0f, 0.0f, 1, 1.0f},
      {"UnitWrecker", kWaterUnit, wreckerTowers, "tank", kHeavyGroundUnit, 0,
       Numbered("_shot%02d_tower1", 1, 3), 0.75f, 0.0f, 0, 1.0f},
      {"UnitWrecker", kWaterUnit, wreckerTowers, "depot", -1, 1, Numbered("_shot%02d_tower2", 4, 5), 0.75f - kWarshipPi,
       0.0f, 0, 1.0f},
      {"UnitZenit", kWaterUnit, zenitTowers, "boat", kWaterUnit, 0,
       Join({Numbered("_shot%02d_tower_1", 1, 3), Numbered("_shot%02d_tower_2", 4, 6)}), 0.75f, 0.0f, 0, 1.0f},
      {"UnitZenit", kWaterUnit, zenitTowers, "sub", kDeepWaterUnit, 1,
       Join({Numbered("_shot%02d_tower_3", 7, 9), Numbered("_shot%02d_tower_4", 10, 12)}), 0.75f - kWarshipPi, 0.0f, 0,
       1.0f},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.className) + " at " + c.target);
    UnitBase* shooter = Shooter("fire" + std::to_string(n++), c.className, c.unitType, c.nodes, c.target, 0.5f, c.rear);
    if (auto* w = dynamic_cast<UnitWrecker*>(shooter)) w->target_kind = c.kind;
    if (auto* z = dynamic_cast<UnitZenit*>(shooter)) z->target_kind = c.kind;
    record_ = FireRecord{};
    shooter->Fire(0.0f, target_->Id());
    std::vector<std::string> muzzles = c.muzzles;
    if (!muzzles.empty() && muzzles.front() == "root") muzzles.erase(muzzles.begin());
    EXPECT_EQ(record_.muzzles, muzzles);
    for (size_t i = 0; i < record_.yaws.size(); ++i) {
      EXPECT_NEAR(record_.yaws[i], c.yaw, 1e-5f);
      EXPECT_FLOAT_EQ(record_.pitches[i], c.pitch);
    }
    EXPECT_EQ(record_.rays.size(), c.rays);
    EXPECT_TRUE(record_.launches.empty());
    // The Vulture holds half a second past its flash, never shorter; the others their longest.
    EXPECT_FLOAT_EQ(shooter->state->attack_fire_time, c.fireTime);
    // Nothing at all without the target.
    record_ = FireRecord{};
    shooter->Fire(0.0f, 0x7FFFFFF0);
    EXPECT_TRUE(record_.muzzles.empty() && record_.rays.empty() && record_.launches.empty());
  }
}

// The Vulture's beam runs from its muzzle to the impact point as long as the shot flies, but at
// least 0.05 s: a shot of no flight time would otherwise leave a beam nobody removes. The
// Trogos's beam follows its muzzle for 2.5 s; neither changes without the "_shot01" node.
TEST_F(WarshipsBeamsTest, TheBeamsOfTheBeamTanks) {
  Grid& grid = FlatLand();
  struct Case {
    const char* className;
    float flight;
    int32_t style;
    uint32_t colour;
    float lifetime;
    float fireTime;
  };
  const Case cases[] = {
      {"UnitVulture", 3.0f, 12, 0xFFFF70D0u, 3.0f, 2.0f},
      {"UnitVulture", 0.0f, 12, 0xFFFF70D0u, UnitVulture::kMinBeamLifetime, 2.0f},
      {"UnitTrogos", 3.0f, 9, 0x80FFC0E0u, 2.5f, 2.0f},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    UnitBase* shooter =
        Shooter("beam" + std::to_string(n++), c.className, kHeavyGroundUnit, {"root", "_shot01"}, "tank", 0.5f, 0, c.flight);
    shooter->state->attack_fire_time = 2.0f;
    record_ = FireRecord{};
    shooter->Fire(0.0f, target_->Id());
    ASSERT_EQ(record_.rays.size(), 1u);
    EXPECT_EQ(record_.rays[0].style, c.style);
    EXPECT_EQ(record_.rays[0].colour, c.colour);
    EXPECT_FLOAT_EQ(record_.rays[0].lifetime, c.lifetime);
    EXPECT_FLOAT_EQ(shooter->state->attack_fire_time, c.fireTime);
    const GridRay* ray = grid.ray_list();
    ASSERT_NE(ray, nullptr);
    EXPECT_EQ(ray->kind, c.style);
    EXPECT_GT(ray->end_time, 0.0f) << "the beam ends by itself";
    EXPECT_FLOAT_EQ(ray->end.point[0], 300.0f);
    EXPECT_EQ(ray->start.kind, c.style == 9 ? kRayEndEntity : kRayEndPoint);
  }
  UnitBase* bare = Shooter("bare", "UnitVulture", kHeavyGroundUnit, {"root"}, "tank");
  record_ = FireRecord{};
  bare->Fire(0.0f, target_->Id());
  EXPECT_TRUE(record_.muzzles.empty() && record_.rays.empty());
  EXPECT_FLOAT_EQ(bare->state->attack_fire_time, 1.0f);
}

// The Zenit's rockets: straight up at aircraft ("_rocket_airattack" from 13 or 15, 1:1:0:0 with
// gravitation 2) and at anything on land ("_rocket_bighead" from 14 or 16, 20:20:60:0 with
// gravitation 100), from the launch node to the impact point in the shot's time, the muzzle at
// the aim pitch and the smoke of the tube; over many shots both tubes fire.
TEST_F(WarshipsBeamsTest, TheZenitsRockets) {
  std::vector<std::string> nodes = Join({Numbered("_shot%02d_rocket", 13, 16), Numbered("_respawn_%02d", 13, 16)});
  struct Case {
    const char* target;
    int32_t kind;
    const char* rocket;
    std::set<std::string> tubes;
    LaunchProfile profile;
  };
  const Case cases[] = {
      {"jet", kAirUnit, "_rocket_airattack", {"13", "15"}, kAirAttackProfile},
      {"depot", -1, "_rocket_bighead", {"14", "16"}, kBigheadProfile},
  };
  platform::SRand(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    auto* zenit = dynamic_cast<UnitZenit*>(Shooter("zenit", "UnitZenit", kWaterUnit, nodes, c.target));
    ASSERT_NE(zenit, nullptr);
    zenit->target_kind = c.kind;
    std::set<std::string> tubes;
    for (int i = 0; i < 40; ++i) {
      record_ = FireRecord{};
      zenit->Fire(0.0f, target_->Id());
      ASSERT_EQ(record_.muzzles.size(), 1u);
      const std::string tube = record_.muzzles[0].substr(5, 2);
      tubes.insert(tube);
      EXPECT_FLOAT_EQ(record_.yaws[0], 0.75f);
      EXPECT_FLOAT_EQ(record_.pitches[0], 0.3f);
      EXPECT_EQ(record_.emitters, std::vector<std::string>{"_normal_smoke" + tube});
      ASSERT_EQ(record_.templates, std::vector<std::string>{c.rocket});
      const RocketLaunch& l = record_.launches[0];
      float point[3];
      ASSERT_TRUE(zenit->GetNodePosition(("_respawn_" + tube).c_str(), point));
      EXPECT_FLOAT_EQ(l.start.x, point[0]);
      EXPECT_FLOAT_EQ(l.start.y, point[1]);
      EXPECT_NEAR(l.direction.y, 1.0f, 1e-6f);
      EXPECT_FLOAT_EQ(l.startSpeed, 55.0f);
      EXPECT_FLOAT_EQ(l.startAcceleration, 0.5f);
      EXPECT_FLOAT_EQ(l.maneuverWeight, c.profile.maneuverWeight);
      EXPECT_FLOAT_EQ(l.activeWeight, c.profile.activeWeight);
      EXPECT_FLOAT_EQ(l.ballisticWeight, c.profile.ballisticWeight);
      EXPECT_FLOAT_EQ(l.swimWeight, 0.0f);
      EXPECT_FLOAT_EQ(l.gravitation, c.profile.gravitation);
      EXPECT_FLOAT_EQ(l.hitPoint.x, 300.0f);
      EXPECT_FLOAT_EQ(l.totalTime, 3.0f);
    }
    EXPECT_EQ(tubes, c.tubes);
  }
}

// The Wrecker's torpedo side by the bearing from the bow (taken back from the stern when the rear
// tower was chosen), its tube angle and tube numbers, and the torpedo along the hull's yaw plus
// that angle, level, with 10:0:10:80 and gravitation 100; every tube of a side fires.
TEST_F(WarshipsBeamsTest, TheWreckersTorpedoSides) {
  std::vector<std::string> nodes = {"root"};
  for (const char* n : {"01", "04", "05", "08", "13", "16", "17", "19", "25", "26"}) {
    nodes.push_back(std::string("_respawn_") + n + "_torpedo");
  }
  struct Case {
    float turret;
    int rear;
    int32_t side;
    float tubeAngle;
    std::set<std::string> tubes;
  };
  const Case cases[] = {
      {1.745f, 0, 0, kWarshipPi / 3.0f, {"01", "04", "05", "08"}},
      {1.745f - kWarshipPi, 1, 0, kWarshipPi / 3.0f, {"01", "04", "05", "08"}},
      {2.5f, 0, 1, kWarshipPi, {"25"}},
      {-0.5f, 0, 3, 5.0f * kWarshipPi / 3.0f, {"13", "16", "17", "19"}},
      {-2.5f, 0, 2, kWarshipPi, {"26"}},
  };
  platform::SRand(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.turret);
    auto* wrecker = dynamic_cast<UnitWrecker*>(Shooter("wrecker", "UnitWrecker", kWaterUnit, nodes, "boat", c.turret, c.rear));
    ASSERT_NE(wrecker, nullptr);
    wrecker->target_kind = kWaterUnit;
    std::set<std::string> tubes;
    for (int i = 0; i < 40; ++i) {
      record_ = FireRecord{};
      wrecker->Fire(0.0f, target_->Id());
      ASSERT_EQ(record_.muzzles.size(), 1u);
      tubes.insert(record_.muzzles[0].substr(9, 2));
      EXPECT_NEAR(record_.yaws[0], 0.25f + c.tubeAngle, 1e-5f);
      EXPECT_FLOAT_EQ(record_.pitches[0], 0.0f);
      ASSERT_EQ(record_.templates, std::vector<std::string>{"_torpedo"});
      const RocketLaunch& l = record_.launches[0];
      EXPECT_NEAR(l.direction.x, std::cos(0.25f + c.tubeAngle), 1e-5f);
      EXPECT_NEAR(l.direction.y, 0.0f, 1e-6f);
      EXPECT_NEAR(l.direction.z, std::sin(0.25f + c.tubeAngle), 1e-5f);
      EXPECT_FLOAT_EQ(l.maneuverWeight, 10.0f);
      EXPECT_FLOAT_EQ(l.activeWeight, 0.0f);
      EXPECT_FLOAT_EQ(l.ballisticWeight, 10.0f);
      EXPECT_FLOAT_EQ(l.swimWeight, 80.0f);
      EXPECT_FLOAT_EQ(l.gravitation, 100.0f);
      EXPECT_TRUE(record_.emitters.empty());
    }
    EXPECT_EQ(tubes, c.tubes);
    EXPECT_EQ(UnitWrecker::TorpedoSide(c.rear ? c.turret + kWarshipPi : c.turret), c.side);
  }
  // A side whose tubes the model lacks fires nothing.
  auto* bare = dynamic_cast<UnitWrecker*>(Shooter("bare", "UnitWrecker", kWaterUnit, {"root"}, "boat", 2.5f));
  bare->target_kind = kWaterUnit;
  record_ = FireRecord{};
  bare->Fire(0.0f, target_->Id());
  EXPECT_TRUE(record_.muzzles.empty() && record_.launches.empty());
}

// The Trogos's curves join without jumps: spin 0, 1.475, 7.375, 8.875, 9.625 and tilt 0, 1, 1, 0.
TEST(TrogosCurvesTest, SpinAndTiltJoin) {
  const struct {
    int32_t phase;
    float g, spin, tilt;
  } points[] = {{2, 0.0f, 0.0f, 0.0f},  {2, 1.0f / 3.0f, 1.475f, 0.0f}, {2, 1.0f, 7.375f, 1.0f},
                {3, 0.0f, 7.375f, 1.0f}, {3, 0.5f, 8.875f, 1.0f},       {3, 1.0f, 9.625f, 0.0f},
                {1, 0.5f, 0.0f, 0.0f},  {4, 0.5f, 0.0f, 0.0f}};
  for (const auto& p : points) {
    EXPECT_NEAR(UnitTrogos::Spin(p.phase, p.g), p.spin, 1e-4f) << p.phase << " " << p.g;
    EXPECT_NEAR(UnitTrogos::Tilt(p.phase, p.g), p.tilt, 1e-4f) << p.phase << " " << p.g;
  }
  EXPECT_NEAR(UnitTrogos::Spin(2, 1.0f / 3.0f - 1e-4f), UnitTrogos::Spin(2, 1.0f / 3.0f), 2e-3f);
  EXPECT_NEAR(UnitTrogos::Spin(3, 0.5f - 1e-4f), UnitTrogos::Spin(3, 0.5f), 2e-3f);
}

// A whole Trogos attack: 8.85 s of aim and 3 s after the shot; its charge beams (four, 8.4 s)
// and muzzle effect appear once, 2.95 s into the aim; the rotor turns half a radian a second at
// rest. An attack cut short before the charge was cleared still charges the next one.
TEST_F(WarshipsBeamsTest, TheTrogosChargesOncePerAttack) {
  FlatLand();
  UnitTemplate* t = UnitKind("trogos", "UnitTrogos", kHeavyGroundUnit);
  Model(t, {"root", "ROTOR", "KATODA_1", "KATODA_2", "KATODA_3", "KATODA_4", "_shot01", "_minus01", "_minus02",
            "_minus03", "_minus04"});
  auto* trogos = dynamic_cast<UnitTrogos*>(Spawn("trogos", 0, 0, 0));
  ASSERT_NE(trogos, nullptr);
  trogos->InitModels();
  UnitBase* tank = Spawn("tank", 2, 200, 0);
  const float level[2][3] = {{0.0f, 50.0f, 0.0f}, {200.0f, 50.0f, 0.0f}};
  trogos->SetFloatPosition(level[0]);
  tank->SetFloatPosition(level[1]);

  trogos->Update(4.0f);
  EXPECT_NEAR(TurnOf(*trogos, "ROTOR", kUp), Expected(kUp, 2.0f), 1e-4f);

  auto charges = [&] {
    int n = 0;
    for (const auto& r : record_.rays) n += r.style == 7 ? 1 : 0;
    return n;
  };
  for (int attack = 0; attack < 2; ++attack) {
    SCOPED_TRACE(attack);
    record_ = FireRecord{};
    const float start = 10.0f + 40.0f * static_cast<float>(attack);
    trogos->StartAttack(MakeShot(trogos, 0, 0.0f, 50 + attack), tank);
    SetGameTime(start);
    trogos->Update(start);  // phase 1 (no turn: the tank lies ahead)
    float t = start;
    float charged = -1.0f;
    // Frames of 0.05 s through the aim; the first attack is cut off halfway.
    const float end = attack == 0 ? start + 6.0f : start + 8.85f + 3.0f + 0.2f;
    while (t < end) {
      t += 0.05f;
      SetGameTime(t);
      trogos->Update(t);
      if (charged < 0.0f && charges() > 0) charged = t - start;
      EXPECT_LE(charges(), 4);
    }
    EXPECT_NEAR(charged, 2.95f, 0.051f);
    EXPECT_EQ(charges(), 4);
    EXPECT_EQ(record_.muzzles, std::vector<std::string>{"_shot01"});
    EXPECT_NEAR(record_.pitches[0], kWarshipPi / 3.0f, 1e-6f);
    EXPECT_FLOAT_EQ(record_.rays[0].lifetime, 8.4f);
    EXPECT_EQ(record_.rays[0].colour, 0x80FF80C0u);
    EXPECT_FLOAT_EQ(trogos->state->attack_aim_time, 8.85f);
    EXPECT_FLOAT_EQ(trogos->state->attack_fire_time, 3.0f);
    // The arms lean out by pi / 6 at the height of the charge.
    if (attack == 0) {
      const float tilt = 1.5f * (6.0f / 8.85f) - 0.5f;
      EXPECT_NEAR(TurnOf(*trogos, "KATODA_4", kZ), Expected(kZ, tilt * kWarshipPi / 6.0f), 0.02f);
    }
    // Cut off: the attack is ended from outside, as a destroyed shot or a new order ends it.
    if (attack == 0) trogos->state->attack_shot = nullptr;
  }
}

// The warships turn the towers of the attack's mount toward ships (the Zenit) or toward anything
// but ships (the Wrecker, whose torpedoes serve ships); the other towers show their rest pose.
TEST_F(WarshipsBeamsTest, TheMountsTowersFollowTheTarget) {
  struct Case {
    const char* className;
    const char* target;
    int rear;
    std::vector<float> turns;  // per tower: 1 turned by -yaw, 0 held at rest, NaN untouched
  };
  const float kNone = std::nanf("");
  const Case cases[] = {
      {"UnitWrecker", "tank", 0, {1, 0}},
      {"UnitWrecker", "tank", 1, {0, 1}},
      {"UnitWrecker", "depot", 0, {1, 0}},
      {"UnitWrecker", "boat", 0, {kNone, kNone}},
      {"UnitZenit", "boat", 0, {1, 1, 0, 0}},
      {"UnitZenit", "sub", 1, {0, 0, 1, 1}},
      {"UnitZenit", "jet", 0, {kNone, kNone, kNone, kNone}},
      {"UnitZenit", "tank", 0, {kNone, kNone, kNone, kNone}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.className) + " at " + c.target + (c.rear ? " astern" : ""));
    const bool zenit = std::string(c.className) == "UnitZenit";
    UnitTemplate* t = UnitKind("ship" + std::to_string(n++), c.className, kWaterUnit);
    Model(t, zenit ? std::vector<std::string>{"root", "TOWER_1", "TOWER_2", "TOWER_3", "TOWER_4"}
                   : std::vector<std::string>{"root", "TOWER_1", "TOWER_2", "RADAR"});
    UnitBase* ship = Spawn(t->name, 0, 3000, 3000);
    ship->InitModels();
    Entity* target = EntityWorld::Spawn(c.target, 2, c.rear ? 2700 : 3300, 3100);
    const float from[3] = {3000.0f, 40.0f, 3000.0f};
    ship->SetFloatPosition(from);
    ship->StartAttack(MakeShot(ship, 0, 1.0f, 9), target);
    ASSERT_EQ(ship->state->attack_rear, c.rear);
    const float yaw = ship->state->attack_turret_yaw;
    for (float t : {20.0f, 30.0f}) {  // the end of the turn, then the aim
      SetGameTime(t);
      ship->Update(t);
    }
    for (size_t i = 0; i < c.turns.size(); ++i) {
      const std::string tower = "TOWER_" + std::to_string(i + 1);
      const float turn = TurnOf(*ship, tower.c_str(), kZ);
      if (std::isnan(c.turns[i])) {
        EXPECT_TRUE(std::isnan(turn)) << tower;
      } else {
        EXPECT_NEAR(turn, Expected(kZ, -yaw * c.turns[i]), 1e-4f) << tower;
      }
    }
  }
}

// The Wrecker's radar turns fmod(t / 3, 2 pi) whatever the ship does.
TEST_F(WarshipsBeamsTest, TheWreckersRadarNeverStops) {
  UnitTemplate* t = UnitKind("radar", "UnitWrecker", kWaterUnit);
  Model(t, {"root", "RADAR"});
  UnitBase* ship = Spawn("radar", 0, 3000, 3000);
  ship->InitModels();
  for (float t : {1.5f, 9.0f, 25.0f}) {
    ship->Update(t);
    EXPECT_NEAR(TurnOf(*ship, "RADAR", kZ), Expected(kZ, std::fmod(t / 3.0f, 2.0f * kWarshipPi)), 1e-4f) << t;
  }
}

// The death rows play once each as the destruction passes 10, 11 and 15 % (Wrecker) and 10, 11,
// 17, 18 and 21 % (Zenit).
TEST_F(WarshipsBeamsTest, TheDeathSequences) {
  struct Case {
    const char* className;
    std::vector<float> fractions;
  };
  const Case cases[] = {{"UnitWrecker", {0.10f, 0.11f, 0.15f}}, {"UnitZenit", {0.10f, 0.11f, 0.17f, 0.18f, 0.21f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    UnitKind(std::string("dying") + c.className, c.className, kWaterUnit);
    UnitBase* ship = Spawn(std::string("dying") + c.className, 0, 3000, 3000);
    ASSERT_EQ(ship->destructionEffectCount, static_cast<int32_t>(c.fractions.size()));
    SetGameTime(100.0f);
    ship->Destroy(100.0f);
    const float begin = ship->state->destructionTimeBegin;
    for (size_t row = 0; row < c.fractions.size(); ++row) {
      const float before = begin + 100.0f * c.fractions[row] - 0.05f;
      const float after = begin + 100.0f * c.fractions[row] + 0.05f;
      ship->UpdateDestruction(before, nullptr);
      ASSERT_EQ(ship->destructionEffectFired.size(), c.fractions.size());
      for (size_t i = 0; i < c.fractions.size(); ++i) EXPECT_EQ(ship->destructionEffectFired[i], i < row ? 1 : 0);
      ship->UpdateDestruction(after, nullptr);
      ship->UpdateDestruction(after, nullptr);
      for (size_t i = 0; i < c.fractions.size(); ++i) EXPECT_EQ(ship->destructionEffectFired[i], i <= row ? 1 : 0);
    }
  }
}

}  // namespace
}  // namespace kvz::test
