// The infantry classes: their type codes and shot times per distance, and the grenadier's mines
// (paid only when a place is found, never from inside a transport, his own place left as it
// is), his action list and his panel at the screen's origin.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "entities/combat_math.h"
#include "entities/entity_class_table.h"
#include "entities/entity_panels.h"
#include "entities/entity_state.h"
#include "entities/unit_actions.h"
#include "entities/unit_template.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "net/fake_driver.h"
#include "net/game_messages.h"
#include "net/game_server.h"
#include "support/entity_seam_recorders.h"
#include "units/classes/unit_grenade_launcher.h"
#include "units/unit_world.h"

namespace kvz::test {
namespace {

class InfantryClassesTest : public UnitWorldTest {
 protected:
  // Mines of the owner standing in the world.
  static std::vector<Entity*> Mines(int owner) {
    std::vector<Entity*> found;
    PlayerRecord* player = GetGameState().Player(owner);
    for (Entity* e = player ? player->entityList : nullptr; e != nullptr; e = e->nextOfOwner) {
      if (std::string(e->TemplateName()) == "_mine") found.push_back(e);
    }
    return found;
  }
  UnitGrenadeLauncher* Grenadier(int x, int z) {
    UnitKind("grenadier", "UnitGrenadeLauncher", kLightGroundUnit);
    auto* soldier = dynamic_cast<UnitGrenadeLauncher*>(Spawn("grenadier", 0, x, z));
    EXPECT_NE(soldier, nullptr);
    return soldier;
  }
};

TEST_F(InfantryClassesTest, TypeCodesAndShotTimes) {
  struct Case {
    const char* className;
    int32_t typeCode;
    float shotTime;
  };
  const Case cases[] = {
      {"UnitCommander", 7, 0.0f},         {"UnitCommando", 8, 0.0f},        {"UnitFlamethrower", 14, 0.005f},
      {"UnitGeneralHarkon", 15, 0.0f},    {"UnitGrenadeLauncher", 18, 0.02f}, {"UnitHeavyInfantry", 19, 0.015f},
      {"UnitLightInfantry", 22, 0.0f},    {"UnitMajorVelsing", 24, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    EXPECT_EQ(GetTypeCodeByClassName(c.className), c.typeCode);
    UnitKind(std::string("man_") + c.className, c.className, kLightGroundUnit);
    UnitBase* soldier = Spawn(std::string("man_") + c.className, 0, 0, 0);
    ASSERT_NE(dynamic_cast<InfantryUnit*>(soldier), nullptr);
    EXPECT_FLOAT_EQ(soldier->shotTimePerDistance, c.shotTime);
  }
}

// With exactly 70 action points and 90 energy a mine is laid where the placement search puts it
// next to the soldier, leaving 0 and 0; with 69 points, 89 energy or from inside a transport nothing
// happens. The soldier's own position is not snapped.
TEST_F(InfantryClassesTest, TheGrenadierLaysAMineWhenHeCanPay) {
  FlatLand(50, "grass");
  UnitKind("_mine", "UnitMine", kLightGroundUnit, 3, 1);
  UnitGrenadeLauncher* soldier = Grenadier(100, 40);
  const float at[3] = {100.7f, soldier->state->floatPosition[1], 40.6f};
  soldier->SetFloatPosition(at);
  struct Case {
    int32_t points;
    int32_t energy;
    bool carried;
    bool lays;
  };
  const Case cases[] = {{69, 90, false, false}, {70, 89, false, false}, {70, 90, true, false}, {70, 90, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.points << " " << c.energy << " " << c.carried);
    EntityState& s = *soldier->state;
    s.actionPoints = c.points;
    s.energy = c.energy;
    s.transpId = c.carried ? 0x1234 : kNoEntity;
    GetGameState().frameFlags = 0;
    // Where the placement search puts a mine handed the soldier's place.
    float point[3] = {s.floatPosition[0], s.floatPosition[1], s.floatPosition[2]};
    float place[3] = {};
    int32_t direction = 0;
    uint32_t exits = 0;
    ASSERT_TRUE(GetCombatMath().FindPlacementNear(point, point[1], *FindUnitTemplate("_mine", false), place, direction,
                                                  exits));
    soldier->ExecuteAction(kActionSetMine);
    const std::vector<Entity*> mines = Mines(0);
    ASSERT_EQ(mines.size(), c.lays ? 1u : 0u);
    EXPECT_EQ(s.actionPoints, c.lays ? 0 : c.points);
    EXPECT_EQ(s.energy, c.lays ? 0 : c.energy);
    EXPECT_EQ((GetGameState().frameFlags & kFrameFlagRefreshSelection) != 0, c.lays);
    EXPECT_FLOAT_EQ(s.floatPosition[0], 100.7f);
    EXPECT_FLOAT_EQ(s.floatPosition[2], 40.6f);
    if (c.lays) {
      EXPECT_EQ(mines[0]->state->position[0], static_cast<int32_t>(place[0]));
      EXPECT_EQ(mines[0]->state->position[2], static_cast<int32_t>(place[2]));
      // Next to the soldier: within a ring of the land grid's step around his snapped place.
      EXPECT_LE(std::abs(mines[0]->state->position[0] - 99), 6);
      EXPECT_LE(std::abs(mines[0]->state->position[2] - 39), 6);
    }
  }
}

// Where no mine can stand (no ground under the soldier) nothing is laid and nothing is paid.
TEST_F(InfantryClassesTest, NoPlaceNoMineNoPayment) {
  UnitKind("_mine", "UnitMine", kLightGroundUnit, 3, 1);
  UnitGrenadeLauncher* soldier = Grenadier(100, 40);
  soldier->state->actionPoints = 70;
  soldier->state->energy = 90;
  soldier->LayMine();
  EXPECT_TRUE(Mines(0).empty());
  EXPECT_EQ(soldier->state->actionPoints, 70);
  EXPECT_EQ(soldier->state->energy, 90);
}

// In a network game the mine's payment is a shared change: the soldier's computer pays and tells
// the others, which charge him alike without laying a mine of their own.
TEST_F(InfantryClassesTest, ANetworkGameSharesTheMinesPayment) {
  FlatLand(50, "grass");
  UnitKind("_mine", "UnitMine", kLightGroundUnit, 3, 1);
  UnitGrenadeLauncher* soldier = Grenadier(100, 40);
  UnitGrenadeLauncher* copy = Grenadier(200, 40);  // the same soldier on another computer
  for (UnitGrenadeLauncher* u : {soldier, copy}) {
    u->state->actionPoints = 100;
    u->state->energy = 100;
  }
  FakeDriver driver;
  driver.server = true;
  GameServer& server = GetGameServer();
  server.SetDriver(&driver);
  NetworkGameFlag() = 1;
  server.missionRunning = true;
  soldier->LayMine();
  const size_t mines = Mines(0).size();
  copy->ApplyNetCommand(UnitGrenadeLauncher::kLayMineNetCommand, 0);
  NetworkGameFlag() = 0;
  server.missionRunning = false;
  server.SetDriver(nullptr);

  for (UnitGrenadeLauncher* u : {soldier, copy}) {
    EXPECT_EQ(u->state->actionPoints, 100 - LayMine_ActionPoints);
    EXPECT_EQ(u->state->energy, 100 - LayMine_Energy);
  }
  EXPECT_EQ(Mines(0).size(), mines);  // the command lays nothing
  int commands = 0;
  for (const Sent& s : driver.sent) {
    if (s.bytes[0] != KVMSG_EntityCommand) continue;
    EntityCommandMessage m;
    std::string why;
    ASSERT_TRUE(ReadEntityCommand(s.bytes.data(), s.bytes.size(), m, why)) << why;
    EXPECT_EQ(m.id, soldier->Id());
    EXPECT_EQ(m.key, UnitGrenadeLauncher::kLayMineNetCommand);
    EXPECT_EQ(m.subKind, kEntityCommandCommand);
    EXPECT_EQ(s.destination, kToAllPlayers);
    ++commands;
  }
  EXPECT_EQ(commands, 1);
}

// The grenadier's special list is "ua_getin", "ua_setmine"; his panel opens at the screen's
// origin without a cargo list when he leads the selection, as any unit's otherwise.
TEST_F(InfantryClassesTest, TheGrenadiersActionsAndPanel) {
  UnitGrenadeLauncher* soldier = Grenadier(0, 0);
  soldier->BuildActionList();
  EXPECT_EQ(soldier->state->commandActions, (std::vector<int32_t>{kActionMove, kActionAttack}));
  EXPECT_EQ(soldier->state->specialActions, (std::vector<int32_t>{kActionGetIn, kActionSetMine}));

  EntityUiRecorder ui;
  const std::vector<UnitPanelContents>& shown = ui.unitPanels;
  GetGameState().selectionHead = soldier;
  soldier->OpenActionPanel();
  GetGameState().selectionHead = nullptr;
  soldier->OpenActionPanel();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_TRUE(shown[0].atScreenOrigin);
  EXPECT_EQ(shown[0].icons.size(), 4u);
  EXPECT_FALSE(shown[1].atScreenOrigin);
}

}  // namespace
}  // namespace kvz::test
