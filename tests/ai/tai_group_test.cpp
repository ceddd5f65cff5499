// The AI's groups: membership written into the members' entity states, kind and movement class,
// measures, the damage check, the destroyed marking, the group list with its ordered insertion,
// and the lifetimes of groups whose members die while the groups merge and are deleted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ai/ait.h"
#include "ai/tai_group.h"
#include "support/ai_core_world.h"
#include "support/log_capture.h"

namespace kvz {
namespace {

class TAIGroupTest : public ::testing::Test {
 protected:
  // A group of player 1 holding the units, with a status.
  std::unique_ptr<TAIGroup> Group(const std::vector<Entity*>& members, uint8_t status = kGroupFree) {
    auto group = std::make_unique<TAIGroup>(1, nullptr, 0);
    auto list = std::make_unique<TAIUnitList>(false);
    for (Entity* e : members) list->add(e);
    group->SetUnits(std::move(list), status);
    return group;
  }

  test::AiCoreWorld world_;
};

TEST_F(TAIGroupTest, MembersCarryTheGroupInTheirSlotForThePlayerUntilTheyLeave) {
  Entity* a = world_.Unit("tank", 0);
  Entity* b = world_.Unit("tank", 0);
  auto group = Group({a, b}, kGroupDefence);
  EXPECT_EQ(group->status, kGroupDefence);
  EXPECT_EQ(group->maxHealthTotal, 200);
  EXPECT_EQ(a->state->tacticalAiGroups[1], group.get());
  EXPECT_EQ(a->state->groupMask, 1u << 1);
  group->RemoveUnit(a);
  EXPECT_EQ(a->state->tacticalAiGroups[1], nullptr);
  EXPECT_EQ(a->state->groupMask, 0u);
  EXPECT_EQ(group->GetUnitCount(), 1);
  EXPECT_TRUE(group->flags & TAIGroup::kMemberRemoved);
  // A slot that names another group is left alone.
  TAIGroup other(1, nullptr, 0);
  other.AddUnit(b);
  EXPECT_EQ(b->state->tacticalAiGroups[1], &other);
  group->RemoveUnit(b);
  EXPECT_EQ(b->state->tacticalAiGroups[1], &other);
  // A group of no player writes no slot.
  TAIGroup none;
  none.AddUnit(a);
  EXPECT_EQ(a->state->groupMask, 0u);
}

TEST_F(TAIGroupTest, AddUnitIgnoresAnEntityWhoseDestructionHasBegun) {
  Entity* dying = world_.Unit("tank", 0);
  dying->Destroy(2.0f);
  TAIGroup group(1, nullptr, 0);
  group.AddUnit(dying);
  EXPECT_EQ(group.GetUnitCount(), 0);
  EXPECT_EQ(dying->state->tacticalAiGroups[1], nullptr);
}

TEST_F(TAIGroupTest, RemovingTheLastMemberMarksTheGroupDestroyedOnce) {
  test::LogCapture log;
  Entity* a = world_.Unit("tank", 1);
  auto own = Group({a}, kGroupMove);
  own->RemoveUnit(a);
  EXPECT_EQ(own->status, kGroupDestroyed);
  EXPECT_EQ(own->savedStatus, kGroupMove);
  own->RemoveUnit(a);  // no member any more: nothing happens
  Entity* enemy = world_.Unit("tank", 0);
  auto theirs = Group({enemy}, kEnemyReleased);
  theirs->RemoveUnitAt(0);
  EXPECT_EQ(theirs->status, kEnemyDestroyed);
  const std::string tai = log.Read("tai.log");
  const size_t at = tai.find("\n\t\tMy group destroyed");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(tai.find("My group destroyed", at + 4), std::string::npos) << tai;
  EXPECT_NE(tai.find("\n        Enemy group destroyed :-)"), std::string::npos);
}

TEST_F(TAIGroupTest, TheKindFollowsTheFirstMemberAndTheAirMembers) {
  struct Case {
    std::vector<const char*> kinds;  // "gone" is a member whose destruction has begun
    GroupKind kind;
  };
  const Case cases[] = {
      {{}, kKindGround},
      {{"tank", "heavy"}, kKindGround},
      {{"jet", "jet"}, kKindAir},
      {{"jet", "tank"}, kKindGround},
      {{"ship", "tank"}, kKindWater},
      {{"sub"}, kKindWater},
      {{"gone", "tank", "tank"}, kKindWater},
      {{"jet", "gone"}, kKindAir},
  };
  for (const Case& c : cases) {
    std::vector<Entity*> members;
    std::vector<Entity*> gone;
    for (const char* k : c.kinds) {
      const bool dies = std::string(k) == "gone";
      members.push_back(world_.Unit(dies ? "tank" : k, 0));
      if (dies) gone.push_back(members.back());
    }
    // A member being destroyed stays listed (unregistered) and reads as none.
    for (Entity* e : gone) e->Destroy(2.0f);
    auto group = Group(members);
    group->UpdateKind();
    EXPECT_EQ(group->kind(), c.kind) << c.kinds.size();
  }
}

TEST_F(TAIGroupTest, TakesUnitsOfItsKindAndCombinesTheMovementClasses) {
  auto ground = Group({world_.Unit("tank", 0)});
  auto air = Group({world_.Unit("jet", 0)});
  auto water = Group({world_.Unit("ship", 0)});
  EXPECT_TRUE(ground->CanTakeUnit(world_.Unit("heavy", 0)));
  EXPECT_FALSE(ground->CanTakeUnit(world_.Unit("jet", 0)));
  EXPECT_FALSE(ground->CanTakeUnit(world_.Unit("ship", 0)));
  EXPECT_TRUE(air->CanTakeUnit(world_.Unit("jet", 0)));
  EXPECT_FALSE(air->CanTakeUnit(world_.Unit("tank", 0)));
  EXPECT_TRUE(water->CanTakeUnit(world_.Unit("sub", 0)));
  EXPECT_FALSE(water->CanTakeUnit(world_.Unit("tank", 0)));

  // The movement kinds of the members (tank 1, heavy 4, jet 0, ship 5, sub 6) and the class.
  struct Case {
    std::vector<const char*> kinds;
    int moveClass;
  };
  const Case cases[] = {
      {{}, 10},
      {{"tank", "tank"}, 1},
      {{"jet", "tank"}, 1},
      {{"tank", "heavy"}, 7},    // mixed with kind 4
      {{"heavy", "tank"}, 7},    // a class of 4 takes the next member's kind
      {{"heavy", "jet"}, 4},
      {{"heavy"}, 4},
      {{"ship", "sub", "tank"}, 6},  // the scan stops at 6
  };
  for (const Case& c : cases) {
    std::vector<Entity*> members;
    for (const char* k : c.kinds) members.push_back(world_.Unit(k, 0));
    EXPECT_EQ(Group(members)->GetGroupMoveClass(), c.moveClass) << c.kinds.size() << " " << (c.kinds.empty() ? "" : c.kinds[0]);
  }
}

TEST_F(TAIGroupTest, DistancesAnswerTheirSentinelsWhenNothingResolves) {
  Entity* a = world_.Unit("tank", 0, 0, 0);
  Entity* b = world_.Unit("tank", 0, 30, 40);
  auto one = Group({a});
  auto two = Group({b});
  EXPECT_FLOAT_EQ(one->DistanceTo(b), 2500.0f);
  EXPECT_FLOAT_EQ(one->LeaderDistance(two.get()), 2500.0f);
  EXPECT_FLOAT_EQ(TAIGroup::MinDistance(one.get(), two.get()), 2500.0f);
  EXPECT_FLOAT_EQ(TAIGroup::UnitDistance2(a, nullptr), 1e6f);
  EXPECT_FLOAT_EQ(one->DistanceTo(nullptr), 1e7f);
  EXPECT_FLOAT_EQ(TAIGroup::MinDistance(one.get(), nullptr), 1e7f);
  a->Destroy(2.0f);
  b->Destroy(2.0f);
  EXPECT_FLOAT_EQ(TAIGroup::MinDistance(one.get(), two.get()), FLT_MAX);
  TAIGroup empty(1, nullptr, 0);
  EXPECT_FLOAT_EQ(empty.DistanceTo(b), 1e7f);
  EXPECT_EQ(empty.GetMeanRange2(), 0);
}

TEST_F(TAIGroupTest, TheDamageCheckMarksDamagedGroupsAndEndsFightsOfHealthyOnes) {
  struct Case {
    int health;
    int energy;
    uint8_t status;
    uint8_t fightMode;
    uint8_t savedStatus;
    uint8_t wantStatus;
    uint8_t wantSaved;
    uint8_t wantMode;
  };
  const Case cases[] = {
      // 0.75 x 60 / 100 = 0.45: not damaged.
      {60, 100, kGroupDefence, 0, 0, kGroupDefence, 0, 0},
      // 0.75 x 59 / 100 < 0.45: damaged, the status saved.
      {59, 100, kGroupDefence, 0, 0, kGroupDamaged, kGroupDefence, 0},
      // Energy below 0.3 of the maximum; a fighting group keeps its saved status and defends.
      {100, 29, kGroupFight, kFightAttack1, kGroupPatrol, kGroupDamaged, kGroupPatrol, kFightDefend5},
      // A healthy fighting group returns to its saved status.
      {100, 100, kGroupFight, kFightAttack1, kGroupPatrol, kGroupPatrol, 0, kFightAttack1},
  };
  for (const Case& c : cases) {
    Entity* unit = world_.Unit("tank", 0);
    unit->state->health = c.health;
    unit->state->energy = c.energy;
    auto group = Group({unit}, c.status);
    group->fightMode = c.fightMode;
    group->savedStatus = c.savedStatus;
    group->spareWord = 9;
    group->CheckDamage();
    EXPECT_EQ(group->status, c.wantStatus) << c.health << " " << c.energy;
    EXPECT_EQ(group->savedStatus, c.wantSaved) << c.health << " " << c.energy;
    EXPECT_EQ(group->fightMode, c.wantMode) << c.health << " " << c.energy;
    EXPECT_EQ(group->spareWord, 0);
  }
}

TEST_F(TAIGroupTest, ADamageCheckWithNoMemberLeftMarksTheGroupDestroyedNotDamaged) {
  Entity* own = world_.Unit("tank", 1);
  Entity* enemy = world_.Unit("tank", 0);
  auto mine = Group({own}, kGroupFight);
  auto theirs = Group({enemy}, kEnemyEngaged);
  own->Destroy(2.0f);
  enemy->Destroy(2.0f);
  // The destruction took them out already; ids that no longer resolve read the same.
  mine->units->add_with_value(nullptr, 0);
  mine->CheckDamage();
  theirs->CheckDamage();
  EXPECT_EQ(mine->status, kGroupDestroyed);
  EXPECT_EQ(theirs->status, kEnemyDestroyed);
}

TEST_F(TAIGroupTest, ResetTurnForgetsTheAttackerAndRewindsThePath) {
  auto group = Group({world_.Unit("tank", 0)});
  TAIGroup attacker;
  group->attackerGroup = &attacker;
  group->flags = TAIGroup::kAttacked | TAIGroup::kToRepairer | TAIGroup::kHasPath;
  group->pathIndex = 7;
  group->turnPathIndex = 3;
  group->turnFlag = 1;
  group->ResetTurn();
  EXPECT_EQ(group->attackerGroup, nullptr);
  EXPECT_EQ(group->flags, TAIGroup::kHasPath);
  EXPECT_EQ(group->pathIndex, 3);
  EXPECT_EQ(group->turnFlag, 0);
}

TEST_F(TAIGroupTest, MergeMovesTheMembersSoTheAbsorbedGroupCanBeDeleted) {
  Entity* a = world_.Unit("jet", 0);
  Entity* b = world_.Unit("jet", 0);
  Entity* c = world_.Unit("tank", 0);
  auto survivor = Group({a});
  auto absorbed = Group({b, c});
  c->Destroy(2.0f);
  survivor->Merge(absorbed.get());
  EXPECT_EQ(survivor->GetUnitCount(), 2);
  EXPECT_EQ(absorbed->GetUnitCount(), 0);
  EXPECT_EQ(survivor->maxHealthTotal, 200);
  EXPECT_EQ(survivor->kind(), kKindAir);
  absorbed.reset();
  EXPECT_EQ(b->state->tacticalAiGroups[1], survivor.get());
}

// ------------------------------------------------------------------ the list

TEST_F(TAIGroupTest, TheListGrowsByFiveAndIgnoresIndicesPastItsCount) {
  TAIGroupList list;
  std::vector<std::unique_ptr<TAIGroup>> groups;
  for (int i = 0; i < 5; ++i) groups.push_back(std::make_unique<TAIGroup>());
  for (int i = 0; i < 4; ++i) list.Add(groups[i].get());
  EXPECT_EQ(list.capacity(), 5);
  list.Add(groups[4].get());
  EXPECT_EQ(list.capacity(), 10);
  EXPECT_EQ(list.Get(5), nullptr);
  list.RemoveAt(5);
  EXPECT_EQ(list.Count(), 5);
  list.RemoveAt(1);
  EXPECT_EQ(list.Get(1), groups[2].get());
  EXPECT_FALSE(list.Contains(groups[1].get()));
  // Removal with clearing: the groups left forget it as their move target.
  groups[3]->moveTargetGroup = groups[0].get();
  groups[4]->moveTargetGroup = groups[0].get();
  list.Remove(groups[0].get(), true);
  EXPECT_EQ(groups[3]->moveTargetGroup, nullptr);
  EXPECT_EQ(groups[4]->moveTargetGroup, nullptr);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.capacity(), 5);
}

TEST_F(TAIGroupTest, OrderedInsertionPutsAGroupWithASquareFirstUnlessTheFirstHasNone) {
  TAISquare low, high;
  high.flags = 2;  // the kind of a square: no step sets one, but the order reads it
  TAIGroup withSquare, first, second, loose;
  withSquare.square = &low;
  first.square = &low;
  second.square = &high;

  struct Case {
    std::vector<TAIGroup*> before;
    TAIGroup* inserted;
    size_t at;
  };
  TAIGroup kinded;
  kinded.square = &high;
  const Case cases[] = {
      {{}, &withSquare, 0},
      {{&first, &second}, &withSquare, 0},      // first's kind is not lower
      {{&loose, &first}, &withSquare, 2},       // the first entry has no square
      {{&first, &second}, &loose, 2},           // the group has no square
      {{&first, &second}, &kinded, 1},          // before the first entry of kind 2
      {{&first, &loose, &second}, &kinded, 3},  // an entry without a square ends the search
  };
  for (const Case& c : cases) {
    TAIGroupList list;
    for (TAIGroup* g : c.before) list.Add(g);
    list.InsertOrdered(c.inserted);
    ASSERT_EQ(list.Count(), c.before.size() + 1);
    EXPECT_EQ(list.Get(static_cast<uint16_t>(c.at)), c.inserted) << c.before.size() << " " << c.at;
  }
}

// ------------------------------------------------------------------ lifetimes

// Two AIs, each with an own group and the other's group as an enemy group, the groups naming each
// other (enemy, attacker from a hit, move target, link). Every order of the four events (a
// merge with the absorbed group deleted, a member's death, the deletion of a group, an enemy
// group dropped from its list and deleted) leaves no reference to a deleted group in either
// AI's groups, in the AIs' current groups, or in any entity's slots.
class GroupLifetimeTest : public TAIGroupTest {
 protected:
  void Build() {
    a1_ = world_.Unit("tank", 1, 0, 0);
    a2_ = world_.Unit("tank", 1, 10, 0);
    a3_ = world_.Unit("tank", 1, 20, 0);
    e1_ = world_.Unit("tank", 0, 50, 0);
    e2_ = world_.Unit("tank", 0, 60, 0);
    AIT& mine = world_.Ai(1);
    AIT& theirs = world_.Ai(0);
    mine.SetPlayerIndex(1);
    theirs.SetPlayerIndex(0);
    own1_ = Into(mine, mine.ownGroups[1], {a1_, a2_});
    own2_ = Into(mine, mine.ownGroups[1], {a3_});
    enemy_ = Into(mine, mine.enemyGroups[1], {e1_, e2_});
    theirOwn_ = Into(theirs, theirs.ownGroups[0], {e1_, e2_});
    theirEnemy_ = Into(theirs, theirs.enemyGroups[0], {a1_, a2_, a3_});
    own1_->enemyGroup = enemy_;
    own2_->moveTargetGroup = own1_;
    own1_->linkedGroup = own2_;
    mine.currentGroup = own2_;
    theirEnemy_->enemyGroup = theirOwn_;
    // A hit of e1 on a1 (attacker's owner 0, target's owner 1) and of a3 on e2.
    ComputerPlayers().RecordHitTaken(a1_, 0, 10, e1_, 1);
    ComputerPlayers().RecordHitTaken(e2_, 1, 10, a3_, 0);
    ASSERT_EQ(theirEnemy_->attackerGroup, enemy_);
    ASSERT_EQ(enemy_->attackerGroup, theirEnemy_);
  }
  TAIGroup* Into(AIT& ai, TAIGroupList& list, const std::vector<Entity*>& members) {
    TAIGroup* g = ai.NewGroup(&list, 0);
    auto units = std::make_unique<TAIUnitList>(false);
    for (Entity* e : members) units->add(e);
    g->SetUnits(std::move(units), &list == &ai.ownGroups[ai.player()] ? kGroupFree : kEnemyReleased);
    list.Add(g);
    return g;
  }
  void Delete(int player, TAIGroup* group) {
    deleted_.insert(group);
    world_.Ai(player).DeleteGroupObject(group);
  }

  void Run(int event) {
    switch (event) {
      case 0:  // own2 merges into own1, own2 is deleted
        if (deleted_.count(own1_) || deleted_.count(own2_)) return;
        own1_->Merge(own2_);
        Delete(1, own2_);
        break;
      case 1:  // members die
        a1_->Destroy(2.0f);
        e2_->Destroy(2.0f);
        break;
      case 2:  // an own group is deleted
        if (!deleted_.count(own1_)) Delete(1, own1_);
        break;
      case 3:  // the enemy group leaves its list and is deleted; the other AI drops its view too
        world_.Ai(1).enemyGroups[1].Remove(enemy_, true);
        Delete(1, enemy_);
        Delete(0, theirEnemy_);
        break;
    }
  }

  void ExpectNoReferenceToADeletedGroup(const std::string& order) {
    for (int player : {0, 1}) {
      AIT& ai = world_.Ai(player);
      EXPECT_FALSE(deleted_.count(ai.currentGroup)) << order;
      EXPECT_FALSE(deleted_.count(ai.partnerGroup)) << order;
      for (int isle = 0; isle < kIsleCount; ++isle) {
        for (TAIGroupList* list : {&ai.ownGroups[isle], &ai.enemyGroups[isle]}) {
          for (uint16_t i = 0; i < list->Count(); ++i) {
            TAIGroup* g = list->Get(i);
            EXPECT_FALSE(deleted_.count(g)) << order;
            for (TAIGroup* ref : {g->enemyGroup, g->attackerGroup, g->moveTargetGroup, g->linkedGroup}) {
              EXPECT_FALSE(deleted_.count(ref)) << order;
            }
          }
        }
      }
    }
    for (Entity* e : {a1_, a2_, a3_, e1_, e2_}) {
      for (TAIGroup* slot : e->state->tacticalAiGroups) EXPECT_FALSE(deleted_.count(slot)) << order;
    }
  }

  Entity *a1_, *a2_, *a3_, *e1_, *e2_;
  TAIGroup *own1_, *own2_, *enemy_, *theirOwn_, *theirEnemy_;
  std::set<const TAIGroup*> deleted_;
};

TEST_F(GroupLifetimeTest, EveryOrderOfMergesDeathsAndDeletionsLeavesNoReferenceToADeletedGroup) {
  std::vector<int> order = {0, 1, 2, 3};
  do {
    deleted_.clear();
    Build();
    std::string name;
    for (int event : order) {
      name += std::to_string(event);
      Run(event);
      ExpectNoReferenceToADeletedGroup(name);
    }
    // The next mission start deletes what is left, also without a dangling slot.
    world_.Ai(0).Reset();
    world_.Ai(1).Reset();
    for (Entity* e : {a1_, a2_, a3_, e1_, e2_}) EXPECT_EQ(e->state->groupMask, 0u) << name;
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(GroupLifetimeTest, AHitRecordsOnTheTargetsGroupForTheAttackersOwner) {
  Build();
  // Step 4 of the hit: on the record of a1 kept by player 0 (theirEnemy_).
  EXPECT_TRUE(theirEnemy_->flags & TAIGroup::kAttacked);
  EXPECT_EQ(theirEnemy_->losses, 10u);
  // A second attacker does not replace the first.
  ComputerPlayers().RecordHitTaken(a2_, 0, 5, e2_, 1);
  EXPECT_EQ(theirEnemy_->attackerGroup, enemy_);
  EXPECT_EQ(theirEnemy_->losses, 15u);
  ComputerPlayers().AddDamageDealt(e1_, 0, 7);
  EXPECT_EQ(theirOwn_->damageDealt, 7u);
  EXPECT_TRUE(ComputerPlayers().HasRecord(e1_, 1));
  EXPECT_FALSE(ComputerPlayers().HasRecord(e1_, 2));
  // Players without a record, and entities of none, change nothing.
  ComputerPlayers().AddDamageDealt(e1_, 5, 7);
  ComputerPlayers().RecordHitTaken(nullptr, 0, 5, e2_, 1);
  ComputerPlayers().ClearMarked(e1_, 40);
  // The "marked" byte is cleared only when it holds the mark.
  enemy_->markFlags = TAIGroup::kMarked;
  ComputerPlayers().ClearMarked(e1_, 1);
  EXPECT_EQ(enemy_->markFlags, 0);
  enemy_->markFlags = 2;
  ComputerPlayers().ClearMarked(e1_, 1);
  EXPECT_EQ(enemy_->markFlags, 2);
}

}  // namespace
}  // namespace kvz
