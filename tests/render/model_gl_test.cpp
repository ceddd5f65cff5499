// A lit, textured model drawn offscreen on the OpenGL back end through its mesh instance and the
// stand-in grid's ring, read back through the renderer's own lock: the sample vehicle seen from
// above by day and by night, and the demo's tank, ship and aircraft, each shown by the parts a
// player knows it by. The pictures are left in the test output folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/packed_file_system.h"
#include "datakit/aircraft_models.h"
#include "datakit/gun_models.h"
#include "datakit/model_writer.h"
#include "platform/gfx/backend.h"
#include "platform/sys.h"
#include "render/const_anim.h"
#include "render/const_mesh.h"
#include "render/render_device.h"
#include "render/env_light.h"
#include "render/gl_device_fixture.h"
#include "render/math_tables.h"
#include "render/mesh_instance.h"
#include "render/renderer.h"
#include "render/transparent_meshes.h"
#include "support/flat_grid.h"
#include "support/temp_dir.h"
#include "support/tga_dump.h"

namespace kvz {
namespace {

using namespace platform::gfx;

constexpr ArgbColor kBackground = 0x00203040u;

// One entity standing at the origin, unturned, with its instance.
class OneEntity final : public DrawnObject {
 public:
  explicit OneEntity(ConstAnim* model) {
    view_.model = model;
    instance_.bind(this, view_);
  }
  MeshInstance& Instance() { return instance_; }
  void Draw() { instance_.draw(view_); }

 private:
  MeshEntityView view_;
  MeshInstance instance_;
};

class ModelGl : public ::testing::Test {
 protected:
  explicit ModelGl(int width = 128, int height = 128) : kW(width), kH(height) {}

  void SetUp() override {
    crResetContext();
    ResetLookupTables();
    FileSystem().UnmountAll();
    std::string error;
    backend_ = test::CreateGlDevice(kW, kH, error);
    if (!backend_) GTEST_SKIP() << "no OpenGL 3.3 core context can be made here: " << error;
    SetMeshTextureSource(&TextureTableSource());
    ResetEnvironmentLight();
    ResetMeshDrawing();
    platform::SRand(1);
    ASSERT_TRUE(grid_.CreateRings());
    SetRunningGrid(&grid_);
  }
  void TearDown() override {
    entity_.reset();
    ResetMeshDrawing();
    SetRunningGrid(nullptr);
    grid_.DestroyRings();
    SetMeshTextureSource(nullptr);
    ConstAnim::release(ConstAnim::kMission);
    ConstMesh::release(ConstMesh::kMission);
    ResetEnvironmentLight();
    crResetContext();
    ResetCurrentBackend();
    FileSystem().UnmountAll();
  }

  // The model written, loaded as a mission loads it and standing at the origin.
  void Load(const datakit::SampleModel& sample) {
    ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), sample.files));
    ConstAnim* model = ConstAnim::get_mission(sample.folder.c_str(), sample.aniName.c_str());
    ASSERT_NE(model, nullptr);
    model_ = model;
    entity_ = std::make_unique<OneEntity>(model);
  }

  // The model at the origin seen from `eye` (by default from above the vehicle's front), in the
  // opaque entity pass's states.
  std::vector<uint32_t> Draw(const std::string& name, float gameTime, const Vector3& eye = {0, 22, -26},
                             const Vector3& target = {0, 2, 1}) {
    GetEnvironmentLight().Update(gameTime);
    entity_->Instance().request_relight(-1, 0);
    crSetClearColor(kBackground);
    EXPECT_EQ(crBeginFrame(), 0);
    crMatrixMode(kCrSlotView);
    crLoadIdentity();
    EXPECT_EQ(crLookAt(eye, target, {0, 1, 0}), 0);
    view_ = crGetMatrix();
    crMatrixMode(kCrSlotProjection);
    crLoadIdentity();
    crPerspective(0.9f, -1.0f, 1.0f, 500.0f);
    projection_ = crGetMatrix();
    crUpdateCamera();
    crSetRenderMode(CR_MODE_OPAQUE);
    SetCachedRenderState(kRsZEnable, 1);
    SetCachedRenderState(kRsZWriteEnable, 1);
    SetCachedRenderState(kRsCullMode, kCullCW);
    SetCachedRenderState(kRsFogEnable, 0);
    crSetTextureAddress(kTAddressWrap, kTAddressWrap, 0);
    MeshDrawing().MeshSecondPass = 0;
    entity_->Draw();
    EXPECT_EQ(crEndFrame(1), 0);
    std::vector<uint32_t> px = test::ReadBackBuffer(kW, kH);
    test::DumpTga("model_" + name, kW, kH, px);
    return px;
  }

  // The pixel a point of the model's space reaches under the last Draw's camera.
  bool ScreenPoint(const Vector3& p, int& x, int& y) const {
    Matrix4 both;
    Matrix4::Multiply(view_, projection_, both);
    Vector3 clip;
    float w = 0.0f;
    Matrix4::TransformPointW(both, p, clip, w);
    if (w <= 0.0f) return false;
    x = static_cast<int>((clip.x / w + 1.0f) * 0.5f * static_cast<float>(kW));
    y = static_cast<int>((1.0f - clip.y / w) * 0.5f * static_cast<float>(kH));
    return x >= 0 && x < kW && y >= 0 && y < kH;
  }

  const int kW;
  const int kH;
  test::TempDir dir_;
  test::ScopedChdir cd_{dir_.path()};
  ConstAnim* model_ = nullptr;
  Matrix4 view_;
  Matrix4 projection_;
  std::shared_ptr<Backend> backend_;
  test::FlatGrid grid_;
  std::unique_ptr<OneEntity> entity_;
};

uint32_t Brightness(uint32_t argb) { return ArgbRed(argb) + ArgbGreen(argb) + ArgbBlue(argb); }

TEST_F(ModelGl, TheSampleVehicleIsLitAndTextured) {
  ASSERT_NO_FATAL_FAILURE(Load(datakit::BoxVehicleModel()));
  ASSERT_GE(model_->node_mesh(model_->find_node("body"))->material().texture[kMeshBaseTexture], 0);

  const auto noon = Draw("vehicle_noon", 3000.0f);
  const auto night = Draw("vehicle_night", 9600.0f);

  // The corners show the background; the middle the vehicle.
  const uint32_t background = kBackground | 0xFF000000u;
  EXPECT_EQ(noon[0], background);
  EXPECT_EQ(noon[static_cast<size_t>(kW) * kH - 1], background);
  const size_t centre = static_cast<size_t>(kH / 2) * kW + kW / 2;
  EXPECT_NE(noon[centre], background);

  // Every covered pixel (the roofs face the sun, the fronts lean towards it) is brighter by day
  // than by night, and the texture's check pattern shows as more than one colour.
  int covered = 0, brighter = 0;
  std::set<uint32_t> colours;
  for (size_t i = 0; i < noon.size(); ++i) {
    if (noon[i] == background) continue;
    ++covered;
    colours.insert(noon[i]);
    if (Brightness(noon[i]) > Brightness(night[i])) ++brighter;
  }
  EXPECT_GT(covered, kW * kH / 20);
  EXPECT_EQ(brighter, covered);
  EXPECT_GE(colours.size(), 2u);
}

// The demo's units as the game draws them, each from where its shape shows: every part a player
// knows the unit by is a mesh node of its model, and the tip of each part that stands out of the
// rest (the barrel's muzzle beyond the hull's front, the bow, the top of the mast, the wing tips,
// the top of the fin) reaches the screen, while the background shows a little beyond it.
class DemoUnitGl : public ModelGl {
 protected:
  DemoUnitGl() : ModelGl(256, 192) {}
};

TEST_F(DemoUnitGl, TheTankShipAndAircraftShowTheirParts) {
  struct Tip {
    const char* part;   // the mesh node the tip belongs to
    Vector3 at;         // the tip, in the model's space
    Vector3 beyond;     // a point just outside the model past it
  };
  struct Case {
    const char* name;
    datakit::SampleModel model;
    std::vector<const char*> parts;
    Vector3 eye;
    Vector3 target;
    std::vector<Tip> tips;
  };
  const Case cases[] = {
      {"tank",
       *datakit::GunClassModel("data\\units\\nashorn", "UnitNashorn"),
       {"body", "tracks", "tower", "barrel"},
       {-14, 16, -24},
       {1, 3, 0},
       {{"barrel", {9.7f, 4.55f, 1}, {12.5f, 4.55f, 1}}, {"tower", {-1, 5.9f, 0}, {-1, 9, 0}}}},
      {"ship",
       *datakit::GunClassModel("data\\units\\alligator", "UnitAlligator"),
       {"hull", "superstructure"},
       {-30, 26, -38},
       {0, 4, 0},
       {{"hull", {13.6f, 3, 0}, {17, 3, 0}}, {"superstructure", {-4, 11.8f, 0}, {-4, 15, 0}}}},
      {"aircraft",
       datakit::CruxModel("data\\units\\crux"),
       {"fuselage", "wings"},
       {-18, 20, -24},
       {-1, 1.5f, 0},
       {{"wings", {-4.4f, 1.25f, 9.8f}, {-4.4f, 1.25f, 12.5f}},
        {"wings", {-4.4f, 1.25f, -9.8f}, {-4.4f, 1.25f, -12.5f}},
        {"fuselage", {7.6f, 1.35f, 0}, {11.5f, 1.3f, 0}},
        {"fuselage", {-8.9f, 5.8f, 0}, {-8.9f, 8.5f, 0}}}},
  };
  const uint32_t background = kBackground | 0xFF000000u;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Load(c.model));
    for (const char* part : c.parts) {
      const int node = model_->find_node(part);
      ASSERT_GE(node, 0) << part;
      ASSERT_NE(model_->node_mesh(node), nullptr) << part;
      // A shaped part, not a box of 12 triangles.
      EXPECT_GT(model_->node_mesh(node)->face_count(), 12) << part;
    }
    const std::vector<uint32_t> px = Draw(std::string("demo_") + c.name, 3000.0f, c.eye, c.target);
    for (const Tip& tip : c.tips) {
      int x = 0, y = 0;
      ASSERT_TRUE(ScreenPoint(tip.at, x, y)) << tip.part;
      EXPECT_NE(px[static_cast<size_t>(y) * kW + static_cast<size_t>(x)], background)
          << tip.part << " at " << x << "," << y;
      ASSERT_TRUE(ScreenPoint(tip.beyond, x, y)) << tip.part;
      EXPECT_EQ(px[static_cast<size_t>(y) * kW + static_cast<size_t>(x)], background)
          << "beyond " << tip.part << " at " << x << "," << y;
    }
    entity_.reset();
  }
}

}  // namespace
}  // namespace kvz
