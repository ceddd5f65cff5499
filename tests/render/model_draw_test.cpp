// Immediate model drawing on the recording back end: flat shading per face from the sun with the
// light tables, the distance fade, culling by mirroring, parts named "logo" left out, and models
// coloured vertex by vertex by the caller.
#include "render/model_draw.h"

#include <gtest/gtest.h>

#include "model_fixture.h"

namespace kvz {
namespace {

using datakit::ModelBuilder;
using datakit::RotationMatrix;
using datakit::ScaleMatrix;
using datakit::SimpleMaterial;

constexpr float kDrawPi = 3.14159265f;

Matrix4 DrawIdentity() {
  Matrix4 m;
  return Matrix4::SetIdentity(m);
}

// A filed sorted batch's vertices in position, diffuse, one-texture form.
struct SortedVertex {
  Vector3 position;
  ArgbColor diffuse;
};
std::vector<SortedVertex> SortedVertices(const CrSortedBatch& b) {
  std::vector<SortedVertex> out;
  const CrContext& c = Cr();
  for (uint32_t i = 0; i < b.vertexCount; ++i) {
    const uint8_t* p = c.arena.data() + b.dataOffset + i * 24u;
    SortedVertex v;
    std::memcpy(&v.position, p, 12);
    std::memcpy(&v.diffuse, p + 12, 4);
    out.push_back(v);
  }
  return out;
}

class ModelDrawTest : public test::ModelTest {
 protected:
  void SetUp() override {
    test::ModelTest::SetUp();
    GetEnvironmentLight().Update(3000.0f);  // noon
    crResetSortedBatches();
  }
  ConstAnim* Model(ModelBuilder& b) { return Load(b, "data\\units\\d" + std::to_string(folders_++)); }
  int folders_ = 0;
};

TEST_F(ModelDrawTest, FacesAreShadedFromTheSunAndFadedWithDistance) {
  ModelBuilder b;
  const int up = b.AddMesh("up", -1, test::FlatQuad(SimpleMaterial("tex_a")), DrawIdentity());
  b.AddMesh("down", up, test::FlatQuad(SimpleMaterial("tex_a")), RotationMatrix({1, 0, 0}, kDrawPi, {0, 10, 0}));
  ConstAnim* model = Model(b);
  DrawModelFaded(model, 0, {0, 0, 0}, Quaternion(), 255);
  const auto& batches = Cr().sortedBatches;
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0].srcBlend, gfx::kBlendSrcAlpha);
  EXPECT_EQ(batches[0].destBlend, gfx::kBlendInvSrcAlpha);
  EXPECT_EQ(batches[0].primitiveType, gfx::kPtTriangleList);
  EXPECT_EQ(batches[0].fvf, 322u);
  EXPECT_EQ(batches[0].vertexCount, 6u);  // two faces, three corners each
  // Base 128 from the ambient tables; facing the sun 128 + trunc(255 cos 0.125) x 128 / 256 =
  // 254; the fade at distance 100 is fog entry 25 (230).
  const auto lit = SortedVertices(batches[0]);
  for (const auto& v : lit) EXPECT_EQ(v.diffuse, 0xE6FEFEFEu);
  // Turned away from the sun: exactly the base.
  for (const auto& v : SortedVertices(batches[1])) EXPECT_EQ(v.diffuse, 0xE6808080u);
  // The corners in face order.
  EXPECT_FLOAT_EQ(lit[1].position.z, 4.0f);
  EXPECT_FLOAT_EQ(lit[5].position.x, 4.0f);
  EXPECT_FLOAT_EQ(batches[1].world.m[3][1], 10.0f);

  // A lower alpha than the fade wins; alpha 0 draws nothing.
  crResetSortedBatches();
  DrawModelFaded(model, 0, {0, 0, 0}, Quaternion(), 40);
  ASSERT_EQ(Cr().sortedBatches.size(), 2u);
  EXPECT_EQ(ArgbAlpha(SortedVertices(Cr().sortedBatches[0])[0].diffuse), 40u);
  crResetSortedBatches();
  DrawModelFaded(model, 0, {0, 0, 0}, Quaternion(), 0);
  EXPECT_TRUE(Cr().sortedBatches.empty());
}

TEST_F(ModelDrawTest, ABoxIsLitOnTopAndLeftAtItsBaseColourBelow) {
  // A box wound as the game's models are, drawn at noon (the sun at (0, cos 0.125, -sin 0.125)):
  // each face is shaded from the side it shows.
  ModelBuilder b;
  b.AddMesh("box", -1, datakit::BoxMesh({-2, 0, -3}, {2, 5, 3}, SimpleMaterial("tex_a")), DrawIdentity());
  DrawModelFaded(Model(b), 0, {0, 0, 0}, Quaternion(), 255);
  ASSERT_EQ(Cr().sortedBatches.size(), 1u);
  const auto corners = SortedVertices(Cr().sortedBatches[0]);
  ASSERT_EQ(corners.size(), 36u);  // six sides of two faces
  struct Side {
    const char* name;
    int axis;       // 0 x, 1 y, 2 z
    float at;       // the coordinate all three corners share
    uint32_t grey;  // the shade of each channel
  };
  // Base 128; the top 128 + trunc(255 cos 0.125) x 128 / 256 = 254; the side towards -z
  // 128 + trunc(255 sin 0.125) x 128 / 256 = 143; the others turned away or edge-on: the base.
  const Side sides[] = {{"top", 1, 5, 254},   {"bottom", 1, 0, 128}, {"-z", 2, -3, 143},
                        {"+z", 2, 3, 128},    {"-x", 0, -2, 128},    {"+x", 0, 2, 128}};
  auto coordinate = [](const Vector3& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; };
  for (const Side& side : sides) {
    int faces = 0;
    for (size_t face = 0; face < 12; ++face) {
      const SortedVertex* v = &corners[3 * face];
      if (coordinate(v[0].position, side.axis) != side.at || coordinate(v[1].position, side.axis) != side.at ||
          coordinate(v[2].position, side.axis) != side.at) {
        continue;
      }
      ++faces;
      for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(v[c].diffuse, MakeArgb(0xE6, side.grey, side.grey, side.grey)) << side.name << " face " << face;
      }
    }
    EXPECT_EQ(faces, 2) << side.name;
  }
}

TEST_F(ModelDrawTest, ANodeNamedByTwoParentsIsDrawnUnderEach) {
  ModelBuilder b;
  const int root = b.AddEmpty("root", -1, DrawIdentity());
  const int left = b.AddEmpty("left", root, datakit::TranslationMatrix(-10, 0, 0));
  const int right = b.AddEmpty("right", root, datakit::TranslationMatrix(10, 0, 0));
  const int plate = b.AddMesh("plate", left, test::FlatQuad(SimpleMaterial("tex_a")), DrawIdentity());
  const std::string folder = "data\\units\\shared";
  datakit::GameFiles files = b.Files(folder, "model.ani");
  datakit::AnimFileSpec spec = b.Anim();
  spec.nodes[static_cast<size_t>(right)].children.push_back(static_cast<uint32_t>(plate));
  for (datakit::GameFile& f : files) {
    if (f.path == folder + "\\model.ani") f.bytes = datakit::MakeAnimFile(spec);
  }
  DrawModelFaded(Load(files, folder, "model.ani"), 0, {0, 0, 0}, Quaternion(), 255);
  const auto& batches = Cr().sortedBatches;
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_FLOAT_EQ(batches[0].world.m[3][0], -10.0f);
  EXPECT_FLOAT_EQ(batches[1].world.m[3][0], 10.0f);
  EXPECT_EQ(Cr().stackDepth, 0);
}

TEST_F(ModelDrawTest, AModelBeyondTheFarDistanceIsDrawnWithAlphaZero) {
  ModelBuilder b;
  b.AddMesh("part", -1, test::FlatQuad(SimpleMaterial("tex_a")), DrawIdentity());
  DrawModelFaded(Model(b), 0, {0, 0, 5000}, Quaternion(), 255);
  ASSERT_EQ(Cr().sortedBatches.size(), 1u);
  for (const auto& v : SortedVertices(Cr().sortedBatches[0])) EXPECT_EQ(ArgbAlpha(v.diffuse), 0u);
}

TEST_F(ModelDrawTest, LogoPartsAreLeftOut) {
  ModelBuilder b;
  b.AddMesh("LOGO_plate", -1, test::FlatQuad(SimpleMaterial("tex_a")), DrawIdentity());
  ConstAnim* model = Model(b);
  DrawModelFaded(model, 0, {0, 0, 0}, Quaternion(), 255);
  EXPECT_TRUE(Cr().sortedBatches.empty());
  ClearLog();
  crMatrixMode(kCrSlotWorld);
  crLoadIdentity();
  DrawModelVertexColoured(model, 0, {0, 1, 0}, nullptr, nullptr, 0);
  EXPECT_EQ(Log().Count("DrawIndexedPrimitive"), 0u);
  EXPECT_EQ(Cr().stackDepth, 0);
}

TEST_F(ModelDrawTest, MirroredNodesCullTheOtherWay) {
  ModelBuilder b;
  const int root = b.AddMesh("root", -1, test::FlatQuad(SimpleMaterial("tex_a")), DrawIdentity());
  const int mirror = b.AddMesh("mirror", root, test::FlatQuad(SimpleMaterial("tex_a")), ScaleMatrix(-1, 1, 1));
  b.AddMesh("again", mirror, test::FlatQuad(SimpleMaterial("tex_a")), ScaleMatrix(1, 1, -1));
  DrawModelFaded(Model(b), 0, {0, 0, 0}, Quaternion(), 255);
  const auto& batches = Cr().sortedBatches;
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(batches[0].cullMode, gfx::kCullCW);
  EXPECT_EQ(batches[1].cullMode, gfx::kCullCCW);
  EXPECT_EQ(batches[2].cullMode, gfx::kCullCW);
}

// The caller's colours: the vertex's u in red, the light's y in green; a fixed second colour.
void ColourByVertex(const MeshVertex& v, const Vector3& light, void* context, ArgbColor* colour, ArgbColor* second) {
  ++*static_cast<int*>(context);
  *colour = MakeArgb(255, static_cast<uint32_t>(v.u * 200.0f), static_cast<uint32_t>(light.y * 100.0f + 100.0f), 0);
  *second = 0x12345678u;
}

TEST_F(ModelDrawTest, TheCallerColoursEveryVertex) {
  ModelBuilder b;
  const int root = b.AddMesh("root", -1, test::FlatQuad(SimpleMaterial("tex_a")), DrawIdentity());
  b.AddMesh("mirror", root, test::FlatQuad(SimpleMaterial("tex_a")), ScaleMatrix(-1, 1, 1, {0, 0, 0}));
  b.AddMesh("upside", root, test::FlatQuad(SimpleMaterial("tex_a")), RotationMatrix({1, 0, 0}, kDrawPi));
  ConstAnim* model = Model(b);
  crMatrixMode(kCrSlotWorld);
  crLoadIdentity();
  int calls = 0;
  ClearLog();
  DrawModelVertexColoured(model, 0, {0, 5, 0}, &ColourByVertex, &calls, -1);
  EXPECT_EQ(calls, 12);
  const auto draws = Log().Find("DrawIndexedPrimitive");
  ASSERT_EQ(draws.size(), 3u);
  // Position, diffuse, specular, one texture pair: 28 bytes.
  EXPECT_EQ(draws[0]->args[1], 0x1C2u);
  EXPECT_EQ(test::ReadAt<uint32_t>(draws[0]->data, 28 * 2 + 12), MakeArgb(255, 200, 200, 0));
  EXPECT_EQ(test::ReadAt<uint32_t>(draws[0]->data, 16), 0x12345678u);
  // The light in the upside-down node's space points down, normalised.
  EXPECT_EQ(test::ReadAt<uint32_t>(draws[2]->data, 12), MakeArgb(255, 0, 0, 0));
  EXPECT_EQ(draws[0]->indices, (std::vector<uint16_t>{0, 2, 1, 0, 3, 2}));
  EXPECT_EQ(draws[1]->indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(DeviceRenderState(gfx::kRsCullMode), gfx::kCullCW);
  EXPECT_EQ(Cr().boundTexture[0], -1);  // a negative switch draws untextured
}

TEST_F(ModelDrawTest, TexturesWithAlphaAreDrawnAsSeeThroughWhite) {
  datakit::TgaFileSpec spec;
  spec.width = 8;
  spec.height = 8;
  spec.bitsPerPixel = 32;
  spec.alphaBits = 8;
  ASSERT_TRUE(datakit::WriteTga(dir_.path(), "data\\units\\d0\\glass.tga", spec, datakit::TgaTestPattern(8, 8, 4)));
  ModelBuilder b;
  b.AddMesh("pane", -1, test::FlatQuad(SimpleMaterial("glass")), DrawIdentity());
  ConstAnim* model = Model(b);
  const int texture = model->node_mesh(0)->material().texture[kMeshBaseTexture];
  ASSERT_GE(texture, 0);
  const uint32_t kind = crTGetTexture(texture)->Kind();
  ASSERT_TRUE(kind == kCrKindAlpha || kind == kCrKindRgba) << kind;
  crMatrixMode(kCrSlotWorld);
  crLoadIdentity();
  int calls = 0;
  DrawModelVertexColoured(model, 0, {0, 1, 0}, &ColourByVertex, &calls, 0);
  EXPECT_EQ(calls, 0);
  ASSERT_EQ(Cr().sortedBatches.size(), 1u);
  const CrSortedBatch& batch = Cr().sortedBatches[0];
  EXPECT_EQ(batch.texture, texture);
  EXPECT_EQ(batch.cullMode, gfx::kCullNone);
  for (const auto& v : SortedVertices(batch)) EXPECT_EQ(v.diffuse, 0x80FFFFFFu);
}

}  // namespace
}  // namespace kvz
