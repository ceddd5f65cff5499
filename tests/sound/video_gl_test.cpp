// The cut-scene player on the OpenGL back end, offscreen: a centred and a stretched frame as the
// display shows them, read back from the back buffer and left in test-output/ as pictures.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/packed_file_system.h"
#include "platform/gfx/backend.h"
#include "render/gl_device_fixture.h"
#include "render/renderer.h"
#include "sound/video_fixture.h"
#include "sound/video_player.h"
#include "support/temp_dir.h"
#include "support/tga_dump.h"

namespace kvz {
namespace {

using test::kQuarterColours;
using test::SameColour;

constexpr int kW = 1024, kH = 768;

class VideoGl : public ::testing::Test {
 protected:
  void SetUp() override {
    crResetContext();
    FileSystem().UnmountAll();
    std::string error;
    backend_ = test::CreateGlDevice(kW, kH, error);
    if (!backend_) GTEST_SKIP() << "no OpenGL 3.3 core context can be made here: " << error;
    VideoInit();
  }
  void TearDown() override {
    VideoShutdown();
    crResetContext();
    platform::gfx::ResetCurrentBackend();
  }

  // Plays the first frame of a quartered video and returns the screen as shown.
  std::vector<uint32_t> Show(const std::string& name, int w, int h, int stretch) {
    const std::string path = test::WriteCutscene(
        dir_, name, datakit::VideoFileSpec{.width = w, .height = h, .frames = 2}, test::QuarterPainter(w, h));
    VideoSetStretch(stretch);
    EXPECT_TRUE(VideoOpen(path.c_str()));
    EXPECT_TRUE(VideoDrawFrame());
    std::vector<uint32_t> px = test::ReadBackBuffer(kW, kH);
    test::DumpTga("video_" + name, kW, kH, px);
    return px;
  }
  static uint32_t At(const std::vector<uint32_t>& px, int x, int y) {
    return px[static_cast<size_t>(y) * kW + static_cast<size_t>(x)] & 0xFFFFFF;
  }

  test::TempDir dir_;
  test::ScopedChdir cd_{dir_.path()};
  std::shared_ptr<platform::gfx::Backend> backend_;
};

TEST_F(VideoGl, ACentredAndAStretchedFrameReachTheScreen) {
  const std::vector<uint32_t> centred = Show("centred", 320, 240, 0);
  // The video at (352, 264) .. (671, 503), the rest black.
  const int cx[2] = {352 + 80, 352 + 240}, cy[2] = {264 + 60, 264 + 180};
  for (int q = 0; q < 4; ++q) {
    EXPECT_TRUE(SameColour(At(centred, cx[q % 2], cy[q / 2]), kQuarterColours[q])) << "quarter " << q;
  }
  EXPECT_TRUE(SameColour(At(centred, 353, 265), kQuarterColours[0]));
  EXPECT_TRUE(SameColour(At(centred, 670, 502), kQuarterColours[3]));
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{351, 300}, {672, 300}, {400, 263}, {400, 504}, {0, 0}}) {
    EXPECT_EQ(At(centred, x, y), 0u) << x << "," << y;
  }

  const std::vector<uint32_t> stretched = Show("stretched", 640, 480, 1);
  const int sx[2] = {kW / 4, 3 * kW / 4}, sy[2] = {kH / 4, 3 * kH / 4};
  for (int q = 0; q < 4; ++q) {
    EXPECT_TRUE(SameColour(At(stretched, sx[q % 2], sy[q / 2]), kQuarterColours[q])) << "quarter " << q;
  }
  EXPECT_TRUE(SameColour(At(stretched, 0, 0), kQuarterColours[0]));
  EXPECT_TRUE(SameColour(At(stretched, kW - 1, kH - 1), kQuarterColours[3]));
}

}  // namespace
}  // namespace kvz
