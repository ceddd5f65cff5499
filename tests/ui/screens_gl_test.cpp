// The credits, loading and start-up screens drawn offscreen on the OpenGL back end and read
// back: the scene lit behind them, the text where it belongs. Each frame is left in
// test-output/ for people to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/packed_file_system.h"
#include "base/text_database.h"
#include "datakit/datakit.h"
#include "datakit/font_writer.h"
#include "datakit/model_writer.h"
#include "datakit/text_writer.h"
#include "datakit/tga_writer.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "platform/sys.h"
#include "render/const_anim.h"
#include "render/const_mesh.h"
#include "render/font.h"
#include "render/gl_device_fixture.h"
#include "render/renderer.h"
#include "screens_fixture.h"
#include "support/demo_folder.h"
#include "support/null_sound.h"
#include "support/temp_dir.h"
#include "support/tga_dump.h"
#include "ui/screens/screens.h"
#include "ui/ui_services.h"

namespace kvz {
namespace {

constexpr int kScreensW = 320, kScreensH = 240;

uint32_t Rgb(const std::vector<uint32_t>& px, int x, int y) {
  return px[static_cast<size_t>(y) * kScreensW + static_cast<size_t>(x)] & 0xFFFFFFu;
}

int Brightest(const std::vector<uint32_t>& px, int x0, int y0, int x1, int y1) {
  int best = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const uint32_t c = Rgb(px, x, y);
      best = std::max(best, static_cast<int>(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)));
    }
  }
  return best;
}

class ScreensGl : public test::GlDeviceTest<kScreensW, kScreensH> {
 protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    if (!backend_) return;
    // The demo's face when Debian's DejaVu is installed, else the fixed-width one.
    datakit::FontFace face = datakit::FixedWidthFace(32, 224, 16, 8);
    const std::string dejaVu = datakit::DejaVuFontFile("DejaVuSans-Bold.ttf");
    if (!dejaVu.empty()) datakit::RasteriseFace(dejaVu, 14, 32, 224, face);
    world_.Start(dir_.path(), face);
  }
  void TearDown() override {
    if (backend_) world_.Stop();
    GlDeviceTest::TearDown();
  }

  void At(uint32_t ms) { world_.At(ms); }

  // An orange block seen from the front at height y, lit from the camera's side; a growing bar
  // reaches from a sliver in the first frame to its full length in the last.
  ConstAnim* BlockScene(const std::string& name, int frames, bool growingBar, float y = 0.0f) {
    const std::string folder = "data\\layout\\" + name;
    datakit::ModelBuilder b = datakit::LayoutSceneBuilder(frames, {0, 1, -8}, {0, 0, 0}, {2, 4, -6});
    MeshMaterial material = datakit::SimpleMaterial("block");
    material.ambient = 0xFF303030u;
    material.diffuse = 0xFFC0C0C0u;
    const int block = b.AddMesh("block", datakit::kLayoutRoot,
                                datakit::BoxMesh({0, -1, -1}, {4, 1, 1}, material), datakit::TranslationMatrix(-2, y, 0));
    if (growingBar) {
      for (int f = 0; f < frames; ++f) {
        const float share = std::max(0.01f, static_cast<float>(f) / static_cast<float>(frames - 1));
        b.SetKey(block, f, datakit::ScaleMatrix(share, 1, 1, {-2, y, 0}));
      }
    }
    EXPECT_TRUE(datakit::WriteGameFiles(dir_.path(), b.Files(folder, name + ".ani")));
    EXPECT_TRUE(datakit::WriteGameFiles(dir_.path(), {datakit::CheckTexture(folder, "block", 255, 160, 40)}));
    return ConstAnim::get_permanent(folder.c_str(), (name + ".ani").c_str());
  }

  test::TempDir dir_;
  test::ScopedChdir cd_{dir_.path()};
  test::ScreenWorld world_;
};

TEST_F(ScreensGl, CreditsScrollOverTheMenuScene) {
  GetGameState().layoutScenes[kMenuScene] = BlockScene("mainmenu", 70, false);
  ASSERT_NE(GetGameState().layoutScenes[kMenuScene], nullptr);
  const std::vector<std::string> lines = {"KORVANE", "", "Credits", "Engine developers", "", "Thank you for playing"};
  ASSERT_TRUE(datakit::WriteGameFile(dir_.path(), "data\\texts\\credits.e", datakit::CreditsText(lines)));
  At(1000);
  StartCredits();
  DrawCreditsFrame();  // loads the text; the scroll starts now
  At(1000 + 4000);     // 192 pixels up: the first line at y 48
  DrawCreditsFrame();
  const std::vector<uint32_t> px = test::ReadBackBuffer(kScreensW, kScreensH);
  test::DumpTga("screens_credits", kScreensW, kScreensH, px);
  // The lit block in the middle, black above it; the first line white at y 48..63.
  EXPECT_GT(Brightest(px, 100, 100, 220, 140), 200);
  EXPECT_EQ(Rgb(px, 5, 5), 0x000000u);
  EXPECT_GE(Brightest(px, 0, 48, kScreensW, 64), 3 * 250);
  EXPECT_LT(Brightest(px, 0, 20, kScreensW, 44), 3 * 60);  // above the first line only its shadow's dark
}

TEST_F(ScreensGl, LoadingScreenShowsProgressAndLabel) {
  GetGameState().layoutScenes[kLoadingBackScene] = BlockScene("loading_b", 10, false, 2.0f);
  GetGameState().layoutScenes[kLoadingFrontScene] = BlockScene("loading_f", 11, true, -2.0f);
  ASSERT_NE(GetGameState().layoutScenes[kLoadingFrontScene], nullptr);
  SetLoadingProgress(0.5f, "Loading the map");
  DrawLoadingFrame();
  const std::vector<uint32_t> half = test::ReadBackBuffer(kScreensW, kScreensH);
  test::DumpTga("screens_loading", kScreensW, kScreensH, half);
  // The label's colour 0xBB88BB88 at (10, 7); its alpha blends it over black.
  EXPECT_GT(Brightest(half, 10, 7, 150, 25), 3 * 60);
  // The block behind above the middle, the bar in front below it reaching half way.
  EXPECT_GT(Brightest(half, 100, 60, 220, 100), 200);
  GetLoadingProgress().value = 1.0f;
  DrawLoadingFrame();
  const std::vector<uint32_t> full = test::ReadBackBuffer(kScreensW, kScreensH);
  int litHalf = 0, litFull = 0;
  for (int x = 0; x < kScreensW; ++x) {
    litHalf += Rgb(half, x, 165) != 0;
    litFull += Rgb(full, x, 165) != 0;
  }
  EXPECT_GT(litHalf, 20);
  EXPECT_NEAR(litFull, 2 * litHalf, 6);
}

// The demo's own loading screen as a mission load shows it half way: the ring of blocks behind,
// the bar in its frame below, and the step's text from the demo's texts in the top left corner.
// (A whole-program run cannot take this picture: a load runs between two steps of an input
// script.)
TEST_F(ScreensGl, TheDemosLoadingScreenShowsItsBarAndStepHalfWay) {
  ASSERT_EQ(test::MakeDemoFolder(dir_.path()), 0);
  ASSERT_EQ(FileSystem().Mount("data\\system.fs", 0), PackedFileSystem::kMountOk);
  ASSERT_EQ(Texts().LoadFile("data\\texts\\mission.eng"), 1);
  GetGameState().layoutScenes[kLoadingBackScene] = ConstAnim::get_permanent("data\\layout\\loading", "loading_b.ani");
  GetGameState().layoutScenes[kLoadingFrontScene] = ConstAnim::get_permanent("data\\layout\\loading", "loading_f.ani");
  ASSERT_NE(GetGameState().layoutScenes[kLoadingBackScene], nullptr);
  ASSERT_NE(GetGameState().layoutScenes[kLoadingFrontScene], nullptr);
  const std::string step = Texts().Get("i_ld_world");
  ASSERT_EQ(step, "Building the world");
  std::vector<uint32_t> empty, half;
  for (const float value : {0.0f, 0.5f}) {
    SetLoadingProgress(value, step.c_str());
    DrawLoadingFrame();
    (value > 0.0f ? half : empty) = test::ReadBackBuffer(kScreensW, kScreensH);
  }
  test::DumpTga("demo_loading_screen", kScreensW, kScreensH, half);
  // The step's text lit in the top left corner.
  EXPECT_GT(Brightest(half, 10, 7, 150, 25), 3 * 60);
  // The bar: what the half-way frame lights beyond the empty one lies in the lower part of the
  // screen, from its left end to about the middle.
  int barLeft = kScreensW, barRight = -1, barPixels = 0;
  for (int y = kScreensH / 2; y < kScreensH; ++y) {
    for (int x = 0; x < kScreensW; ++x) {
      if (Rgb(half, x, y) == Rgb(empty, x, y)) continue;
      ++barPixels;
      barLeft = std::min(barLeft, x);
      barRight = std::max(barRight, x);
    }
  }
  EXPECT_GT(barPixels, 100);
  EXPECT_LT(barLeft, kScreensW / 4);
  EXPECT_GT(barRight, kScreensW / 2 - kScreensW / 8);
  EXPECT_LT(barRight, kScreensW / 2 + kScreensW / 8);
}

TEST_F(ScreensGl, StartUpLogoAndPrecachingLine) {
  datakit::TgaFileSpec spec;
  spec.width = 64;
  spec.height = 64;
  spec.bitsPerPixel = 24;
  for (const char* name : {"tessmoor", "ulmbrook", "kvz_1", "kvz_2"}) {
    std::vector<uint8_t> pixels(64 * 64 * 3, 0);
    for (size_t i = 0; i < pixels.size(); i += 3) pixels[i + 2] = name[0] == 't' ? 200 : 40;  // red publisher
    ASSERT_TRUE(datakit::WriteTga(dir_.path(), std::string("data\\textures\\startup\\") + name + ".tga", spec, pixels));
  }
  Texts().Set("i_precaching", "Preparing");
  At(0);
  StartLogoSequence();
  At(500);
  DrawPrecacheScreen(0.42f);
  const std::vector<uint32_t> px = test::ReadBackBuffer(kScreensW, kScreensH);
  test::DumpTga("screens_startup", kScreensW, kScreensH, px);
  // The publisher's logo in the middle, the line below it.
  EXPECT_EQ((Rgb(px, kScreensW / 2, kScreensH / 2) >> 16) & 0xFF, 200u);
  EXPECT_EQ(Rgb(px, 10, kScreensH / 2), 0x000000u);
  EXPECT_GE(Brightest(px, 0, kScreensH - 32, kScreensW, kScreensH - 16), 3 * 250);
}

}  // namespace
}  // namespace kvz
