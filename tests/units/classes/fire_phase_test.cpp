// How long each class's fire phase lasts after its muzzle effect (of length 0 here, no effect
// row being loaded), and what else each shows: the Snake holds 1.9 s whatever the phase was, the
// Skull 1.3 s with its shell and smoke emitters, the Vulkanum one more second than the flash with
// its shell, never shorter than before.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "entities/entity_state.h"
#include "units/classes/unit_samurai.h"
#include "units/fire_blocks.h"
#include "units/unit_world.h"

namespace kvz::test {
namespace {

struct Record : FireObserver {
  void OnMuzzle(const char* node, int32_t, float, float p) override {
    muzzles.push_back(node);
    pitch = p;
  }
  void OnEmitter(const char* node) override { emitters.push_back(node); }
  void OnRay(int32_t, uint32_t, float) override {}
  void OnLaunch(const char*, const RocketLaunch&) override {}
  std::vector<std::string> muzzles;
  std::vector<std::string> emitters;
  float pitch = -1.0f;
};

class FirePhaseTest : public UnitWorldTest {
 protected:
  void SetUp() override {
    UnitWorldTest::SetUp();
    SetFireObserver(&record_);
    UnitKind("target", "UnitNashorn", kHeavyGroundUnit);
  }
  void TearDown() override {
    SetFireObserver(nullptr);
    UnitWorldTest::TearDown();
  }
  Record record_;
};

TEST_F(FirePhaseTest, EachClassHoldsItsFirePhase) {
  struct Case {
    const char* className;
    int32_t unitType;
    float before;
    float after;
    std::vector<std::string> muzzles;
    std::vector<std::string> emitters;
    float pitch;
  };
  const std::vector<std::string> skullEmitters = {"_shell01",     "_shell02",     "_smokepost01",
                                                  "_smokepost02", "_smokepost03", "_smokepost04"};
  const Case cases[] = {
      {"UnitSnake", kHeavyGroundUnit, 5.0f, 1.9f, {"_shot01"}, {}, 0.0f},
      {"UnitSkull", kStaticUnit, 5.0f, 1.3f, {"_shot01", "_shot02"}, skullEmitters, 0.0f},
      {"UnitVulkanum", kHeavyGroundUnit, 0.5f, 1.0f, {"_shot01"}, {"_shell01"}, 0.3f},
      {"UnitVulkanum", kHeavyGroundUnit, 4.0f, 4.0f, {"_shot01"}, {"_shell01"}, 0.3f},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    UnitTemplate* t = UnitKind(c.className + std::to_string(n++), c.className, c.unitType);
    Model(t, {"root", "_shot01", "_shot02"});
    UnitBase* unit = Spawn(t->name, 0, 0, 0);
    Entity* target = Spawn("target", 2, 100, 0);
    record_ = Record{};
    unit->state->attack_fire_time = c.before;
    unit->state->attack_pitch = 0.3f;
    unit->Fire(0.0f, target->Id());
    EXPECT_FLOAT_EQ(unit->state->attack_fire_time, c.after);
    EXPECT_EQ(record_.muzzles, c.muzzles);
    EXPECT_EQ(record_.emitters, c.emitters);
    EXPECT_FLOAT_EQ(record_.pitch, c.pitch);
  }
}

// The Samurai fires its big gatling at ground targets and a rocket at aircraft, from tubes 3 to
// 6 with the smoke of their pair, at the aim pitch; over many shots every tube fires.
TEST_F(FirePhaseTest, TheSamuraiChoosesItsWeaponByTheTargetsKind) {
  EntityWorld::Template("_rocket_basic", "UnitRocket", kCategoryUnit);
  UnitTemplate* t = UnitKind("samurai", "UnitSamurai", kHeavyGroundUnit);
  Model(t, {"root", "_shot01_biggatling", "_shot03_rocket", "_shot04_rocket", "_shot05_rocket", "_shot06_rocket",
            "_respawn_03_rocket", "_respawn_04_rocket", "_respawn_05_rocket", "_respawn_06_rocket"});
  auto* samurai = dynamic_cast<UnitSamurai*>(Spawn("samurai", 0, 0, 0));
  ASSERT_NE(samurai, nullptr);
  EXPECT_FLOAT_EQ(samurai->shotTimePerDistance * 400.0f, 10.0f);
  Entity* tank = Spawn("target", 2, 100, 0);
  samurai->target_kind = kHeavyGroundUnit;
  samurai->Fire(0.0f, tank->Id());
  EXPECT_EQ(record_.muzzles, std::vector<std::string>{"_shot01_biggatling"});
  EXPECT_TRUE(record_.emitters.empty());

  samurai->target_kind = kAirUnit;
  samurai->state->attack_pitch = 0.6f;
  std::set<std::string> tubes;
  for (int i = 0; i < 100; ++i) {
    record_ = Record{};
    samurai->Fire(0.0f, tank->Id());
    ASSERT_EQ(record_.muzzles.size(), 1u);
    const std::string muzzle = record_.muzzles[0];
    tubes.insert(muzzle);
    const int tube = muzzle[6] - '0';
    EXPECT_FLOAT_EQ(record_.pitch, 0.6f);
    EXPECT_EQ(record_.emitters, std::vector<std::string>{tube <= 4 ? "_normal_smoke02" : "_normal_smoke03"});
  }
  EXPECT_EQ(tubes.size(), 4u);
}

}  // namespace
}  // namespace kvz::test
