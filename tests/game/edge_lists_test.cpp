// The edge unit lists of the local player's off-screen units near the view, and the dock toggle of
// the unit panel.
#include "game/edge_lists.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "game/mission_control_fixture.h"

namespace kvz::test {
namespace {

class EdgeListsTest : public MissionControlTest {
 protected:
  static std::string Offer(int edge, const Entity* e, float position) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "offer %d %x %.1f", edge, static_cast<unsigned>(e->Id()),
                  static_cast<double>(position));
    return buffer;
  }
};

TEST_F(EdgeListsTest, AUnitAtExactlyTheIconDistanceIsNotListed) {
  // Level view along +z from 140 above the origin: the reference point lies 1 ahead (the near
  // plane), the icon distance is 444.
  LookAt({0.0f, 140.0f, 0.0f}, {0.0f, 140.0f, 100.0f});
  Entity* at = Spawn("tank", 0, 0, 445);
  Entity* inside = Spawn("tank", 0, 0, 444);
  Entity* left = Spawn("tank", 0, -100, 200);
  Entity* shown = Spawn("tank", 0, 0, 100);
  shown->state->flags |= kStateMarkerDrawn;
  Entity* carried = Spawn("tank", 0, 0, 120);
  carried->state->transpId = at->Id();
  Spawn("tank", 1, 0, 50);  // another player's
  FillEdgeUnitLists();
  const std::vector<std::string> expected = {
      "reset edge 0", "reset edge 1", "reset edge 2", "reset edge 3",
      Offer(kEdgeLeft, left, 199.0f), Offer(kEdgeRight, inside, 443.0f),
      "layout 2", "layout 1", "layout 0", "layout 3", "help popups",
  };
  EXPECT_EQ(ControlCalls(), expected);
}

TEST_F(EdgeListsTest, AUnitStraightAheadBeyondTheTopOfTheViewIsOnTheTopListAtTheCentre) {
  LookAt({0.0f, 300.0f, 0.0f}, {0.0f, 40.0f, 50.0f});
  Entity* ahead = Spawn("tank", 0, 0, 400);
  ui_.open.insert(static_cast<int>(HudWindow::kActionPanel));
  ui_.open.insert(static_cast<int>(HudWindow::kEventMessagePanel));
  FillEdgeUnitLists();
  EXPECT_TRUE(Called(Offer(kEdgeTop, ahead, 444.0f)));
  // The HUD windows come in front of the lists, in their order, then the help pop-ups.
  const std::vector<std::string>& calls = ControlCalls();
  const std::vector<std::string> tail(calls.end() - 3, calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"front 6", "front 2", "help popups"}));
}

TEST_F(EdgeListsTest, TheUnitPanelDocksForExactlyOneSelectedEntity) {
  const std::vector<bool>& docked = ui_.dockings;
  ToggleActionPanelDock();  // no unit panel: nothing
  EXPECT_TRUE(docked.empty());
  ui_.actionPanel = true;
  Entity* a = Spawn("tank", 0, 0, 0);
  Entity* b = Spawn("tank", 0, 10, 0);
  SelectOnly(a);
  ToggleActionPanelDock();
  ui_.open.insert(static_cast<int>(HudWindow::kActionPanel));
  ToggleActionPanelDock();  // shown: hidden again
  ui_.open.clear();
  a->nextSelected = b;
  ToggleActionPanelDock();  // two selected
  a->nextSelected = nullptr;
  ui_.gameMap = true;
  ToggleActionPanelDock();
  EXPECT_EQ(docked, (std::vector<bool>{true, false, false, false}));
}

}  // namespace
}  // namespace kvz::test
