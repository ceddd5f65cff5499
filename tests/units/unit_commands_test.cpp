// The local player's commands to units: commands and cursors for targets, the HUD icons'
// command modes, carrying out an attack (queued with Ctrl, buffered while busy), and the unit and
// service panels with their clicks.
#include "units/unit_commands.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../entities/entity_world.h"
#include "base/text_database.h"
#include "entities/action_buffer.h"
#include "entities/bullet.h"
#include "entities/combat_math.h"
#include "entities/entity_state.h"
#include "entities/tai_unit_list.h"
#include "entities/unit_actions.h"
#include "game/frame_state.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "game/group_orders.h"
#include "game/user_paths.h"
#include "support/null_services.h"
#include "support/null_sound.h"
#include "support/server_double.h"
#include "units/classes/unit_ant.h"
#include "units/classes/unit_dogster.h"
#include "units/unit_base.h"

namespace kvz {
namespace {

// A service vehicle that may repair and recharge any target (the root allows nothing).
class ServingAnt : public UnitAnt {
 public:
  bool CanRepair(Entity* target) override { return target != this; }
  bool CanRecharge(Entity* target) override { return target != this; }
};

// The game messages the interface was given.
class MessageUi : public test::NullUi {
 public:
  void AddListMessage(MessageListId list, const char* text, bool) override {
    if (list == MessageListId::kGame) messages.push_back(text);
  }
  std::vector<std::string> messages;
};

// The names of the effects played.
class SoundRecorder : public test::NullSound {
 public:
  int PlayEffect(const char* name, const SampleParams*, const char*, const SoundPosition*) override {
    played.push_back(name);
    return 0;
  }
  std::vector<std::string> played;
};

struct Recorded {
  std::vector<int32_t> buttons;
  std::vector<std::pair<EntityID, EntityID>> attacks;
  std::vector<ServicePanelCell> serviceCells;
  UnitPanelContents unitPanel;
  int unitPanels = 0;
  std::vector<float> cameraTimes;
  std::vector<std::pair<bool, Entity*>> selections;
};
Recorded g_rec;

// The panels and selections the interface is asked for.
class CommandUi : public test::NullUi {
 public:
  void ShowServicePanel(Entity*, Entity*, const std::vector<ServicePanelCell>& cells) override {
    g_rec.serviceCells = cells;
  }
  void ShowUnitPanel(Entity*, const UnitPanelContents& contents) override {
    g_rec.unitPanel = contents;
    ++g_rec.unitPanels;
  }
  void ClickSelectEntity(bool centre, Entity* e) override { g_rec.selections.emplace_back(centre, e); }
};

// The presses the mission events hear and the camera effects of attacks.
class CommandMissions : public test::NullMissions {
 public:
  void OnButtonPressed(int32_t id) override { g_rec.buttons.push_back(id); }
  void StartUnitCameraEffect(Entity*, Entity*, float attacker, float target) override {
    g_rec.cameraTimes = {attacker, target};
  }
};

// The left Ctrl key (scan code 29) held or let go.
void HoldCtrl(bool held) { GetFrameState().SetKey(29, held); }

class UnitCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_rec = Recorded{};
    GameStateStruct& game = GetGameState();
    game.localPlayer = 0;
    game.Player(0)->alliance = 0;
    game.Player(1)->alliance = 0;
    game.Player(2)->alliance = 1;
    game.AddAllianceMember(0, 0);
    game.AddAllianceMember(0, 1);
    game.AddAllianceMember(1, 2);
    game.allianceWithTurn = 0;
    test::EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit)->cargoVolume = 30;
    test::EntityWorld::Template("ant", "UnitAnt", kCategoryUnit);
    test::EntityWorld::Template("dogster", "UnitDogster", kCategoryUnit)->cargoSpace = 100;
    InstallUi(&ui_);
    InstallMissions(&missions_);
  }
  void TearDown() override {
    HoldCtrl(false);
    ResetGroupOrders();
    ResetUserPaths();
    InstallMissions(nullptr);
    InstallUi(nullptr);
  }

  // A unit of the local player that can pay one attack of 30 action points and 100 energy.
  Entity* ArmedTank() {
    Entity* tank = test::EntityWorld::Spawn("tank", 0);
    tank->state->actionPointsPerAttack = 30;
    tank->state->energyPerAttack = 100;
    tank->state->actionPoints = 60;
    tank->state->energy = 200;
    return tank;
  }

  test::EntityWorld world_;
  CommandUi ui_;
  CommandMissions missions_;
  struct AttackServer : test::ServerDouble {
    Bullet* AttackUnit(Entity* a, Entity* t, std::unique_ptr<AttackRecord>) override {
      g_rec.attacks.emplace_back(a->Id(), t->Id());
      return nullptr;
    }
  } server_;
};

TEST_F(UnitCommandsTest, CommandsAndCursorsForTargets) {
  Entity* tank = ArmedTank();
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
  // An enemy tank the unit cannot fire at from where it stands (not in its attackable list).
  Entity* outOfReach = test::EntityWorld::Spawn("tank", 2);
  const Case cases[] = {
      {kCommandModeNone, nullptr, kTargetMove, 3},      // a click on the ground moves
      {kCommandModeNone, own, kTargetSelect, 1},
      {kCommandModeNone, enemy, kTargetAttack, 4},
      {kCommandModeNone, outOfReach, kTargetRefused, 0x8004},  // the attack refused, no move
      {kCommandModeNone, ally, 0, 0},
      {kCommandModeAttack, outOfReach, kTargetRefused, 0x8004},
      {kCommandModeAttack, enemy, kTargetAttack, 4},
      {kCommandModeAttack, nullptr, kTargetRefused, 0x8004},
      {kCommandModeAttack, ally, kTargetRefused, 0x8004},
      {kCommandModeMove, nullptr, kTargetRefused, 0x8003},  // the grid marks no reachable point
      {kCommandModeRepair, own, kTargetRefused, 0x8009},    // a tank repairs nothing
      {kCommandModeUpgrade, own, kTargetRefused, 0x800A},
      {kCommandModeBuilding, own, kTargetRefused, 0x8010},
      {7, enemy, kTargetAttack, 4},                          // a class's mode: the plain answers
  };
  for (const Case& c : cases) {
    tank->commandMode = c.mode;
    EXPECT_EQ(tank->GetCommandForTarget(c.target), c.command) << "mode " << c.mode;
    tank->commandMode = c.mode;
    EXPECT_EQ(tank->GetCursorForTarget(c.target), c.cursor) << "mode " << c.mode;
  }
  // While the user draws a path, a click on the ground gives nothing.
  GetUserPaths().mode = kPathDrawing;
  tank->commandMode = kCommandModeNone;
  EXPECT_EQ(tank->GetCommandForTarget(nullptr), 0);
}

// Whichever entity the click goes through (a unit, a building, the small airport with its own
// commands), the selection gets the camera choice of a single click: centring unless the option
// leaves that to a double click. The Ctrl key is the selection's own business.
TEST_F(UnitCommandsTest, AClickOnAnOwnUnitSelectsItCentringTheCameraUnlessTheOptionLeavesThatToADoubleClick) {
  test::EntityWorld::Template("works", "BSteelWorks", kCategoryBuilding);
  test::EntityWorld::Template("airport", "BSmallAirport", kCategoryBuilding);
  Entity* own = test::EntityWorld::Spawn("tank", 0);
  own->SetSelectable(true);
  struct Clicker {
    const char* name;
    Entity* entity;
  };
  const Clicker clickers[] = {
      {"unit", ArmedTank()},
      {"building", test::EntityWorld::Spawn("works", 0, 640, 640)},
      {"small airport", test::EntityWorld::Spawn("airport", 0, -640, -640)},
  };
  for (const Clicker& clicker : clickers) {
    ASSERT_NE(clicker.entity, nullptr) << clicker.name;
    ASSERT_EQ(clicker.entity->GetCommandForTarget(own), kTargetSelect) << clicker.name;
    for (const bool ctrl : {false, true}) {
      HoldCtrl(ctrl);
      for (const bool option : {false, true}) {
        GetGameOptions().centreOnSelection = option;
        g_rec.selections.clear();
        clicker.entity->ExecuteCommandOnTarget(own);
        ASSERT_EQ(g_rec.selections.size(), 1u) << clicker.name;
        EXPECT_EQ(g_rec.selections[0].first, !option) << clicker.name << " ctrl " << ctrl;
        EXPECT_EQ(g_rec.selections[0].second, own) << clicker.name;
      }
    }
  }
  GetGameOptions().centreOnSelection = false;
}

TEST_F(UnitCommandsTest, PausedEveryCommandIsNothing) {
  Entity* tank = ArmedTank();
  Entity* enemy = test::EntityWorld::Spawn("tank", 2);
  tank->state->attackable->add(enemy);
  GetGameState().paused = true;
  for (int32_t mode : {0, 1, 2, 3, 4, 8, 11}) {
    tank->commandMode = mode;
    EXPECT_EQ(tank->GetCommandForTarget(enemy), 0) << mode;
    EXPECT_EQ(tank->GetCursorForTarget(enemy), 0) << mode;
    EXPECT_EQ(tank->GetCursorForTarget(nullptr), 0) << mode;
  }
}

TEST_F(UnitCommandsTest, BusyUnitKeepsOnlyTheServiceModes) {
  ServingAnt ant;
  ant.unitTemplate = FindUnitTemplate("ant", false);
  ant.state->flags |= kStateBusy;
  Entity* own = test::EntityWorld::Spawn("tank", 0);
  // Not selectable, so that a click on it without a mode asks for a move, which a busy unit
  // cannot make (a selectable one would be selected).
  own->state->flags &= ~kStateSelectable;
  struct Case {
    int32_t mode;
    int32_t modeAfter;
    int32_t command;
  };
  const Case cases[] = {
      {kCommandModeAttack, kCommandModeNone, 0},  // busy: no move either
      {kCommandModeMove, kCommandModeNone, 0},
      {kCommandModeRepair, kCommandModeRepair, kTargetRepair},
      {kCommandModeRecharge, kCommandModeRecharge, kTargetRecharge},
      {kCommandModeCapture, kCommandModeCapture, kTargetCapture},
      {kCommandModeUpgrade, kCommandModeUpgrade, kTargetRefused},
  };
  for (const Case& c : cases) {
    ant.commandMode = c.mode;
    EXPECT_EQ(ant.GetCommandForTarget(own), c.command) << c.mode;
    EXPECT_EQ(ant.commandMode, c.modeAfter) << c.mode;
  }
  // Outside the own turn every mode goes.
  GetGameState().allianceWithTurn = 1;
  ant.commandMode = kCommandModeRepair;
  ant.GetCommandForTarget(own);
  EXPECT_EQ(ant.commandMode, kCommandModeNone);
}

TEST_F(UnitCommandsTest, SeveralSelectedUnitsSelectOwnAndAttackEnemies) {
  Entity* head = ArmedTank();
  Entity* second = ArmedTank();
  Entity* own = test::EntityWorld::Spawn("tank", 0);
  Entity* enemy = test::EntityWorld::Spawn("tank", 2);
  own->SetSelectable(true);
  head->nextSelected = second;
  GetGameState().selectionHead = head;
  EXPECT_EQ(head->GetCommandForTarget(nullptr), kTargetMove);
  EXPECT_EQ(head->GetCommandForTarget(own), kTargetSelect);
  EXPECT_EQ(head->GetCommandForTarget(enemy), kTargetAttack);  // no attackable list needed
  head->ExecuteCommandOnTarget(enemy);
  // The selection's group order of the attack, no shot of the head's own.
  ASSERT_EQ(CommandOrderList().GetCount(), 1);
  EXPECT_EQ(CommandOrderList().Get(0)->type(), kGroupOrderAttack);
  EXPECT_EQ(CommandOrderList().Get(0)->target(), enemy->Id());
  EXPECT_TRUE(g_rec.attacks.empty());
  GetGameState().allianceWithTurn = 1;
  EXPECT_EQ(head->GetCommandForTarget(nullptr), 0);
  head->nextSelected = nullptr;
}

TEST_F(UnitCommandsTest, AttackClicksFireQueueAndBuffer) {
  Entity* tank = ArmedTank();
  Entity* enemy = test::EntityWorld::Spawn("tank", 2);
  tank->state->attackable->add(enemy);
  GameStateStruct& game = GetGameState();

  // A plain click: the camera watches and the game server fires.
  EXPECT_EQ(tank->ExecuteCommandOnTarget(enemy), kTargetAttack);
  ASSERT_EQ(g_rec.attacks.size(), 1u);
  EXPECT_EQ(g_rec.attacks[0], std::make_pair(tank->Id(), enemy->Id()));
  EXPECT_EQ(g_rec.cameraTimes, (std::vector<float>{Cam_Attack_Time_Attacker, Cam_Attack_Time_Target}));
  EXPECT_FALSE(game.queuedAttack);

  // With Ctrl the attack is also queued in the game state, without the camera.
  g_rec = Recorded{};
  HoldCtrl(true);
  tank->ExecuteCommandOnTarget(enemy);
  EXPECT_TRUE(game.queuedAttack);
  EXPECT_EQ(game.queuedAttacker, tank->Id());
  EXPECT_EQ(game.queuedTarget, enemy->Id());
  EXPECT_EQ(g_rec.attacks.size(), 1u);
  EXPECT_TRUE(g_rec.cameraTimes.empty());

  // A busy unit keeps the attack in its order queue, for the order processing to fire.
  g_rec = Recorded{};
  HoldCtrl(false);
  game.queuedAttack = false;
  tank->state->flags |= kStateBusy;
  tank->orders.count = 0;
  tank->ExecuteCommandOnTarget(enemy);
  EXPECT_TRUE(g_rec.attacks.empty());
  EXPECT_TRUE(g_rec.cameraTimes.empty());
  ASSERT_EQ(tank->orders.count, 1);
  EXPECT_EQ(tank->orders.entries[0].command, 1);
  EXPECT_EQ(tank->orders.entries[0].object, enemy->Id());
  tank->state->flags &= ~static_cast<uint32_t>(kStateBusy);

  // Too few action points: nothing happens.
  g_rec = Recorded{};
  game.queuedAttack = false;
  tank->state->actionPoints = 29;
  tank->ExecuteCommandOnTarget(enemy);
  EXPECT_TRUE(g_rec.attacks.empty());
  EXPECT_FALSE(game.queuedAttack);
}

// A click on an enemy the unit cannot fire at says why: the refusal sound and the reason in the
// game messages, without a mode as in the attack mode; nothing is fired. A click in another mode
// (a repair refused) says nothing of an attack.
TEST_F(UnitCommandsTest, AClickOnAnEnemyOutOfReachSaysWhy) {
  MessageUi ui;
  InstallUi(&ui);
  SoundRecorder sound;
  InstallSound(&sound);
  Texts().Set("war_atk_range", "Cannot attack: out of range");
  Texts().Set("war_atk_ap", "Cannot attack: not enough action points");
  GetGameState().Player(0)->teamMask = 0b11;
  Entity* tank = ArmedTank();
  tank->state->rangeMax = 100;
  for (int32_t& v : tank->state->attack) v = 20;
  tank->state->arcWord = 15;
  Entity* far = test::EntityWorld::Spawn("tank", 2, 300, 0);
  far->state->seenMask = 0xFFFFFFFFu;
  tank->RefreshAttackableList();
  ASSERT_FALSE(tank->IsAttackable(far));
  for (const int32_t mode : {kCommandModeNone, kCommandModeAttack}) {
    ui.messages.clear();
    sound.played.clear();
    tank->commandMode = mode;
    EXPECT_EQ(tank->ExecuteCommandOnTarget(far), kTargetRefused) << mode;
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Cannot attack: out of range"}) << mode;
    EXPECT_EQ(sound.played, std::vector<std::string>{"btn_not_success.wav"}) << mode;
  }
  // Brought within range but without the points for a shot: that is the reason now.
  tank->state->rangeMax = 500;
  tank->state->actionPoints = 29;
  tank->RefreshAttackableList();
  ui.messages.clear();
  tank->commandMode = kCommandModeNone;
  tank->ExecuteCommandOnTarget(far);
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Cannot attack: not enough action points"});
  EXPECT_TRUE(g_rec.attacks.empty());
  // A refused repair is no refused attack.
  ui.messages.clear();
  sound.played.clear();
  tank->commandMode = kCommandModeRepair;
  EXPECT_EQ(tank->ExecuteCommandOnTarget(far), kTargetRefused);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_TRUE(sound.played.empty());
  GetGameState().Player(0)->teamMask = 0;
  InstallSound(nullptr);
  InstallUi(nullptr);
}

TEST_F(UnitCommandsTest, HudIconsSetTheirCommandModes) {
  Entity* tank = ArmedTank();
  const int32_t table[][2] = {
      {0x2000040, 2}, {0x2000041, 1}, {0x2000043, 3}, {0x2000044, 8},
      {0x2000045, 4}, {0x2000046, 9}, {0x2000047, 5}, {0x2000049, 10},
  };
  for (const auto& row : table) {
    tank->commandMode = 0;
    tank->ExecuteAction(row[0]);
    EXPECT_EQ(tank->commandMode, row[1]) << std::hex << row[0];
  }
  for (int32_t other : {0x2000042, 0x2000048, 0x200004E, 0x20000C6}) {
    tank->commandMode = 6;
    tank->ExecuteAction(other);
    EXPECT_EQ(tank->commandMode, 6) << std::hex << other;
  }
}

TEST_F(UnitCommandsTest, UnitPanelShowsActionsAndFollowsTheHudLock) {
  Entity* tank = ArmedTank();
  // The unit's own list (move, attack, get in) makes way for the one this test lays out.
  tank->ClearActionLists();
  for (int32_t id : {0x2000040, 0x2000041, 0x2000043, 0x2000044, 0x2000045}) tank->AddCommandAction(id);
  tank->AddSpecialAction(0x2000049);
  tank->tabStates[0].scroll[0] = 3;
  tank->tabStates[0].scroll[1] = 7;
  // Not the head of the selection: the panel has no icons.
  tank->OpenActionPanel();
  EXPECT_EQ(g_rec.unitPanels, 1);
  EXPECT_TRUE(g_rec.unitPanel.icons.empty());
  GetGameState().selectionHead = tank;
  tank->OpenActionPanel();
  const std::vector<ServicePanelCell>& icons = g_rec.unitPanel.icons;
  ASSERT_EQ(icons.size(), 6u);
  EXPECT_EQ(icons[4].actionId, 0x2000045);
  EXPECT_EQ(icons[4].column, 0);
  EXPECT_EQ(icons[4].row, 1);
  EXPECT_EQ(icons[4].text, "ua_repair");
  EXPECT_EQ(icons[4].hint, "hlua_repair");
  EXPECT_EQ(icons[5].actionId, 0x2000049);  // the second list starts a row of its own
  EXPECT_EQ(icons[5].row, 2);
  EXPECT_EQ(g_rec.unitPanel.scroll[1], 7);

  // A click on "attack" (cell 1) under a lock that allows only "move" is ignored.
  GetGameFlags().commandRestriction = true;
  GetGameLists().allowedCommands = {0x2000040};
  UnitPanelListClicked(2, 0, 1, tank);
  EXPECT_TRUE(g_rec.buttons.empty());
  EXPECT_EQ(tank->commandMode, 0);
  EXPECT_EQ(tank->state->lastTab, 2);
  UnitPanelListClicked(0, 0, 0, tank);
  EXPECT_EQ(g_rec.buttons, std::vector<int32_t>{0x2000040});
  EXPECT_EQ(tank->commandMode, kCommandModeMove);
  // Without the lock, but outside the owner's turn: reported, not carried out.
  GetGameFlags().commandRestriction = false;
  GetGameState().allianceWithTurn = 1;
  tank->commandMode = 0;
  UnitPanelListClicked(0, 0, 1, tank);
  EXPECT_EQ(g_rec.buttons.back(), 0x2000041);
  EXPECT_EQ(tank->commandMode, 0);

  const int32_t scroll[2] = {11, 12};
  UnitPanelTabChanged(tank, 1, scroll);
  EXPECT_EQ(tank->tabStates[1].scroll[0], 11);
  EXPECT_EQ(tank->tabStates[1].scroll[1], 12);
  UnitPanelTabChanged(tank, Entity::kTabStateCount, scroll);  // no such tab: nothing
}

TEST_F(UnitCommandsTest, ServicePanelOffersServicesAndCargo) {
  ServingAnt ant;
  ant.unitTemplate = FindUnitTemplate("ant", false);
  Entity* own = test::EntityWorld::Spawn("tank", 0);
  own->SetSelectable(true);
  ant.OpenServicePanel(own);
  // Repair and recharge, the service icon for both, and the selection of the target.
  struct Cell {
    int32_t id, column, row;
  };
  const Cell expected[] = {{0x2000045, 0, 1}, {0x2000047, 1, 1}, {0x2000044, 2, 0}, {0x200004E, 1, 2}};
  ASSERT_EQ(g_rec.serviceCells.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(g_rec.serviceCells[i].actionId, expected[i].id) << i;
    EXPECT_EQ(g_rec.serviceCells[i].column, expected[i].column) << i;
    EXPECT_EQ(g_rec.serviceCells[i].row, expected[i].row) << i;
  }
  // A busy target, or a pending command mode, gives an empty panel.
  own->state->flags |= kStateBusy;
  ant.OpenServicePanel(own);
  EXPECT_TRUE(g_rec.serviceCells.empty());
  own->state->flags &= ~static_cast<uint32_t>(kStateBusy);
  ant.commandMode = kCommandModeAttack;
  ant.OpenServicePanel(own);
  EXPECT_TRUE(g_rec.serviceCells.empty());

  // A transporter's own panel lists its cargo with three bars each.
  Entity* dogster = test::EntityWorld::Spawn("dogster", 0);
  Entity* carried = test::EntityWorld::Spawn("tank", 0);
  ASSERT_EQ(dogster->AddCargo(carried->Id()), 1);
  carried->state->maxHealth = 400;
  carried->state->health = 400;
  carried->state->maxActionPoints = 100;
  carried->state->actionPoints = 25;
  carried->state->maxEnergy = 0;
  carried->state->energy = 50;
  dogster->OpenServicePanel(dogster);
  ASSERT_FALSE(g_rec.serviceCells.empty());
  const ServicePanelCell& cell = g_rec.serviceCells[0];
  EXPECT_EQ(cell.entity, carried->Id());
  EXPECT_EQ(cell.barCount, 3);
  EXPECT_FLOAT_EQ(cell.bars[0], 1.0f);
  EXPECT_FLOAT_EQ(cell.bars[1], 0.25f);
  EXPECT_FLOAT_EQ(cell.bars[2], 0.0f);  // no maximum: no bar
}

TEST_F(UnitCommandsTest, ServicePanelClickSetsTheModeAndCarriesItOut) {
  ServingAnt ant;
  ant.unitTemplate = FindUnitTemplate("ant", false);
  Entity* own = test::EntityWorld::Spawn("tank", 0);
  // Cell (1, 1) = index 5: recharge the target; the mode is used and cleared.
  ServicePanelListClicked(0, 0, 5, &ant, own);
  EXPECT_EQ(g_rec.buttons, std::vector<int32_t>{0x2000047});
  EXPECT_EQ(ant.commandMode, 0);
  EXPECT_NE(GetGameState().frameFlags & kFrameFlagRefreshSelection, 0u);
  // Under a lock that does not list it the icon is not carried out either.
  GetGameState().frameFlags = 0;
  GetGameFlags().commandRestriction = true;
  GetGameLists().allowedCommands = {0x2000045};
  ServicePanelListClicked(0, 0, 5, &ant, own);
  EXPECT_EQ(g_rec.buttons.size(), 1u);
  EXPECT_EQ(GetGameState().frameFlags & kFrameFlagRefreshSelection, 0u);
}

}  // namespace
}  // namespace kvz
