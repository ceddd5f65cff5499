// Model drawing of real entities: the view the entity framework hands the drawing, a model set
// through the entity services gives the entity a bound mesh instance and node overrides,
// Entity::Draw draws it where its state puts it, new animation frames and node refreshes reach the
// relight countdowns, a tree draws its sorted record itself, and deleting an entity frees its
// instance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "entities/entity_services.h"
#include "entities/entity_state.h"
#include "entities/entity_world.h"
#include "entities/mesh_entity.h"
#include "entities/static_objects.h"
#include "entities/unit_projection.h"
#include "game/camera.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "render/model_fixture.h"
#include "support/level_ground.h"

namespace kvz {
namespace {

using datakit::ModelBuilder;
using datakit::SimpleMaterial;
using datakit::TranslationMatrix;

class CountingTree final : public BaseTree {
 public:
  void DrawTree(const TreeDrawContext& context) override {
    ++draws;
    last = context;
  }
  int draws = 0;
  TreeDrawContext last;
};

// The model drawing's world with the frame's clock at its start and level ground running, as
// the entities read them.
class EntityDrawingTest : public test::ModelTest {
 protected:
  void SetUp() override {
    ResetFrameState();
    ModelTest::SetUp();
    SetRunningGround(&ground_);
  }
  void TearDown() override {
    SetRunningGround(nullptr);
    ModelTest::TearDown();
  }

  // A model of two nodes, each frame moving the turret.
  ConstAnim* Tank() {
    ModelBuilder b(2);
    const int body = b.AddMesh("body", -1, test::FlatQuad(SimpleMaterial("tex_a")), TranslationMatrix(0, 0, 0));
    const int turret = b.AddMesh("turret", body, test::FlatQuad(SimpleMaterial("tex_a")), TranslationMatrix(0, 3, 0));
    b.SetKey(turret, 1, TranslationMatrix(1, 3, 0));
    return Load(b, "data\\units\\tank");
  }
  // The world translations of the draws of the last frame.
  std::vector<Vector3> DrawnAt() {
    std::vector<Vector3> at;
    Matrix4 world;
    for (const gfx::Call& c : Log().calls()) {
      if (c.method == "SetTransform" && c.args[0] == gfx::kTransformWorld) std::memcpy(world.Data(), c.floats.data(), 64);
      if (c.method == "DrawIndexedPrimitiveVB") at.emplace_back(world.m[3][0], world.m[3][1], world.m[3][2]);
    }
    return at;
  }

  test::EntityWorld world_;
  test::LevelGround ground_{test::kFlatWorldHeight};
};

TEST_F(EntityDrawingTest, TheViewCarriesWhatTheDrawingReadsOfTheEntity) {
  test::EntityWorld::Template("tank", "UnitBuggy", kCategoryUnit);
  test::EntityWorld::Template("soldier", "UnitLightInfantry", kCategoryUnit);
  Entity* tank = test::EntityWorld::Spawn("tank", 2);
  Entity* soldier = test::EntityWorld::Spawn("soldier", 1);
  ASSERT_NE(tank, nullptr);
  ASSERT_NE(soldier, nullptr);
  const float at[3] = {100.0f, 20.0f, 50.0f};
  tank->SetFloatPosition(at);
  MeshEntityView view;
  ASSERT_TRUE(MeshViewOf(tank, view));
  EXPECT_FLOAT_EQ(view.position.x, 100.0f);
  EXPECT_FLOAT_EQ(view.position.z, 50.0f);
  EXPECT_TRUE(view.animates);  // as every entity starts
  EXPECT_FALSE(view.infantry);
  EXPECT_FALSE(view.tree);
  EXPECT_EQ(view.gameTime, GetFrameState().GameTime());
  EXPECT_EQ(view.recordDrawer, nullptr);  // only a tree draws its own record
  // The drawing reads the slide state of the running camera's view zoom.
  for (int32_t slide : {0, 1, 2, 5}) {
    GetCameraState().viewZoom.state = slide;
    ASSERT_TRUE(MeshViewOf(tank, view));
    EXPECT_EQ(view.panelSlideState, slide);
  }
  ResetCamera();
  // Textures scroll only on an entity that animates.
  tank->state->flags &= ~static_cast<uint32_t>(kStateAnimates);
  ASSERT_TRUE(MeshViewOf(tank, view));
  EXPECT_FALSE(view.animates);
  ASSERT_TRUE(MeshViewOf(soldier, view));
  EXPECT_TRUE(view.infantry);

  // The view carries the owner's logo texture as the mission load kept it: players 0-7 have
  // one each (or none, -1), any other owner none.
  GameStateStruct& game = GetGameState();
  for (int p = 0; p < kNetworkPlayerCount; ++p) game.playerLogoTextures[p] = p == 5 ? -1 : 40 + p;
  const struct {
    int32_t owner;
    int32_t logo;
  } owners[] = {{0, 40}, {2, 42}, {7, 47}, {5, -1}, {kNetworkPlayerCount, -1}, {kPlayerCount - 1, -1}, {-1, -1}};
  for (const auto& c : owners) {
    SCOPED_TRACE(c.owner);
    tank->state->owner = c.owner;
    ASSERT_TRUE(MeshViewOf(tank, view));
    EXPECT_EQ(view.logoTexture, c.logo);
  }
  std::fill(std::begin(game.playerLogoTextures), std::end(game.playerLogoTextures), -1);
  tank->state->owner = 2;
  // An entity without a state record has no view; its instance has no model.
  CountingTree bare;
  std::unique_ptr<EntityState> state = std::move(bare.state);
  EXPECT_FALSE(MeshViewOf(&bare, view));
  AttachMeshInstance(&bare);
  ASSERT_NE(bare.meshInstance, nullptr);
  EXPECT_EQ(bare.meshInstance->entry_count(), 0u);
  DetachMeshInstance(&bare);
  EXPECT_EQ(bare.meshInstance, nullptr);
  bare.state = std::move(state);
}

TEST_F(EntityDrawingTest, AModelSetThroughTheServicesIsDrawnWhereTheEntityStands) {
  UnitTemplate* t = test::EntityWorld::Template("tank", "UnitBuggy", kCategoryUnit);
  t->footprint = std::make_unique<UnitProjection>();
  t->footprint->extent = 12;
  Entity* tank = test::EntityWorld::Spawn("tank", 2);
  ASSERT_NE(tank, nullptr);
  ConstAnim* model = Tank();
  GetEntityServices().SetModel(tank, model);
  ASSERT_NE(tank->meshInstance, nullptr);
  EXPECT_EQ(tank->meshInstance->anim(), model);
  EXPECT_EQ(tank->meshInstance->entity(), tank);
  ASSERT_NE(tank->state->nodeMatrixOverrides, nullptr);
  EXPECT_EQ(tank->state->nodeMatrixOverrides->node_count(), 2);

  const float at[3] = {100.0f, 20.0f, 50.0f};
  tank->SetFloatPosition(at);
  // The overrides reach the drawing only while a node is marked.
  MeshEntityView view;
  ASSERT_TRUE(MeshViewOf(tank, view));
  EXPECT_EQ(view.overrides, nullptr);
  tank->state->nodeMatrixOverrides->set(1, TranslationMatrix(0, 0, 7));
  ASSERT_TRUE(MeshViewOf(tank, view));
  EXPECT_EQ(view.overrides, tank->state->nodeMatrixOverrides);
  ClearLog();
  tank->Draw();
  auto drawn = DrawnAt();
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_FLOAT_EQ(drawn[0].x, 100.0f);
  EXPECT_FLOAT_EQ(drawn[0].z, 50.0f);
  EXPECT_FLOAT_EQ(drawn[1].y, 23.0f);
  EXPECT_FLOAT_EQ(drawn[1].z, 57.0f);
  // Cleared, the turret stands where its key puts it again.
  tank->state->nodeMatrixOverrides->clear_all();
  ASSERT_TRUE(MeshViewOf(tank, view));
  EXPECT_EQ(view.overrides, nullptr);
  ClearLog();
  tank->Draw();
  drawn = DrawnAt();
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_FLOAT_EQ(drawn[1].y, 23.0f);
  EXPECT_FLOAT_EQ(drawn[1].z, 50.0f);
  tank->state->nodeMatrixOverrides->set(1, TranslationMatrix(0, 0, 7));
  // The template's footprint sets the detail fade: 2 x 12 units nearer than the distance.
  grid_.set_material_mode(kMaterialDetail);
  const float near[3] = {10.0f, 0.0f, 20.0f};
  tank->SetFloatPosition(near);
  tank->Draw();
  const float d = Vector3::Length(Vector3(10, 0, 20) - Cr().eye);
  ASSERT_LT(d - 24.0f, kMaterialDetailDistance);
  EXPECT_NEAR(MeshDrawing().MeshDetailFade, 1.0f - (d - 24.0f) / kMaterialDetailDistance, 1e-5f);

  // A new model replaces the instance; deleting the entity frees it (the sanitizers watch).
  ModelBuilder other;
  other.AddMesh("hull", -1, test::FlatQuad(SimpleMaterial("tex_a")), TranslationMatrix(0, 0, 0));
  GetEntityServices().SetModel(tank, Load(other, "data\\units\\other"));
  ASSERT_NE(tank->meshInstance, nullptr);
  EXPECT_EQ(tank->meshInstance->entry_count(), 1u + 4u);
}

TEST_F(EntityDrawingTest, NewFramesAndNodeRefreshesRelightTheNodesThatMoved) {
  test::EntityWorld::Template("tank", "UnitBuggy", kCategoryUnit);
  Entity* tank = test::EntityWorld::Spawn("tank", 1);
  ASSERT_NE(tank, nullptr);
  GetEntityServices().SetModel(tank, Tank());
  tank->Draw();  // lights both nodes; their countdowns start
  MeshInstance& instance = *tank->meshInstance;
  ASSERT_GT(instance.countdown(0), 0u);
  ASSERT_GT(instance.countdown(1), 0u);
  // Frame 1 moves only the turret: only it is asked to relight (delay 0 at 0 frames per second).
  GetEntityServices().SetAnimationFrame(tank, 1);
  EXPECT_GT(instance.countdown(0), 0u);
  EXPECT_EQ(instance.countdown(1), 0u);
  tank->Draw();
  EXPECT_GT(instance.countdown(1), 0u);
  tank->SetNodeRefresh(0, 0);
  EXPECT_EQ(instance.countdown(0), 0u);
  EXPECT_EQ(instance.countdown(1), 0u);
}

TEST_F(EntityDrawingTest, AFrameChangeRelightsSoonerTheSlowerTheProgramDraws) {
  test::EntityWorld::Template("tank", "UnitBuggy", kCategoryUnit);
  Entity* tank = test::EntityWorld::Spawn("tank", 1);
  ASSERT_NE(tank, nullptr);
  GetEntityServices().SetModel(tank, Tank());
  MeshInstance& instance = *tank->meshInstance;
  // The delay is half the frames per second below 18, a sixteenth from 18 on.
  struct Case {
    int fps;
    uint32_t delay;
  };
  for (const Case& c : {Case{10, 5}, Case{17, 8}, Case{18, 1}, Case{60, 3}}) {
    SCOPED_TRACE(c.fps);
    Cr().fpsRounded = c.fps;
    GetEntityServices().SetAnimationFrame(tank, 0);
    instance.request_relight(-1, 0);
    tank->Draw();  // every node relit: its countdown starts above the frames per second
    const uint32_t body = instance.countdown(0);
    ASSERT_GT(body, static_cast<uint32_t>(c.fps));
    GetEntityServices().SetAnimationFrame(tank, 1);  // moves only the turret
    EXPECT_EQ(tank->state->animationFrame, 1);
    EXPECT_EQ(instance.countdown(0), body);
    EXPECT_EQ(instance.countdown(1), c.delay);
  }
  // The same frame asks for nothing; without a mesh instance the frame is not even kept.
  instance.request_relight(-1, 0);
  tank->Draw();
  const uint32_t turret = instance.countdown(1);
  GetEntityServices().SetAnimationFrame(tank, 1);
  EXPECT_EQ(instance.countdown(1), turret);
  DetachMeshInstance(tank);
  GetEntityServices().SetAnimationFrame(tank, 0);
  EXPECT_EQ(tank->state->animationFrame, 1);
  Cr().fpsRounded = 0;
}

TEST_F(EntityDrawingTest, AnOrientationChangeRelightsEveryNodeUnlessItIsTiny) {
  test::EntityWorld::Template("tank", "UnitBuggy", kCategoryUnit);
  Entity* tank = test::EntityWorld::Spawn("tank", 1);
  ASSERT_NE(tank, nullptr);
  GetEntityServices().SetModel(tank, Tank());
  tank->Draw();
  MeshInstance& instance = *tank->meshInstance;
  const uint32_t body = instance.countdown(0);
  ASSERT_GT(body, 0u);
  const float before[4] = {tank->state->rotation[0], tank->state->rotation[1], tank->state->rotation[2],
                           tank->state->rotation[3]};
  GetEntityServices().SetOrientation(tank, Quaternion(before[0] + 0.000005f, before[1], before[2], before[3]));
  EXPECT_FLOAT_EQ(tank->state->rotation[0], before[0]);
  EXPECT_EQ(instance.countdown(0), body);

  GetEntityServices().SetOrientation(tank, Quaternion(before[0], before[1], before[2] + 0.00002f, before[3]));
  EXPECT_FLOAT_EQ(tank->state->rotation[2], before[2] + 0.00002f);
  EXPECT_EQ(instance.countdown(0), 0u);
  EXPECT_EQ(instance.countdown(1), 0u);
  GetEntityServices().SetOrientation(nullptr, Quaternion());

  GetEntityServices().SetPosition(tank, Vector3(1.0f, 2.0f, 3.0f));
  EXPECT_FLOAT_EQ(tank->state->floatPosition[1], 2.0f);
}

TEST_F(EntityDrawingTest, TreesDrawTheirSortedRecordThemselves) {
  CountingTree tree;
  tree.unitTemplate = test::EntityWorld::Template("tree", "BaseTree", kCategoryObject);
  ASSERT_EQ(tree.TypeCode(), kTypeBaseTree);
  const datakit::SampleModel sample = datakit::TreeModel();
  tree.state->model = Load(sample.files, sample.folder, sample.aniName);
  const float at[3] = {0.0f, 0.0f, 50.0f};
  tree.SetFloatPosition(at);
  AttachMeshInstance(&tree);
  ASSERT_NE(tree.meshInstance, nullptr);
  ResetBillboards();
  ClearLog();
  tree.Draw();
  EXPECT_EQ(Log().Count("DrawIndexedPrimitiveVB"), 0u);
  ASSERT_EQ(BillboardCount(), 1);
  EXPECT_EQ(BillboardRecords()[0].customDrawer, &tree);
  const uint32_t flags = BillboardRecords()[0].flags;
  DrawBillboards();
  EXPECT_EQ(tree.draws, 1);
  // The tree is told where the eye is from it and its record's fog word (the fade in bits 3-10).
  EXPECT_FLOAT_EQ(tree.last.view.z, -150.0f);
  EXPECT_EQ(tree.last.fog, flags);
  EXPECT_EQ((tree.last.fog >> 3) & 0xFFu, crDistanceFade(150.0f));
}

}  // namespace
}  // namespace kvz
