// The demo's main menu drawn offscreen on the OpenGL back end, clicked through to the sound
// options, and left in test-output/ for people to look at: the main page and the sound page.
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
#include "ui/ui_gl_frame.h"
#include "ui/window_manager.h"

namespace kvz {
namespace {

// The program's offscreen window size, so the clicks are those of the whole-program run.
constexpr int kW = 640, kH = 480;

// DejaVu where it is installed (as the demo has it), else the fixed-width face.
datakit::FontFace Face(const char* file, int em) {
  datakit::FontFace face;
  const std::string path = datakit::DejaVuFontFile(file);
  if (!path.empty() && datakit::RasteriseFace(path, em, 32, 224, face, nullptr)) return face;
  return datakit::FixedWidthFace(32, 224, em + em / 4, em * 3 / 4);
}

class MainMenuGl : public ::testing::Test {
 protected:
  void SetUp() override {
    crResetContext();
    FileSystem().UnmountAll();
    ResetGameState();
    ResetTexts();
    std::string error;
    backend_ = test::CreateGlDevice(kW, kH, error);
    if (!backend_) GTEST_SKIP() << "no OpenGL 3.3 core context can be made here: " << error;
    InstallSound(&sound_);
    ResetWindowManager();
    ResetMainMenu();
    ResetMenuCallbackState();
    for (const auto& f : datakit::DemoMenuFiles()) ASSERT_TRUE(datakit::WriteGameFile(dir_.path(), f.path, f.bytes));
    ASSERT_TRUE(datakit::WriteGameFile(dir_.path(), "data\\layout\\font33.tga",
                                       datakit::MakeBuiltInFontPicture(2, Face("DejaVuSans.ttf", 28))));
    ASSERT_EQ(crLoadFontTexture(2, "data\\layout\\font33"), 0);
    crInitFontTables();
    ResetFonts();
    ASSERT_EQ(FontInit(), 0);
    for (const auto& [name, file, em] : {std::tuple{"menufont", "DejaVuSans-Bold.ttf", 16},
                                         std::tuple{"normal", "DejaVuSans.ttf", 10}}) {
      for (const auto& f : datakit::FontGameFiles("data\\layout\\fonts", name, Face(file, em), false)) {
        ASSERT_TRUE(datakit::WriteGameFile(dir_.path(), f.path, f.bytes));
      }
    }
    ASSERT_EQ(FontLoad(kFontSlotMenu, "data\\layout\\fonts", "menufont", 5, 256), 0);
    ASSERT_EQ(FontLoad(kFontSlotNormal, "data\\layout\\fonts", "normal", 5, 256), 0);
    Texts().LoadFile("data\\texts\\menu.eng");
    platform::CreateDirectories("save\\config");
  }
  void TearDown() override {
    ResetMainMenu();
    ResetWindowManager();
    ResetFonts();
    InstallSound(nullptr);
    crResetContext();
    platform::gfx::ResetCurrentBackend();
    FileSystem().UnmountAll();
    ResetTexts();
    ResetGameState();
  }

  // One frame of the windows, read back and left as a picture.
  std::vector<uint32_t> Frame(const std::string& name) { return test::DrawWindowsFrame(name, kW, kH); }
  void Click(int x, int y) {
    WindowManager& wm = GetWindowManager();
    wm.OnPointerMove(x, y);
    wm.DispatchButton(0, 1);
    wm.DispatchButton(0, 0);
  }
  static int Lit(const std::vector<uint32_t>& px, int x0, int y0, int x1, int y1) {
    return test::LitPixels(px, kW, x0, y0, x1, y1);
  }

  test::TempDir dir_;
  test::ScopedChdir cd_{dir_.path()};
  std::shared_ptr<platform::gfx::Backend> backend_;
  test::NullSound sound_;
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
  Click(300, 150);
  const std::vector<uint32_t> sound = Frame("menu_sound_options");
  EXPECT_NE(main, sound);
  // The panel covers the page's place.
  EXPECT_GT(Lit(sound, 140, 100, 500, 380), 90000);
  Click(388, 148);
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
  const std::vector<uint32_t> shown = test::ReadBackBuffer(kW, kH);
  for (int y : {120, 150, 300}) {
    const uint8_t* p = info.pixels + (static_cast<size_t>(y) * kW + 300) * 3;
    EXPECT_EQ(MakeArgb(0xFF, p[2], p[1], p[0]), shown[static_cast<size_t>(y) * kW + 300]) << y;
  }
}

}  // namespace
}  // namespace kvz
