// The computer player's logistics: the damaged group's walk around its service unit, the service
// steps with their budgets, convoy loading and unloading step by step, and the turn's repair and
// convoy assignments. The unit routines are scripted; the service unit is a fake that records what
// it was asked to spend.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ai/ai_services.h"
#include "ai/ait.h"
#include "ai/tai_building.h"
#include "entities/entity_services.h"
#include "entities/entity_pass.h"
#include "entities/entity_state.h"
#include "entities/tai_unit_list.h"
#include "entities/unit_template.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "mission/object_files.h"
#include "net/game_server.h"
#include "support/ai_world.h"
#include "units/air_unit.h"
#include "units/unit_base.h"
#include "world/grid.h"

namespace kvz {
namespace {

constexpr int kAi = 1;
constexpr int kHuman = 0;
const std::vector<std::string> kLand(8, "........");

// A service unit whose service operations answer what the test sets and record the energy it
// was asked to spend.
class FakeRepairer : public test::ScriptedUnit<LandUnit> {
 public:
  bool IsServiceUnit() override { return true; }
  void CollectServiceTargets() override { ++collections; }
  bool IsInServiceList(Entity*) override { return true; }
  int32_t GetServiceQueueValue(Entity*) override { return wishes; }
  int32_t GetServiceStepA() override { return 10; }
  int32_t GetServiceStepB() override { return 10; }
  int32_t GetUpgradeCostA() override { return 10; }
  int32_t GetUpgradeCostB() override { return upgradeCost; }
  int32_t RechargeWithEnergy(Entity*, int32_t energy) override {
    spent.push_back("recharge " + std::to_string(energy));
    wishes &= ~1;  // the unit is full
    return std::min(energy, gives);
  }
  int32_t RepairWithEnergy(Entity*, int32_t energy) override {
    spent.push_back("repair " + std::to_string(energy));
    return std::min(energy, gives);
  }
  int32_t UpgradeWithEnergy(Entity*, int32_t energy) override {
    spent.push_back("upgrade " + std::to_string(energy));
    return std::min(energy, gives);
  }
  void CheckServiceSupply() override { ++supplyChecks; }

  int32_t wishes = 0;
  int32_t gives = 1000;
  int32_t upgradeCost = 100;
  int collections = 0;
  int supplyChecks = 0;
  std::vector<std::string> spent;
};

class LogisticsTest : public test::AiWorldTest {
 protected:
  void SetUp() override {
    AiWorldTest::SetUp();
    datakit::Archipelago a;
    ASSERT_TRUE(a.AddBlock(20, 20, 2, 2, kHuman, kLand)) << a.Error();
    LoadArchipelago(a);
    GetGameState().allianceWithTurn = kAi;
    ai_ = &Ai(kAi);
    ai_->SetPlayerIndex(kAi);
    for (int isle = 0; isle < kIsleCount; ++isle) ai_->isleStatus[isle] = kIsleNotAnalysed;
    ai_->isleStatus[0] = kIsleWorked;
    ai_->runFlag = 1;
    test::UnitScript& script = test::Script();
    script.Always("RTFindRangeStart", 68);
    script.Always("RTCommandMove", 76);
    script.Always("RTCommandMoveToTarget", 76);
    script.Always("RTWaitStartUnitAction", 77);
    script.Always("RTWaitEndUnitAction", 78);
  }

  // A scripted unit of the computer player at world (x, z) of the archipelago's land.
  UnitBase* Unit(const char* templateName, int x = 0, int z = 0) {
    auto* unit = dynamic_cast<UnitBase*>(Place(templateName, kAi, kX + x, kZ + z));
    if (unit == nullptr) ADD_FAILURE() << "no " << templateName;
    return unit;
  }
  FakeRepairer* Repairer(const char* templateName, int x = 0, int z = 0) {
    Entity* e = CreateObjectUnit(templateName, kAi, kNoEntity,
                                 [](const UnitTemplate&) -> Entity* { return new FakeRepairer(); });
    auto* repairer = dynamic_cast<FakeRepairer*>(e);
    if (repairer == nullptr) {
      ADD_FAILURE() << "no repairer";
      return nullptr;
    }
    repairer->SetPosition(kX + x, kZ + z, 40, true, false);
    return repairer;
  }
  TAIGroup* Group(std::vector<Entity*> members, uint8_t status, int isle = 0) {
    TAIGroup* group = ai_->NewGroup(&ai_->ownGroups[isle], 0);
    ai_->ownGroups[isle].Add(group);
    auto units = std::make_unique<TAIUnitList>();
    for (Entity* e : members) units->add(e);
    group->SetUnits(std::move(units), status);
    group->UpdateKind();
    return group;
  }
  // The group is the one the machine works, with an own-unit list of the entries and values.
  void Work(TAIGroup* group, std::vector<std::pair<Entity*, int32_t>> entries) {
    group->ownUnits = std::make_unique<TAIUnitList>(true);
    for (auto [e, v] : entries) group->ownUnits->add_with_value(e, v);
    ai_->currentGroup = group;
    ai_->unitCount = group->ownUnits->count();
    ai_->unitIndex = 0;
    ai_->returnStack.clear();
  }
  int32_t Run(int32_t state) {
    ai_->workState = state;
    return ai_->RunState();
  }
  int32_t Top() const { return ai_->returnStack.length() ? ai_->returnStack.at(ai_->returnStack.length() - 1) : -1; }
  int LogCount(const std::string& text) {
    const std::string tai = TaiLog();
    int n = 0;
    for (size_t at = tai.find(text); at != std::string::npos; at = tai.find(text, at + 1)) ++n;
    return n;
  }

  // The middle of the archipelago's land.
  static constexpr int kX = 20 * 512 - 65536 + 300;
  static constexpr int kZ = 20 * 512 - 65536 + 300;
  AIT* ai_ = nullptr;
};

// ---------------------------------------------------------------- damaged group around its repairer

TEST_F(LogisticsTest, AMemberOfADamagedGroupComesNearOrGoesAwayByItsServiceUnitsBounds) {
  const struct {
    const char* repairer;
    int32_t value;  // -1 served
    int dx;         // world units east of the repairer
    int32_t push;   // 0: the unit stays
  } rows[] = {
      // UnitAnt (both ground: the squared distance unscaled): 900 and 2025. Units stand on the
      // 3-unit lattice.
      {"ant", -1, 27, 62},     {"ant", -1, 30, 0},     {"ant", 500, 45, 0},     {"ant", 500, 48, 63},
      // UnitSpider (a ship: scaled by 9): 48400 and 25600.
      {"spider", -1, 657, 62}, {"spider", -1, 660, 0}, {"spider", 500, 480, 0}, {"spider", 500, 483, 63},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.repairer) + " value " + std::to_string(row.value) + " dx " + std::to_string(row.dx));
    Entity* repairer = Unit(row.repairer, -201, 0);
    UnitBase* tank = Unit("nashorn", -201 + row.dx, 0);
    ASSERT_TRUE(repairer && tank);
    ASSERT_EQ(tank->state->position[0] - repairer->state->position[0], row.dx);
    TAIGroup* group = Group({tank}, kGroupDamaged);
    group->repairPartner = repairer->Id();
    Work(group, {{tank, row.value}});
    const int32_t next = Run(20);
    if (row.push == 0) {
      EXPECT_EQ(next, 20);
      EXPECT_EQ(ai_->returnStack.length(), 0);
    } else {
      EXPECT_EQ(next, 65);
      EXPECT_EQ(Top(), row.push);
      EXPECT_EQ(ai_->workingUnit, tank->Id());
    }
    EXPECT_EQ(ai_->unitIndex, 1);
    ai_->DeleteGroupObject(group);
  }
}

TEST_F(LogisticsTest, ADamagedGroupsPassEndsOrGoesOnByItsServiceUnitsEnergyAndPoints) {
  const struct {
    int32_t energy, maxEnergy, actionPoints;
    int32_t next;
  } rows[] = {
      {1000, 1000, 400, 20},  // another pass: 400 / 1000 above 0.3
      {1000, 1000, 300, 26},  // points measured against the energy maximum: 0.3 is not above
      {300, 1000, 400, 26},   // the energy not above 30 %
      {0, 0, 400, 26},        // no energy maximum: the pass ends, nothing divided by 0
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.maxEnergy);
    FakeRepairer* repairer = Repairer("ant");
    UnitBase* tank = Unit("nashorn", 20, 0);
    ASSERT_TRUE(repairer && tank);
    repairer->state->energy = row.energy;
    repairer->state->maxEnergy = row.maxEnergy;
    repairer->state->actionPoints = row.actionPoints;
    TAIGroup* group = Group({tank, repairer}, kGroupDamaged);
    group->repairPartner = repairer->Id();
    Work(group, {{tank, -1}, {repairer, -1}});
    ai_->unitIndex = 2;  // every entry worked
    EXPECT_EQ(Run(20), row.next);
    EXPECT_EQ(ai_->unitIndex, 0);
    ai_->DeleteGroupObject(group);
  }
}

TEST_F(LogisticsTest, ADamagedGroupWhoseServiceUnitIsGoneLetsGoOfIt) {
  UnitBase* tank = Unit("nashorn");
  TAIGroup* group = Group({tank}, kGroupDamaged);
  group->savedStatus = kGroupExplore;
  group->repairPartner = 0x7777;
  Work(group, {{tank, 100}});
  EXPECT_EQ(Run(20), 26);
  EXPECT_EQ(group->repairPartner, 0u);
  EXPECT_EQ(group->status, kGroupExplore);
}

// ---------------------------------------------------------------- service steps

TEST_F(LogisticsTest, TheServiceStepsSpendTheEntrysBudget) {
  const struct {
    const char* name;
    int32_t step;     // 53 recharge, 54 repair, 55 upgrade
    int32_t wishes;   // bit 0 recharge, 1 repair, 2 upgrade
    int32_t value;
    int32_t gives;    // what the service unit manages to give
    std::vector<std::string> spent;
    int32_t left;     // the entry's value afterwards
    int32_t pushed;   // the step after the unit's action
  } rows[] = {
      {"recharge and repair: the recharge gets 70 %", 53, 3, 100, 1000, {"recharge 70"}, 30, 54},
      {"then the repair the rest", 54, 2, 30, 1000, {"repair 30"}, -1, 53},
      {"a repair that leaves less than 25 ends the entry", 54, 2, 100, 80, {"repair 100"}, -1, 53},
      {"a repair that leaves 25 goes on", 54, 2, 100, 75, {"repair 100"}, 25, 55},
      {"recharge only, served", 53, 1, 100, 1000, {"recharge 100"}, -1, 53},
      {"an upgrade ends the entry", 55, 4, 500, 10, {"upgrade 500"}, -1, 56},
      {"an upgrade too dear: the repair instead", 55, 6, 50, 1000, {"repair 50"}, -1, 56},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FakeRepairer* repairer = Repairer("ant");
    UnitBase* tank = Unit("nashorn", 20, 0);
    ASSERT_TRUE(repairer && tank);
    repairer->state->actionPoints = 100;
    repairer->wishes = row.wishes;
    repairer->gives = row.gives;
    TAIGroup* group = Group({tank, repairer}, kGroupDamaged);
    group->repairPartner = repairer->Id();
    Work(group, {{tank, row.value}, {repairer, -1}});
    ai_->workingUnit = repairer->Id();
    PlayerCommands().ClearCommand(kAi);
    EXPECT_EQ(Run(row.step), 76);
    EXPECT_EQ(repairer->spent, row.spent);
    EXPECT_EQ(group->ownUnits->get_value(0), row.left);
    EXPECT_EQ(Top(), row.pushed);
    EXPECT_EQ(PlayerCommands().GetCommand(kAi), kCommandWorkAction);
    EXPECT_EQ(repairer->collections, 1);
    ai_->DeleteGroupObject(group);
  }
}

TEST_F(LogisticsTest, AServiceUnitWithoutActionPointsForAnyStepEndsThePass) {
  FakeRepairer* repairer = Repairer("ant");
  UnitBase* tank = Unit("nashorn", 20, 0);
  ASSERT_TRUE(repairer && tank);
  repairer->state->actionPoints = 5;  // below every step's price (10)
  repairer->wishes = 7;
  TAIGroup* group = Group({tank, repairer}, kGroupDamaged);
  group->repairPartner = repairer->Id();
  Work(group, {{tank, 100}, {repairer, -1}});
  ai_->workingUnit = repairer->Id();
  ai_->returnStack.push(20);  // left by the damaged group's pass
  std::vector<int32_t> states;
  int32_t state = 52;
  for (int i = 0; i < 10 && state != 26; ++i) {
    states.push_back(state);
    state = Run(state);
  }
  EXPECT_EQ(states, (std::vector<int32_t>{52, 53, 54, 55, 56}));
  EXPECT_EQ(state, 26);
  EXPECT_EQ(ai_->returnStack.length(), 0);
  EXPECT_TRUE(repairer->spent.empty());
  EXPECT_EQ(repairer->supplyChecks, 1);  // an Ant serving its own group
  EXPECT_EQ(group->ownUnits->get_value(0), 100);
}

TEST_F(LogisticsTest, AServicePassWithNothingLeftToServeReleasesTheGroup) {
  FakeRepairer* repairer = Repairer("ant");
  UnitBase* tank = Unit("nashorn", 20, 0);
  ASSERT_TRUE(repairer && tank);
  TAIGroup* group = Group({tank, repairer}, kGroupDamaged);
  group->savedStatus = kGroupExplore;
  group->repairPartner = repairer->Id();
  Work(group, {{tank, -1}, {repairer, -1}});
  ai_->workingUnit = repairer->Id();
  EXPECT_EQ(Run(52), 26);
  EXPECT_EQ(group->repairPartner, 0u);
  EXPECT_EQ(group->status, kGroupExplore);
}

// ---------------------------------------------------------------- convoys

TEST_F(LogisticsTest, UnloadingThreeCargoUnitsTakesFourStepsAndPassesOverAGoneOne) {
  for (const bool withGone : {false, true}) {
    SCOPED_TRACE(withGone ? "one of them going" : "three");
    UnitBase* transporter = Unit("alligator");
    ASSERT_NE(transporter, nullptr);
    TAIGroup* convoy = Group({transporter}, kGroupConvoy);
    std::vector<Entity*> cargo;
    for (int i = 0; i < 3; ++i) {
      cargo.push_back(Unit("nashorn", 100, 40 * i));
      ASSERT_TRUE(GetGameServer().GoInside(cargo.back(), transporter->Id(), false));
    }
    ASSERT_EQ(transporter->state->cargo.size(), 3u);
    if (withGone) cargo[1]->state->destructionTime = 1.0f;
    Work(convoy, {{transporter, 0}});
    ai_->workingUnit = transporter->Id();
    transporter->unload_index = 0;
    const int logged = LogCount("Transporter");
    int steps = 0;
    int32_t state = 37;
    for (; state == 37 && steps < 10; ++steps) state = Run(37);
    EXPECT_EQ(state, 34);
    EXPECT_EQ(steps, 4);
    EXPECT_EQ(transporter->state->cargo.size(), withGone ? 1u : 0u);
    EXPECT_EQ(LogCount("Transporter") - logged, withGone ? 2 : 3);
    ai_->DeleteGroupObject(convoy);
  }
}

// A transporter that records the move-grid cell its unloading place is searched around.
class RecordingTransporter : public test::ScriptedUnit<LandUnit> {
 public:
  bool RTFindAttackPosition(int32_t column, int32_t row, int32_t& outX, int32_t& outZ, int32_t& arrival) override {
    cells.emplace_back(column, row);
    outX = state->position[0];
    outZ = state->position[2];
    arrival = 3;
    return true;
  }
  std::vector<std::pair<int32_t, int32_t>> cells;
};

TEST_F(LogisticsTest, TheUnloadingPlaceIsSearchedWithinTheMoveGrid) {
  const struct {
    int gx, gy;  // the unload point, grid units (8 world units) from the transporter
    std::pair<int32_t, int32_t> cell;  // {-1, -1}: the unclamped offset in cells of the unit's pitch
  } rows[] = {
      {8, -8, {-1, -1}},        // near: the offset as it is
      {1000, 0, {100, 50}},     // 8000 units east: the grid's last column
      {-1000, -1000, {0, 0}},   // far to the north-west: its first cell
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.gx);
    Entity* e = CreateObjectUnit("alligator", kAi, kNoEntity,
                                 [](const UnitTemplate&) -> Entity* { return new RecordingTransporter(); });
    auto* transporter = dynamic_cast<RecordingTransporter*>(e);
    ASSERT_NE(transporter, nullptr);
    transporter->SetPosition(kX, kZ, 40, true, false);
    TAIGroup* convoy = Group({transporter}, kGroupConvoy);
    uint32_t gx = 0;
    uint32_t gy = 0;
    Grid::world_to_grid_int(kX, kZ, gx, gy);
    convoy->unloadX = static_cast<int32_t>(gx) + row.gx;
    convoy->unloadY = static_cast<int32_t>(gy) + row.gy;
    Work(convoy, {{transporter, 0}});
    ai_->workingUnit = transporter->Id();
    EXPECT_EQ(Run(36), 76);
    ASSERT_EQ(transporter->cells.size(), 1u);
    std::pair<int32_t, int32_t> cell = row.cell;
    if (cell.first < 0) {
      int32_t px = 0;
      int32_t pz = 0;
      Grid::grid_to_world_int(convoy->unloadX, convoy->unloadY, px, pz);
      const int32_t pitch = transporter->GetMoveGridPitch();
      cell = {(px - transporter->state->position[0]) / pitch + 50, (pz - transporter->state->position[2]) / pitch + 50};
      ASSERT_GT(cell.first, 50);
      ASSERT_LT(cell.first, 100);
    }
    EXPECT_EQ(transporter->cells[0], cell);
    EXPECT_EQ(transporter->found_facing, 3);
    EXPECT_EQ(Top(), 37);  // not an aircraft
    ai_->DeleteGroupObject(convoy);
  }
}

// A convoy whose transporters could not set all their cargo down (no place beside a ship at
// that moment, an aircraft without the points to land) keeps its unloading flag and tries again
// at the next turn, rather than going home with its cargo.
TEST_F(LogisticsTest, AConvoyStillCarryingCargoAfterItsUnloadingPassTriesAgain) {
  UnitBase* transporter = Unit("alligator");
  Entity* tank = Unit("nashorn", 100, 0);
  ASSERT_TRUE(transporter && tank);
  ASSERT_TRUE(GetGameServer().GoInside(tank, transporter->Id(), false));
  TAIGroup* convoy = Group({transporter}, kGroupConvoy);
  for (const bool aboard : {true, false}) {
    SCOPED_TRACE(aboard ? "a tank still aboard" : "the hold empty");
    if (!aboard) {
      ASSERT_TRUE(GetGameServer().SendEntityOut(transporter, tank->Id()));
    }
    convoy->unloadingFlag = 1;
    convoy->loadingFlag = 1;
    Work(convoy, {{transporter, 0}});
    ai_->unitIndex = 1;  // every transporter has had its step
    EXPECT_EQ(Run(34), 26);
    EXPECT_EQ(convoy->unloadingFlag, aboard ? 1 : 0);
    EXPECT_EQ(convoy->loadingFlag, 0);
  }
}

// An air transporter at its unloading point lands first (an aircraft sends nothing out while it
// flies), the machine waiting while it comes down; then its cargo goes out and it takes off.
TEST_F(LogisticsTest, AnAirTransporterLandsToSetItsCargoDownAndTakesOffAgain) {
  auto* aircraft = dynamic_cast<AirUnit*>(Place("crux", kAi, kX, kZ, false));
  ASSERT_NE(aircraft, nullptr);
  // The test set's aircraft have no model, which a transport needs to send its cargo out: it
  // borrows the ferry's.
  Entity* ferry = Unit("alligator", -300, 0);
  ASSERT_TRUE(ferry && ferry->state->model);
  GetEntityServices().SetModel(aircraft, ferry->state->model);
  ASSERT_EQ(aircraft->air_status, kAirAirborne);
  aircraft->state->maxActionPoints = aircraft->state->actionPoints = 1000;
  aircraft->state->maxEnergy = aircraft->state->energy = 1000;
  std::vector<Entity*> cargo;
  for (int i = 0; i < 2; ++i) {
    cargo.push_back(Unit("nashorn", 100, 40 * i));
    ASSERT_TRUE(GetGameServer().GoInside(cargo.back(), aircraft->Id(), false));
  }
  TAIGroup* convoy = Group({aircraft}, kGroupConvoy);
  Work(convoy, {{aircraft, 0}});
  ai_->currentUnit = ai_->workingUnit = aircraft->Id();
  aircraft->unload_index = 0;
  ai_->returnStack.push(34);  // the convoy's walk over its transporters

  EXPECT_EQ(Run(35), 35);
  EXPECT_EQ(aircraft->landing_state, kLandingDescending);
  int steps = 0;
  int32_t state = 35;
  for (; state == 35 && steps < 200; ++steps) {
    SetGameTime(now() + 0.1f);
    RunEntityPass(now());
    state = Run(35);
  }
  ASSERT_EQ(state, 37);
  EXPECT_EQ(aircraft->air_status, kAirLanded);
  EXPECT_GT(steps, 1);  // the machine waited for the landing
  for (steps = 0; state == 37 && steps < 10; ++steps) state = Run(37);
  EXPECT_EQ(state, 34);
  EXPECT_TRUE(aircraft->state->cargo.empty());
  for (Entity* unit : cargo) EXPECT_EQ(unit->state->transpId, kNoEntity);
  EXPECT_EQ(aircraft->landing_state, kLandingClimbing);  // off again
  ai_->DeleteGroupObject(convoy);
}

// An air convoy that set its cargo down and is sent to its airport takes off to go there: on
// the ground an aircraft has no range.
TEST_F(LogisticsTest, ALandedAirTransporterTakesOffWhenItsConvoySetsOut) {
  Entity* airport = Place("bigairport", kAi, kX + 300, kZ);
  auto* aircraft = dynamic_cast<AirUnit*>(Unit("crux"));
  ASSERT_TRUE(airport && aircraft);
  aircraft->state->maxActionPoints = aircraft->state->actionPoints = 1000;
  aircraft->state->maxEnergy = aircraft->state->energy = 1000;
  aircraft->air_status = kAirLanded;
  TAIGroup* convoy = Group({aircraft}, kGroupConvoy);
  ASSERT_EQ(convoy->kind(), kKindAir);
  ai_->RunConvoys(0);
  EXPECT_EQ(convoy->targetEntity, airport->Id());
  EXPECT_NE(convoy->flags & TAIGroup::kHasPath, 0u);
  EXPECT_EQ(aircraft->landing_state, kLandingClimbing);
  ai_->DeleteGroupObject(convoy);
}

TEST_F(LogisticsTest, AnInterceptionDuringUnloadingRepeatsTheUnloadingStep) {
  UnitBase* transporter = Unit("alligator");
  ASSERT_NE(transporter, nullptr);
  TAIGroup* convoy = Group({transporter}, kGroupConvoy);
  Work(convoy, {{transporter, 0}});
  ai_->unitIndex = 1;
  ai_->currentUnit = ai_->workingUnit = transporter->Id();
  ai_->returnStack.push(34);
  ai_->returnStack.push(37);
  EXPECT_EQ(Run(79), 34);
  EXPECT_EQ(ai_->unitIndex, 0);
}

TEST_F(LogisticsTest, ATransporterInsideItsTargetLoadsAtOnce) {
  Entity* harbour = Place("harbor", kAi, kX + 200, kZ);
  UnitBase* transporter = Unit("alligator");
  ASSERT_TRUE(harbour && transporter);
  TAIGroup* convoy = Group({transporter}, kGroupConvoy);
  convoy->targetEntity = harbour->Id();
  transporter->state->transpId = harbour->Id();
  Work(convoy, {{transporter, 0}});
  EXPECT_EQ(Run(28), 32);
  EXPECT_EQ(ai_->returnStack.length(), 1);
  EXPECT_EQ(Top(), 28);
  EXPECT_EQ(ai_->workingUnit, transporter->Id());
  EXPECT_EQ(LogCount("is already in target building, skip to loading units"), 1);
  transporter->state->transpId = kNoEntity;
}

TEST_F(LogisticsTest, ATransporterThatCannotReachItsTargetEndsTheConvoysWork) {
  Entity* harbour = Place("harbor", kAi, kX + 400, kZ);
  UnitBase* transporter = Unit("alligator");
  ASSERT_TRUE(harbour && transporter);
  TAIGroup* convoy = Group({transporter}, kGroupConvoy);
  convoy->targetEntity = harbour->Id();
  Work(convoy, {{transporter, 0}});
  ai_->workingUnit = transporter->Id();
  ai_->returnStack.push(28);
  EXPECT_EQ(Run(31), 24);
  EXPECT_EQ(ai_->returnStack.length(), 0);
  EXPECT_EQ(Run(24), 26);
  EXPECT_EQ(LogCount("Group : Convoy run execution"), 1);
}

TEST_F(LogisticsTest, AConvoyWithNothingToLoadRunsAsAGrowingGroup) {
  Entity* harbour = Place("harbor", kAi, kX + 200, kZ);
  UnitBase* transporter = Unit("alligator");
  ASSERT_TRUE(harbour && transporter);
  TAIGroup* convoy = Group({transporter}, kGroupConvoy);
  convoy->targetEntity = harbour->Id();
  convoy->loadingFlag = 1;
  ai_->currentGroup = convoy;
  ai_->returnStack.clear();
  EXPECT_EQ(ai_->StartServiceGroup(), 27);
  EXPECT_EQ(Run(27), 25);
  EXPECT_EQ(ai_->unitCount, 1);
  // Not a ship by a shipyard: one pass, then the group's work ends.
  EXPECT_EQ(Run(25), 25);
  EXPECT_EQ(Run(25), 26);
}

// ---------------------------------------------------------------- a turn of the machine

TEST_F(LogisticsTest, ADamagedGroupWithItsAntEndsItsTurnWithinTheBudget) {
  FakeRepairer* repairer = Repairer("ant");
  UnitBase* tank = Unit("nashorn", 30, 0);
  ASSERT_TRUE(repairer && tank);
  repairer->state->actionPoints = 60;
  repairer->state->energy = repairer->state->maxEnergy = 1000;
  repairer->wishes = 3;
  tank->state->health = tank->state->maxHealth / 2;
  TAIGroup* group = Group({tank, repairer}, kGroupDamaged);
  group->savedStatus = kGroupExplore;
  group->repairPartner = repairer->Id();
  TAI_TURN_MINIMAL_TIME = 0;
  ai_->workState = 1;
  const int frames = RunFrames(*ai_, 500);
  TAI_TURN_MINIMAL_TIME = 16;
  ASSERT_GE(frames, 0);
  // The Ant served the tank and the group let go of it.
  EXPECT_FALSE(repairer->spent.empty());
  EXPECT_EQ(group->repairPartner, 0u);
  EXPECT_EQ(group->status, kGroupExplore);
}

// ---------------------------------------------------------------- the turn's assignments

// A damaged group serves itself when its repairer has more than 30 % of its energy, a service
// vehicle no different from a service ship: one with less could not build the repair order.
TEST_F(LogisticsTest, ADamagedGroupServesItselfWhenItsRepairerCan) {
  const struct {
    const char* repairer;
    int energy;  // of 1000
    bool served;
  } rows[] = {{"spider", 310, true}, {"spider", 300, false}, {"ant", 310, true}, {"ant", 300, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.repairer) + " " + std::to_string(row.energy));
    UnitBase* tank = Unit("nashorn");
    UnitBase* repairer = Unit(row.repairer, 20, 0);
    ASSERT_TRUE(tank && repairer);
    repairer->state->maxEnergy = 1000;
    repairer->state->energy = row.energy;
    TAIGroup* group = Group({tank, repairer}, kGroupDamaged);
    group->flags = (group->flags & ~TAIGroup::kKindMask) | (kKindGround << TAIGroup::kKindShift);
    group->savedStatus = kGroupExplore;
    TAIGroupList providers;
    TAIGroupList damaged;
    damaged.Add(group);
    ai_->AssignRepairs(0, providers, damaged);
    EXPECT_EQ((group->flags & TAIGroup::kRepairEngaged) != 0, row.served);
    EXPECT_EQ(group->repairPartner, row.served ? repairer->Id() : 0u);
    EXPECT_EQ(group->status, row.served ? kGroupDamaged : kGroupExplore);
    EXPECT_EQ(ai_->FindDamagedGroupOf(repairer->Id()), row.served ? group : nullptr);
    ai_->DeleteGroupObject(group);
  }
}

TEST_F(LogisticsTest, ADamagedAirGroupIsReset) {
  UnitBase* aircraft = Unit("crux");
  UnitBase* repairer = Unit("ant", 20, 0);
  ASSERT_TRUE(aircraft && repairer);
  TAIGroup* group = Group({aircraft}, kGroupDamaged);
  group->flags = (group->flags & ~TAIGroup::kKindMask) | (kKindAir << TAIGroup::kKindShift);
  group->flags |= TAIGroup::kRepairEngaged;
  group->repairPartner = aircraft->Id();
  group->savedStatus = kGroupPatrol;
  TAIGroupList providers;
  TAIGroupList damaged;
  damaged.Add(group);
  ai_->AssignRepairs(0, providers, damaged);
  EXPECT_EQ(group->repairPartner, 0u);
  EXPECT_EQ(group->flags & TAIGroup::kRepairEngaged, 0u);
  EXPECT_EQ(group->status, kGroupPatrol);
}

TEST_F(LogisticsTest, ADamagedOwnBuildingBelow55PercentGetsAProvider) {
  for (const int percent : {50, 60}) {
    SCOPED_TRACE(percent);
    Entity* building = Place("powerplant", kAi, kX + 250, kZ + 250);
    UnitBase* ant = Unit("ant");
    ASSERT_TRUE(building && ant);
    building->state->health = building->state->maxHealth * percent / 100;
    TAIBuilding* record = ai_->ownBuildings[0].register_building(building, &ai_->Square(0, 0, 0));
    TAIGroup* provider = Group({ant}, kGroupRepair);
    TAIGroupList providers;
    TAIGroupList damaged;
    providers.Add(provider);
    ai_->AssignRepairs(0, providers, damaged);
    const bool sent = percent == 50;
    EXPECT_EQ((record->flags & TAIBuilding::kRepairSent) != 0, sent);
    EXPECT_EQ(provider->targetEntity, sent ? building->Id() : 0u);
    EXPECT_EQ((provider->flags & TAIGroup::kHasPath) != 0, sent);
    ai_->ownBuildings[0].DeleteAll();
    ai_->DeleteGroupObject(provider);
  }
}

TEST_F(LogisticsTest, RunConvoysLeavesAConvoyThatIsLoadingAlone) {
  Entity* harbour = Place("harbor", kAi, kX + 300, kZ);
  UnitBase* transporter = Unit("alligator");
  ASSERT_TRUE(harbour && transporter);
  for (const uint8_t loading : {1, 0}) {
    SCOPED_TRACE(static_cast<int>(loading));
    TAIGroup* convoy = Group({transporter}, kGroupConvoy);
    convoy->loadingFlag = loading;
    ai_->RunConvoys(0);
    if (loading != 0) {
      EXPECT_EQ(convoy->targetEntity, 0u);
      EXPECT_EQ(LogCount("Convoy"), 0);
    } else {
      EXPECT_EQ(convoy->targetEntity, harbour->Id());
      EXPECT_EQ(LogCount("\n Convoy found new target --> building"), 1);
    }
    ai_->DeleteGroupObject(convoy);
  }
}

}  // namespace
}  // namespace kvz
