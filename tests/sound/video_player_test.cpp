// The cut-scene player on the CPU surfaces with the recording graphics back end: placement
// centred or stretched, the first-frame clear, pacing, the end, skip, a second open, videos too
// large for the off-screen surface or the screen, and the frame shown through the renderer.
#include "sound/video_player.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "render/renderer_fixture.h"
#include "sound/sound_services.h"
#include "sound/video_fixture.h"

namespace kvz {
namespace {

using datakit::VideoFileSpec;
using test::kQuarterColours;
using test::QuarterPainter;
using test::SameColour;
using test::WriteCutscene;

uint32_t At(int x, int y) { return VideoPrimarySurface()->PixelAt(x, y) & 0xFFFFFF; }

class VideoPlayerTest : public test::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    VideoInit();
    SetVideoClock([this] { return now_; });
  }
  void TearDown() override {
    VideoShutdown();
    SetVideoClock(nullptr);
    RendererTest::TearDown();
  }

  std::string Quarters(const std::string& name, int w, int h, int frames = 3, int fps = 10) {
    return WriteCutscene(dir_, name, VideoFileSpec{.width = w, .height = h, .frames = frames, .framesPerSecond = fps},
                         QuarterPainter(w, h));
  }
  // The colour of the video's quarter (0..3) at a point well inside it.
  static void ExpectQuarters(int left, int top, int right, int bottom) {
    const int w = right - left, h = bottom - top;
    const int xs[2] = {left + w / 4, left + 3 * w / 4}, ys[2] = {top + h / 4, top + 3 * h / 4};
    for (int q = 0; q < 4; ++q) {
      EXPECT_TRUE(SameColour(At(xs[q % 2], ys[q / 2]), kQuarterColours[q]))
          << "quarter " << q << " at " << xs[q % 2] << "," << ys[q / 2] << " is " << std::hex << At(xs[q % 2], ys[q / 2]);
    }
  }

  // The four quarters meet at (cx, cy): each colour 24 pixels off the meeting point.
  static void ExpectQuartersMeetAt(int cx, int cy) {
    for (int q = 0; q < 4; ++q) {
      const int x = cx + (q % 2 ? 24 : -24), y = cy + (q / 2 ? 24 : -24);
      EXPECT_TRUE(SameColour(At(x, y), kQuarterColours[q])) << "quarter " << q << " at " << x << "," << y;
    }
  }

  uint32_t now_ = 5000;
};

TEST_F(VideoPlayerTest, UnstretchedVideoLandsCentredAfterOneClear) {
  StartRenderer(1024, 768);
  // A stretched video first covers the whole screen; the next one's first frame clears it.
  VideoSetStretch(1);
  ASSERT_TRUE(VideoOpen(Quarters("cover", 640, 480, 1).c_str()));
  VideoDrawFrame();
  ASSERT_NE(VideoPrimarySurface(), nullptr);
  ASSERT_NE(At(0, 0), 0u);

  VideoSetStretch(0);
  ASSERT_TRUE(VideoOpen(Quarters("small", 320, 240).c_str()));
  EXPECT_TRUE(VideoDrawFrame());
  ExpectQuarters(352, 264, 672, 504);
  EXPECT_TRUE(SameColour(At(352, 264), kQuarterColours[0]));
  EXPECT_TRUE(SameColour(At(671, 503), kQuarterColours[3]));
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{351, 264}, {352, 263}, {672, 503}, {671, 504}, {0, 0},
                                                             {1023, 767}, {100, 600}}) {
    EXPECT_EQ(At(x, y), 0u) << "outside the video at " << x << "," << y;
  }
}

TEST_F(VideoPlayerTest, StretchedVideoFillsTheScreenThroughTheOffscreenSurface) {
  StartRenderer(1024, 768);
  VideoSetStretch(1);
  ASSERT_TRUE(VideoOpen(Quarters("full", 640, 480).c_str()));
  ASSERT_NE(VideoOffscreenSurface(), nullptr);
  EXPECT_EQ(VideoOffscreenSurface()->Width(), kVideoOffscreenWidth);
  EXPECT_EQ(VideoOffscreenSurface()->Height(), kVideoOffscreenHeight);
  EXPECT_TRUE(VideoDrawFrame());
  ExpectQuarters(0, 0, 1024, 768);
  EXPECT_TRUE(SameColour(At(0, 0), kQuarterColours[0]));
  EXPECT_TRUE(SameColour(At(1023, 767), kQuarterColours[3]));
  EXPECT_TRUE(SameColour(VideoOffscreenSurface()->PixelAt(639, 479) & 0xFFFFFF, kQuarterColours[3]));

  // A smaller video stretched: its part of the off-screen surface covers the screen.
  ASSERT_TRUE(VideoOpen(Quarters("part", 160, 120).c_str()));
  EXPECT_TRUE(VideoDrawFrame());
  ExpectQuarters(0, 0, 1024, 768);
}

TEST_F(VideoPlayerTest, TheStretchFlagStartsAsTheVideoSizeOptionSays) {
  StartRenderer(1024, 768);
  const bool saved = GetGameOptions().videoSize;
  for (const bool fullScreenVideo : {false, true}) {
    GetGameOptions().videoSize = fullScreenVideo;
    VideoInit();
    ASSERT_TRUE(VideoOpen(Quarters("option", 320, 240, 2).c_str()));
    EXPECT_TRUE(VideoDrawFrame());
    // Stretched the video's top left quarter reaches the screen's corner; centred it does not.
    EXPECT_EQ(SameColour(At(10, 10), kQuarterColours[0]), fullScreenVideo) << fullScreenVideo;
    EXPECT_EQ(VideoOffscreenSurface() != nullptr && VideoOffscreenSurface()->PixelAt(10, 10) != 0, fullScreenVideo);
  }
  GetGameOptions().videoSize = saved;
}

TEST_F(VideoPlayerTest, TooLargeVideosAreDrawnCentredAtTheirOwnSizeAndClipped) {
  // 800 x 600 does not fit the off-screen surface: stretching draws it 1:1, centred, clipped.
  StartRenderer(640, 480);
  VideoSetStretch(1);
  ASSERT_TRUE(VideoOpen(Quarters("big", 800, 600).c_str()));
  EXPECT_TRUE(VideoDrawFrame());
  // Centred: the video's (80, 60) is the screen's (0, 0); its middle is the screen's middle.
  ExpectQuarters(-80, -60, 720, 540);
  for (int y = 0; y < kVideoOffscreenHeight; y += 7) {
    for (int x = 0; x < kVideoOffscreenWidth; x += 7) ASSERT_EQ(VideoOffscreenSurface()->PixelAt(x, y), 0u);
  }

  // Unstretched and larger than the screen on both sides.
  VideoSetStretch(0);
  ASSERT_TRUE(VideoOpen(Quarters("huge", 1280, 720).c_str()));
  EXPECT_TRUE(VideoDrawFrame());
  ExpectQuartersMeetAt(320, 240);
  EXPECT_TRUE(SameColour(At(0, 0), kQuarterColours[0]));
  EXPECT_TRUE(SameColour(At(639, 479), kQuarterColours[3]));
}

TEST_F(VideoPlayerTest, FramesArePacedAtTheVideoRate) {
  StartRenderer(320, 240);
  ASSERT_TRUE(VideoOpen(Quarters("paced", 64, 48, 10, 10).c_str()));
  std::vector<uint32_t> drawnAt;
  int last = VideoCurrent()->FrameNumber();
  for (int step = 0; step < 150 && VideoCurrent() != nullptr; ++step) {
    ASSERT_TRUE(VideoUpdate() || step >= 90);
    if (VideoCurrent() == nullptr || VideoCurrent()->FrameNumber() != last) {
      drawnAt.push_back(now_);
      if (VideoCurrent() != nullptr) last = VideoCurrent()->FrameNumber();
    }
    now_ += 10;
  }
  ASSERT_EQ(drawnAt.size(), 10u);
  for (size_t i = 1; i < drawnAt.size(); ++i) EXPECT_EQ(drawnAt[i] - drawnAt[i - 1], 100u) << "frame " << i;
  EXPECT_EQ(VideoCurrent(), nullptr) << "closed at the end";
  EXPECT_FALSE(VideoUpdate());
}

TEST_F(VideoPlayerTest, TheEndIsFoundAfterTheLastFrame) {
  StartRenderer(320, 240);
  ASSERT_TRUE(VideoOpen(Quarters("three", 64, 48, 3).c_str()));
  EXPECT_TRUE(VideoDrawFrame());
  EXPECT_TRUE(VideoDrawFrame());
  EXPECT_FALSE(VideoDrawFrame()) << "the third frame is the last";
  EXPECT_EQ(VideoCurrent(), nullptr);
  EXPECT_FALSE(VideoDrawFrame());
  EXPECT_FALSE(VideoUpdate());

  ASSERT_TRUE(VideoOpen(Quarters("one", 64, 48, 1).c_str()));
  EXPECT_FALSE(VideoDrawFrame()) << "a video of one frame ends after it";
}

TEST_F(VideoPlayerTest, SkipAndASecondOpenCloseTheVideo) {
  StartRenderer(320, 240);
  ASSERT_TRUE(VideoOpen(Quarters("first", 64, 48, 5).c_str()));
  EXPECT_TRUE(VideoUpdate());
  ASSERT_TRUE(VideoOpen(Quarters("second", 96, 64, 5).c_str()));
  ASSERT_NE(VideoCurrent(), nullptr);
  EXPECT_EQ(VideoCurrent()->Width(), 96) << "the second video replaced the first";
  EXPECT_EQ(VideoCurrent()->FrameNumber(), 1);

  VideoClose();  // a key skips it
  EXPECT_EQ(VideoCurrent(), nullptr);
  EXPECT_EQ(VideoOffscreenSurface(), nullptr);
  EXPECT_FALSE(VideoUpdate());

  // What cannot be played leaves no video.
  dir_.Write("data/cutscenes/text.bik", "not a video at all");
  for (const char* path : {"data\\cutscenes\\missing.bik", "data\\cutscenes\\text.bik"}) {
    EXPECT_FALSE(VideoOpen(path)) << path;
    EXPECT_EQ(VideoCurrent(), nullptr);
    EXPECT_FALSE(VideoUpdate());
  }
  EXPECT_FALSE(VideoOpen(nullptr));
}

TEST_F(VideoPlayerTest, EachFrameIsShownThroughTheRenderer) {
  StartRenderer(320, 240);
  ASSERT_TRUE(VideoOpen(Quarters("shown", 64, 48, 4).c_str()));
  ClearLog();
  EXPECT_TRUE(VideoDrawFrame());
  // One screen quad with the screen-sized texture, in a frame that is presented.
  ASSERT_EQ(Log().Find("BeginScene").size(), 1u);
  ASSERT_EQ(Log().Find("EndScene").size(), 1u);
  const auto draws = Log().Find("DrawPrimitive");
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0]->args.at(0), gfx::kPtTriangleFan);
  EXPECT_EQ(draws[0]->args.at(2), 4u);
  EXPECT_FALSE(Log().Find("Blt").empty()) << "the windowed present";
  int textures = 0;
  for (int i = 0; i < kCrMaxTextures; ++i) {
    if (const CrTexture* t = crTGetTexture(i); t != nullptr && t->width == 320 && t->height == 240) ++textures;
  }
  EXPECT_EQ(textures, 1);

  // The same texture serves the next frame; closing the video releases it.
  EXPECT_TRUE(VideoDrawFrame());
  VideoClose();
  for (int i = 0; i < kCrMaxTextures; ++i) EXPECT_EQ(crTGetTexture(i), nullptr);
}

TEST_F(VideoPlayerTest, TheSoundServicesReachThePlayer) {
  StartRenderer(320, 240);
  Sound().VideoInit();
  Sound().VideoSetStretch(1);
  ASSERT_TRUE(Sound().VideoOpen(Quarters("seam", 160, 120, 4).c_str()));
  ASSERT_NE(VideoCurrent(), nullptr);
  EXPECT_TRUE(Sound().VideoUpdate());
  EXPECT_TRUE(SameColour(At(0, 0), kQuarterColours[0])) << "stretched";
  Sound().VideoClose();
  EXPECT_EQ(VideoCurrent(), nullptr);
  EXPECT_FALSE(Sound().VideoUpdate());
  ASSERT_TRUE(Sound().VideoOpen(Quarters("seam", 160, 120, 4).c_str()));
  Sound().VideoShutdown();
  EXPECT_EQ(VideoCurrent(), nullptr);
}

TEST_F(VideoPlayerTest, WithoutADisplayTheVideoStillRunsUnseen) {
  // No renderer device: no primary and no off-screen surface, the frames still advance.
  VideoSetStretch(1);
  ASSERT_TRUE(VideoOpen(Quarters("unseen", 64, 48, 2).c_str()));
  EXPECT_EQ(VideoPrimarySurface(), nullptr);
  EXPECT_EQ(VideoOffscreenSurface(), nullptr);
  EXPECT_TRUE(VideoDrawFrame());
  EXPECT_FALSE(VideoDrawFrame());
}

}  // namespace
}  // namespace kvz
