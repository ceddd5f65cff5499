// What the model drawing tests share: a renderer on the recording back end with the stand-in
// grid's rings running, the day light at its defaults, fake entities that are plain drawn objects
// handing their views to their instances, models written with the datakit and loaded into the
// caches, and readers of the recorded vertices.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "datakit/model_writer.h"
#include "datakit/tga_writer.h"
#include "platform/sys.h"
#include "render/chunk_file.h"
#include "render/const_anim.h"
#include "render/const_mesh.h"
#include "render/drawn_object.h"
#include "render/render_device.h"
#include "render/env_light.h"
#include "render/math_tables.h"
#include "render/mesh_instance.h"
#include "render/transparent_meshes.h"
#include "renderer_fixture.h"
#include "support/flat_grid.h"

namespace kvz::test {

// An entity as the drawing sees it: its view, the instance it keeps (bound and freed as the
// entity framework does) and the sorted records it drew itself.
struct FakeEntity : DrawnObject, BillboardDrawer {
  FakeEntity() { view.recordDrawer = this; }
  ~FakeEntity() { Detach(); }

  DrawnObject* AsDrawnObject() { return this; }
  void Attach() {
    Detach();
    instance = new MeshInstance;
    instance->bind(AsDrawnObject(), view);
  }
  void Detach() {
    delete instance;
    instance = nullptr;
  }
  void Draw() { instance->draw(view); }

  void DrawRecord(const Billboard&) override {
    customDraws.push_back(crGetMatrix());
    customCull.push_back(Cr().renderStates[gfx::kRsCullMode]);
  }

  MeshEntityView view;
  MeshInstance* instance = nullptr;
  std::vector<Matrix4> customDraws;  // the world matrix current at each of its own draws
  std::vector<uint32_t> customCull;  // and the culling then
};

// A vertex of the position, diffuse, specular, one-texture format of the world's rings.
struct LitVertex {
  Vector3 position;
  ArgbColor diffuse = 0;
  ArgbColor specular = 0;
  float u = 0;
  float v = 0;
};

// One recorded draw: its vertices (as far as the layout has the fields) and its indices.
struct RecordedDraw {
  std::string method;
  std::vector<LitVertex> vertices;
  std::vector<uint16_t> indices;
};

class ModelTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    ReleaseModels();
    ResetEnvironmentLight();
    ResetMeshDrawing();
    ResetBillboardPool();
    platform::SRand(1);
    StartRenderer(320, 240);
    // The program's renderer service, through which the models' emitters load their frames.
    InstallRenderer(&ProgramRenderDevice());
    SetMeshTextureSource(&TextureTableSource());
    ASSERT_TRUE(grid_.CreateRings());
    SetRunningGrid(&grid_);
    crInitFogTable(1.0f);
    crSetFogEnd(1000.0f);
    LookFrom({0, 0, -100}, {0, 0, 0});
  }
  void TearDown() override {
    entities_.clear();
    ResetMeshDrawing();
    ResetBillboardPool();
    SetRunningGrid(nullptr);
    grid_.DestroyRings();
    SetMeshTextureSource(nullptr);
    InstallRenderer(nullptr);
    ReleaseModels();
    ResetEnvironmentLight();
    RendererTest::TearDown();
  }
  static void ReleaseModels() {
    ConstAnim::release(ConstAnim::kMission);
    ConstAnim::release(ConstAnim::kPermanent);
    ConstMesh::release(ConstMesh::kMission);
    ConstMesh::release(ConstMesh::kPermanent);
  }

  // The view matrix and the eye of the frame.
  static void LookFrom(const Vector3& eye, const Vector3& target) {
    crMatrixMode(kCrSlotView);
    crLoadIdentity();
    ASSERT_EQ(crLookAt(eye, target, {0, 1, 0}), 0);
    crMatrixMode(kCrSlotProjection);
    crLoadIdentity();
    crPerspective(1.0f, -1.0f, 1.0f, 2000.0f);
    crUpdateCamera();
    crMatrixMode(kCrSlotWorld);
  }

  // Writes a model's files into the working folder and loads it into the mission cache.
  ConstAnim* Load(const datakit::GameFiles& files, const std::string& folder, const std::string& ani) {
    EXPECT_TRUE(datakit::WriteGameFiles(dir_.path(), files));
    ConstAnim* anim = ConstAnim::get_mission(folder.c_str(), ani.c_str());
    EXPECT_NE(anim, nullptr);
    return anim;
  }
  ConstAnim* Load(const datakit::ModelBuilder& builder, const std::string& folder = "data\\units\\test") {
    return Load(builder.Files(folder, "model.ani"), folder, "model.ani");
  }

  // A new fake entity with the model, at a place, with a mesh instance attached.
  FakeEntity* Spawn(ConstAnim* model, const Vector3& position = {}) {
    entities_.push_back(std::make_unique<FakeEntity>());
    FakeEntity* e = entities_.back().get();
    e->view.model = model;
    e->view.position = position;
    e->Attach();
    return e;
  }

  // The recorded draws of the given methods, decoded in the world ring's vertex format.
  std::vector<RecordedDraw> Draws(const std::string& method = "DrawIndexedPrimitiveVB") {
    std::vector<RecordedDraw> out;
    for (const gfx::Call* c : Log().Find(method)) {
      RecordedDraw d;
      d.method = method;
      constexpr size_t kStride = 28;
      for (size_t o = 0; o + kStride <= c->data.size(); o += kStride) {
        LitVertex v;
        v.position = ReadAt<Vector3>(c->data, o);
        v.diffuse = ReadAt<uint32_t>(c->data, o + 12);
        v.specular = ReadAt<uint32_t>(c->data, o + 16);
        v.u = ReadAt<float>(c->data, o + 20);
        v.v = ReadAt<float>(c->data, o + 24);
        d.vertices.push_back(v);
      }
      d.indices = c->indices;
      out.push_back(std::move(d));
    }
    return out;
  }

  // A picture in the working folder for a material to name.
  void Picture(const std::string& folder, const std::string& name) {
    datakit::TgaFileSpec spec;
    spec.width = 8;
    spec.height = 8;
    ASSERT_TRUE(datakit::WriteTga(dir_.path(), folder + "\\" + name + ".tga", spec, datakit::TgaTestPattern(8, 8, 3)));
  }
  // A mesh read from its file image (not cached), with its folder for its textures.
  static std::unique_ptr<ConstMesh> MeshOf(const datakit::MeshFileSpec& spec, const char* folder = "data\\units\\t") {
    const std::string bytes = datakit::MakeMeshFile(spec);
    ChunkFileReader reader(bytes.data(), bytes.size());
    return std::make_unique<ConstMesh>(reader, folder, "mesh.msh", ConstMesh::kMission);
  }

  FlatGrid grid_;
  std::vector<std::unique_ptr<FakeEntity>> entities_;
};

// A one-node mesh made in the test: a quad of two triangles (four vertices) facing +y, with
// normals +y and the given material. Wound as the game's models are: counter-clockwise on the
// screen seen from above, (x, z) = (-s, -s) -> (s, s) -> (-s, s) and (-s, -s) -> (s, -s) ->
// (s, s).
inline datakit::MeshFileSpec FlatQuad(const MeshMaterial& material, float size = 4.0f) {
  datakit::MeshFileSpec s;
  s.vertices = {{{-size, 0, -size}, 0, 0, {0, 1, 0}},
                {{-size, 0, size}, 0, 1, {0, 1, 0}},
                {{size, 0, size}, 1, 1, {0, 1, 0}},
                {{size, 0, -size}, 1, 0, {0, 1, 0}}};
  MeshFace a, b;
  a.index[0] = 0, a.index[1] = 2, a.index[2] = 1;
  b.index[0] = 0, b.index[1] = 3, b.index[2] = 2;
  s.faces = {a, b};
  s.groups = {0, 0};
  s.material = material;
  return s;
}

}  // namespace kvz::test
