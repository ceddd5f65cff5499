// The input script's targets in the running game: an entity's point is the one the frame last
// drawn gave it (the status bars' and the hover pick's), a ground point goes through the frame's
// screen transform, and neither is given while no mission is shown, off the screen or under an
// interface window.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/script_targets.h"
#include "entities/entity.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "game/selection.h"
#include "render/cr_context.h"
#include "render/screen_marks.h"
#include "render/world_services.h"
#include "support/level_ground.h"
#include "ui/widget.h"
#include "ui/window_manager.h"

namespace kvz {
namespace {

struct PlacedEntity : Entity {};

// Flat ground whose surface lies 60 units high.
struct Plateau : test::LevelGround {
  float get_surface_height(float, float) override { return 60.0f; }
};

class ScriptTargetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedWidth_ = Cr().screenWidth;
    savedHeight_ = Cr().screenHeight;
    Cr().screenWidth = 640;
    Cr().screenHeight = 480;
    GetGameState().appMode = AppMode::Mission;
    ResetEntityScreenPoints();
  }
  void TearDown() override {
    if (window_ != nullptr) GetWindowManager().RemoveWindow(window_, true);
    GetEntityTable().UnregisterEntity(kId);
    ResetEntityScreenPoints();
    SetRunningGround(nullptr);
    GetGameState().appMode = AppMode::MainMenu;
    Cr().screenWidth = savedWidth_;
    Cr().screenHeight = savedHeight_;
  }
  static std::string Say(const ScriptTarget& t) {
    return t.found ? "at " + std::to_string(t.x) + "," + std::to_string(t.y) : t.why;
  }

  static constexpr uint32_t kId = 0x10000080u;
  Widget* window_ = nullptr;
  int savedWidth_ = 0;
  int savedHeight_ = 0;
};

TEST_F(ScriptTargetsTest, AnEntityIsWhereTheFrameLastPlacedItUnlessHiddenOrCovered) {
  PlacedEntity tank;
  tank.state->entityId = kId;
  EXPECT_EQ(Say(LocateEntityForScript(kId)), "there is no such entity");
  GetEntityTable().RegisterEntity(kId, &tank);
  EXPECT_EQ(Say(LocateEntityForScript(kId)), "the frame placed it nowhere on the screen");
  PlacedEntity other;
  other.state->entityId = 0x10000081u;
  AddEntityScreenPoint(20, 30, 9, &other);
  AddEntityScreenPoint(402, 66, 9, &tank);
  EXPECT_EQ(Say(LocateEntityForScript(kId)), "at 402,66");
  GetGameState().appMode = AppMode::InGameMenu;
  EXPECT_EQ(Say(LocateEntityForScript(kId)), "no mission is on the screen");
  GetGameState().appMode = AppMode::Mission;

  // A window over the point takes the pointer; one that lets the pointer through to the game
  // does not.
  window_ = new Widget({380, 40, 460, 90});
  GetWindowManager().AddWindow(window_);
  EXPECT_EQ(Say(LocateEntityForScript(kId)), "an interface window (380, 40)-(460, 90) covers it");
  window_->SetFlags(kWidgetPassThrough);
  EXPECT_EQ(Say(LocateEntityForScript(kId)), "at 402,66");
  // But a widget of such a window (an edge list's button) takes the click.
  auto* button = new Widget({10, 20, 30, 40});
  window_->AddChild(button);
  EXPECT_EQ(Say(LocateEntityForScript(kId)), "an interface window (10, 20)-(30, 40) covers it");
  button->Show(false);
  EXPECT_EQ(Say(LocateEntityForScript(kId)), "at 402,66");

  // A point the frame placed beyond the screen's edge (the middle of a unit whose top shows).
  ResetEntityScreenPoints();
  AddEntityScreenPoint(200, 480, 9, &tank);
  EXPECT_EQ(Say(LocateEntityForScript(kId)), "it lies off the screen");
  // Beside the point, a box's corner.
  EXPECT_EQ(Say(LocateEntityForScript(kId, -30, -20)), "at 170,460");
}

TEST_F(ScriptTargetsTest, AGroundPointGoesThroughTheFramesScreenTransform) {
  EXPECT_EQ(Say(LocateGroundForScript(10.0f, 20.0f)), "no world is loaded");
  Plateau ground;
  SetRunningGround(&ground);
  EXPECT_EQ(Say(LocateGroundForScript(10.0f, 20.0f)), "the frame placed it nowhere on the screen");
  // A transform that puts world (x, y, z) at pixel (x + 300, z + 200) with depth y / 100 and w 1.
  Matrix4 m;
  Matrix4::SetZero(m);
  m.m[0][0] = 1.0f;
  m.m[2][1] = 1.0f;
  m.m[1][2] = 0.01f;
  m.m[3][0] = 300.0f;
  m.m[3][1] = 200.0f;
  m.m[3][3] = 1.0f;
  KeepWorldScreenTransform(m);
  EXPECT_EQ(Say(LocateGroundForScript(10.0f, 20.0f)), "at 310,220");
  EXPECT_EQ(Say(LocateGroundForScript(400.0f, 20.0f)), "it lies off the screen");
  // The next frame's table starts empty, and so does its transform.
  ResetEntityScreenPoints();
  EXPECT_EQ(Say(LocateGroundForScript(10.0f, 20.0f)), "the frame placed it nowhere on the screen");
  // Behind the eye.
  m.m[3][3] = -1.0f;
  KeepWorldScreenTransform(m);
  EXPECT_EQ(Say(LocateGroundForScript(10.0f, 20.0f)), "the frame placed it nowhere on the screen");
}

// A unit is at rest when it has stood still, without move, shot, order or fire at it, at three
// looks in a row; a unit that is gone is at rest too. The box holds while one is drawn.
TEST_F(ScriptTargetsTest, RestAndBoxAreTheGamesOwnStates) {
  PlacedEntity tank;
  tank.state->entityId = kId;
  GetEntityTable().RegisterEntity(kId, &tank);
  auto looks = [](int n) {
    std::string seen;
    for (int i = 0; i < n; ++i) seen += ScriptStateHolds("rest", kId) ? 'r' : '-';
    return seen;
  };
  EXPECT_EQ(looks(4), "--rr");
  tank.state->floatPosition[0] = 5.0f;  // it moved between two looks
  EXPECT_EQ(looks(3), "--r");
  tank.state->move_segments.resize(2);
  EXPECT_EQ(looks(3), "---");
  tank.state->move_segments.clear();
  tank.orders.count = 1;
  EXPECT_EQ(looks(3), "---");
  tank.orders.count = 0;
  tank.state->flags |= kStateBusy;
  EXPECT_EQ(looks(3), "---");
  tank.state->flags &= ~static_cast<uint32_t>(kStateBusy);
  tank.state->facing = (tank.state->facing + 1) & 7;
  EXPECT_EQ(looks(3), "--r");
  // A new wait counts its own looks only (the unit stood so at the wait before, but an order the
  // game takes after this look may move it).
  EXPECT_FALSE(ScriptStateHolds("rest", kId, true));
  EXPECT_EQ(looks(2), "-r");
  // Outside a mission nothing holds.
  GetGameState().appMode = AppMode::InGameMenu;
  EXPECT_EQ(looks(1), "-");
  GetGameState().appMode = AppMode::Mission;
  GetEntityTable().UnregisterEntity(kId);
  EXPECT_TRUE(ScriptStateHolds("rest", kId));

  EXPECT_FALSE(ScriptStateHolds("box", 0));
  GetDragBox().active = true;
  EXPECT_TRUE(ScriptStateHolds("box", 0));
  GetDragBox().active = false;
  EXPECT_FALSE(ScriptStateHolds("calm", 0));
  // A building finished, a queue worked off.
  struct Site : Entity {
    BuildingWork work;
    BuildingWork* GetBuildingWork() override { return &work; }
  } site;
  site.state->entityId = kId;
  GetEntityTable().RegisterEntity(kId, &site);
  site.work.buildingState = 0;
  site.state->productionQueue.resize(1);
  EXPECT_FALSE(ScriptStateHolds("built", kId));
  EXPECT_FALSE(ScriptStateHolds("done", kId));
  site.work.buildingState = kBuildingWorking;
  site.state->productionQueue.clear();
  EXPECT_TRUE(ScriptStateHolds("built", kId));
  EXPECT_TRUE(ScriptStateHolds("done", kId));
  GetEntityTable().UnregisterEntity(kId);
  EXPECT_FALSE(ScriptStateHolds("built", kId));
  EXPECT_FALSE(ScriptStateHolds("done", kId));
  // The local player's turn, or the mission's end.
  GetGameState().allianceWithTurn = 1;
  EXPECT_FALSE(ScriptStateHolds("myturn", 0));
  GetGameState().appMode = AppMode::MissionWon;
  EXPECT_TRUE(ScriptStateHolds("myturn", 0));
  GetGameState().appMode = AppMode::Mission;
  GetGameState().allianceWithTurn = 0;
  EXPECT_EQ(ScriptStateHolds("myturn", 0), GetGameState().LocalPlayer() != nullptr);
  // The camera: still at four looks in a row and for a quarter of a second of the real clock.
  std::string camera;
  float clock = 10.0f;
  const auto look = [&camera, &clock](float step) {
    clock += step;
    GetFrameState().StartRealClock(clock);
    camera += ScriptStateHolds("camera", 0) ? 'c' : '-';
  };
  for (int i = 0; i < 6; ++i) look(0.1f);
  GetFrameState().yaw += 0.01f;
  for (int i = 0; i < 6; ++i) look(0.0f);  // many looks, but within no time
  for (int i = 0; i < 5; ++i) look(0.1f);  // the time comes
  GetFrameState().yaw -= 0.01f;
  for (int i = 0; i < 5; ++i) look(0.1f);  // the time and the looks come
  // A new wait counts its own looks and time only: the camera still since long before is not at
  // rest at the wait's first look (a wheel turned just before moves it a frame later).
  camera += ScriptStateHolds("camera", 0, true) ? 'c' : '-';
  for (int i = 0; i < 4; ++i) look(0.1f);
  EXPECT_EQ(camera.substr(6), "------" "--ccc" "---cc" "---cc");
}

}  // namespace
}  // namespace kvz
