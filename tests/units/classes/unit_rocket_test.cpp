// The guided rocket: the path solved at the launch and flown phase by phase (each phase ending on
// the next end point, the last at the hit point), the impact effect and the rocket's end, the
// save keys, and the launches that have no time to fly.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/def_reader.h"
#include "entities/entity_world.h"
#include "entities/object_block.h"
#include "units/classes/unit_rocket.h"
#include "units/fire_blocks.h"

namespace kvz::test {
namespace {

constexpr float kTol = 2e-3f;

class UnitRocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EntityWorld::Template("_rocket_basic", "UnitRocket", kCategoryUnit);
    EntityWorld::Template(kRocketImpactTemplate, "Explosion", kCategoryObject);
  }

  UnitRocket* Rocket() {
    auto* rocket = dynamic_cast<UnitRocket*>(EntityWorld::Spawn("_rocket_basic", kRocketOwner, 0, 0));
    EXPECT_NE(rocket, nullptr);
    return rocket;
  }

  // The impact effects standing in the world.
  static std::vector<Entity*> Impacts() {
    std::vector<Entity*> found;
    PlayerRecord* owner = GetGameState().Player(kRocketOwner);
    for (Entity* e = owner ? owner->entityList : nullptr; e != nullptr; e = e->nextOfOwner) {
      if (std::string(e->TemplateName()) == kRocketImpactTemplate) found.push_back(e);
    }
    return found;
  }

  static Vector3 Position(const Entity* e) {
    const float* p = e->state->floatPosition;
    return {p[0], p[1], p[2]};
  }

  EntityWorld world_;
};

void ExpectNear(const Vector3& a, const Vector3& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, kTol) << what;
  EXPECT_NEAR(a.y, b.y, kTol) << what;
  EXPECT_NEAR(a.z, b.z, kTol) << what;
}

struct Profile {
  float weights[4];
  float gravitation;
  // The states the flight passes through, one per update of 0.1 s after the first.
  std::vector<int32_t> states;
};

// Start (0, 20, 0), leaving along (1, 1, 0) at 15 and 0.5, hit point (100, 0, 50) after 2 s; one
// update every 0.1 s (the first at 0 s) until the rocket is gone. Each phase ends on the next end
// point; the last phase on the hit point.
TEST_F(UnitRocketTest, FliesEachProfileThroughItsEndPoints) {
  const Vector3 start(0.0f, 20.0f, 0.0f);
  const Vector3 hit(100.0f, 0.0f, 50.0f);
  const Profile profiles[] = {
      // 1:1:0:0: the active phase ends at the hit point, rests one update, and impacts at the next.
      {{1, 1, 0, 0}, 2.0f, {}},
      // 10:0:10:80: the manoeuvre goes into the fall, then the swim, which ends in the impact.
      {{10, 0, 10, 80}, 100.0f, {}},
      // 20:20:60:0: the fall ends exactly at the hit point.
      {{20, 20, 60, 0}, 100.0f, {}},
  };
  for (const Profile& profile : profiles) {
    SCOPED_TRACE(::testing::Message() << profile.weights[0] << ":" << profile.weights[1] << ":"
                                      << profile.weights[2] << ":" << profile.weights[3]);
    UnitRocket* rocket = Rocket();
    ASSERT_NE(rocket, nullptr);
    rocket->Launch(start, Vector3(1.0f, 1.0f, 0.0f), 15.0f, 0.5f, hit, 2.0f, profile.weights[0], profile.weights[1],
                   profile.weights[2], profile.weights[3], profile.gravitation);
    EXPECT_EQ(rocket->rocket_state, kRocketLaunched);
    const float total = rocket->timeline[1] + rocket->timeline[2] + rocket->timeline[3] + rocket->timeline[4];
    EXPECT_NEAR(total, 2.0f, 1e-5f);
    const size_t impactsBefore = Impacts().size();

    std::vector<int32_t> states;
    int32_t previous = kRocketLaunched;
    int restingUpdates = 0;
    bool impactedWithSwim = false;
    for (int i = 0; i < 100; ++i) {
      const float t = 0.1f * static_cast<float>(i);
      const int32_t before = rocket->rocket_state;
      rocket->Update(t);
      if (rocket->IsBeingDestroyed()) {
        impactedWithSwim = before == kRocketSwim;
        break;
      }
      const int32_t now = rocket->rocket_state;
      const Vector3 p = Position(rocket);
      if (i == 0) ExpectNear(p, start, "the first update stands at the start point");
      if (now != previous && previous >= kRocketManeuver) {
        // The update that ends a phase stands on that phase's end point.
        if (previous == kRocketManeuver) ExpectNear(p, rocket->maneuver_end, "manoeuvre end");
        if (previous == kRocketActive) ExpectNear(p, rocket->active_end, "active end");
        if (previous == kRocketBallistic) ExpectNear(p, rocket->ballistic_end, "ballistic end");
        states.push_back(now);
      }
      if (now == kRocketImpact) ++restingUpdates;
      previous = now;
    }
    ASSERT_TRUE(rocket->IsBeingDestroyed());
    if (profile.weights[3] == 0.0f) {
      ExpectNear(rocket->ballistic_end, hit, "no swim: the ballistic end point is the hit point");
    }
    const std::vector<Entity*> impacts = Impacts();
    ASSERT_EQ(impacts.size(), impactsBefore + 1);
    EXPECT_EQ(impacts.back()->state->position[0], 100);
    EXPECT_EQ(impacts.back()->state->position[2], 50);

    if (profile.weights[3] > 0.0f) {
      EXPECT_EQ(states, (std::vector<int32_t>{kRocketBallistic, kRocketSwim}));
      EXPECT_TRUE(impactedWithSwim);
      EXPECT_EQ(restingUpdates, 0);
      // The fall lands on the surface (0 here, there being no world).
      EXPECT_NEAR(rocket->ballistic_end.y, 0.0f, kTol);
      EXPECT_NEAR(rocket->timeline[4], 1.6f, 1e-5f);
      EXPECT_FALSE(rocket->move_smoke_on);
    } else if (profile.weights[2] > 0.0f) {
      EXPECT_EQ(states, (std::vector<int32_t>{kRocketActive, kRocketBallistic, kRocketImpact}));
      EXPECT_EQ(restingUpdates, 1);
      EXPECT_FALSE(rocket->move_smoke_on);
    } else {
      EXPECT_EQ(states, (std::vector<int32_t>{kRocketActive, kRocketImpact}));
      EXPECT_EQ(restingUpdates, 1);
      ExpectNear(rocket->active_end, hit, "1:1:0:0 ends the active phase at the hit point");
    }
  }
}

// The path is solved from the direction alone: (0, 5, 0) flies as (0, 1, 0).
TEST_F(UnitRocketTest, OnlyTheDirectionOfTheLaunchVectorCounts) {
  UnitRocket* a = Rocket();
  UnitRocket* b = Rocket();
  const Vector3 start(10.0f, 30.0f, -20.0f);
  const Vector3 hit(200.0f, 5.0f, 40.0f);
  a->Launch(start, Vector3(0.0f, 5.0f, 0.0f), 55.0f, 0.5f, hit, 4.0f, 20, 20, 60, 0, 100.0f);
  b->Launch(start, Vector3(0.0f, 1.0f, 0.0f), 55.0f, 0.5f, hit, 4.0f, 20, 20, 60, 0, 100.0f);
  for (int i = 0; i < 4; ++i) ExpectNear(a->coef[i], b->coef[i], "coefficient");
  ExpectNear(a->start_speed, Vector3(0.0f, 55.0f, 0.0f), "start speed");
  ExpectNear(a->work_speed, b->work_speed, "work speed");
}

// The start speed and acceleration leave the start point along the launch direction, and the
// straight flight at the curve's end velocity reaches the hit point in the time left (a profile
// without fall: Pb = hit).
TEST_F(UnitRocketTest, TheCurveLeavesAlongTheLaunchAndFliesOnToTheHitPoint) {
  UnitRocket* r = Rocket();
  const Vector3 start(0.0f, 0.0f, 0.0f);
  const Vector3 hit(300.0f, 0.0f, 0.0f);
  r->Launch(start, Vector3(1.0f, 0.0f, 0.0f), 15.0f, 0.5f, hit, 3.0f, 1, 1, 0, 0, 2.0f);
  // Tm = Ta = 1.5; c = Tm x speed, b = Tm^2 acceleration / 2.
  ExpectNear(r->coef[2], Vector3(22.5f, 0.0f, 0.0f), "c");
  ExpectNear(r->coef[1], Vector3(0.5625f, 0.0f, 0.0f), "b");
  ExpectNear(r->maneuver_end + r->work_speed * 1.5f, hit, "flying on reaches the hit point");
}

// A launch with no time to fly (the impact point at the shooter's own position) or without a
// manoeuvre goes to the impact at the next update, dividing by nothing.
TEST_F(UnitRocketTest, ALaunchWithoutTimeImpactsAtTheNextUpdate) {
  struct Case {
    float total;
    float maneuver;
  };
  for (const Case& c : {Case{0.0f, 1.0f}, Case{-1.0f, 1.0f}, Case{2.0f, 0.0f}}) {
    UnitRocket* r = Rocket();
    r->Launch(Vector3(5.0f, 5.0f, 5.0f), Vector3(1.0f, 0.0f, 0.0f), 15.0f, 0.5f, Vector3(5.0f, 5.0f, 5.0f), c.total,
              c.maneuver, 1, 0, 0, 2.0f);
    for (const Vector3& v : {r->coef[0], r->coef[1], r->coef[2], r->maneuver_end, r->active_end, r->work_speed}) {
      EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    }
    EXPECT_FALSE(r->IsBeingDestroyed());
    r->Update(1.0f);
    EXPECT_TRUE(r->IsBeingDestroyed()) << c.total << " " << c.maneuver;
  }
}

// A rocket nobody launched stays out of sight and leaves its position alone.
TEST_F(UnitRocketTest, AnIdleRocketIsHiddenAndStays) {
  UnitRocket* r = Rocket();
  const Vector3 before = Position(r);
  EXPECT_TRUE(r->IsHidden());
  for (int i = 0; i < 5; ++i) r->Update(static_cast<float>(i));
  EXPECT_EQ(r->rocket_state, kRocketIdle);
  EXPECT_FALSE(r->IsBeingDestroyed());
  ExpectNear(Position(r), before, "idle position");
}

// The save keys in their formats, read back field by field; the phase start follows the clock
// after a load; a state outside the flight ends the flight.
TEST_F(UnitRocketTest, SaveKeysRoundTripAndThePhaseStartIsRebased) {
  UnitRocket* r = Rocket();
  r->Launch(Vector3(1.0f, 2.0f, 3.0f), Vector3(1.0f, 0.0f, 0.0f), 15.0f, 0.5f, Vector3(100.0f, 0.0f, 50.0f), 2.0f, 10,
            0, 10, 80, 100.0f);
  r->Update(1.0f);
  r->Update(1.1f);
  std::string block;
  r->Save(&block);
  EXPECT_NE(block.find("\trocket_state 2;\n"), std::string::npos);
  EXPECT_NE(block.find("\trocket_startpoint 1.000000 2.000000 3.000000;\n"), std::string::npos);
  EXPECT_NE(block.find("\trocket_hitpoint 100.000000 0.000000 50.000000;\n"), std::string::npos);
  EXPECT_NE(block.find("\trocket_gravitation 100.000000;\n"), std::string::npos);
  EXPECT_NE(block.find("\trocket_timeline 1.000000 0.200000 0.000000 0.200000 1.600000;\n"), std::string::npos);
  const char* order[] = {"rocket_state",        "rocket_startpoint",        "rocket_maneuverendpoint",
                         "rocket_activeendpoint", "rocket_balisticendpoint", "rocket_hitpoint",
                         "rocket_workspeed",    "rocket_startspeed",        "rocket_startacceleration",
                         "rocket_gravitation",  "rocket_timeline",          "rocket_coef_a",
                         "rocket_coef_b",       "rocket_coef_c",            "rocket_coef_d"};
  size_t at = 0;
  for (const char* key : order) {
    const size_t found = block.find(std::string("\t") + key + " ");
    ASSERT_NE(found, std::string::npos) << key;
    EXPECT_GT(found, at) << key;
    at = found;
  }

  UnitRocket* copy = Rocket();
  DefReader reader;
  reader.SetObjectGrammar();
  ASSERT_EQ(reader.LoadText(("object2 \"_rocket_basic\" 0x00000099 {\n" + block + "}\n").c_str()), 0)
      << reader.GetErrorText();
  ASSERT_EQ(reader.Validate(), 0);
  ObjectPlacement placement;
  ApplyObjectBlock(*copy, *reader.GetBlock(0), placement);
  EXPECT_EQ(copy->rocket_state, kRocketManeuver);
  for (int i = 0; i < 4; ++i) ExpectNear(copy->coef[i], r->coef[i], "coefficient");
  ExpectNear(copy->ballistic_end, r->ballistic_end, "ballistic end");
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(copy->timeline[i], r->timeline[i], 1e-5f);
  EXPECT_FLOAT_EQ(copy->gravitation, 100.0f);

  // Saved at 1.1 s, loaded at 50 s: the manoeuvre goes on 0.1 s in.
  copy->prevTime = 1.1f;
  copy->RebaseTimes(50.0f);
  EXPECT_NEAR(copy->timeline[0], 49.9f, 1e-4f);

  for (const char* text : {"\trocket_state 9;\n", "\trocket_state -2;\n"}) {
    DefReader bad;
    bad.SetObjectGrammar();
    ASSERT_EQ(bad.LoadText((std::string("object2 \"_rocket_basic\" 0x00000099 {\n") + text + "}\n").c_str()), 0);
    ASSERT_EQ(bad.Validate(), 0);
    ApplyObjectBlock(*copy, *bad.GetBlock(0), placement);
    EXPECT_EQ(copy->rocket_state, kRocketImpact) << text;
  }
}

// The launch through the game server: a rocket of player 11 at the truncated start point, facing
// 0, launched with the given arguments; another class's template gives no rocket and no entity.
TEST_F(UnitRocketTest, LaunchRocketCreatesThroughTheGameServer) {
  EntityWorld::Template("_not_a_rocket", "Explosion", kCategoryObject);
  RocketLaunch launch;
  launch.start = Vector3(10.7f, 30.9f, -20.6f);
  launch.direction = AimedDirection(0.0f, 0.0f);
  launch.startSpeed = 15.0f;
  launch.startAcceleration = 0.5f;
  launch.hitPoint = Vector3(300.0f, 0.0f, 0.0f);
  launch.totalTime = 3.0f;
  launch.maneuverWeight = 1.0f;
  launch.activeWeight = 1.0f;
  launch.gravitation = 2.0f;
  UnitRocket* r = LaunchRocket("_rocket_basic", launch);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Owner(), kRocketOwner);
  EXPECT_EQ(r->state->position[0], 10);
  EXPECT_EQ(r->state->position[2], -20);
  EXPECT_EQ(r->state->facing, 0);
  EXPECT_EQ(r->rocket_state, kRocketLaunched);
  ExpectNear(r->start_point, launch.start, "start point, not truncated");
  EXPECT_NEAR(r->timeline[1], 1.5f, 1e-6f);
  EXPECT_EQ(LaunchRocket("_not_a_rocket", launch), nullptr);
  EXPECT_EQ(LaunchRocket("_no_such_template", launch), nullptr);
}

}  // namespace
}  // namespace kvz::test
