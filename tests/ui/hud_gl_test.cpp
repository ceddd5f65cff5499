// The HUD of the demo's harkon skin drawn offscreen on the OpenGL back end and left in
// test-output/ for people to look at: the bottom bar with its counters and running turn timer,
// the compass and the forecast panel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/packed_file_system.h"
#include "datakit/datakit.h"
#include "datakit/hud_writer.h"
#include "render/font.h"
#include "datakit/font_writer.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "render/gl_device_fixture.h"
#include "render/renderer.h"
#include "support/temp_dir.h"
#include "ui/bottom_bar.h"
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
    ResetFonts();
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
  // The counters' digits are glyphs of the icon font (slot 2), reached from the counter's font
  // (slot 1).
  ASSERT_EQ(FontInit(), 0);
  ASSERT_TRUE(datakit::WriteGameFile(dir_.path(), "data\\layout\\fonts\\gfx.tga",
                                     datakit::MakeIconFontTga(datakit::DemoIcons())));
  for (const auto& f : datakit::FontGameFiles("data\\layout\\fonts", "normal", datakit::FixedWidthFace(32, 224, 12, 7), true)) {
    ASSERT_TRUE(datakit::WriteGameFile(dir_.path(), f.path, f.bytes));
  }
  ASSERT_EQ(FontLoad(2, "data\\layout\\fonts", "gfx", 5, 256), 0);
  ASSERT_EQ(FontLoad(1, "data\\layout\\fonts", "normal", 5, 256), 0);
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
  // Each counter shows all its digits in white, three for 100 to 600: light pixels after its icon
  // reach past the room of two digits.
  for (int i = 0; i < bar->GetChildCount(); ++i) {
    const auto* counter = dynamic_cast<const ResourceCounter*>(bar->GetChild(i));
    if (counter == nullptr) continue;
    const WidgetRect r = counter->Rect().Moved(bar->Rect().x0, bar->Rect().y0);
    int rightmost = -1;
    for (int y = r.y0; y < r.y1; ++y) {
      for (int x = r.x0 + r.Height() + 2; x < r.x1 + 16; ++x) {
        const uint32_t c = barOnly[static_cast<size_t>(y) * kW + static_cast<size_t>(x)];
        if (((c >> 16) & 0xff) > 200 && ((c >> 8) & 0xff) > 200 && (c & 0xff) > 200) rightmost = std::max(rightmost, x);
      }
    }
    // Glyphs 8 wide at half scale each: the third digit ends at least 2 * 8 + 1 past the first.
    EXPECT_GE(rightmost, r.x0 + r.Height() + 2 + 17) << i;
  }

  CreateCompass();
  ToggleForecastPanel(1);
  const std::vector<uint32_t> all = Frame("hud_compass_forecast");
  // The compass in the top right corner, the forecast in the middle.
  EXPECT_GT(Lit(all, kW - 128, 0, kW, 128), 1000);
  EXPECT_GT(Lit(all, kW / 2 - 100, kH / 2 - 60, kW / 2 + 100, kH / 2 + 60), 10000);
}

// The forecast of a sunny hour followed by clouds, rain and snow: the current weather's picture
// (drawn added to the panel) is the sun, and the three rows show clouds, rain and snow, each
// told by its colours: the sun's orange and yellow, the clouds' light grey, the rain's blue drops,
// the snow's white flakes on a darker cloud.
TEST_F(HudGl, TheForecastShowsAPictureOfEachWeather) {
  GameStateStruct& game = GetGameState();
  game.weatherSchedule.assign(4, WeatherScheduleEntry{});
  for (int i = 0; i < 4; ++i) {
    game.weatherSchedule[static_cast<size_t>(i)].type = i;
    game.weatherSchedule[static_cast<size_t>(i)].startTime = 36.0f * static_cast<float>(i);
  }
  game.weatherForecast = game.weatherSchedule;
  game.scheduleCount = 4;
  ToggleForecastPanel(1);
  const ForecastPanel* panel = GetHudPanels().forecastPanel;
  ASSERT_NE(panel, nullptr);
  const std::vector<uint32_t> px = Frame("hud_forecast_weathers");
  const int x0 = panel->Rect().x0, y0 = panel->Rect().y0;
  // Pixels of a part of the picture for which `is` holds of their red, green and blue.
  const auto count = [&px](int left, int top, int size, auto is) {
    int n = 0;
    for (int y = top; y < top + size; ++y) {
      for (int x = left; x < left + size; ++x) {
        const uint32_t c = px[static_cast<size_t>(y) * kW + static_cast<size_t>(x)];
        n += is(static_cast<int>((c >> 16) & 0xff), static_cast<int>((c >> 8) & 0xff), static_cast<int>(c & 0xff)) ? 1 : 0;
      }
    }
    return n;
  };
  const auto sunny = [](int r, int g, int b) { return r > 200 && g > 120 && b < 120; };
  const auto light = [](int r, int g, int b) { return r > 190 && g > 190 && b > 190; };
  const auto grey = [](int r, int g, int b) { return r > 60 && std::abs(r - g) < 24 && std::abs(g - b) < 24 && r < 190; };
  const auto blue = [](int r, int, int b) { return b > 180 && b > r + 80; };
  EXPECT_GT(count(x0 + 8, y0 + 40, 64, sunny), 400);  // the sun, 64 x 64
  EXPECT_EQ(count(x0 + 8, y0 + 40, 64, blue), 0);
  const int cloudRow = y0 + 104, rainRow = y0 + 136, snowRow = y0 + 168;
  EXPECT_GT(count(x0 + 8, cloudRow, 32, light), 150);
  EXPECT_EQ(count(x0 + 8, cloudRow, 32, sunny), 0);
  EXPECT_GT(count(x0 + 8, rainRow, 32, blue), 15);
  EXPECT_GT(count(x0 + 8, rainRow, 32, grey), 100);
  EXPECT_GT(count(x0 + 8, snowRow, 32, light), 8);
  EXPECT_GT(count(x0 + 8, snowRow, 32, grey), 100);
  EXPECT_EQ(count(x0 + 8, snowRow, 32, blue), 0);
}

}  // namespace
}  // namespace kvz
