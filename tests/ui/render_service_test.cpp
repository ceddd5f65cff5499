// The renderer service the application shell talks to, served by the renderer core: its flags
// are the context's own, start-up graphics load the built-in fonts, frames go through the frame
// bracket, and mesh materials find their textures in the texture table.
#include <gtest/gtest.h>

#include <vector>

#include "datakit/model_writer.h"
#include "datakit/tga_writer.h"
#include "render/const_mesh.h"
#include "render/render_device.h"
#include "render/renderer.h"
#include "render/renderer_fixture.h"
#include "ui/screens/game_renderer.h"

namespace kvz {
namespace {

using test::RendererTest;

class RenderServiceTest : public RendererTest {
 protected:
  void TearDown() override {
    service_.Reset();
    screens_.Reset();
    SetMeshTextureSource(nullptr);
    RendererTest::TearDown();
  }
  bool MakeDevice() {
    const CrDriverList& drivers = service_.crGetDriverList();
    if (drivers.empty()) return false;
    service_.crSelectDevice(&drivers[0], &drivers[0].devices[0]);
    return service_.crCreateDevice(320, 200, 32, 24, 8, 0, true) == 0 && service_.HasDevice();
  }
  RenderDevice service_;
  GameScreens screens_;
};

TEST_F(RenderServiceTest, FlagsAreTheContextsOwn) {
  UseBackend();
  ASSERT_EQ(service_.crInit(nullptr, 0), 0);
  ASSERT_TRUE(MakeDevice());
  EXPECT_EQ(service_.ScreenWidth(), 320);
  EXPECT_EQ(service_.SelectedDevice(), Cr().selectedDevice);
  service_.crTextureDepth = 16;
  EXPECT_EQ(Cr().crTextureDepth, 16);
  service_.textureSizeShift = 2;
  EXPECT_EQ(Cr().crTextureScaleShift, 2);
  Renderer().textureSizeShift = -1;  // the installed renderer shares them
  EXPECT_EQ(service_.textureSizeShift, -1);

  // Start-up marks the device lost: the first frame restores the surfaces and shows.
  service_.deviceLost = true;
  ClearLog();
  screens_.DrawMainMenuFrame();
  EXPECT_EQ(Log().Count("RestoreAllSurfaces"), 1u);
  EXPECT_FALSE(service_.deviceLost);
  EXPECT_EQ(Log().Count("Blt"), 1u);
  // Deactivated: no frames until the device is marked lost again.
  service_.frameOk = false;
  screens_.DrawMainMenuFrame();
  EXPECT_EQ(Log().Count("Blt"), 1u);
  service_.deviceLost = true;
  screens_.DrawMainMenuFrame();
  EXPECT_EQ(Log().Count("Blt"), 2u);
  EXPECT_TRUE(service_.frameOk);
}

TEST_F(RenderServiceTest, GraphInitLoadsTheBuiltInFonts) {
  datakit::TgaFileSpec spec = datakit::GreyTga(128, 128);
  ASSERT_TRUE(datakit::WriteTga(dir_.path(), "data\\layout\\font10.tga", spec, std::vector<uint8_t>(128 * 128, 9)));
  UseBackend();
  ASSERT_EQ(service_.crInit(nullptr, 0), 0);
  ASSERT_TRUE(MakeDevice());
  service_.crTextureDepth = 32;
  EXPECT_EQ(screens_.GraphInit(), 0);  // whatever is missing
  EXPECT_EQ(Cr().font.texture[0], -1);
  EXPECT_GE(Cr().font.texture[1], 0);
  EXPECT_EQ(Cr().font.texture[2], -1);
  EXPECT_EQ(service_.crTGet("data\\layout\\font10", "", 1), Cr().font.texture[1]);
  EXPECT_EQ(service_.crTReleaseGroup(-1), 1);
}

TEST_F(RenderServiceTest, MeshMaterialsUseTheTextureTable) {
  datakit::TgaFileSpec spec;
  spec.width = 4;
  spec.height = 4;
  spec.bitsPerPixel = 24;
  ASSERT_TRUE(datakit::WriteTga(dir_.path(), "data\\units\\common\\hull.tga", spec, std::vector<uint8_t>(48, 7)));
  const datakit::MeshFileSpec mesh =
      datakit::QuadMesh(0, 0, 1, 1, 0, datakit::SimpleMaterial("hull"));
  dir_.Write("data/units/tank/tank.msh", datakit::MakeMeshFile(mesh));
  UseBackend();
  ASSERT_EQ(service_.crInit(nullptr, 0), 0);
  ASSERT_TRUE(MakeDevice());
  service_.crTextureDepth = 32;
  // The mesh's base texture comes from the table, found in the units' common folder.
  const ConstMesh* tank = ConstMesh::get_mission("data\\units\\tank", "tank.msh");
  ASSERT_NE(tank, nullptr);
  const int t = tank->material().texture[kMeshBaseTexture];
  ASSERT_GE(t, 0);
  EXPECT_EQ(crTFind("data\\units\\common", "hull"), t);
  EXPECT_EQ(crTGetTexture(t)->group, kMeshMissionTextureGroup);
  ConstMesh::release_mission();
}

}  // namespace
}  // namespace kvz
