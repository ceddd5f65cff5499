// A computer player's groups on their way: the movement step paced by the slowest member, the
// arrival by status (fights, merges, the enemy group checked against the AI's lists), cancelling
// a move, the repair order of a damaged group, and the terrain tests by group kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ai/ait.h"
#include "ai/tai_group.h"
#include "entities/entity_pass.h"
#include "entities/entity_state.h"
#include "entities/entity_world.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "support/log_capture.h"
#include "units/move_path.h"
#include "world/grid_fixture.h"

namespace kvz {
namespace {

constexpr int kPlayer = 1;
// World positions on multiples of 8 turn into whole grid points.
constexpr int32_t kX = 800;
constexpr int32_t kZ = 1600;

int32_t GridOf(int32_t world) { return (world + 65536) / 8; }

bool Has(const std::string& log, const std::string& line) { return log.find(line) != std::string::npos; }

// The group's player with an AI of its own, units of a few kinds placed by hand, and groups made
// by that AI in its lists.
class GroupMovementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGameConstants();
    test::EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
    test::EntityWorld::Template("ant", "UnitAnt", kCategoryUnit);
    test::EntityWorld::Template("spider", "UnitSpider", kCategoryUnit);
    UnitTemplate* plane = test::EntityWorld::Template("plane", "UnitVulture", kCategoryUnit);
    plane->unitType = kAirUnit;
    plane->movementKind = 0;
    UnitTemplate* ship = test::EntityWorld::Template("ship", "UnitOrca", kCategoryUnit);
    ship->unitType = kWaterUnit;
    ship->movementKind = 5;
    test::EntityWorld::Template("harbour", "BHarbor", kCategoryBuilding);
    record_ = GetGameState().Player(kPlayer);
    ASSERT_NE(record_, nullptr);
    previousAi_ = record_->tacticalAi;
    record_->tacticalAi = &ai_;
    ai_.SetPlayerIndex(kPlayer);
  }
  void TearDown() override {
    ai_.Reset();
    record_->tacticalAi = previousAi_;
  }

  // A unit of the player at a world position with `moves` steps left (action points), plenty
  // of energy, full health.
  Entity* Unit(const char* templ, int32_t x, int32_t z, int32_t moves = 100, int player = kPlayer) {
    Entity* e = test::EntityWorld::Spawn(templ, player, x, z);
    EXPECT_NE(e, nullptr);
    if (e == nullptr) return nullptr;
    EntityState& s = *e->state;
    s.position[0] = x;
    s.position[1] = 40;
    s.position[2] = z;
    s.actionPoints = moves;
    s.maxActionPoints = moves;
    s.actionPointsPerMove = 1;
    s.energy = s.maxEnergy = 10000;
    s.energyPerMove = 1;
    s.health = s.maxHealth = 100;
    return e;
  }

  // An own group of the AI on isle 0, with its members.
  TAIGroup* Group(uint8_t status, std::initializer_list<Entity*> members, int isle = 0) {
    TAIGroup* g = ai_.NewGroup(&ai_.ownGroups[isle], 0);
    ai_.ownGroups[isle].Add(g);
    for (Entity* e : members) g->AddUnit(e);
    g->UpdateKind();
    g->status = status;
    return g;
  }

  // A route through grid points.
  static std::unique_ptr<MovePath> Route(const std::vector<std::pair<int32_t, int32_t>>& points) {
    auto path = std::make_unique<MovePath>(static_cast<int32_t>(points.size()));
    for (size_t i = 0; i < points.size(); ++i) {
      path->GetPoint(static_cast<int32_t>(i))->x = points[i].first;
      path->GetPoint(static_cast<int32_t>(i))->y = points[i].second;
    }
    return path;
  }

  test::EntityWorld world_;
  AIT ai_;
  PlayerRecord* record_ = nullptr;
  AIT* previousAi_ = nullptr;
};

// ------------------------------------------------------------------ movement step

TEST_F(GroupMovementTest, TheSlowestMemberSetsTheStepReachAndTheStepsGoal) {
  // Route points east of the slowest member, in grid units: on it, 1, 2, 20 and 100 away.
  const std::vector<int32_t> offsets = {0, 1, 2, 20, 100};
  const struct {
    int32_t slowMoves, otherMoves;
    int32_t slowEnergy;  // energy for energy-per-move 5; 0 leaves it plentiful
    int32_t stepReach;
    int32_t lastWalked;  // the last index the walk passed to
    int32_t stepX;       // the step's x in world units
  } cases[] = {
      {7, 50, 0, 0, 1, 7},          // 7 moves: reach 7, (7 / 8)^2 = 0: only the point it stands on
      {8, 50, 0, 1, 2, 8},          // 8 moves: (8 / 8)^2 = 1
      {50, 7, 0, 0, 0, 7},          // the other member, 40 units back, is the slower one
      {200, 300, 0, 256, 3, 135},   // the placement step 3 x 45 = 135 caps the reach: 16^2
      {100, 100, 35, 0, 1, 7},      // 35 energy at 5 a move: 7 moves
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.slowMoves << " / " << c.otherMoves);
    test::LogCapture log;
    Entity* slow = Unit("ant", kX, kZ, c.slowMoves);
    if (c.slowEnergy != 0) {
      slow->state->energy = c.slowEnergy;
      slow->state->energyPerMove = 5;
    }
    Entity* other = Unit("tank", kX - 40, kZ, c.otherMoves);
    TAIGroup* g = Group(kGroupExplore, {slow, other});
    std::vector<std::pair<int32_t, int32_t>> points;
    for (int32_t d : offsets) points.emplace_back(GridOf(kX) + d, GridOf(kZ));
    g->path = Route(points);

    EXPECT_EQ(g->PlanMovement(), TAIGroup::kMoveStepState);
    EXPECT_EQ(g->stepReach, c.stepReach);
    ASSERT_NE(g->path, nullptr);
    const std::string tai = log.Read("tai.log");
    const Entity* pacer = c.otherMoves < c.slowMoves ? other : slow;
    EXPECT_TRUE(Has(tai, std::string("\n The slowest unit in player group : ") + pacer->TemplateName() +
                             " minimal point : 0"))
        << tai;
    for (int32_t i = 1; i < 5; ++i) {
      EXPECT_EQ(Has(tai, "\n path point : x : " + std::to_string(i) + " count = 5"), i <= c.lastWalked) << i;
    }
    EXPECT_TRUE(Has(tai, "\n Group movement x = " + std::to_string(c.stepX) + " y = 0")) << tai;
    // The members move nearest to the goal first.
    ASSERT_EQ(g->ownUnits->count(), 2);
    EXPECT_EQ(g->ownUnits->get(0), slow);
    EXPECT_EQ(g->ownUnits->get(1), other);
    EXPECT_LT(g->ownUnits->get_value(0), g->ownUnits->get_value(1));
    ai_.Reset();
  }
}

TEST_F(GroupMovementTest, AGroupNearTheRoutesEndArrivesWithPointsLeft) {
  // Within trunc(0.65 x the squared reach of its kind) of the last point: ground 6500, air
  // 58500, water 131625.
  const struct {
    const char* templ;
    int32_t dx;  // world units to the last point
    bool arrives;
  } cases[] = {
      {"tank", 80, true},  {"tank", 88, false},   // 6400 / 7744
      {"plane", 240, true}, {"plane", 248, false},  // 57600 / 61504
      {"ship", 360, true}, {"ship", 368, false},   // 129600 / 135424
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.templ << " " << c.dx);
    TAIGroup* g = Group(kGroupExplore, {Unit(c.templ, kX, kZ)});
    const int32_t gx = GridOf(kX);
    g->path = Route({{gx, GridOf(kZ)}, {gx + c.dx / 16, GridOf(kZ)}, {gx + c.dx / 8, GridOf(kZ)}});
    EXPECT_EQ(g->PlanMovement(), c.arrives ? TAIGroup::kMoveOverState : TAIGroup::kMoveStepState);
    EXPECT_EQ(g->path == nullptr, c.arrives);
    ai_.Reset();
  }
}

TEST_F(GroupMovementTest, NoRouteNoPointsLeftOrNoMemberEndTheMovement) {
  TAIGroup* g = Group(kGroupExplore, {Unit("tank", kX, kZ)});
  EXPECT_EQ(g->PlanMovement(), TAIGroup::kMoveOverState);

  g->path = Route({{1, 1}, {2000, 2000}});
  g->pathIndex = 1;
  EXPECT_EQ(g->PlanMovement(), TAIGroup::kMoveOverState);
  EXPECT_EQ(g->path, nullptr);

  TAIGroup* empty = Group(kGroupExplore, {});
  empty->path = Route({{1, 1}, {2000, 2000}});
  EXPECT_EQ(empty->PlanMovement(), TAIGroup::kMoveOverState);
}

TEST_F(GroupMovementTest, AGroupNearItsTargetEntityEndsItsMovement) {
  // The members' mean position within the squared reach of the target, or for an enemy's
  // entity within 0.65 of it plus the members' mean range squared.
  Entity* a = Unit("tank", kX, kZ);
  Entity* b = Unit("tank", kX + 40, kZ);
  TAIGroup* g = Group(kGroupMove, {a, b});
  Entity* own = Unit("tank", kX + 20 + 96, kZ);  // 96 from the mean: 9216 < 10000
  g->targetEntity = own->Id();
  g->path = Route({{GridOf(kX), GridOf(kZ)}, {GridOf(kX) + 1000, GridOf(kZ)}});
  EXPECT_EQ(g->PlanMovement(), TAIGroup::kMoveOverState);

  Entity* far = Unit("tank", kX + 20 + 104, kZ);  // 10816
  g->targetEntity = far->Id();
  g->path = Route({{GridOf(kX), GridOf(kZ)}, {GridOf(kX) + 1000, GridOf(kZ)}});
  EXPECT_EQ(g->PlanMovement(), TAIGroup::kMoveStepState);
}

// ------------------------------------------------------------------ arrival

TEST_F(GroupMovementTest, JoiningGroupsMergeOnlyWithLeadersWithin90Units) {
  const struct {
    int32_t apart;
    bool merge;
  } cases[] = {{89, true}, {95, false}};  // 7921 / 9025 against 8100
  for (const auto& c : cases) {
    SCOPED_TRACE(c.apart);
    test::LogCapture log;
    Entity* mine = Unit("tank", kX, kZ);
    Entity* theirs = Unit("tank", kX + c.apart, kZ);
    TAIGroup* joining = Group(kGroupJoin, {mine});
    joining->savedStatus = kGroupExplore;
    TAIGroup* target = Group(kGroupFree, {theirs});
    joining->moveTargetGroup = target;
    joining->path = Route({{1, 1}, {2, 2}});
    joining->flags |= TAIGroup::kHasPath;
    // A third group on its way to the target loses it once the target is merged away.
    TAIGroup* follower = Group(kGroupMove, {Unit("tank", kX - 500, kZ)});
    follower->moveTargetGroup = target;

    joining->JoinEnemyGroups();
    EXPECT_EQ(joining->status, kGroupExplore);
    EXPECT_EQ(joining->moveTargetGroup, nullptr);
    EXPECT_EQ(joining->path, nullptr);
    EXPECT_EQ(joining->flags & TAIGroup::kHasPath, 0u);
    EXPECT_EQ(joining->GetUnitCount(), c.merge ? 2 : 1);
    EXPECT_EQ(ai_.ownGroups[0].count(), c.merge ? 2 : 3);
    EXPECT_EQ(theirs->state->tacticalAiGroups[kPlayer], c.merge ? joining : target);
    if (c.merge) {
      EXPECT_EQ(follower->moveTargetGroup, nullptr);
    } else {
      EXPECT_EQ(follower->moveTargetGroup, target);
    }
    const std::string tai = log.Read("tai.log");
    EXPECT_EQ(Has(tai, " groups " + std::to_string(joining->id) + " and "), c.merge) << tai;
    ai_.Reset();
  }
}

TEST_F(GroupMovementTest, AMergedEnemyGroupMustBeInTheAIsEnemyLists) {
  for (const bool listed : {false, true}) {
    SCOPED_TRACE(listed);
    test::LogCapture log;
    TAIGroup* joining = Group(kGroupJoin, {Unit("tank", kX, kZ)});
    TAIGroup* target = Group(kGroupFree, {Unit("tank", kX + 50, kZ)});
    joining->moveTargetGroup = target;
    // An enemy group without members: far from every leader.
    auto unlisted = std::make_unique<TAIGroup>(kPlayer, nullptr, 0);
    TAIGroup* enemy = unlisted.get();
    if (listed) {
      enemy = ai_.NewGroup(&ai_.enemyGroups[3], 0);
      ai_.enemyGroups[3].Add(enemy);
    }
    enemy->status = kEnemyEngaged;
    target->enemyGroup = enemy;

    joining->JoinEnemyGroups();
    EXPECT_EQ(joining->GetUnitCount(), 2);
    EXPECT_EQ(joining->enemyGroup, nullptr);
    const std::string tai = log.Read("tai.log");
    EXPECT_TRUE(Has(tai, "\n Enemy group = " + std::to_string(enemy->id))) << tai;
    EXPECT_EQ(Has(tai, "\n ERROR : Unexists enemy group === > Giving enemy group to 0"), !listed) << tai;
    if (listed) {
      // No route to a group without members: the group is free and the enemy released.
      EXPECT_EQ(joining->status, kGroupFree);
      EXPECT_EQ(enemy->status, kEnemyReleased);
    } else {
      EXPECT_EQ(enemy->status, kEnemyEngaged);
    }
    ai_.Reset();
  }
}

TEST_F(GroupMovementTest, AMoveEndsByWhatItWasAimedAt) {
  Entity* enemyUnit = Unit("tank", kX + 500, kZ, 100, 0);
  Entity* ownUnit = Unit("tank", kX + 60, kZ);
  const struct {
    const char* name;
    bool hasTargetGroup;
    uint8_t targetStatus;
    EntityID targetEntity;
    uint8_t status, savedStatus;
    uint8_t fightMode;
    uint8_t targetStatusAfter;
  } cases[] = {
      // An own group as target: back to the saved status.
      {"own group", true, kGroupFree, 0, kGroupExplore, 0, 0, kGroupFree},
      // An enemy group that got away: released.
      {"enemy away", true, kEnemyEngaged, 0, kGroupPatrol, 0, 0, kEnemyReleased},
      // An enemy's entity: fight it as a building.
      {"hostile entity", false, 0, enemyUnit->Id(), kGroupFight, kGroupPatrol, kFightBuilding, 0},
      // An own entity, or one that is gone: back to the saved status, the target forgotten.
      {"own entity", false, 0, ownUnit->Id(), kGroupPatrol, 0, 0, 0},
      {"gone entity", false, 0, 0x10000999, kGroupPatrol, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TAIGroup* g = Group(kGroupMove, {Unit("tank", kX, kZ)});
    g->savedStatus = kGroupPatrol;
    g->flags |= TAIGroup::kHasPath;
    g->targetEntity = c.targetEntity;
    TAIGroup* target = nullptr;
    if (c.hasTargetGroup) {
      target = Group(c.targetStatus, {Unit("tank", kX + 400, kZ, 100, 0)}, 2);
      g->moveTargetGroup = target;
      g->savedStatus = c.status;
    }
    g->JoinEnemyGroups();
    EXPECT_EQ(g->status, c.status);
    EXPECT_EQ(g->savedStatus, c.savedStatus);
    EXPECT_EQ(g->fightMode, c.fightMode);
    EXPECT_EQ(g->moveTargetGroup, nullptr);
    EXPECT_EQ(g->flags & TAIGroup::kHasPath, 0u);
    if (target != nullptr) {
      EXPECT_EQ(target->status, c.targetStatusAfter);
    }
    if (c.status != kGroupFight) {
      EXPECT_EQ(g->targetEntity, 0);
    }
    ai_.Reset();
  }
}

TEST_F(GroupMovementTest, AConvoyLoadsWhenItsTargetIsWithinReach) {
  TAIGroup* g = Group(kGroupConvoy, {Unit("ship", kX, kZ)});
  Entity* near = Unit("tank", kX + 400, kZ);  // 160000 < 202500
  Entity* far = Unit("tank", kX + 460, kZ);   // 211600
  g->targetEntity = near->Id();
  g->JoinEnemyGroups();
  EXPECT_EQ(g->loadingFlag, 1);
  g->targetEntity = far->Id();
  g->JoinEnemyGroups();
  EXPECT_EQ(g->loadingFlag, 0);
  g->loadingFlag = 1;
  g->targetEntity = 0x10000999;  // gone
  g->JoinEnemyGroups();
  EXPECT_EQ(g->loadingFlag, 0);
  EXPECT_EQ(g->targetEntity, 0);
}

// ------------------------------------------------------------------ cancelling

TEST_F(GroupMovementTest, CancellingAMoveReleasesItsTarget) {
  const struct {
    const char* name;
    uint8_t status;
    uint8_t targetStatus;
    uint8_t targetStatusAfter;
    bool targetKeepsChosenBit;
  } cases[] = {
      {"move to own", kGroupMove, kGroupFree, kGroupFree, false},
      {"move to enemy", kGroupMove, kEnemyEngaged, kEnemyReleased, true},
      {"move to mover", kGroupMove, kGroupMove, kGroupMove, true},
      {"join", kGroupJoin, kGroupJoin, kGroupExplore, false},  // the target returns to its saved status
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::LogCapture log;
    TAIGroup* g = Group(c.status, {Unit("tank", kX, kZ)});
    g->savedStatus = kGroupExplore;
    g->path = Route({{1, 1}, {2, 2}});
    g->flags |= TAIGroup::kHasPath;
    TAIGroup* t = Group(c.targetStatus, {Unit("tank", kX + 300, kZ)});
    t->savedStatus = kGroupExplore;
    t->flags |= TAIGroup::kChosenAsTarget;
    g->moveTargetGroup = t;

    g->CancelMove();
    EXPECT_EQ(g->status, kGroupExplore);
    EXPECT_EQ(g->savedStatus, 0);
    EXPECT_EQ(g->path, nullptr);
    EXPECT_EQ(g->flags & TAIGroup::kHasPath, 0u);
    EXPECT_EQ(t->status, c.targetStatusAfter);
    EXPECT_EQ((t->flags & TAIGroup::kChosenAsTarget) != 0, c.targetKeepsChosenBit);
    EXPECT_EQ(Has(log.Read("tai.log"), " it's origin target"), c.targetStatus >= 30);
    ai_.Reset();
  }
}

TEST_F(GroupMovementTest, ARepairTripCancelledFreesTheDamagedGroup) {
  TAIGroup* repairer = Group(kGroupRepair, {Unit("ant", kX, kZ)});
  repairer->flags |= TAIGroup::kHasPath | TAIGroup::kToRepairer;
  repairer->path = Route({{1, 1}, {2, 2}});
  TAIGroup* damaged = Group(kGroupDamaged, {Unit("tank", kX + 300, kZ)});
  damaged->flags |= TAIGroup::kRepairEngaged | TAIGroup::kHasPath;
  damaged->repairPartner = repairer->GetUnit(0)->Id();
  damaged->path = Route({{1, 1}, {2, 2}});
  repairer->moveTargetGroup = damaged;

  repairer->CancelMove();
  EXPECT_EQ(repairer->status, kGroupRepair);
  EXPECT_EQ(repairer->path, nullptr);
  EXPECT_EQ(repairer->flags & (TAIGroup::kHasPath | TAIGroup::kToRepairer), 0u);
  EXPECT_EQ(damaged->flags & (TAIGroup::kHasPath | TAIGroup::kRepairEngaged), 0u);
  EXPECT_EQ(damaged->repairPartner, 0);
  EXPECT_EQ(damaged->path, nullptr);
}

TEST_F(GroupMovementTest, DroppingAnEnemyMoveTargetKeepsTheSavedStatus) {
  TAIGroup* g = Group(kGroupMove, {Unit("tank", kX, kZ)});
  g->savedStatus = kGroupPatrol;
  TAIGroup* own = Group(kGroupFree, {Unit("tank", kX + 100, kZ)});
  g->moveTargetGroup = own;
  g->path = Route({{1, 1}, {2, 2}});
  g->DropEnemyMoveTarget();
  EXPECT_EQ(g->moveTargetGroup, own);
  EXPECT_NE(g->path, nullptr);

  TAIGroup* enemy = Group(kEnemyEngaged, {Unit("tank", kX + 200, kZ, 100, 0)}, 2);
  g->moveTargetGroup = enemy;
  g->DropEnemyMoveTarget();
  EXPECT_EQ(g->moveTargetGroup, nullptr);
  EXPECT_EQ(g->status, kGroupPatrol);
  EXPECT_EQ(g->savedStatus, kGroupPatrol);
  EXPECT_EQ(g->path, nullptr);
}

// ------------------------------------------------------------------ repair order

class RepairOrderTest : public GroupMovementTest {
 protected:
  // A damaged group of two tanks: `first` 10 units from the provider's place, `second` 20 (but
  // listed first); the provider at (kX, kZ), a member of the group when it is a unit.
  void Build(const char* provider) {
    second_ = Unit("tank", kX + 20, kZ);
    first_ = Unit("tank", kX + 10, kZ);
    provider_ = Unit(provider, kX, kZ);
    const bool member = provider_->Category() == kCategoryUnit;
    group_ = member ? Group(kGroupDamaged, {second_, first_, provider_}) : Group(kGroupDamaged, {second_, first_});
    group_->repairPartner = provider_->Id();
    provider_->state->maxEnergy = 1000;
    provider_->state->energy = 900;
    // First: 600 energy and 40 health missing; second: 400 energy and 10 health.
    first_->state->maxEnergy = 1000;
    first_->state->energy = 400;
    first_->state->health = 60;
    second_->state->maxEnergy = 500;
    second_->state->energy = 100;
    second_->state->maxHealth = 200;
    second_->state->health = 190;
  }

  std::vector<std::pair<Entity*, int32_t>> Order() const {
    std::vector<std::pair<Entity*, int32_t>> out;
    for (uint16_t i = 0; i < group_->ownUnits->count(); ++i) {
      out.emplace_back(group_->ownUnits->get(i), group_->ownUnits->get_value(i));
    }
    return out;
  }

  Entity* first_ = nullptr;
  Entity* second_ = nullptr;
  Entity* provider_ = nullptr;
  TAIGroup* group_ = nullptr;
};

TEST_F(RepairOrderTest, EachMemberGetsItsShareOfWhatTheProviderCanSpare) {
  EXPECT_EQ(Ant_RepairEnergyPerHealthPoint, 25);
  // The provider can spare 900 - 1000 / 4 = 650.
  const float antShare = 650.0f / (600 + 40 * 25 + 400 + 10 * 25);
  const float spiderShare = 650.0f / (600 + 400);
  const struct {
    const char* provider;
    int32_t firstValue, secondValue;
    bool providerListed;
  } cases[] = {
      {"ant", static_cast<int32_t>(antShare * (600 + 40 * 25)), static_cast<int32_t>(antShare * (400 + 10 * 25)), true},
      {"spider", static_cast<int32_t>(spiderShare * 600), static_cast<int32_t>(spiderShare * 400), true},
      {"harbour", 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.provider);
    test::LogCapture log;
    Build(c.provider);
    EXPECT_EQ(group_->BuildRepairOrder(), 1);
    std::vector<std::pair<Entity*, int32_t>> expected = {{first_, c.firstValue}, {second_, c.secondValue}};
    if (c.providerListed) expected.emplace_back(provider_, -1);
    EXPECT_EQ(Order(), expected);
    EXPECT_NE(group_->flags & TAIGroup::kRepairOrderBuilt, 0u);
    const std::string tai = log.Read("tai.log");
    EXPECT_TRUE(Has(tai, "\n\t\tOrder list for damaged group : \n\t\t\ttank --> " + std::to_string(c.firstValue) + " ")) << tai;

    // Built once: a second call answers 1 and leaves the list as it is.
    group_->ownUnits->set_value(0, 12345);
    first_->state->health = 10;
    EXPECT_EQ(group_->BuildRepairOrder(), 1);
    EXPECT_EQ(group_->ownUnits->get_value(0), 12345);
    ai_.Reset();
  }
}

TEST_F(RepairOrderTest, AProviderWithoutEnergyOrOfAnotherKindBuildsNoOrder) {
  Build("ant");
  provider_->state->energy = 300;  // 0.3 of its maximum
  EXPECT_EQ(group_->BuildRepairOrder(), 0);
  provider_->state->energy = 301;
  EXPECT_EQ(group_->BuildRepairOrder(), 1);
  ai_.Reset();

  Build("tank");
  EXPECT_EQ(group_->BuildRepairOrder(), 0);
  EXPECT_EQ(group_->flags & TAIGroup::kRepairOrderBuilt, 0u);

  group_->repairPartner = 0x10000999;  // gone
  EXPECT_EQ(group_->BuildRepairOrder(), 0);
}

TEST_F(RepairOrderTest, AProviderOutOfReachIsAskedAgainUntilTheOrderIsBuilt) {
  Build("ant");
  // 100 units is the ground reach: 105 from the first member is out of it.
  provider_->state->position[0] = kX + 20 + 105;
  EXPECT_EQ(group_->BuildRepairOrder(), 3);
  EXPECT_EQ(group_->flags & TAIGroup::kRepairOrderBuilt, 0u);
  EXPECT_EQ(group_->BuildRepairOrder(), 3);
  provider_->state->position[0] = kX;
  EXPECT_EQ(group_->BuildRepairOrder(), 1);
  ASSERT_EQ(group_->ownUnits->count(), 3);
  EXPECT_EQ(group_->ownUnits->get(0), first_);
  EXPECT_GT(group_->ownUnits->get_value(0), 0);
}

TEST_F(RepairOrderTest, AGroupThatNeedsNothingGetsTheWholeShare) {
  Build("ant");
  for (Entity* e : {first_, second_}) {
    e->state->energy = e->state->maxEnergy;
    e->state->health = e->state->maxHealth;
  }
  EXPECT_EQ(group_->BuildRepairOrder(), 1);
  EXPECT_EQ(Order(), (std::vector<std::pair<Entity*, int32_t>>{{first_, 0}, {second_, 0}, {provider_, -1}}));
}

TEST_F(RepairOrderTest, ReleasingTheRepairerFreesItsGroup) {
  Build("tank");
  TAIGroup* repairers = Group(kGroupRepair, {Unit("ant", kX + 30, kZ)});
  repairers->flags |= TAIGroup::kToRepairer | TAIGroup::kHasPath;
  group_->repairPartner = repairers->GetUnit(0)->Id();
  group_->savedStatus = kGroupPatrol;
  group_->flags |= TAIGroup::kRepairEngaged | TAIGroup::kRepairOrderBuilt;

  group_->ReleaseRepairTarget();
  EXPECT_EQ(group_->repairPartner, 0);
  EXPECT_EQ(group_->status, kGroupPatrol);
  EXPECT_EQ(group_->flags & (TAIGroup::kRepairEngaged | TAIGroup::kRepairOrderBuilt), 0u);
  EXPECT_EQ(repairers->flags & (TAIGroup::kToRepairer | TAIGroup::kHasPath), 0u);

  // A repairing convoy goes back to its convoy work when its visit ends.
  repairers->flags |= TAIGroup::kToRepairer | TAIGroup::kHasPath;
  repairers->savedStatus = kGroupConvoy;
  repairers->EndRepairVisit();
  EXPECT_EQ(repairers->status, kGroupConvoy);
  EXPECT_EQ(repairers->flags & (TAIGroup::kToRepairer | TAIGroup::kHasPath), 0u);
}

// ------------------------------------------------------------------ lifetimes

// A join, the death of members on both sides and the deletion of the enemy group, in every
// order: no group keeps a reference to a deleted group, and no unit's slot names one (the
// sanitizer build reports any use of a deleted group).
TEST_F(GroupMovementTest, JoiningWhileMembersDieLeavesNoReferenceToADeletedGroup) {
  enum Event { kJoin, kLeaderDies, kTargetMemberDies, kEnemyDies, kEnemyDeleted };
  std::vector<int> order = {kJoin, kLeaderDies, kTargetMemberDies, kEnemyDies, kEnemyDeleted};
  int orders = 0;
  do {
    // The enemy group's members die before it is deleted.
    if (std::find(order.begin(), order.end(), kEnemyDies) > std::find(order.begin(), order.end(), kEnemyDeleted)) {
      continue;
    }
    ++orders;
    std::string trace;
    for (int e : order) trace += std::to_string(e);
    SCOPED_TRACE(trace);
    std::vector<Entity*> alive;
    auto unit = [&](int32_t x, int player) {
      alive.push_back(Unit("tank", x, kZ, 100, player));
      return alive.back();
    };
    auto kill = [&](Entity* e) {
      e->Destroy(-1.0f);
      alive.erase(std::remove(alive.begin(), alive.end(), e), alive.end());
      RemoveEntityFromPlayer(e);
      DestroyEntityObject(e);
    };
    Entity* leader = unit(kX, kPlayer);
    TAIGroup* joining = Group(kGroupJoin, {leader, unit(kX + 10, kPlayer)});
    joining->savedStatus = kGroupExplore;
    Entity* targetMember = unit(kX + 50, kPlayer);
    TAIGroup* target = Group(kGroupFree, {targetMember, unit(kX + 60, kPlayer)});
    joining->moveTargetGroup = target;
    target->flags |= TAIGroup::kChosenAsTarget;
    TAIGroup* enemy = ai_.NewGroup(&ai_.enemyGroups[2], 0);
    ai_.enemyGroups[2].Add(enemy);
    std::vector<Entity*> enemies = {unit(kX + 100, 0), unit(kX + 110, 0)};
    for (Entity* e : enemies) enemy->AddUnit(e);
    enemy->UpdateKind();
    enemy->status = kEnemyEngaged;
    target->enemyGroup = enemy;
    enemy->attackerGroup = target;  // as a hit on the target's members would record it

    for (int event : order) {
      switch (event) {
        case kJoin:
          joining->JoinEnemyGroups();
          break;
        case kLeaderDies:
          kill(leader);
          break;
        case kTargetMemberDies:
          kill(targetMember);
          break;
        case kEnemyDies:
          for (Entity* e : enemies) kill(e);
          EXPECT_EQ(enemy->status, kEnemyDestroyed);
          break;
        case kEnemyDeleted:
          ai_.DeleteGroupObject(enemy);
          enemy = nullptr;
          break;
      }
      // Every reference points at a group the AI still lists.
      std::vector<const TAIGroup*> listed;
      for (int isle = 0; isle < kIsleCount; ++isle) {
        for (TAIGroupList* list : {&ai_.ownGroups[isle], &ai_.enemyGroups[isle]}) {
          for (uint16_t i = 0; i < list->count(); ++i) listed.push_back(list->Get(i));
        }
      }
      auto known = [&](const TAIGroup* g) {
        return g == nullptr || std::find(listed.begin(), listed.end(), g) != listed.end();
      };
      for (const TAIGroup* g : listed) {
        EXPECT_TRUE(known(g->enemyGroup) && known(g->attackerGroup) && known(g->moveTargetGroup) &&
                    known(g->linkedGroup))
            << "group " << g->id << " after event " << event;
        // A destroyed enemy group is not released: the turn level still has to drop it.
        if (!g->IsOwn() && g->GetUnitCount() == 0) {
          EXPECT_EQ(g->status, kEnemyDestroyed);
        }
      }
      for (Entity* e : alive) {
        const TAIGroup* slot = e->state->tacticalAiGroups[kPlayer];
        EXPECT_TRUE(known(slot)) << "after event " << event;
        if (slot != nullptr) {
          EXPECT_TRUE(slot->units->contains(e));
        }
      }
    }
    // The leaders are always near enough: the target was merged into the joining group.
    EXPECT_EQ(ai_.ownGroups[0].count(), 1);
    EXPECT_EQ(joining->GetUnitCount(), 2);
    ai_.Reset();
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_EQ(orders, 60);
}

// ------------------------------------------------------------------ terrain tests by kind

TEST_F(GroupMovementTest, SquaresAndGroupsByKind) {
  const GroupKind kinds[] = {kKindUnset, kKindGround, kKindAir, kKindWater};
  // Usable square classes 1 (water), 2 (mixed), 3 (land), per kind.
  const bool usable[4][3] = {{false, false, false}, {false, true, true}, {true, true, true}, {true, true, false}};
  // Reachable kinds unset, ground, air, water, per kind.
  const bool reaches[4][4] = {
      {false, false, false, false}, {true, true, true, false}, {true, true, true, true}, {true, false, true, true}};
  TAISquare square;
  for (int k = 0; k < 4; ++k) {
    TAIGroup g;
    g.flags = static_cast<uint32_t>(kinds[k]) << TAIGroup::kKindShift;
    for (uint32_t cls = 1; cls <= 3; ++cls) {
      square.flags = cls << TAISquare::kClassShift;
      EXPECT_EQ(g.CanUseSquare(&square), usable[k][cls - 1]) << k << " " << cls;
    }
    for (int o = 0; o < 4; ++o) {
      TAIGroup other;
      other.flags = static_cast<uint32_t>(kinds[o]) << TAIGroup::kKindShift;
      EXPECT_EQ(g.CanReachGroup(&other), reaches[k][o]) << k << " " << o;
    }
  }
}

class CellByKindTest : public test::GridTest {};

TEST_F(CellByKindTest, ATileOfTheSquareCountsByItsClassAndOnlyInALoadedCluster) {
  constexpr int kCluster = 127;
  Isle(0, "maps\\isle0");
  Cluster("maps\\isle0", kCluster, kCluster, Land());
  Grid& grid = Build();
  const uint32_t base = kCluster * kClusterPoints;
  auto setClass = [&](int i, int j, uint32_t cls) {
    TilePassInfo* tile = grid.get_tile_pass_info(base + 8 * i, base + 8 * j);
    ASSERT_NE(tile, nullptr);
    tile->flags = (tile->flags & ~3u) | cls;
  };
  setClass(0, 0, 2);  // land
  setClass(1, 2, 1);  // water
  setClass(3, 3, 0);
  TAISquare square;
  square.clusterX = kCluster;
  square.clusterY = kCluster;
  const struct {
    GroupKind kind;
    int i, j;
    bool usable;
  } cases[] = {
      {kKindGround, 0, 0, true},  {kKindGround, 1, 2, false}, {kKindGround, 3, 3, false},
      {kKindWater, 1, 2, true},   {kKindWater, 0, 0, false},  {kKindWater, 3, 3, false},
      {kKindAir, 3, 3, true},     {kKindAir, 7, 7, true},
      // Offset 8 is the next cluster: open sea around the isle.
      {kKindAir, 8, 0, true},     {kKindGround, 0, 8, false}, {kKindUnset, 0, 0, false},
  };
  for (const auto& c : cases) {
    TAIGroup g;
    g.flags = static_cast<uint32_t>(c.kind) << TAIGroup::kKindShift;
    EXPECT_EQ(g.CanUseCell(&square, c.i, c.j), c.usable) << c.kind << " " << c.i << " " << c.j;
  }
  // Far beyond the map's sea there is no cluster: no kind may go there, aircraft neither.
  ASSERT_EQ(grid.get_cluster_at(kCluster + 60, kCluster), nullptr);
  square.clusterX = kCluster + 60;
  for (const GroupKind kind : {kKindGround, kKindAir, kKindWater}) {
    TAIGroup g;
    g.flags = static_cast<uint32_t>(kind) << TAIGroup::kKindShift;
    EXPECT_FALSE(g.CanUseCell(&square, 0, 0)) << kind;
    EXPECT_FALSE(g.CanUseCell(&square, -40, 0)) << kind;
  }
}

}  // namespace
}  // namespace kvz
