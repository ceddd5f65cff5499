// The demo's main menu drawn offscreen on the OpenGL back end, clicked through to the sound
// options, and left in test-output/ for people to look at: the main page, the sound page and the
// game page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/packed_file_system.h"
#include "base/text_database.h"
#include "datakit/datakit.h"
#include "datakit/demo_menu.h"
#include "datakit/font_writer.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "platform/sys.h"
#include "render/font.h"
#include "render/gl_device_fixture.h"
#include "render/renderer.h"
#include "render/tga_image.h"
#include "support/null_sound.h"
#include "support/temp_dir.h"
#include "ui/main_menu.h"
#include "ui/menu_callbacks.h"
#include "ui/menu_slider.h"
#include "ui/screens/screen_state.h"
#include "ui/screens/screens.h"
#include "ui/ui_gl_frame.h"
#include "ui/ui_gl_fixture.h"
#include "ui/window_manager.h"

namespace kvz {
namespace {

// The program's offscreen window size, so the clicks are those of the whole-program run.
constexpr int kMenuW = 640, kMenuH = 480;

class MainMenuGl : public test::UiGlTest {
 protected:
  void SetUp() override {
    StartGl(kMenuW, kMenuH);
    if (IsSkipped()) return;
    ResetMainMenu();
    ResetMenuCallbackState();
    for (const auto& f : datakit::DemoMenuFiles()) ASSERT_TRUE(datakit::WriteGameFile(dir_.path(), f.path, f.bytes));
    ASSERT_TRUE(datakit::WriteGameFile(dir_.path(), "data\\layout\\font33.tga",
                                       datakit::MakeBuiltInFontPicture(2, test::GlTestFace("DejaVuSans.ttf", 28))));
    ASSERT_EQ(crLoadFontTexture(2, "data\\layout\\font33"), 0);
    LoadUiFonts(10);
    if (HasFatalFailure()) return;
    Texts().LoadFile("data\\texts\\menu.eng");
    platform::CreateDirectories("save\\config");
  }
  void TearDown() override {
    ResetMainMenu();
    UiGlTest::TearDown();
  }

  // One frame of the windows, read back and left as a picture.
  std::vector<uint32_t> Frame(const std::string& name) { return test::DrawWindowsFrame(name, kMenuW, kMenuH); }
  void Click(int x, int y) {
    WindowManager& wm = GetWindowManager();
    wm.OnPointerMove(x, y);
    wm.DispatchButton(0, 1);
    wm.DispatchButton(0, 0);
  }
  static int Lit(const std::vector<uint32_t>& px, int x0, int y0, int x1, int y1) {
    return test::LitPixels(px, kMenuW, x0, y0, x1, y1);
  }
};

TEST_F(MainMenuGl, TheMainPageAndTheSoundOptions) {
  ShowMainMenu();
  ASSERT_NE(GetMainMenu().page, nullptr);
  const std::vector<uint32_t> main = Frame("menu_main_page");
  // The links stand in a column on the left, the version label in the bottom right corner.
  EXPECT_GT(Lit(main, 37, 140, 224, 340), 200);
  EXPECT_GT(Lit(main, 520, 440, 632, 479), 20);
  EXPECT_EQ(Lit(main, 0, 0, 100, 100), 0);

  // The options link, then the sound link; a click on the effects slider's track.
  Click(130, 250);
  Click(300, 265);
  const std::vector<uint32_t> sound = Frame("menu_sound_options");
  EXPECT_NE(main, sound);
  // The panel covers the page's place, below the title logo.
  EXPECT_GT(Lit(sound, 140, 220, 500, 460), 75000);
  Click(388, 262);
  auto* page = dynamic_cast<MenuPage*>(GetWindowManager().WindowAtIndex(0));
  ASSERT_NE(page, nullptr);
  MenuSlider* effects = nullptr;
  for (int i = 0; i < page->GetChildCount() && !effects; ++i) effects = dynamic_cast<MenuSlider*>(page->GetChild(i));
  ASSERT_NE(effects, nullptr);
  EXPECT_FLOAT_EQ(effects->Value(), 50.0f);

  // A screenshot holds the picture the right way up.
  ASSERT_EQ(SaveScreenshot(), 0);
  TgaImage image;
  ASSERT_EQ(image.Load("sshot0000.tga"), 0);
  TgaInfo info;
  ASSERT_EQ(image.GetInfo(info), 0);
  const std::vector<uint32_t> shown = test::ReadBackBuffer(kMenuW, kMenuH);
  for (int y : {120, 150, 300}) {
    const uint8_t* p = info.pixels + (static_cast<size_t>(y) * kMenuW + 300) * 3;
    EXPECT_EQ(MakeArgb(0xFF, p[2], p[1], p[0]), shown[static_cast<size_t>(y) * kMenuW + 300]) << y;
  }
}

// The game page's camera options: as the menu is built, a click on a unit leaves the camera
// where it is (no close-up following the unit, the centring left to a double click); the page
// shows both options beside their captions (a picture of it), and a click on "Follow a unit"
// turns the close-up on, kept in its option file for the next start.
TEST_F(MainMenuGl, TheGamePagesCameraOptionsKeepTheOverview) {
  GameOptions& options = GetGameOptions();
  options.strategicCamera = true;
  options.centreOnSelection = false;
  ShowMainMenu();
  ASSERT_NE(GetMainMenu().page, nullptr);
  EXPECT_FALSE(options.strategicCamera);
  EXPECT_TRUE(options.centreOnSelection);
  // Options, then Game.
  Click(130, 250);
  Click(300, 300);
  const std::vector<uint32_t> page = Frame("menu_game_options");
  // The two captions (left) and their choices (right) lie on the panel below the voices' row.
  EXPECT_GT(Lit(page, 140, 340, 280, 400), 150);
  EXPECT_GT(Lit(page, 290, 340, 500, 400), 150);
  Click(330, 372);
  EXPECT_TRUE(options.strategicCamera);
  EXPECT_TRUE(options.centreOnSelection);
  // The menu keeps the choice when it goes; built again, it starts with it.
  ResetMainMenu();
  std::string saved;
  ASSERT_TRUE(platform::ReadWholeFile("save\\config\\camera_follow", saved));
  EXPECT_EQ(saved.substr(0, saved.find_first_of("\r\n")), "opt_on");
  options.strategicCamera = false;
  ShowMainMenu();
  EXPECT_TRUE(options.strategicCamera);
  EXPECT_TRUE(options.centreOnSelection);
  options.strategicCamera = true;
  options.centreOnSelection = false;
}

// The campaign page says in light text on its dark panel what a click and Play do: the hint's
// lines above Play hold many bright pixels (drawn under the panel, as a picture of the page
// itself may be, they were a dim blue).
TEST_F(MainMenuGl, TheCampaignPagesHintIsLightOnTheDarkPanel) {
  ShowMainMenu();
  ASSERT_NE(GetMainMenu().page, nullptr);
  Click(130, 155);
  const std::vector<uint32_t> page = Frame("menu_campaign_page");
  int bright = 0;
  for (int y = 340; y < 375; ++y) {
    for (int x = 180; x < 460; ++x) {
      const uint32_t c = page[static_cast<size_t>(y) * kMenuW + static_cast<size_t>(x)];
      bright += ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) > 3 * 150;
    }
  }
  EXPECT_GT(bright, 300);
}

// Each options page shows its captions (light grey, 0xa0b0c0) on its dark panel at the left of
// its choices: the captions of the display page, drawn under the panel, were dim and cut.
TEST_F(MainMenuGl, EveryOptionsPageShowsItsCaptionsOnThePanel) {
  ShowMainMenu();
  ASSERT_NE(GetMainMenu().page, nullptr);
  Click(130, 250);
  struct Page {
    const char* name;
    int linkY;
  };
  for (const Page& p : {Page{"menu_sound_options", 265}, Page{"menu_game_options", 300},
                        Page{"menu_display_options", 340}}) {
    SCOPED_TRACE(p.name);
    Click(300, p.linkY);
    const std::vector<uint32_t> page = Frame(p.name);
    // Right of the panel's light frame (to x 145), left of the choices (from x 288).
    int bright = 0;
    for (int y = 245; y < 380; ++y) {
      for (int x = 150; x < 285; ++x) {
        const uint32_t c = page[static_cast<size_t>(y) * kMenuW + static_cast<size_t>(x)];
        bright += ((c >> 16) & 0xFF) > 120 && ((c >> 8) & 0xFF) > 130 && (c & 0xFF) > 140;
      }
    }
    EXPECT_GT(bright, 300);
    Click(318, 444);  // Back
  }
}

// The main menu's light bars as they reach the screen: four bars of the full height, 30, 50, 40
// and 70 pixels wide, running at 30, 50, 70 and -40 pixels a second across two screen widths,
// blended as source times the destination colour plus the destination times the source colour in
// 0xff00a000, so that a bar doubles the picture's green times 0xa0 / 0xff and takes its red and
// blue away: the bright green bands over the menu's scene are these bars, drawn as they are meant
// to be. Ten seconds in, over an even grey, the bars' left edges are -20, 180, 380 and 560 (the
// first cut at the screen's left edge); the picture is left in test-output/.
TEST_F(MainMenuGl, TheMenuBarsDoubleTheGreenOfThePictureUnderThem) {
  uint32_t tick = 10000;
  platform::SetTickCountSource([&tick] { return tick; });
  GetFrameState().UpdateFrameClocks();
  crSetClearColor(0x00000000u);
  ASSERT_EQ(crBeginFrame(), 0);
  crSetRenderMode(CR_MODE_ALPHA);
  SetCachedRenderState(platform::gfx::kRsZEnable, 0);
  const float xs[4] = {-0.5f, kMenuW - 0.5f, kMenuW - 0.5f, -0.5f};
  const float ys[4] = {-0.5f, -0.5f, kMenuH - 0.5f, kMenuH - 0.5f};
  DrawScreenQuad(xs, ys, 0xff808080u, -1);
  DrawMenuBars();
  ASSERT_EQ(crEndFrame(1), 0);
  const std::vector<uint32_t> px = test::ReadBackBuffer(kMenuW, kMenuH);
  test::DumpTga("menu_bars", kMenuW, kMenuH, px);
  platform::SetTickCountSource({});
  // 0x80 x 2 x 0xa0 / 0xff = 160.6 in the bars; the grey elsewhere.
  const struct {
    int x0, x1;
  } bars[] = {{0, 10}, {180, 230}, {380, 420}, {560, 630}};
  auto inBar = [&bars](int x) {
    for (const auto& b : bars) {
      if (x >= b.x0 && x < b.x1) return true;
    }
    return false;
  };
  int wrong = 0;
  for (int y : {0, 100, 240, 479}) {
    for (int x = 0; x < kMenuW; ++x) {
      const uint32_t c = px[static_cast<size_t>(y) * kMenuW + static_cast<size_t>(x)];
      const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      const bool ok = inBar(x) ? (r == 0 && b == 0 && g >= 159 && g <= 162) : (r == 0x80 && g == 0x80 && b == 0x80);
      if (!ok && wrong++ < 8) ADD_FAILURE() << "(" << x << ", " << y << "): " << r << " " << g << " " << b;
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace kvz
