// The computer player's work-state machine with the unit routines scripted: the order of the
// states of one isle with a moving group and a firing gun, the chains within one call, the end
// of the turn after the minimal time, a working unit that is gone, the fights and arrivals that
// would hang the turn, the reaction to an interception, the stack's bound and the orders of a
// unit's action.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ai/ait.h"
#include "ai/tai_building.h"
#include "entities/entity_state.h"
#include "entities/tai_unit_list.h"
#include "game/game_constants.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "mission/object_files.h"
#include "support/ai_world.h"
#include "units/move_path.h"
#include "units/unit_base.h"

namespace kvz {
namespace {

// The computer player of these tests, and its human enemy.
constexpr int kMachineAi = 1;
constexpr int kMachineHuman = 0;

// Flat land.
const std::vector<std::string> kMachineLand(8, "........");

std::string Hex(const Entity* e) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", e->Id());
  return text;
}

// A gun of the scripted units whose attackable targets are what the test lays out for each
// refresh (none once the list of refreshes is used up).
class ScriptedGun : public test::ScriptedUnit<StationaryUnit> {
 public:
  void RefreshAttackableList() override {
    state->attackable->clear();
    if (refreshes.empty()) return;
    for (Entity* target : refreshes.front()) state->attackable->add(target);
    refreshes.erase(refreshes.begin());
  }
  std::vector<std::vector<Entity*>> refreshes;
};

class MachineTest : public test::AiWorldTest {
 protected:
  void SetUp() override {
    AiWorldTest::SetUp();
    datakit::Archipelago a;
    ASSERT_TRUE(a.AddBlock(20, 20, 2, 2, kMachineHuman, kMachineLand)) << a.Error();
    LoadArchipelago(a);
    TAI_TURN_MINIMAL_TIME = 16;
    // The game clock runs (the grid world leaves it standing).
    GetFrameState().SetGameSpeed(1.0f);
    GetGameState().allianceWithTurn = kMachineAi;
    ai_ = &Ai(kMachineAi);
    ai_->SetPlayerIndex(kMachineAi);
    for (int isle = 0; isle < kIsleCount; ++isle) ai_->isleStatus[isle] = kIsleNotAnalysed;
    ai_->isleStatus[0] = kIsleWorked;
    ai_->runFlag = 1;
    // The units' routines answer as a quiet unit's would: a range search that ends at once, a
    // path step, orders that run and end.
    test::UnitScript& script = test::Script();
    script.Always("RTFindRangeStart", 68);
    script.Always("RTFollowPath", 45);
    script.Always("RTCommandMove", 76);
    script.Always("RTCommandAttack", 76);
    script.Always("RTCommandSpecial", 1);
    script.Always("RTWaitStartUnitAction", 77);
    script.Always("RTWaitEndUnitAction", 78);
    script.Always("RTComputeDefendFightPositionsStart", 75);
    script.Always("RTChooseDefendFightAction", 49);
    script.Always("RTChooseDefendNonFightAction", 49);
    script.Always("RTFindNearestUnit", 49);
  }

  // A scripted tank of a player on grid tile (column, row) of the archipelago (160..175), with
  // its target point where it stands.
  UnitBase* Tank(int player, int column = 162, int row = 162) {
    auto* unit = dynamic_cast<UnitBase*>(PlaceOnTile("nashorn", player, column, row));
    if (unit == nullptr) {
      ADD_FAILURE() << "no tank";
      return nullptr;
    }
    unit->found_x = unit->state->position[0];
    unit->found_z = unit->state->position[2];
    return unit;
  }

  // A scripted gun of the computer player on grid tile (column, row).
  ScriptedGun* Gun(int column, int row) {
    Entity* e = CreateObjectUnit("ionstar", kMachineAi, kNoEntity, [](const UnitTemplate&) -> Entity* { return new ScriptedGun(); });
    auto* gun = dynamic_cast<ScriptedGun*>(e);
    if (gun == nullptr) {
      ADD_FAILURE() << "no gun";
      return nullptr;
    }
    gun->SetPosition(TileCentre(column), TileCentre(row), 40, true, false);
    return gun;
  }

  // A group of the AI on an isle (own or enemy list) holding the units, with a status.
  TAIGroup* Group(TAIGroupList& list, std::vector<Entity*> members, uint8_t status) {
    TAIGroup* group = ai_->NewGroup(&list, 0);
    list.Add(group);
    auto units = std::make_unique<TAIUnitList>();
    for (Entity* e : members) units->add(e);
    group->SetUnits(std::move(units), status);
    group->UpdateKind();
    return group;
  }
  // A path of grid points away from the units, for a group to follow.
  static std::unique_ptr<MovePath> FarPath(int points = 4) {
    auto path = std::make_unique<MovePath>();
    for (int i = 0; i < points; ++i) path->AddPoint(100 + 40 * i, 100 + 40 * i, 0, 0.0f, false);
    return path;
  }

  // Runs the machine a call at a time until the work state is 0; fails when the budget of calls
  // runs out first. Answers whether the turn ended.
  bool RunTurn(int budget = 2000) {
    for (int i = 0; i < budget; ++i) {
      if (ai_->workState == 0) return true;
      Call();
    }
    ADD_FAILURE() << "the turn did not end within " << budget << " calls; state " << ai_->workState;
    return false;
  }
  // One call of the AI's real-time work, the states it ran noted as one call.
  void Call() {
    const size_t before = trace_.States(kMachineAi).size();
    ai_->RunRealTime();
    const std::vector<int32_t> states = trace_.States(kMachineAi);
    calls_.emplace_back(states.begin() + static_cast<long>(before), states.end());
    if (afterCall_) afterCall_();
  }
  // One state run outside a call.
  void Run(int32_t state) {
    ai_->workState = state;
    ai_->RunState();
  }
  std::vector<int32_t> States() const { return trace_.States(kMachineAi); }
  // The lines of tai.log that contain a text.
  int LogCount(const std::string& text) {
    const std::string tai = TaiLog();
    int n = 0;
    for (size_t at = tai.find(text); at != std::string::npos; at = tai.find(text, at + 1)) ++n;
    return n;
  }

  AIT* ai_ = nullptr;
  // The calls, each the states it ran.
  std::vector<std::vector<int32_t>> calls_;
  // What happens in the world between two calls.
  std::function<void()> afterCall_;
};

// The call that ran a state (its first run), -1 when none did.
int CallOf(const std::vector<std::vector<int32_t>>& calls, int32_t state) {
  for (size_t i = 0; i < calls.size(); ++i)
    if (std::find(calls[i].begin(), calls[i].end(), state) != calls[i].end()) return static_cast<int>(i);
  return -1;
}

// The states of one turn from the first group start on, up to the building scan.
std::vector<int32_t> FromFirstGroup(const std::vector<int32_t>& states) {
  auto at = std::find(states.begin(), states.end(), 13);
  auto end = std::find(at, states.end(), 6);
  return std::vector<int32_t>(at, end);
}

TEST_F(MachineTest, OneIsleWithAMovingGroupAndAFiringGunRunsItsStatesInOrder) {
  UnitBase* tank = Tank(kMachineAi);
  TAIGroup* group = Group(ai_->ownGroups[0], {tank}, kGroupExplore);
  group->path = FarPath();
  group->flags |= TAIGroup::kHasPath;
  ScriptedGun* gun = Gun(166, 166);
  Entity* enemy = PlaceOnTile("nashorn", kMachineHuman, 167, 166);
  ASSERT_TRUE(gun && enemy);
  // It can fire at the enemy once; then nothing is in its reach.
  gun->refreshes = {{enemy}};
  ai_->ownBuildings[0].register_building(gun, &ai_->Square(0, 0, 0));
  // The gun's shot plays out before the next call.
  int shots = 0;
  afterCall_ = [gun, &shots] {
    if ((gun->state->flags & kStateBusy) == 0) return;
    gun->state->flags &= ~kStateBusy;
    ++shots;
  };
  ai_->workState = 1;
  for (int i = 0; i < 200; ++i) Call();  // the minimal time has not passed: it stays in state 3
  EXPECT_EQ(ai_->workState, 3);

  std::vector<int32_t> expected = {1, 2, 4, 5, 13, 14, 65, 68, 15, 45, 16, 76, 77, 78, 14, 26, 5, 6, 8, 9, 11, 12, 8, 10, 6, 7};
  for (int isle = 1; isle <= 11; ++isle) expected.push_back(2);
  expected.push_back(3);
  const std::vector<int32_t> states = States();
  ASSERT_GE(states.size(), expected.size());
  EXPECT_EQ(std::vector<int32_t>(states.begin(), states.begin() + static_cast<long>(expected.size())), expected);
  for (size_t i = expected.size(); i < states.size(); ++i) ASSERT_EQ(states[i], 3) << i;
  // 65 runs in the call that picked the unit, 8 in the call that found the gun.
  EXPECT_EQ(CallOf(calls_, 65), CallOf(calls_, 14));
  EXPECT_EQ(CallOf(calls_, 8), CallOf(calls_, 6));
  // The tank was ordered once to its target point; the gun fired once at the enemy.
  const std::string move = "RTCommandMove " + Hex(tank) + " " + std::to_string(tank->found_x) + " " +
                           std::to_string(tank->found_z);
  EXPECT_EQ(test::Script().Count(move), 1);
  EXPECT_EQ(shots, 1);
  EXPECT_EQ(trace_.Of("attack"), std::vector<std::string>{"1 attack " + Hex(gun) + " " + Hex(enemy)});
  EXPECT_EQ(ai_->returnStack.length(), 0);
  SetGameTime(16.0f);
  EXPECT_TRUE(RunTurn(5));
}

TEST_F(MachineTest, ACallThatMeetsOnlyNonFiringBuildingsScansTheWholeList) {
  for (int i = 0; i < 3; ++i)
    ai_->ownBuildings[0].register_building(PlaceOnTile("windmill", kMachineAi, 161 + 4 * i, 170), nullptr);
  ai_->workState = 4;
  Call();  // 4
  Call();  // 5: no groups
  Call();  // 6: the whole list
  EXPECT_EQ(calls_.back(), std::vector<int32_t>{6});
  EXPECT_EQ(ai_->workState, 7);
  EXPECT_EQ(ai_->itemIndex, 3);
  EXPECT_EQ(LogCount("WSIsleRun2Execution : skipping building"), 3);
}

// Only a group handler that picks a working unit runs the unit's range search in the same call;
// a unit state that asks for one (a convoy unit's leg toward its building, a service unit that
// goes on serving) leaves it to the next call.
TEST_F(MachineTest, OnlyAGroupHandlerThatPicksAUnitStartsItsRangeSearchInTheSameCall) {
  UnitBase* tank = Tank(kMachineAi);
  TAIGroup* group = Group(ai_->ownGroups[0], {tank}, kGroupExplore);
  ai_->currentGroup = group;
  ai_->workingUnit = ai_->currentUnit = tank->Id();
  // 30: the convoy unit moves on toward its building.
  ai_->workState = 30;
  Call();
  EXPECT_EQ(calls_.back(), std::vector<int32_t>{30});
  EXPECT_EQ(ai_->workState, 65);
  Call();
  EXPECT_EQ(calls_.back(), std::vector<int32_t>{65});

  // 14: the moving group's walk picks its unit, whose search starts at once.
  ai_->returnStack.clear();
  group->ownUnits = std::make_unique<TAIUnitList>(true);
  group->ownUnits->add_with_value(tank, 0);
  ai_->unitCount = 1;
  ai_->unitIndex = 0;
  ai_->workState = 14;
  group->path = FarPath();
  Call();
  EXPECT_EQ(calls_.back(), (std::vector<int32_t>{14, 65}));
}

TEST_F(MachineTest, TheTurnEndsOnlyOnceTheMinimalGameTimeHasPassed) {
  SetGameTime(5.0f);
  ai_->workState = 1;
  for (int i = 0; i < 50; ++i) Call();
  EXPECT_EQ(ai_->workState, 3);
  // With the clock standing just short of the minimal time the machine stays in state 3.
  SetGameTime(20.999f);
  for (int i = 0; i < 50; ++i) Call();
  EXPECT_EQ(ai_->workState, 3);
  EXPECT_TRUE(trace_.Of("endturn").empty());
  EXPECT_EQ(GetGameState().allianceWithTurn, kMachineAi);
  SetGameTime(21.0f);
  Call();
  EXPECT_EQ(GetGameState().allianceWithTurn, kMachineHuman);  // the game server ended the alliance's turn
  EXPECT_NE(ai_->workState, 3);
  EXPECT_EQ(trace_.Of("endturn"), std::vector<std::string>{"1 endturn game 21.000 start 5.000"});
  EXPECT_EQ(LogCount("\n  END OF TAI REAL TIME WORKING \n"), 1);
}

TEST_F(MachineTest, AWorkingUnitThatIsGoneEndsItsWork) {
  const struct {
    int32_t state;
    int32_t next;  // -1: the state pushed last
  } cases[] = {{44, 13}, {46, 13}, {48, 13}, {49, 13}, {51, 13}, {65, 13}, {66, 13},
               {67, 13}, {68, 13}, {69, 13}, {70, 13}, {71, 13}, {73, 13}, {74, 13},
               {75, 13}, {76, 13}, {45, -1}, {77, 78}, {78, -1}};
  TAIGroup* group = Group(ai_->ownGroups[0], {}, kGroupExplore);
  for (const auto& c : cases) {
    ai_->returnStack.clear();
    ai_->returnStack.push(14);
    ai_->returnStack.push(15);
    ai_->currentGroup = group;
    ai_->workingUnit = 0x10000123u;  // nobody
    ai_->unitIndex = 3;
    Run(c.state);
    if (c.next == 13) {
      // The stack is cleared and the group dispatched again from its first unit.
      EXPECT_EQ(ai_->workState, 13) << c.state;
      EXPECT_EQ(ai_->returnStack.length(), 0) << c.state;
      EXPECT_EQ(ai_->unitIndex, 0) << c.state;
    } else {
      EXPECT_EQ(ai_->workState, c.next == -1 ? 15 : c.next) << c.state;
      EXPECT_EQ(ai_->returnStack.length(), c.next == -1 ? 1 : 2) << c.state;
    }
  }
}

TEST_F(MachineTest, AFightWithoutAnActionEndsTheGroupsExecution) {
  int turn = 0;
  for (uint8_t mode : {uint8_t{kFightNoAction}, uint8_t{kFightNone}, uint8_t{9}}) {
    ai_->DeleteIsleGroups(0);
    TAIGroup* enemy = Group(ai_->enemyGroups[0], {Tank(kMachineHuman, 170, 162)}, kEnemyEngaged);
    TAIGroup* group = Group(ai_->ownGroups[0], {Tank(kMachineAi)}, kGroupFight);
    group->fightMode = mode;
    group->enemyGroup = enemy;
    GetGameState().allianceWithTurn = kMachineAi;
    SetGameTime(100.0f * static_cast<float>(++turn));
    ai_->runFlag = 1;
    ai_->workState = 1;
    calls_.clear();
    trace_.Clear();
    Call();
    SetGameTime(now() + 16.0f);  // the minimal time passes while the machine works
    EXPECT_TRUE(RunTurn(100)) << int{mode};
    const std::vector<int32_t> states = States();
    const auto start = std::find(states.begin(), states.end(), 13);
    ASSERT_NE(start, states.end()) << int{mode};
    EXPECT_EQ(*(start + 1), 26) << int{mode};
  }
}

TEST_F(MachineTest, EachUnitOfAFightingGroupFacesTheEnemyInTwoPasses) {
  UnitBase* own = Tank(kMachineAi);
  UnitBase* foe = Tank(kMachineHuman, 165, 162);
  foe->state->seenMask |= 1u << kMachineAi;
  TAIGroup* enemy = Group(ai_->enemyGroups[0], {foe}, kEnemyEngaged);
  TAIGroup* group = Group(ai_->ownGroups[0], {own}, kGroupFight);
  group->fightMode = kFightDefend4;
  group->enemyGroup = enemy;
  ai_->workState = 1;
  Call();
  SetGameTime(16.0f);
  ASSERT_TRUE(RunTurn(200));
  const std::vector<int32_t> expected = {13, 18, 65, 68, 44, 75, 48, 49, 76, 77, 78, 18,
                                         39, 65, 68, 51, 75, 48, 49, 76, 77, 78, 39, 26, 5};
  EXPECT_EQ(FromFirstGroup(States()), expected);
  EXPECT_EQ(ai_->returnStack.length(), 0);
}

TEST_F(MachineTest, AFightAgainstABuildingUsesATemporaryGroupOfTheBuilding) {
  UnitBase* own = Tank(kMachineAi);
  Entity* mill = PlaceOnTile("windmill", kMachineHuman, 166, 162);
  ASSERT_NE(mill, nullptr);
  TAIGroup* group = Group(ai_->ownGroups[0], {own}, kGroupFight);
  group->fightMode = kFightBuilding;
  group->targetEntity = mill->Id();
  group->savedStatus = kGroupExplore;
  ai_->currentGroup = group;
  Run(13);
  ASSERT_NE(group->enemyGroup, nullptr);
  EXPECT_EQ(group->enemyGroup->status, kEnemyBuildingTarget);
  EXPECT_EQ(group->enemyGroup, ai_->partnerGroup);
  EXPECT_EQ(group->enemyGroup->GetUnit(0), mill);
  EXPECT_EQ(mill->state->tacticalAiGroups[kMachineAi], nullptr);
  // However the fight goes, the building group is gone at its end.
  for (int i = 0; i < 200 && ai_->workState != 5; ++i) Call();
  EXPECT_EQ(ai_->workState, 5);
  EXPECT_EQ(group->enemyGroup, nullptr);
  EXPECT_EQ(ai_->partnerGroup, nullptr);
  // With the building gone the fight ends at once.
  mill->Destroy(-1.0f);
  group->status = kGroupFight;
  Run(13);
  EXPECT_EQ(ai_->workState, 26);
  EXPECT_EQ(group->enemyGroup, nullptr);
}

TEST_F(MachineTest, AnExploringGroupThatArrivesOrHasNoRouteEndsItsExecution) {
  // Arrived: the only point of its path is reached. No route: no path at all.
  TAIGroup* there = Group(ai_->ownGroups[0], {Tank(kMachineAi)}, kGroupExplore);
  there->path = FarPath(1);
  there->flags |= TAIGroup::kHasPath;
  TAIGroup* lost = Group(ai_->ownGroups[0], {Tank(kMachineAi, 166, 162)}, kGroupExplore);
  ai_->workState = 1;
  Call();
  SetGameTime(16.0f);
  ASSERT_TRUE(RunTurn(100));
  // Each group is started once and ends at once.
  const std::vector<int32_t> states = States();
  int starts = 0;
  for (size_t i = 0; i + 1 < states.size(); ++i) {
    if (states[i] != 13) continue;
    ++starts;
    EXPECT_EQ(states[i + 1], 26);
  }
  EXPECT_EQ(starts, 2);
  // The arrival ran: the path is gone and both groups keep exploring.
  EXPECT_EQ(there->status, kGroupExplore);
  EXPECT_EQ(there->path, nullptr);
  EXPECT_EQ(there->flags & TAIGroup::kHasPath, 0u);
  EXPECT_EQ(lost->status, kGroupExplore);
}

TEST_F(MachineTest, AnInterceptedMovingGroupAttacksOnlyAnEnemyItCanReachAndHurt) {
  const struct {
    const char* name;
    const char* interceptor;  // a ground group cannot reach a group of ships
    bool armed;               // an unarmed group cannot hurt the enemy (99000)
    bool attacks;
  } cases[] = {{"reachable and hurt", "nashorn", true, true},
               {"at sea", "orca", true, false},
               {"unarmed", "nashorn", false, false}};
  for (const auto& c : cases) {
    ai_->DeleteIsleGroups(0);
    UnitBase* own = Tank(kMachineAi);
    if (!c.armed)
      for (int32_t& a : own->state->attack) a = 0;
    Entity* interceptor = PlaceOnTile(c.interceptor, kMachineHuman, 165, 162);
    ASSERT_NE(interceptor, nullptr);
    TAIGroup* enemy = Group(ai_->enemyGroups[0], {interceptor}, kEnemyReleased);
    TAIGroup* group = Group(ai_->ownGroups[0], {own}, kGroupMove);
    own->intercepting_enemy = interceptor->Id();
    ai_->currentGroup = group;
    ai_->currentUnit = ai_->workingUnit = own->Id();
    ai_->returnStack.clear();
    ai_->returnStack.push(14);
    const int before = LogCount("\n\t\t\t\tStart attack enemy group : " + std::to_string(enemy->id));
    Run(79);
    EXPECT_EQ(ai_->workState, 13) << c.name;
    EXPECT_EQ(ai_->unitIndex, 0) << c.name;
    EXPECT_EQ(own->intercepting_enemy, kNoEntity) << c.name;
    EXPECT_EQ(LogCount("\n\t\t\t\tStart attack enemy group : " + std::to_string(enemy->id)) - before,
              c.attacks ? 1 : 0)
        << c.name;
    EXPECT_EQ(group->status == kGroupFight, c.attacks) << c.name;
  }
  EXPECT_EQ(LogCount(" -->Moving group was interupted by enemy group"), 3);
}

TEST_F(MachineTest, AGroupThatKeepsMovingOrAConvoyUnitIgnoresTheInterception) {
  UnitBase* own = Tank(kMachineAi);
  TAIGroup* group = Group(ai_->ownGroups[0], {own}, kGroupBuilding);
  ai_->currentGroup = group;
  ai_->currentUnit = own->Id();
  ai_->returnStack.push(14);
  Run(79);
  EXPECT_EQ(ai_->workState, 14);
  // A convoy unit intercepted while unloading repeats its unloading step.
  group->status = kGroupConvoy;
  ai_->unitIndex = 2;
  ai_->returnStack.push(37);
  Run(79);
  EXPECT_EQ(ai_->workState, 34);
  EXPECT_EQ(ai_->unitIndex, 1);
  ai_->returnStack.push(30);
  Run(79);
  EXPECT_EQ(ai_->workState, 30);
}

TEST_F(MachineTest, AFullOrEmptyStackEndsTheGroupsExecution) {
  UnitBase* tank = Tank(kMachineAi);
  TAIGroup* group = Group(ai_->ownGroups[0], {tank}, kGroupExplore);
  group->ownUnits = std::make_unique<TAIUnitList>(true);
  group->ownUnits->add_with_value(tank, 0);
  ai_->currentGroup = group;
  ai_->unitCount = 1;
  for (int i = 0; i < 49; ++i) ai_->returnStack.push(14);
  Run(14);  // pushes two states: the 51st does not fit
  EXPECT_EQ(ai_->workState, 26);
  EXPECT_EQ(ai_->returnStack.length(), 0);
  Run(12);  // pops an empty stack
  EXPECT_EQ(ai_->workState, 26);
  EXPECT_EQ(ai_->returnStack.length(), 0);
}

TEST_F(MachineTest, AUnitsActionGivesItsOrdersOneAtATime) {
  UnitBase* tank = Tank(kMachineAi);
  UnitBase* a = Tank(kMachineHuman, 170, 162);
  UnitBase* b = Tank(kMachineHuman, 171, 162);
  UnitBase* c = Tank(kMachineHuman, 172, 162);
  EntityState& s = *tank->state;
  s.actionPoints = 7;
  s.actionPointsPerAttack = 3;
  s.energy = 20;
  s.energyPerAttack = 8;
  tank->target_list = std::make_unique<TAIUnitList>(true);
  tank->target_list->add_with_value(a, 1);
  tank->target_list->add_with_value(b, 1);
  tank->target_list->add_with_value(c, 2);
  TAIGroup* group = Group(ai_->ownGroups[0], {tank}, kGroupFight);
  ai_->currentGroup = group;
  ai_->workingUnit = tank->Id();
  // Move, then attack: the move goes in one pass of 49, the attack in the next.
  tank->tactical_state = 3;
  tank->found_x = 150 - 65536;
  tank->found_z = 120 - 65536;
  ai_->returnStack.push(18);
  Run(49);
  EXPECT_EQ(ai_->workState, 76);
  EXPECT_EQ(tank->tactical_state, 5);
  const std::string t = Hex(tank);
  EXPECT_EQ(test::Script().Count("RTCommandMove " + t + " " + std::to_string(150 - 65536) + " " +
                                 std::to_string(120 - 65536)),
            1);
  EXPECT_EQ(test::Script().Count("RTCommandAttack"), 0);
  ai_->RunState();  // 76
  ai_->RunState();  // 77
  ai_->RunState();  // 78: the action goes on
  EXPECT_EQ(ai_->workState, 49);
  a->Destroy(-1.0f);
  b->Destroy(-1.0f);
  ai_->RunState();  // 49: two gone targets dropped, the third attacked
  EXPECT_EQ(test::Script().Count("RTCommandAttack " + t + " " + Hex(c)), 1);
  EXPECT_EQ(tank->target_list->count(), 1);
  EXPECT_EQ(tank->target_list->get_value(0), 1);
  EXPECT_EQ(LogCount("\n attacks_count nashorn = 2"), 1);
  EXPECT_EQ(LogCount("\n  enemy from target list doesn't exist "), 2);
  // A target with no attacks left is dropped without a shot.
  tank->target_list->set_value(0, 0);
  Run(49);
  EXPECT_EQ(test::Script().Count("RTCommandAttack"), 1);
  EXPECT_EQ(tank->target_list->count(), 0);
  // Once the action kind is 0 the end of the order returns to the group.
  tank->tactical_state = 0;
  Run(78);
  EXPECT_EQ(ai_->workState, 18);
}

TEST_F(MachineTest, AUnitWhoseAttackCostsNothingChoosesWithoutAFight) {
  UnitBase* tank = Tank(kMachineAi);
  TAIGroup* group = Group(ai_->ownGroups[0], {tank}, kGroupFight);
  ai_->currentGroup = group;
  ai_->workingUnit = tank->Id();
  tank->state->maxActionPoints = 100;
  const struct {
    int32_t perAttack;
    const char* routine;
  } cases[] = {{0, "RTChooseDefendNonFightAction"}, {101, "RTChooseDefendNonFightAction"},
               {100, "RTChooseDefendFightAction"}, {3, "RTChooseDefendFightAction"}};
  for (const auto& c : cases) {
    tank->state->actionPointsPerAttack = c.perAttack;
    test::Script().Reset();
    test::Script().Always(c.routine, 49);
    Run(48);
    ASSERT_EQ(test::Script().calls().size(), 1u) << c.perAttack;
    EXPECT_EQ(test::Script().calls()[0].rfind(c.routine, 0), 0u) << c.perAttack;
    EXPECT_EQ(ai_->workState, 49);
  }
}

}  // namespace
}  // namespace kvz
