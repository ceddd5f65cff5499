// The selection box through four planes from the eye, the selection chain helpers and the marks
// of the units travelling with group orders.
#include "game/selection.h"

#include <gtest/gtest.h>

#include "entities/tai_unit_list.h"
#include "game/mission_control_fixture.h"
#include "support/empty_world_grid.h"

namespace kvz::test {
namespace {

constexpr int kKeyRightCtrl = 157;

class SelectionTest : public MissionControlTest {
 protected:
  SelectionTest() {
    // Looking from behind and above at the point (0, 40, 0) in the middle of the screen.
    LookAt({0.0f, 140.0f, -200.0f}, {0.0f, 40.0f, 0.0f});
    centre_ = Spawn("tank", 0, 0, 0);
    near_ = Spawn("tank", 0, 20, -20);
    side_ = Spawn("tank", 0, 900, 0);
  }

  static std::vector<Entity*> Selection() {
    std::vector<Entity*> out;
    for (Entity* e = GetGameState().selectionHead; e != nullptr; e = e->nextSelected) out.push_back(e);
    return out;
  }
  static std::vector<Entity*> Box(float x1, float y1, float x2, float y2) {
    DragBox& box = GetDragBox();
    box.first[0] = x1;
    box.first[1] = y1;
    box.moving[0] = x2;
    box.moving[1] = y2;
    BoxSelect();
    return Selection();
  }

  Entity* centre_ = nullptr;
  Entity* near_ = nullptr;
  Entity* side_ = nullptr;
};

TEST_F(SelectionTest, ABoxDraggedEitherWaySelectsTheSameUnits) {
  // The owner's list runs newest first (side_, near_, centre_); each unit found goes to the head.
  const std::vector<Entity*> expected = {centre_, near_};
  EXPECT_EQ(Box(0.3f, 0.3f, 0.7f, 0.7f), expected);
  EXPECT_EQ(Box(0.7f, 0.7f, 0.3f, 0.3f), expected);
  EXPECT_EQ(Box(0.3f, 0.7f, 0.7f, 0.3f), expected);
  EXPECT_EQ(Box(0.7f, 0.3f, 0.3f, 0.7f), expected);
  // A box on the left half of the screen has none of them.
  EXPECT_TRUE(Box(0.0f, 0.3f, 0.2f, 0.7f).empty());
}

TEST_F(SelectionTest, CtrlAddsTheNewUnitsToTheSelection) {
  SelectOnly(side_);
  EXPECT_EQ(Box(0.3f, 0.3f, 0.7f, 0.7f), (std::vector<Entity*>{centre_, near_}));
  SelectOnly(side_);
  GetFrameState().SetKey(kKeyRightCtrl, true);
  EXPECT_EQ(Box(0.3f, 0.3f, 0.7f, 0.7f), (std::vector<Entity*>{centre_, near_, side_}));
  // Units already selected are not put in twice.
  EXPECT_EQ(Box(0.3f, 0.3f, 0.7f, 0.7f), (std::vector<Entity*>{centre_, near_, side_}));
}

TEST_F(SelectionTest, UnitsInTransportsBuildingsAndForeignUnitsAreNeverSelected) {
  near_->state->transpId = side_->Id();
  Entity* enemy = Spawn("tank", 1, -10, 10);
  Entity* hq = Spawn("hq", 0, 10, 10);
  Entity* fixed = Spawn("tank", 0, -20, 0);
  fixed->SetSelectable(false);
  EXPECT_EQ(Box(0.3f, 0.3f, 0.7f, 0.7f), std::vector<Entity*>{centre_});
  (void)enemy;
  (void)hq;
}

TEST_F(SelectionTest, ABoxSelectedUnitLeavesItsGroupOrderAndDropsItsCommands) {
  // centre_ and side_ travel a path together; near_ is in it but does not take part.
  auto units = std::make_unique<TAIUnitList>(true);
  units->add_with_value(centre_, 1);
  units->add_with_value(side_, 1);
  units->add_with_value(near_, 1);
  auto order = std::make_shared<GroupOrder>(std::move(units), 0);
  GetUserPaths().groups.Add(order);
  EXPECT_EQ(MarkGroupOrderMembers(), 1);
  EXPECT_NE(centre_->state->flags & kStateFrameMark, 0u);
  centre_->AddActionCommand(0, 1, 2, kNoEntity, 0);
  Box(0.3f, 0.3f, 0.7f, 0.7f);
  EXPECT_FALSE(order->IsUnitDone(centre_));
  EXPECT_TRUE(order->IsUnitDone(side_));
  EXPECT_EQ(centre_->orders.count, 0);
  EXPECT_EQ(centre_->state->flags & kStateFrameMark, 0u);
  EXPECT_NE(side_->state->flags & kStateFrameMark, 0u);
}

TEST_F(SelectionTest, TheBoxHidesTheMoveRangeAndTheChainHelpersKeepTheirLinks) {
  const std::unique_ptr<Grid> grid = MakeEmptyWorldGrid();
  grid->selection_marker = 1;
  grid->target_marker = 3;
  Box(0.3f, 0.3f, 0.7f, 0.7f);
  EXPECT_EQ(grid->selection_marker, 0u);
  EXPECT_EQ(grid->target_marker, 2u);
  EXPECT_TRUE(IsSelected(centre_));
  EXPECT_FALSE(IsSelected(side_));
  EXPECT_EQ(SelectionCount(), 2);
  SelectOnly(side_);
  EXPECT_EQ(Selection(), std::vector<Entity*>{side_});
  EXPECT_EQ(centre_->nextSelected, nullptr);
  SelectOnly(nullptr);
  EXPECT_EQ(SelectionCount(), 0);
}

}  // namespace
}  // namespace kvz::test
