// The tactical AI's unit intake and growing groups: groups of scripted units by class, convoys of
// new transporters, growing groups that new units found or join, the help tests, the decisions of
// the growing groups, and the attack tests that those decisions read; on the turn-level world.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/ait.h"
#include "ai/tai_building.h"
#include "base/log_manager.h"
#include "entities/entity.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "platform/sys.h"
#include "ait_turn_world.h"

namespace kvz::test {
namespace {

class AitIntakeTest : public AitTurnWorld {
 protected:
  void SetUp() override {
    AitTurnWorld::SetUp();
    EntityWorld::Template("mine", "UnitMine", kCategoryUnit);
    EntityWorld::Template("harbor", "BHarbor", kCategoryBuilding);
    FindUnitTemplate("plane", false)->movementKind = 0;  // an aircraft
    ai_->minEnemyIsleUnitCount = 10;
    ai_->maxAttackGroupSize = 15;
  }

  // The groups of an isle with the status.
  std::vector<TAIGroup*> GroupsOf(int isle, uint8_t status) const {
    std::vector<TAIGroup*> out;
    for (uint16_t i = 0; i < ai_->ownGroups[isle].Count(); ++i) {
      TAIGroup* g = ai_->ownGroups[isle].Get(i);
      if (g != nullptr && g->status == status) out.push_back(g);
    }
    return out;
  }
  bool Known(const Entity* e) const { return (e->state->groupMask & (1u << kAi)) != 0; }
  static bool Holds(const TAIGroup* g, const Entity* e) { return g->units->contains(e); }
  std::string FreshTai() {
    LogManager().CloseAll();
    LogManager().OpenGameLogs();
    return {};
  }
};

TEST_F(AitIntakeTest, TheHomeIsleNeedsHelpBelowTheMinimumOrBelowThreeTimesTheEnemies) {
  struct Case {
    int own, enemies, minimum;
    bool help;
  };
  // 1 unit against none: 1 / 0.1 = 10.0.
  for (const Case c : {Case{9, 0, 10, true}, Case{10, 0, 10, false}, Case{1, 0, 1, false}, Case{3, 1, 1, true},
                       Case{4, 1, 1, false}}) {
    SCOPED_TRACE(testing::Message() << c.own << " " << c.enemies << " " << c.minimum);
    ai_->unitCounters[AIT::kCountOwnHome] = c.own;
    ai_->unitCounters[AIT::kCountEnemyHome] = c.enemies;
    ai_->minEnemyIsleUnitCount = c.minimum;
    FreshTai();
    EXPECT_EQ(ai_->MyIsleNeedsHelp(), c.help);
    EXPECT_EQ(Tai().find(" My isle need help ") != std::string::npos, c.help);
  }
  // Isle 10: own / (enemies + 0.1) below 1.0; none without its clusters.
  ai_->unitCounters[AIT::kCountOwnIsle10] = 1;
  ai_->unitCounters[AIT::kCountEnemyIsle10] = 1;
  FreshTai();
  EXPECT_TRUE(ai_->NeutralIsleNeedsHelp());
  EXPECT_NE(Tai().find("\n Korvane need help"), std::string::npos);
  ai_->unitCounters[AIT::kCountOwnIsle10] = 2;
  EXPECT_FALSE(ai_->NeutralIsleNeedsHelp());
  ai_->isleStatus[kNeutralPlayer] = kIsleNoCluster;
  ai_->unitCounters[AIT::kCountOwnIsle10] = 0;
  EXPECT_FALSE(ai_->NeutralIsleNeedsHelp());
}

TEST_F(AitIntakeTest, WhenTheHomeIsleNeedsHelpEveryGrowingGroupBecomesFree) {
  TAIGroup* ground = Group(kAi, {Put("tank", kAi, kHomeA)}, kGroupGrowing);
  TAIGroup* air = Group(kAi, {Put("plane", kAi, kHomeA, 5)}, kGroupGrowing);
  TAIGroup* water = Group(kAi, {Put("orca", kAi, kHomeB)}, kGroupGrowing);
  ASSERT_EQ(ground->kind(), kKindGround);
  ASSERT_EQ(air->kind(), kKindAir);
  ASSERT_EQ(water->kind(), kKindWater);
  for (TAIGroup* g : {ground, air, water}) {
    g->flags |= TAIGroup::kHasPath;
    g->targetEntity = 77;
    g->savedStatus = 4;
  }
  ai_->unitCounters[AIT::kCountOwnHome] = 9;
  FreshTai();
  ai_->GrowGroups(kAi);
  for (TAIGroup* g : {ground, air, water}) {
    EXPECT_EQ(g->status, kGroupFree);
    EXPECT_EQ(g->savedStatus, 0);
    EXPECT_EQ(g->flags & TAIGroup::kHasPath, 0u);
    EXPECT_EQ(g->targetEntity, 0u);
  }
  EXPECT_NE(Tai().find("\n Land group is going is to help on my isle"), std::string::npos);
}

TEST_F(AitIntakeTest, GrowingGroupsKeepGrowingOrSetOutByTheirAttackTests) {
  ai_->unitCounters[AIT::kCountOwnHome] = 30;  // no help needed
  // A full ground group sets out; a small one without attack power keeps growing.
  std::vector<Entity*> many;
  for (int i = 0; i < 15; ++i) many.push_back(Put("tank", kAi, kIsle3, i % 8));
  TAIGroup* full = ai_->NewGroup(&ai_->ownGroups[3], 0);
  auto list = std::make_unique<TAIUnitList>();
  for (Entity* e : many) list->add(e);
  full->SetUnits(std::move(list), kGroupGrowing);
  ai_->ownGroups[3].Add(full);
  full->flags |= TAIGroup::kHasPath;
  TAIGroup* small = Group(3, {Put("tank", kAi, kIsle3)}, kGroupGrowing);
  // A water group without a repairer and an air group that has nowhere to go.
  TAIGroup* water = Group(3, {Put("orca", kAi, kIsle3)}, kGroupGrowing);
  TAIGroup* air = ai_->NewGroup(&ai_->ownGroups[3], 0);
  auto planes = std::make_unique<TAIUnitList>();
  for (int i = 0; i < 15; ++i) planes->add(Put("plane", kAi, kIsle3, 6));
  air->SetUnits(std::move(planes), kGroupGrowing);
  air->UpdateKind();
  ai_->ownGroups[3].Add(air);
  FreshTai();
  ai_->GrowGroups(3);
  const std::string tai = Tai();
  EXPECT_EQ(full->status, kGroupFree19);
  EXPECT_EQ(full->flags & TAIGroup::kHasPath, 0u);
  EXPECT_EQ(small->status, kGroupGrowing);
  EXPECT_EQ(water->status, kGroupGrowing);
  EXPECT_NE(tai.find("\n Land group is going attack enemy isle"), std::string::npos);
  EXPECT_NE(tai.find("\n Land group is keeping growing"), std::string::npos);
  EXPECT_NE(tai.find("\n Water group is keeping growing"), std::string::npos);
  // A full air group, isle 10 in need (no units there), no headquarters to go to: free.
  EXPECT_EQ(air->status, kGroupFree);
}

TEST_F(AitIntakeTest, ScriptedUnitsFormAGroupOfTheirClassOrNoneWithoutASquare) {
  struct Case {
    const char* templateName;
    int cargo;
    uint8_t status;
  };
  int isle = 2;
  for (const Case c : {Case{"plane", 4, kGroupConvoy}, Case{"plane", 0, kGroupFree}, Case{"orca", 1, kGroupConvoy},
                       Case{"orca", 0, kGroupFree}, Case{"tank", 0, kGroupFree19}}) {
    SCOPED_TRACE(testing::Message() << c.templateName << " cargo " << c.cargo);
    Entity* a = Put(c.templateName, kAi, IsleX(isle), 2);
    Entity* b = Put(c.templateName, kAi, IsleX(isle), 3);
    Entity* other = Put(c.templateName == std::string("tank") ? "plane" : "tank", kAi, IsleX(isle), 4);
    for (Entity* e : {a, b, other}) e->state->aiOrder = 4;
    for (Entity* e : {a, b}) e->state->cargoCapacity = e->state->freeCargoSpace = c.cargo;
    if (c.cargo > 0) b->state->freeCargoSpace = 0;  // carries something
    ai_->AssignNewUnits();
    const std::vector<TAIGroup*> groups = GroupsOf(isle, c.status);
    TAIGroup* g = nullptr;
    for (TAIGroup* candidate : groups) {
      if (Holds(candidate, a)) g = candidate;
    }
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GetUnitCount(), 2);
    EXPECT_TRUE(Holds(g, b));
    EXPECT_FALSE(Holds(g, other));
    EXPECT_EQ(g->unloadingFlag, c.status == kGroupConvoy ? 1 : 0);
    EXPECT_TRUE(Known(other));  // it formed a group of its own class
    ++isle;
  }
  // No square holds a cluster: the group finds no square and is dissolved.
  for (auto& isleSquares : ai_->squares) {
    for (auto& row : isleSquares) {
      for (TAISquare& square : row) square.cluster = nullptr;
    }
  }
  Entity* lone = Put("tank", kAi, IsleX(8));
  lone->state->aiOrder = 4;
  const uint16_t before = ai_->ownGroups[8].Count();
  ai_->AssignNewUnits();
  EXPECT_EQ(lone->state->tacticalAiGroups[kAi], nullptr);
  for (uint16_t i = before; i < ai_->ownGroups[8].Count(); ++i) EXPECT_FALSE(Holds(ai_->ownGroups[8].Get(i), lone));
}

TEST_F(AitIntakeTest, ANewUnitFoundsAGrowingGroupWithoutDronesAndMinesAndJoinsEveryNearGrowingGroup) {
  Entity* tank = Put("tank", kAi, kIsle3, 3);
  Entity* drone = Put("creator", kAi, kIsle3, 3);
  Entity* mine = Put("mine", kAi, kIsle3, 4);
  Entity* mate = Put("tank", kAi, kIsle3, 4);
  ai_->AssignNewUnits();
  std::vector<TAIGroup*> growing = GroupsOf(3, kGroupGrowing);
  ASSERT_EQ(growing.size(), 1u);
  EXPECT_EQ(growing[0]->GetUnitCount(), 2);
  EXPECT_TRUE(Holds(growing[0], tank));
  EXPECT_TRUE(Holds(growing[0], mate));
  EXPECT_FALSE(Known(drone));
  EXPECT_FALSE(Known(mine));

  // A second growing group near the same place: a new unit joins both.
  TAIGroup* second = Group(3, {Put("tank", kAi, kIsle3, 2)}, kGroupGrowing);
  Entity* fresh = Put("tank", kAi, kIsle3, 3);
  ai_->AssignNewUnits();
  EXPECT_TRUE(Holds(growing[0], fresh));
  EXPECT_TRUE(Holds(second, fresh));
  EXPECT_EQ(GroupsOf(3, kGroupGrowing).size(), 2u);
  // It dies: neither group reads it again, and both can drop its entry.
  const uint16_t firstCount = growing[0]->GetUnitCount();
  const uint16_t secondCount = second->GetUnitCount();
  fresh->Destroy(-1.0f);
  int resolved = 0;
  for (TAIGroup* g : {growing[0], second}) {
    for (uint16_t i = 0; i < g->GetUnitCount(); ++i) resolved += g->GetUnit(i) != nullptr ? 1 : 0;
  }
  EXPECT_EQ(resolved, firstCount - 1 + secondCount - 1);
  for (TAIGroup* g : {growing[0], second}) {
    for (uint16_t i = g->GetUnitCount(); i-- > 0;) {
      if (g->GetUnit(i) == nullptr) g->RemoveUnitAt(i);
    }
  }
  EXPECT_EQ(growing[0]->GetUnitCount(), firstCount - 1);
  EXPECT_EQ(second->GetUnitCount(), secondCount - 1);
}

TEST_F(AitIntakeTest, TransportersFormConvoysOnlyBelowFourConvoysAndStillJoinGrowingGroups) {
  TAIGroup* growing = Group(3, {Put("orca", kAi, kIsle3, 0)}, kGroupGrowing);
  // Three convoys: a transporter near the growing group joins it and forms a convoy of its own.
  for (int i = 0; i < 3; ++i) Group(5, {Put("tank", kAi, IsleX(5))}, kGroupConvoy);
  Entity* first = Put("alligator", kAi, kIsle3, 1);
  ai_->AssignNewUnits();
  EXPECT_TRUE(Holds(growing, first));
  std::vector<TAIGroup*> convoys = GroupsOf(3, kGroupConvoy);
  ASSERT_EQ(convoys.size(), 1u);
  EXPECT_TRUE(Holds(convoys[0], first));
  // Four convoys now: the next transporter, far from the growing group, founds a growing group.
  Entity* second = Put("spider", kAi, kIsle3, 7);
  ai_->AssignNewUnits();
  EXPECT_EQ(GroupsOf(3, kGroupConvoy).size(), 1u);
  bool founded = false;
  for (TAIGroup* g : GroupsOf(3, kGroupGrowing)) founded = founded || (g != growing && Holds(g, second));
  EXPECT_TRUE(founded);
}

TEST_F(AitIntakeTest, TheAirTestCountsDefenceThatReachesTheTargetAndTheWaterTestDefenceThatDoesNot) {
  // Air: two planes (heavy attack 5 each, range 10: R = 20 / 3 = 6) against an enemy headquarters
  // with a Medusa 200 units away.
  Entity* p1 = Put("plane", kAi, kHomeA, 2);
  Entity* p2 = Put("plane", kAi, kHomeA, 3);
  for (Entity* e : {p1, p2}) {
    e->state->attack[kHeavyGroundUnit] = 5;
    e->state->rangeMax = 10;
  }
  TAIGroup* air = Group(kAi, {p1, p2}, kGroupGrowing);
  EntityWorld::Template("gun", "UnitMedusa", kCategoryBuilding);
  Entity* hq = Put("hq", kEnemy, kIsle3, 3);
  Entity* gun = Put("gun", kEnemy, kIsle3, 3);
  gun->state->position[0] = hq->state->position[0] + 200;
  gun->state->attack[kAirUnit] = 20;
  ai_->enemyBuildings[3].register_building(gun, nullptr);
  struct Case {
    int range;
    bool attack;
  };
  // 300^2 - 200^2 > 6 counts the gun: 10 / 21 < 0.8. 100^2 - 200^2 does not: 10 / 1.
  for (const Case c : {Case{300, false}, Case{100, true}}) {
    SCOPED_TRACE(c.range);
    gun->state->rangeMax = c.range;
    EXPECT_EQ(air->CanAttackTargetArea(), c.attack);
  }

  // Water: an Orca and a Spider (the repairer) against an enemy harbour; an enemy tank listed on
  // that isle counts when (range^2 - distance^2) is below R.
  Entity* orca = Put("orca", kAi, kHomeB, 2);
  Entity* spider = Put("spider", kAi, kHomeB, 3);
  for (Entity* e : {orca, spider}) {
    e->state->attack[kHeavyGroundUnit] = 5;
    e->state->rangeMax = 10;
  }
  TAIGroup* water = Group(kAi, {orca, spider}, kGroupGrowing);
  ASSERT_EQ(water->kind(), kKindWater);
  Entity* harbor = Put("harbor", kEnemy, kIsle3, 5);
  Entity* guard = Put("tank", kEnemy, kIsle3, 5);
  guard->state->position[0] = harbor->state->position[0] + 200;
  guard->state->attack[kWaterUnit] = 20;
  ai_->enemyBuildings[3].register_building(guard, nullptr);
  // Far out of reach counts (10 / 21), reaching does not (10 / 1).
  for (const Case c : {Case{0, false}, Case{300, true}}) {
    SCOPED_TRACE(c.range);
    guard->state->rangeMax = c.range;
    EXPECT_EQ(water->CanAttackTargetArea(), c.attack);
  }
  // Without its repairer the water group cannot attack at all.
  water->RemoveUnit(spider);
  EXPECT_FALSE(water->CanAttackTargetArea());
}

TEST_F(AitIntakeTest, AGroundGroupMaySetOutWithHalfItsSizeOnADrawAboveFifty) {
  const auto seedFor = [](int draw) {
    for (uint32_t seed = 1;; ++seed) {
      platform::SRand(seed);
      if (platform::Rand() % 101 == draw) return seed;
    }
  };
  struct Case {
    int members;
    int draw;
    bool attack;
  };
  // Size limit 15: half is 7.
  for (const Case c : {Case{7, 51, true}, Case{7, 50, false}, Case{6, 100, false}, Case{15, 0, true}}) {
    SCOPED_TRACE(testing::Message() << c.members << " " << c.draw);
    TAIGroup* g = ai_->NewGroup(&ai_->ownGroups[3], 0);
    auto list = std::make_unique<TAIUnitList>();
    for (int i = 0; i < c.members; ++i) {
      Entity* tank = Put("tank", kAi, kIsle3, i % 8);
      tank->state->attack[kHeavyGroundUnit] = 2;
      list->add(tank);
    }
    g->SetUnits(std::move(list), kGroupGrowing);
    ai_->ownGroups[3].Add(g);
    platform::SRand(seedFor(c.draw));
    EXPECT_EQ(g->CanAttackTargetArea(), c.attack);
  }
}

TEST_F(AitIntakeTest, OnlyAirAndRepairedWaterGroupsWithAttackOnObjectsMayAttackBuildings) {
  Entity* plane = Put("plane", kAi, kHomeA, 2);
  Entity* tank = Put("tank", kAi, kHomeA, 3);
  Entity* orca = Put("orca", kAi, kHomeB, 2);
  Entity* spider = Put("spider", kAi, kHomeB, 3);
  for (Entity* e : {plane, tank, orca, spider}) e->state->attack[kStaticUnit] = 4;
  EXPECT_TRUE(Group(kAi, {plane}, kGroupGrowing)->CanAttackBuildings());
  EXPECT_FALSE(Group(kAi, {tank}, kGroupGrowing)->CanAttackBuildings());
  EXPECT_FALSE(Group(kAi, {orca}, kGroupGrowing)->CanAttackBuildings());
  EXPECT_TRUE(Group(kAi, {orca, spider}, kGroupGrowing)->CanAttackBuildings());
  plane->state->attack[kStaticUnit] = 0;
  EXPECT_FALSE(Group(kAi, {plane}, kGroupGrowing)->CanAttackBuildings());
}

TEST_F(AitIntakeTest, TheMilitaryHeadquartersIsTheFirstOwnOneElseThePlayersMarker) {
  EntityWorld::Template("dc_thq", "BHQMilitary", kCategoryBuilding);
  EXPECT_EQ(ai_->FindMilitaryHQ(), nullptr);
  Entity* other = Put("dc_thq", 11, kIsle3, 2);
  other->state->SetEventName("t0");
  Entity* marker = Put("dc_thq", 11, kIsle3, 3);
  marker->state->SetEventName("t1");
  EXPECT_EQ(ai_->FindMilitaryHQ(), marker);
  Entity* own = Put("hq", kAi, kHomeA);
  EXPECT_EQ(ai_->FindMilitaryHQ(), own);
  // The enemy's headquarters nearest to the group's first member.
  Entity* near = Put("hq", kEnemy, kIsle3, 1);
  Put("hq", kEnemy, IsleX(0), 1);
  TAIGroup* g = Group(3, {Put("tank", kAi, kIsle3, 2)}, kGroupGrowing);
  EXPECT_EQ(ai_->FindEnemyHQ(g), near);
}

}  // namespace
}  // namespace kvz::test
