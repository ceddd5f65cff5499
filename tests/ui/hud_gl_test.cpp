// The HUD of the demo's harkon skin drawn offscreen on the OpenGL back end and left in
// test-output/ for people to look at: the bottom bar with its counters and running turn timer,
// the compass and the forecast panel, the edge lists and the chat window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/packed_file_system.h"
#include "datakit/datakit.h"
#include "datakit/hud_writer.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "render/gl_device_fixture.h"
#include "render/renderer.h"
#include "support/temp_dir.h"
#include "ui/bottom_bar.h"
#include "ui/chat_window.h"
#include "ui/hud_layout.h"
#include "ui/hud_setup.h"
#include "ui/interface_services.h"
#include "ui/hud_windows.h"
#include "ui/icon_button.h"
#include "ui/ui_gl_frame.h"
#include "ui/window_manager.h"

namespace kvz {
namespace {

constexpr int kW = 800, kH = 600;

class HudGl : public ::testing::Test {
 protected:
  void SetUp() override {
    crResetContext();
    FileSystem().UnmountAll();
    ResetGameState();
    std::string error;
    backend_ = test::CreateGlDevice(kW, kH, error);
    if (!backend_) GTEST_SKIP() << "no OpenGL 3.3 core context can be made here: " << error;
    ResetWindowManager();
    ResetHudColors();
    ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), datakit::HudSkinFiles("data\\layout\\skins\\harkon", 0xff6a8040u)));
    ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), datakit::HudSharedFiles()));
    GetWindowManager().SetSkinDir("data\\layout\\skins\\harkon");
    GetFrameState().StartGameClock(0.0f);
    GetFrameState().ReadFrameClocks();
  }
  void TearDown() override {
    GetHudPanels() = HudPanels{};
    ResetWindowManager();
    ResetHudColors();
    crResetContext();
    platform::gfx::ResetCurrentBackend();
    FileSystem().UnmountAll();
    ResetGameState();
    ResetFrameState();
  }

  std::vector<uint32_t> Frame(const std::string& name) { return test::DrawWindowsFrame(name, kW, kH); }
  static int Lit(const std::vector<uint32_t>& px, int x0, int y0, int x1, int y1) {
    return test::LitPixels(px, kW, x0, y0, x1, y1);
  }

  test::TempDir dir_;
  test::ScopedChdir cd_{dir_.path()};
  std::shared_ptr<platform::gfx::Backend> backend_;
};

TEST_F(HudGl, TheBottomBarCompassAndForecast) {
  Interface().OpenHudWindow(HudWindow::kBottomBar, HudRect{});
  BottomBar* bar = GetHudPanels().bottomBar;
  ASSERT_NE(bar, nullptr);
  for (int i = 0; i < 6; ++i) {
    auto* counter = new ResourceCounter();
    bar->AddCounter(counter);
    counter->SetValue(100 * (i + 1), false);
  }
  bar->GetTurnTimer()->Start(187);
  bar->GetTurnTimer()->SetActive(true);
  bar->Show(true);
  const std::vector<uint32_t> barOnly = Frame("hud_bottom_bar");
  // The bar lies along the bottom of the screen and nothing stands at the top.
  EXPECT_GT(Lit(barOnly, 0, kH - 32, kW, kH), kW * 8);
  EXPECT_EQ(Lit(barOnly, 0, 0, kW, 100), 0);

  CreateCompass();
  ToggleForecastPanel(1);
  const std::vector<uint32_t> all = Frame("hud_compass_forecast");
  // The compass in the top right corner, the forecast in the middle.
  EXPECT_GT(Lit(all, kW - 128, 0, kW, 128), 1000);
  EXPECT_GT(Lit(all, kW / 2 - 100, kH / 2 - 60, kW / 2 + 100, kH / 2 + 60), 10000);

  // The mission's edge lists and chat window: the lists draw nothing while they offer no unit
  // (their strips let the pointer through to the map), the chat window, once shown, its input
  // line across the bottom above the bar, right of x 256.
  ToggleForecastPanel(0);
  CreateMissionHudWindows();
  HudPanels& hud = GetHudPanels();
  for (EdgeUnitList* list : hud.edgeLists) ASSERT_NE(list, nullptr);
  ASSERT_NE(hud.chatWindow, nullptr);
  const std::vector<uint32_t> hidden = Frame("hud_edge_lists_chat_hidden");
  EXPECT_EQ(Lit(hidden, 256, kH - 76, kW, kH - 38), Lit(barOnly, 256, kH - 76, kW, kH - 38));
  hud.chatWindow->Show(true);
  const std::vector<uint32_t> chat = Frame("hud_chat_window");
  EXPECT_GT(Lit(chat, 256, kH - 76, kW, kH - 38), Lit(barOnly, 256, kH - 76, kW, kH - 38) + 5000);
  EXPECT_EQ(Lit(chat, 0, kH - 76, 256, kH - 38), Lit(barOnly, 0, kH - 76, 256, kH - 38));
}

}  // namespace
}  // namespace kvz
