// The service buildings: the big airport's once-a-second service of the aircraft inside, the acts
// of the big airport, the harbour and the small airport paid from the owner's energy stock (and
// the pad's turn budget) as one table, acts of another computer applied with their amount, the
// service lists, the entry tests, the pad's commands and the send-out along user paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "base/text_database.h"
#include "buildings/b_big_airport.h"
#include "buildings/b_harbor.h"
#include "buildings/b_small_airport.h"
#include "buildings/building_service.h"
#include "buildings/building_world.h"
#include "entities/action_buffer.h"
#include "entities/entity_panels.h"
#include "entities/entity_state.h"
#include "entities/tai_unit_list.h"
#include "entities/unit_actions.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "game/user_paths.h"
#include "mission/mission_services.h"
#include "support/entity_seam_recorders.h"
#include "support/null_services.h"
#include "support/recording_panel.h"
#include "support/server_double.h"
#include "ui/ui_services.h"
#include "units/air_unit.h"

namespace kvz::test {
namespace {

// Ids the test has in the air.
// What went through the game server's hooks: "command <server> <kind> <argument>", "act <server>
// <command> <target> <amount>", "out <transport> <cargo>".
std::vector<std::string> g_server;

class UpgradeRecorder : public NullMissions {
 public:
  void OnUnitUpgraded(Entity* entity) override { upgraded.push_back(entity->Id()); }
  std::vector<EntityID> upgraded;
};

class MessageRecorder : public NullUi {
 public:
  void AddListMessage(MessageListId list, const char* text, bool) override {
    if (list == MessageListId::kGame) messages.emplace_back(text ? text : "");
  }
  std::vector<std::string> messages;
};

class ServiceBuildingTest : public BuildingTest {
 protected:
  void SetUp() override {
    BuildingTest::SetUp();
    ResetGameConstants();
    FlatTerrain();
    InstallMissions(&missions_);
    InstallUi(&ui_);
    g_server.clear();
    GameStateStruct& game = GetGameState();
    game.Player(0)->teamMask = 1 | 2;
    game.Player(1)->teamMask = 1 | 2;
    game.Player(2)->teamMask = 4;
    Unit("jet", "UnitGhost", kAirUnit, 0, 0x2000101);
    Unit("lifter", "UnitTitan", kAirUnit, 0, 0x2000105);
    Unit("ship", "UnitAlligator", kWaterUnit, 6, 0x2000109);
    Unit("deepship", "UnitAlligator", kDeepWaterUnit, 6, 0x200010d);
    Unit("tank", "UnitXodom", kHeavyGroundUnit, 3, 0x2000111);
    Footprint(EntityWorld::Template("airport", "BBigAirport", kCategoryBuilding), 48, 32, 48, 32, 20);
    Footprint(EntityWorld::Template("harbour", "BHarbor", kCategoryBuilding), 48, 32, 48, 32, 20);
    Footprint(EntityWorld::Template("pad", "BSmallAirport", kCategoryBuilding), 16, 16, 16, 16, 4);
  }
  // Aircraft start in the air; the pad serves landed ones.
  static Entity* Landed(Entity* aircraft) {
    auto* air = dynamic_cast<AirUnit*>(aircraft);
    EXPECT_NE(air, nullptr) << aircraft->TemplateName();
    if (air != nullptr) air->air_status = kAirLanded;
    return aircraft;
  }
  void TearDown() override {
    ResetUserPaths();
    InstallUi(nullptr);
    InstallMissions(nullptr);
    BuildingTest::TearDown();
  }

  // A unit template with a 9-unit footprint, 100 health, 1000 energy and its icon.
  static void Unit(const char* name, const char* className, int32_t unitType, int32_t movementKind, int32_t icon) {
    UnitTemplate* t = EntityWorld::Template(name, className, kCategoryUnit);
    t->unitType = unitType;
    t->movementKind = movementKind;
    t->health = 100;
    t->accTotal = 1000;
    t->cargoVolume = 2;
    t->buildActionId = icon;
    Footprint(t, 9, 9, 9, 9, 8);
  }
  // A unit missing that much energy and health of its 1000 and 100.
  Entity* Spawn(const char* name, int player, int x, int z, int32_t missingEnergy = 0, int32_t missingHealth = 0) {
    Entity* e = EntityWorld::Spawn(name, player, x, z);
    EXPECT_NE(e, nullptr);
    e->state->maxEnergy = 1000;
    e->state->energy = 1000 - missingEnergy;
    e->state->maxHealth = 100;
    e->state->health = 100 - missingHealth;
    e->state->seenMask = 1;
    return e;
  }
  // A finished building of player 0, switched on, supplied and joined to the headquarters, with
  // room for 20 inside.
  template <typename T>
  T* Building(const char* name, int x = 200, int z = 200) {
    T* b = dynamic_cast<T*>(EntityWorld::Spawn(name, 0, x, z));
    EXPECT_NE(b, nullptr);
    b->state->workState = 1;
    b->work.buildingState = kBuildingWorking;
    b->state->energyReceived = 5.0f;
    b->state->tubesLink = 1;
    b->state->cargoCapacity = b->state->freeCargoSpace = 20;
    b->computerRunHere = true;
    return b;
  }
  static void Load(Entity* transport, Entity* unit) { ASSERT_EQ(transport->state->AddCargo(unit->Id()), 1); }
  static float& Stock(int player = 0) { return Stocks(player)[kResourceEnergy]; }

  UpgradeRecorder missions_;
  MessageRecorder ui_;
  EntityEconomyRecorder economy_;  // the upgrade level the items net grants: none until a test sets it
  // The game server records the entity commands, service acts and send-outs asked of it.
  struct RecordingServer : ServerDouble {
    int32_t EntityCommand(EntityID id, int32_t command, int32_t target) override {
      g_server.push_back("command " + std::to_string(id) + " " + std::to_string(command) + " " +
                         std::to_string(target));
      return 0;
    }
    void SendServiceAct(EntityID server, int32_t command, EntityID target, int32_t amount) override {
      g_server.push_back("act " + std::to_string(server) + " " + std::to_string(command) + " " +
                         std::to_string(target) + " " + std::to_string(amount));
    }
    bool SendEntityOut(Entity* transport, EntityID cargo) override {
      g_server.push_back("out " + std::to_string(transport->Id()) + " " + std::to_string(cargo));
      return true;
    }
    bool IsNetworkGame() const override { return network; }
    bool network = false;
  } server_;
};

// ---------------------------------------------------------------- service arithmetic

enum class Server { kAirport, kHarbour, kPad };
enum class Act { kStep, kRecharge, kRepair, kUpgrade };

struct ArithmeticCase {
  const char* name;
  Server server;
  Act act;
  float value;  // the time of the service step (last service at 8.0), else the requested amount
  float stock;
  float budget;
  int32_t missingEnergy;
  int32_t missingHealth;
  int32_t level;
  int32_t granted;
  // Expected.
  int32_t energyGiven;
  int32_t healthGiven;
  int32_t levelsGiven;
  float stockAfter;
  float budgetAfter;
};

class ServiceArithmeticTest : public ServiceBuildingTest, public ::testing::WithParamInterface<ArithmeticCase> {};

TEST_P(ServiceArithmeticTest, ActsPayWhatTheStockAndBudgetAllow) {
  const ArithmeticCase& c = GetParam();
  Stock() = c.stock;
  economy_.upgradeLevel = c.granted;
  Entity* server = nullptr;
  Entity* unit = nullptr;
  if (c.server == Server::kPad) {
    server = Building<BSmallAirport>("pad");
    unit = Spawn("jet", 0, 230, 200, c.missingEnergy, c.missingHealth);
  } else if (c.server == Server::kHarbour) {
    server = Building<BHarbor>("harbour");
    unit = Spawn("ship", 0, 200, 200, c.missingEnergy, c.missingHealth);
    Load(server, unit);
  } else {
    server = Building<BBigAirport>("airport");
    unit = Spawn("jet", 0, 200, 200, c.missingEnergy, c.missingHealth);
    Load(server, unit);
  }
  server->state->serviceEnergy = c.budget;
  unit->SetUpgradeLevel(c.level);
  const int32_t energy = unit->state->energy;
  const int32_t health = unit->state->health;
  const int32_t amount = static_cast<int32_t>(c.value);
  switch (c.act) {
    case Act::kStep: {
      auto* airport = dynamic_cast<BBigAirport*>(server);
      ASSERT_NE(airport, nullptr);
      airport->lastServiceTime = 8.0f;
      airport->Work(c.value);
      EXPECT_FLOAT_EQ(airport->lastServiceTime, c.energyGiven + c.healthGiven + c.levelsGiven == 0 ? 8.0f : c.value);
      break;
    }
    case Act::kRecharge: server->Recharge(unit->Id(), amount); break;
    case Act::kRepair: server->Repair(unit->Id(), amount); break;
    case Act::kUpgrade: server->Upgrade(unit->Id(), amount); break;
  }
  EXPECT_EQ(unit->state->energy - energy, c.energyGiven);
  EXPECT_EQ(unit->state->health - health, c.healthGiven);
  EXPECT_EQ(unit->state->upgradeLevel - c.level, c.levelsGiven);
  EXPECT_FLOAT_EQ(Stock(), c.stockAfter);
  EXPECT_FLOAT_EQ(server->state->serviceEnergy, c.budgetAfter);
  // The upgrade event only for a level granted.
  EXPECT_EQ(missions_.upgraded.size(), c.levelsGiven > 0 ? 1u : 0u);
}

// Budgets other than the pad's are not touched (40000 as every state starts).
constexpr float kB = 40000.0f;

INSTANTIATE_TEST_SUITE_P(
    Table, ServiceArithmeticTest,
    ::testing::Values(
        // The big airport's service step: last service 8.0; less than a second later nothing
        // happens and 8.0 is kept; at 9.5 trunc(1.5 x 50) energy and trunc(1.5 x 10) points.
        ArithmeticCase{"step_at_8_75", Server::kAirport, Act::kStep, 8.75f, 1000, kB, 100, 0, 0, 0, 0, 0, 0, 1000, kB},
        ArithmeticCase{"step_at_9_5", Server::kAirport, Act::kStep, 9.5f, 1000, kB, 100, 0, 0, 0, 75, 0, 0, 925, kB},
        ArithmeticCase{"step_repairs", Server::kAirport, Act::kStep, 9.5f, 1000, kB, 0, 20, 0, 0, 0, 15, 0, 625, kB},
        ArithmeticCase{"step_upgrades", Server::kAirport, Act::kStep, 9.5f, 1000, kB, 0, 0, 2, 3, 0, 0, 1, 930, kB},
        // Upgrades: trunc(stock / 70) levels, at most up to the granted level.
        ArithmeticCase{"upgrade_69_9", Server::kAirport, Act::kUpgrade, -1, 69.9f, kB, 0, 0, 0, 3, 0, 0, 0, 69.9f, kB},
        ArithmeticCase{"upgrade_70", Server::kAirport, Act::kUpgrade, -1, 70, kB, 0, 0, 0, 3, 0, 0, 1, 0, kB},
        ArithmeticCase{"upgrade_2_to_3", Server::kAirport, Act::kUpgrade, -1, 1000, kB, 0, 0, 2, 3, 0, 0, 1, 930, kB},
        ArithmeticCase{"upgrade_two", Server::kHarbour, Act::kUpgrade, -1, 1000, kB, 0, 0, 0, 2, 0, 0, 2, 860, kB},
        // A repair of 10 points with a stock of 30 repairs trunc(30 / 25) = 1 for 25.
        ArithmeticCase{"repair_stock_30", Server::kAirport, Act::kRepair, 10, 30, kB, 0, 20, 0, 0, 0, 1, 0, 5, kB},
        ArithmeticCase{"harbour_recharge", Server::kHarbour, Act::kRecharge, 50, 1000, kB, 30, 0, 0, 0, 30, 0, 0, 970,
                       kB},
        // The small airport: the budget or half the stock, whichever is smaller.
        ArithmeticCase{"pad_half_stock", Server::kPad, Act::kRecharge, -1, 1000, 40000, 800, 0, 0, 0, 500, 0, 0, 500,
                       39500},
        ArithmeticCase{"pad_budget_300", Server::kPad, Act::kRecharge, -1, 1000, 300, 800, 0, 0, 0, 300, 0, 0, 700, 0},
        // The second recharge after that: the budget is spent.
        ArithmeticCase{"pad_budget_0", Server::kPad, Act::kRecharge, -1, 700, 0, 500, 0, 0, 0, 0, 0, 0, 700, 0},
        // trunc(1000 / 25 / 2) = 20 points for 500.
        ArithmeticCase{"pad_repair", Server::kPad, Act::kRepair, -1, 1000, 40000, 0, 90, 0, 0, 0, 20, 0, 500, 39500},
        // The pad grants levels as the big airport does, without touching its budget.
        ArithmeticCase{"pad_upgrade", Server::kPad, Act::kUpgrade, -1, 71, 40000, 0, 0, 1, 2, 0, 0, 1, 1, 40000},
        ArithmeticCase{"pad_upgrade_69", Server::kPad, Act::kUpgrade, -1, 69, 40000, 0, 0, 1, 2, 0, 0, 0, 69,
                       40000}),
    [](const ::testing::TestParamInfo<ArithmeticCase>& info) { return std::string(info.param.name); });

TEST_F(ServiceBuildingTest, StepWaitsForTheBuildingToWorkAndCatchesNothingUp) {
  auto* airport = Building<BBigAirport>("airport");
  Entity* jet = Spawn("jet", 0, 200, 200, 100);
  Load(airport, jet);
  Stock() = 1000;
  // The first step only notes the time.
  airport->Work(5.0f);
  EXPECT_FLOAT_EQ(airport->lastServiceTime, 5.0f);
  EXPECT_EQ(jet->state->energy, 900);
  // Switched off for a minute: the time is stored, nothing is served.
  airport->state->workState = 0;
  airport->Work(65.0f);
  EXPECT_EQ(jet->state->energy, 900);
  airport->state->workState = 1;
  airport->Work(66.0f);
  EXPECT_EQ(jet->state->energy, 950);
  // Without energy from the net, unjoined or unfinished, nothing either.
  for (int i = 0; i < 3; ++i) {
    airport->state->energyReceived = i == 0 ? 0.0f : 5.0f;
    airport->state->tubesLink = i == 1 ? 0 : 1;
    airport->work.buildingState = i == 2 ? kBuildingConstructing : kBuildingWorking;
    airport->Work(70.0f + static_cast<float>(i) * 5.0f);
  }
  EXPECT_EQ(jet->state->energy, 950);
  // Only aircraft are served; the tank inside is not.
  Entity* tank = Spawn("tank", 0, 200, 200, 100, 50);
  Load(airport, tank);
  airport->state->energyReceived = 5.0f;
  airport->state->tubesLink = 1;
  airport->work.buildingState = kBuildingWorking;
  airport->Work(90.0f);
  EXPECT_EQ(tank->state->energy, 900);
  EXPECT_EQ(tank->state->health, 50);
  EXPECT_EQ(jet->state->energy, 1000);
}

// ---------------------------------------------------------------- network replay

TEST_F(ServiceBuildingTest, ActsAreAnnouncedAndReplayedWithTheirAmount) {
  server_.network = true;
  auto* airport = Building<BBigAirport>("airport");
  auto* pad = Building<BSmallAirport>("pad", 300, 300);
  Entity* jet = Spawn("jet", 0, 200, 200, 300, 50);
  Stock() = 10;
  // The controlling computer caps the act by what the stock pays and announces the amount it gave.
  airport->Recharge(jet->Id(), 40);
  EXPECT_EQ(jet->state->energy, 710);
  EXPECT_FLOAT_EQ(Stock(), 0);
  ASSERT_EQ(g_server.size(), 1u);
  EXPECT_EQ(g_server[0], "act " + std::to_string(airport->Id()) + " 16 " + std::to_string(jet->Id()) + " 10");

  // Another computer's copies apply the amount it sent, capped only by the target's maxima.
  airport->computerRunHere = false;
  pad->computerRunHere = false;
  Stock() = 10;
  airport->ApplyNetServiceAct(16, jet->Id(), 40);
  EXPECT_EQ(jet->state->energy, 750);
  airport->ApplyNetServiceAct(15, jet->Id(), 70);
  EXPECT_EQ(jet->state->health, 100);
  EXPECT_FLOAT_EQ(Stock(), 0);
  pad->ApplyNetServiceAct(16, jet->Id(), 30);
  EXPECT_EQ(jet->state->energy, 780);
  EXPECT_FLOAT_EQ(pad->state->serviceEnergy, 40000 - 30);
  // Without an amount the big airport gives nothing; the pad computes its own.
  airport->ApplyNetServiceAct(16, jet->Id(), -1);
  EXPECT_EQ(jet->state->energy, 780);
  Stock() = 100;
  pad->ApplyNetServiceAct(16, jet->Id(), -1);
  EXPECT_EQ(jet->state->energy, 830);
  // Receivers announce nothing.
  EXPECT_EQ(g_server.size(), 1u);
}

TEST_F(ServiceBuildingTest, ActOnAVanishedTargetChangesNothing) {
  auto* airport = Building<BBigAirport>("airport");
  Stock() = 1000;
  airport->Recharge(0x7777, 50);
  airport->Repair(0x7777, 5);
  airport->Upgrade(0x7777, -1);
  EXPECT_FLOAT_EQ(Stock(), 1000);
}

// ---------------------------------------------------------------- service lists and entry tests

TEST_F(ServiceBuildingTest, AirportListsTheTransportsOfItsGrid) {
  auto* airport = Building<BBigAirport>("airport");
  Entity* lifter = Spawn("lifter", 0, 200, 200, 50, 10);
  lifter->state->cargoCapacity = 4;
  Entity* full = Spawn("lifter", 0, 200, 200);
  full->state->cargoCapacity = 4;
  Entity* jet = Spawn("jet", 0, 200, 200, 50);  // no cargo space: not in the grid
  for (Entity* e : {lifter, full, jet}) Load(airport, e);
  economy_.upgradeLevel = 1;
  Stock() = 70.0f;
  airport->rememberedTransport = full->Id();
  ScopedRecordingPanel view;
  airport->OpenActionPanel();
  airport->CollectServiceTargets();
  EXPECT_EQ(airport->transportGrid[0], lifter->Id());
  EXPECT_EQ(airport->transportGrid[1], full->Id());
  EXPECT_EQ(airport->selectedColumn, 1);
  EXPECT_EQ(airport->selectedRow, 0);
  EXPECT_EQ(airport->selectedTransport, full->Id());
  // A stock of exactly 70 pays an upgrade but offers none.
  EXPECT_EQ(ServiceListValue(*airport->serviceList, lifter), kServiceNeedRecharge | kServiceNeedRepair);
  EXPECT_TRUE(airport->CanRecharge(lifter));
  EXPECT_TRUE(airport->CanRepair(lifter));
  EXPECT_FALSE(airport->CanUpgrade(lifter));
  EXPECT_FALSE(airport->CanRecharge(jet));
  Stock() = 70.5f;
  airport->CollectServiceTargets();
  EXPECT_EQ(ServiceListValue(*airport->serviceList, full), kServiceNeedUpgrade);
  EXPECT_TRUE(airport->CanUpgrade(lifter));
}

TEST_F(ServiceBuildingTest, HarbourWithoutEnergyOffersNothing) {
  auto* harbour = Building<BHarbor>("harbour");
  Entity* ship = Spawn("ship", 0, 200, 200, 100);
  ship->state->cargoCapacity = 4;
  Load(harbour, ship);
  ScopedRecordingPanel view;
  harbour->OpenActionPanel();
  harbour->CollectServiceTargets();
  EXPECT_TRUE(harbour->CanRecharge(ship));
  harbour->state->energyReceived = 0.0f;
  harbour->CollectServiceTargets();
  EXPECT_EQ(harbour->serviceList->count(), 0);
}

TEST_F(ServiceBuildingTest, HarbourQuayReachesBelowSixty) {
  auto* harbour = Building<BHarbor>("harbour");
  Entity* near = Spawn("ship", 0, 259, 200);
  Entity* edge = Spawn("deepship", 0, 260, 200);
  Entity* other = Spawn("ship", 2, 230, 200);
  Entity* tank = Spawn("tank", 0, 210, 200);
  Entity* carried = Spawn("ship", 0, 220, 200);
  Load(harbour, carried);
  const std::vector<Entity*> ships = harbour->NearbyShips();
  EXPECT_EQ(ships, std::vector<Entity*>{near});
  (void)edge;
  (void)other;
  (void)tank;
}

TEST_F(ServiceBuildingTest, PadListsLandedAircraftInReach) {
  auto* pad = Building<BSmallAirport>("pad");
  EXPECT_TRUE(pad->IsPreBuilt());
  economy_.upgradeLevel = 2;
  Stock() = 71;
  Entity* own = Spawn("jet", 0, 230, 200, 0, 0);
  own->SetUpgradeLevel(1);
  Entity* airborne = Spawn("jet", 0, 210, 200, 100);
  Entity* far = Spawn("jet", 0, 300, 200, 100);
  Entity* ally = Spawn("jet", 1, 200, 230, 100);
  ally->SetUpgradeLevel(1);
  Entity* enemy = Spawn("jet", 2, 200, 170, 100);
  for (Entity* e : {own, far, ally, enemy}) Landed(e);
  Entity* ship = Spawn("ship", 0, 170, 200, 100);
  pad->CollectServiceTargets();
  EXPECT_EQ(ServiceListValue(*pad->serviceList, own), kServiceNeedUpgrade);
  EXPECT_EQ(ServiceListValue(*pad->serviceList, ally), kServiceNeedRecharge);
  for (Entity* e : {airborne, far, enemy, ship}) EXPECT_FALSE(pad->serviceList->contains(e)) << e->TemplateName();
  Stock() = 70;
  pad->CollectServiceTargets();
  EXPECT_FALSE(pad->serviceList->contains(own));
}

TEST_F(ServiceBuildingTest, EntryTests) {
  auto* airport = Building<BBigAirport>("airport");
  auto* harbour = Building<BHarbor>("harbour", 300, 300);
  auto* pad = Building<BSmallAirport>("pad", 100, 300);
  struct Row {
    const char* unit;
    int32_t volume;
    bool airport;
    bool harbour;
  };
  const Row rows[] = {{"jet", 2, true, true},       {"tank", 20, true, true},      {"tank", 21, false, false},
                      {"ship", 2, false, true},     {"deepship", 2, false, true}};
  for (const Row& r : rows) {
    UnitTemplate* t = FindUnitTemplate(r.unit, false);
    ASSERT_NE(t, nullptr);
    t->cargoVolume = r.volume;
    EXPECT_EQ(airport->CanLoad(t), r.airport) << r.unit << " " << r.volume;
    EXPECT_EQ(harbour->CanLoad(t), r.harbour) << r.unit << " " << r.volume;
    EXPECT_FALSE(pad->CanLoad(t));
  }
}

// ---------------------------------------------------------------- the pad's commands

TEST_F(ServiceBuildingTest, PadActionsNeedEnergyInStock) {
  auto* pad = Building<BSmallAirport>("pad");
  Stock() = 0;
  pad->ExecuteAction(kActionRepair);
  EXPECT_EQ(pad->commandMode, 0);
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0], Texts().Get("war_noenergyinhq"));
  Stock() = 1;
  const std::pair<int32_t, int32_t> modes[] = {
      {kActionRepair, kCommandModeRepair}, {kActionUpgrade, kCommandModeUpgrade}, {kActionRechargeTarget, kCommandModeRecharge}};
  for (const auto& [action, mode] : modes) {
    pad->commandMode = 0;
    pad->ExecuteAction(action);
    EXPECT_EQ(pad->commandMode, mode);
  }
  pad->commandMode = 0;
  pad->ExecuteAction(kActionAttack);
  EXPECT_EQ(pad->commandMode, 0);
  EXPECT_EQ(ui_.messages.size(), 1u);
}

TEST_F(ServiceBuildingTest, PadClickSelectsOnlyOwnEntities) {
  auto* pad = Building<BSmallAirport>("pad");
  Entity* own = Spawn("jet", 0, 230, 200);
  Entity* ally = Spawn("jet", 1, 200, 230);
  EXPECT_EQ(pad->GetFriendlyClickCommand(own), kTargetSelect);
  EXPECT_EQ(pad->GetFriendlyClickCommand(ally), kTargetNothing);
  EXPECT_EQ(pad->GetFriendlyClickCommand(nullptr), kTargetNothing);
}

TEST_F(ServiceBuildingTest, PadRepairCommandServesAListedUnit) {
  auto* pad = Building<BSmallAirport>("pad");
  Entity* jet = Landed(Spawn("jet", 0, 230, 200, 0, 60));
  Stock() = 1000;
  pad->CollectServiceTargets();
  pad->ExecuteAction(kActionRepair);
  EXPECT_EQ(pad->ExecuteCommandOnTarget(jet), kTargetRepair);
  EXPECT_EQ(jet->state->health, 60);
  EXPECT_FLOAT_EQ(Stock(), 500);
}

// ---------------------------------------------------------------- user paths

TEST_F(ServiceBuildingTest, SendOutAlongUserPathsTakesTheFirstPathOnce) {
  auto* airport = Building<BBigAirport>("airport");
  Entity* jet = Spawn("jet", 0, 200, 200);
  Load(airport, jet);
  UserPaths& paths = GetUserPaths();
  // No path names the airport: nothing happens.
  BBigAirport::SendOutAlongUserPaths(airport, jet, false);
  EXPECT_TRUE(g_server.empty());

  auto path = [](EntityID first, EntityID second) {
    auto p = std::make_unique<UserPath>();
    p->points.resize(2);
    p->points[0].x = 200;
    p->points[0].z = 200;
    p->points[0].target = first;
    p->points[1].x = 400;
    p->points[1].z = 400;
    p->points[1].target = second;
    return p;
  };
  paths.paths.push_back(path(kNoEntity, airport->Id()));
  paths.paths.push_back(path(airport->Id(), kNoEntity));
  BBigAirport::SendOutAlongUserPaths(airport, jet, false);
  // Sent out once and handed to the first path, backwards (the airport is its last point).
  ASSERT_EQ(g_server.size(), 1u);
  EXPECT_EQ(g_server[0], "out " + std::to_string(airport->Id()) + " " + std::to_string(jet->Id()));
  EXPECT_EQ(paths.paths[0]->reverseGroups.size(), 1u);
  EXPECT_TRUE(paths.paths[0]->forwardGroups.empty());
  EXPECT_TRUE(paths.paths[1]->forwardGroups.empty());
  EXPECT_NE(GetGameState().frameFlags & kFrameFlagRefreshSelection, 0u);
  // Already sent out by the panel: only the path.
  g_server.clear();
  paths.paths.erase(paths.paths.begin());
  BBigAirport::SendOutAlongUserPaths(airport, jet, true);
  EXPECT_TRUE(g_server.empty());
  EXPECT_EQ(paths.paths[0]->forwardGroups.size(), 1u);
}


// ---------------------------------------------------------------- panels

TEST_F(ServiceBuildingTest, HarbourListsItsQuayBeforeItsCargo) {
  auto* harbour = Building<BHarbor>("harbour");
  Spawn("ship", 0, 230, 200);
  Spawn("deepship", 0, 200, 240);
  Entity* inside[3] = {Spawn("tank", 0, 200, 200), Spawn("jet", 0, 200, 200), Spawn("ship", 0, 200, 200)};
  for (Entity* e : inside) Load(harbour, e);
  ScopedRecordingPanel view;
  RecordingPanel& panel = view.panel;
  harbour->OpenActionPanel();
  ASSERT_EQ(panel.TabCount(), 2);
  EXPECT_EQ(panel.GetTabIcon(0), 0x2000008u);
  EXPECT_EQ(panel.GetTabIcon(1), 0x200000Cu);
  ASSERT_EQ(panel.List(0, kPanelSecondList).Size(), 5u);
  EXPECT_EQ(panel.List(0, kPanelFirstList).Size(), 2u);
  EXPECT_EQ(panel.List(0, kPanelFirstList).selection, 0);
  // The ships outside do nothing; item 2 is the first unit inside.
  panel.ClickList(0, kPanelAreaSecondList, 0);
  panel.ClickList(0, kPanelAreaSecondList, 1);
  EXPECT_TRUE(g_server.empty());
  panel.ClickList(0, kPanelAreaSecondList, 2);
  ASSERT_EQ(g_server.size(), 1u);
  EXPECT_EQ(g_server[0], "out " + std::to_string(harbour->Id()) + " " + std::to_string(inside[0]->Id()));
}

TEST_F(ServiceBuildingTest, AirportSendsOutOnceAlongAPath) {
  auto* airport = Building<BBigAirport>("airport");
  Entity* jet = Spawn("jet", 0, 200, 200);
  Entity* other = Spawn("jet", 0, 200, 200);
  Load(airport, jet);
  Load(airport, other);
  ScopedRecordingPanel view;
  RecordingPanel& panel = view.panel;
  airport->OpenActionPanel();
  const std::string out = "out " + std::to_string(airport->Id()) + " ";
  // No path: mode 0 only sends out, mode 1 does nothing.
  panel.ClickList(0, kPanelAreaSecondList, 1);
  EXPECT_EQ(g_server, std::vector<std::string>{out + std::to_string(other->Id())});
  panel.ClickList(0, kPanelAreaFirstList, 1);
  EXPECT_EQ(airport->listMode, 1);
  EXPECT_EQ(panel.List(0, kPanelFirstList).selection, 1);
  g_server.clear();
  panel.ClickList(0, kPanelAreaSecondList, 0);
  EXPECT_TRUE(g_server.empty());
  // The airport is a path's first point: mode 0 sends out once and the unit runs forward.
  auto path = std::make_unique<UserPath>();
  path->points.resize(2);
  path->points[0].target = airport->Id();
  path->points[1].x = 400;
  UserPath* p = path.get();
  GetUserPaths().paths.push_back(std::move(path));
  panel.ClickList(0, kPanelAreaFirstList, 0);
  panel.ClickList(0, kPanelAreaSecondList, 0);
  EXPECT_EQ(g_server, std::vector<std::string>{out + std::to_string(jet->Id())});
  EXPECT_EQ(p->forwardGroups.size(), 1u);
}

TEST_F(ServiceBuildingTest, CargoTabMovesUnitsIntoTheSelectedTransport) {
  auto* airport = Building<BBigAirport>("airport");
  Entity* lifter = Spawn("lifter", 0, 200, 200);
  lifter->state->cargoCapacity = lifter->state->freeCargoSpace = 4;
  Entity* jet = Spawn("jet", 0, 200, 200);
  Entity* tank = Spawn("tank", 0, 200, 200);
  for (Entity* e : {lifter, jet, tank}) Load(airport, e);
  ScopedRecordingPanel view;
  RecordingPanel& panel = view.panel;
  airport->OpenActionPanel();
  // Without a selection the second list offers what is not an aircraft.
  EXPECT_EQ(panel.Cell(1, 0, 0).icon, 0x2000105u);
  EXPECT_EQ(panel.Cell(1, 1, 0).icon, kPanelNoIcon);
  ASSERT_EQ(panel.List(1, kPanelSecondList).Size(), 1u);
  EXPECT_EQ(airport->loadableCargo, std::vector<EntityID>{tank->Id()});
  // Selecting the transport: a lifter takes aircraft.
  panel.ClickList(1, kPanelAreaGrid, 0);
  EXPECT_EQ(airport->rememberedTransport, lifter->Id());
  EXPECT_EQ(panel.Cell(1, 0, 0).frame, 1);
  EXPECT_EQ(airport->loadableCargo, std::vector<EntityID>{jet->Id()});
  EXPECT_EQ(panel.CurrentTab(), 1);
  panel.ClickList(1, kPanelAreaSecondList, 0);
  EXPECT_EQ(jet->state->transpId, lifter->Id());
  ASSERT_EQ(panel.List(1, kPanelFirstList).Size(), 1u);
  EXPECT_EQ(panel.List(0, kPanelSecondList).Size(), 2u);
  // And back into the airport.
  panel.ClickList(1, kPanelAreaFirstList, 0);
  EXPECT_EQ(jet->state->transpId, airport->Id());
  EXPECT_EQ(panel.List(1, kPanelFirstList).Size(), 0u);
  // The selected transport is known by its id: once it has left, the panel selects nothing.
  airport->state->RemoveCargo(lifter->Id());
  airport->OpenActionPanel();
  EXPECT_EQ(airport->selectedTransport, kNoEntity);
  EXPECT_EQ(panel.Cell(1, 0, 0).frame, 0);
  // A click on the selected cell clears the selection.
  Load(airport, lifter);
  airport->OpenActionPanel();
  EXPECT_EQ(airport->selectedTransport, lifter->Id());
  panel.ClickList(1, kPanelAreaGrid, 0);
  EXPECT_EQ(airport->rememberedTransport, kNoEntity);
  EXPECT_EQ(airport->selectedTransport, kNoEntity);
}

TEST_F(ServiceBuildingTest, AirportButtonsAskForTheDemolishConfirmationOnce) {
  auto* airport = Building<BBigAirport>("airport");
  ScopedRecordingPanel view;
  RecordingPanel& panel = view.panel;
  airport->OpenActionPanel();
  EXPECT_EQ(panel.ActionIcons(), (std::array<PanelIconId, 4>{0x2000073, 0x2000075, kPanelNoIcon, 0x2000074}));
  airport->state->workState = 0;
  airport->demolishConfirmation = true;
  airport->OpenActionPanel();
  EXPECT_EQ(panel.ActionIcons(), (std::array<PanelIconId, 4>{kPanelNoIcon, kPanelNoIcon, 0x20000B6, 0x20000B5}));
  EXPECT_FALSE(airport->demolishConfirmation);
  airport->OpenActionPanel();
  EXPECT_EQ(panel.ActionIcons(), (std::array<PanelIconId, 4>{0x2000072, 0x2000075, kPanelNoIcon, 0x2000074}));
  // Unfinished: the tab of its builder drones instead.
  airport->work.buildingState = kBuildingConstructing;
  airport->OpenActionPanel();
  ASSERT_EQ(panel.TabCount(), 1);
  EXPECT_EQ(panel.List(0, kPanelFirstList).Size(), 3u);
}

TEST_F(ServiceBuildingTest, PadPanelHasOneEmptyUnitTab) {
  auto* pad = Building<BSmallAirport>("pad");
  Entity* jet = Landed(Spawn("jet", 0, 230, 200, 100));
  pad->BuildActionList();
  ScopedRecordingPanel view;
  RecordingPanel& panel = view.panel;
  pad->OpenActionPanel();
  ASSERT_EQ(panel.TabCount(), 1);
  EXPECT_EQ(panel.GetTabIcon(0), 0x2000078u);
  EXPECT_EQ(panel.ActionIcons(), (std::array<PanelIconId, 4>{kPanelNoIcon, kPanelNoIcon, kPanelNoIcon, kPanelNoIcon}));
  // Building the panel gathers the units to serve.
  EXPECT_TRUE(pad->CanRecharge(jet));
}

TEST_F(ServiceBuildingTest, GridShowsTheFirstFortyEightTransports) {
  auto* airport = Building<BBigAirport>("airport");
  airport->state->cargoCapacity = airport->state->freeCargoSpace = 200;
  std::vector<Entity*> lifters;
  for (int i = 0; i < 50; ++i) {
    lifters.push_back(Spawn("lifter", 0, 200, 200));
    lifters.back()->state->cargoCapacity = 4;
    Load(airport, lifters.back());
  }
  airport->rememberedTransport = lifters[49]->Id();
  ScopedRecordingPanel view;
  airport->OpenActionPanel();
  // Three to a row in cargo order; the last two are not shown, so not selected either.
  EXPECT_EQ(airport->transportGrid[15 * 4 + 2], lifters[47]->Id());
  EXPECT_EQ(std::count(airport->transportGrid.begin(), airport->transportGrid.end(), kNoEntity), 64 - 48);
  EXPECT_EQ(airport->selectedTransport, kNoEntity);
  EXPECT_EQ(view.panel.Cell(1, 2, 15).icon, 0x2000105u);
}
}  // namespace
}  // namespace kvz::test
