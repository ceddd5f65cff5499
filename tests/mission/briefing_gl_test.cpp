// Briefing frames drawn offscreen on the OpenGL back end and left in test-output/: a picture
// slot at the top left and a text slot's box anchored to the bottom right corner, over a grey
// picture (briefing_frame.tga), and the demo mission's briefing 3.5 s in, with its title, task
// and map picture (demo_briefing_frame.tga).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "base/packed_file_system.h"
#include "base/text_database.h"
#include "datakit/briefing_writer.h"
#include "datakit/tga_writer.h"
#include "mission/briefing_player.h"
#include "platform/gfx_fixture.h"
#include "render/font.h"
#include "render/gl_device_fixture.h"
#include "render/renderer.h"
#include "sound/sound_services.h"
#include "support/demo_folder.h"
#include "support/null_services.h"
#include "support/null_sound.h"
#include "support/temp_dir.h"
#include "support/tga_dump.h"

namespace kvz {
namespace {

constexpr int kW = 160, kH = 120;

using platform::gfx::test::Near;

// The briefing's services on a W x H offscreen screen, in a folder of the test's own; whatever a
// test mounted, loaded or started is let go.
template <int W, int H>
class BriefingGlOn : public test::GlDeviceTest<W, H> {
 protected:
  void SetUp() override {
    test::GlDeviceTest<W, H>::SetUp();
    if (!this->backend_) return;
    InstallUi(&ui_);
    InstallSound(&sound_);
  }
  void TearDown() override {
    GetBriefingPlayer().Stop();
    GetBriefingPlayer().Clear();
    ResetFonts();
    ResetTexts();
    FileSystem().UnmountAll();
    InstallUi(nullptr);
    InstallSound(nullptr);
    test::GlDeviceTest<W, H>::TearDown();
  }

  test::TempDir dir_;
  test::ScopedChdir cd_{dir_.path()};
  test::NullUi ui_;
  test::NullSound sound_;
};

using BriefingGl = BriefingGlOn<kW, kH>;

TEST_F(BriefingGl, APictureAndATextBoxOverTheScene) {
  // An 8 x 8 picture: red above, blue below.
  datakit::TgaFileSpec spec;
  spec.width = 8;
  spec.height = 8;
  spec.topDown = true;
  std::vector<uint8_t> pixels;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool top = y < 4;
      pixels.insert(pixels.end(), {static_cast<uint8_t>(top ? 0 : 255), 0, static_cast<uint8_t>(top ? 255 : 0)});
    }
  }
  ASSERT_TRUE(datakit::WriteTga(dir_.path(), "data\\briefings\\pictures\\map.tga", spec, pixels));

  datakit::BriefingLine picture;
  picture.type = kBriefPicture;
  picture.x = 20.0f;
  picture.z = 30.0f;
  picture.text = "map";
  // The text from the bottom right corner.
  const std::string file = datakit::BriefingText(
      {picture, datakit::BriefText(1, 20.0f, 20.0f, 4, 0x2060A0u, "Go"), datakit::BriefWait(10.0f)});
  std::vector<BriefingCommand> steps;
  ASSERT_TRUE(ParseBriefing(file, steps));
  BriefingPlayer& player = GetBriefingPlayer();
  player.Clear();
  for (const BriefingCommand& step : steps) player.AddCommand(step);
  player.Start();
  player.Update(0.0f);

  crSetClearColor(0x00404040u);  // alpha 0: the colour buffer is cleared
  ASSERT_EQ(crBeginFrame(), 0);
  crSetRenderMode(CR_MODE_OVERLAY);
  player.Update(0.1f);
  ASSERT_TRUE(player.PictureSlot(0).active);
  ASSERT_TRUE(player.TextSlot(1).active);
  EXPECT_EQ(crEndFrame(1), 0);
  const std::vector<uint32_t> px = test::ReadBackBuffer(kW, kH);
  test::DumpTga("briefing_frame", kW, kH, px);
  auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * kW + static_cast<size_t>(x)] & 0xFFFFFFu; };

  // The picture's 8 x 8 pixels from (20, 30): red above, blue below, the grey around.
  EXPECT_TRUE(Near(at(23, 31), 0xFF0000u, 3)) << std::hex << at(23, 31);
  EXPECT_TRUE(Near(at(23, 36), 0x0000FFu, 3)) << std::hex << at(23, 36);
  EXPECT_TRUE(Near(at(10, 10), 0x404040u, 1)) << std::hex << at(10, 10);
  // The text's box: it reaches up to 4 pixels beyond the text's corner, 20 pixels from the
  // right and the bottom; filled with the slot's colour at half alpha over the grey.
  const int bx = kW - 20 - 2, by = kH - 20 - 2;
  EXPECT_TRUE(Near(at(bx, by), 0x305070u, 4)) << std::hex << at(bx, by);
}

// A game-sized screen for the demo's briefing, which places its slots for one.
constexpr int kGameW = 640, kGameH = 480;

using DemoBriefingGl = BriefingGlOn<kGameW, kGameH>;

// The demo folder's briefing as the demo mission plays it: 3.5 s in, the eased flight to the
// headquarters is over, the fade in is done and the title, the task and the map of the isles
// show; the map lies at the top right, 40 pixels from the edges, with the sea's blue and the
// north isle's green where the picture has them.
TEST_F(DemoBriefingGl, TheDemoMissionsBriefingShowsItsTextsAndMap) {
  ASSERT_EQ(test::MakeDemoFolder(dir_.path() + "/demo"), 0);
  test::ScopedChdir demo(dir_.path() + "/demo");
  FileSystem().UnmountAll();
  ASSERT_EQ(FileSystem().Mount("data\\system.fs", 0), PackedFileSystem::kMountOk);
  ResetTexts();
  LoadTextDatabase();
  FontInit();
  LoadFonts();
  LoadBriefing("data\\scenarios\\demo\\demo");
  BriefingPlayer& player = GetBriefingPlayer();
  ASSERT_GT(player.StepCount(), 0);
  player.Start();
  player.Update(0.0f);
  float t = 0.0f;
  for (int i = 0; i < 34; ++i) player.Update(t += 0.1f);

  crSetClearColor(0x00404040u);
  ASSERT_EQ(crBeginFrame(), 0);
  crSetRenderMode(CR_MODE_OVERLAY);
  player.Update(t += 0.1f);
  EXPECT_TRUE(player.IsRunning());
  EXPECT_TRUE(player.TextSlot(0).active);
  EXPECT_TRUE(player.TextSlot(1).active);
  ASSERT_TRUE(player.PictureSlot(0).active);
  EXPECT_EQ(crEndFrame(1), 0);
  const std::vector<uint32_t> px = test::ReadBackBuffer(kGameW, kGameH);
  test::DumpTga("demo_briefing_frame", kGameW, kGameH, px);
  auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * kGameW + static_cast<size_t>(x)] & 0xFFFFFFu; };
  const int left = kGameW - 40 - 64, top = 40;
  EXPECT_EQ(player.PictureSlot(0).x, left);
  EXPECT_EQ(player.PictureSlot(0).y, top);
  EXPECT_TRUE(Near(at(left + 1, top + 1), 0x1450A0u, 3)) << std::hex << at(left + 1, top + 1);
  EXPECT_TRUE(Near(at(left + 10, top + 12), 0x329628u, 3)) << std::hex << at(left + 10, top + 12);
}

}  // namespace
}  // namespace kvz
