// The infantry movement kind: the animations named from the default model, the firing pose by
// the target's elevation, the idle loops out of step, death frames and sinking, footsteps, and
// the range of one entry per cell with turns charged in the step, its queries and exits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "datakit/model_writer.h"
#include "entities/entity_services.h"
#include "entities/template_loading.h"
#include "game/move_buffers.h"
#include "render/const_anim.h"
#include "units/infantry_unit.h"
#include "units/move_grid.h"
#include "units/unit_world.h"

namespace kvz::test {
namespace {

constexpr int kInfantryCentre = kMoveGridCentre;

// A soldier whose move grid is painted road instead of read from a world grid.
class RoadSoldier : public InfantryUnit {
 public:
  void PrepareMoveGrid() override {
    MoveBufferSet& buffers = MoveBuffers();
    for (int c = 0; c < kMoveGridSide; ++c)
      for (int r = 0; r < kMoveGridSide; ++r) buffers.SetTerrain(c, r, ground(c, r), 0);
  }
  int (*ground)(int, int) = [](int, int) { return static_cast<int>(TerrainClass::Road); };
};

class InfantryUnitTest : public UnitWorldTest {
 protected:
  void TearDown() override {
    ShortRangeMode() = false;
    ResetMoveGrids();
    UnitWorldTest::TearDown();
  }

  // A soldier template whose default model is "soldier_base.msh", with the eight animations
  // beside it: idle loops of 10, 20 and 20 frames, firing poses of 10, death of 50, run of 20.
  UnitTemplate* Soldier(const char* name = "rifle") {
    UnitTemplate* t = UnitKind(name, "UnitLightInfantry", kLightGroundUnit, 3, 6);
    auto write = [&](const std::string& file, int frames) {
      datakit::ModelBuilder builder(frames);
      builder.AddEmpty("body", -1, datakit::TranslationMatrix(0, 0, 0));
      EXPECT_TRUE(datakit::WriteGameFiles(dir_.path(), builder.Files(t->folder, file)));
    };
    write("soldier_base.msh", 1);
    for (int k = 1; k <= 3; ++k) {
      write("soldier_nude" + std::to_string(k) + ".ani", k == 1 ? 10 : 20);
      write("soldier_fire" + std::to_string(k) + ".ani", 10);
    }
    write("soldier_die.ani", 50);
    write("soldier_run.ani", 20);
    ConstAnim* model = ConstAnim::get_permanent(t->folder.c_str(), "soldier_base.msh");
    EXPECT_NE(model, nullptr);
    t->stateAnimations.assign(1, model);
    return t;
  }
  InfantryUnit* Spawned(const char* name, int player = 0, int x = 30, int z = 30) {
    auto* soldier = dynamic_cast<InfantryUnit*>(Spawn(name, player, x, z));
    EXPECT_NE(soldier, nullptr);
    return soldier;
  }
};

TEST_F(InfantryUnitTest, AnimationNamesComeFromTheDefaultModel) {
  EXPECT_EQ(InfantryUnit::AnimationBaseName("soldier_base.msh"), "soldier");
  EXPECT_EQ(InfantryUnit::AnimationBaseName("soldier.msh"), "soldier");
  EXPECT_EQ(InfantryUnit::AnimationBaseName("spy_a_b.msh"), "spy_a");
  FlatLand();
  Soldier();
  InfantryUnit* soldier = Spawned("rifle");
  SetGameTime(5.0f);
  soldier->InitModels();
  const char* names[8] = {"soldier_nude1.ani", "soldier_nude2.ani", "soldier_nude3.ani", "soldier_fire1.ani",
                          "soldier_fire2.ani", "soldier_fire3.ani", "soldier_die.ani",   "soldier_run.ani"};
  const ConstAnim* loaded[8] = {soldier->idle_animations[0], soldier->idle_animations[1],
                                soldier->idle_animations[2], soldier->fire_animations[0],
                                soldier->fire_animations[1], soldier->fire_animations[2],
                                soldier->death_animation,    soldier->run_animation};
  for (int i = 0; i < 8; ++i) {
    ASSERT_NE(loaded[i], nullptr) << names[i];
    EXPECT_EQ(loaded[i]->name(), names[i]);
  }
}

// 0.785 (45 degrees up) takes the second pose, anything below the soldier the first, 1.28 up to
// pi the third.
TEST_F(InfantryUnitTest, TheFiringPoseFollowsTheTargetsElevation) {
  struct Case {
    float elevation;
    int pose;
  };
  constexpr float kTwoPi = 6.2831853f;
  for (const Case& c : {Case{0.785f, 1}, Case{kTwoPi - 0.1f, 0}, Case{0.0f, 0}, Case{0.6f, 0}, Case{0.61f, 1},
                        Case{1.28f, 2}, Case{3.14159f, 2}}) {
    EXPECT_EQ(InfantryUnit::FiringPoseOf(c.elevation), c.pose) << c.elevation;
  }
}

// Each soldier's idle loop starts -0.5 to +0.499 s from the time of InitModels.
TEST_F(InfantryUnitTest, IdleLoopsStartOutOfStep) {
  FlatLand();
  Soldier();
  const float now = GetEntityServices().GetGameTime();
  float lowest = now + 100.0f, highest = now - 100.0f;
  for (int i = 0; i < 40; ++i) {
    InfantryUnit* soldier = Spawned("rifle", 0, 30 + 3 * i, 30);
    soldier->InitModels();
    EXPECT_GE(soldier->idle_start_time, now - 0.5f - 1e-4f);
    EXPECT_LE(soldier->idle_start_time, now + 0.499f + 1e-4f);
    EXPECT_GE(soldier->variation_time, now + 4.0f - 1e-4f);
    EXPECT_LE(soldier->variation_time, now + 11.99f + 1e-4f);
    lowest = std::min(lowest, soldier->idle_start_time);
    highest = std::max(highest, soldier->idle_start_time);
  }
  EXPECT_LE(highest - lowest, 0.999f + 1e-4f);
  EXPECT_GT(highest - lowest, 0.0f);
}

// Death frames g = trunc((F + 899) p) over the destruction; from the last frame on the body
// sinks, 3 units by the end.
TEST_F(InfantryUnitTest, ADyingSoldierPlaysItsDeathThenSinks) {
  FlatLand(50);
  Soldier();
  InfantryUnit* soldier = Spawned("rifle");
  soldier->InitModels();
  soldier->state->destructionTimeBegin = 0.0f;
  soldier->state->destructionTime = 10.0f;
  struct Case {
    float time;
    int frame;
    float height;
  };
  // F = 50: p = 0.02 gives 18; p = 0.5 gives 474 >= 49: frame 49, sunk (425 / 800 - 0.125) x 3.
  for (const Case& c : {Case{0.2f, 18, 50.0f}, Case{5.0f, 49, 50.0f - 3.0f * (425.0f / 800.0f - 0.125f)},
                        Case{10.0f, 49, 47.0f}}) {
    soldier->Update(c.time);
    EXPECT_EQ(soldier->state->model, soldier->death_animation) << c.time;
    EXPECT_EQ(soldier->state->animationFrame, c.frame) << c.time;
    if (c.frame == 49) {
      EXPECT_NEAR(soldier->state->floatPosition[1], c.height, 1e-3f) << c.time;
    }
  }
  EXPECT_EQ(soldier->animation_state, InfantryUnit::kDying);
}

// The firing pose plays once and then the idle loop returns; the unit stays busy until the attack
// sequence and the bullet in flight release it.
TEST_F(InfantryUnitTest, TheFiringPoseEndsInIdleWithoutReleasingTheUnit) {
  FlatLand();
  Soldier();
  InfantryUnit* soldier = Spawned("rifle");
  soldier->InitModels();
  soldier->state->flags |= kStateBusy;
  soldier->animation_state = InfantryUnit::kFiring;
  soldier->fire_start_time = 3.0f;
  GetEntityServices().SetModel(soldier, soldier->fire_animations[1]);
  soldier->state->animationFrame = 0;
  soldier->Update(3.2f);
  EXPECT_EQ(soldier->state->animationFrame, 5);
  soldier->Update(3.39f);
  EXPECT_EQ(soldier->state->animationFrame, 9);
  EXPECT_EQ(soldier->state->model, soldier->fire_animations[1]);
  soldier->Update(3.41f);
  EXPECT_EQ(soldier->state->model, soldier->idle_animations[0]);
  EXPECT_EQ(soldier->animation_state, InfantryUnit::kIdle);
  EXPECT_NE(soldier->state->flags & kStateBusy, 0u);
}

// Footsteps sound on the template's step frames, also when the run wraps past one, and only
// for soldiers the local team knows.
TEST_F(InfantryUnitTest, FootstepsSoundForKnownSoldiersOnTheirStepFrames) {
  FlatLand();
  UnitTemplate* t = Soldier();
  t->stepFrames = {2, 12};
  datakit::GameFiles files = {{"data\\sounds\\u_movement\\step_grass\\step1.wav", "RIFF"}};
  ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), files));
  LoadStepSoundSets();
  ASSERT_EQ(StepSoundSet(0).size(), 1u);
  struct Case {
    uint32_t tracker;
    uint32_t frame;
    bool seen;
    size_t sounds;
  };
  for (const Case& c : {Case{0, 1, true, 0}, Case{0, 2, true, 1}, Case{2, 11, true, 0}, Case{11, 14, true, 1},
                        Case{18, 1, true, 0}, Case{18, 3, true, 1}, Case{14, 3, true, 1}, Case{0, 5, false, 0}}) {
    InfantryUnit* soldier = Spawned("rifle", 2);
    soldier->state->seenMask = c.seen ? 0x1 : 0;
    soldier->state->heardMask = soldier->state->radarMask = 0;
    sounds_.played.clear();
    soldier->step_tracker = c.tracker;
    soldier->PlayFootsteps(c.frame);
    EXPECT_EQ(sounds_.played.size(), c.sounds) << c.tracker << " -> " << c.frame;
    EXPECT_EQ(soldier->step_tracker, c.frame);
  }
}

// One tenth per eighth turned, 30 per straight and trunc(42 x) per diagonal step at cost 1;
// 44 straight steps of a full budget, the 45th would leave nothing.
TEST_F(InfantryUnitTest, TheRangeChargesTurnsInTheStep) {
  RoadSoldier soldier;
  soldier.unitTemplate = nullptr;
  soldier.UseSharedMoveBuffers();
  EntityState& s = *soldier.state;
  s.facing = 0;
  s.actionPoints = s.energy = 200;
  s.actionPointsPerMove = s.energyPerMove = 1;
  s.actionPointsPerAttack = s.energyPerAttack = 10;
  soldier.ComputeMoveRange();
  const MoveBufferSet& b = soldier.MoveBuffers();
  EXPECT_EQ(b.budget.actionPoints, 135);
  EXPECT_EQ(b.Cell(kInfantryCentre + 1, kInfantryCentre).ap_reach[0], 1350 - 30);
  EXPECT_EQ(b.Cell(kInfantryCentre + 1, kInfantryCentre - 1).ap_reach[0], 1350 - 42 - 1);
  EXPECT_EQ(b.Cell(kInfantryCentre, kInfantryCentre - 1).ap_reach[0], 1350 - 30 - 2);
  EXPECT_EQ(b.Cell(kInfantryCentre - 1, kInfantryCentre).ap_reach[0], 1350 - 30 - 4);
  EXPECT_EQ(b.Cell(kInfantryCentre + 44, kInfantryCentre).ap_reach[0], 1350 - 44 * 30);
  EXPECT_EQ(b.Cell(kInfantryCentre + 45, kInfantryCentre).ap_reach[0], 0);
  EXPECT_EQ(b.Cell(kInfantryCentre + 45, kInfantryCentre).Mark(0), kMoveMarkReserve);
  // Arriving eastwards the soldier faces east; every facing there costs its turn.
  EXPECT_EQ(soldier.GetArrivalDirection(s.position[0] + 3, s.position[2]), 0);
  EXPECT_EQ(soldier.GetArrivalDirection(s.position[0], s.position[2] - 3), 6);
  std::unique_ptr<ReachInfo> reach(soldier.GetReachInfoAtCell(kInfantryCentre + 1, kInfantryCentre));
  ASSERT_NE(reach, nullptr);
  EXPECT_EQ(reach->directions, 0xFFu);
  EXPECT_EQ(reach->ap_left[0], 200 - 135 + 132);
  EXPECT_EQ(reach->ap_left[4], 200 - 135 + (1320 - 4) / 10);
  ShortRangeMode() = true;
  soldier.ComputeMoveRange();
  EXPECT_NE(b.Cell(kInfantryCentre + 24, kInfantryCentre).ap_reach[0], 0);
  EXPECT_EQ(b.Cell(kInfantryCentre + 25, kInfantryCentre).ap_reach[0], 0);
}

// Impassable ground gets the not-entered mark of a missing axis; a path leads round nothing
// and arrives with the facing asked for.
TEST_F(InfantryUnitTest, ImpassableGroundIsClosedAndAPathArrives) {
  RoadSoldier soldier;
  soldier.ground = [](int c, int) { return c == kInfantryCentre + 2 ? static_cast<int>(TerrainClass::DeepWater) : 0; };
  soldier.UseSharedMoveBuffers();
  EntityState& s = *soldier.state;
  s.actionPoints = s.energy = 100;
  s.actionPointsPerMove = s.energyPerMove = 1;
  soldier.ComputeMoveRange();
  const MoveBufferSet& b = soldier.MoveBuffers();
  EXPECT_EQ(b.Cell(kInfantryCentre + 2, kInfantryCentre).ap_reach[0], 0);
  EXPECT_EQ(b.Cell(kInfantryCentre + 2, kInfantryCentre).Mark(0), kMoveMarkNoAxis);
  std::unique_ptr<FRPath> path(soldier.FindPath(s.position[0] + 3, s.position[2], 2));
  ASSERT_NE(path, nullptr);
  using Step = std::pair<uint32_t, uint32_t>;
  std::vector<Step> steps;
  for (int i = 0; i < FRPath::kMaxSteps && path->GetKindAt(i) != FRPath::kStepEnd; ++i) {
    steps.emplace_back(path->GetKindAt(i), path->GetDirectionAt(i));
  }
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(std::count(steps.begin(), steps.end(), Step{FRPath::kStepRun, 0u}), 1);
  EXPECT_EQ(steps.back(), (Step{FRPath::kStepTurn, 2u}));
  // 1000 - 30 at the cell, less two eighths turned there.
  EXPECT_EQ(path->GetActionPointsTotal(), (970 - 2) / 10);
}

// A soldier's path cut where an enemy could fire at him ends in a halt that carries the value of
// the step it cuts (the players who would notice him there), as his other steps do.
TEST_F(InfantryUnitTest, AHaltOfASoldiersPathCarriesTheValueOfTheStepItCuts) {
  struct WatchedSoldier : RoadSoldier {
    int CollectAttackersAt(const float point[3], int, int, uint32_t& outMask) override {
      outMask = 0x5u;  // the owner and player 2
      return point[0] >= static_cast<float>(state->position[0] + 6) ? 5 : 0;
    }
    bool ScanSightFrom(const float*, int, int) override { return false; }
  } soldier;
  soldier.UseSharedMoveBuffers();
  EntityState& s = *soldier.state;
  s.facing = 0;
  s.actionPoints = s.energy = 100;
  s.actionPointsPerMove = s.energyPerMove = 1;
  soldier.ComputeMoveRange();
  std::unique_ptr<FRPath> path(soldier.FindPath(s.position[0] + 15, s.position[2], 0));
  ASSERT_NE(path, nullptr);
  int last = 0;
  while (last + 1 < FRPath::kMaxSteps && path->GetKindAt(last + 1) != FRPath::kStepEnd) ++last;
  EXPECT_EQ(path->GetKindAt(last), FRPath::kStepStop);
  EXPECT_EQ(path->GetValueAt(last), 0x5u);
  EXPECT_EQ(path->GetStepCount(), 2u);
}

// Exits give all four directions where the template's cost is at most 10, none elsewhere.
TEST_F(InfantryUnitTest, ExitsAreAllFourDirectionsOnPassableGround) {
  FlatLand();
  UnitTemplate* t = Soldier();
  ExitGrid& grid = GetExitGrid();
  for (uint32_t& cell : grid.cells) cell = ExitGrid::kExitBits;
  UnitFramework().ComputeExits(0, 0, *t, 50.0f, grid);
  EXPECT_EQ(grid.exits(ExitGrid::kCentre, ExitGrid::kCentre), 15u);
  for (uint32_t& cell : grid.cells) cell = ExitGrid::kExitBits;
  UnitFramework().ComputeExits(3000, 3000, *t, 50.0f, grid);
  EXPECT_EQ(grid.exits(ExitGrid::kCentre, ExitGrid::kCentre), 0u) << "open sea";
}

}  // namespace
}  // namespace kvz::test
