// Selecting by the interface: a plain selection, a Ctrl toggle that leaves camera and range
// alone, and entities of other players that empty the selection.
#include "ui/selection_orders.h"

#include <gtest/gtest.h>

#include "game/camera.h"
#include "game/mission_control_fixture.h"

namespace kvz::test {
namespace {

constexpr int kKeyLeftCtrl = 29;

class SelectionOrdersTest : public MissionControlTest {
 protected:
  // Runs even after a failed expectation, so a Ctrl key left down in the shared frame state can't
  // turn a later test's plain selection into a toggle.
  ~SelectionOrdersTest() override {
    GetFrameState().SetKey(kKeyLeftCtrl, false);
  }
};

TEST_F(SelectionOrdersTest, APlainSelectionFollowsWithTheStrategicCamera) {
  Entity* tank = Spawn("tank", 0, 100, 0);
  SelectEntity(false, tank);
  EXPECT_EQ(GetGameState().selectionHead, tank);
  EXPECT_EQ(tank->nextSelected, nullptr);
  EXPECT_TRUE(GetCameraState().followSelection);
  EXPECT_TRUE(Called("behind tank view"));
}

TEST_F(SelectionOrdersTest, CtrlOnASelectedEntityRemovesItAndLeavesTheCameraAlone) {
  GetGameOptions().strategicCamera = false;
  Entity* a = Spawn("tank", 0, 100, 0);
  Entity* b = Spawn("tank", 0, 200, 0);
  SelectEntity(false, a);
  // The key stays down for both calls below: the first adds b beside a, the second takes a out
  // again.
  GetFrameState().SetKey(kKeyLeftCtrl, true);
  SelectEntity(true, b);
  EXPECT_TRUE(IsSelected(a));
  EXPECT_TRUE(IsSelected(b));
  // Clears any flight the earlier selections began, so an active one at the end could only come
  // from the toggle.
  GetCameraState().flight.active = false;
  SelectEntity(true, a);
  EXPECT_FALSE(IsSelected(a));
  EXPECT_EQ(GetGameState().selectionHead, b);
  EXPECT_FALSE(GetCameraState().flight.active);
}

TEST_F(SelectionOrdersTest, AnotherPlayersEntityOrNothingEmptiesTheSelection) {
  Entity* own = Spawn("tank", 0, 100, 0);
  Entity* enemy = Spawn("tank", 1, 200, 0);
  // Emptying the selection widens a narrowed view again.
  ViewZoom& zoom = GetCameraState().viewZoom;
  // Gives the enemy's call a selection to empty.
  SelectEntity(false, own);
  zoom.state = 1;
  SelectEntity(false, enemy);
  EXPECT_EQ(zoom.state, 5);
  EXPECT_EQ(GetGameState().selectionHead, nullptr);
  // The selection is already empty here, so the zoom state alone shows what the call with null
  // did.
  zoom.state = 1;
  GetGameState().hoverEntities[0] = nullptr;
  SelectEntity(false, nullptr);
  EXPECT_EQ(zoom.state, 5);
  zoom.state = 0;
}

TEST_F(SelectionOrdersTest, ADragAlongXGivesZeroAndAlongZTwo) {
  // Directions count eighths of a turn from +X towards +Z: (10, 10) lies at 45 degrees and gives
  // 1, (0, -10) at 270 gives 6.
  const struct {
    float dx, dz;
    int direction;
  } cases[] = {{10.0f, 0.0f, 0}, {0.0f, 10.0f, 2}, {-10.0f, 0.0f, 4}, {0.0f, -10.0f, 6}, {10.0f, 10.0f, 1}};
  for (const auto& c : cases) EXPECT_EQ(DragDirection(c.dx, c.dz), c.direction) << c.dx << " " << c.dz;
}

}  // namespace
}  // namespace kvz::test
