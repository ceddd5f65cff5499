// kvz-video frame draws a video's first frames through the cut-scene player onto a screen of the
// given size and saves it; the demo folder's cut-scene is a video with sound it plays.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "datakit/video_writer.h"
#include "platform/video/video.h"
#include "render/tga_image.h"
#include "support/demo_folder.h"
#include "support/temp_dir.h"
#include "tools/tool_run.h"

namespace kvz {
namespace {

using datakit::VideoFileSpec;

// A picture of the colour of frame `index` at the left and of white at the right.
void HalfWhite(int width, int height, int index, std::vector<uint8_t>& rgb) {
  const uint32_t c = datakit::VideoTestColour(index);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
      const bool left = x < width / 2;
      p[0] = left ? static_cast<uint8_t>(c >> 16) : 255;
      p[1] = left ? static_cast<uint8_t>(c >> 8) : 255;
      p[2] = left ? static_cast<uint8_t>(c) : 255;
    }
  }
}

bool Near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 28) return false;
  }
  return true;
}

struct Picture {
  TgaImage image;
  TgaInfo info;
  uint32_t At(int x, int y) const {
    const uint8_t* p = info.pixels + (static_cast<size_t>(y) * info.width + static_cast<size_t>(x)) * 3;
    return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
  }
};

void Load(const std::string& file, Picture& out) {
  ASSERT_EQ(out.image.LoadFromMemory(reinterpret_cast<const uint8_t*>(file.data()), file.size()), 0);
  ASSERT_EQ(out.image.GetInfo(out.info), 0);
  ASSERT_EQ(out.info.bitsPerPixel, 24);
}

TEST(KvzVideoTool, DrawsTheFramesCentredOrStretched) {
  test::TempDir dir;
  const auto painter = [](int w, int h) {
    return [w, h](int index, std::vector<uint8_t>& rgb) { HalfWhite(w, h, index, rgb); };
  };
  dir.Write("small.bik", datakit::MakeVideo(VideoFileSpec{.width = 160, .height = 120, .frames = 4}, painter(160, 120)));
  dir.Write("full.bik", datakit::MakeVideo(VideoFileSpec{.width = 640, .height = 480, .frames = 3}, painter(640, 480)));

  // Three frames drawn: the third frame's colour, at (240, 180) .. (399, 299) of 640 x 480.
  test::ToolRun r = test::RunTool("kvz-video", "frame " + dir.Path("small.bik") + " 640 480 centre 3 " + dir.Path("c.tga"));
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "video 160 x 120, 4 frames\n");
  Picture c;
  Load(dir.Read("c.tga"), c);
  ASSERT_EQ(c.info.width, 640);
  ASSERT_EQ(c.info.height, 480);
  EXPECT_TRUE(Near(c.At(280, 240), datakit::VideoTestColour(2)));
  EXPECT_TRUE(Near(c.At(360, 240), 0xFFFFFF));
  EXPECT_EQ(c.At(239, 240), 0u);
  EXPECT_EQ(c.At(320, 179), 0u);
  EXPECT_EQ(c.At(400, 240), 0u);
  EXPECT_EQ(c.At(320, 300), 0u);

  // More frames asked than there are: the screen keeps the last one.
  r = test::RunTool("kvz-video", "frame " + dir.Path("full.bik") + " 800 600 stretch 50 " + dir.Path("s.tga"));
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "video 640 x 480, 3 frames\n");
  Picture s;
  Load(dir.Read("s.tga"), s);
  ASSERT_EQ(s.info.width, 800);
  EXPECT_TRUE(Near(s.At(5, 5), datakit::VideoTestColour(2)));
  EXPECT_TRUE(Near(s.At(395, 595), datakit::VideoTestColour(2)));
  EXPECT_TRUE(Near(s.At(405, 5), 0xFFFFFF));
  EXPECT_TRUE(Near(s.At(795, 595), 0xFFFFFF));
}

TEST(KvzVideoTool, FailsForWhatIsNoVideo) {
  test::TempDir dir;
  dir.Write("text.bik", "no video in here");
  EXPECT_EQ(test::RunTool("kvz-video", "frame " + dir.Path("text.bik") + " 640 480 centre 1 " + dir.Path("o.tga")).exitCode, 1);
  EXPECT_EQ(test::RunTool("kvz-video", "frame " + dir.Path("none.bik") + " 640 480 centre 1 " + dir.Path("o.tga")).exitCode, 1);
  EXPECT_FALSE(dir.Exists("o.tga"));
  EXPECT_EQ(test::RunTool("kvz-video", "frame " + dir.Path("text.bik") + " 640 480 sideways 1 " + dir.Path("o.tga")).exitCode, 2);
}

TEST(KvzVideoTool, TheDemoCutsceneIsAVideoWithSound) {
  test::TempDir dir;
  ASSERT_EQ(test::MakeDemoFolder(dir.path() + "/demo"), 0);
  const std::string intro = dir.Path("demo/data/cutscenes/intro.bik");
  const test::ToolRun r = test::RunTool("kvz-video", "frame " + intro + " 640 480 centre 1 " + dir.Path("intro.tga"));
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "video 320 x 240, 60 frames\n");

  class Silent : public platform::video::VideoSoundSink {
   public:
    int Rate() const override { return 22050; }
    void Queue(const int16_t*, size_t) override {}
    int64_t Queued() const override { return 0; }
    bool Played(int64_t*) const override { return false; }
  } sink;
  auto video = platform::video::Video::Open(platform::video::OpenFileInput(intro), &sink);
  ASSERT_TRUE(video);
  EXPECT_TRUE(video->HasSound());
  EXPECT_DOUBLE_EQ(video->FrameCount() / video->FrameRate(), 4.0) << "seconds";
}

}  // namespace
}  // namespace kvz
