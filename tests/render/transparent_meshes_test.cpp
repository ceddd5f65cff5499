// The sorted transparent meshes on the recording back end: far-to-near order, the pool's growth,
// the colours of additive and blended records, face modes, texture offsets and choices, the
// pass's render states with the custom drawers of trees, and the restored projection.
#include "render/transparent_meshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "model_fixture.h"

namespace kvz {
namespace {

using datakit::SimpleMaterial;

class TransparentMeshTest : public test::ModelTest {
 protected:
  void SetUp() override {
    test::ModelTest::SetUp();
    mesh_ = MeshOf(test::FlatQuad(SimpleMaterial("tex_a", 5, 6)));
  }
  // A record of the quad mesh at x = tag, with the given squared distance.
  Billboard* Queue(float distance, float tag, uint32_t flags = BillboardFlags(false, kFacesAsStored, 255, 255)) {
    Billboard* b = AllocBillboard();
    EXPECT_NE(b, nullptr);
    b->flags = flags;
    Matrix4::SetIdentity(b->world);
    b->world.m[3][0] = tag;
    Matrix4::SetIdentity(b->textureMatrix);
    b->mesh = mesh_.get();
    b->material = &mesh_->material();
    b->srcBlend = mesh_->material().src_blend();
    b->dstBlend = mesh_->material().dst_blend();
    b->distance = distance;
    return b;
  }
  // The world translation x in force at each recorded draw of a record.
  std::vector<float> DrawnTags() {
    std::vector<float> tags;
    float x = 0;
    for (const gfx::Call& c : Log().calls()) {
      if (c.method == "SetTransform" && c.args[0] == gfx::kTransformWorld) x = c.floats[12];
      if (c.method == "DrawIndexedPrimitiveVB") tags.push_back(x);
    }
    return tags;
  }

  std::unique_ptr<ConstMesh> mesh_;
};

TEST_F(TransparentMeshTest, RecordsAreDrawnFarToNear) {
  Queue(4, 40);
  Queue(9, 90);
  Queue(1, 10);
  ClearLog();
  DrawBillboards();
  EXPECT_EQ(DrawnTags(), (std::vector<float>{90, 40, 10}));
  Billboard a, b;
  a.distance = 2;
  b.distance = 2;
  EXPECT_EQ(CompareBillboardDistance(a, b), 0);
  b.distance = 3;
  EXPECT_GT(CompareBillboardDistance(a, b), 0);
  EXPECT_LT(CompareBillboardDistance(b, a), 0);
  // The pool is emptied for the next frame.
  ResetBillboards();
  ClearLog();
  DrawBillboards();
  EXPECT_TRUE(DrawnTags().empty());
}

TEST_F(TransparentMeshTest, ThePoolGrowsBySixtyFourAndKeepsItsRecords) {
  EXPECT_EQ(BillboardCapacity(), 64);
  for (int i = 0; i < 64; ++i) Queue(static_cast<float>(i), 0);
  const Billboard* before = BillboardRecords();
  EXPECT_EQ(BillboardCapacity(), 64);
  Queue(64, 0);
  EXPECT_EQ(BillboardCapacity(), 128);
  EXPECT_NE(BillboardRecords(), before);  // moved to the larger array
  ASSERT_EQ(BillboardCount(), 65);
  for (int i = 0; i < 65; ++i) EXPECT_FLOAT_EQ(BillboardRecords()[i].distance, static_cast<float>(i));
  // Later frames reuse the larger pool.
  ResetBillboards();
  const Billboard* grown = BillboardRecords();
  for (int i = 0; i < 100; ++i) Queue(1, 0);
  EXPECT_EQ(BillboardCapacity(), 128);
  EXPECT_EQ(BillboardRecords(), grown);
}

TEST_F(TransparentMeshTest, AdditiveRecordsScaleTheirColoursByBrightness) {
  const auto additive = MeshOf(test::FlatQuad(SimpleMaterial("tex_a", 2, 2)));
  const uint32_t colours[4] = {0x00FF8040u, 0x00FFFFFFu, 0x00000000u, 0xAA102030u};
  struct Case {
    uint32_t brightness;
    bool withColours;
    ArgbColor first;
  };
  // Each channel x brightness / 255, rounded; white without colours; brightness 0 adds nothing.
  const Case cases[] = {{0, true, 0xFF000000u}, {128, true, 0xFF804020u}, {255, true, 0xFFFF8040u},
                        {128, false, 0xFF808080u}, {0, false, 0xFF000000u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.brightness);
    ResetBillboards();
    Billboard* b = Queue(1, 0, BillboardFlags(false, kFacesAsStored, c.brightness, 0));
    b->mesh = additive.get();
    b->material = &additive->material();
    b->srcBlend = 2;
    b->dstBlend = 2;
    b->colours = c.withColours ? colours : nullptr;
    ClearLog();
    DrawBillboards();
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].vertices[0].diffuse, c.first);
    EXPECT_EQ(draws[0].vertices[0].specular, 0xFF000000u);
  }
}

TEST_F(TransparentMeshTest, BlendedRecordsCarryAlphaAndFog) {
  const uint32_t colours[4] = {0xFF112233u, 0xFF445566u, 0xFF778899u, 0xFFAABBCCu};
  Billboard* b = Queue(1, 0, BillboardFlags(false, kFacesAsStored, 0x60, 0x90));
  b->colours = colours;
  ClearLog();
  DrawBillboards();
  auto draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].vertices[0].diffuse, 0x60112233u);
  EXPECT_EQ(draws[0].vertices[3].diffuse, 0x60AABBCCu);
  EXPECT_EQ(draws[0].vertices[2].specular, 0x90000000u);
  // Without colours: white.
  ResetBillboards();
  Queue(1, 0, BillboardFlags(false, kFacesAsStored, 0x60, 0x90));
  ClearLog();
  DrawBillboards();
  draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].vertices[1].diffuse, 0x60FFFFFFu);
}

TEST_F(TransparentMeshTest, FaceModesAndTextureOffsets) {
  struct Case {
    uint32_t mode;
    std::vector<uint16_t> indices;
  };
  const Case cases[] = {{kFacesBothSides, {0, 2, 1, 0, 1, 2, 0, 3, 2, 0, 2, 3}},
                        {kFacesAsStored, {0, 2, 1, 0, 3, 2}},
                        {kFacesReversed, {0, 1, 2, 0, 2, 3}},
                        {kFacesNone, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ResetBillboards();
    Queue(1, 0, BillboardFlags(false, c.mode, 255, 255));
    ClearLog();
    DrawBillboards();
    const auto draws = Draws();
    if (c.indices.empty()) {
      EXPECT_TRUE(draws.empty());
    } else {
      ASSERT_EQ(draws.size(), 1u);
      EXPECT_EQ(draws[0].indices, c.indices);
    }
  }
  // Bit 0 adds the texture matrix's offset to the coordinates; without it they stay.
  ResetBillboards();
  Billboard* b = Queue(1, 0, BillboardFlags(true, kFacesAsStored, 255, 255));
  b->textureMatrix.m[3][0] = 0.25f;
  b->textureMatrix.m[3][1] = -0.5f;
  b = Queue(0.5f, 0, BillboardFlags(false, kFacesAsStored, 255, 255));
  b->textureMatrix.m[3][0] = 0.25f;
  ClearLog();
  DrawBillboards();
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_FLOAT_EQ(draws[0].vertices[2].u, 1.25f);
  EXPECT_FLOAT_EQ(draws[0].vertices[2].v, 0.5f);
  EXPECT_FLOAT_EQ(draws[1].vertices[2].u, 1.0f);
}

TEST_F(TransparentMeshTest, ARecordWithoutATextureUsesItsMaterials) {
  Picture("data\\units\\t", "tex_a");
  Picture("data\\units\\t", "tex_b");
  const auto textured = MeshOf(test::FlatQuad(SimpleMaterial("tex_a", 5, 6)));
  const int own = textured->material().texture[kMeshBaseTexture];
  const int other = crTGet("data\\units\\t", "tex_b", 1);
  ASSERT_GE(own, 0);
  ASSERT_GE(other, 0);
  Billboard* b = Queue(2, 0);
  b->mesh = textured.get();
  b->material = &textured->material();
  b->texture = -1;
  b = Queue(1, 0);
  b->mesh = textured.get();
  b->material = &textured->material();
  b->texture = other;
  DrawBillboards();
  EXPECT_EQ(Cr().boundTexture[0], other);  // the near record, drawn last, with its own texture
  // Replay the far record alone: its material's texture.
  ResetBillboards();
  b = Queue(2, 0);
  b->mesh = textured.get();
  b->material = &textured->material();
  b->texture = -1;
  DrawBillboards();
  EXPECT_EQ(Cr().boundTexture[0], own);
}

TEST_F(TransparentMeshTest, ThePassSetsItsStatesAndRestoresTheProjection) {
  const Matrix4 projection = Cr().matrices[kCrSlotProjection];
  test::FakeEntity tree;
  Billboard* b = Queue(9, 70);
  b->customDrawer = &tree;
  b->mesh = nullptr;
  Billboard* opaque = Queue(4, 20);
  opaque->srcBlend = 2;
  opaque->dstBlend = 1;
  Queue(1, 10);  // blended 5 / 6
  ClearLog();
  DrawBillboards();

  ASSERT_EQ(tree.customDraws.size(), 1u);
  EXPECT_FLOAT_EQ(tree.customDraws[0].m[3][0], 70.0f);  // its world matrix is current
  EXPECT_EQ(tree.customCull[0], gfx::kCullNone);
  // After the pass: fog off, culling clockwise, depth on, alpha test above 32, the last
  // record's blending on with its factors.
  EXPECT_EQ(DeviceRenderState(gfx::kRsFogEnable), 0u);
  EXPECT_EQ(DeviceRenderState(gfx::kRsCullMode), gfx::kCullCW);
  EXPECT_EQ(DeviceRenderState(gfx::kRsZEnable), 1u);
  EXPECT_EQ(DeviceRenderState(gfx::kRsZWriteEnable), 1u);
  EXPECT_EQ(DeviceRenderState(gfx::kRsAlphaTestEnable), 1u);
  EXPECT_EQ(DeviceRenderState(gfx::kRsAlphaRef), 32u);
  EXPECT_EQ(DeviceRenderState(gfx::kRsAlphaFunc), gfx::kCmpGreater);
  EXPECT_EQ(DeviceRenderState(gfx::kRsAlphaBlendEnable), 1u);
  EXPECT_EQ(DeviceRenderState(gfx::kRsSrcBlend), gfx::kBlendSrcAlpha);
  EXPECT_EQ(DeviceStageState(0, gfx::kTssAddressU), gfx::kTAddressWrap);

  // Blending switched off for the (one, zero) record and on again; fog on during the pass; the
  // tree's clamped addressing.
  std::vector<std::pair<uint32_t, uint32_t>> states = RenderStatesSet();
  auto set = [&](uint32_t state, uint32_t value) {
    return std::find(states.begin(), states.end(), std::make_pair(state, value)) != states.end();
  };
  EXPECT_TRUE(set(gfx::kRsAlphaBlendEnable, 0));
  EXPECT_TRUE(set(gfx::kRsFogEnable, 1));
  bool clamped = false;
  for (const gfx::Call* c : Log().Find("SetTextureStageState")) {
    clamped = clamped || (c->args[0] == 0 && c->args[1] == gfx::kTssAddressU && c->args[2] == gfx::kTAddressClamp);
  }
  EXPECT_TRUE(clamped);

  // The projection was nudged for the pass and is back afterwards.
  bool nudged = false;
  for (const gfx::Call* c : Log().Find("SetTransform")) {
    if (c->args[0] == gfx::kTransformProjection && c->floats[10] != projection.m[2][2]) nudged = true;
  }
  EXPECT_TRUE(nudged);
  EXPECT_EQ(std::memcmp(&Cr().matrices[kCrSlotProjection], &projection, sizeof projection), 0);
  EXPECT_EQ(Cr().currentSlot, kCrSlotWorld);
}

TEST_F(TransparentMeshTest, TreesAndBlendedNodesOfModelsComeOutFarToNear) {
  // The sample tree: an opaque trunk drawn at once and a blended, two-sided crown queued.
  const datakit::SampleModel sample = datakit::TreeModel();
  ConstAnim* tree = Load(sample.files, sample.folder, sample.aniName);
  test::FakeEntity* near = Spawn(tree, {0, 0, 0});
  test::FakeEntity* far = Spawn(tree, {0, 0, 300});
  test::FakeEntity* middle = Spawn(tree, {30, 0, 100});
  ResetBillboards();
  ClearLog();
  for (test::FakeEntity* e : {near, far, middle}) e->Draw();
  EXPECT_EQ(Log().Count("DrawIndexedPrimitiveVB"), 3u);  // the trunks
  ASSERT_EQ(BillboardCount(), 3);
  ClearLog();
  DrawBillboards();
  const auto tags = DrawnTags();
  ASSERT_EQ(tags.size(), 3u);
  EXPECT_FLOAT_EQ(tags[0], 0.0f);   // far: x 0, z 300
  EXPECT_FLOAT_EQ(tags[1], 30.0f);  // middle
  EXPECT_FLOAT_EQ(tags[2], 0.0f);   // near
  std::vector<float> depths;
  for (const gfx::Call& c : Log().calls()) {
    if (c.method == "SetTransform" && c.args[0] == gfx::kTransformWorld) depths.push_back(c.floats[14]);
  }
  ASSERT_GE(depths.size(), 3u);
  EXPECT_GT(depths[0], depths[depths.size() - 1]);
  // Each crown both ways round: twice its faces.
  const auto draws = Draws();
  const ConstMesh* crown = tree->node_mesh(tree->find_node("crown"));
  ASSERT_NE(crown, nullptr);
  EXPECT_EQ(draws[0].indices.size(), static_cast<size_t>(crown->face_count()) * 6u);
}

}  // namespace
}  // namespace kvz
