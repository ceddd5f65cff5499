// The game commands: the bottom bar, the resource counters, the mission's restriction, the
// command functions, next and previous unit, the digit groups and the turn timer's expiry.
#include "game/commands.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/game_constants.h"
#include "game/mission_control_fixture.h"
#include "net/game_server.h"
#include "support/log_capture.h"

namespace kvz::test {
namespace {

constexpr int kCommandsKeyLeftCtrl = 29;
constexpr int kKeyLeftAlt = 56;

class CommandsTest : public MissionControlTest {
 protected:
  CommandsTest() {
    GameStateStruct& game = GetGameState();
    game.Player(0)->control = kPlayerHuman;
    game.Player(0)->alliance = 0;
    game.Player(1)->control = kPlayerComputer;
    game.Player(1)->alliance = 1;
    game.allianceWithTurn = 0;
    missions_.recordsButtons = true;
  }
  // Flags, command lists and text ids are globals; without the reset, a restriction or text set by
  // one test would carry over into the next.
  ~CommandsTest() override {
    GetGameFlags() = GameFlags{};
    GetGameLists() = GameLists{};
    GetCommandTextIds() = CommandTextIds{};
  }
};

TEST_F(CommandsTest, TheBarHasItsButtonsAndCountersInOrderAndTheTimerEndsTheTurn) {
  Texts().Set("bm_iron", "Iron");
  Texts().Set("bm_water", "Water");
  GetCommandTextIds().tooltip[kCommandEndTurn] = Texts().Set("tt_endturn", "End the turn");
  // Both flags are set first so that creating the bar can be seen to clear them.
  GetGameFlags().homeCameraSaved = true;
  GetGameFlags().rangeDisplay = true;
  CreateBottomBar();
  EXPECT_FALSE(GetGameFlags().homeCameraSaved);
  EXPECT_FALSE(GetGameFlags().rangeDisplay);
  // The whole record is compared, so order counts: windows 0 and 1 open before the buttons, window
  // 2 after the counters. Of the counters' texts only iron and water were set, and the other four
  // show MissingText.
  const std::vector<std::string> expected = {
      "open 0 0 0 0 0",
      "open 1 0 0 0 0",
      "button 0 1",
      "button 0 0",
      "button 0 4",
      "button 0 11",
      "button 0 12",
      "button 2 7 End the turn",
      "button 1 6",
      "button 1 5",
      "button 1 8",
      "counter 3 0x1000003 MissingText",
      "counter 5 0x1000005 Water",
      "counter 2 0x1000001 MissingText",
      "counter 4 0x1000002 MissingText",
      "counter 0 0x1000000 Iron",
      "counter 1 0x1000004 MissingText",
      "open 2 0 0 0 0",
  };
  EXPECT_EQ(ControlCalls(), expected);
  // A second bar replaces the first and its windows.
  ControlCalls().clear();
  CreateBottomBar();
  EXPECT_EQ(ControlCalls().front(), "close 0");

  // The timer's expiry: logged on the network log, then the turn passes to the other alliance.
  LogCapture log;
  // The test calls the expiry handler itself instead of waiting; the ASSERT keeps it from calling
  // one that was never set.
  ASSERT_NE(ui_.expired, nullptr);
  ui_.expired();
  EXPECT_EQ(GetGameState().allianceWithTurn, 1);
  EXPECT_NE(log.Read("net.log").find("\nTurn time for alliance 0 has expired !\n"), std::string::npos);
}

TEST_F(CommandsTest, CountersShowTruncatedStocksWithTheLowWarning) {
  ui_.open.insert(static_cast<int>(HudWindow::kBottomBar));
  PlayerRecord& local = *GetGameState().Player(0);
  // The warning limits are a global table, so the old value is put back at the end. With a limit
  // of 400, the stock of 399.9 is shown as 399 and warns.
  const int saved = Warning_ReserveLow[kResourceIron][0];
  Warning_ReserveLow[kResourceIron][0] = 400;
  local.stocks[kResourceIron] = 399.9f;
  local.capacities[kResourceIron] = 1000.0f;
  local.stocks[kResourceWater] = 996.0f;
  local.capacities[kResourceWater] = 1000.0f;
  local.stocks[kResourceSteel] = -3.5f;
  UpdateResourceCounters();
  EXPECT_TRUE(Called("value 0 399 warn"));
  EXPECT_TRUE(Called("trend 5"));  // within 4 of its capacity
  EXPECT_FALSE(Called("trend 0"));
  // A negative stock is set to 0 in the player's record itself, not just on the counter.
  EXPECT_EQ(local.stocks[kResourceSteel], 0.0f);
  ControlCalls().clear();
  Warning_ReserveLow[kResourceIron][0] = saved;
  ui_.open.clear();
  UpdateResourceCounters();  // no bar: nothing
  EXPECT_TRUE(ControlCalls().empty());
}

TEST_F(CommandsTest, WithTheRestrictionOnOnlyAllowedCommandsActAndAreReported) {
  GetGameFlags().commandRestriction = true;
  // The allowed list is still empty, so the four commands change nothing and do not even report a
  // press. Once the range display is listed, it does both.
  ToggleRangeDisplay();
  ToggleForecastCommand();
  TogglePathTool();
  EndTurnCommand();
  EXPECT_FALSE(GetGameFlags().rangeDisplay);
  EXPECT_EQ(GetUserPaths().mode, kPathToolOff);
  EXPECT_TRUE(ControlCalls().empty());
  GetGameLists().allowedCommands = {kCommandRangeDisplay};
  ToggleRangeDisplay();
  EXPECT_TRUE(GetGameFlags().rangeDisplay);
  EXPECT_EQ(ControlCalls(), std::vector<std::string>{"pressed 4"});
  GetGameFlags().commandRestriction = false;
  ToggleForecastCommand();
  EXPECT_TRUE(Called("forecast -1"));
}

TEST_F(CommandsTest, TheEconomyHeadquartersCommandSelectsItAndASecondPressDeselects) {
  Entity* hq = Spawn("hq", 0, 100, 100);
  Spawn("tank", 0, 0, 0);
  // Set so that the command can be seen to end the follow mode.
  GetCameraState().followSelection = true;
  GoToEconomyHQ();
  EXPECT_EQ(GetGameState().selectionHead, hq);
  EXPECT_EQ(hq->nextSelected, nullptr);
  EXPECT_FALSE(GetCameraState().followSelection);
  EXPECT_NE(GetGameState().frameFlags & kFrameFlagRefreshSelection, 0u);
  GoToEconomyHQ();
  EXPECT_TRUE(Called("DeselectAll"));
  EXPECT_EQ(GetGameState().selectionHead, nullptr);
  EXPECT_EQ(Count("pressed 0"), 2u);
}

TEST_F(CommandsTest, NextAndPreviousUnitWalkTheListRoundAndHonourCtrlAndAlt) {
  // The owner's list runs newest first: ship, plane, carried, tank2, tank1.
  Entity* tank1 = Spawn("tank", 0, 0, 0);
  Entity* tank2 = Spawn("tank", 0, 100, 0);
  Entity* carried = Spawn("tank", 0, 200, 0);
  carried->state->transpId = tank1->Id();
  Entity* plane = Spawn("plane", 0, 300, 0);
  Entity* ship = Spawn("ship", 0, 400, 0);
  Spawn("tank", 1, 500, 0);
  // With nothing selected, the walk starts at the head of the list.
  SelectNextUnit();
  EXPECT_EQ(GetGameState().selectionHead, ship);
  SelectNextUnit();
  EXPECT_EQ(GetGameState().selectionHead, plane);
  SelectNextUnit();
  EXPECT_EQ(GetGameState().selectionHead, tank2);  // the carried unit is passed over
  SelectPreviousUnit();
  EXPECT_EQ(GetGameState().selectionHead, plane);
  SelectPreviousUnit();
  EXPECT_EQ(GetGameState().selectionHead, ship);
  SelectPreviousUnit();
  EXPECT_EQ(GetGameState().selectionHead, tank1);  // round the end of the list
  // The camera: 32 behind the unit against its facing (0: along x), looking along it at 45 degrees.
  EXPECT_FLOAT_EQ(GetFrameState().CameraX(), -32.0f);
  EXPECT_FLOAT_EQ(GetFrameState().yaw, kCameraPi / 2.0f);
  EXPECT_FLOAT_EQ(GetFrameState().pitch, kCameraPi / 4.0f);

  GetFrameState().SetKey(kCommandsKeyLeftCtrl, true);
  // Ctrl keeps to aircraft and Alt to ships. From tank1 the walk wraps round and passes the ship
  // to reach the plane; with Alt alone it goes from the plane past the tanks and round to the
  // ship.
  SelectNextUnit();
  EXPECT_EQ(GetGameState().selectionHead, plane);
  GetFrameState().SetKey(kKeyLeftAlt, true);
  SelectNextUnit();  // both: no unit is air and water at once
  // No unit matches, and the selection stays on the plane instead of being emptied.
  EXPECT_EQ(GetGameState().selectionHead, plane);
  GetFrameState().SetKey(kCommandsKeyLeftCtrl, false);
  SelectNextUnit();
  EXPECT_EQ(GetGameState().selectionHead, ship);
}

TEST_F(CommandsTest, DigitGroupsStoreTheSelectionAndSelectItAgain) {
  Entity* a = Spawn("tank", 0, 0, 0);
  Entity* b = Spawn("tank", 0, 100, 0);
  a->state->facing = 2;  // along z
  PlayerRecord& local = *GetGameState().Player(0);
  ASSERT_NE(local.groupOrders, nullptr);  // every record makes its own
  GroupOrderList& groups = *local.groupOrders;
  // Groups go by digit, so 10 is refused and nothing is stored.
  SelectUnitGroup(10, true, false);
  EXPECT_EQ(groups.GetCount(), 0);
  SelectUnitGroup(3, true, false);  // an empty selection stores an empty group
  ASSERT_NE(groups.FindById(3), nullptr);
  EXPECT_EQ(groups.FindById(3)->GetUnitCount(), 0);
  // The selection is a chain through nextSelected, built by hand here as a, then b.
  a->nextSelected = b;
  GetGameState().selectionHead = a;
  SelectUnitGroup(3, true, false);
  // Storing to group 3 again replaces its units instead of adding a second group.
  EXPECT_EQ(groups.GetCount(), 1);
  EXPECT_EQ(groups.FindById(3)->GetUnitCount(), 2);
  // Emptied so that the units selected below can only come from the stored group.
  ClearSelectionChain();
  SelectUnitGroup(3, false, true);
  // Each unit becomes the head in turn: the selection runs in reverse group order.
  EXPECT_EQ(GetGameState().selectionHead, b);
  EXPECT_EQ(b->nextSelected, a);
  // The camera 44 behind the group's first unit, 72 above the ground.
  EXPECT_NEAR(GetFrameState().CameraX(), 0.0f, 1e-3f);
  // Facing 2 is along z and the first unit stands at 0, 0, so behind it means z = -44. The x above
  // comes only close to 0, hence its tolerance.
  EXPECT_FLOAT_EQ(GetFrameState().CameraZ(), -44.0f);
  EXPECT_FLOAT_EQ(GetFrameState().GetCameraHeight(), 72.0f);
  SelectUnitGroup(7, false, false);  // no such group: the selection is emptied
  EXPECT_EQ(GetGameState().selectionHead, nullptr);
}

TEST_F(CommandsTest, EndTurnActsOnlyInTheLocalTurn) {
  GetGameState().allianceWithTurn = 1;
  GetGameFlags().endTurnPending = true;
  EndTurnCommand();
  // Out of turn the press is still reported, but the pending flag stays and the turn does not
  // pass.
  EXPECT_EQ(ControlCalls(), std::vector<std::string>{"pressed 7"});
  EXPECT_TRUE(GetGameFlags().endTurnPending);
  EXPECT_EQ(GetGameState().allianceWithTurn, 1);
  GetGameState().allianceWithTurn = 0;
  EndTurnCommand();
  EXPECT_FALSE(GetGameFlags().endTurnPending);
  EXPECT_EQ(GetGameState().allianceWithTurn, 1);
}

TEST_F(CommandsTest, PanelsOpenOverTheirRectanglesAndASecondPressOnlyCloses) {
  Entity* tank = Spawn("tank", 0, 0, 0);
  SelectOnly(tank);
  ToggleQuickIcons();
  EXPECT_TRUE(Called("deselected tank"));
  EXPECT_EQ(GetGameState().selectionHead, nullptr);
  EXPECT_TRUE(Called("open 3 4 558 800 566"));
  EXPECT_TRUE(Called("back 3"));
  ControlCalls().clear();
  ToggleQuickIcons();
  // Comparing the whole record shows that the second press only reports itself and closes the
  // window.
  EXPECT_EQ(ControlCalls(), (std::vector<std::string>{"pressed 1", "close 3"}));

  ToggleAutoMoveDialog();
  EXPECT_TRUE(Called("open 4 4 458 132 558"));
  EXPECT_TRUE(GetGameOptions().autoMoveDialogOpen);
  ToggleAutoMoveDialog();
  EXPECT_FALSE(GetGameOptions().autoMoveDialogOpen);
  // The dialog is closed at this point, so the next press would open it; outside the local turn it
  // must not.
  GetGameState().allianceWithTurn = 1;
  ControlCalls().clear();
  ToggleAutoMoveDialog();  // not in the local turn: nothing opens
  EXPECT_FALSE(ui_.IsHudWindowOpen(HudWindow::kAutoMoveDialog));
}

TEST_F(CommandsTest, ThePathToolSwitchesOnIdleAndOffDroppingThePathBeingDrawn) {
  TogglePathTool();
  EXPECT_EQ(GetUserPaths().mode, kPathToolIdle);
  // Puts the tool in the middle of drawing by hand. Switching off from here must also free the
  // unfinished path, which the paths object owns.
  GetUserPaths().mode = kPathDrawing;
  GetUserPaths().drawing = std::make_unique<UserPath>();
  TogglePathTool();
  EXPECT_EQ(GetUserPaths().mode, kPathToolOff);
  EXPECT_FALSE(GetUserPaths().drawing);
  // Both presses drop the selection, the one that switches the tool on and the one that switches
  // it off.
  EXPECT_EQ(Count("DeselectAll"), 2u);
}

}  // namespace
}  // namespace kvz::test
