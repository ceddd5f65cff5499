// The mouse in a mission over units and buildings: the right-click cancel, the drawn tube's
// snapping, help-mode hints, and the mission keys that act on entities and paths.
#include <gtest/gtest.h>

#include <memory>

#include "base/text_database.h"
#include "buildings/building_base.h"
#include "economy/player_economy.h"
#include "economy/recording_tube_server.h"
#include "economy/tubes_net.h"
#include "game/game_constants.h"
#include "ui/interface_services.h"
#include "ui/message_list.h"
#include "entities/entity_panels.h"
#include "entities/entity_state.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "game/camera.h"
#include "game/mission_control_fixture.h"
#include "net/game_server.h"
#include "net/net_services.h"
#include "ui/action_panel.h"
#include "ui/event_messages.h"
#include "ui/game_input.h"
#include "ui/hud_setup.h"
#include "ui/hud_windows.h"
#include "ui/selection_orders.h"
#include "ui/status_bars.h"
#include "ui/tube_drawing.h"
#include "ui/unit_panel.h"
#include "ui/window_manager.h"
#include "units/unit_base.h"
#include "world/grid.h"

namespace kvz::test {
namespace {

constexpr int kRight = 1;
constexpr int kCodeCtrl = 29;
constexpr int kCodeV = 47;
constexpr int kCodeN = 49;
constexpr int kCodeM = 50;
constexpr int kCodeK = 37;
constexpr int kCodeSpace = 57;
constexpr int kCodeSlash = 53;

class MissionMouseTest : public MissionControlTest {
 protected:
  MissionMouseTest() {
    GetGameState().appMode = AppMode::Mission;
    input_.Reset();
  }
  ~MissionMouseTest() override {
    GetFrameState().SetKey(kCodeCtrl, false);
    GetWindowManager().Reset();
  }
  void RightClick() {
    input_.OnButton(kRight, 1);
    input_.OnButton(kRight, 0);
  }
  void Press(int code) {
    input_.OnKey(code, 1);
    input_.OnKey(code, 0);
  }
  GameInput input_;
};

TEST(TubeSnapTest, TheEndSnapsToTheEightStraightDirections) {
  const struct {
    int32_t cx, cz, ex, ez;
  } cases[] = {
      {14, 11, 14, 10},  // nearly along x: straight
      {13, 11, 11, 11},  // half of 3 is 1, and 1 is not below it: diagonal
      {13, 12, 12, 12},  // diagonal by the shorter side
      {10, 17, 10, 17},  // already straight
      {6, 6, 6, 6},      // already diagonal
      {11, 16, 10, 16},  // nearly along z
  };
  for (const auto& c : cases) {
    int32_t ex = 0, ez = 0;
    SnapTubeEnd(10, 10, c.cx, c.cz, ex, ez);
    EXPECT_EQ(ex, c.ex) << c.cx << "," << c.cz;
    EXPECT_EQ(ez, c.ez) << c.cx << "," << c.cz;
  }
}

TEST_F(MissionMouseTest, ARightClickOnAnOwnBuildingTogglesItsWorkAndKeepsTheSelection) {
  EntityWorld::Template("plant", "BPowerPlant", kCategoryBuilding);
  Entity* tank = Spawn("tank", 0, 100, 0);
  Entity* plant = Spawn("plant", 0, 300, 0);
  ASSERT_NE(dynamic_cast<BuildingBase*>(plant), nullptr);
  SelectEntity(false, tank);
  GetGameState().hoverEntities[1] = plant;
  plant->state->workState = 0;
  plant->state->flags &= ~0x10000000u;
  RightClick();
  EXPECT_EQ(plant->state->workState, 1);
  EXPECT_NE(plant->state->flags & 0x10000000u, 0u);
  EXPECT_EQ(GetGameState().selectionHead, tank);
  RightClick();
  EXPECT_EQ(plant->state->workState, 0);
  EXPECT_EQ(plant->state->flags & 0x10000000u, 0u);
  EXPECT_EQ(GetGameState().selectionHead, tank);
  EXPECT_FALSE(Called("DeselectAll"));
}

TEST_F(MissionMouseTest, AHeadquartersThatCannotBeSwitchedOffKeepsWorkingAndTheSelection) {
  Entity* tank = Spawn("tank", 0, 100, 0);
  auto* hq = dynamic_cast<BuildingBase*>(Spawn("hq", 0, 300, 0));
  ASSERT_NE(hq, nullptr);
  hq->work.buildingState = 4;
  SelectEntity(false, tank);
  GetGameState().hoverEntities[1] = hq;
  const uint8_t before = hq->state->workState;
  RightClick();
  EXPECT_EQ(hq->state->workState, before);
  EXPECT_EQ(GetGameState().selectionHead, tank);
}

TEST_F(MissionMouseTest, ARightClickOnNothingCancelsTheCommandModeFirstThenTheSelection) {
  Entity* tank = Spawn("tank", 0, 100, 0);
  SelectEntity(false, tank);
  tank->commandMode = 3;
  RightClick();
  EXPECT_EQ(tank->commandMode, 0);
  EXPECT_EQ(GetGameState().selectionHead, tank);
  // Emptying the selection widens a narrowed view again.
  ViewZoom& zoom = GetCameraState().viewZoom;
  zoom.state = 1;
  RightClick();
  EXPECT_EQ(zoom.state, 5);
  EXPECT_EQ(GetGameState().selectionHead, nullptr);
  zoom.state = 0;
}

// A right click into the world with a panel over the view: a unit's panel hides and the unit
// stays chosen until the next right click; a building's panel, which does not hide, goes with the
// selection at once (it stayed over the view, the building chosen, for every right click).
TEST_F(MissionMouseTest, ARightClickOnNothingHidesAUnitsPanelAndDropsABuildingWithItsPanel) {
  EntityWorld::Template("plant", "BPowerPlant", kCategoryBuilding);
  const struct {
    const char* name;
    bool unitPanel;
    int clicksToDeselect;
  } cases[] = {{"tank", true, 2}, {"plant", false, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Entity* chosen = Spawn(c.name, 0, 100, 0);
    GetGameState().selectionHead = chosen;
    GetGameState().hoverEntities[1] = nullptr;
    ActionPanel* panel = c.unitPanel ? new UnitPanel(0, WidgetRect{}, chosen) : new ActionPanel(0);
    panel->ownerId = static_cast<int32_t>(chosen->Id());
    panel->Show(true);
    GetHudPanels().actionPanel = panel;
    GetWindowManager().AddWindow(panel);
    for (int click = 1; click <= c.clicksToDeselect; ++click) {
      EXPECT_EQ(GetGameState().selectionHead, chosen) << "before click " << click;
      // The unit's panel, hidden by the first click, stays in its slot until the selection goes.
      if (click > 1) {
        EXPECT_FALSE(panel->IsVisible());
      }
      RightClick();
    }
    EXPECT_EQ(GetGameState().selectionHead, nullptr);
    EXPECT_EQ(GetHudPanels().actionPanel, nullptr);
    CloseHudSlot(GetHudPanels().actionPanel);
  }
}

TEST_F(MissionMouseTest, TheEntitiesClickSelectionIsTheInterfacesSelection) {
  Entity* tank = Spawn("tank", 0, 100, 0);
  Interface().ClickSelectEntity(false, tank);
  EXPECT_EQ(GetGameState().selectionHead, tank);
  Interface().ClickSelectEntity(false, Spawn("tank", 1, 200, 0));
  EXPECT_EQ(GetGameState().selectionHead, nullptr);
}

TEST_F(MissionMouseTest, CtrlKDestroysTheOwnUnitUnderThePointerOnly) {
  Entity* own = Spawn("tank", 0, 100, 0);
  Entity* enemy = Spawn("tank", 1, 200, 0);
  GetGameState().hoverEntities[1] = own;
  Press(kCodeK);  // without Ctrl
  EXPECT_EQ(own->state->flags & 0x80000000u, 0u);
  GetFrameState().SetKey(kCodeCtrl, true);
  input_.OnKey(kCodeK, 1);
  EXPECT_NE(own->state->flags & 0x80000000u, 0u);
  GetGameState().hoverEntities[1] = enemy;
  input_.OnKey(kCodeK, 1);
  EXPECT_EQ(enemy->state->flags & 0x80000000u, 0u);
}

TEST_F(MissionMouseTest, VStartsAndStopsPathEditingAndCtrlVShowsThePathsAlways) {
  UserPaths& paths = GetUserPaths();
  Press(kCodeV);
  EXPECT_EQ(paths.mode, kPathToolIdle);
  GetGameState().frameFlags = 0;
  Press(kCodeV);
  EXPECT_EQ(paths.mode, kPathToolOff);
  EXPECT_NE(GetGameState().frameFlags & kFrameFlagRefreshSelection, 0u);
  GetFrameState().SetKey(kCodeCtrl, true);
  input_.OnKey(kCodeV, 1);
  EXPECT_TRUE(paths.showPaths);
  EXPECT_EQ(paths.mode, kPathToolOff);
}

TEST_F(MissionMouseTest, NSwitchesTheNameLabels) {
  const bool before = UnitNamesShown();
  Press(kCodeN);
  EXPECT_NE(UnitNamesShown(), before);
  Press(kCodeN);
  EXPECT_EQ(UnitNamesShown(), before);
}

TEST_F(MissionMouseTest, MIsTheVoiceKeyOfANetworkGame) {
  Texts().Set("vc_unablestart", "No voice");
  ResetMessageLists();
  Press(kCodeM);  // not a network game: nothing
  EXPECT_EQ(NetMessages().Line(0).text, nullptr);
  NetworkGameFlag() = 1;
  GetGameServer().connectionState = 2;
  Press(kCodeM);  // the voice chat has not started: it cannot talk
  NetworkGameFlag() = 0;
  GetGameServer().connectionState = 0;
  ASSERT_NE(NetMessages().Line(0).text, nullptr);
  EXPECT_EQ(*NetMessages().Line(0).text, "No voice");
}

TEST_F(MissionMouseTest, SlashSwitchesTheGridsPointerCellOverlay) {
  Press(kCodeSlash);  // no world: nothing to switch
  // The grid's construction runs nested ticks, which a mission load runs in a loading mode.
  GetGameState().appMode = AppMode::LoadingLocal;
  auto grid = std::make_unique<Grid>("", "", "");
  GetGameState().appMode = AppMode::Mission;
  ASSERT_EQ(RunningWorldGrid(), grid.get());
  EXPECT_EQ(grid->pointer_cell_overlay, 0);
  Press(kCodeSlash);
  EXPECT_EQ(grid->pointer_cell_overlay, 1);
  Press(kCodeSlash);
  EXPECT_EQ(grid->pointer_cell_overlay, 0);
}

TEST_F(MissionMouseTest, SpacePutsTheCameraAMessageSavedBackOnce) {
  MessageReturnCamera() = SavedMessageCamera{true, 500.0f, 700.0f, 60.0f, 1.0f, 0.5f};
  Press(kCodeSpace);
  const FrameState& frame = GetFrameState();
  EXPECT_FLOAT_EQ(frame.CameraX(), 500.0f);
  EXPECT_FLOAT_EQ(frame.CameraZ(), 700.0f);
  EXPECT_FLOAT_EQ(frame.yaw, 1.0f);
  EXPECT_FLOAT_EQ(frame.pitch, 0.5f);
  EXPECT_FALSE(MessageReturnCamera().valid);
}


TEST_F(MissionMouseTest, GroundShapesSelectTheUnitsInsideThem) {
  LookAt({0.0f, 500.0f, 500.0f}, {0.0f, 40.0f, 0.0f});
  Entity* near = Spawn("tank", 0, 100, 100);
  Entity* far = Spawn("tank", 0, 100, 200);
  Entity* behind = Spawn("tank", 0, -10, 50);
  GameStateStruct& game = GetGameState();
  GetGameOptions().unitSelectionMode = 2;
  game.pointerOnTerrain = true;
  game.pickPosition[0] = 0.0f;
  game.pickPosition[1] = 40.0f;
  game.pickPosition[2] = 0.0f;
  input_.OnButton(0, 1);
  DragBox& box = GetDragBox();
  ASSERT_TRUE(box.leftDownOnGround);
  EXPECT_EQ(box.shape, 2);
  box.moving[0] = 150.0f;
  box.moving[2] = 150.0f;
  BoxSelect();
  EXPECT_TRUE(IsSelected(near));
  EXPECT_FALSE(IsSelected(far));
  EXPECT_FALSE(IsSelected(behind));
  // The circle around the first point through the moving one.
  box.shape = 1;
  box.moving[0] = 0.0f;
  box.moving[2] = 150.0f;
  BoxSelect();
  EXPECT_TRUE(IsSelected(near));
  EXPECT_TRUE(IsSelected(behind));
  EXPECT_FALSE(IsSelected(far));
  ResetMouseDrag();
}


// The local player's economy with its tubes net, and the tube pieces that net asks the game
// server for.
class TubeLayingTest : public MissionMouseTest {
 protected:
  TubeLayingTest() {
    PlayerRecord* record = GetGameState().LocalPlayer();
    economy_ = new PlayerEconomy();
    economy_->owner = record;
    economy_->tubesNet = std::make_unique<TubesNet>(0);
    // The record may own an economy of its own (made by the program's hooks): it comes back after
    // the test.
    ownEconomy_ = record->economy;
    record->economy = economy_;
    std::copy(std::begin(kCosts), std::end(kCosts), TubeCost_EWS_PerMeter);
    Texts().Set("war_notuberes", "no tube stocks");
    GameMessages().Clear();
    // A line four cells along x from (10, 10), previewed.
    TubesNet& net = *economy_->tubesNet;
    net.drawnPath.drawing = kTubePreviewed;
    net.drawnPath.first = new DrawnTubeSegment{10, 10, 14, 10, kTubeSegmentBuildable, nullptr};
    // A unit of the player marked as joined to the headquarters by tubes, as an earlier check left it.
    unit_ = Spawn("tank", 0, 100, 0);
    unit_->state->tubesLink = 1;
  }
  ~TubeLayingTest() override {
    GetGameState().LocalPlayer()->economy = ownEconomy_;
    delete economy_;
    GameMessages().Clear();
  }
  static constexpr int kCosts[3] = {2, 1, 1};
  PlayerEconomy* economy_ = nullptr;
  PlayerEconomy* ownEconomy_ = nullptr;
  Entity* unit_ = nullptr;
  RecordingTubeServer pieces_;
};

TEST_F(TubeLayingTest, WithoutTheEnergyAndSteelNothingIsLaidAndThePlayerIsTold) {
  PlayerRecord& player = *GetGameState().LocalPlayer();
  // Four cells of 16 units: energy 2 x 64, steel 1 x 64 x 0.1 truncated.
  player.stocks[kResourceEnergy] = 127.0f;
  player.stocks[kResourceSteel] = 100.0f;
  LayDrawnTube();
  EXPECT_FLOAT_EQ(player.stocks[kResourceEnergy], 127.0f);
  EXPECT_FLOAT_EQ(player.stocks[kResourceSteel], 100.0f);
  ASSERT_NE(GameMessages().Line(0).text, nullptr);
  EXPECT_EQ(*GameMessages().Line(0).text, "no tube stocks");
  EXPECT_EQ(GameMessages().Line(1).text, nullptr);
  const TubesNet& net = *economy_->tubesNet;
  EXPECT_EQ(net.drawnPath.drawing, 2);
  ASSERT_NE(net.drawnPath.first, nullptr);
  EXPECT_EQ(net.drawnPath.first->x0, 10);
  EXPECT_TRUE(ControlCalls().empty());
  EXPECT_TRUE(pieces_.created.empty());
  EXPECT_EQ(unit_->state->tubesLink, 1);
}

TEST_F(TubeLayingTest, APaidSegmentIsRoutedBuiltAndTheNextStartsAtItsEnd) {
  PlayerRecord& player = *GetGameState().LocalPlayer();
  player.stocks[kResourceEnergy] = 128.0f;
  player.stocks[kResourceSteel] = 6.0f;
  player.stocks[kResourceWater] = 5.0f;
  LayDrawnTube();
  EXPECT_FLOAT_EQ(player.stocks[kResourceEnergy], 0.0f);
  EXPECT_FLOAT_EQ(player.stocks[kResourceSteel], 0.0f);
  EXPECT_FLOAT_EQ(player.stocks[kResourceWater], 5.0f);
  // The player's tubes net built the five cells of the run as pieces of player 0, and the
  // economy checked anew what the tubes join to the headquarters: nothing, there is none.
  const std::map<std::pair<int32_t, int32_t>, uint16_t>& built = pieces_.created;
  EXPECT_EQ(built.size(), 5u);
  for (int32_t x = 10; x <= 14; ++x) EXPECT_EQ(built.count({x, 10}), 1u) << x;
  EXPECT_EQ(pieces_.players, std::vector<int>(5, 0));
  EXPECT_EQ(unit_->state->tubesLink, 0);
  const TubesNet& net = *economy_->tubesNet;
  EXPECT_EQ(net.drawnPath.drawing, 1);
  ASSERT_NE(net.drawnPath.first, nullptr);
  EXPECT_EQ(net.drawnPath.first->x0, 14);
  EXPECT_EQ(net.drawnPath.first->y0, 10);
  // A right press on the ground drops what is left.
  GetGameState().pointerOnTerrain = true;
  input_.OnButton(kRight, 1);
  input_.OnButton(kRight, 0);
  EXPECT_EQ(net.drawnPath.first, nullptr);
  EXPECT_EQ(net.drawnPath.drawing, 0);
}


TEST_F(MissionMouseTest, AUnitWhoseMoveEndedLessThanASecondAgoIgnoresAMoveClick) {
  auto* tank = dynamic_cast<UnitBase*>(Spawn("tank", 0, 100, 0));
  ASSERT_NE(tank, nullptr);
  SelectEntity(false, tank);
  GameStateStruct& game = GetGameState();
  GroupOrderList orders;
  // The record's own list goes back in place at the end (it owns it and frees it).
  GroupOrderList* const own = game.LocalPlayer()->groupOrders;
  game.LocalPlayer()->groupOrders = &orders;
  game.pointerOnTerrain = true;
  game.pickPosition[0] = 300.0f;
  game.pickPosition[1] = 40.0f;
  game.pickPosition[2] = 0.0f;
  At(10.0f);
  const auto click = [this] {
    input_.OnButton(0, 1);
    input_.OnButton(0, 0);
  };
  tank->move_end_time = 9.5f;
  click();
  EXPECT_FALSE(input_.Mouse().groupOrderIssued);
  tank->move_end_time = 8.9f;
  click();
  EXPECT_TRUE(input_.Mouse().groupOrderIssued);
  game.LocalPlayer()->groupOrders = own;
}


// A click on the ground with two units selected gives one group move; it waits in the command
// orders, which the frame runs, and Esc cancels it there. The digit-key groups are not where it
// goes and Esc leaves them alone: key 1 still selects the group stored under it.
TEST_F(MissionMouseTest, AGroupMoveWaitsInTheCommandOrdersAndEscCancelsItButNotTheDigitGroups) {
  constexpr int kCodeEscape = 1;
  constexpr int kCodeDigit1 = 2;
  Entity* a = Spawn("tank", 0, 100, 0);
  Entity* b = Spawn("tank", 0, 140, 0);
  GameStateStruct& game = GetGameState();
  GroupOrderList digits;
  GroupOrderList* const own = game.LocalPlayer()->groupOrders;
  game.LocalPlayer()->groupOrders = &digits;
  SelectEntity(false, a);
  GetFrameState().SetKey(kCodeCtrl, true);
  SelectEntity(false, b);
  GetFrameState().SetKey(kCodeCtrl, false);
  input_.OnKey(kCodeCtrl, 1);
  Press(kCodeDigit1);  // Ctrl+1 stores the two as group 1
  input_.OnKey(kCodeCtrl, 0);
  ASSERT_EQ(digits.GetCount(), 1);
  game.pointerOnTerrain = true;
  game.pickPosition[0] = 600.0f;
  game.pickPosition[1] = 40.0f;
  game.pickPosition[2] = 320.0f;
  At(10.0f);
  input_.OnButton(0, 1);
  input_.OnButton(0, 0);
  EXPECT_TRUE(input_.Mouse().groupOrderIssued);
  ASSERT_EQ(CommandOrderList().GetCount(), 1);
  EXPECT_TRUE(AutoMoveFlag());
  const GroupOrder* move = CommandOrderList().Get(0);
  EXPECT_EQ(move->type(), kGroupOrderMove);
  EXPECT_TRUE(move->IsUnitDone(a));
  EXPECT_TRUE(move->IsUnitDone(b));
  EXPECT_EQ(digits.GetCount(), 1);

  Press(kCodeEscape);
  EXPECT_EQ(CommandOrderList().GetCount(), 0);
  EXPECT_FALSE(input_.Mouse().groupOrderIssued);
  EXPECT_EQ(game.appMode, AppMode::Mission);  // the cancel was all that Esc did
  ASSERT_EQ(digits.GetCount(), 1);
  ClearSelectionChain();
  Press(kCodeDigit1);
  EXPECT_TRUE(IsSelected(a));
  EXPECT_TRUE(IsSelected(b));
  game.LocalPlayer()->groupOrders = own;
}

TEST_F(MissionMouseTest, TStartsATubeAtTheSelectedBuildingWhichTheNextSelectionDrops) {
  constexpr int kCodeT = 20;
  EntityWorld::Template("plant", "BPowerPlant", kCategoryBuilding);
  TubesNet net(0);
  Entity* plant = Spawn("plant", 0, 320, 160);
  Entity* tank = Spawn("tank", 0, 100, 0);
  SelectEntity(false, plant);
  Press(kCodeT);
  EXPECT_EQ(net.drawnPath.drawing, 1);
  ASSERT_NE(net.drawnPath.first, nullptr);
  EXPECT_EQ(net.drawnPath.first->x0, TubesNet::CellOf(320));
  EXPECT_EQ(net.drawnPath.first->y0, TubesNet::CellOf(160));
  EXPECT_EQ(net.drawnPath.first->next, nullptr);
  SelectEntity(false, tank);
  EXPECT_EQ(net.drawnPath.drawing, 0);
  EXPECT_EQ(net.drawnPath.first, nullptr);
}

// A double click on a unit under the empty top edge strip selects it as anywhere on the map; over
// a window that takes the pointer it does nothing.
TEST_F(MissionMouseTest, ADoubleClickUnderAnEmptyEdgeStripReachesTheMap) {
  struct Case {
    const char* name;
    bool passThrough;
    bool selects;
  };
  const Case cases[] = {{"the top edge list", true, true}, {"a window", false, false}};
  for (const Case& c : cases) {
    WindowManager& wm = GetWindowManager();
    wm.Reset();
    SelectOnly(nullptr);
    Widget* window = c.passThrough ? new EdgeUnitList(3) : new Widget(WidgetRect{32, 0, 508, 64});
    wm.AddWindow(window);
    window->Show(true);
    wm.OnPointerMove(400, 30);
    Entity* tank = Spawn("tank", 0, 100, 100);
    GetGameState().hoverEntities[0] = tank;
    GetGameState().hoverEntities[1] = tank;
    input_.OnButtonDblClk(0);
    EXPECT_EQ(IsSelected(tank), c.selects) << c.name;
    GetGameState().hoverEntities[0] = GetGameState().hoverEntities[1] = nullptr;
  }
}

}  // namespace
}  // namespace kvz::test
