// Attack and sight rules on a generated map: the line of fire through terrain and models (an
// occupant of a pillbox is not blocked by its own bunker, one of another building is), sight
// behind a ridge, and the commander bonus counted from the entities on the world's tiles.
#include <gtest/gtest.h>

#include <cmath>

#include "datakit/model_writer.h"
#include "entities/combat_math.h"
#include "entities/rules_world.h"
#include "entities/tai_unit_list.h"
#include "game/game_constants.h"
#include "render/const_anim.h"
#include "world/grid_fixture.h"

namespace kvz::test {
namespace {

constexpr int kOrigin20 = 20 * 512 - 65536;  // west edge of clusters (20, y)
constexpr int kOrigin21 = 21 * 512 - 65536;

class EntityWorldRulesTest : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    RulesWorld::SetUpAlliances();
    Isle(0, "maps\\isle0");
    Cluster("maps\\isle0", 20, 20, Land(40));
    // A ridge 200 high across the middle of cluster (21, 20), running along z.
    datakit::ClusterBuilder ridge = Land(40);
    ridge.Heights([](int x, int) { return x >= 30 && x <= 33 ? 200 : 40; });
    Cluster("maps\\isle0", 21, 20, ridge);
    Build();
    datakit::SampleModel building = datakit::BuildingModel();
    ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), building.files));
    ConstAnim* model = ConstAnim::get_mission(building.folder.c_str(), building.aniName.c_str());
    ASSERT_NE(model, nullptr);
    // Buildings of 32 x 32 with the sample building's model (its walls 10 high).
    for (auto [name, className] : {std::pair{"pillbox", "BPillbox"}, std::pair{"hangar", "BBigAirport"}}) {
      UnitTemplate* t = RulesWorld::Kind(name, className, kCategoryBuilding, 32, 32, 18);
      t->cargoSpace = 100;
      t->stateAnimations.push_back(model);
    }
    RulesWorld::Kind("man", "UnitLightInfantry", kCategoryUnit, 2, 2, 2, 500);
    RulesWorld::Kind("tank", "UnitNashorn", kCategoryUnit, 10, 20, 4, 300);
    UnitTemplate* commander = RulesWorld::Kind("commander", "UnitCommander", kCategoryUnit, 2, 2, 2);
    commander->attack[kHeavyGroundUnit] = 40;
    RulesWorld::Kind("harkon", "UnitGeneralHarkon", kCategoryUnit, 2, 2, 2);
  }
  void TearDown() override {
    ConstAnim::release(ConstAnim::kMission);
    GridTest::TearDown();
  }
  static void Eye(const Entity* e, float out[3]) {
    out[0] = static_cast<float>(e->state->position[0]);
    out[1] = static_cast<float>(e->state->position[1] + e->unitTemplate->footprint->height);
    out[2] = static_cast<float>(e->state->position[2]);
  }
};

TEST_F(EntityWorldRulesTest, APillboxOccupantFiresOutOfItsBunkerWhileAHangarsOccupantIsBlocked) {
  const int x = kOrigin20 + 100, z = kOrigin20 + 256;
  Entity* pillbox = RulesWorld::Place("pillbox", 0, x, z, 0, 40);
  Entity* hangar = RulesWorld::Place("hangar", 0, x, z + 120, 0, 40);
  Entity* target = RulesWorld::Place("tank", 2, x + 150, z, 0, 40);
  Entity* gunner = RulesWorld::Place("man", 0, x - 30, z, 0, 40);
  Entity* mechanic = RulesWorld::Place("man", 0, x - 30, z + 120, 0, 40);
  const float aim[3] = {static_cast<float>(x + 150), 42.0f, static_cast<float>(z)};
  const float aimFromHangar[3] = {static_cast<float>(x + 150), 42.0f, static_cast<float>(z + 120)};
  // From outside, the buildings stand in the way.
  float eye[3];
  Eye(gunner, eye);
  EXPECT_FALSE(Entity::HasLineOfFire(eye, aim, gunner, target));
  ASSERT_TRUE(gunner->GoInside(pillbox->Id(), true));
  ASSERT_TRUE(mechanic->GoInside(hangar->Id(), true));
  Eye(gunner, eye);
  EXPECT_TRUE(Entity::HasLineOfFire(eye, aim, gunner, target));
  Eye(mechanic, eye);
  EXPECT_FALSE(Entity::HasLineOfFire(eye, aimFromHangar, mechanic, target));
  // What blocks a shot does not depend on what the local player sees.
  pillbox->state->seenMask = hangar->state->seenMask = 0x4;
  EXPECT_FALSE(Entity::HasLineOfFire(eye, aimFromHangar, mechanic, target));
}

TEST_F(EntityWorldRulesTest, TheRidgeHidesAndCoversWhatStandsBehindIt) {
  const int z = kOrigin20 + 256;
  Entity* watcher = RulesWorld::Place("man", 0, kOrigin21 + 100, z, 0, 40);
  Entity* hidden = RulesWorld::Place("tank", 2, kOrigin21 + 400, z, 4, 40);
  Entity* open = RulesWorld::Place("tank", 2, kOrigin21 + 200, z + 60, 4, 40);
  float eye[3];
  Eye(watcher, eye);
  const float behind[3] = {static_cast<float>(kOrigin21 + 400), 44.0f, static_cast<float>(z)};
  EXPECT_FALSE(Entity::HasLineOfFire(eye, behind, watcher, hidden));
  ASSERT_TRUE(watcher->UpdateSight());
  EXPECT_TRUE(watcher->state->seen->contains(open));
  EXPECT_FALSE(watcher->state->seen->contains(hidden));
  EXPECT_FALSE(watcher->CanSeeTarget(hidden));
}

// Why a unit cannot attack a target runs the attackable list's own tests for that target: an
// enemy in the open is in the list (no refusal); one behind the ridge is blocked; a builder drone,
// an inactive enemy and an ally are no targets; once the points are spent, the open enemy is
// refused for them.
TEST_F(EntityWorldRulesTest, TheRefusalOfAnAttackIsTheAttackableListsOwnTest) {
  RulesWorld::Kind("drone", "UnitCreator", kCategoryUnit, 4, 4, 4);
  const int z = kOrigin20 + 256;
  Entity* tank = RulesWorld::Place("tank", 0, kOrigin21 + 100, z, 0, 40);
  EntityState& s = *tank->state;
  s.rangeMin = 0;
  s.rangeMax = 500;
  for (int32_t& v : s.attack) v = 20;
  s.actionPoints = s.energy = 100;
  s.actionPointsPerAttack = s.energyPerAttack = 10;
  s.arcWord = 15;
  Entity* open = RulesWorld::Place("tank", 2, kOrigin21 + 200, z + 20, 4, 40);
  Entity* hidden = RulesWorld::Place("tank", 2, kOrigin21 + 400, z, 4, 40);
  Entity* drone = RulesWorld::Place("drone", 2, kOrigin21 + 150, z - 20, 4, 40);
  Entity* inactive = RulesWorld::Place("tank", 2, kOrigin21 + 150, z + 40, 4, 40);
  Entity* ally = RulesWorld::Place("tank", 1, kOrigin21 + 150, z - 40, 4, 40);
  for (Entity* e : {open, hidden, drone, inactive, ally}) RulesWorld::SetMasks(e, 0xF, 0, 0, 0);
  inactive->state->flags &= ~static_cast<uint32_t>(kStateActive);
  tank->RefreshAttackableList();
  struct Case {
    Entity* target;
    FireRefusal refusal;
  };
  const Case cases[] = {{open, FireRefusal::kAllowed},        {hidden, FireRefusal::kBlocked},
                        {drone, FireRefusal::kNotATarget},    {inactive, FireRefusal::kNotATarget},
                        {ally, FireRefusal::kNotATarget}};
  for (const Case& c : cases) {
    EXPECT_EQ(tank->AttackRefusal(*c.target), c.refusal) << c.target->Id();
    EXPECT_EQ(tank->IsAttackable(c.target), c.refusal == FireRefusal::kAllowed) << c.target->Id();
  }
  s.actionPoints = 9;
  tank->RefreshAttackableList();
  EXPECT_EQ(tank->AttackRefusal(*open), FireRefusal::kNoPoints);
  EXPECT_FALSE(tank->IsAttackable(open));
}

// The bonus: sqrt(1 - d / 40) of the nearest commander (d its footprint distance) plus
// 3 sqrt(1 - d / 60) of the general; it raises attack and armour by 20 % a point and lowers the
// scatter.
TEST_F(EntityWorldRulesTest, CommandersNearbyRaiseTheValues) {
  const int x = kOrigin20 + 200, z = kOrigin20 + 200;
  Entity* tank = RulesWorld::Place("tank", 0, x, z, 0, 40);
  EntityState& s = *tank->state;
  s.attack[kHeavyGroundUnit] = 40;
  s.armorBase = 50;
  s.inaccProb = 40;
  s.inaccRange = 20;
  EXPECT_FLOAT_EQ(tank->GetCommanderBonus(), 0.0f);
  EXPECT_EQ(tank->GetAttackStrengthPlain(kHeavyGroundUnit), 40);

  // An enemy commander 30 units away counts too: m = sqrt(900 + 1.5^2) / 40.
  Entity* commander = RulesWorld::Place("commander", 2, x + 30, z, 0, 40);
  const float bonus = std::sqrt(1.0f - std::sqrt(900.0f + 2.25f) / 40.0f);
  EXPECT_NEAR(tank->GetCommanderBonus(), bonus, 1e-6f);
  EXPECT_EQ(tank->GetAttackStrengthPlain(kHeavyGroundUnit), 43);  // 40 x 1.0998
  EXPECT_EQ(tank->GetBaseArmour(), 54);                            // 50 x 1.0998
  // The commander itself: bonus 1 from its own footprint.
  commander->state->attack[kHeavyGroundUnit] = 40;
  commander->state->inaccProb = 40;
  EXPECT_FLOAT_EQ(commander->GetCommanderBonus(), 1.0f);
  EXPECT_EQ(commander->GetAttackStrengthPlain(kHeavyGroundUnit), 48);
  EXPECT_EQ(commander->GetInaccuracyProbability(), 32);  // 0.8 v
  // A commander being destroyed lends nothing; the general at the tank's place adds 3, a
  // commander there 1: bonus 4 halves the scatter and raises the attack by 80 %.
  commander->Destroy(5.0f);
  EXPECT_FLOAT_EQ(tank->GetCommanderBonus(), 0.0f);
  RulesWorld::Place("harkon", 0, x, z, 0, 40);
  EXPECT_FLOAT_EQ(tank->GetCommanderBonus(), 3.0f);
  RulesWorld::Place("commander", 1, x, z, 0, 40);
  EXPECT_FLOAT_EQ(tank->GetCommanderBonus(), 4.0f);
  EXPECT_EQ(tank->GetInaccuracyProbability(), 20);  // 40 x 0.8 / (0.8 + 4 x 0.2)
  EXPECT_EQ(tank->GetInaccuracyRange(), 10);
  EXPECT_EQ(tank->GetAttackStrengthPlain(kHeavyGroundUnit), 72);
}

}  // namespace
}  // namespace kvz::test
