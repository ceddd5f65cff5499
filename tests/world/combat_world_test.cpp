// Combat on a generated map: the entities a shot and an explosion hit through the grid's tiles,
// the terrain that shields from an explosion, the line of fire past terrain and entities (and
// its memo), and the commander's bonus counted from the world alone (and its memo).
#include <gtest/gtest.h>

#include <cmath>

#include "datakit/model_writer.h"
#include "entities/combat_world.h"
#include "entities/tai_unit_list.h"
#include "grid_fixture.h"
#include "render/const_anim.h"

namespace kvz::test {
namespace {

constexpr int kOrigin = 20 * 512 - 65536;  // world x and z of cluster 20

class CombatOnTheMapTest : public GridTest, public Combatants {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    ResetCombat();
    Alliances();
    tank_ = Kind("tank", "UnitNashorn", kHeavyGroundUnit);
    Isle(0, "maps\\isle0");
    // Flat ground at the units' height 40, a ridge of 90 along grid column 40 (world x 320).
    datakit::ClusterBuilder land;
    land.Heights([](int x, int) { return x == 40 || x == 41 ? 90 : 40; })
        .TileNames({"grass"})
        .AllCells(datakit::CellWord(0));
    Cluster("maps\\isle0", 20, 20, land);
    Build();
  }
  void TearDown() override {
    ResetBulletList();
    ConstAnim::release(ConstAnim::kMission);
    GridTest::TearDown();
  }
  // The combat's distances need points off the units' 3-unit lattice: the entity's own
  // placement puts the unit exactly there.
  static Entity* At(const char* name, int player, int x, int z, int32_t attack = 20) {
    Entity* e = Unit(name, player, kOrigin + x, kOrigin + z, 0, attack);
    e->Entity::SetPosition(kOrigin + x, kOrigin + z, e->state->position[1], true, true);
    return e;
  }
  // Gives an entity the box vehicle model, so that picking along a ray can hit it.
  void Box(Entity* e) {
    if (box_.folder.empty()) {
      box_ = datakit::BoxVehicleModel();
      ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), box_.files));
    }
    e->state->model = ConstAnim::get_mission(box_.folder.c_str(), box_.aniName.c_str());
    ASSERT_NE(e->state->model, nullptr);
  }

  UnitTemplate* tank_ = nullptr;
  datakit::SampleModel box_;
};

// A shot with blast radius 10 at a target: an entity whose footprint distance from the impact
// lies in [R + 1, R + 2) is hit for 0, one at R + 2 is not hit at all.
TEST_F(CombatOnTheMapTest, TheEntitiesAShotHits) {
  tank_->blastRadius[kHeavyGroundUnit] = 10;
  Entity* shooter = At("tank", 0, 100, 100, 10);
  Entity* target = At("tank", 2, 200, 100);
  Entity* edge = At("tank", 2, 211, 100);     // 11 from the impact
  Entity* grazed = At("tank", 2, 200, 111);   // 11 on the other axis
  Entity* inside = At("tank", 2, 205, 100);   // 5: (11 - 5) / 11 of the full weight
  Entity* outside = At("tank", 2, 212, 100);  // 12 = R + 2
  Entity* far = At("tank", 2, 400, 100);
  Bullet* shot = shooter->FireAt(target);
  ASSERT_NE(shot, nullptr);
  std::unique_ptr<Bullet> owned(shot);
  const TAIUnitList& hit = shot->GetTargets();
  auto damageOf = [&](Entity* e) -> int {
    for (uint16_t i = 0; i < hit.count(); ++i) {
      if (hit.get(i) == e) return shot->GetDamages()[i];
    }
    return -1;
  };
  EXPECT_EQ(damageOf(target), 60);  // W(10) in full
  EXPECT_EQ(damageOf(inside), 32);  // trunc(60 x 6 / 11)
  EXPECT_EQ(damageOf(edge), 0);
  EXPECT_EQ(damageOf(grazed), 0);
  EXPECT_EQ(damageOf(outside), -1);
  EXPECT_EQ(damageOf(far), -1);
  EXPECT_EQ(damageOf(shooter), -1);
  EXPECT_EQ(hit.count(), 4);
}

// A shooter standing within the blast radius of its own impact is no target of its shot: it
// takes no damage and gains no experience from hitting itself.
TEST_F(CombatOnTheMapTest, AShooterInsideItsOwnBlastIsNotHit) {
  tank_->blastRadius[kHeavyGroundUnit] = 10;
  Entity* shooter = At("tank", 0, 100, 100, 10);
  Entity* target = At("tank", 2, 106, 100);  // the shooter is 6 from the impact
  const int32_t health = shooter->state->health;
  const float experience = shooter->state->experience;
  Bullet* shot = shooter->FireAt(target);
  ASSERT_NE(shot, nullptr);
  const TAIUnitList& hit = shot->GetTargets();
  EXPECT_TRUE(hit.contains(target));
  EXPECT_FALSE(hit.contains(shooter));
  EXPECT_EQ(hit.count(), 1);
  GetBulletList().Add(std::unique_ptr<Bullet>(shot));
  GetBulletList().Update(shot->GetStartTime() + shot->GetFlightTime() + 1.0f);
  EXPECT_EQ(GetBulletList().Count(), 0u);
  EXPECT_LT(target->state->health, 100);
  EXPECT_EQ(shooter->state->health, health);
  EXPECT_FLOAT_EQ(shooter->state->experience, experience);
}

TEST_F(CombatOnTheMapTest, TheRidgeShieldsFromAnExplosion) {
  Entity* bomb = At("tank", 2, 300, 100);
  bomb->state->explosion[kHeavyGroundUnit] = 20;
  bomb->state->explosionRange = 40;
  Entity* open = At("tank", 0, 280, 100);
  Entity* behind = At("tank", 0, 340, 100);  // past the ridge at x 320
  // Destroyed first, as damage does, so that it is no target of its own explosion.
  bomb->Destroy(1.0f);
  Bullet boom;
  boom.Explode(*bomb);
  const TAIUnitList& hit = boom.GetTargets();
  ASSERT_EQ(hit.count(), 2);
  int open_damage = -1, behind_damage = -1;
  for (uint16_t i = 0; i < hit.count(); ++i) {
    if (hit.get(i) == open) open_damage = boom.GetDamages()[i];
    if (hit.get(i) == behind) behind_damage = boom.GetDamages()[i];
  }
  EXPECT_GT(open_damage, 0);
  EXPECT_EQ(behind_damage, 0);
}

TEST_F(CombatOnTheMapTest, LineOfFire) {
  Entity* shooter = At("tank", 0, 100, 100);
  Entity* target = At("tank", 2, 250, 100);
  Entity* across = At("tank", 2, 400, 100);
  // Half a unit above the ground, through the boxes of the units on the way.
  const float from[3] = {kOrigin + 100.0f, 40.5f, kOrigin + 100.0f};
  const float to[3] = {kOrigin + 250.0f, 40.5f, kOrigin + 100.0f};
  const float overRidge[3] = {kOrigin + 400.0f, 40.5f, kOrigin + 100.0f};
  EXPECT_TRUE(Entity::HasLineOfFire(from, to, shooter, target));
  EXPECT_FALSE(Entity::HasLineOfFire(from, overRidge, shooter, across));
  // An entity in between blocks, whoever sees it; a listed one does not.
  Entity* blocker = At("tank", 1, 175, 100);
  Box(blocker);
  Box(shooter);
  Box(target);
  blocker->state->seenMask = blocker->state->radarMask = blocker->state->heardMask = 0;
  EXPECT_FALSE(Entity::HasLineOfFire(from, to, shooter, target));
  TAIUnitList group(false);
  group.add(blocker);
  EXPECT_TRUE(Entity::HasLineOfFireIgnoring(from, to, shooter, target, &group));
  blocker->GetUnitCombatFields()->modeWord = 2;
  EXPECT_FALSE(Entity::HasLineOfFireIgnoring(from, to, shooter, target, &group));
}

// A memo of the lines of fire answers every question as the full test does: the terrain's
// answer for the same line whatever is ignored, a clear answer only for a question that ignores
// at least the entities it ignored, and nothing once it is gone.
TEST_F(CombatOnTheMapTest, TheKeptLinesOfFireAnswerAsTheFullTest) {
  Entity* shooter = At("tank", 0, 100, 100);
  Entity* target = At("tank", 2, 250, 100);
  Entity* across = At("tank", 2, 400, 100);
  Entity* blocker = At("tank", 1, 175, 100);
  for (Entity* e : {shooter, target, blocker}) Box(e);
  const float from[3] = {kOrigin + 100.0f, 40.5f, kOrigin + 100.0f};
  const float to[3] = {kOrigin + 250.0f, 40.5f, kOrigin + 100.0f};
  const float overRidge[3] = {kOrigin + 400.0f, 40.5f, kOrigin + 100.0f};
  const float aside[3] = {kOrigin + 100.0f, 40.5f, kOrigin + 250.0f};
  TAIUnitList group(false);
  group.add(blocker);
  {
    LineOfFireMemo memo;
    ASSERT_EQ(LineOfFireMemo::Current(), &memo);
    struct Question {
      const float* to;
      Entity* target;
      const TAIUnitList* ignored;
      bool clear;
    };
    // Each line is asked twice, so that the second answer comes from what was kept.
    const Question questions[] = {
        {overRidge, across, nullptr, false}, {overRidge, across, &group, false},  // the ridge
        {to, target, nullptr, false},        {to, target, &group, true},          // the blocker
        {to, target, nullptr, false},                                              // not ignored again
        {aside, across, nullptr, true},      {aside, across, &group, true},       // nothing on the way
    };
    for (int round = 0; round < 2; ++round) {
      for (const Question& q : questions) {
        EXPECT_EQ(Entity::HasLineOfFireIgnoring(from, q.to, shooter, q.target, q.ignored), q.clear)
            << "round " << round << " to x " << q.to[0] - kOrigin << " z " << q.to[2] - kOrigin << " ignoring "
            << (q.ignored ? "the group" : "nothing more");
      }
    }
    {
      LineOfFireMemo inner;
      EXPECT_EQ(LineOfFireMemo::Current(), &inner);
    }
    EXPECT_EQ(LineOfFireMemo::Current(), &memo);
  }
  EXPECT_EQ(LineOfFireMemo::Current(), nullptr);
  // Without the memo the world is asked again: the blocker has stepped aside.
  blocker->Entity::SetPosition(kOrigin + 175, kOrigin + 160, blocker->state->position[1], true, true);
  EXPECT_TRUE(Entity::HasLineOfFire(from, to, shooter, target));
}

// A memo of the commander bonus answers each entity with what the tiles around it gave on the
// first question, and the world is looked at again once it is gone.
TEST_F(CombatOnTheMapTest, TheKeptCommanderBonusIsTheWorldsUntilTheMemoGoes) {
  EntityWorld::Template("commander", "UnitCommander", kCategoryUnit)->unitType = kLightGroundUnit;
  Entity* tank = At("tank", 0, 200, 200);
  Entity* far = At("tank", 0, 400, 400);
  Entity* commander = At("commander", 0, 230, 200);
  const float near = std::sqrt(1.0f - std::sqrt(900.0f + 2.25f) / 40.0f);
  {
    CommanderBonusMemo memo;
    ASSERT_EQ(CommanderBonusMemo::Current(), &memo);
    for (int round = 0; round < 2; ++round) {
      EXPECT_NEAR(tank->GetCommanderBonus(), near, 1e-5f) << "round " << round;
      EXPECT_FLOAT_EQ(far->GetCommanderBonus(), 0.0f) << "round " << round;
      EXPECT_FLOAT_EQ(commander->GetCommanderBonus(), commander->CommanderBonusFromTiles()) << "round " << round;
    }
  }
  EXPECT_EQ(CommanderBonusMemo::Current(), nullptr);
  commander->Entity::SetPosition(kOrigin + 400, kOrigin + 400, commander->state->position[1], true, true);
  EXPECT_FLOAT_EQ(tank->GetCommanderBonus(), 0.0f);
  EXPECT_FLOAT_EQ(far->GetCommanderBonus(), 1.0f);
}

TEST_F(CombatOnTheMapTest, TheCommanderBonusComesFromTheWorldAlone) {
  EntityWorld::Template("commander", "UnitCommander", kCategoryUnit)->unitType = kLightGroundUnit;
  EntityWorld::Template("harkon", "UnitGeneralHarkon", kCategoryUnit)->unitType = kLightGroundUnit;
  Entity* tank = At("tank", 0, 200, 200);
  tank->state->armorBase = 10;
  tank->state->inaccProb = 50;
  tank->state->inaccRange = 20;
  EXPECT_FLOAT_EQ(tank->GetCommanderBonus(), 0.0f);
  EXPECT_EQ(tank->GetAttackStrengthPlain(kHeavyGroundUnit), 20);
  // A commander on the spot: bonus 1, whatever the interface shows.
  Entity* commander = At("commander", 0, 200, 200);
  for (uint32_t display : {0u, 1u}) {
    grid_->display_word = display;
    EXPECT_FLOAT_EQ(tank->GetCommanderBonus(), 1.0f);
    EXPECT_EQ(tank->GetAttackStrengthPlain(kHeavyGroundUnit), 24);
    EXPECT_EQ(tank->GetBaseArmour(), 12);
    EXPECT_EQ(tank->GetInaccuracyProbability(), 40);
    EXPECT_EQ(tank->GetInaccuracyRange(), 16);
  }
  // 30 units off (31.5 to its eye) the commander lends sqrt(1 - 30.04 / 40).
  commander->Entity::SetPosition(kOrigin + 230, kOrigin + 200, 40, true, true);
  EXPECT_NEAR(tank->GetCommanderBonus(), std::sqrt(1.0f - std::sqrt(900.0f + 2.25f) / 40.0f), 1e-5f);
  // The general adds three times his share.
  At("harkon", 0, 170, 200);
  EXPECT_NEAR(tank->GetCommanderBonus(),
              std::sqrt(1.0f - std::sqrt(902.25f) / 40.0f) + 3.0f * std::sqrt(1.0f - std::sqrt(902.25f) / 60.0f),
              1e-5f);
  commander->Destroy(1.0f);
  EXPECT_NEAR(tank->GetCommanderBonus(), 3.0f * std::sqrt(1.0f - std::sqrt(902.25f) / 60.0f), 1e-5f);
}

// Four clusters of flat land meeting at world (kOrigin + 512, kOrigin + 512).
class CommanderAcrossClustersTest : public GridTest, public Combatants {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    ResetCombat();
    Alliances();
    Kind("tank", "UnitNashorn", kHeavyGroundUnit);
    EntityWorld::Template("commander", "UnitCommander", kCategoryUnit)->unitType = kLightGroundUnit;
    Isle(0, "maps\\isle0");
    datakit::ClusterBuilder land;
    land.Heights([](int, int) { return 40; }).TileNames({"grass"}).AllCells(datakit::CellWord(0));
    for (int cx : {20, 21}) {
      for (int cz : {20, 21}) Cluster("maps\\isle0", cx, cz, land);
    }
    Build();
  }
  static Entity* At(const char* name, int x, int z) {
    Entity* e = Unit(name, 0, kOrigin + x, kOrigin + z);
    e->Entity::SetPosition(kOrigin + x, kOrigin + z, e->state->position[1], true, true);
    return e;
  }
};

// The bonus finds a commander on whichever tile within its reach he stands, in the tank's
// cluster or across its edges and corner, and none beyond his working distance.
TEST_F(CommanderAcrossClustersTest, TheBonusLooksAcrossClusterEdges) {
  struct Case {
    int tankX, tankZ, commanderX, commanderZ;
    bool lends;
  };
  const Case cases[] = {
      {500, 500, 530, 500, true},  // across the edge along x
      {500, 500, 500, 530, true},  // across the edge along z
      {500, 500, 525, 525, true},  // across the corner
      {530, 530, 500, 505, true},  // back from the far cluster
      {500, 100, 530, 100, true},  // one row of tiles, two clusters
      {450, 450, 520, 520, false},  // beyond the working distance
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tank " << c.tankX << "," << c.tankZ << " commander " << c.commanderX << ","
                                    << c.commanderZ);
    Entity* tank = At("tank", c.tankX, c.tankZ);
    Entity* commander = At("commander", c.commanderX, c.commanderZ);
    const float here[3] = {static_cast<float>(tank->state->position[0]), static_cast<float>(tank->state->position[1]),
                           static_cast<float>(tank->state->position[2])};
    const float m = commander->FootprintDistance(here, true) / 40.0f;
    ASSERT_EQ(m < 1.0f, c.lends);
    EXPECT_FLOAT_EQ(tank->CommanderBonusFromTiles(), c.lends ? std::sqrt(1.0f - m) : 0.0f);
    commander->Destroy(1.0f);
    EXPECT_FLOAT_EQ(tank->CommanderBonusFromTiles(), 0.0f);
    tank->Destroy(1.0f);
  }
}

TEST_F(CombatOnTheMapTest, IsleNumberUnderAnEntity) {
  Entity* tank = At("tank", 0, 100, 100);
  EXPECT_EQ(CombatMath::IsleNumberUnder(tank), grid_->get_cluster_at(20, 20)->owner);
  EXPECT_NE(CombatMath::IsleNumberUnder(tank), 99);
}

}  // namespace
}  // namespace kvz::test
