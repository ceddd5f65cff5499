// The aircraft: take-off and landing with their checks and costs, the climb and descent in time,
// positions at the flight height, half armour on the ground, the save lines, the move range of
// 6-unit cells with its footprint mask and obstacles, the ground and airspace tests behind
// landing and take-off, the nearest free spot and the exit search.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/def_reader.h"
#include "datakit/model_writer.h"
#include "datakit/particle_writer.h"
#include "entities/entity_rules.h"
#include "entities/object_block.h"
#include "game/game_constants.h"
#include "render/const_anim.h"
#include "render/particle_emitter.h"
#include "units/air_unit.h"
#include "units/unit_world.h"

namespace kvz::test {
namespace {

constexpr int C = kMoveGridCentre;

class AirUnitTest : public UnitWorldTest {
 protected:
  void SetUp() override {
    UnitWorldTest::SetUp();
    ResetGameConstants();
    ResetMoveGrids();
    jet_ = UnitKind("jet", "UnitCrux", kAirUnit, 6, 4);
    jet_->movementKind = static_cast<int>(MoveKind::Air);
    // A body of 18 units whose footprint covers the 6 units of one cell.
    SetFootprint(jet_, 6, 6, 18, 18, 4);
  }
  void TearDown() override {
    ShortRangeMode() = false;
    ResetMoveGrids();
    ResetGameConstants();
    UnitWorldTest::TearDown();
  }

  AirUnit* Jet(int x = 0, int z = 0, int player = 0, int facing = 0) {
    auto* jet = dynamic_cast<AirUnit*>(Spawn("jet", player, x, z, facing));
    EXPECT_NE(jet, nullptr);
    if (jet != nullptr) jet->UseSharedMoveBuffers();
    return jet;
  }
  // Runs frames of `frameMs` from `from` until the manoeuvre ends; the time it ended.
  static float RunManoeuvre(AirUnit* jet, float from, int frameMs) {
    float t = from;
    for (int i = 0; i < 100000 && jet->landing_state != kLandingNone; ++i) {
      t = from + static_cast<float>(i + 1) * static_cast<float>(frameMs) / 1000.0f;
      jet->Update(t);
    }
    return t;
  }
  static const MoveGridCell& Cell(AirUnit* jet, int c, int r) { return jet->MoveBuffers().Cell(c, r); }
  static int Best(const MoveGridCell& cell) {
    int best = 0;
    for (uint16_t v : cell.ap_reach) best = std::max<int>(best, v);
    return best;
  }

  UnitTemplate* jet_ = nullptr;
};

// ---------------------------------------------------------------- jets and landing gear

// The jets and the landing gear are the emitters of the "_jet" and "_land" nodes, each shown and
// hidden on its own; an aircraft loaded into a transport hides both.
TEST_F(AirUnitTest, JetsAndLandingGearShowTheirOwnNodesAndHideInACargo) {
  FlatLand();
  datakit::ModelBuilder b;
  const int root = b.AddEmpty("root", -1, datakit::TranslationMatrix(0, 0, 0));
  datakit::ParticleSetBuilder exhaust;
  exhaust.Track(kParamAlpha, {datakit::FloatKey(0, 1)});
  b.AddEmitter("_Jet01", root, exhaust.params(), datakit::TranslationMatrix(0, 1, -2));
  b.AddEmitter("_land01", root, exhaust.params(), datakit::TranslationMatrix(0, -1, 0));
  b.AddEmitter("_LAND02", root, exhaust.params(), datakit::TranslationMatrix(0, -1, 1));
  ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), b.Files("data\\units\\jet", "m.ani")));
  AirUnit* jet = Jet();
  jet->state->model = ConstAnim::get_mission("data\\units\\jet", "m.ani");
  ASSERT_NE(jet->state->model, nullptr);
  jet->BindModelNodes();
  ASSERT_EQ(jet->jet_nodes, std::vector<int32_t>{1});
  ASSERT_EQ(jet->land_nodes, (std::vector<int32_t>{2, 3}));
  std::vector<int32_t>& handles = jet->state->nodeEmitters;
  handles.assign(4, -1);
  auto running = [&handles](int node) {
    return handles[static_cast<size_t>(node)] >= 0 && ParticleEmitterExists(handles[static_cast<size_t>(node)]);
  };

  jet->ShowLandingGear(true);
  EXPECT_FALSE(running(1));
  EXPECT_TRUE(running(2));
  EXPECT_TRUE(running(3));
  jet->ShowJets(true);
  EXPECT_TRUE(running(1));
  jet->ShowLandingGear(false);
  EXPECT_TRUE(running(1));
  EXPECT_EQ(handles[2], -1);
  EXPECT_EQ(handles[3], -1);

  UnitKind("carrier", "UnitXodom", kHeavyGroundUnit)->cargoSpace = 500;
  jet->ShowLandingGear(true);
  UnitBase* carrier = Spawn("carrier", 0, 30, 0);
  ASSERT_EQ(carrier->state->AddCargo(jet->Id()), 1);
  EXPECT_EQ(handles, std::vector<int32_t>(4, -1));
  ResetParticleSystem();
  jet->state->model = nullptr;
  ConstAnim::release(ConstAnim::kMission);
}

// ---------------------------------------------------------------- manoeuvres

TEST_F(AirUnitTest, ANewAircraftIsAirborneAndSavesItsStatus) {
  FlatLand();
  AirUnit* jet = Jet();
  EXPECT_EQ(jet->air_status, kAirAirborne);
  EXPECT_EQ(jet->landing_state, kLandingNone);
  EXPECT_FLOAT_EQ(jet->min_ap_fraction, 0.03f);
  EXPECT_NEAR(jet->state->viewAngle, 2.0943952f, 1e-6f);
  EXPECT_EQ(jet->state->GridMode(), 1);
  EXPECT_EQ(jet->GetFlightHeight(), 60);
  std::string block;
  jet->Save(&block);
  EXPECT_NE(block.find("\tair_status 0x02;\n"), std::string::npos) << block;
  EXPECT_NE(block.find("\tlanding_state 0.000000 0.000000 0x00;\n"), std::string::npos) << block;
}

TEST_F(AirUnitTest, LandingAndTakeOffChargeTheirCostsWhenTheyEnd) {
  FlatLand();
  AirUnit* jet = Jet();
  jet->state->actionPoints = 250;
  jet->state->energy = 150;
  SetGameTime(10.0f);
  jet->ExecuteAction(kActionLand);
  ASSERT_EQ(jet->landing_state, kLandingDescending);
  EXPECT_NE(jet->state->flags & kStateBusy, 0u);
  EXPECT_EQ(jet->state->actionPoints, 250);  // nothing is paid at the start
  const float ground = GroundHeightAt(0.0f, 0.0f);
  RunManoeuvre(jet, 10.0f, 20);
  EXPECT_EQ(jet->air_status, kAirLanded);
  EXPECT_EQ(jet->state->flags & kStateBusy, 0u);
  EXPECT_EQ(jet->state->actionPoints, 150);  // 100 action points, no energy
  EXPECT_EQ(jet->state->energy, 150);
  EXPECT_FLOAT_EQ(jet->state->floatPosition[1], ground + 8.0f);
  EXPECT_EQ(jet->state->position[1], static_cast<int32_t>(ground + 8.0f));
  EXPECT_NE(GetGameState().frameFlags & kFrameFlagRefreshSelection, 0u);

  // The climb ends a flight height above the landed height: 100 and 100.
  SetGameTime(30.0f);
  jet->ExecuteAction(kActionTakeOff);
  ASSERT_EQ(jet->landing_state, kLandingClimbing);
  RunManoeuvre(jet, 30.0f, 20);
  EXPECT_EQ(jet->air_status, kAirAirborne);
  EXPECT_EQ(jet->state->actionPoints, 50);
  EXPECT_EQ(jet->state->energy, 50);
  EXPECT_EQ(jet->state->position[1], static_cast<int32_t>(ground + 8.0f) + 60);
}

TEST_F(AirUnitTest, ChecksNeedTheCostsAndRefuseTheWrongStatus) {
  FlatLand();
  AirUnit* jet = Jet();
  jet->state->actionPoints = 99;
  EXPECT_FALSE(jet->CanLand());
  jet->ExecuteAction(kActionLand);
  EXPECT_EQ(jet->landing_state, kLandingNone);
  jet->state->actionPoints = 100;
  EXPECT_TRUE(jet->CanLand());
  // Taking off while airborne does nothing.
  jet->ExecuteAction(kActionTakeOff);
  EXPECT_EQ(jet->landing_state, kLandingNone);
  // A landed aircraft needs 100 of each to take off.
  jet->air_status = kAirLanded;
  jet->state->energy = 99;
  EXPECT_FALSE(jet->CanTakeOff());
  jet->state->energy = 100;
  EXPECT_TRUE(jet->CanTakeOff());
  // A manoeuvre under way allows neither.
  jet->landing_state = kLandingClimbing;
  EXPECT_FALSE(jet->CanTakeOff());
  EXPECT_FALSE(jet->CanLand());
}

// The aircraft's own service panel offers the take-off on the ground and the landing in the
// air, each only where it can be carried out.
TEST_F(AirUnitTest, ItsOwnServicePanelOffersTakeOffAndLanding) {
  FlatLand();
  AirUnit* jet = Jet();
  auto offered = [jet] { return OwnPanelIcons(jet, {kActionLand, kActionTakeOff}); };
  const struct {
    uint8_t status;
    int32_t points;
    std::vector<std::pair<int32_t, int32_t>> icons;
  } cases[] = {
      {kAirAirborne, 100, {{kActionLand, 13}}},
      {kAirAirborne, 99, {}},
      {kAirLanded, 100, {{kActionTakeOff, 12}}},
      {kAirLanded, 99, {}},
  };
  for (const auto& c : cases) {
    jet->air_status = c.status;
    jet->state->actionPoints = c.points;
    jet->state->energy = 100;
    EXPECT_EQ(offered(), c.icons) << static_cast<int>(c.status) << " " << c.points;
  }
}

TEST_F(AirUnitTest, ItsOwnServicePanelOffersNoLandingOverWater) {
  FlatLand(50, "water");
  AirUnit* jet = Jet();
  EXPECT_TRUE(OwnPanelIcons(jet, {kActionLand}).empty());
}

TEST_F(AirUnitTest, WithoutSpeedAManoeuvreEndsAtOnce) {
  FlatLand();
  AirUnit* jet = Jet();
  jet->state->speed = 0.0f;
  SetGameTime(2.0f);
  jet->StartLanding();
  jet->Update(2.0f);
  EXPECT_EQ(jet->air_status, kAirLanded);
  EXPECT_EQ(jet->state->flags & kStateBusy, 0u);
}

TEST_F(AirUnitTest, ChargesAtTheEndStopAtZero) {
  FlatLand();
  AirUnit* jet = Jet();
  SetGameTime(1.0f);
  jet->ExecuteAction(kActionLand);
  ASSERT_EQ(jet->landing_state, kLandingDescending);
  // The points fell while it descended.
  jet->state->actionPoints = 30;
  RunManoeuvre(jet, 1.0f, 20);
  EXPECT_EQ(jet->state->actionPoints, 0);
}

TEST_F(AirUnitTest, ClimbAndDescentLastTheHeightOverTheSpeedAtAnyFrameRate) {
  FlatLand();
  for (int frameMs : {10, 50}) {
    AirUnit* jet = Jet(frameMs * 6, 0);
    jet->state->speed = 10.0f;
    jet->state->actionPoints = jet->state->energy = 1000;
    const float ground = GroundHeightAt(static_cast<float>(jet->state->position[0]), 0.0f);
    jet->StartLanding();
    const float t0 = jet->landing_start_time;
    const float surface = ground;  // no water
    const float descent = (surface + 60.0f - (ground + 8.0f)) / 10.0f;
    // Half-way the height is where the time says.
    jet->Update(t0 + descent / 2.0f);
    EXPECT_NEAR(jet->state->floatPosition[1], (surface + 60.0f + ground + 8.0f) / 2.0f, 0.01f) << frameMs;
    const float end = RunManoeuvre(jet, t0, frameMs);
    EXPECT_NEAR(end - t0, descent, frameMs / 1000.0f + 1e-3f) << frameMs;
    EXPECT_GE(end - t0, descent - 1e-3f) << frameMs;

    jet->StartTakeOff();
    const float t1 = jet->landing_start_time;
    const float climbEnd = RunManoeuvre(jet, t1, frameMs);
    EXPECT_NEAR(climbEnd - t1, 6.0f, frameMs / 1000.0f + 1e-3f) << frameMs;
    EXPECT_EQ(jet->air_status, kAirAirborne);
  }
}

TEST_F(AirUnitTest, PositionsAtTheFlightHeightAndHalfArmourOnTheGround) {
  FlatLand();
  AirUnit* jet = Jet();
  jet->SetPosition(-7, 13, 20, true, false);
  EXPECT_EQ(jet->state->position[0], -6);
  EXPECT_EQ(jet->state->position[2], 12);
  EXPECT_EQ(jet->state->position[1], 80);
  EXPECT_FLOAT_EQ(jet->state->floatPosition[1], GroundHeightAt(-6.0f, 12.0f) + 60.0f);
  int32_t x = 0, z = 0, h = 0;
  jet->GetPosition(x, z, h);
  EXPECT_EQ(x, -6);
  EXPECT_EQ(z, 12);
  EXPECT_EQ(h, 20);
  jet->state->armorBase = 15;
  EXPECT_EQ(jet->GetBaseArmour(), 15);
  jet->air_status = kAirLanded;
  EXPECT_EQ(jet->GetBaseArmour(), 7);
}

TEST_F(AirUnitTest, LoadedStatesOutOfRangeAndTimesAfterALoad) {
  FlatLand();
  AirUnit* jet = Jet();
  struct Case {
    const char* text;
    uint8_t status;
    int32_t manoeuvre;
  };
  const Case cases[] = {
      {"\tair_status 0x07;\n", kAirLanded, kLandingNone},
      {"\tair_status 0x02;\n", kAirAirborne, kLandingNone},
      {"\tair_status 0x00;\n", kAirLanded, kLandingNone},
      {"\tlanding_state 70.0 3.5 0x05;\n", kAirLanded, kLandingNone},
      {"\tlanding_state 70.0 3.5 -1;\n", kAirLanded, kLandingNone},
      {"\tlanding_state 130.0 3.5 0x02;\n", kAirLanded, kLandingClimbing},
  };
  for (const Case& c : cases) {
    DefReader reader;
    reader.SetObjectGrammar();
    ASSERT_EQ(reader.LoadText((std::string("object2 \"jet\" 0x00000009 {\n") + c.text + "}\n").c_str()), 0)
        << reader.GetErrorText();
    ASSERT_EQ(reader.Validate(), 0) << c.text;
    ObjectPlacement placement;
    ApplyObjectBlock(*jet, *reader.GetBlock(0), placement);
    EXPECT_EQ(jet->air_status, c.status) << c.text;
    EXPECT_EQ(jet->landing_state, c.manoeuvre) << c.text;
  }
  // The saved climb goes on from the height one flight height below its target.
  EXPECT_FLOAT_EQ(jet->start_height, 70.0f);
  EXPECT_FLOAT_EQ(jet->landing_start_time, 3.5f);
  // After a load the start time follows the clock.
  jet->prevTime = 4.0f;
  jet->RebaseTimes(104.0f);
  EXPECT_FLOAT_EQ(jet->landing_start_time, 103.5f);
}

// ---------------------------------------------------------------- range

TEST_F(AirUnitTest, RangeOfSixUnitCells) {
  FlatLand();
  AirUnit* jet = Jet();
  jet->ComputeMoveRange();
  EXPECT_EQ(jet->MoveBuffers().budget.actionPoints, 100);
  EXPECT_EQ(jet->MoveBuffers().budget.energy, 100);
  // Straight: 60 tenths a cell; the 17th would leave nothing.
  EXPECT_EQ(Cell(jet, C + 16, C).ap_reach[0], 40);
  EXPECT_EQ(Best(Cell(jet, C + 17, C)), 0);
  // Diagonal after one eighth turn: 84 + 1 action and 8 + 1 energy tenths.
  EXPECT_EQ(Cell(jet, C + 1, C - 1).ap_reach[1], 915);
  EXPECT_EQ(Cell(jet, C + 1, C - 1).energy_reach[1], 991);
  // Read back with the budget of the fill.
  std::unique_ptr<ReachInfo> info(jet->GetReachInfo(96, 0));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->directions & 1u, 1u);
  EXPECT_EQ(info->ap_left[0], 4);
  EXPECT_EQ(jet->GetArrivalDirection(96, 0), 0);
  // The path flies the 16 cells at the flight height.
  std::unique_ptr<FRPath> path(jet->FindPath(96, 0, 0));
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->GetStepCount(), 16u);
  EXPECT_EQ(path->GetActionPointsTotal(), 4);
}

TEST_F(AirUnitTest, ALandedAircraftHasNoRange) {
  FlatLand();
  AirUnit* jet = Jet();
  jet->air_status = kAirLanded;
  jet->ComputeMoveRange();
  for (int c = 0; c < kMoveGridSide; ++c)
    for (int r = 0; r < kMoveGridSide; ++r) ASSERT_EQ(Best(Cell(jet, c, r)), 0) << c << " " << r;
  EXPECT_EQ(jet->GetArrivalDirection(6, 0), 200);
  EXPECT_EQ(jet->FindPath(6, 0, 0), nullptr);
}

TEST_F(AirUnitTest, FootprintMasks) {
  FlatLand();
  SetFootprint(jet_, 6, 6, 6, 6, 4);
  AirUnit* jet = Jet();
  jet->BuildMoveFootprint(nullptr);
  const uint8_t* mask = jet->MoveBuffers().move_footprint;
  // One cell of 6 units: only the obstacle's own cell is closed, along every axis.
  for (int i = 0; i < kFootprintMaskBytes; ++i) {
    EXPECT_EQ(mask[i], i == 15 * kFootprintMaskSide + 15 ? 0 : 15) << i;
  }
  // Bodies of 180 units and more keep every write inside the mask.
  for (int size : {174, 180, 240, 1000}) {
    SetFootprint(jet_, 6, 6, size, size / 2, 4);
    jet->BuildMoveFootprint(nullptr);
    EXPECT_EQ(mask[15 * kFootprintMaskSide + 15], 0) << size;
    // The corners lie beyond the body's round.
    EXPECT_EQ(mask[0], kAllAxes) << size;
    EXPECT_EQ(mask[kFootprintMaskBytes - 1], kAllAxes) << size;
  }
}

TEST_F(AirUnitTest, OnlyPerceivedAirborneAircraftBlock) {
  FlatLand();
  AirUnit* jet = Jet();
  AirUnit* other = Jet(60, 0, 2);
  other->state->seenMask = 0;
  other->state->heardMask = 0;
  other->state->radarMask = 0;
  jet->ComputeMoveRange();
  EXPECT_EQ(jet->MoveBuffers().Fit(C + 10, C), kAllAxes);
  EXPECT_NE(Best(Cell(jet, C + 10, C)), 0);
  other->state->seenMask = 0x1;
  jet->ComputeMoveRange();
  EXPECT_EQ(jet->MoveBuffers().Fit(C + 10, C), 0);
  EXPECT_EQ(Best(Cell(jet, C + 10, C)), 0);
  // A landed one stands below the airspace.
  other->air_status = kAirLanded;
  jet->ComputeMoveRange();
  EXPECT_EQ(jet->MoveBuffers().Fit(C + 10, C), kAllAxes);
}

// An aircraft of one cell cannot fly into the cell another airborne aircraft holds, from any
// side; the cells around it stay open.
TEST_F(AirUnitTest, AOneCellAircraftCannotEnterTheCellAnotherHolds) {
  FlatLand();
  SetFootprint(jet_, 6, 6, 6, 6, 4);
  AirUnit* jet = Jet();
  jet->state->actionPoints = jet->state->energy = 1000;
  AirUnit* other = Jet(60, 0, 2);
  other->state->seenMask = 0x1;
  jet->ComputeMoveRange();
  EXPECT_EQ(jet->MoveBuffers().Fit(C + 10, C), 0);
  EXPECT_EQ(Best(Cell(jet, C + 10, C)), 0);
  for (auto [dc, dr] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {1, 1}}) {
    EXPECT_EQ(jet->MoveBuffers().Fit(C + 10 + dc, C + dr), kAllAxes) << dc << "," << dr;
    EXPECT_NE(Best(Cell(jet, C + 10 + dc, C + dr)), 0) << dc << "," << dr;
  }
  for (int facing = 0; facing < 8; ++facing) {
    EXPECT_EQ(std::unique_ptr<FRPath>(jet->FindPath(60, 0, facing)), nullptr) << facing;
  }
}

// ---------------------------------------------------------------- ground and airspace

TEST_F(AirUnitTest, TakeOffNeedsOnlyFreeAirspace) {
  Land([](int x, int) { return (x % 2) * 250; }, "water");
  AirUnit* jet = Jet();
  jet->air_status = kAirLanded;
  EXPECT_TRUE(jet->CanTakeOff());
  AirUnit* above = Jet(6, 0, 2);
  EXPECT_FALSE(jet->CanTakeOff());
  above->air_status = kAirLanded;
  EXPECT_TRUE(jet->CanTakeOff());
}

TEST_F(AirUnitTest, LandingNeedsLoadedGroundOfAClassBelowSeven) {
  FlatLand();
  AirUnit* jet = Jet();
  EXPECT_TRUE(jet->CanLand());
  EXPECT_TRUE(jet->FindLandingSpot(0, 0, true));
  EXPECT_TRUE(jet->FindLandingSpot(300, 300, true));
  // Beyond the loaded clusters nothing may land.
  EXPECT_FALSE(jet->FindLandingSpot(2000, 0, false));
  EXPECT_FALSE(jet->FindLandingSpot(0, 1000, false));
}

TEST_F(AirUnitTest, LandingOnWaterIsRefused) {
  FlatLand(50, "water");
  EXPECT_FALSE(Jet()->CanLand());
}

TEST_F(AirUnitTest, LandingOnASteepSlopeIsRefused) {
  Land([](int x, int) { return (x % 2) * 250; });
  EXPECT_FALSE(Jet()->CanLand());
}

TEST_F(AirUnitTest, LandingBesideABuildingIsRefused) {
  FlatLand();
  UnitTemplate* depot = EntityWorld::Template("depot", "BShipyard", kCategoryBuilding);
  SetFootprint(depot, 12, 12, 12, 12, 10);
  AirUnit* jet = Jet();
  EXPECT_TRUE(jet->CanLand());
  ASSERT_NE(EntityWorld::Spawn("depot", 0, 12, 0), nullptr);
  EXPECT_FALSE(jet->CanLand());
  // Far from it the ground is free.
  EXPECT_TRUE(jet->FindLandingSpot(120, 0, false));
}

TEST_F(AirUnitTest, NearestFreeSpot) {
  FlatLand();
  AirUnit* jet = Jet(0, 0, 0, 2);
  int32_t x = 1, z = 1, facing = 1;
  // Airborne over free ground: its own spot, with the lowest free axis.
  ASSERT_TRUE(jet->FindNearestExit(x, z, facing));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(z, 0);
  EXPECT_EQ(facing, 0);
  // Landed, it stands on its own spot: the nearest is elsewhere.
  jet->air_status = kAirLanded;
  ASSERT_TRUE(jet->FindNearestExit(x, z, facing));
  EXPECT_TRUE(x != 0 || z != 0);
}

TEST_F(AirUnitTest, ExitsAvoidOnlyAirborneAircraft) {
  FlatLand();
  UnitTemplate* depot = EntityWorld::Template("depot", "BShipyard", kCategoryBuilding);
  SetFootprint(depot, 12, 12, 12, 12, 10);
  ASSERT_NE(EntityWorld::Spawn("depot", 0, -60, 0), nullptr);
  Jet(60, 0);
  ExitGrid& grid = GetExitGrid();
  for (uint32_t& cell : grid.cells) cell = ExitGrid::kExitBits;
  UnitFramework().ComputeExits(0, 0, *jet_, 0.0f, grid);
  EXPECT_EQ(grid.exits(ExitGrid::kCentre + 10, ExitGrid::kCentre), 0u);
  EXPECT_EQ(grid.slopeClass(ExitGrid::kCentre + 10, ExitGrid::kCentre), 4u);
  EXPECT_EQ(grid.exits(ExitGrid::kCentre - 10, ExitGrid::kCentre), ExitGrid::kExitBits);
  EXPECT_EQ(grid.exits(ExitGrid::kCentre, ExitGrid::kCentre), ExitGrid::kExitBits);
}

}  // namespace
}  // namespace kvz::test
