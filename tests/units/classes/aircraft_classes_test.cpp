// The five aircraft classes through the recorded fire log and their attack poses: the EID's two
// gatlings and its fire phase, its dive and return phase, and the radar flag of its template; the
// Exterminator's downward shot, beam, fixed phases and climb; the Genom's rockets from its ten
// mounts at aircraft and gatlings otherwise; the Ghost's bomb; the death rows of every class.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "datakit/model_writer.h"
#include "entities/bullet.h"
#include "entities/entity_state.h"
#include "entities/unit_actions.h"
#include "entities/unit_template.h"
#include "entities/weapon_effects.h"
#include "platform/sys.h"
#include "render/const_anim.h"
#include "units/classes/fire_record.h"
#include "units/classes/unit_eid.h"
#include "units/classes/unit_exterminator.h"
#include "units/fire_blocks.h"
#include "units/unit_world.h"

namespace kvz::test {
namespace {

constexpr float kPi = 3.14159265358979f;

class AircraftClassesTest : public UnitWorldTest {
 protected:
  void SetUp() override {
    UnitWorldTest::SetUp();
    SetFireObserver(&log_);
    EntityWorld::Template("_rocket_basic", "UnitRocket", kCategoryUnit);
    EntityWorld::Template("_littleboy", "UnitRocket", kCategoryUnit);
    UnitKind("ground", "UnitXodom", kHeavyGroundUnit);
    UnitKind("jet", "UnitCrux", kAirUnit);
    UnitKind("boat", "UnitSpider", kWaterUnit);
    UnitKind("fort", "UnitSkull", kStaticUnit);
  }
  void TearDown() override {
    SetFireObserver(nullptr);
    UnitWorldTest::TearDown();
  }

  // The shot effect of a weapon row lasts frames / 25 s.
  int32_t EffectRow(int frames) {
    const std::string name = "flash" + std::to_string(frames);
    UnitTemplate* flash = EntityWorld::Template(name, "Explosion", kCategoryObject);
    datakit::ModelBuilder builder(frames);
    builder.AddEmpty("root", -1, datakit::TranslationMatrix(0, 0, 0));
    const std::string folder = "data\\models\\" + name;
    EXPECT_TRUE(datakit::WriteGameFiles(dir_.path(), builder.Files(folder, name + ".ani")));
    flash->stateAnimations.assign(1, ConstAnim::get_permanent(folder.c_str(), (name + ".ani").c_str()));
    const int32_t row = Weapons().AddWeapon(name);
    Weapons().SetField(row, kWeaponShotEffect, name.c_str());
    return row;
  }

  // An aircraft of the class with a model of the nodes, its weapon row `row` against every unit
  // type, in an attack (firing yaw 0.25 + 0.5, pitch 0.3, fire phase `before`) whose shot flies 3 s
  // to (300, 40, 0).
  UnitBase* Shooter(const std::string& className, const std::vector<std::string>& nodes, float before,
                    int32_t row = -1) {
    UnitTemplate* t = UnitKind(className + std::to_string(serial_++), className, kAirUnit);
    for (int32_t& weapon : t->weapons) weapon = row;
    Model(t, nodes);
    UnitBase* shooter = Spawn(t->name, 0, 0, 0);
    StartTestAttack(shooter, before, shots_);
    return shooter;
  }

  Entity* Target(const char* kind) { return Spawn(kind, 2, 300, 0); }

  FireRecord log_;
  int serial_ = 0;
  std::vector<std::unique_ptr<Bullet>> shots_;
};

const std::vector<std::string> kEidNodes = {"root", "_shot01", "_shot02", "_shell01", "_shell02", "GATLING_1",
                                            "GATLING_2"};

// The EID fires each gun it has a muzzle for and starts both shell emitters in any case; its fire
// phase lasts at least 3 s and at least one second more than the longer flash.
TEST_F(AircraftClassesTest, TheEidsFirePhase) {
  const int32_t shortFlash = EffectRow(25);  // 1 s
  const int32_t longFlash = EffectRow(75);   // 3 s
  struct Case {
    std::vector<std::string> nodes;
    int32_t row;
    float before;
    float after;
    std::vector<std::string> muzzles;
  };
  const std::vector<std::string> both = {"_shot01", "_shot02"};
  const Case cases[] = {
      {kEidNodes, shortFlash, 0.5f, 3.0f, both},
      {kEidNodes, longFlash, 0.5f, 4.0f, both},
      {kEidNodes, shortFlash, 5.0f, 5.0f, both},
      {{"root", "_shot02"}, longFlash, 0.5f, 4.0f, {"_shot02"}},
      {{"root"}, longFlash, 0.5f, 3.0f, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nodes.size());
    UnitBase* eid = Shooter("UnitEID", c.nodes, c.before, c.row);
    Entity* target = Target("ground");
    log_ = FireRecord{};
    eid->Fire(0.0f, target->Id());
    EXPECT_NEAR(eid->state->attack_fire_time, c.after, 1e-5f);
    EXPECT_EQ(log_.muzzles, c.muzzles);
    for (float pitch : log_.pitches) EXPECT_FLOAT_EQ(pitch, 0.3f);
    EXPECT_EQ(log_.emitters, (std::vector<std::string>{"_shell01", "_shell02"}));
  }
  // A target that is gone gets nothing.
  UnitBase* eid = Shooter("UnitEID", kEidNodes, 0.5f);
  log_ = FireRecord{};
  eid->Fire(0.0f, 0x7FFFFFF0);
  EXPECT_TRUE(log_.muzzles.empty());
  EXPECT_TRUE(log_.emitters.empty());
  EXPECT_FLOAT_EQ(eid->state->attack_fire_time, 0.5f);
}

// The EID noses down by the step's pitch and its return phase lasts one second per radian of the
// aim's pitch; it flies at 40, the Genom and the Ghost at 48, the others at the base's 60. After
// one EID is set up its template shows on radar no more; other aircraft still do.
TEST_F(AircraftClassesTest, TheEidDivesAndHidesFromRadar) {
  FlatLand();
  auto* eid = dynamic_cast<UnitEID*>(Shooter("UnitEID", kEidNodes, 0.5f));
  ASSERT_NE(eid, nullptr);
  eid->InitModels();
  EXPECT_GE(eid->gatling_node_1, 0);
  EXPECT_GE(eid->gatling_node_2, 0);
  EXPECT_EQ(eid->unitTemplate->flags & kTemplateRadarVisible, 0u);
  UnitBase* genom = Shooter("UnitGenom", {"root"}, 0.0f);
  genom->InitModels();
  EXPECT_NE(genom->unitTemplate->flags & kTemplateRadarVisible, 0u);
  for (float pitch : {1.2f, -0.4f, 0.0f}) {
    eid->state->attack_pitch = pitch;
    MotionSample sample;
    sample.pitch = 0.5f;
    sample.yaw = 0.0f;
    sample.phase = 2.0f;
    sample.fraction = 0.5f;
    eid->AnimateAttackStep(0.0f, sample);
    EXPECT_FLOAT_EQ(eid->state->attack_return_time, std::fabs(pitch));
    // Turned by 0.5 about (0, 0, -1).
    EXPECT_NEAR(eid->state->rotation[2], -std::sin(0.25f), 1e-6f);
    EXPECT_NEAR(eid->state->rotation[3], std::cos(0.25f), 1e-6f);
  }
  struct Height {
    const char* className;
    int32_t height;
  };
  for (const Height& h : {Height{"UnitEID", 40}, Height{"UnitGenom", 48}, Height{"UnitGhost", 48},
                          Height{"UnitCrux", 60}, Height{"UnitExterminator", 60}}) {
    EXPECT_EQ(Shooter(h.className, {"root"}, 0.0f)->GetFlightHeight(), h.height) << h.className;
  }
}

// The Exterminator shoots straight down from "_shot01" with a beam to the ground for 1 s; its
// weapon turns freely; every step of its attack holds the aim at 3 s and the fire phase at 7 s,
// and it climbs to 50 units above its height at the end of the aim, holds for the first half of
// the fire phase and is back at its end.
TEST_F(AircraftClassesTest, TheExterminatorsShotAndClimb) {
  FlatLand();
  UnitBase* unit = Shooter("UnitExterminator", {"root", "_shot01"}, 0.5f, EffectRow(50));
  auto* ex = dynamic_cast<UnitExterminator*>(unit);
  ASSERT_NE(ex, nullptr);
  ex->state->flags |= kStateFacingSectorFire;
  ex->InitModels();
  EXPECT_EQ(ex->state->flags & kStateFacingSectorFire, 0u);
  log_ = FireRecord{};
  ex->Fire(0.0f, Target("ground")->Id());
  EXPECT_EQ(log_.muzzles, std::vector<std::string>{"_shot01"});
  EXPECT_FLOAT_EQ(log_.pitches.at(0), -kPi / 2.0f);
  EXPECT_NEAR(ex->state->attack_fire_time, 2.0f, 1e-5f);
  ASSERT_EQ(log_.rays.size(), 1u);
  EXPECT_EQ(log_.rays[0].style, 10);
  EXPECT_EQ(log_.rays[0].colour, 0x80FFC0E0u);
  EXPECT_FLOAT_EQ(log_.rays[0].lifetime, 1.0f);
  // Without its muzzle nothing at all.
  UnitBase* bare = Shooter("UnitExterminator", {"root"}, 0.5f);
  log_ = FireRecord{};
  bare->Fire(0.0f, Target("ground")->Id());
  EXPECT_TRUE(log_.muzzles.empty());
  EXPECT_TRUE(log_.rays.empty());

  struct Step {
    float phase;
    float fraction;
    float lift;
  };
  const Step steps[] = {{1.0f, 0.5f, 0.0f},  {2.0f, 0.0f, 0.0f}, {2.0f, 0.25f, 25.0f}, {2.0f, 1.0f, 50.0f},
                        {3.0f, 0.25f, 50.0f}, {3.0f, 0.5f, 50.0f}, {3.0f, 0.875f, 25.0f}, {3.0f, 1.0f, 0.0f},
                        {4.0f, 0.5f, 0.0f}};
  const float time = 12.5f;
  const float bob = std::sin(std::fmod(static_cast<float>(ex->HoverPhase()) + time, 2.0f * kPi));
  for (const Step& st : steps) {
    ex->state->attack_aim_time = 1.0f;
    ex->state->attack_fire_time = 0.5f;
    MotionSample sample;
    sample.phase = st.phase;
    sample.fraction = st.fraction;
    ex->AnimateAttackStep(time, sample);
    EXPECT_FLOAT_EQ(ex->state->attack_aim_time, 3.0f);
    EXPECT_FLOAT_EQ(ex->state->attack_fire_time, 7.0f);
    EXPECT_NEAR(ex->state->floatPosition[1] - static_cast<float>(ex->state->position[1]) - bob, st.lift, 1e-3f)
        << st.phase << " " << st.fraction;
  }
}

// The Genom fires a rocket only at aircraft, from a random one of ten mounts whose muzzle and
// launch nodes carry the mount's two digits, with the smoke of its side; at everything else its
// two gatlings. Missing mount nodes stop the shot.
TEST_F(AircraftClassesTest, TheGenomsMountsAndGatlings) {
  std::vector<std::string> nodes = {"root", "_shot11_gatling", "_shot12_gatling", "_normal_smoke01",
                                    "_normal_smoke02"};
  for (int m = 1; m <= 10; ++m) {
    char muzzle[32];
    char launch[32];
    std::snprintf(muzzle, sizeof muzzle, "_shot%02d_rocket", m);
    std::snprintf(launch, sizeof launch, "_respawn_%02d_rocket", m);
    nodes.push_back(muzzle);
    nodes.push_back(launch);
  }
  UnitBase* genom = Shooter("UnitGenom", nodes, 0.5f);
  platform::SRand(7);
  std::set<std::string> mounts;
  for (int shot = 0; shot < 80; ++shot) {
    log_ = FireRecord{};
    genom->Fire(0.0f, Target("jet")->Id());
    ASSERT_EQ(log_.muzzles.size(), 1u);
    const std::string& muzzle = log_.muzzles[0];
    ASSERT_EQ(muzzle.size(), 14u) << muzzle;
    const int mount = std::stoi(muzzle.substr(5, 2));
    mounts.insert(muzzle);
    EXPECT_EQ(log_.emitters, std::vector<std::string>{mount <= 5 ? "_normal_smoke01" : "_normal_smoke02"}) << muzzle;
    ASSERT_EQ(log_.templates, std::vector<std::string>{"_rocket_basic"});
    EXPECT_FLOAT_EQ(log_.launches[0].startSpeed, 15.0f);
    EXPECT_FLOAT_EQ(log_.launches[0].gravitation, 2.0f);
    EXPECT_FLOAT_EQ(log_.launches[0].ballisticWeight, 0.0f);
  }
  EXPECT_EQ(mounts.size(), 10u);
  for (const char* kind : {"ground", "boat", "fort"}) {
    log_ = FireRecord{};
    genom->Fire(0.0f, Target(kind)->Id());
    EXPECT_EQ(log_.muzzles, (std::vector<std::string>{"_shot11_gatling", "_shot12_gatling"})) << kind;
    EXPECT_TRUE(log_.templates.empty()) << kind;
    EXPECT_TRUE(log_.emitters.empty()) << kind;
  }
  UnitBase* gatlingsOnly = Shooter("UnitGenom", {"root", "_shot11_gatling", "_shot12_gatling"}, 0.5f);
  log_ = FireRecord{};
  gatlingsOnly->Fire(0.0f, Target("jet")->Id());
  EXPECT_TRUE(log_.muzzles.empty());
  EXPECT_TRUE(log_.emitters.empty());
}

// The Ghost's flash points down at "_bomb"; at anything but an aircraft the "_littleboy" falls
// along the world's x axis (15, 0.5, weights 1, 0, 20, 0, gravity 20) to the impact point.
TEST_F(AircraftClassesTest, TheGhostBombsAllButAircraft) {
  UnitBase* ghost = Shooter("UnitGhost", {"root", "_bomb"}, 0.5f);
  ghost->SetFacing(3, true);
  for (const char* kind : {"jet", "ground", "boat", "fort"}) {
    log_ = FireRecord{};
    ghost->Fire(0.0f, Target(kind)->Id());
    EXPECT_EQ(log_.muzzles, std::vector<std::string>{"_bomb"}) << kind;
    EXPECT_FLOAT_EQ(log_.pitches.at(0), -kPi / 2.0f);
    if (std::string(kind) == "jet") {
      EXPECT_TRUE(log_.templates.empty());
      continue;
    }
    ASSERT_EQ(log_.templates, std::vector<std::string>{"_littleboy"}) << kind;
    const RocketLaunch& l = log_.launches[0];
    EXPECT_FLOAT_EQ(l.direction.x, 1.0f);
    EXPECT_FLOAT_EQ(l.direction.y, 0.0f);
    EXPECT_FLOAT_EQ(l.direction.z, 0.0f);
    EXPECT_FLOAT_EQ(l.maneuverWeight, 1.0f);
    EXPECT_FLOAT_EQ(l.activeWeight, 0.0f);
    EXPECT_FLOAT_EQ(l.ballisticWeight, 20.0f);
    EXPECT_FLOAT_EQ(l.gravitation, 20.0f);
    EXPECT_FLOAT_EQ(l.hitPoint.x, 300.0f);
    EXPECT_FLOAT_EQ(l.totalTime, 3.0f);
  }
  UnitBase* bayless = Shooter("UnitGhost", {"root"}, 0.5f);
  log_ = FireRecord{};
  bayless->Fire(0.0f, Target("ground")->Id());
  EXPECT_TRUE(log_.muzzles.empty());
  EXPECT_TRUE(log_.templates.empty());
}

// The HUD lists: the Crux and the EID offer no attack, the EID also getting in.
TEST_F(AircraftClassesTest, TheActionLists) {
  struct Case {
    const char* className;
    std::vector<int32_t> commands;
    std::vector<int32_t> specials;
  };
  const Case cases[] = {
      {"UnitCrux", {kActionMove, kActionEmptyCell}, {kActionLand, kActionTakeOff}},
      {"UnitEID", {kActionMove, kActionEmptyCell}, {kActionLand, kActionTakeOff, kActionGetIn}},
      {"UnitGhost", {kActionMove, kActionAttack}, {kActionLand, kActionTakeOff}},
  };
  for (const Case& c : cases) {
    UnitBase* unit = Shooter(c.className, {"root"}, 0.0f);
    unit->BuildActionList();
    EXPECT_EQ(unit->state->commandActions, c.commands) << c.className;
    EXPECT_EQ(unit->state->specialActions, c.specials) << c.className;
  }
}

// The death rows of the aircraft and the service ships play once each as the destruction passes
// their fractions.
TEST_F(AircraftClassesTest, TheDeathSequences) {
  struct Case {
    const char* className;
    int32_t unitType;
    std::vector<float> fractions;
  };
  const Case cases[] = {
      {"UnitCrux", kAirUnit, {0.5f, 0.54f, 0.9f}},
      {"UnitEID", kAirUnit, {0.9f}},
      {"UnitExterminator", kAirUnit, {0.4f, 0.43f, 0.6f, 0.63f, 0.9f}},
      {"UnitGenom", kAirUnit, {0.5f, 0.52f, 0.9f}},
      {"UnitGhost", kAirUnit, {0.5f, 0.55f, 0.9f}},
      {"UnitSpider", kWaterUnit, {0.14f, 0.16f, 0.17f}},
      {"UnitTitan", kWaterUnit, {0.08f, 0.10f, 0.15f, 0.18f, 0.22f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    UnitKind(std::string("dying") + c.className, c.className, c.unitType);
    UnitBase* unit = Spawn(std::string("dying") + c.className, 0, 3000, 3000);
    ASSERT_EQ(unit->destructionEffectCount, static_cast<int32_t>(c.fractions.size()));
    SetGameTime(100.0f);
    unit->Destroy(100.0f);
    const float begin = unit->state->destructionTimeBegin;
    for (size_t row = 0; row < c.fractions.size(); ++row) {
      unit->UpdateDestruction(begin + 100.0f * c.fractions[row] - 0.05f, nullptr);
      ASSERT_EQ(unit->destructionEffectFired.size(), c.fractions.size());
      for (size_t i = 0; i < c.fractions.size(); ++i) EXPECT_EQ(unit->destructionEffectFired[i], i < row ? 1 : 0);
      unit->UpdateDestruction(begin + 100.0f * c.fractions[row] + 0.05f, nullptr);
      unit->UpdateDestruction(begin + 100.0f * c.fractions[row] + 0.05f, nullptr);
      for (size_t i = 0; i < c.fractions.size(); ++i) EXPECT_EQ(unit->destructionEffectFired[i], i <= row ? 1 : 0);
    }
  }
}

}  // namespace
}  // namespace kvz::test
