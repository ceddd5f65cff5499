// Tests of the entity root class: construction defaults, the order queue, command modes and
// cursors, network values and commands, times scaled for network games, the service panel and
// the references a deleted entity must not leave behind.
#include "entities/entity.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/text_database.h"
#include "buildings/b_pillbox.h"
#include "buildings/b_small_airport.h"
#include "buildings/b_tube_center.h"
#include "entities/entity_world.h"
#include "entities/static_objects.h"
#include "entities/tai_unit_list.h"
#include "game/game_constants.h"
#include "support/entity_seam_recorders.h"
#include "support/log_capture.h"
#include "support/null_services.h"
#include "units/classes/unit_ant.h"
#include "units/classes/unit_crux.h"
#include "units/classes/unit_magpie.h"
#include "units/classes/unit_nashorn.h"

namespace kvz {
namespace {

class EntityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GameStateStruct& game = GetGameState();
    game.localPlayer = 0;
    game.Player(0)->alliance = 0;
    game.Player(1)->alliance = 0;
    game.Player(2)->alliance = 1;
    game.AddAllianceMember(0, 0);
    game.AddAllianceMember(0, 1);
    game.AddAllianceMember(1, 2);
    game.allianceWithTurn = 0;
    tank_ = test::EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
    tank_->cargoVolume = 30;
    test::EntityWorld::Template("ant", "UnitAnt", kCategoryUnit);
    test::EntityWorld::Template("pillbox", "BPillbox", kCategoryBuilding)->cargoSpace = 200;
    test::EntityWorld::Template("airport", "BSmallAirport", kCategoryBuilding);
  }

  test::EntityWorld world_;
  UnitTemplate* tank_ = nullptr;
};

TEST_F(EntityTest, FreshEntityDefaults) {
  UnitNashorn unit;
  Technology object;
  const EntityState& s = *object.state;
  EXPECT_FALSE(object.IsSelectable());
  EXPECT_EQ(s.flags & kStateActive, 0u);
  EXPECT_NE(s.flags & kStateCanFire, 0u);
  EXPECT_NE(s.flags & kStateAnimates, 0u);
  EXPECT_NE(s.flags & kStateLocallyVisible, 0u);
  EXPECT_NE(s.flags & kStateFacingSectorFire, 0u);
  EXPECT_NE(s.flags & kStateBuildingSwitch, 0u);
  EXPECT_EQ(s.flags & (kStateMapObject | kStateUnitEffects | kStateAlternateAnimation), 0u);
  EXPECT_EQ(s.presence, 1);
  EXPECT_EQ(object.orders.count, 0);
  EXPECT_EQ(object.meshInstance, nullptr);
  EXPECT_FLOAT_EQ(object.prevTime, -1.0f);
  EXPECT_EQ(object.sendOutRetryId, kNoEntity);
  EXPECT_FLOAT_EQ(s.viewCosine, 0.5f);
  EXPECT_FLOAT_EQ(s.viewAngle, 1.0471976f);
  EXPECT_EQ(s.transpId, kNoEntity);
  EXPECT_EQ(s.creationTarget, kNoEntity);
  EXPECT_FLOAT_EQ(s.destructionTime, -1.0f);
  EXPECT_FLOAT_EQ(s.isDead, 0.0f);
  EXPECT_EQ(s.seenMask | s.radarMask | s.jammedMask | s.heardMask, 0u);
  EXPECT_FLOAT_EQ(s.serviceEnergy, Max_MaitenancePerTurn);
  ASSERT_NE(s.seen, nullptr);
  EXPECT_TRUE(s.seen->keepsValues());
  EXPECT_TRUE(s.heard->keepsValues());
  EXPECT_TRUE(s.attackers->keepsValues());
  EXPECT_FALSE(s.attackable->keepsValues());
  EXPECT_FALSE(s.transporters->keepsValues());
  // Units are active targets from their construction.
  EXPECT_NE(unit.state->flags & kStateActive, 0u);
}

TEST_F(EntityTest, OrderQueueHoldsSixteenAndLogsEveryAdd) {
  test::LogCapture log;
  Technology e;
  for (int i = 0; i < 17; ++i) e.AddActionCommand(i % 3, i, 2 * i, 0x10000000u + i, 5);
  EXPECT_EQ(e.orders.count, 16);
  ASSERT_NE(e.GetActionCommand(15), nullptr);
  EXPECT_EQ(e.GetActionCommand(15)->value, 15);
  EXPECT_EQ(e.GetActionCommand(16), nullptr);
  EXPECT_EQ(e.GetActionCommand(-1), nullptr);
  EXPECT_EQ(e.RemoveActionCommand(-1), 0);
  EXPECT_EQ(e.RemoveActionCommand(16), 16);
  EXPECT_EQ(e.RemoveActionCommand(0), 16);
  EXPECT_EQ(e.orders.count, 15);
  EXPECT_EQ(e.GetActionCommand(0)->value, 1);
  e.ClearActionCommands();
  EXPECT_EQ(e.orders.count, 0);
  std::string general = log.Read("log.log");
  EXPECT_NE(general.find("Add action command: 1 (10000010)\n"), std::string::npos);
  EXPECT_NE(general.find("Action buffer remove index -1\n"), std::string::npos);
}

TEST_F(EntityTest, HudActionListsAndLookups) {
  Technology e;
  EXPECT_EQ(e.AddCommandAction(0x2000040), 1);
  EXPECT_EQ(e.AddCommandAction(0x2000041), 2);
  EXPECT_EQ(e.AddSpecialAction(0x2000045), 1);
  EXPECT_TRUE(e.HasAction(0x2000041));
  EXPECT_TRUE(e.HasAction(0x2000045));
  EXPECT_FALSE(e.HasAction(0x2000046));
  e.ClearActionLists();
  EXPECT_FALSE(e.HasAction(0x2000040));
}

// The root's cursor for a target (the unit classes answer with their own commands): the command
// first, as asking for it may drop the command mode.
int32_t RootCursor(Entity* entity, Entity* target) {
  const int32_t command = entity->Entity::GetCommandForTarget(target);
  return CursorForCommand(command, entity->commandMode);
}

TEST_F(EntityTest, CommandAndCursorForTargets) {
  Entity* tank = test::EntityWorld::Spawn("tank", 0);
  Entity* own = test::EntityWorld::Spawn("tank", 0);
  Entity* ally = test::EntityWorld::Spawn("tank", 1);
  Entity* enemy = test::EntityWorld::Spawn("tank", 2);
  own->SetSelectable(true);
  tank->state->attackable->add(enemy);

  struct Case {
    int32_t mode;
    Entity* target;
    int32_t command;
    int32_t cursor;
  };
  const Case cases[] = {
      {kCommandModeAttack, nullptr, kTargetRefused, 0x8004},
      {kCommandModeAttack, enemy, kTargetAttack, 4},
      {kCommandModeAttack, ally, kTargetRefused, 0x8004},
      {kCommandModeMove, nullptr, kTargetRefused, 0x8003},
      {kCommandModeGetIn, own, kTargetRefused, 0x8008},
      {kCommandModeUpgrade, own, kTargetUpgrade, 10},
      {kCommandModeUpgrade, enemy, kTargetRefused, 0x800A},
      {kCommandModeCapture, own, kTargetRefused, 0x8007},
      {kCommandModeBuilding, own, kTargetRefused, 0x8010},
      {kCommandModeNothing, enemy, 0, 0},
      {kCommandModeNone, nullptr, 0, 0},
      {kCommandModeNone, own, kTargetSelect, 1},
      {kCommandModeNone, enemy, kTargetAttack, 4},
      {kCommandModeNone, ally, 0, 0},
  };
  for (const Case& c : cases) {
    tank->commandMode = c.mode;
    EXPECT_EQ(tank->Entity::GetCommandForTarget(c.target), c.command) << "mode " << c.mode;
    tank->commandMode = c.mode;
    EXPECT_EQ(RootCursor(tank, c.target), c.cursor) << "mode " << c.mode;
  }
  // A target that cannot be selected gives nothing; a busy unit does not attack.
  own->SetSelectable(false);
  tank->commandMode = kCommandModeNone;
  EXPECT_EQ(tank->Entity::GetCommandForTarget(own), 0);
  tank->state->flags |= kStateBusy;
  tank->commandMode = kCommandModeAttack;
  EXPECT_EQ(tank->Entity::GetCommandForTarget(enemy), 0);
  EXPECT_EQ(tank->commandMode, kCommandModeNone);
}

// Service units whose own classes allow every service on any target (the root allows none).
class ServingAnt : public UnitAnt {
 public:
  bool CanRepair(Entity*) override { return true; }
  bool CanRecharge(Entity*) override { return true; }
};
class ServingMagpie : public UnitMagpie {
 public:
  bool CanTakeScrap(Entity* target) override { return target->TypeCode() == kTypeBuggy; }
};

// The command modes that need a particular unit and target give their command when both fit,
// and are refused (with the mode's refused cursor) when the unit is of another class.
TEST_F(EntityTest, CommandModesAcceptTheirTargets) {
  test::EntityWorld::Template("magpie", "UnitMagpie", kCategoryUnit);
  test::EntityWorld::Template("jeep", "UnitBuggy", kCategoryUnit);
  Entity* tank = test::EntityWorld::Spawn("tank", 0);
  Entity* own = test::EntityWorld::Spawn("tank", 0);
  Entity* carrier = test::EntityWorld::Spawn("tank", 0);
  Entity* heap = test::EntityWorld::Spawn("jeep", 2);
  Entity* pillbox = test::EntityWorld::Spawn("pillbox", 0);
  Entity* enemyPillbox = test::EntityWorld::Spawn("pillbox", 2);
  ServingAnt ant;
  ant.unitTemplate = FindUnitTemplate("ant", false);
  ServingMagpie magpie;
  magpie.unitTemplate = FindUnitTemplate("magpie", false);
  tank->state->transporters->add(carrier);
  ant.state->transporters->add(carrier);

  struct Case {
    Entity* unit;
    int32_t mode;
    Entity* target;
    int32_t command;
    int32_t cursor;
  };
  const Case cases[] = {
      {tank, 3, carrier, 3, 8},            // get in: the target is among the unit's transporters
      {tank, 3, own, 0x8000, 0x8008},
      {&ant, 4, own, 10, 9},               // repair, by a service vehicle, of an own entity
      {tank, 4, own, 0x8000, 0x8009},
      {&ant, 4, heap, 0x8000, 0x8009},
      {&ant, 5, own, 9, 5},                // recharge
      {tank, 5, own, 0x8000, 0x8005},
      {&ant, 5, heap, 0x8000, 0x8005},
      {&magpie, 10, heap, 15, 6},          // take scrap, by the scrap collector
      {&magpie, 10, &magpie, 15, 6},       // ... or the collector itself
      {&magpie, 10, own, 0x8000, 0x8006},
      {tank, 10, heap, 0x8000, 0x8006},
      {tank, 11, pillbox, 14, 16},         // an own building
      {tank, 11, own, 0x8000, 0x8010},
      {tank, 11, enemyPillbox, 0x8000, 0x8010},
  };
  for (const Case& c : cases) {
    c.unit->commandMode = c.mode;
    EXPECT_EQ(c.unit->Entity::GetCommandForTarget(c.target), c.command) << "mode " << c.mode << " " << c.unit->TemplateName();
    c.unit->commandMode = c.mode;
    EXPECT_EQ(RootCursor(c.unit, c.target), c.cursor) << "mode " << c.mode << " " << c.unit->TemplateName();
  }
}

TEST_F(EntityTest, DuringTheOtherAllianceTurnModesDropAndClicksSelect) {
  Entity* tank = test::EntityWorld::Spawn("tank", 0);
  Entity* own = test::EntityWorld::Spawn("tank", 0);
  own->SetSelectable(true);
  GetGameState().allianceWithTurn = 1;
  tank->commandMode = kCommandModeUpgrade;
  EXPECT_EQ(tank->Entity::GetCommandForTarget(own), kTargetSelect);
  EXPECT_EQ(tank->commandMode, kCommandModeNone);
  GetGameState().paused = true;
  EXPECT_EQ(tank->Entity::GetCommandForTarget(own), 0);
}

TEST_F(EntityTest, NetCommandsReachTheirOperations) {
  Entity* tank = test::EntityWorld::Spawn("tank", 0);
  tank_->sight = 300;
  tank_->upgrades.Add(kParamSight, 1, 400);
  GetGameState().isDay = true;
  EXPECT_EQ(tank->ApplyNetCommand(0, 1), 400);
  EXPECT_EQ(tank->state->upgradeLevel, 1);
  // A level that does not exist, from a peer, is cut into 0..3.
  tank->ApplyNetCommand(0, 0x7FFFFFFF);
  EXPECT_EQ(tank->state->upgradeLevel, 3);
  tank->ApplyNetCommand(0, -2);
  EXPECT_EQ(tank->state->upgradeLevel, 0);
  EXPECT_EQ(tank->ApplyNetCommand(0, 1), 400);
  EXPECT_EQ(tank->ApplyNetCommand(99, 5), 99);
  EXPECT_EQ(tank->ApplyNetCommand(29, 5), 29);

  // 8: an aircraft starts its descent (0) or climb; the air status changes when it ends.
  UnitCrux crux;
  crux.ApplyNetCommand(8, 0);
  EXPECT_EQ(crux.landing_state, kLandingDescending);
  EXPECT_EQ(crux.air_status, kAirAirborne);
  crux.Update(crux.landing_start_time + 1000.0f);
  EXPECT_EQ(crux.air_status, kAirLanded);
  crux.ApplyNetCommand(8, 1);
  EXPECT_EQ(crux.landing_state, kLandingClimbing);
  EXPECT_EQ(crux.air_status, kAirLanded);
  crux.Update(crux.landing_start_time + 1000.0f);
  EXPECT_EQ(crux.air_status, kAirAirborne);
  EXPECT_EQ(crux.landing_state, kLandingNone);
  crux.ApplyNetCommand(8, 0);
  crux.Update(crux.landing_start_time + 1000.0f);
  // A take from a heap this computer does not know starts nothing (the scrap classes' tests
  // take from real heaps).
  UnitMagpie magpie;
  magpie.ApplyNetCommand(10, 0x2000000B);
  EXPECT_EQ(magpie.target, kNoEntity);
  EXPECT_EQ(magpie.state->flags & kStateBusy, 0u);
  // A complete service on a target this computer does not know starts nothing and pays nothing.
  UnitAnt ant;
  ant.state->energy = 500;
  ant.state->actionPoints = 40;
  ant.ApplyNetCommand(14, 0x20000004);
  EXPECT_EQ(ant.kind, UnitAnt::kServiceNone);
  EXPECT_EQ(ant.state->energy, 500);
  EXPECT_EQ(ant.state->actionPoints, 40);
  BTubeCenter tube;
  // Command 6 adds the directions (the piece then shows its centre and adapter bits); command 7
  // sets them from the low byte only.
  tube.ApplyNetCommand(6, 0x11);
  EXPECT_EQ(tube.Connections(), 0xC0000011u);
  tube.ApplyNetCommand(7, 0x103);
  EXPECT_EQ(tube.Connections(), 0x40000003u);
  BPillbox pillbox;
  pillbox.ApplyNetCommand(2, 750);
  EXPECT_FLOAT_EQ(pillbox.reportedProgress, 0.75f);
  pillbox.ApplyNetCommand(2, 500);
  EXPECT_FLOAT_EQ(pillbox.reportedProgress, 0.75f);
  // A class carries out only its own commands and hands the others to its base: a tube centre
  // is a building, a service vehicle takes no scrap, and a building does not take off.
  tube.ApplyNetCommand(2, 250);
  EXPECT_FLOAT_EQ(tube.reportedProgress, 0.25f);
  tube.ApplyNetCommand(10, 0x2000000B);
  EXPECT_EQ(tube.Connections(), 0x40000003u);
  ant.ApplyNetCommand(10, 0x2000000B);
  EXPECT_EQ(ant.kind, UnitAnt::kServiceNone);
  EXPECT_EQ(ant.state->flags & kStateBusy, 0u);
  magpie.ApplyNetCommand(14, 0x20000004);
  EXPECT_EQ(magpie.target, kNoEntity);
  pillbox.ApplyNetCommand(8, 1);
  pillbox.ApplyNetCommand(6, 0x11);
  EXPECT_FLOAT_EQ(pillbox.reportedProgress, 0.75f);
  crux.ApplyNetCommand(2, 900);
  EXPECT_EQ(crux.air_status, kAirLanded);

  // 28: scrapped by its owner, destroyed with full-value scrap.
  tank->state->health = 50;
  tank->ApplyNetCommand(28, 0);
  EXPECT_NE(tank->state->flags & kStateScrappedByOwner, 0u);
  EXPECT_EQ(tank->state->health, 0);
  EXPECT_GE(tank->state->destructionTime, 0.0f);
}

TEST_F(EntityTest, ScaledTimesForNetworkGames) {
  TimeCost research;
  research.Set(1, kCategoryTechnology);
  TimeCost building;
  building.Set(100, kCategoryBuilding);
  TimeCost none;
  none.Set(0, kCategoryUnit);
  EXPECT_EQ(ScaleTimeForMultiplayer(research), 1u);
  EXPECT_EQ(ScaleTimeForMultiplayer(building), 100u);
  NetworkGameFlag() = 1;
  EXPECT_EQ(ScaleTimeForMultiplayer(research), 1u);  // 1 / 4 = 0 becomes 1
  EXPECT_EQ(ScaleTimeForMultiplayer(building), 50u);
  EXPECT_EQ(ScaleTimeForMultiplayer(none), 0u);
  test::EntityUiRecorder cheat;
  cheat.fakeTimes = 16;
  EXPECT_EQ(ScaleTimeForMultiplayer(building), 3u);  // 100 / 16 / 2
  // A constants file that sets a factor to 0 divides nothing instead of crashing.
  int saved = MultiplayerSpeedup_Buildings;
  MultiplayerSpeedup_Buildings = 0;
  cheat.fakeTimes = 0;
  EXPECT_EQ(ScaleTimeForMultiplayer(building), 100u);
  MultiplayerSpeedup_Buildings = saved;
}

TEST_F(EntityTest, ServiceValues) {
  Entity* ant = test::EntityWorld::Spawn("ant", 0);
  ant->state->maxEnergy = 1003;
  ant->state->maxHealth = 100;
  ant->state->health = 29;
  ant->state->energy = 500;
  ant->state->energyPerAttack = 100;
  EXPECT_EQ(ant->GetServiceEnergyBudget(), 1003 - 250);
  EXPECT_TRUE(ant->IsServiceUnit());
  EXPECT_TRUE(ant->NeedsService());
  ant->state->health = 30;
  EXPECT_FALSE(ant->NeedsService());
  ant->state->energy = 199;
  EXPECT_TRUE(ant->NeedsService());
  EXPECT_EQ(ant->GetRepairEnergyCost(), 70 * Ant_RepairEnergyPerHealthPoint);
  EXPECT_EQ(ant->GetMissingEnergy(), 1003 - 199);
  Entity* airport = test::EntityWorld::Spawn("airport", 0);
  EXPECT_EQ(airport->GetServiceEnergyBudget(), 100000);
  EXPECT_FALSE(airport->IsServiceUnit());
}

TEST_F(EntityTest, ShotsAvailable) {
  Technology e;
  e.state->actionPoints = 25;
  e.state->actionPointsPerAttack = 10;
  e.state->energy = 50;
  e.state->energyPerAttack = 20;
  EXPECT_EQ(e.GetShotsAvailable(), 2);
  e.state->energyPerAttack = 0;
  EXPECT_EQ(e.GetShotsAvailable(), 0);
}

TEST_F(EntityTest, PillboxPanelListsAtMostSixtyFourCargoCells) {
  test::EntityUiRecorder ui;  // what the service panel showed last
  std::vector<ServicePanelCell>& cells = ui.serviceCells;
  test::EntityWorld::Template("man", "UnitLightInfantry", kCategoryUnit)->cargoVolume = 1;
  Entity* pillbox = test::EntityWorld::Spawn("pillbox", 0);
  pillbox->state->freeCargoSpace = 200;
  for (int i = 0; i < 70; ++i) {
    Entity* man = test::EntityWorld::Spawn("man", 0);
    ASSERT_EQ(pillbox->AddCargo(man->Id()), 1);
  }
  pillbox->OpenServicePanel(pillbox);
  ASSERT_EQ(cells.size(), 64u);
  EXPECT_EQ(cells[63].column, 3);
  EXPECT_EQ(cells[63].row, 15);
  EXPECT_EQ(cells[5].column, 1);
  EXPECT_EQ(cells[5].row, 1);
  // A pillbox opens its panel only for itself; an airport with nothing to offer shows an empty tab.
  cells.assign(1, ServicePanelCell{});
  Entity* airport = test::EntityWorld::Spawn("airport", 0);
  pillbox->OpenServicePanel(airport);
  EXPECT_EQ(cells.size(), 1u);
  airport->OpenServicePanel(pillbox);
  EXPECT_TRUE(cells.empty());
}

// One cursor table serves every entity: the cursor of each command code, and for a refusal the
// refused variant of the cursor the command mode stands for (mode 7 included).
TEST(CursorTableTest, CommandsAndRefusalsMapToTheirCursors) {
  const int32_t cursors[16] = {0, 4, 3, 8, 12, 13, 14, 15, 5, 5, 9, 10, 1, 7, 16, 6};
  for (int32_t command = 0; command < 16; ++command) EXPECT_EQ(CursorForCommand(command, 1), cursors[command]) << command;
  const int32_t refused[13] = {0, 0x8004, 0x8003, 0x8008, 0x8009, 0x8005, 0x800C,
                               0x800D, 0x8007, 0x800A, 0x8006, 0x8010, 0};
  for (int32_t mode = 0; mode < 13; ++mode) EXPECT_EQ(CursorForCommand(kTargetRefused, mode), refused[mode]) << mode;
  EXPECT_EQ(CursorForCommand(16, 1), 0);
  EXPECT_EQ(CursorForCommand(-1, 1), 0);
  EXPECT_EQ(CursorForCommand(kTargetRefused, -1), 0);
}

// Under the mission's HUD lock a service-panel icon it does not allow is neither reported nor
// carried out; an allowed icon, and every icon without the lock, is reported and carried out.
TEST_F(EntityTest, ServicePanelClicksFollowTheHudLock) {
  test::EntityMissionRecorder missions;
  std::vector<int32_t>& reported = missions.buttons;
  Entity* airport = test::EntityWorld::Spawn("airport", 0);
  Entity* tank = test::EntityWorld::Spawn("tank", 0);
  GameStateStruct& game = GetGameState();
  struct Case {
    bool lock;
    std::vector<int32_t> allowed;
    bool acts;
  };
  const Case cases[] = {
      {false, {}, true},
      {true, {}, false},
      {true, {0x2000046}, false},
      {true, {0x2000046, 0x2000045}, true},
  };
  for (const Case& c : cases) {
    reported.clear();
    game.frameFlags = 0;
    GetGameFlags().commandRestriction = c.lock;
    GetGameLists().allowedCommands = c.allowed;
    OnServicePanelList(airport, tank, 0x2000045, 0, kNoEntity);
    EXPECT_EQ(reported.size(), c.acts ? 1u : 0u) << c.lock << " " << c.allowed.size();
    EXPECT_EQ((game.frameFlags & kFrameFlagRefreshSelection) != 0, c.acts) << c.lock << " " << c.allowed.size();
  }
  EXPECT_TRUE(HudLockAllows(0x2000045));
  GetGameFlags().commandRestriction = false;
  EXPECT_TRUE(HudLockAllows(0x2000047));
}

TEST_F(EntityTest, DeletingAnEntityAnywhereInTheSelectionLeavesNoLink) {
  GameStateStruct& game = GetGameState();
  auto* a = new Technology();
  auto* b = new Technology();
  auto* c = new Technology();
  game.selectionHead = a;
  a->nextSelected = b;
  b->nextSelected = c;
  game.hoverEntities[1] = b;
  delete b;
  EXPECT_EQ(game.selectionHead, a);
  EXPECT_EQ(a->nextSelected, c);
  EXPECT_EQ(game.hoverEntities[1], nullptr);
  delete a;
  EXPECT_EQ(game.selectionHead, c);
  delete c;
  EXPECT_EQ(game.selectionHead, nullptr);
}

TEST_F(EntityTest, DeletingCarriedOrCarryingEntitiesLeavesNoPointer) {
  UnitTemplate* ship = test::EntityWorld::Template("ship", "UnitAlligator", kCategoryUnit);
  ship->cargoSpace = 100;
  Entity* transport = test::EntityWorld::Spawn("ship", 0, 500, 500);
  transport->RecalculateParameters();
  Entity* first = test::EntityWorld::Spawn("tank", 0);
  Entity* second = test::EntityWorld::Spawn("tank", 0);
  ASSERT_EQ(transport->AddCargo(first->Id()), 1);
  ASSERT_EQ(transport->AddCargo(second->Id()), 1);
  // Loading the same entity again is refused: its volume is not taken twice.
  EXPECT_EQ(transport->AddCargo(first->Id()), 0);
  EXPECT_EQ(transport->state->freeCargoSpace, 40);

  RemoveEntityFromPlayer(first);
  GetGameServer().UnregisterEntity(first->Id());
  delete first;
  ASSERT_EQ(transport->state->cargo.size(), 1u);
  EXPECT_EQ(transport->state->cargo[0], second);
  EXPECT_EQ(transport->state->freeCargoSpace, 70);
  transport->SetPosition(12, 21, 30, true, false);  // walks the cargo
  EXPECT_EQ(second->state->position[0], 12);

  RemoveEntityFromPlayer(transport);
  GetGameServer().UnregisterEntity(transport->Id());
  delete transport;
  EXPECT_EQ(second->state->transpId, kNoEntity);
}

TEST_F(EntityTest, GoInsideRefusesAFullTransportWithAMessage) {
  struct GameMessages : test::NullUi {
    void AddListMessage(MessageListId list, const char* text, bool) override {
      if (list == MessageListId::kGame) message = text;
    }
    std::string message;
  } ui;
  InstallUi(&ui);
  std::string& message = ui.message;
  UnitTemplate* ship = test::EntityWorld::Template("ship", "UnitAlligator", kCategoryUnit);
  ship->cargoSpace = 40;
  Entity* transport = test::EntityWorld::Spawn("ship", 0);
  transport->RecalculateParameters();
  Entity* a = test::EntityWorld::Spawn("tank", 0);
  Entity* b = test::EntityWorld::Spawn("tank", 0);
  EXPECT_TRUE(a->GoInside(transport->Id(), true));
  EXPECT_EQ(a->state->GridMode(), 2);
  Texts().Set("war_nospace", "No room left");
  EXPECT_FALSE(b->GoInside(transport->Id(), true));
  EXPECT_EQ(message, "No room left");
  ResetTexts();
  EXPECT_FALSE(b->GoInside(kNoEntity, true));
  // Without the check the volume goes negative: capacity is what the callers test.
  EXPECT_TRUE(b->GoInside(transport->Id(), false));
  EXPECT_EQ(transport->state->freeCargoSpace, -20);
  EXPECT_FALSE(transport->CanLoad(tank_));
  InstallUi(nullptr);
}

TEST_F(EntityTest, IdleAnimationTimers) {
  struct Idle : Technology {
    void OnIdleStep() override { ++steps; }
    void OnIdleStart() override { ++starts; }
    void OnIdleEvent() override { ++events; }
    int steps = 0;
    int starts = 0;
    int events = 0;
  };
  Idle e;
  e.UpdateIdleAnimation();
  EXPECT_EQ(e.starts, 1);
  EXPECT_EQ(e.events, 1);
  EXPECT_EQ(e.steps, 1);
  EXPECT_GE(e.idleTimers[1], 16);
  int timer = e.idleTimers[1];
  e.UpdateIdleAnimation();
  EXPECT_EQ(e.starts, 1);
  EXPECT_EQ(e.idleTimers[1], timer - 1);
  EXPECT_EQ(e.events, 1);
  EXPECT_EQ(e.steps, 2);  // the counting event timer asks for a step every frame
  e.SetNodeRefresh(-1, 0);
  EXPECT_EQ(e.idleStepValue, 0);
}

TEST_F(EntityTest, PlayerRelationsAndTargetableEntities) {
  EXPECT_EQ(GetPlayerRelation(0), 0);
  EXPECT_EQ(GetPlayerRelation(1), 2);
  EXPECT_EQ(GetPlayerRelation(2), 1);
  test::EntityWorld::Template("boom", "Explosion", kCategoryObject);
  test::EntityWorld::Template("crate", "AttackableObject", kCategoryObject);
  test::EntityWorld::Template("sniper", "Technology", kCategoryTechnology);
  EXPECT_TRUE(IsTargetableEntity(test::EntityWorld::Spawn("tank", 2)));
  EXPECT_TRUE(IsTargetableEntity(test::EntityWorld::Spawn("crate", 10)));
  EXPECT_FALSE(IsTargetableEntity(test::EntityWorld::Spawn("boom", 10)));
  EXPECT_FALSE(IsTargetableEntity(test::EntityWorld::Spawn("sniper", 0)));
  EXPECT_FLOAT_EQ(Distance2D(0, 0, 3, 4), 5.0f);
  EXPECT_FLOAT_EQ(Distance2D(-65536, -65536, 65535, 65535), 185362.39f);
}

}  // namespace
}  // namespace kvz
