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
#include "support/null_grid.h"
#include "ui/widget.h"
#include "ui/window_manager.h"
#include "world/world_services.h"

namespace kvz {
namespace {

struct PlacedEntity : Entity {};

// Flat ground 60 units high.
struct PlateauGrid : test::NullGrid {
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
    SetRunningGrid(nullptr);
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
  EXPECT_EQ(Say(LocateEntityForScript(kId)), "an interface window covers it");
  window_->SetFlags(kWidgetPassThrough);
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
  PlateauGrid grid;
  SetRunningGrid(&grid);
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
  // The camera: still at three looks in a row.
  std::string camera;
  for (int i = 0; i < 4; ++i) camera += ScriptStateHolds("camera", 0) ? 'c' : '-';
  GetFrameState().yaw += 0.01f;
  for (int i = 0; i < 4; ++i) camera += ScriptStateHolds("camera", 0) ? 'c' : '-';
  GetFrameState().yaw -= 0.01f;
  EXPECT_EQ(camera.substr(2), "cc--cc");
}

}  // namespace
}  // namespace kvz
