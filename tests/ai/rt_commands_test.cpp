// The computer player's unit commands and waits: the state each pending command leads to, the
// end of an action and of an intercepted move, and the base's special action.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>

#include "ai/ai_services.h"
#include "ai/player_command_table.h"
#include "entities/entity_state.h"
#include "entities/entity_world.h"
#include "entities/tai_unit_list.h"
#include "support/log_capture.h"
#include "units/move_grid.h"
#include "units/move_path.h"
#include "units/unit_base.h"

namespace kvz {
namespace {

class RtCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPlayerCommandTable();
    test::EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
    test::EntityWorld::Template("pillbox", "BPillbox", kCategoryBuilding);
    unit_ = dynamic_cast<UnitBase*>(test::EntityWorld::Spawn("tank", 2, 100, 100));
    ASSERT_NE(unit_, nullptr);
    GetGameState().Player(2)->control = kPlayerComputer;
  }
  void TearDown() override { ResetPlayerCommandTable(); }

  test::EntityWorld world_;
  UnitBase* unit_ = nullptr;
};

TEST_F(RtCommandsTest, ThePendingCommandNamesTheNextState) {
  const struct {
    int32_t command;
    int32_t state;
  } cases[] = {{0, 78}, {1, 77}, {2, 76}, {3, 77}, {4, 76}, {5, 77}, {6, 77}, {42, 77}};
  for (const auto& c : cases) {
    PlayerCommands().SetCommand(2, c.command);
    EXPECT_EQ(unit_->RTWaitStartUnitAction(), c.state) << c.command;
  }
}

TEST_F(RtCommandsTest, AnUnknownCommandIsLoggedInPlainWords) {
  test::LogCapture log;
  PlayerCommands().SetCommand(2, 6);
  unit_->RTWaitStartUnitAction();
  const std::string tai = log.Read("tai.log");
  EXPECT_NE(tai.find("RTWaitStartUnitAction -> unknown pending command"), std::string::npos) << tai;
}

TEST_F(RtCommandsTest, AnEndedActionClearsTheCommand) {
  PlayerCommands().SetCommand(2, 1);
  unit_->state->flags &= ~kStateBusy;
  EXPECT_EQ(unit_->RTWaitEndUnitAction(), 78);
  EXPECT_EQ(PlayerCommands().GetCommand(2), 0);
  // While it runs the action is waited for.
  PlayerCommands().SetCommand(2, 1);
  unit_->state->flags |= kStateBusy;
  EXPECT_EQ(unit_->RTWaitEndUnitAction(), 77);
  EXPECT_EQ(unit_->intercepting_enemy, kNoEntity);
}

TEST_F(RtCommandsTest, AnInterceptedMoveEndsInTheInterceptionState) {
  PlayerCommands().SetCommand(2, 5);
  unit_->state->move_intercepted = 1;
  unit_->state->flags &= ~kStateBusy;
  EXPECT_EQ(unit_->RTWaitEndUnitAction(), 79);
  EXPECT_EQ(PlayerCommands().GetCommand(2), 5);
}

TEST_F(RtCommandsTest, ARunningInterceptedMoveRecordsTheFirstEnemyUnit) {
  Entity* pillbox = test::EntityWorld::Spawn("pillbox", 5, 300, 300);
  Entity* seen = test::EntityWorld::Spawn("tank", 5, 400, 300);
  Entity* heard = test::EntityWorld::Spawn("tank", 5, 500, 300);
  ASSERT_NE(pillbox, nullptr);
  EntityState& s = *unit_->state;
  s.attackers = std::make_unique<TAIUnitList>();
  s.seen = std::make_unique<TAIUnitList>();
  s.heard = std::make_unique<TAIUnitList>();
  s.attackers->add(pillbox);  // not a unit
  s.seen->add(seen);
  s.heard->add(heard);
  s.move_intercepted = 1;
  s.flags |= kStateBusy;
  PlayerCommands().SetCommand(2, 5);
  EXPECT_EQ(unit_->RTWaitEndUnitAction(), 77);
  EXPECT_EQ(unit_->intercepting_enemy, seen->Id());
  // Without an interception nobody is recorded.
  s.move_intercepted = 0;
  EXPECT_EQ(unit_->RTWaitEndUnitAction(), 77);
  EXPECT_EQ(unit_->intercepting_enemy, kNoEntity);
}

TEST_F(RtCommandsTest, AMoveToAnUnreachablePlaceIsRefusedAndWaitedFor) {
  // Far beyond any move range: no path, the server refuses and says so (6), the unit waits.
  PlayerCommands().SetCommand(2, 3);
  EXPECT_EQ(unit_->RTCommandMove(30000, 30000, 0), 77);
  EXPECT_EQ(PlayerCommands().GetCommand(2), 6);
  unit_->state->flags &= ~kStateBusy;
  EXPECT_EQ(unit_->RTWaitEndUnitAction(), 78);
}

TEST_F(RtCommandsTest, TheBaseHasNoSpecialAction) {
  PlayerCommands().SetCommand(2, 5);
  EXPECT_EQ(unit_->RTCommandSpecial(), 0);
  EXPECT_EQ(PlayerCommands().GetCommand(2), 0);
  EXPECT_EQ(unit_->orders.count, 0);
}

// Path following: the tank stands at world (0, 0), grid point (8192, 8192), with a move grid of
// pitch 3 painted by the test and no action points beyond its range, so a cell is usable when
// its reach is at least 10 tenths. A grid point (8192 + a, 8192 + b) lies in cell
// (8a / 3 + 50, 8b / 3 + 50).
class FollowPathTest : public RtCommandsTest {
 protected:
  void SetUp() override {
    RtCommandsTest::SetUp();
    ResetMoveGrids();
    unit_->UseSharedMoveBuffers();
    EntityState& s = *unit_->state;
    s.position[0] = s.position[2] = 0;
    s.actionPoints = 10;
    s.actionPointsPerMove = 1;
    ASSERT_EQ(unit_->GetMoveGridPitch(), 3);
  }
  void TearDown() override {
    ResetMoveGrids();
    RtCommandsTest::TearDown();
  }
  void Reach(int i, int j, int k, uint16_t tenths) { unit_->MoveBuffers().Cell(i, j).ap_reach[k] = tenths; }
  static std::unique_ptr<MovePath> Path(std::initializer_list<std::pair<int32_t, int32_t>> offsets) {
    auto path = std::make_unique<MovePath>();
    for (const auto& [a, b] : offsets) path->AddPoint(8192 + a, 8192 + b, 0, 0.0f, false);
    return path;
  }
};

TEST_F(FollowPathTest, APointInCellZeroNeverQualifiesOneInCellHundredMay) {
  // Grid x - 19 is world -152, cell 0; grid x + 19 is world 152, cell 100.
  for (int i : {0, 2, 100}) Reach(i, 50, 0, 100);
  auto left = Path({{-19, 0}});
  int32_t index = 0;
  EXPECT_EQ(unit_->RTFollowPath(left.get(), &index), 45);
  EXPECT_EQ(index, 1);
  // No point found: the unit aims at its own next point, the path's first.
  EXPECT_EQ(unit_->path_point_index, 0);

  unit_->path_point_index = -1;
  auto right = Path({{19, 0}});
  index = 0;
  EXPECT_EQ(unit_->RTFollowPath(right.get(), &index), 45);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(unit_->path_point_index, 1);
}

TEST_F(FollowPathTest, WithoutAnyPointOnTheGridTheUnitStaysFacingAsItsOwnCell) {
  Reach(50, 50, 3, 50);
  Reach(50, 50, 1, 20);
  unit_->path_point_index = 5;
  unit_->found_x = unit_->found_z = 99;
  auto path = Path({{500, 0}, {0, -500}});
  int32_t index = 0;
  EXPECT_EQ(unit_->RTFollowPath(path.get(), &index), 45);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(unit_->found_x, 0);
  EXPECT_EQ(unit_->found_z, 0);
  EXPECT_EQ(unit_->found_facing, 5);
  EXPECT_EQ(unit_->path_point_index, 5);
}

TEST_F(FollowPathTest, TheLastReachablePointIsTheGoal) {
  // Points at cells (52, 50), (58, 50) and (66, 50), all reachable.
  for (int i : {52, 58, 66}) Reach(i, 50, 2, 40);
  auto path = Path({{1, 0}, {3, 0}, {6, 0}});
  int32_t index = 0;
  EXPECT_EQ(unit_->RTFollowPath(path.get(), &index), 45);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(unit_->path_point_index, 3);
  EXPECT_EQ(unit_->found_x, 48);
  EXPECT_EQ(unit_->found_z, 0);
  EXPECT_EQ(unit_->found_facing, 6);
}

TEST_F(FollowPathTest, AGroupBehindTheUnitDoesNotPullItBack) {
  for (int i : {52, 58}) Reach(i, 50, 0, 40);
  unit_->path_point_index = 3;
  auto path = Path({{1, 0}, {3, 0}, {200, 0}, {210, 0}, {220, 0}});
  int32_t index = 0;
  EXPECT_EQ(unit_->RTFollowPath(path.get(), &index), 45);
  EXPECT_EQ(index, 2);
  // It aims at its own next point instead.
  EXPECT_EQ(unit_->path_point_index, 4);
}

}  // namespace
}  // namespace kvz
