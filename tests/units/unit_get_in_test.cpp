// The transporters a unit can reach on its move range, and the get-in command: a unit clicked
// onto one of its transporters drives to the best reachable place next to it and goes inside on
// arrival; ships look for that place within the short range; a transporter out of reach, or not
// in the unit's list, leaves the unit where it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "entities/action_buffer.h"
#include "entities/entity_services.h"
#include "entities/entity_state.h"
#include "entities/tai_unit_list.h"
#include "units/fr_path.h"
#include "units/unit_world.h"

namespace kvz::test {
namespace {

// A unit that notes whether the short range was on when its reach was asked for, and finds
// nothing reachable.
class ReachWatchingUnit : public LandUnit {
 public:
  ReachInfo* GetReachInfo(int32_t, int32_t) override {
    shortRangeAsked.push_back(ShortRangeMode());
    return nullptr;
  }
  std::vector<bool> shortRangeAsked;
};

class GetInTest : public UnitWorldTest {
 protected:
  void SetUp() override {
    UnitWorldTest::SetUp();
    grid_ = &FlatLand(50);
    tank_ = UnitKind("tank", "UnitXodom", kHeavyGroundUnit);
    tank_->cargoVolume = 30;
    UnitKind("carrier", "UnitXodom", kHeavyGroundUnit)->cargoSpace = 100;
    // Voice event 0 of the tank answers a get-in.
    GiveVoices(tank_);
    tank_->voiceLists[0] = 2;
    GetGameState().Player(0)->AllocateBuffers();
  }

  // The tank at (30, 60) facing 0 with its range in the shared buffers, as the interface leaves
  // it for the selected unit, in get-in mode.
  UnitBase* ReadyTank() {
    UnitBase* tank = Spawn("tank", 0, 30, 60, 0);
    tank->UseSharedMoveBuffers();
    tank->ComputeMoveRange();
    tank->UsePlayerMoveBuffers();
    tank->commandMode = kCommandModeGetIn;
    return tank;
  }
  int Acknowledged() const {
    return static_cast<int>(std::count(sounds_.played.begin(), sounds_.played.end(), "data\\sounds\\units|ack.wav"));
  }

  Grid* grid_ = nullptr;
  UnitTemplate* tank_ = nullptr;
};

TEST_F(GetInTest, TheUnitDrivesNextToItsTransporterAndGoesInside) {
  UnitBase* carrier = Spawn("carrier", 0, 90, 60, 0);
  UnitBase* tank = ReadyTank();
  tank->state->transporters->add(carrier);
  grid_->target_marker = 3u | 5u << 2;
  grid_->preview_values[0] = 7;

  EXPECT_EQ(tank->ExecuteCommandOnTarget(carrier), kTargetGetIn);
  // On its way to the nearest place beside the carrier: the carrier covers 86..94, the tank at
  // 81 covers 77..85 (at 84 the two would overlap).
  EXPECT_TRUE(tank->IsMoving());
  EXPECT_NE(tank->state->flags & kStateBusy, 0u);
  EXPECT_EQ(tank->state->position[0], 81);
  EXPECT_EQ(tank->state->position[2], 60);
  EXPECT_EQ(tank->state->move_enter_target, carrier->Id());
  // The get-in is answered once (the move itself stays silent), and the preview is gone.
  EXPECT_EQ(Acknowledged(), 1);
  EXPECT_EQ(grid_->target_marker, 0u);
  EXPECT_EQ(grid_->preview_values[0], 0);
  // The unit points at its owner's buffers again.
  EXPECT_EQ(&tank->MoveBuffers(), GetGameState().Player(0)->moveBuffers.get());
  EXPECT_FALSE(ShortRangeMode());

  // Arrived, it is the carrier's cargo.
  MotionSample sample;
  float t = GetEntityServices().GetRealTime();
  for (int frame = 0; frame < 2000 && tank->UpdatePathMovement(t, sample) == 0; ++frame) t += 0.01f;
  EXPECT_FALSE(tank->IsMoving());
  EXPECT_EQ(tank->state->transpId, carrier->Id());
}

TEST_F(GetInTest, NoMoveToATransporterOutOfReachOrNotInTheList) {
  UnitBase* carrier = Spawn("carrier", 0, 90, 60, 0);
  // Not a transporter of the unit: the click is refused.
  UnitBase* tank = ReadyTank();
  EXPECT_EQ(tank->ExecuteCommandOnTarget(carrier), kTargetRefused);
  EXPECT_FALSE(tank->IsMoving());
  // In the list, but the shared buffers hold no range (nothing reachable, not even the own
  // cell): the unit stays, and nothing is said.
  tank->state->transporters->add(carrier);
  ResetMoveGrids();
  tank->commandMode = kCommandModeGetIn;
  EXPECT_EQ(tank->ExecuteCommandOnTarget(carrier), kTargetGetIn);
  EXPECT_FALSE(tank->IsMoving());
  EXPECT_EQ(tank->state->position[0], 30);
  EXPECT_EQ(tank->state->move_enter_target, kNoEntity);
  EXPECT_EQ(Acknowledged(), 0);
}

TEST_F(GetInTest, ShipsLookForTheirPlaceWithinTheShortRange) {
  UnitBase* carrier = Spawn("carrier", 0, 90, 60, 0);
  const struct {
    int32_t unitType;
    bool shortRange;
  } cases[] = {{kHeavyGroundUnit, false}, {kWaterUnit, true}, {kDeepWaterUnit, true}, {kLightGroundUnit, false}};
  for (const auto& c : cases) {
    ReachWatchingUnit unit;
    unit.unitTemplate = UnitKind("kind" + std::to_string(c.unitType), "UnitXodom", c.unitType);
    unit.state->owner = 0;
    unit.state->actionPoints = 100;
    unit.state->transporters->add(carrier);
    unit.commandMode = kCommandModeGetIn;
    unit.ExecuteCommandOnTarget(carrier);
    EXPECT_EQ(unit.shortRangeAsked, std::vector<bool>{c.shortRange}) << c.unitType;
    EXPECT_FALSE(ShortRangeMode()) << c.unitType;
  }
}

TEST_F(GetInTest, AShipCarrierCountsWhenAReachableCellLiesWithinFiftyUnits) {
  UnitTemplate* ship = UnitKind("carrier ship", "UnitAlligator", kWaterUnit);
  ship->movementKind = 6;
  ship->cargoSpace = 100;
  UnitBase* tank = Spawn("tank", 0, 30, 60, 0);
  tank->UseSharedMoveBuffers();
  // Only the cell 10 to the east, at world (60, 60), is reachable.
  MoveBufferSet& buffers = tank->MoveBuffers();
  std::memset(buffers.move_cells, 0, sizeof(buffers.move_cells));
  std::memset(buffers.move_terrain, 0, sizeof(buffers.move_terrain));
  buffers.Cell(kMoveGridCentre + 10, kMoveGridCentre).ap_reach[3] = 100;
  // The carrier's place is set off the 3-unit lattice to meet the limit exactly.
  const struct {
    int x, z, owner;
    bool listed;
  } cases[] = {
      {60 + 49, 60, 0, true},        // 49 units away
      {60 + 50, 60, 0, false},       // exactly 50 is too far
      {60 + 30, 60 + 39, 0, true},   // 2421 squared units
      {60 + 30, 60 + 40, 0, false},  // 2500
      {60 + 10, 60, 1, false},       // an ally's carrier
  };
  for (const auto& c : cases) {
    UnitBase* carrier = Spawn("carrier ship", c.owner, c.x, c.z, 0);
    carrier->state->position[0] = c.x;
    carrier->state->position[2] = c.z;
    tank->RTFindTransporters();
    EXPECT_EQ(tank->state->transporters->contains(carrier), c.listed) << c.x << " " << c.z;
    EXPECT_EQ(tank->state->transporters->count(), c.listed ? 1 : 0) << c.x << " " << c.z;
    carrier->state->destructionTime = 1.0f;  // out of the way of the next case
  }
}

}  // namespace
}  // namespace kvz::test
