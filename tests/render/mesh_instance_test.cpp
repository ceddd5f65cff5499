// Mesh-instance drawing on the recording back end: the colour cache and its layout, lighting in
// node space with point lights under the footprint, staggered relighting, fog in the specular
// colour, the matrices and texture sent, material fades and texture scrolling, owner logos,
// mirrored and two-sided winding, the infantry level of detail, the second material pass, trees
// and blended nodes queued for the sorted pass, and the model services over the caches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "datakit/tga_writer.h"
#include "model_fixture.h"
#include "render/particle_emitter.h"
#include "render/particle_light.h"

namespace kvz {
namespace {

using datakit::ModelBuilder;
using datakit::MeshFileSpec;
using datakit::RotationMatrix;
using datakit::ScaleMatrix;
using datakit::SimpleMaterial;
using datakit::TranslationMatrix;

constexpr float kMeshPi = 3.14159265f;

Matrix4 Identity() {
  Matrix4 m;
  return Matrix4::SetIdentity(m);
}

class MeshInstanceTest : public test::ModelTest {
 protected:
  // A model of one mesh node in its own folder.
  ConstAnim* OneNode(const MeshFileSpec& mesh, const std::string& name = "part", const Matrix4& local = Identity()) {
    ModelBuilder b;
    b.AddMesh(name, -1, mesh, local);
    return Load(b, NextFolder());
  }
  std::string NextFolder() { return "data\\units\\m" + std::to_string(folders_++); }
  // One main-pass draw of the entity, the log cleared before it.
  std::vector<test::RecordedDraw> DrawOnce(test::FakeEntity* e) {
    ClearLog();
    e->Draw();
    return Draws();
  }
  // The lit colours of one node.
  std::vector<uint32_t> NodeColours(const test::FakeEntity* e, int node) {
    const MeshInstance& m = *e->instance;
    const uint32_t start = m.colours()[static_cast<size_t>(node)];
    const int n = m.anim()->node_mesh(node)->vertex_count();
    return std::vector<uint32_t>(m.colours().begin() + start, m.colours().begin() + start + n);
  }

  int folders_ = 0;
};

// Root quad facing up, an empty node, and a second quad turned upside down 10 units higher.
ModelBuilder LitModel() {
  ModelBuilder b;
  const int base = b.AddMesh("base", -1, test::FlatQuad(SimpleMaterial("tex_a")), Identity());
  b.AddEmpty("hidden", base, TranslationMatrix(0, 5, 0));
  b.AddMesh("flip", base, test::FlatQuad(SimpleMaterial("tex_a")), RotationMatrix({1, 0, 0}, kMeshPi, {0, 10, 0}));
  return b;
}

TEST_F(MeshInstanceTest, BindingLaysOutNodesThenVertices) {
  test::FakeEntity* e = Spawn(Load(LitModel()));
  const MeshInstance& m = *e->instance;
  EXPECT_EQ(m.entity(), e->AsDrawnObject());
  ASSERT_EQ(m.entry_count(), 3u + 4u + 4u);
  EXPECT_EQ(m.colours()[0], 3u);
  EXPECT_EQ(m.colours()[1], 0u);
  EXPECT_EQ(m.colours()[2], 7u);
  for (size_t i = 3; i < m.entry_count(); ++i) EXPECT_EQ(m.colours()[i], 0xFFFFFFFFu);
  for (int n = 0; n < 3; ++n) EXPECT_EQ(m.countdown(n), 0u);

  // An entity without a model gets empty arrays; detaching frees the instance.
  test::FakeEntity* bare = Spawn(nullptr);
  ASSERT_NE(bare->instance, nullptr);
  EXPECT_EQ(bare->instance->entry_count(), 0u);
  bare->Detach();
  EXPECT_EQ(bare->instance, nullptr);
}

TEST_F(MeshInstanceTest, TheFirstDrawLightsEveryMeshNodeInItsOwnSpace) {
  GetEnvironmentLight().Update(3000.0f);  // noon: the sun nearly overhead
  test::FakeEntity* e = Spawn(Load(LitModel()));
  SeedRelightSpread(1);
  uint32_t spread = 1;
  const int stagger = (platform::RandFrom(spread) & 31) + 1;
  platform::SRand(1);
  const auto draws = DrawOnce(e);
  // The relight's spread draws from drawing's own sequence: the game's has not moved.
  EXPECT_EQ(platform::Rand(), 41);
  // 0.502 ambient + cos(0.125) x 0.7 x 0.502 diffuse: 216; the upside-down quad only its ambient.
  for (uint32_t c : NodeColours(e, 0)) EXPECT_EQ(c, 0xFFD8D8D8u);
  for (uint32_t c : NodeColours(e, 2)) EXPECT_EQ(c, 0xFF808080u);
  EXPECT_EQ(e->instance->countdown(0), static_cast<uint32_t>(stagger));  // no frames counted yet
  EXPECT_EQ(e->instance->countdown(1), 0u);                              // no mesh, nothing to light

  // The two quads as two batches in the world ring, with their cached colours.
  ASSERT_EQ(draws.size(), 2u);
  ASSERT_EQ(draws[0].vertices.size(), 4u);
  EXPECT_EQ(draws[0].vertices[0].diffuse, 0xFFD8D8D8u);
  EXPECT_EQ(draws[1].vertices[3].diffuse, 0xFF808080u);
  EXPECT_EQ(draws[0].indices, (std::vector<uint16_t>{0, 2, 1, 0, 3, 2}));
  EXPECT_FLOAT_EQ(draws[0].vertices[2].position.x, 4.0f);
  EXPECT_FLOAT_EQ(draws[0].vertices[2].u, 1.0f);

  // The entity turned upside down: now the second quad faces the sun.
  e->view.rotation.FromAxisAngle({1, 0, 0}, kMeshPi);
  e->instance->request_relight(0, 0);
  DrawOnce(e);
  for (uint32_t c : NodeColours(e, 0)) EXPECT_EQ(c, 0xFF808080u);
  for (uint32_t c : NodeColours(e, 2)) EXPECT_EQ(c, 0xFFD8D8D8u);
}

TEST_F(MeshInstanceTest, ANodeIsRelitWhenItsCountdownRunsOut) {
  GetEnvironmentLight().Update(3000.0f);
  GetEnvironmentLight().ambientScaleDay = 1.0f;
  grid_.set_material_mode(kMaterialDetail);
  test::FakeEntity* e = Spawn(Load(LitModel()));
  SeedRelightSpread(1);  // a first countdown of 10 frames
  DrawOnce(e);
  e->instance->request_relight(0, 5);
  EXPECT_EQ(e->instance->countdown(0), 5u);
  EXPECT_LE(e->instance->countdown(2), 5u);  // and below it
  GetEnvironmentLight().Update(9600.0f);     // night: ambient only
  for (int frame = 1; frame <= 4; ++frame) {
    DrawOnce(e);
    // Second passes do not count.
    MeshDrawing().MeshSecondPass = 1;
    DrawOnce(e);
    MeshDrawing().MeshSecondPass = 0;
    EXPECT_EQ(NodeColours(e, 0)[0], 0xFFD8D8D8u) << "frame " << frame;
  }
  DrawOnce(e);
  EXPECT_EQ(NodeColours(e, 0)[0], 0xFF808080u);
  EXPECT_GE(e->instance->countdown(0), 1u);
  EXPECT_LE(e->instance->countdown(0), 32u);
}

TEST_F(MeshInstanceTest, ARelightRequestOutsideTheModelReachesEveryNode) {
  test::FakeEntity* e = Spawn(Load(LitModel()));
  DrawOnce(e);
  ASSERT_GT(e->instance->countdown(2), 0u);
  const uint32_t before = e->instance->countdown(0);
  e->instance->request_relight(0, before + 50);  // never raises a countdown
  EXPECT_EQ(e->instance->countdown(0), before);
  e->instance->request_relight(99, 0);
  EXPECT_EQ(e->instance->countdown(0), 0u);
  EXPECT_EQ(e->instance->countdown(2), 0u);
  // A node inside the model: it and the nodes below it; a negative node: the root.
  DrawOnce(e);
  e->instance->request_relight(2, 0);
  EXPECT_GT(e->instance->countdown(0), 0u);
  EXPECT_EQ(e->instance->countdown(2), 0u);
  e->instance->request_relight(-1, 0);
  EXPECT_EQ(e->instance->countdown(0), 0u);
}

TEST_F(MeshInstanceTest, PointLightsUnderTheFootprintLightTheModel) {
  GetEnvironmentLight().Update(9600.0f);  // night: no sun
  test::FakeEntity* e = Spawn(Load(LitModel()));
  e->view.footprintTiles[0] = 1023;
  e->view.footprintTiles[1] = 1024;
  e->view.footprintTiles[2] = 1023;
  e->view.footprintTiles[3] = 1024;
  PointLight red;
  red.position = {0, 0, 0};
  red.inner_radius = 50;
  red.outer_radius = 60;
  red.colour = 0x00FF0000u;
  AddPointLight(red);
  DrawOnce(e);
  for (uint32_t c : NodeColours(e, 0)) EXPECT_EQ(c, 0xFFFF8080u);

  // A footprint outside the map (from a bad position) finds no lights and breaks nothing.
  e->view.footprintTiles[0] = -40;
  e->view.footprintTiles[1] = -2;
  e->view.footprintTiles[2] = 5000;
  e->view.footprintTiles[3] = 9000;
  e->instance->request_relight(0, 0);
  DrawOnce(e);
  for (uint32_t c : NodeColours(e, 0)) EXPECT_EQ(c, 0xFF808080u);
  RemovePointLight(red);
}

TEST_F(MeshInstanceTest, AtMostSixteenPointLightsAreGathered) {
  GetEnvironmentLight().Update(9600.0f);
  MeshMaterial dark = SimpleMaterial("tex_a");
  dark.ambient = 0xFF000000u;
  test::FakeEntity* e = Spawn(OneNode(test::FlatQuad(dark)));
  e->view.footprintTiles[0] = e->view.footprintTiles[2] = 1023;
  e->view.footprintTiles[1] = e->view.footprintTiles[3] = 1024;
  PointLight lights[17];
  const PointLight* all[17];
  for (int i = 0; i < 17; ++i) {
    lights[i].position = {0, 0, 0};
    lights[i].inner_radius = 50;
    lights[i].outer_radius = 60;
    lights[i].colour = 0x0000000Fu;
    AddPointLight(lights[i]);
    all[i] = &lights[i];
  }
  DrawOnce(e);
  const MeshVertex& v = e->instance->anim()->node_mesh(0)->vertex(0);
  const Vector3 sun = GetEnvironmentLight().sunDirection;
  const uint32_t sixteen = LightMeshVertex(v.normal, sun, v.position, all, 16, {}, {});
  const uint32_t seventeen = LightMeshVertex(v.normal, sun, v.position, all, 17, {}, {});
  ASSERT_NE(sixteen, seventeen);
  EXPECT_EQ(NodeColours(e, 0)[0], sixteen);
  for (PointLight& l : lights) RemovePointLight(l);
}

TEST_F(MeshInstanceTest, TheFogFactorGoesIntoEverySpecularColour) {
  test::FakeEntity* e = Spawn(Load(LitModel()));
  // 100 units from the eye: fog table entry trunc(100 x 256 / 1000) = 25.
  auto draws = DrawOnce(e);
  const uint32_t fog = LookupTables().fogTable[25];
  EXPECT_EQ(fog, 230u);
  ASSERT_FALSE(draws.empty());
  for (const auto& v : draws[0].vertices) EXPECT_EQ(v.specular, fog << 24);
  EXPECT_EQ(MeshDrawing().MeshFogColour, fog << 24);
  // Beyond the fog distance: fully fogged.
  e->view.position = {0, 0, 950};
  draws = DrawOnce(e);
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(draws[0].vertices[0].specular, 0u);
}

TEST_F(MeshInstanceTest, TheWorldMatrixAndTextureOfEachNodeGoToTheDevice) {
  Picture("data\\units\\m0", "tex_a");
  ModelBuilder b;
  const int base = b.AddMesh("base", -1, test::FlatQuad(SimpleMaterial("tex_a")), TranslationMatrix(1, 2, 3));
  b.AddMesh("turret", base, test::FlatQuad(SimpleMaterial("tex_a")), TranslationMatrix(0, 10, 0));
  ConstAnim* model = Load(b, NextFolder());
  const int texture = model->node_mesh(0)->material().texture[kMeshBaseTexture];
  ASSERT_GE(texture, 0);
  test::FakeEntity* e = Spawn(model, {100, 0, 200});
  NodeMatrixOverrides overrides(model);
  overrides.set(1, TranslationMatrix(5, 0, 0));
  e->view.overrides = &overrides;
  ClearLog();
  e->Draw();
  // Each batch is drawn with its node's world matrix: key x parent x placement, the override
  // applied before the key.
  const auto calls = Log().calls();
  std::vector<Vector3> translations;
  bool textureSet = false;
  Matrix4 world;
  for (const auto& c : calls) {
    if (c.method == "SetTransform" && c.args[0] == gfx::kTransformWorld) std::memcpy(world.Data(), c.floats.data(), 64);
    if (c.method == "SetTexture" && c.args[0] == 0 && c.args[1] != 0) textureSet = true;
    if (c.method == "DrawIndexedPrimitiveVB") translations.emplace_back(world.m[3][0], world.m[3][1], world.m[3][2]);
  }
  EXPECT_TRUE(textureSet);
  ASSERT_EQ(translations.size(), 2u);
  EXPECT_FLOAT_EQ(translations[0].x, 101.0f);
  EXPECT_FLOAT_EQ(translations[0].z, 203.0f);
  EXPECT_FLOAT_EQ(translations[1].x, 106.0f);
  EXPECT_FLOAT_EQ(translations[1].y, 12.0f);
  EXPECT_EQ(Cr().stackDepth, 0);  // every push popped
}

// An opaque node's batch holds its mesh's vertices as they are (the coordinates as the scale 1
// and no scroll give them: -0 comes out as 0), its lit colours and fog, and its faces as stored,
// in the first draw and in a later one; empty leaves between the meshes send the device nothing
// and the matrices it gets are the same as without them.
TEST_F(MeshInstanceTest, AnOpaqueNodeSendsItsMeshAsItIsBesideEmptyLeaves) {
  datakit::MeshFileSpec hull = test::FlatQuad(SimpleMaterial("tex_a"));
  hull.vertices[0].u = -0.0f;
  hull.vertices[1].v = 0.3f;
  hull.vertices[2].position = {1.5f, -2.25f, 7.0f};
  hull.vertices[3].u = 2.5f;
  MeshFace third;
  third.index[0] = 3, third.index[1] = 1, third.index[2] = 2;
  hull.faces.push_back(third);
  hull.groups.push_back(0);
  std::vector<gfx::Call> logs[2];
  for (const bool leaves : {true, false}) {
    ModelBuilder b;
    const int base = b.AddMesh("base", -1, hull, TranslationMatrix(1, 2, 3));
    if (leaves) b.AddEmpty("target", base, TranslationMatrix(0, 4, 0));
    b.AddMesh("turret", base, test::FlatQuad(SimpleMaterial("tex_a")), TranslationMatrix(0, 10, 0));
    if (leaves) b.AddEmpty("smoke", base, TranslationMatrix(3, 5, 2));
    test::FakeEntity* e = Spawn(Load(b, NextFolder()), {100, 0, 200});
    for (int round = 0; round < 2; ++round) {
      const auto draws = DrawOnce(e);
      ASSERT_EQ(draws.size(), 2u);
      const ConstMesh& mesh = *e->instance->anim()->node_mesh(0);
      const std::vector<uint32_t> colours = NodeColours(e, 0);
      ASSERT_EQ(draws[0].vertices.size(), 4u);
      for (int i = 0; i < 4; ++i) {
        const MeshVertex& m = mesh.vertex(i);
        const test::LitVertex& v = draws[0].vertices[static_cast<size_t>(i)];
        EXPECT_EQ(std::memcmp(&v.position, &m.position, sizeof(Vector3)), 0) << i;
        EXPECT_EQ(v.diffuse, colours[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(v.specular, MeshDrawing().MeshFogColour) << i;
        const float u = m.u == 0.0f ? 0.0f : m.u;
        EXPECT_EQ(std::memcmp(&v.u, &u, 4), 0) << i;
        EXPECT_EQ(std::memcmp(&v.v, &m.v, 4), 0) << i;
      }
      std::vector<uint16_t> corners;
      for (int f = 0; f < mesh.face_count(); ++f) {
        for (const uint32_t c : mesh.face(f).index) corners.push_back(static_cast<uint16_t>(c));
      }
      EXPECT_EQ(draws[0].indices, corners);
      EXPECT_EQ(Cr().stackDepth, 0);
    }
    for (const gfx::Call& c : Log().calls()) {
      if (c.method == "SetTransform" || c.method == "DrawIndexedPrimitiveVB") logs[leaves ? 0 : 1].push_back(c);
    }
  }
  ASSERT_EQ(logs[0].size(), logs[1].size());
  for (size_t i = 0; i < logs[0].size(); ++i) {
    EXPECT_EQ(logs[0][i].method, logs[1][i].method) << i;
    EXPECT_EQ(logs[0][i].floats, logs[1][i].floats) << i;
  }
}

// ---------------------------------------------------------------- materials

struct FadeCase {
  float t;
  uint32_t alpha;
};

TEST_F(MeshInstanceTest, FadeCyclesShapeTheMaterialAlpha) {
  MeshMaterial m;
  m.anim_flags = MeshMaterial::kAnimFade;
  m.period = 10;
  m.fade_in_start = 2;
  m.fade_in_end = 3;
  m.fade_out_start = 6;
  m.fade_out_end = 7;
  const FadeCase cases[] = {{2.5f, 100}, {4.0f, 200}, {8.0f, 0}, {1.0f, 0}, {2.0f, 0}, {3.0f, 200},
                            {6.5f, 100}, {6.9f, 20}, {12.5f, 100}, {17.5f, 0}};
  for (const FadeCase& c : cases) EXPECT_EQ(MaterialFadeAlpha(m, 200, c.t), c.alpha) << c.t;
  // A fade-in window that wraps past the end of the cycle.
  m.fade_in_start = 9;
  m.fade_in_end = 1;
  m.fade_out_start = 5;
  m.fade_out_end = 6;
  EXPECT_EQ(MaterialFadeAlpha(m, 200, 9.5f), 50u);   // (9.5 - 9) / 2
  EXPECT_EQ(MaterialFadeAlpha(m, 200, 0.5f), 150u);  // (0.5 + 10 - 9) / 2
  EXPECT_EQ(MaterialFadeAlpha(m, 200, 3.0f), 200u);
  EXPECT_EQ(MaterialFadeAlpha(m, 200, 7.0f), 0u);
  // A cycle of no length (from a damaged file) leaves the alpha alone.
  m.period = 0;
  EXPECT_EQ(MaterialFadeAlpha(m, 200, 4.0f), 200u);
  m.anim_flags = 0;
  m.period = 10;
  EXPECT_EQ(MaterialFadeAlpha(m, 200, 8.0f), 200u);
}

TEST_F(MeshInstanceTest, ScrollOffsetsWrapAndStayFiniteWithoutAWrap) {
  MeshMaterial m;
  m.scroll_speed_u = 0.5f;
  m.scroll_speed_v = 0.25f;
  m.scroll_wrap_u = 1.0f;
  m.scroll_wrap_v = 1.0f;
  float u = 0, v = 0;
  MaterialScrollOffset(m, 3.0f, u, v);
  EXPECT_FLOAT_EQ(u, 0.5f);
  EXPECT_FLOAT_EQ(v, 0.75f);
  m.scroll_wrap_u = 0.0f;
  MaterialScrollOffset(m, 3.0f, u, v);
  EXPECT_FLOAT_EQ(u, 1.5f);
}

TEST_F(MeshInstanceTest, ScrollingMaterialsMoveTheirTextureOnlyOnAnimatedEntities) {
  MeshMaterial m = SimpleMaterial("tex_a");
  m.anim_flags = MeshMaterial::kAnimScroll;
  m.scroll_speed_u = 0.5f;
  m.scroll_speed_v = 0.25f;
  m.scroll_wrap_u = 1.0f;
  m.scroll_wrap_v = 1.0f;
  test::FakeEntity* e = Spawn(OneNode(test::FlatQuad(m)));
  const float t = 3.0f;  // the frame's game time
  e->view.gameTime = t;
  auto draws = DrawOnce(e);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_FLOAT_EQ(draws[0].vertices[2].u, 1.0f);  // not animated: as stored
  e->view.animates = true;
  draws = DrawOnce(e);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_NEAR(draws[0].vertices[2].u, 1.0f + std::fmod(t * 0.5f, 1.0f), 1e-5f);
  EXPECT_NEAR(draws[0].vertices[2].v, 1.0f + std::fmod(t * 0.25f, 1.0f), 1e-5f);
}

TEST_F(MeshInstanceTest, BlendedNodesAreQueuedWithTheirFadeAndScroll) {
  MeshMaterial m = SimpleMaterial("tex_a", 5, 6);
  m.ambient = 0xC8808080u;  // material alpha 200
  m.anim_flags = MeshMaterial::kAnimFade | MeshMaterial::kAnimScroll;
  m.period = 10;
  m.fade_in_start = 2;
  m.fade_in_end = 3;
  m.fade_out_start = 6;
  m.fade_out_end = 7;
  m.scroll_speed_u = 1;
  m.scroll_wrap_u = 100;
  test::FakeEntity* e = Spawn(OneNode(test::FlatQuad(m)), {0, 0, 20});
  e->view.animates = true;
  e->view.gameTime = 4.0f;
  auto draws = DrawOnce(e);
  EXPECT_TRUE(draws.empty());  // nothing drawn at once
  ASSERT_EQ(BillboardCount(), 1);
  const Billboard& b = BillboardRecords()[0];
  EXPECT_EQ(b.Alpha(), 200u);
  EXPECT_EQ(b.Fog(), MeshDrawing().MeshFogColour >> 24);
  EXPECT_EQ(b.FaceMode(), static_cast<uint32_t>(kFacesAsStored));
  EXPECT_TRUE(b.flags & kBillboardTextureOffset);
  EXPECT_NEAR(b.textureMatrix.m[3][0], 4.0f, 1e-4f);
  EXPECT_EQ(b.srcBlend, 5);
  EXPECT_EQ(b.dstBlend, 6);
  EXPECT_EQ(b.colours, e->instance->colours().data() + e->instance->colours()[0]);
  // The eye (0, 0, -100) to the node's centre (0, 0, 20).
  EXPECT_NEAR(b.eyeOffset.z, -120.0f, 1e-4f);
  EXPECT_NEAR(b.distance, 14400.0f, 0.01f);
  EXPECT_EQ(b.customDrawer, nullptr);

  // With a material mode on, the blended node is queued in the second pass too.
  grid_.set_material_mode(kMaterialDetail);
  MeshDrawing().MeshSecondPass = 1;
  DrawOnce(e);
  EXPECT_EQ(BillboardCount(), 2);
}

TEST_F(MeshInstanceTest, LogoNodesShowTheOwnersLogo) {
  Picture("data\\textures", "logo7");
  const int logo = crTGet("data\\textures", "logo7", 1);
  ASSERT_GE(logo, 0);
  test::FakeEntity* e = Spawn(OneNode(test::FlatQuad(SimpleMaterial("tex_a")), "LoGo_front"));
  e->view.logoTexture = logo;
  auto draws = DrawOnce(e);
  EXPECT_TRUE(draws.empty());
  ASSERT_EQ(BillboardCount(), 1);
  EXPECT_EQ(BillboardRecords()[0].texture, logo);
  EXPECT_EQ(BillboardRecords()[0].srcBlend, gfx::kBlendSrcAlpha);
  EXPECT_EQ(BillboardRecords()[0].dstBlend, gfx::kBlendInvSrcAlpha);
  // An owner without a logo keeps the node's own opaque material.
  ResetBillboards();
  e->view.logoTexture = -1;
  draws = DrawOnce(e);
  EXPECT_EQ(draws.size(), 1u);
  EXPECT_EQ(BillboardCount(), 0);
  EXPECT_TRUE(IsLogoNodeName("LOGO"));
  EXPECT_FALSE(IsLogoNodeName("log"));
  EXPECT_FALSE(IsLogoNodeName("alogo"));
}

TEST_F(MeshInstanceTest, MirroredAndTwoSidedNodesWindTheirFaces) {
  MeshMaterial twoSided = SimpleMaterial("tex_a");
  twoSided.flags = 1;
  ModelBuilder b;
  const int root = b.AddMesh("root", -1, test::FlatQuad(SimpleMaterial("tex_a")), Identity());
  const int mirror = b.AddMesh("mirror", root, test::FlatQuad(SimpleMaterial("tex_a")), ScaleMatrix(-1, 1, 1));
  b.AddMesh("again", mirror, test::FlatQuad(SimpleMaterial("tex_a")), ScaleMatrix(-1, 1, 1));
  b.AddMesh("both", root, test::FlatQuad(twoSided), Identity());
  test::FakeEntity* e = Spawn(Load(b, NextFolder()));
  const auto draws = DrawOnce(e);
  ASSERT_EQ(draws.size(), 4u);
  const std::vector<uint16_t> stored{0, 2, 1, 0, 3, 2};
  const std::vector<uint16_t> reversed{0, 1, 2, 0, 2, 3};
  EXPECT_EQ(draws[0].indices, stored);
  EXPECT_EQ(draws[1].indices, reversed);
  EXPECT_EQ(draws[2].indices, stored);  // a mirror below a mirror winds as usual
  EXPECT_EQ(draws[3].indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 1, 0, 2, 3, 0, 3, 2}));
}

// Eight vertices; the first two faces use only the first four.
MeshFileSpec CoarseFirst() {
  MeshFileSpec s;
  for (int i = 0; i < 8; ++i) s.vertices.push_back({{static_cast<float>(i), 0, static_cast<float>(i % 2)}, 0, 0, {0, 1, 0}});
  const uint32_t f[4][3] = {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {1, 5, 6}};
  for (const auto& x : f) {
    MeshFace face;
    face.index[0] = x[0], face.index[1] = x[1], face.index[2] = x[2];
    s.faces.push_back(face);
    s.groups.push_back(0);
  }
  s.material = SimpleMaterial("tex_a");
  return s;
}

TEST_F(MeshInstanceTest, InfantryLoseVerticesWithDistance) {
  grid_.set_view_distance(1000);
  ConstAnim* model = OneNode(CoarseFirst());
  LookFrom({0, 0, 0}, {0, 0, 1});
  struct Case {
    float distance;
    bool infantry;
    size_t vertices;
    size_t indices;
  };
  const Case cases[] = {{100, true, 8, 12},  {350, true, 4, 6},    {500, true, 0, 0},
                        {1200, true, 0, 0}, {350, false, 8, 12}, {900, false, 8, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.distance) + (c.infantry ? " infantry" : " other"));
    test::FakeEntity* e = Spawn(model, {0, 0, c.distance});
    e->view.infantry = c.infantry;
    const auto draws = DrawOnce(e);
    if (c.vertices == 0) {
      EXPECT_TRUE(draws.empty());
      continue;
    }
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].vertices.size(), c.vertices);
    EXPECT_EQ(draws[0].indices.size(), c.indices);
  }
  // While the panel slides, infantry keep every vertex.
  test::FakeEntity* e = Spawn(model, {0, 0, 350});
  e->view.infantry = true;
  e->view.panelSlideState = 1;
  EXPECT_EQ(DrawOnce(e).at(0).vertices.size(), 8u);
}

// ---------------------------------------------------------------- the second pass

TEST_F(MeshInstanceTest, TheSecondPassOverlaysDetailWhereTheMaterialHasIt) {
  Picture("data\\textures\\detail", "grain");
  MeshMaterial detailed = SimpleMaterial("tex_a");
  std::snprintf(detailed.texture_name[kMeshDetailTexture], 16, "grain");
  detailed.detail_repeat = 4;
  MeshMaterial noScale = detailed;
  noScale.detail_repeat = 0;
  ModelBuilder b;
  const int root = b.AddMesh("root", -1, test::FlatQuad(detailed), Identity());
  b.AddMesh("plain", root, test::FlatQuad(SimpleMaterial("tex_a")), Identity());
  b.AddMesh("unscaled", root, test::FlatQuad(noScale), Identity());
  ConstAnim* model = Load(b, NextFolder());
  ASSERT_GE(model->node_mesh(0)->material().texture[kMeshDetailTexture], 0);
  test::FakeEntity* e = Spawn(model);
  e->view.largestExtent = 10;

  // Material mode off: the second pass draws nothing at all.
  MeshDrawing().MeshSecondPass = 1;
  EXPECT_TRUE(DrawOnce(e).empty());

  // Detail mode: only the node with a detail texture and a scale; fade 1 - (100 - 20) / 140.
  grid_.set_material_mode(kMaterialDetail);
  auto draws = DrawOnce(e);
  ASSERT_EQ(draws.size(), 1u);
  const uint32_t alpha = static_cast<uint32_t>((1.0f - 80.0f / 140.0f) * 255.0f);
  EXPECT_EQ(draws[0].vertices[0].diffuse, 0x00808080u | alpha << 24);
  EXPECT_EQ(draws[0].vertices[0].specular, 0xFF000000u);
  EXPECT_FLOAT_EQ(draws[0].vertices[2].u, 4.0f);
  // In the main pass all three draw.
  MeshDrawing().MeshSecondPass = 0;
  EXPECT_EQ(DrawOnce(e).size(), 3u);

  // Bump-mapped environment: the two-texture ring, the detail texture on stage 1 and the eye's
  // reflection as the second coordinates.
  grid_.set_material_mode(kMaterialBumpEnv);
  MeshDrawing().MeshSecondPass = 1;
  ClearLog();
  e->Draw();
  const auto calls = Log().Find("DrawIndexedPrimitiveVB");
  ASSERT_EQ(calls.size(), 1u);
  const gfx::Call& c = *calls[0];
  ASSERT_EQ(c.data.size(), 4u * 32u);  // position, diffuse, two coordinate pairs
  // Vertex 0 at (-4, 0, -4), normal up, the eye at (0, 0, -100): v = (-4, 0, 96) / |..|, k = 0.
  const float len = std::sqrt(16.0f + 96.0f * 96.0f);
  EXPECT_NEAR(test::ReadAt<float>(c.data, 24), 4.0f / len + 0.5f, 1e-5f);
  EXPECT_NEAR(test::ReadAt<float>(c.data, 28), -96.0f / len + 0.5f, 1e-5f);
  bool stage1 = false;
  for (const gfx::Call* t : Log().Find("SetTexture")) stage1 = stage1 || (t->args[0] == 1 && t->args[1] != 0);
  EXPECT_TRUE(stage1);

  // The fourth mode has no second pass.
  grid_.set_material_mode(kMaterialFourth);
  EXPECT_TRUE(DrawOnce(e).empty());
}

// ---------------------------------------------------------------- trees, large meshes, services

TEST_F(MeshInstanceTest, TreesAreQueuedAsOneRecordTheyDrawThemselves) {
  test::FakeEntity* tree = Spawn(Load(LitModel()), {0, 0, 100});
  tree->view.tree = true;
  DrawOnce(tree);
  ASSERT_EQ(BillboardCount(), 1);
  const Billboard& b = BillboardRecords()[0];
  EXPECT_EQ(b.customDrawer, static_cast<BillboardDrawer*>(tree));
  EXPECT_EQ(b.mesh, nullptr);
  EXPECT_EQ(b.FaceMode(), static_cast<uint32_t>(kFacesBothSides));
  EXPECT_EQ(b.Alpha(), LookupTables().fogTable[51]);  // 200 units: trunc(200 x 0.256)
  EXPECT_FLOAT_EQ(b.distance, 40000.0f);
  EXPECT_FLOAT_EQ(b.world.m[3][2], 100.0f);
  EXPECT_EQ(Log().Count("DrawIndexedPrimitiveVB"), 0u);
}

TEST_F(MeshInstanceTest, AMeshLargerThanTheRingStillDraws) {
  MeshFileSpec big;
  for (int i = 0; i < 2100; ++i) {
    big.vertices.push_back({{static_cast<float>(i % 50), 0, static_cast<float>(i / 50)}, 0, 0, {0, 1, 0}});
  }
  for (uint32_t i = 0; i + 2 < 2100; i += 3) {
    MeshFace f;
    f.index[0] = i, f.index[1] = i + 1, f.index[2] = i + 2;
    big.faces.push_back(f);
    big.groups.push_back(0);
  }
  big.material = SimpleMaterial("tex_a");
  test::FakeEntity* e = Spawn(OneNode(big));
  ClearLog();
  e->Draw();
  EXPECT_EQ(Log().Count("DrawIndexedPrimitiveVB"), 0u);
  const gfx::Call* call = Log().Last("DrawIndexedPrimitive");
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->indices.size(), 2100u);
  EXPECT_EQ(call->data.size(), 2100u * 28u);
}

TEST_F(MeshInstanceTest, TheCachesServeAModelByItsFolderAndName) {
  ModelBuilder b = LitModel();
  ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), b.Files("data\\units\\svc", "model.ani")));
  ConstAnim* anim = ConstAnim::get_mission("data\\units\\svc", "model.ani");
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(ConstAnim::get_mission("DATA\\units\\SVC", "MODEL.ani"), anim);
  EXPECT_EQ(ConstAnim::find_permanent("data\\units\\svc", "model.ani"), nullptr);
  EXPECT_EQ(anim->node_count(), 3);
  EXPECT_EQ(anim->node_type(1), kNodeEmpty);
  EXPECT_EQ(anim->frame_matrix_index(0, 5), -1);
  EXPECT_NE(ConstMesh::get_mission("data\\units\\svc", "base.msh"), nullptr);
}

TEST_F(MeshInstanceTest, StoppingAnEmitterByItsIdStopsItInTheRegistry) {
  const datakit::SampleModel sample = datakit::BoxVehicleModel();
  ConstAnim* vehicle = Load(sample.files, sample.folder, sample.aniName);
  const ParticleParams* exhaust = vehicle->node_particles(vehicle->find_node("_exhaust"));
  ASSERT_NE(exhaust, nullptr);
  ResetParticleSystem();
  const int id = CreateParticleEmitter(0.0f, exhaust);
  ASSERT_GT(id, 0);
  StopParticleEmitter(id);
  UpdateParticleEmitters(0.1f);  // a stopped emitter without particles is gone
  EXPECT_FALSE(ParticleEmitterExists(id));
  StopParticleEmitter(id + 2);  // an unknown id is ignored
  ResetParticleSystem();
}

TEST_F(MeshInstanceTest, AModelChangedBehindTheInstanceIsRebound) {
  test::FakeEntity* e = Spawn(Load(LitModel()));
  ConstAnim* other = OneNode(CoarseFirst());
  e->view.model = other;
  const auto draws = DrawOnce(e);
  EXPECT_EQ(e->instance->anim(), other);
  EXPECT_EQ(e->instance->entry_count(), 1u + 8u);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].vertices.size(), 8u);
}

}  // namespace
}  // namespace kvz
