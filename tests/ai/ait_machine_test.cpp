// The computer player's work-state machine with the unit routines scripted: the order of the
// states of one isle with a moving group and a firing gun, the chains within one call, the end
// of the turn after the minimal time, a working unit that is gone, the fights and arrivals that
// would hang the turn, the reaction to an interception, the stack's bound and the orders of a
// unit's action.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ai/ait.h"
#include "ai/player_command_table.h"
#include "ai/tai_building.h"
#include "ai/tai_trace.h"
#include "entities/entity_pass.h"
#include "entities/entity_world.h"
#include "entities/tai_unit_list.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "net/game_server.h"
#include "support/fake_game_clock.h"
#include "support/log_capture.h"
#include "units/land_unit.h"
#include "units/move_path.h"
#include "units/stationary_unit.h"

namespace kvz {
namespace {

// The computer player of these tests, and its human enemy.
constexpr int kAi = 1;
constexpr int kHuman = 0;

// A land unit whose tactical routines answer what the test scripts (a queue per routine, then a
// default) and record what they were asked to do.
class ScriptedUnit : public LandUnit {
 public:
  int32_t Answer(const std::string& routine, int32_t fallback) {
    calls.push_back(routine);
    auto& queue = answers[routine];
    if (queue.empty()) return fallback;
    const int32_t answer = queue.front();
    queue.pop_front();
    return answer;
  }
  int32_t RTFindRangeStart() override { return Answer("RTFindRangeStart", 68); }
  int32_t RTFindRangeRun1() override { return Answer("RTFindRangeRun1", 68); }
  int32_t RTFindRangeRun2() override { return Answer("RTFindRangeRun2", 68); }
  int32_t RTFollowPath(MovePath*, int32_t* point) override {
    *point = followPoint;
    found_x = state->position[0] + followStep;
    found_z = state->position[2];
    return Answer("RTFollowPath", 45);
  }
  int32_t RTCommandMove(int32_t x, int32_t z, int32_t) override {
    moves.push_back({x, z});
    return Answer("RTCommandMove", 76);
  }
  int32_t RTCommandAttack(Entity* target) override {
    attacks.push_back(target != nullptr ? target->Id() : kNoEntity);
    return Answer("RTCommandAttack", 76);
  }
  int32_t RTCommandSpecial() override { return Answer("RTCommandSpecial", 1); }
  int32_t RTWaitStartUnitAction() override { return Answer("RTWaitStartUnitAction", 77); }
  int32_t RTWaitEndUnitAction() override { return Answer("RTWaitEndUnitAction", 78); }
  int32_t RTComputeDefendFightPositionsStart(TAIUnitList*, TAIUnitList*) override {
    return Answer("RTComputeDefendFightPositionsStart", 75);
  }
  int32_t RTChooseDefendFightAction(TAIUnitList*) override { return Answer("RTChooseDefendFightAction", 49); }
  int32_t RTChooseDefendNonFightAction(TAIUnitList*) override { return Answer("RTChooseDefendNonFightAction", 49); }
  int32_t RTFindNearestUnit(TAIUnitList*) override { return Answer("RTFindNearestUnit", 49); }

  std::map<std::string, std::deque<int32_t>> answers;
  std::vector<std::string> calls;
  std::vector<std::pair<int32_t, int32_t>> moves;
  std::vector<EntityID> attacks;
  // What RTFollowPath leaves: the path point chosen and the target point's offset in x.
  int32_t followPoint = 1;
  int32_t followStep = 30;
};

// A firing gun whose list of attackable targets is what the test lays out for each refresh.
class ScriptedGun : public StationaryUnit {
 public:
  void RefreshAttackableList() override {
    state->attackable->clear();
    if (refreshes.empty()) return;
    for (Entity* target : refreshes.front()) state->attackable->add(target);
    refreshes.pop_front();
  }
  std::deque<std::vector<Entity*>> refreshes;
};

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPlayerCommandTable();
    TAI_TURN_MINIMAL_TIME = 16;
    tank_ = test::EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
    gun_ = test::EntityWorld::Template("gun", "UnitIonstar", kCategoryUnit);
    plant_ = test::EntityWorld::Template("plant", "BPowerPlant", kCategoryBuilding);
    GameStateStruct& game = GetGameState();
    game.Player(kHuman)->control = kPlayerHuman;
    game.Player(kHuman)->alliance = 0;
    game.Player(kAi)->control = kPlayerComputer;
    game.Player(kAi)->alliance = 1;
    game.Player(kHuman)->teamMask = 1 << kHuman;
    game.Player(kAi)->teamMask = 1 << kAi;
    game.AddAllianceMember(0, kHuman);
    game.AddAllianceMember(1, kAi);
    game.allianceWithTurn = 1;
    ai_.SetPlayerIndex(kAi);
    for (int isle = 0; isle < kIsleCount; ++isle) ai_.isleStatus[isle] = kIsleNotAnalysed;
    ai_.isleStatus[0] = kIsleWorked;
    ai_.runFlag = 1;
    SetTaiTraceSink([this](const std::string& line) { OnTrace(line); });
  }
  void TearDown() override {
    SetTaiTraceSink(nullptr);
    ResetPlayerCommandTable();
  }

  void OnTrace(const std::string& line) {
    int player = -1, state = -1;
    if (std::sscanf(line.c_str(), "tai %d state %d", &player, &state) == 2) {
      if (calls_.empty()) calls_.emplace_back();
      calls_.back().push_back(state);
      states_.push_back(state);
    } else {
      other_.push_back(line);
    }
  }

  // One entity of a class made here, of a template, for a player, at (x, z).
  template <typename T>
  T* Place(UnitTemplate* unitTemplate, int player, int x, int z) {
    auto* e = new T();
    e->unitTemplate = unitTemplate;
    e->state->entityId = GetGameServer().AllocateEntityID(player);
    GetGameServer().RegisterEntity(e->Id(), e);
    AddEntityToPlayer(e, player);
    EntityState& s = *e->state;
    s.position[0] = x;
    s.position[2] = z;
    s.maxActionPoints = s.actionPoints = 100;
    s.maxEnergy = s.energy = 100;
    s.maxHealth = s.health = 100;
    s.actionPointsPerMove = s.energyPerMove = 1;
    s.seenMask = 0xFFFFFFFFu;  // everybody sees it
    return e;
  }
  ScriptedUnit* Tank(int player, int x = 100, int z = 100) { return Place<ScriptedUnit>(tank_, player, x, z); }

  // A group of the AI on an isle (own or enemy list) holding the units, with a status.
  TAIGroup* Group(TAIGroupList& list, std::vector<Entity*> members, uint8_t status) {
    TAIGroup* group = ai_.NewGroup(&list, 0);
    list.Add(group);
    auto units = std::make_unique<TAIUnitList>();
    for (Entity* e : members) units->add(e);
    group->SetUnits(std::move(units), status);
    group->UpdateKind();
    return group;
  }
  // A path far from the units, for a group to follow.
  static std::unique_ptr<MovePath> FarPath() {
    auto path = std::make_unique<MovePath>();
    for (int i = 0; i < 4; ++i) path->AddPoint(100 + 40 * i, 100 + 40 * i, 0, 0.0f, false);
    return path;
  }

  // Runs the machine a call at a time until the work state is 0; fails when the budget of calls
  // runs out first. Answers whether the turn ended.
  bool RunTurn(int budget = 2000) {
    for (int i = 0; i < budget; ++i) {
      if (ai_.workState == 0) return true;
      Call();
    }
    ADD_FAILURE() << "the turn did not end within " << budget << " calls; state " << ai_.workState;
    return false;
  }
  void Call() {
    calls_.emplace_back();
    ai_.RunRealTime();
    if (afterCall_) afterCall_();
  }
  // What happens in the world between two calls.
  std::function<void()> afterCall_;
  // The calls, each the states it ran.
  std::vector<std::vector<int>> calls_;
  std::vector<int> states_;
  std::vector<std::string> other_;

  test::EntityWorld world_;
  test::FakeGameClock clock_;
  test::LogCapture log_;
  UnitTemplate* tank_ = nullptr;
  UnitTemplate* gun_ = nullptr;
  UnitTemplate* plant_ = nullptr;
  AIT ai_;
};

// The call that ran a state (its first run from `from` on), -1 when none did.
int CallOf(const std::vector<std::vector<int>>& calls, int state, size_t from = 0) {
  for (size_t i = from; i < calls.size(); ++i)
    for (int s : calls[i])
      if (s == state) return static_cast<int>(i);
  return -1;
}

TEST_F(MachineTest, OneIsleWithAMovingGroupAndAFiringGunRunsItsStatesInOrder) {
  ScriptedUnit* tank = Tank(kAi);
  TAIGroup* group = Group(ai_.ownGroups[0], {tank}, kGroupExplore);
  group->path = FarPath();
  group->flags |= TAIGroup::kHasPath;
  // The tank ends its move with too few action points for another leg.
  tank->followStep = 0;
  ScriptedGun* gun = Place<ScriptedGun>(gun_, kAi, 300, 300);
  ScriptedUnit* enemy = Tank(kHuman, 340, 300);
  gun->refreshes = {{enemy}, {}};
  ai_.ownBuildings[0].register_building(gun, &ai_.Square(0, 0, 0));
  // The gun's shot plays out before the next call.
  int shots = 0;
  afterCall_ = [gun, &shots] {
    if ((gun->state->flags & kStateBusy) == 0) return;
    gun->state->flags &= ~kStateBusy;
    ++shots;
  };
  ai_.workState = 1;

  clock_.SetGameTime(0.0f);
  for (int i = 0; i < 200; ++i) Call();  // stays in state 3 until the minimal time has passed
  EXPECT_EQ(ai_.workState, 3);
  std::vector<int> expected = {1, 2, 4, 5, 13, 14, 65, 68, 15, 45, 16, 76, 77, 78, 14, 26, 5, 6, 8, 9, 11, 12, 8, 10, 6, 7};
  for (int isle = 1; isle <= 11; ++isle) expected.push_back(2);
  expected.push_back(3);
  ASSERT_GE(states_.size(), expected.size());
  EXPECT_EQ(std::vector<int>(states_.begin(), states_.begin() + static_cast<long>(expected.size())), expected);
  for (size_t i = expected.size(); i < states_.size(); ++i) ASSERT_EQ(states_[i], 3);
  // 65 runs in the call that picked the unit, 8 in the call that found the gun.
  EXPECT_EQ(CallOf(calls_, 65), CallOf(calls_, 14));
  EXPECT_EQ(CallOf(calls_, 8), CallOf(calls_, 6));
  // The tank moved once to where its path step led; the gun fired once.
  ASSERT_EQ(tank->moves.size(), 1u);
  EXPECT_EQ(tank->moves[0], std::make_pair(100, 100));
  EXPECT_EQ(shots, 1);
  EXPECT_EQ(ai_.returnStack.length(), 0);
  clock_.SetGameTime(16.0f);
  EXPECT_TRUE(RunTurn(5));
}

TEST_F(MachineTest, ACallThatMeetsOnlyNonFiringBuildingsScansTheWholeList) {
  for (int i = 0; i < 3; ++i) ai_.ownBuildings[0].register_building(Place<ScriptedUnit>(plant_, kAi, 50 * i, 0), nullptr);
  ai_.workState = 4;
  Call();  // 4
  Call();  // 5: no groups
  Call();  // 6: the whole list
  EXPECT_EQ(calls_.back(), std::vector<int>{6});
  EXPECT_EQ(ai_.workState, 7);
  EXPECT_EQ(ai_.itemIndex, 3);
  const std::string tai = log_.Read("tai.log");
  size_t skipped = 0;
  for (size_t at = tai.find("WSIsleRun2Execution : skipping building"); at != std::string::npos;
       at = tai.find("WSIsleRun2Execution : skipping building", at + 1))
    ++skipped;
  EXPECT_EQ(skipped, 3u);
}

TEST_F(MachineTest, TheTurnEndsOnlyOnceTheMinimalGameTimeHasPassed) {
  clock_.SetGameTime(5.0f);
  ai_.workState = 1;
  for (int i = 0; i < 50; ++i) Call();
  EXPECT_EQ(ai_.workState, 3);
  EXPECT_EQ(GetGameState().allianceWithTurn, 1);
  // With the clock standing just short of the minimal time the machine stays in state 3.
  clock_.SetGameTime(20.999f);
  for (int i = 0; i < 50; ++i) Call();
  EXPECT_EQ(ai_.workState, 3);
  clock_.SetGameTime(21.0f);
  Call();
  EXPECT_EQ(GetGameState().allianceWithTurn, 0);  // the game server ended the alliance's turn
  EXPECT_FALSE(ai_.IsWorking() && ai_.workState == 3);
  ASSERT_FALSE(other_.empty());
  EXPECT_EQ(other_.back(), "tai 1 endturn game 21.000 start 5.000");
  EXPECT_NE(log_.Read("tai.log").find("\n  END OF TAI REAL TIME WORKING \n"), std::string::npos);
}

TEST_F(MachineTest, AWorkingUnitThatIsGoneEndsItsWork) {
  const struct {
    int32_t state;
    int32_t next;     // -1: the state pushed last
    bool keepsStack;  // the stack keeps the entry below
  } cases[] = {{44, 13, false}, {46, 13, false}, {48, 13, false}, {49, 13, false}, {51, 13, false},
               {65, 13, false}, {66, 13, false}, {67, 13, false}, {68, 13, false}, {69, 13, false},
               {70, 13, false}, {71, 13, false}, {73, 13, false}, {74, 13, false}, {75, 13, false},
               {76, 13, false}, {45, -1, true},  {77, 78, true},  {78, -1, true}};
  TAIGroup* group = Group(ai_.ownGroups[0], {}, kGroupExplore);
  for (const auto& c : cases) {
    ai_.returnStack.clear();
    ai_.returnStack.push(14);
    ai_.returnStack.push(15);
    ai_.currentGroup = group;
    ai_.workingUnit = 0x10000123u;  // nobody
    ai_.unitIndex = 3;
    ai_.workState = c.state;
    ai_.RunState();
    EXPECT_EQ(ai_.workState, c.next == -1 ? 15 : c.next) << c.state;
    EXPECT_EQ(ai_.returnStack.length(), c.keepsStack ? (c.next == -1 ? 1 : 2) : 0) << c.state;
    if (!c.keepsStack) {
      EXPECT_EQ(ai_.unitIndex, 0) << c.state;
    }
  }
}

TEST_F(MachineTest, AFightWithoutAnActionEndsTheGroupsExecution) {
  for (uint8_t mode : {uint8_t{kFightNoAction}, uint8_t{kFightNone}, uint8_t{9}}) {
    ai_.DeleteIsleGroups(0);
    calls_.clear();
    states_.clear();
    TAIGroup* enemy = Group(ai_.enemyGroups[0], {Tank(kHuman, 200, 100)}, kEnemyEngaged);
    TAIGroup* group = Group(ai_.ownGroups[0], {Tank(kAi)}, kGroupFight);
    group->fightMode = mode;
    group->enemyGroup = enemy;
    clock_.SetGameTime(100.0f * mode);
    ai_.runFlag = 1;
    ai_.workState = 1;
    Call();
    // The minimal time passes while the machine works.
    clock_.SetGameTime(100.0f * mode + 16.0f);
    EXPECT_TRUE(RunTurn(100)) << int{mode};
    EXPECT_EQ(CallOf(calls_, 26), CallOf(calls_, 13) + 1) << int{mode};
    GetGameState().allianceWithTurn = 1;
  }
}

// The states of one turn from the first group start on (isle 0's groups first).
std::vector<int> FromFirstGroup(const std::vector<int>& states) {
  auto at = std::find(states.begin(), states.end(), 13);
  auto end = std::find(at, states.end(), 6);
  return std::vector<int>(at, end);
}

TEST_F(MachineTest, EachUnitOfAFightingGroupFacesTheEnemyInTwoPasses) {
  for (int k = 0; k < 6; ++k) tank_->attack[k] = 80;
  ScriptedUnit* own = Tank(kAi);
  ScriptedUnit* foe = Tank(kHuman, 130, 100);
  for (ScriptedUnit* u : {own, foe})
    for (int k = 0; k < 6; ++k) u->state->attack[k] = 80;
  TAIGroup* enemy = Group(ai_.enemyGroups[0], {foe}, kEnemyEngaged);
  TAIGroup* group = Group(ai_.ownGroups[0], {own}, kGroupFight);
  group->fightMode = kFightDefend4;
  group->enemyGroup = enemy;
  clock_.SetGameTime(0.0f);
  ai_.workState = 1;
  Call();
  clock_.SetGameTime(16.0f);
  ASSERT_TRUE(RunTurn(200));
  const std::vector<int> expected = {13, 18, 65, 68, 44, 75, 48, 49, 76, 77, 78, 18,
                                     39, 65, 68, 51, 75, 48, 49, 76, 77, 78, 39, 26, 5};
  EXPECT_EQ(FromFirstGroup(states_), expected);
  EXPECT_EQ(ai_.returnStack.length(), 0);
}

TEST_F(MachineTest, AFightAgainstABuildingUsesATemporaryGroupOfTheBuilding) {
  ScriptedUnit* own = Tank(kAi);
  Entity* plant = Place<ScriptedUnit>(plant_, kHuman, 140, 100);
  TAIGroup* group = Group(ai_.ownGroups[0], {own}, kGroupFight);
  group->fightMode = kFightBuilding;
  group->targetEntity = plant->Id();
  group->savedStatus = kGroupExplore;
  ai_.workState = 13;
  ai_.currentGroup = group;
  ai_.RunState();
  ASSERT_NE(group->enemyGroup, nullptr);
  EXPECT_EQ(group->enemyGroup->status, kEnemyBuildingTarget);
  EXPECT_EQ(group->enemyGroup, ai_.partnerGroup);
  EXPECT_EQ(group->enemyGroup->GetUnit(0), plant);
  EXPECT_EQ(plant->state->tacticalAiGroups[kAi], nullptr);
  // However the fight goes, the building group is gone at its end.
  ai_.runFlag = 1;
  for (int i = 0; i < 200 && ai_.workState != 5; ++i) Call();
  EXPECT_EQ(ai_.workState, 5);
  EXPECT_EQ(group->enemyGroup, nullptr);
  EXPECT_EQ(ai_.partnerGroup, nullptr);
  // With the building gone the fight ends at once.
  plant->Destroy(-1.0f);
  group->status = kGroupFight;
  ai_.workState = 13;
  ai_.RunState();
  EXPECT_EQ(ai_.workState, 26);
  EXPECT_EQ(group->enemyGroup, nullptr);
}

TEST_F(MachineTest, AnExploringGroupThatArrivesOrHasNoRouteEndsItsExecution) {
  // Arrived: its path ends where it stands. No route: no path at all.
  ScriptedUnit* arrived = Tank(kAi, 800, 800);
  TAIGroup* there = Group(ai_.ownGroups[0], {arrived}, kGroupExplore);
  there->path = std::make_unique<MovePath>();
  there->path->AddPoint(100, 100, 0, 0.0f, false);
  there->flags |= TAIGroup::kHasPath;
  Group(ai_.ownGroups[0], {Tank(kAi, 300, 300)}, kGroupExplore);
  ai_.workState = 1;
  Call();
  clock_.SetGameTime(16.0f);
  ASSERT_TRUE(RunTurn(100));
  // Each group is started once and ends at once.
  int starts = 0;
  for (size_t i = 0; i + 1 < states_.size(); ++i) {
    if (states_[i] != 13) continue;
    ++starts;
    EXPECT_EQ(states_[i + 1], 26);
  }
  EXPECT_EQ(starts, 2);
  // The arrival ran: the path is gone and the group keeps exploring.
  EXPECT_EQ(there->status, kGroupExplore);
  EXPECT_EQ(there->path, nullptr);
  EXPECT_EQ(there->flags & TAIGroup::kHasPath, 0u);
}

TEST_F(MachineTest, AnInterceptedMovingGroupAttacksOnlyAnEnemyItCanReachAndHurt) {
  const struct {
    const char* name;
    bool enemyAtSea;  // a ground group cannot reach a group of ships
    bool armed;       // an unarmed group cannot hurt the enemy (99000)
    bool attacks;
  } cases[] = {{"reachable and hurt", false, true, true},
               {"at sea", true, true, false},
               {"unarmed", false, false, false}};
  UnitTemplate* ship = test::EntityWorld::Template("ship", "UnitOrca", kCategoryUnit);
  ship->unitType = kWaterUnit;
  for (const auto& c : cases) {
    ai_.DeleteIsleGroups(0);
    for (int k = 0; k < 6; ++k) tank_->attack[k] = c.armed ? 80 : 0;
    ScriptedUnit* own = Tank(kAi);
    for (int k = 0; k < 6; ++k) own->state->attack[k] = tank_->attack[k];
    ScriptedUnit* interceptor = c.enemyAtSea ? Place<ScriptedUnit>(ship, kHuman, 150, 100) : Tank(kHuman, 150, 100);
    TAIGroup* enemy = Group(ai_.enemyGroups[0], {interceptor}, kEnemyReleased);
    TAIGroup* group = Group(ai_.ownGroups[0], {own}, kGroupMove);
    own->intercepting_enemy = interceptor->Id();
    ai_.currentGroup = group;
    ai_.currentUnit = ai_.workingUnit = own->Id();
    ai_.returnStack.clear();
    ai_.returnStack.push(14);
    ai_.workState = 79;
    test::LogCapture log;
    ai_.RunState();
    EXPECT_EQ(ai_.workState, 13) << c.name;
    EXPECT_EQ(ai_.unitIndex, 0) << c.name;
    EXPECT_EQ(own->intercepting_enemy, kNoEntity) << c.name;
    const std::string tai = log.Read("tai.log");
    EXPECT_NE(tai.find(" -->Moving group was interupted by enemy group"), std::string::npos) << c.name;
    const std::string start = "\n\t\t\t\tStart attack enemy group : " + std::to_string(enemy->id);
    EXPECT_EQ(tai.find(start) != std::string::npos, c.attacks) << c.name << tai;
    EXPECT_EQ(group->status == kGroupFight, c.attacks) << c.name;
  }
}

TEST_F(MachineTest, AGroupThatKeepsMovingOrAConvoyUnitIgnoresTheInterception) {
  ScriptedUnit* own = Tank(kAi);
  TAIGroup* group = Group(ai_.ownGroups[0], {own}, kGroupBuilding);
  ai_.currentGroup = group;
  ai_.currentUnit = own->Id();
  ai_.returnStack.push(14);
  ai_.workState = 79;
  ai_.RunState();
  EXPECT_EQ(ai_.workState, 14);
  // A convoy unit intercepted while unloading repeats its unloading step.
  group->status = kGroupConvoy;
  ai_.unitIndex = 2;
  ai_.returnStack.push(37);
  ai_.workState = 79;
  ai_.RunState();
  EXPECT_EQ(ai_.workState, 34);
  EXPECT_EQ(ai_.unitIndex, 1);
  ai_.returnStack.push(30);
  ai_.workState = 79;
  ai_.RunState();
  EXPECT_EQ(ai_.workState, 30);
}

TEST_F(MachineTest, AFullOrEmptyStackEndsTheGroupsExecution) {
  ScriptedUnit* tank = Tank(kAi);
  TAIGroup* group = Group(ai_.ownGroups[0], {tank}, kGroupExplore);
  group->ownUnits = std::make_unique<TAIUnitList>(true);
  group->ownUnits->add_with_value(tank, 0);
  ai_.currentGroup = group;
  ai_.unitCount = 1;
  for (int i = 0; i < 49; ++i) ai_.returnStack.push(14);
  ai_.workState = 14;  // pushes two states: the 51st fails
  ai_.RunState();
  EXPECT_EQ(ai_.workState, 26);
  EXPECT_EQ(ai_.returnStack.length(), 0);
  ai_.workState = 12;  // pops an empty stack
  ai_.RunState();
  EXPECT_EQ(ai_.workState, 26);
  EXPECT_EQ(ai_.returnStack.length(), 0);
}

TEST_F(MachineTest, AUnitsActionGivesItsOrdersOneAtATime) {
  ScriptedUnit* tank = Tank(kAi);
  ScriptedUnit* a = Tank(kHuman, 200, 100);
  ScriptedUnit* b = Tank(kHuman, 210, 100);
  ScriptedUnit* c = Tank(kHuman, 220, 100);
  EntityState& s = *tank->state;
  s.actionPoints = 7;
  s.actionPointsPerAttack = 3;
  s.energy = 20;
  s.energyPerAttack = 8;
  tank->target_list = std::make_unique<TAIUnitList>(true);
  tank->target_list->add_with_value(a, 1);
  tank->target_list->add_with_value(b, 1);
  tank->target_list->add_with_value(c, 2);
  TAIGroup* group = Group(ai_.ownGroups[0], {tank}, kGroupFight);
  ai_.currentGroup = group;
  ai_.workingUnit = tank->Id();
  // Move, then attack: the move goes in one pass of 49, the attack in the next.
  tank->tactical_state = 3;
  tank->found_x = 150;
  tank->found_z = 120;
  ai_.returnStack.push(18);
  ai_.workState = 49;
  test::LogCapture log;
  ai_.RunState();
  EXPECT_EQ(ai_.workState, 76);
  EXPECT_EQ(tank->tactical_state, 5);
  ASSERT_EQ(tank->moves.size(), 1u);
  EXPECT_EQ(tank->moves[0], std::make_pair(150, 120));
  EXPECT_TRUE(tank->attacks.empty());
  ai_.RunState();  // 76
  ai_.RunState();  // 77
  ai_.RunState();  // 78: the action goes on
  EXPECT_EQ(ai_.workState, 49);
  a->Destroy(-1.0f);
  b->Destroy(-1.0f);
  ai_.RunState();  // 49: two gone targets dropped, the third attacked
  EXPECT_EQ(tank->attacks, std::vector<EntityID>{c->Id()});
  EXPECT_EQ(tank->target_list->count(), 1);
  EXPECT_EQ(tank->target_list->get_value(0), 1);
  const std::string tai = log.Read("tai.log");
  EXPECT_NE(tai.find("\n attacks_count tank = 2"), std::string::npos) << tai;
  size_t missing = 0;
  for (size_t at = tai.find("\n  enemy from target list doesn't exist "); at != std::string::npos;
       at = tai.find("\n  enemy from target list doesn't exist ", at + 1))
    ++missing;
  EXPECT_EQ(missing, 2u);
  // A target with no attacks left is dropped without a shot.
  tank->target_list->set_value(0, 0);
  ai_.workState = 49;
  ai_.RunState();
  EXPECT_EQ(tank->attacks.size(), 1u);
  EXPECT_EQ(tank->target_list->count(), 0);
  // Once the action kind is 0 the end of the order returns to the group.
  tank->tactical_state = 0;
  ai_.workState = 78;
  ai_.RunState();
  EXPECT_EQ(ai_.workState, 18);
}

TEST_F(MachineTest, AUnitWhoseAttackCostsNothingChoosesWithoutAFight) {
  ScriptedUnit* tank = Tank(kAi);
  TAIGroup* group = Group(ai_.ownGroups[0], {tank}, kGroupFight);
  ai_.currentGroup = group;
  ai_.workingUnit = tank->Id();
  const struct {
    int32_t perAttack;
    const char* routine;
  } cases[] = {{0, "RTChooseDefendNonFightAction"}, {101, "RTChooseDefendNonFightAction"},
               {100, "RTChooseDefendFightAction"}, {3, "RTChooseDefendFightAction"}};
  for (const auto& c : cases) {
    tank->state->actionPointsPerAttack = c.perAttack;
    tank->calls.clear();
    ai_.workState = 48;
    ai_.RunState();
    ASSERT_EQ(tank->calls.size(), 1u);
    EXPECT_EQ(tank->calls[0], c.routine) << c.perAttack;
    EXPECT_EQ(ai_.workState, 49);
  }
}

}  // namespace
}  // namespace kvz
