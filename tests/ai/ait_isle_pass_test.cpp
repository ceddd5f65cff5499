// The per-isle group pass: closing fights and deleting destroyed groups, the calls for help with
// their candidate rule, flight decisions, dropping finished enemy groups, joining and the ordered
// insertion of the working lists.
#include <gtest/gtest.h>

#include "ai/ait.h"
#include "ai/tai_group.h"
#include "ait_turn_world.h"
#include "support/ai_world.h"

namespace kvz::test {
namespace {

class AitIslePassTest : public AitTurnWorld {};

TEST_F(AitIslePassTest, CloseFightsDeletesDestroyedGroupsAndExaminesTheGroupBehind) {
  Group(kAi, {Put("tank", kAi, kHomeA, 1)}, kGroupDestroyed);
  TAIGroup* b = Group(kAi, {Put("tank", kAi, kHomeA, 2)}, kGroupFight);
  TAIGroup* c = Group(kAi, {Put("tank", kAi, kHomeA, 3)}, kGroupDestroyed);
  TAIGroup* d = Group(kAi, {Put("tank", kAi, kHomeA, 4)}, kGroupExplore);
  b->fightMode = kFightDefend5;
  b->savedStatus = kGroupPatrol;
  b->damageDealt = 30;
  b->losses = 20;
  // c was joining d: d goes back to what it did and forgets c.
  c->savedStatus = kGroupJoin;
  c->moveTargetGroup = d;
  d->moveTargetGroup = c;
  d->status = kGroupJoin;
  d->savedStatus = kGroupExplore;
  d->path = std::make_unique<MovePath>();
  d->flags |= TAIGroup::kHasPath;

  EXPECT_TRUE(ai_->CloseFights(kAi));

  ASSERT_EQ(ai_->ownGroups[kAi].Count(), 2);
  EXPECT_EQ(ai_->ownGroups[kAi].Get(0), b);
  EXPECT_EQ(ai_->ownGroups[kAi].Get(1), d);
  EXPECT_EQ(b->status, kGroupPatrol);
  EXPECT_EQ(b->fightMode, kFightNone);
  EXPECT_EQ(b->damageDealt, 0u);
  EXPECT_EQ(b->losses, 0u);
  EXPECT_EQ(d->status, kGroupExplore);
  EXPECT_EQ(d->savedStatus, 0);
  EXPECT_EQ(d->moveTargetGroup, nullptr);
  EXPECT_EQ(d->path, nullptr);
  EXPECT_NE(Tai().find("\n\t\tClosing fight : damages : 30 losses : 20"), std::string::npos);
  // Nothing left to close.
  EXPECT_FALSE(ai_->CloseFights(kAi));
}

TEST_F(AitIslePassTest, DeletingAGroupMovingToAnotherReleasesItsTarget) {
  TAIGroup* mover = Group(kAi, {Put("tank", kAi, kHomeA, 1)}, kGroupDestroyed);
  TAIGroup* target = Group(kAi, {Put("tank", kAi, kHomeA, 5)}, kGroupFight);
  TAIGroup* repairer = Group(kAi, {Put("tank", kAi, kHomeA, 6)}, kGroupRepair);
  mover->savedStatus = kGroupMove;
  mover->moveTargetGroup = target;
  mover->flags |= TAIGroup::kRepairEngaged;
  target->flags |= TAIGroup::kChosenAsTarget;
  repairer->moveTargetGroup = mover;
  repairer->flags |= TAIGroup::kHasPath;

  ai_->DeleteGroup(kAi, mover);

  EXPECT_EQ(target->flags & TAIGroup::kChosenAsTarget, 0u);
  EXPECT_EQ(repairer->moveTargetGroup, nullptr);
  EXPECT_EQ(repairer->flags & TAIGroup::kHasPath, 0u);
  EXPECT_EQ(ai_->ownGroups[kAi].Count(), 2);
  // A mover whose target was not chosen is a fault worth a line.
  TAIGroup* lone = Group(kAi, {Put("tank", kAi, kHomeA, 7)}, kGroupDestroyed);
  lone->savedStatus = kGroupMove;
  ai_->DeleteGroup(kAi, lone);
  EXPECT_NE(Tai().find("\n hmm what is it ? Bug ?!? "), std::string::npos);
}

TEST_F(AitIslePassTest, AGroupWhoseEnemyLeftTheEnemyListLosesIt) {
  TAIGroup* group = Group(kAi, {Put("tank", kAi, kHomeA, 1)}, kGroupFight);
  TAIGroup* gone = EnemyGroup(3, {Put("tank", kEnemy, kIsle3, 1)}, kEnemyEngaged);  // on another isle's list
  group->enemyGroup = gone;
  TAIGroupList available, busy;

  EXPECT_FALSE(ai_->FindHelp(available, busy, group));

  EXPECT_EQ(group->enemyGroup, nullptr);
  EXPECT_EQ(group->status, kGroupFight);
  // Without an enemy group the call ends at once with its own line.
  EXPECT_FALSE(ai_->FindHelp(available, busy, group));
  const std::string tai = Tai();
  EXPECT_NE(tai.find("\n AIT::FindHelp Group has invalid pointer to enemy group - change it to NULL, group change to "
                     "sec_gr_status "),
            std::string::npos)
      << tai;
  EXPECT_NE(tai.find("\n AIT::FindHelp group hasn't enemy group or isle index is invalid"), std::string::npos);
}

TEST_F(AitIslePassTest, WithoutHelpOrRetreatAGroupFightsToTheEnd) {
  TAIGroup* group = Group(kAi, {Put("tank", kAi, kHomeA, 1)}, kGroupFight);
  TAIGroup* enemy = EnemyGroup(kAi, {Put("tank", kEnemy, kHomeA, 2)}, kEnemyReleased);
  group->enemyGroup = enemy;
  TAIGroupList available, busy;

  EXPECT_FALSE(ai_->FindHelp(available, busy, group));

  EXPECT_EQ(group->status, kGroupFight);
  EXPECT_EQ(group->savedStatus, kGroupKamikazeDefence);
  EXPECT_EQ(group->fightMode, kFightDefend4);
  EXPECT_EQ(enemy->status, kEnemyEngaged);
  EXPECT_EQ(group->enemyGroup, enemy);
}

TEST(AitHelpCandidateTest, TheQuotientsFollowIeeeRules) {
  const struct {
    float a, b, c, g, h;
    bool replaces;
    const char* what;
  } cases[] = {
      {2.0f, 100.0f, 1.0f, 50.0f, 3.0f, true, "nearer and stronger"},
      {2.0f, 100.0f, 1.0f, 1000.0f, 3.0f, false, "much farther"},
      {2.0f, 0.0f, 1.0f, 10.0f, 3.0f, false, "the current one stands at distance 0"},
      {2.0f, 0.0f, 1.0f, 0.0f, 3.0f, false, "both at distance 0 (NaN)"},
      {2.0f, 100.0f, 0.0f, 5000.0f, 3.0f, true, "comparison 0 with a x h positive"},
      {0.0f, 100.0f, 0.0f, 50.0f, 3.0f, false, "comparison 0 with a x h zero (NaN)"},
      {2.0f, 100.0f, 1.0f, 50.0f, 0.0f, false, "h = 0 (NaN)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AIT::HelpCandidateReplaces(c.a, c.b, c.c, c.g, c.h), c.replaces) << c.what;
  }
}

TEST_F(AitIslePassTest, FleeingGroupsDecideByTheirSavedStatus) {
  TAIGroup* enemy = EnemyGroup(kAi, {Put("tank", kEnemy, kHomeA, 7)}, kEnemyReleased);
  const struct {
    uint8_t saved;
    float comparison;
    bool withEnemy;
    uint8_t status;
    uint8_t fightMode;
    const char* what;
  } cases[] = {
      {kGroupKamikazeDefence, 1.0f, true, kGroupFight, kFightDefend4, "kamikaze defence fights"},
      // 99000 and above: the group cannot hurt the enemy; it keeps fighting (and with no enemy
      // returns to its saved status).
      {kGroupExplore, 99000.0f, false, kGroupExplore, kFightNone, "cannot attack, no enemy"},
      {kGroupExplore, 98999.0f, false, kGroupFleeing, kFightNone, "asks for help: no enemy, nothing"},
      {kGroupDefence, 2.0f, false, kGroupFight, kFightDefend4, "defence fights"},
      {kGroupDefendPoint, 2.0f, false, kGroupFight, kFightDefend4, "a defended point is held"},
      {kGroupBuilding, 2.0f, false, kGroupBuilding, kFightNone, "builders go back to work"},
      {kGroupConvoy, 2.0f, false, kGroupFleeing, kFightNone, "convoys keep fleeing"},
  };
  for (const auto& c : cases) {
    TAIGroup* group = Group(kAi, {Put("tank", kAi, kHomeA, 1)}, kGroupFleeing);
    group->savedStatus = c.saved;
    group->comparison = c.comparison;
    group->enemyGroup = c.withEnemy ? enemy : nullptr;
    TAIGroupList available, busy;
    ai_->HandleFleeing(available, busy, group);
    EXPECT_EQ(group->status, c.status) << c.what;
    EXPECT_EQ(group->fightMode, c.fightMode) << c.what;
  }
  EXPECT_EQ(enemy->status, kEnemyEngaged);
}

TEST_F(AitIslePassTest, FinishedEnemyGroupsAreDroppedAndNoGroupKeepsThem) {
  TAIGroup* own = Group(kAi, {Put("tank", kAi, kHomeA, 1)}, kGroupFight);
  TAIGroup* destroyed = EnemyGroup(kAi, {}, kEnemyDestroyed);
  TAIGroup* alive = EnemyGroup(kAi, {Put("tank", kEnemy, kHomeA, 4)}, kEnemyEngaged);
  own->enemyGroup = destroyed;
  own->moveTargetGroup = destroyed;
  alive->enemyGroup = destroyed;

  ai_->DropFinishedEnemyGroups(kAi);

  ASSERT_EQ(ai_->enemyGroups[kAi].Count(), 1);
  EXPECT_EQ(ai_->enemyGroups[kAi].Get(0), alive);
  EXPECT_EQ(own->enemyGroup, nullptr);
  EXPECT_EQ(own->moveTargetGroup, nullptr);
  EXPECT_EQ(alive->enemyGroup, nullptr);
}

TEST_F(AitIslePassTest, TheFilingSetsDefenceForFightsThatDoNotCallForHelp) {
  TAIGroup* attacking = Group(kAi, {Put("tank", kAi, kHomeA, 1)}, kGroupFight);
  TAIGroup* building = Group(kAi, {Put("tank", kAi, kHomeA, 2)}, kGroupFight);
  attacking->fightMode = kFightAttack2;
  building->fightMode = kFightBuilding;

  ai_->GroupStatusPass(kAi);

  EXPECT_EQ(attacking->fightMode, kFightDefend4);
  EXPECT_EQ(building->fightMode, kFightBuilding);
  const std::string tai = Tai();
  const char* steps[] = {"\n fighting ", " fleeing ", " free ", " joining ", " explore ", " patrol ", " building ",
                         " repair ", " collect ", " convoys ", " free again "};
  size_t at = 0;
  for (const char* step : steps) {
    at = tai.find(step, at);
    EXPECT_NE(at, std::string::npos) << step;
  }
}

TEST_F(AitIslePassTest, AJoinNearItsTargetIsHandledAndTheWalkEnds) {
  TAIGroup* joining = Group(kAi, {Put("tank", kAi, kHomeA, 1)}, kGroupJoin);
  TAIGroup* target = Group(kAi, {Put("tank", kAi, kHomeA, 2)}, kGroupGrowing);
  TAIGroup* far = Group(kAi, {Put("tank", kAi, kHomeB, 7)}, kGroupJoin);
  joining->moveTargetGroup = target;
  joining->savedStatus = kGroupFree;
  far->moveTargetGroup = target;
  // The join may merge the target away: its number is read before.
  const int targetId = target->id;

  ai_->CheckJoining(kAi);

  const std::string tai = Tai();
  EXPECT_NE(tai.find("\n group has target : " + std::to_string(targetId) + "\n group is near target"),
            std::string::npos)
      << tai;
  // The far group is looked at but not near.
  EXPECT_EQ(far->status, kGroupJoin);
}

TEST_F(AitIslePassTest, TwoExplorersNeverTakeTheSameSquare) {
  ai_->squares[kAi][0][0].age = 2;
  ai_->squares[kAi][0][1].age = 5;  // the oldest goes first
  TAIGroup* first = Group(kAi, {Put("plane", kAi, kHomeA, 1)}, kGroupExplore);
  TAIGroup* second = Group(kAi, {Put("plane", kAi, kHomeA, 2)}, kGroupExplore);
  TAIGroup* third = Group(kAi, {Put("plane", kAi, kHomeA, 3)}, kGroupExplore);
  TAIGroup* moving = Group(kAi, {Put("plane", kAi, kHomeA, 4)}, kGroupExplore);
  moving->flags |= TAIGroup::kHasPath;  // has its route: left alone
  ASSERT_EQ(first->kind(), kKindAir);

  ai_->ExploreIsle(kAi);

  EXPECT_NE(ai_->squares[kAi][0][0].flags & TAISquare::kExploreChosen, 0u);
  EXPECT_NE(ai_->squares[kAi][0][1].flags & TAISquare::kExploreChosen, 0u);
  EXPECT_NE(first->flags & TAIGroup::kHasPath, 0u);
  EXPECT_NE(second->flags & TAIGroup::kHasPath, 0u);
  // No square is left for the third.
  EXPECT_EQ(third->flags & TAIGroup::kHasPath, 0u);
  // Squares without a cluster are never chosen.
  EXPECT_EQ(ai_->squares[kAi][1][0].flags & TAISquare::kExploreChosen, 0u);
}

TEST_F(AitIslePassTest, AnExplorerWithoutAUsableCellGetsNoPathAndReleasesTheSquare) {
  // A land square whose tiles (and those of the next cluster, which offset 8 reaches) hold no
  // land for a ground group; the other square is water.
  TAISquare& land = ai_->squares[kAi][0][0];
  TAISquare& water = ai_->squares[kAi][0][1];
  land.flags = (land.flags & ~TAISquare::kClassMask) | (TAISquare::kClassLand << TAISquare::kClassShift);
  water.flags = (water.flags & ~TAISquare::kClassMask) | (TAISquare::kClassWater << TAISquare::kClassShift);
  for (int cx : {kHomeA, kHomeB, kHomeB + 1}) {
    for (int cy : {kRow, kRow + 1}) {
      if (GridCluster* c = grid_->get_cluster_at(cx, cy)) {
        for (TilePassInfo& tile : c->pass_info) tile.flags = 0;
      }
    }
  }
  TAIGroup* group = Group(kAi, {Put("tank", kAi, kHomeA, 1)}, kGroupExplore);
  ASSERT_EQ(group->kind(), kKindGround);

  ai_->ExploreIsle(kAi);

  EXPECT_EQ(group->flags & TAIGroup::kHasPath, 0u);
  EXPECT_EQ(group->path, nullptr);
  EXPECT_EQ(land.flags & TAISquare::kExploreChosen, 0u);
  EXPECT_EQ(water.flags & TAISquare::kExploreChosen, 0u);
}

TEST_F(AitIslePassTest, TheGroupToAttackWeighsItsComparisonAgainstADistance) {
  // The test templates have no attack: every comparison is the "cannot attack" 99000. The rule
  // as it stands then takes the first free group, and any later one whose leader is nearer the
  // enemy's than 99000 (scaled), a comparison weighed against a distance.
  TAIGroup* enemy = EnemyGroup(kAi, {Put("tank", kEnemy, kHomeA, 1)}, kEnemyReleased);
  enemy->flags |= 1u << TAIGroup::kSightShift;  // seen
  TAIGroup* near = Group(kAi, {Put("tank", kAi, kHomeA, 2)}, kGroupFree);
  TAIGroup* nearer = Group(kAi, {Put("tank", kAi, kHomeA, 3)}, kGroupFree);
  TAIGroup* far = Group(kAi, {Put("tank", kAi, kHomeB, 7)}, kGroupFree);  // 896 units: 802816
  TAIGroup* busy = Group(kAi, {Put("tank", kAi, kHomeA, 4)}, kGroupDefence);
  ASSERT_GE(nearer->CompareGroups(enemy), TAIGroup::kCannotAttack);

  EXPECT_EQ(ai_->FindGroupToAttack(kAi, enemy), nearer);
  // Alone, the far group is taken all the same.
  TAIGroupList& groups = ai_->ownGroups[kAi];
  for (TAIGroup* g : {near, nearer}) g->status = kGroupDefence;
  EXPECT_EQ(ai_->FindGroupToAttack(kAi, enemy), far);
  for (TAIGroup* g : {near, nearer}) g->status = kGroupFree;

  ai_->HandleFreeGroups(kAi);

  EXPECT_EQ(nearer->status, kGroupMove);
  EXPECT_EQ(nearer->moveTargetGroup, enemy);
  EXPECT_EQ(nearer->enemyGroup, nullptr);
  EXPECT_EQ(enemy->status, kEnemyEngaged);
  EXPECT_EQ(near->status, kGroupFree);
  EXPECT_EQ(busy->status, kGroupDefence);
  EXPECT_EQ(groups.Count(), 4);
  // An engaged enemy group is not answered twice.
  ai_->HandleFreeGroups(kAi);
  EXPECT_EQ(near->status, kGroupFree);
}

// A group whose move an enemy interrupted waits while it fights or is repaired; free again, it
// plans its route to what it was going to and moves on, or, with that gone, ends the move as a
// cancelled one; a group given other work meanwhile keeps that work.
TEST_F(AitIslePassTest, AnInterruptedMoveGoesOnOnceTheGroupIsFreeOrIsGivenUp) {
  Entity* building = Put("powerplant", kEnemy, kHomeB, 6);
  TAIGroup* waiting = Group(kAi, {Put("tank", kAi, kHomeB, 7)}, kGroupDefence);
  const struct {
    const char* what;
    uint8_t status;
    bool targetAlive;
    bool toGroup;
    uint8_t after;
    bool flagKept;
  } cases[] = {
      {"fighting", kGroupFight, true, false, kGroupFight, true},
      {"damaged", kGroupDamaged, true, false, kGroupDamaged, true},
      {"free, to its building", kGroupFree, true, false, kGroupMove, false},
      {"free, to its group", kGroupNewFree, true, true, kGroupMove, false},
      {"free, the building gone", kGroupFree, false, false, kGroupFree, false},
      {"exploring meanwhile", kGroupExplore, true, false, kGroupExplore, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TAIGroup* group = Group(kAi, {Put("tank", kAi, kHomeA, 1)}, c.status);
    if (c.toGroup) {
      group->moveTargetGroup = waiting;
      waiting->flags |= TAIGroup::kChosenAsTarget;
    } else {
      group->targetEntity = c.targetAlive ? building->Id() : 0x10007fffu;
    }
    group->flags |= TAIGroup::kMoveInterrupted;

    ai_->ResumeInterruptedMove(group);

    EXPECT_EQ(group->status, c.after);
    EXPECT_EQ((group->flags & TAIGroup::kMoveInterrupted) != 0, c.flagKept);
    const bool goesOn = c.after == kGroupMove;
    EXPECT_EQ(group->path != nullptr, goesOn);
    EXPECT_EQ((group->flags & TAIGroup::kHasPath) != 0, goesOn);
    if (c.toGroup) {
      EXPECT_EQ(group->moveTargetGroup, waiting);
      EXPECT_NE(waiting->flags & TAIGroup::kChosenAsTarget, 0u);
    } else if (c.targetAlive) {
      EXPECT_EQ(group->targetEntity, building->Id());
    } else {
      EXPECT_EQ(group->targetEntity, 0u);
    }
    ai_->DeleteGroupObject(group);
  }
}

TEST_F(AitIslePassTest, OrderedInsertionPutsGroupsWithSquaresByClass) {
  TAISquare& water = ai_->squares[kAi][1][0];
  TAISquare& land = ai_->squares[kAi][1][1];
  water.flags = (water.flags & ~TAISquare::kKindMask) | 1u;
  land.flags = (land.flags & ~TAISquare::kKindMask) | 3u;
  auto make = [&](TAISquare* square) {
    TAIGroup* g = ai_->NewGroup(&ai_->ownGroups[kAi], 0);
    g->square = square;
    return g;
  };
  TAIGroup* first = make(&land);
  TAIGroup* lower = make(&water);
  TAIGroup* none = make(nullptr);
  TAIGroupList list;
  list.InsertOrdered(first);
  list.InsertOrdered(lower);  // the first entry has a square: before it
  EXPECT_EQ(list.Get(0), lower);
  list.InsertOrdered(none);  // no square: last
  EXPECT_EQ(list.Get(2), none);

  TAIGroupList noSquareFirst;
  noSquareFirst.InsertOrdered(none);
  noSquareFirst.InsertOrdered(lower);  // the first entry has none: last
  EXPECT_EQ(noSquareFirst.Get(1), lower);
  for (TAIGroup* g : {first, lower, none}) ai_->DeleteGroupObject(g);
}

// The real machine after the turn start: an exploring group that got no route ends its work and
// the turn ends (after the turn's minimal time) within the frame budget.
class AitIslePassTurnTest : public AiWorldTest {
 protected:
  void SetUp() override {
    AiWorldTest::SetUp();
    // The world's reset stopped the game clock that the fake clock had started.
    GetFrameState().StartGameClock(0.0f);
    SetGameTime(0.0f);
  }
};

TEST_F(AitIslePassTurnTest, AnExplorerWithoutARouteLetsTheTurnEnd) {
  const std::vector<std::string> land(8, "........");
  datakit::Archipelago a;
  ASSERT_TRUE(a.Add(16, 20, 0, land));
  ASSERT_TRUE(a.Add(20, 20, 1, land));
  Grid& grid = LoadArchipelago(a);
  GameStateStruct& game = GetGameState();
  game.allianceWithTurn = 1;
  AIT& ai = Ai(1);
  ai.SetPlayerIndex(1);
  for (int isle = 0; isle < kIsleCount; ++isle) ai.isleStatus[isle] = isle == 1 ? kIsleWorked : kIsleNoCluster;
  TAISquare& square = ai.squares[1][0][0];
  square.cluster = grid.get_cluster_at(20, 20);
  square.clusterX = 20;
  square.clusterY = 20;
  square.flags |= TAISquare::kClassLand << TAISquare::kClassShift;
  for (TilePassInfo& tile : square.cluster->pass_info) tile.flags = 0;  // no land for a ground group
  Entity* tank = PlaceOnTile("nashorn", 1, 20 * 8 + 2, 20 * 8 + 2);
  ASSERT_NE(tank, nullptr);
  TAIGroup* group = ai.NewGroup(&ai.ownGroups[1], 0);
  auto units = std::make_unique<TAIUnitList>();
  units->add(tank);
  group->SetUnits(std::move(units), kGroupExplore);
  group->UpdateKind();
  ai.ownGroups[1].Add(group);

  ai.NewGroupCommand();
  ai.runFlag = 1;
  EXPECT_EQ(group->flags & TAIGroup::kHasPath, 0u);
  EXPECT_EQ(square.flags & TAISquare::kExploreChosen, 0u);

  // Not before the turn's 16 game seconds (frames of 20 ms).
  EXPECT_GE(RunFrames(ai, 5000), 800);
  EXPECT_EQ(trace_.Of("endturn").size(), 1u);
  EXPECT_EQ(ai.workState, 0);
}

}  // namespace
}  // namespace kvz::test
