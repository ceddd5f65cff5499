// A tank of the demo mission can be moved with the mouse: the mission loaded from a fresh demo
// folder as the menu starts it, a tank of the player selected as a click selects it has a move
// range beyond its own body, and the mission frame's move preview marks a free cell beside the
// tank reachable.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/float_int.h"
#include "entities/entity.h"
#include "entities/entity_state.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "game/move_buffers.h"
#include "support/demo_mission.h"
#include "ui/selection_orders.h"
#include "ui/window_manager.h"
#include "units/unit_base.h"
#include "units/unit_services.h"
#include "world/grid.h"

namespace kvz {
namespace {

// The first tank of the player outside every transporter.
Entity* PlayersTank() {
  for (Entity* e = GetGameState().Player(0)->entityList; e != nullptr; e = e->nextOfOwner) {
    if (std::string(e->TemplateName()) == "nashorn" && e->state->transpId == kNoEntity) return e;
  }
  return nullptr;
}

using DemoMoveTest = test::DemoMissionTest;

TEST_F(DemoMoveTest, ATankOfTheMissionReachesAFreeCellBesideItAndThePreviewMarksIt) {
  for (int i = 0; i < 3; ++i) RunTick();
  ASSERT_EQ(GetGameState().appMode, AppMode::Mission);
  Entity* tank = PlayersTank();
  ASSERT_NE(tank, nullptr);
  Grid* grid = RunningWorldGrid();
  ASSERT_NE(grid, nullptr);
  SelectEntity(false, tank);
  ASSERT_EQ(GetGameState().selectionHead, tank);
  EXPECT_EQ(grid->selection_marker & 1u, 1u);  // the range is shown
  EXPECT_EQ(grid->target_marker & 1u, 1u);      // and so is the preview

  // A cell beside the tank, clear of its body by a cell, on the side with no other entity.
  const UnitProjection& body = *tank->unitTemplate->footprint;
  const int32_t reach = (body.width > body.depth ? body.width : body.depth) / 2 + 6;
  const int32_t x = tank->state->position[0], z = tank->state->position[2];
  const int32_t sides[4][2] = {{reach, 0}, {-reach, 0}, {0, reach}, {0, -reach}};
  UnitServices& units = UnitFramework();
  int32_t cellX = 0, cellZ = 0;
  bool found = false;
  units.UseSharedMoveBuffers(*tank);
  for (const auto& side : sides) {
    const std::unique_ptr<ReachInfo> info = units.GetReachInfo(*tank, x + side[0], z + side[1]);
    if (info != nullptr && info->directions != 0) {
      cellX = x + side[0];
      cellZ = z + side[1];
      found = true;
      break;
    }
  }
  units.UsePlayerMoveBuffers(*tank);
  ASSERT_TRUE(found) << "no cell " << reach << " units beside the tank at " << x << ", " << z << " is in its range";

  // The frame's preview of that cell, held there as a held button holds it, with the pointer on
  // the ground below the middle of the screen.
  GameStateStruct& game = GetGameState();
  GetWindowManager().OnPointerMove(320, 420);
  game.previewLock = true;
  game.previewLockPoint[0] = static_cast<float>(cellX);
  game.previewLockPoint[1] = static_cast<float>(cellZ);
  RunTick();
  EXPECT_TRUE(game.pointerOnTerrain);
  EXPECT_EQ(grid->target_marker & 3u, 3u);  // shown and reachable
  EXPECT_EQ(grid->target_position[0], cellX);
  EXPECT_EQ(grid->target_position[1], cellZ);
  EXPECT_GT(grid->preview_values[0], 0);  // action points left there

  // The order: queued with the cell as its goal, read back as the unit base reads it (a goal
  // read back elsewhere had the tank ask for paths there once its move ended, holding the orders
  // queued behind); the tank goes there and its order is done.
  OrderMoveSelected(true);
  game.previewLock = false;
  ASSERT_EQ(tank->orders.count, 1);
  EXPECT_EQ(TruncToInt(MoveOrderCoordinate(tank->GetActionCommand(0)->value)), cellX);
  EXPECT_EQ(TruncToInt(MoveOrderCoordinate(tank->GetActionCommand(0)->value2)), cellZ);
  auto* unit = dynamic_cast<UnitBase*>(tank);
  ASSERT_NE(unit, nullptr);
  for (int i = 0; i < 600 && unit->IsMoving(); ++i) RunTick();
  for (int i = 0; i < 30; ++i) RunTick();
  EXPECT_LE(std::abs(tank->state->position[0] - cellX), 9);
  EXPECT_LE(std::abs(tank->state->position[2] - cellZ), 9);
  EXPECT_EQ(tank->orders.count, 0);
  EXPECT_EQ(unit->order_retry_count, 0);
}

}  // namespace
}  // namespace kvz
