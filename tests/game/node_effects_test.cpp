// The particle effects on the emitter nodes of an entity's model: started and stopped, placed on
// their nodes in the current pose, the pass over the entities near the camera, and how long a
// template's effects last.
#include "game/node_effects.h"

#include <gtest/gtest.h>

#include <iterator>

#include "economy/economy_services.h"
#include "entities/entity_pass.h"
#include "emitter_probe.h"
#include "render/const_anim.h"
#include "support/null_services.h"
#include "world/grid_fixture.h"

namespace kvz::test {
namespace {

constexpr const char* kFolder = "data\\units\\torch";

class NodeEffectsTest : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    ResetEmitters();
    Isle(0, "isle0");
    Cluster("isle0", 128, 128, Land());  // world 0 .. 512 on both axes
    Build();
    EntityWorld::Template("torch", "UnitNashorn", kCategoryUnit);
    EntityWorld::Template("plant", "BPowerPlant", kCategoryBuilding);
    GetFrameState().SetCameraTarget(256.0f, 256.0f, 100.0f);
  }
  void TearDown() override {
    for (Entity* e : spawned_) e->state->nodeMatrixOverrides = nullptr;
    ResetEmitters();
    GridTest::TearDown();
    ConstAnim::release(ConstAnim::kMission);
  }

  // An entity of a template with the emitter model of the durations, its effects started.
  Entity* Torch(const char* name, const std::vector<float>& durations, int x = 200, int z = 200) {
    EXPECT_TRUE(WriteEmitterModel(dir_.path(), kFolder, durations));
    Entity* e = EntityWorld::Spawn(name, 0, x, z);
    e->state->model = ConstAnim::get_mission(kFolder, "m.ani");
    EXPECT_NE(e->state->model, nullptr);
    e->state->nodeEmitters.assign(static_cast<size_t>(e->state->model->node_count()), -1);
    e->state->floatPosition[0] = static_cast<float>(x);
    e->state->floatPosition[1] = 50.0f;
    e->state->floatPosition[2] = static_cast<float>(z);
    e->state->rotation[3] = 1.0f;
    StartNodeEffects(e, 0.0f);
    spawned_.push_back(e);
    return e;
  }
  static int Emitter(const Entity* e, int node = 2) { return e->state->nodeEmitters[static_cast<size_t>(node)]; }
  // Registered on the tile under its position (once).
  void OnItsTile(Entity* e) {
    uint32_t gx = 0, gz = 0;
    Grid::world_to_grid_int(e->state->position[0], e->state->position[2], gx, gz);
    GridTile* tile = grid_->get_tile(gx, gz);
    ASSERT_NE(tile, nullptr);
    if (tile->find_entity(e) < 0) tile->add_entity(e);
  }

  std::vector<Entity*> spawned_;
};

void ExpectAt(const Vector3& p, float x, float y, float z) {
  EXPECT_FLOAT_EQ(p.x, x);
  EXPECT_FLOAT_EQ(p.y, y);
  EXPECT_FLOAT_EQ(p.z, z);
}

TEST_F(NodeEffectsTest, AnEmitterUnderAnAnimatedNodeFollowsTheAnimationAndItsOverride) {
  Entity* e = Torch("torch", {2.0f});
  ASSERT_TRUE(EmitterExists(Emitter(e)));
  EXPECT_EQ(Emitter(e, 1), -1);  // no emitter node
  UpdateNodeEffects(e);
  ExpectAt(EmitterPosition(Emitter(e)), 200.0f, 52.0f, 200.0f);
  e->state->animationFrame = 1;
  UpdateNodeEffects(e);
  ExpectAt(EmitterPosition(Emitter(e)), 205.0f, 52.0f, 200.0f);
  // An override of the arm acts after its key: the emitter moves 3 along z as well.
  NodeMatrixOverrides overrides(e->state->model);
  Matrix4 shift;
  Matrix4::SetIdentity(shift);
  shift.m[3][2] = 3.0f;
  overrides.set(1, shift);
  e->state->nodeMatrixOverrides = &overrides;
  UpdateNodeEffects(e);
  ExpectAt(EmitterPosition(Emitter(e)), 205.0f, 52.0f, 203.0f);
  e->state->nodeMatrixOverrides = nullptr;
  ReleaseNodeEffects(e, true);
  EXPECT_EQ(Emitter(e), -1);
}

TEST_F(NodeEffectsTest, AnEntityStandingOnFourTilesHasItsEmittersPlacedOncePerFrame) {
  Entity* e = Torch("torch", {2.0f}, 256, 256);
  for (uint32_t gx : {8224u, 8232u}) {
    for (uint32_t gz : {8224u, 8232u}) {
      GridTile* tile = grid_->get_tile(gx, gz);
      ASSERT_NE(tile, nullptr);
      if (tile->find_entity(e) < 0) tile->add_entity(e);
    }
  }
  UpdateNodeEffectsNearCamera();
  EXPECT_TRUE(NodeEffectsPlacedByLastPass(e));
  ExpectAt(EmitterPosition(Emitter(e)), 256.0f, 52.0f, 256.0f);
  e->state->floatPosition[0] += 10.0f;
  UpdateNodeEffectsNearCamera();
  // Placed a second time in the frame, the emitter would have stood still since the first.
  EXPECT_TRUE(EmitterMoved(Emitter(e)));
  ExpectAt(EmitterPosition(Emitter(e)), 266.0f, 52.0f, 256.0f);
}

TEST_F(NodeEffectsTest, ThePassFindsTheTilesHoldingEntitiesAtBothEndsOfAClusterRowAndNotALeftOne) {
  Entity* first = Torch("torch", {2.0f}, 10, 10);    // the cluster's first tile
  Entity* last = Torch("torch", {2.0f}, 500, 200);   // the last tile of its fourth row
  Entity* gone = Torch("torch", {2.0f}, 300, 300);   // left its tile again
  for (Entity* e : {first, last, gone}) OnItsTile(e);
  GridCluster* c = grid_->get_cluster_at(128, 128);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->entity_tiles, (uint64_t{1} << 0) | (uint64_t{1} << (3 * 8 + 7)) | (uint64_t{1} << (4 * 8 + 4)));
  GridTile* left = c->tile(4, 4);
  ASSERT_NE(left->find_entity(gone), -1);
  left->remove_entity(gone);
  EXPECT_EQ(c->entity_tiles, (uint64_t{1} << 0) | (uint64_t{1} << (3 * 8 + 7)));
  UpdateNodeEffectsNearCamera();
  EXPECT_TRUE(NodeEffectsPlacedByLastPass(first));
  EXPECT_TRUE(NodeEffectsPlacedByLastPass(last));
  EXPECT_FALSE(NodeEffectsPlacedByLastPass(gone));
  ExpectAt(EmitterPosition(Emitter(last)), 500.0f, 52.0f, 200.0f);
  // A tile keeps its bit while another entity still stands on it.
  Entity* second = Torch("torch", {2.0f}, 20, 20);
  OnItsTile(second);
  c->tile(0, 0)->remove_entity(first);
  EXPECT_EQ(c->entity_tiles, (uint64_t{1} << 0) | (uint64_t{1} << (3 * 8 + 7)));
}

TEST_F(NodeEffectsTest, AnEntityIsPlacedInEveryPassThatReachesItsTilesAndInNoOther) {
  Entity* e = Torch("torch", {2.0f}, 256, 256);
  grid_->get_tile(8224, 8224)->add_entity(e);
  // Per pass: where the camera looks (x = z), whether the entity's tile is in reach, and its x
  // then (it moves by one each pass, so a pass that placed it moved its emitter).
  struct Step {
    float camera;
    bool reached;
  };
  const Step steps[] = {{256.0f, true},  {256.0f, true},  {40000.0f, false}, {40000.0f, false},
                        {256.0f, true},  {-40000.0f, false}, {256.0f, true}};
  float x = 256.0f;
  for (size_t k = 0; k < std::size(steps); ++k) {
    SCOPED_TRACE(k);
    GetFrameState().SetGround(nullptr);  // unclamped
    GetFrameState().SetCameraTarget(steps[k].camera, steps[k].camera, 100.0f);
    const Vector3 before = EmitterPosition(Emitter(e));
    x += 1.0f;
    e->state->floatPosition[0] = x;
    UpdateNodeEffectsNearCamera();
    EXPECT_EQ(NodeEffectsPlacedByLastPass(e), steps[k].reached);
    if (steps[k].reached) {
      ExpectAt(EmitterPosition(Emitter(e)), x, 52.0f, 256.0f);
    } else {
      ExpectAt(EmitterPosition(Emitter(e)), before.x, before.y, before.z);
    }
  }
  EXPECT_FALSE(NodeEffectsPlacedByLastPass(nullptr));
}

TEST_F(NodeEffectsTest, EmittersStartedAfterAPassThatFoundNoneRunningArePlacedByTheNext) {
  Entity* e = Torch("torch", {2.0f}, 256, 256);
  OnItsTile(e);
  Entity* free = Torch("torch", {2.0f}, 100, 100);
  ASSERT_EQ(grid_->set_entity_mode(free, 1), 0);  // free, on no tile
  // Every emitter stopped: the passes find nothing running and stop looking at the ids.
  for (Entity* stopped : {e, free}) ReleaseNodeEffects(stopped, true);
  for (int pass = 0; pass < 2; ++pass) UpdateNodeEffectsNearCamera();
  EXPECT_TRUE(NodeEffectsPlacedByLastPass(e));
  for (Entity* stopped : {e, free}) EXPECT_EQ(Emitter(stopped), -1);
  // Started again, on the tiles and among the free entities, and moved: the next pass places them.
  for (Entity* moved : {e, free}) {
    StartNodeEffects(moved, 0.0f);
    ASSERT_TRUE(EmitterExists(Emitter(moved)));
    moved->state->floatPosition[0] += 10.0f;
  }
  UpdateNodeEffectsNearCamera();
  ExpectAt(EmitterPosition(Emitter(e)), 266.0f, 52.0f, 256.0f);
  ExpectAt(EmitterPosition(Emitter(free)), 110.0f, 52.0f, 100.0f);
  // A restart of a looped animation starts them anew, and the same pass places them.
  for (Entity* stopped : {e, free}) ReleaseNodeEffects(stopped, true);
  UpdateNodeEffectsNearCamera();
  for (Entity* looped : {e, free}) {
    looped->state->flags |= kNodeEffectsRestart | kNodeEffectsModeA;
    looped->state->floatPosition[0] += 10.0f;
  }
  UpdateNodeEffectsNearCamera();
  for (Entity* looped : {e, free}) EXPECT_TRUE(EmitterExists(Emitter(looped)));
  ExpectAt(EmitterPosition(Emitter(e)), 276.0f, 52.0f, 256.0f);
  ExpectAt(EmitterPosition(Emitter(free)), 120.0f, 52.0f, 100.0f);
  grid_->unregister_entity(free);
}

// After an entity pass the pass looks only at the entities that pass found something waiting for
// (a looped animation to restart, a started emitter) and at those that had an emitter started
// since: they are restarted and placed as a look at every entity would, the others are left.
TEST_F(NodeEffectsTest, AfterAnEntityPassWhatItFoundWaitingAndWhatStartedSinceAreHandled) {
  Entity* looped = Torch("torch", {2.0f}, 200, 200);
  Entity* started = Torch("torch", {2.0f}, 300, 300);
  Entity* idle = Torch("torch", {2.0f}, 100, 100);
  for (Entity* e : {looped, started, idle}) {
    OnItsTile(e);
    ReleaseNodeEffects(e, true);
  }
  for (int pass = 0; pass < 2; ++pass) UpdateNodeEffectsNearCamera();
  looped->state->flags |= kNodeEffectsRestart | kNodeEffectsModeA;
  RunEntityPass(1.0f);
  StartNodeEffects(started, 0.0f);
  for (Entity* e : {looped, started, idle}) e->state->floatPosition[0] += 10.0f;
  UpdateNodeEffectsNearCamera();
  EXPECT_EQ(looped->state->flags & kNodeEffectsRestart, 0u);
  ASSERT_TRUE(EmitterExists(Emitter(looped)));
  ExpectAt(EmitterPosition(Emitter(looped)), 210.0f, 52.0f, 200.0f);
  ExpectAt(EmitterPosition(Emitter(started)), 310.0f, 52.0f, 300.0f);
  EXPECT_EQ(Emitter(idle), -1);
  for (Entity* e : {looped, started, idle}) EXPECT_TRUE(NodeEffectsPlacedByLastPass(e));
  // The next pass without an entity pass before it looks at every entity again.
  idle->state->flags |= kNodeEffectsRestart | kNodeEffectsModeA;
  UpdateNodeEffectsNearCamera();
  ASSERT_TRUE(EmitterExists(Emitter(idle)));
  ExpectAt(EmitterPosition(Emitter(idle)), 110.0f, 52.0f, 100.0f);
}

TEST_F(NodeEffectsTest, ALoopedAnimationRestartsTheEffectsButNotThoseOfAnIdleBuilding) {
  Entity* torch = Torch("torch", {2.0f}, 100, 100);
  Entity* plant = Torch("plant", {2.0f}, 300, 300);
  for (Entity* e : {torch, plant}) OnItsTile(e);
  const int torchBefore = Emitter(torch);
  const int plantBefore = Emitter(plant);
  ReleaseNodeEffects(plant, false);  // the building was switched off: its effects stopped
  plant->state->workState = 0;
  for (Entity* e : {torch, plant}) e->state->flags |= kNodeEffectsRestart | kNodeEffectsModeA;
  UpdateNodeEffectsNearCamera();
  EXPECT_EQ(torch->state->flags & kNodeEffectsRestart, 0u);
  EXPECT_NE(Emitter(torch), torchBefore);
  EXPECT_TRUE(EmitterExists(Emitter(torch)));
  EXPECT_NE(plant->state->flags & kNodeEffectsRestart, 0u);
  EXPECT_EQ(Emitter(plant), -1);
  // Switched on again, the next loop restarts them.
  plant->state->workState = 1;
  UpdateNodeEffectsNearCamera();
  EXPECT_TRUE(EmitterExists(Emitter(plant)));
  EXPECT_NE(Emitter(plant), plantBefore);
}

TEST_F(NodeEffectsTest, TheLongestEffectOfTheDefaultModelAndEndlessOnes) {
  UnitTemplate* t = EntityWorld::Template("gun", "UnitNashorn", kCategoryUnit);
  EXPECT_EQ(GetModelEffectDuration(t), -1.0f);  // no model
  ASSERT_TRUE(WriteEmitterModel(dir_.path(), "data\\units\\gun", {2.0f, 5.0f}));
  t->stateAnimations = {ConstAnim::get_mission("data\\units\\gun", "m.ani")};
  EXPECT_EQ(GetModelEffectDuration(t), 5.0f);
  ASSERT_TRUE(WriteEmitterModel(dir_.path(), "data\\units\\smoke", {2.0f, 0.0f, 5.0f}));
  t->stateAnimations = {ConstAnim::get_mission("data\\units\\smoke", "m.ani")};
  EXPECT_EQ(GetModelEffectDuration(t), -1.0f);
  ASSERT_TRUE(WriteEmitterModel(dir_.path(), "data\\units\\bare", {}));
  t->stateAnimations = {ConstAnim::get_mission("data\\units\\bare", "m.ani")};
  EXPECT_EQ(GetModelEffectDuration(t), -1.0f);
  t->stateAnimations.clear();
}

TEST_F(NodeEffectsTest, AtTheCornersOfTheWorldThePassStaysOnTheMap) {
  Entity* e = Torch("torch", {2.0f}, 256, 256);
  grid_->get_tile(8224, 8224)->add_entity(e);
  for (float corner : {-65536.0f, 65535.0f}) {
    GetFrameState().SetGround(nullptr);  // unclamped
    GetFrameState().SetCameraTarget(corner, corner, 100.0f);
    UpdateNodeEffectsNearCamera();
    // The tiles near the isle are far from both corners.
    EXPECT_FALSE(NodeEffectsPlacedByLastPass(e));
  }
}

}  // namespace
}  // namespace kvz::test
