// The program's renderer on the recording graphics back end: its driver list is the device
// layer's enumeration, its device is made as the renderer makes one, and its frames clear the
// screen only when the clear colour's alpha part is 0.
#include "ui/screens/game_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <SDL.h>

#include "platform/gfx/backend.h"
#include "platform/gfx/device.h"
#include "platform/window/window.h"
#include "render/render_device.h"

namespace kvz {
namespace {

namespace gfx = platform::gfx;

class GameRendererTest : public ::testing::Test {
 protected:
  // The window's GL driver stays loaded for the rest of the process, as the GL back end keeps it
  // once it has made a device: Mesa's driver loses memory when it is unloaded, which the leak
  // check of the sanitizer build counts where no GL test ran before these in the process.
  static void SetUpTestSuite() {
    static const bool kept = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && SDL_GL_LoadLibrary(nullptr) == 0;
    (void)kept;
  }
  void SetUp() override {
    backend_ = gfx::CreateRecordingBackend();
    gfx::SetCurrentBackend(backend_);
    ASSERT_TRUE(window_.Create(platform::WindowDesc{}));
    renderer_.crInit(&window_, 0);
    backend_->Calls().Clear();
  }
  void TearDown() override {
    renderer_.Reset();
    screens_.Reset();
    window_.Destroy();
    gfx::ResetCurrentBackend();
    platform::Pump().Reset();
  }

  bool MakeDevice(bool windowed) {
    const CrDriverList& drivers = renderer_.crGetDriverList();
    if (drivers.empty() || drivers[0].devices.empty()) return false;
    renderer_.crSelectDevice(&drivers[0], &drivers[0].devices[0]);
    return renderer_.crCreateDevice(640, 480, 16, 16, 0, 60, windowed) == 0 && renderer_.HasDevice();
  }

  std::shared_ptr<gfx::Backend> backend_;
  platform::Window window_;
  RenderDevice renderer_;
  GameScreens screens_;
};

TEST_F(GameRendererTest, TheDriverListIsTheDeviceLayersEnumeration) {
  const CrDriverList& drivers = renderer_.crGetDriverList();
  ASSERT_EQ(drivers.size(), 1u);
  EXPECT_EQ(drivers[0].name, "Display 1");
  EXPECT_EQ(drivers[0].description, "primary display");
  ASSERT_EQ(drivers[0].devices.size(), 1u);
  const CrDeviceInfo& device = drivers[0].devices[0];
  EXPECT_EQ(device.name, "OpenGL 3.3 core");
  ASSERT_EQ(device.zBufferFormats.size(), 3u);  // in the renderer's order: the last reported first
  EXPECT_EQ(device.zBufferFormats[0].zBufferBitDepth, 24u);
  EXPECT_EQ(device.zBufferFormats[0].stencilBitDepth, 8u);
  EXPECT_EQ(device.zBufferFormats[2].zBufferBitDepth, 16u);
  auto vga = std::find_if(device.modes.begin(), device.modes.end(),
                          [](const CrDisplayMode& m) { return m.width == 640 && m.height == 480; });
  ASSERT_NE(vga, device.modes.end());
  // Each size once; its depths and rates in the order the renderer prepends them.
  EXPECT_EQ(vga->bitDepths, std::vector<uint32_t>({32, 16}));
  EXPECT_EQ(std::count_if(device.modes.begin(), device.modes.end(),
                          [](const CrDisplayMode& m) { return m.width == 640 && m.height == 480; }),
            1);
  EXPECT_TRUE(SupportsBumpMapping(device.desc));

  // The list the tests of start-up use is the same.
  const CrDriverList standard = StandardDriverList();
  ASSERT_EQ(standard.size(), 1u);
  EXPECT_EQ(standard[0].devices[0].modes.size(), device.modes.size());
  EXPECT_EQ(standard[0].devices[0].modes[0].bitDepths, device.modes[0].bitDepths);
  EXPECT_EQ(standard[0].devices[0].modes[0].refreshRates, device.modes[0].refreshRates);
}

TEST_F(GameRendererTest, AWindowedDeviceClearsAndShowsItsFrames) {
  ASSERT_TRUE(MakeDevice(true));
  EXPECT_EQ(renderer_.ScreenWidth(), 640);
  EXPECT_TRUE(renderer_.crIsWindowed());
  int w = 0, h = 0;
  window_.GetClientSize(w, h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_TRUE(window_.IsVisible());

  backend_->Calls().Clear();
  renderer_.crSetClearColor(0x00102030);
  screens_.DrawGameFrame();
  const gfx::Call* clear = backend_->Calls().Last("Clear");
  ASSERT_NE(clear, nullptr);
  ASSERT_EQ(clear->args.size(), 4u);  // count, flags, colour, stencil
  EXPECT_EQ(clear->args[2] & 0xFFFFFFu, 0x102030u);
  EXPECT_EQ(backend_->Calls().Count("Blt"), 1u);

  // A colour with alpha (a mission frame) keeps the picture: only depth is cleared, still shown.
  backend_->Calls().Clear();
  renderer_.crSetClearColor(0xFFFFFFFF);
  screens_.DrawGameFrame();
  ASSERT_EQ(backend_->Calls().Count("Clear"), 1u);
  EXPECT_EQ(backend_->Calls().Last("Clear")->args[1], gfx::kClearZBuffer);
  EXPECT_EQ(backend_->Calls().Count("Blt"), 1u);

  // The menu screens clear to black whatever the colour was.
  backend_->Calls().Clear();
  screens_.DrawMainMenuFrame();
  ASSERT_EQ(backend_->Calls().Count("Clear"), 1u);
  EXPECT_EQ(backend_->Calls().Last("Clear")->args[2], 0u);
  EXPECT_EQ(backend_->Calls().Count("Blt"), 1u);

  renderer_.crShutdown();
  EXPECT_FALSE(renderer_.HasDevice());
  backend_->Calls().Clear();
  screens_.DrawMainMenuFrame();
  EXPECT_TRUE(backend_->Calls().calls().empty());
}

TEST_F(GameRendererTest, AFullScreenDeviceFlips) {
  ASSERT_TRUE(MakeDevice(false));
  EXPECT_FALSE(renderer_.crIsWindowed());
  backend_->Calls().Clear();
  screens_.DrawLoadingFrame();
  EXPECT_EQ(backend_->Calls().Count("Flip"), 1u);
}

TEST_F(GameRendererTest, ARefusedDeviceLeavesNone) {
  backend_->InjectFailure(gfx::FailureRule{"CreateDevice", gfx::kErrGeneric, 0, -1, nullptr});
  EXPECT_FALSE(MakeDevice(true));
  EXPECT_FALSE(renderer_.HasDevice());
  // Without a selected device nothing is made.
  RenderDevice fresh;
  fresh.crInit(&window_, 0);
  EXPECT_LT(fresh.crCreateDevice(640, 480, 16, 16, 0, 0, true), 0);
}

TEST_F(GameRendererTest, ALostDeviceIsRestoredBeforeTheNextFrame) {
  ASSERT_TRUE(MakeDevice(true));
  backend_->SetDeviceLost(true);
  screens_.DrawMainMenuFrame();
  EXPECT_TRUE(renderer_.deviceLost);
  backend_->Calls().Clear();
  screens_.DrawMainMenuFrame();  // the display is still away: nothing is drawn
  EXPECT_EQ(backend_->Calls().Count("Blt"), 0u);
  backend_->SetDeviceLost(false);
  screens_.DrawMainMenuFrame();
  EXPECT_FALSE(renderer_.deviceLost);
  EXPECT_EQ(backend_->Calls().Count("Blt"), 1u);
}

}  // namespace
}  // namespace kvz
