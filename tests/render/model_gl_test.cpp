// A lit, textured model drawn offscreen on the OpenGL back end through its mesh instance and the
// stand-in grid's ring, read back through the renderer's own lock: the sample vehicle seen from
// above by day and by night. The pictures are left in the test output folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/packed_file_system.h"
#include "datakit/model_writer.h"
#include "platform/gfx/backend.h"
#include "platform/sys.h"
#include "render/const_anim.h"
#include "render/const_mesh.h"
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

constexpr int kW = 128, kH = 128;
constexpr ArgbColor kBackground = 0x00203040u;

int TextureFromTable(const char* folder, const char* name, uint32_t group) { return crTGet(folder, name, group); }

// One entity standing at the origin, unturned, with its instance.
class OneEntity final {
 public:
  explicit OneEntity(ConstAnim* model) {
    view_.model = model;
    instance_.bind(reinterpret_cast<Entity*>(this), view_);
  }
  MeshInstance& Instance() { return instance_; }
  void Draw() { instance_.draw(view_); }

 private:
  MeshEntityView view_;
  MeshInstance instance_;
};

class ModelGl : public ::testing::Test {
 protected:
  void SetUp() override {
    crResetContext();
    ResetLookupTables();
    FileSystem().UnmountAll();
    std::string error;
    backend_ = test::CreateGlDevice(kW, kH, error);
    if (!backend_) GTEST_SKIP() << "no OpenGL 3.3 core context can be made here: " << error;
    SetMeshTextureSource({&TextureFromTable, nullptr});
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
    SetMeshTextureSource({});
    ConstAnim::release(ConstAnim::kMission);
    ConstMesh::release(ConstMesh::kMission);
    ResetEnvironmentLight();
    crResetContext();
    ResetCurrentBackend();
    FileSystem().UnmountAll();
  }

  // The vehicle at the origin seen from above its front, in the opaque entity pass's states.
  std::vector<uint32_t> Draw(const std::string& name, float gameTime) {
    GetEnvironmentLight().Update(gameTime);
    entity_->Instance().request_relight(-1, 0);
    crSetClearColor(kBackground);
    EXPECT_EQ(crBeginFrame(), 0);
    crMatrixMode(kCrSlotView);
    crLoadIdentity();
    EXPECT_EQ(crLookAt({0, 22, -26}, {0, 2, 1}, {0, 1, 0}), 0);
    crMatrixMode(kCrSlotProjection);
    crLoadIdentity();
    crPerspective(0.9f, -1.0f, 1.0f, 500.0f);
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

  test::TempDir dir_;
  test::ScopedChdir cd_{dir_.path()};
  std::shared_ptr<Backend> backend_;
  test::FlatGrid grid_;
  std::unique_ptr<OneEntity> entity_;
};

uint32_t Brightness(uint32_t argb) { return ArgbRed(argb) + ArgbGreen(argb) + ArgbBlue(argb); }

TEST_F(ModelGl, TheSampleVehicleIsLitAndTextured) {
  const datakit::SampleModel sample = datakit::BoxVehicleModel();
  ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), sample.files));
  ConstAnim* model = ConstAnim::get_mission(sample.folder.c_str(), sample.aniName.c_str());
  ASSERT_NE(model, nullptr);
  ASSERT_GE(model->node_mesh(model->find_node("body"))->material().texture[kMeshBaseTexture], 0);
  entity_ = std::make_unique<OneEntity>(model);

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

}  // namespace
}  // namespace kvz
