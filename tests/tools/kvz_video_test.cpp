// kvz-video frame draws a video's first frames through the cut-scene player onto a screen of the
// given size and saves it; the demo folder's cut-scene is a video with sound it plays, which
// shows the game (the isles in the sea, the title, the base), and so do the exit slide show's
// pictures as the game decodes them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "datakit/video_writer.h"
#include "platform/sys.h"
#include "platform/video/video.h"
#include "render/jpeg_dib.h"
#include "render/tga_image.h"
#include "support/demo_folder.h"
#include "support/temp_dir.h"
#include "support/tga_dump.h"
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

// What a picture of the demo's world holds: sea (blue over red and green), land (green over red
// and blue) and the title's letters (near white, in the top third). Pixels as 0xRRGGBB, rows
// from the top.
struct SceneryCount {
  int sea = 0;
  int land = 0;
  int titleLetters = 0;
};

SceneryCount CountScenery(const std::vector<uint32_t>& rgb, int width, int height) {
  SceneryCount n;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t c = rgb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
      const int r = static_cast<int>(c >> 16 & 0xFF), g = static_cast<int>(c >> 8 & 0xFF), b = static_cast<int>(c & 0xFF);
      if (b > r + 30 && b > g + 10) ++n.sea;
      if (g > r + 10 && g > b + 15) ++n.land;
      if (y < height / 3 && r > 215 && g > 210 && b > 190) ++n.titleLetters;
    }
  }
  return n;
}

TEST(KvzVideoTool, TheDemoCutsceneFliesOverTheIslesToTheBaseUnderTheTitle) {
  test::TempDir dir;
  ASSERT_EQ(test::MakeDemoFolder(dir.path() + "/demo"), 0);
  const std::string intro = dir.Path("demo/data/cutscenes/intro.bik");
  struct Frame {
    int number;
    const char* picture;
    int minSea, minLand, minTitle, maxTitle;  // in hundredths of the picture, the title in pixels
  } frames[] = {
      {1, "demo_intro_first", 30, 10, 0, 0},    // far out over the sea, the isles ahead, no title yet
      {60, "demo_intro_last", 0, 35, 400, -1},  // down on the north isle's plateau under the title
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.picture);
    const std::string out = dir.Path(std::string(f.picture) + ".tga");
    ASSERT_EQ(test::RunTool("kvz-video", "frame " + intro + " 320 240 centre " + std::to_string(f.number) + " " + out).exitCode,
              0);
    platform::WriteFileAtomic(test::TestOutputDir() + "/" + f.picture + ".tga", dir.Read(std::string(f.picture) + ".tga"));
    Picture p;
    ASSERT_NO_FATAL_FAILURE(Load(dir.Read(std::string(f.picture) + ".tga"), p));
    std::vector<uint32_t> rgb;
    for (int y = 0; y < p.info.height; ++y) {
      for (int x = 0; x < p.info.width; ++x) rgb.push_back(p.At(x, y));
    }
    const SceneryCount n = CountScenery(rgb, p.info.width, p.info.height);
    const int all = p.info.width * p.info.height;
    EXPECT_GE(n.sea * 100, f.minSea * all) << n.sea;
    EXPECT_GE(n.land * 100, f.minLand * all) << n.land;
    EXPECT_GE(n.titleLetters, f.minTitle);
    if (f.maxTitle >= 0) {
      EXPECT_LE(n.titleLetters, f.maxTitle);
    }
  }
}

TEST(KvzVideoTool, TheDemoSlidesShowTheArchipelagoAndTheBaseUnderTheTitle) {
  test::TempDir dir;
  ASSERT_EQ(test::MakeDemoFolder(dir.path() + "/demo"), 0);
  for (const char* name : {"slide1", "slide2"}) {
    SCOPED_TRACE(name);
    const std::string jpeg = dir.Read(std::string("demo/data/slideshow/") + name + ".jpg");
    const auto* data = reinterpret_cast<const uint8_t*>(jpeg.data());
    uint32_t headerSize = 0, totalSize = 0;
    ASSERT_EQ(JpegGetDibSize(data, static_cast<uint32_t>(jpeg.size()), &headerSize, &totalSize), 1);
    std::vector<uint8_t> header(headerSize), pixels(totalSize - headerSize);
    ASSERT_EQ(JpegDecodeToDib(data, static_cast<uint32_t>(jpeg.size()), header.data(), pixels.data()), 1);
    const int w = 640, h = 480;
    const bool grey = headerSize > kDibHeaderBytes;
    const size_t row = (static_cast<size_t>(w) * (grey ? 1 : 3) + 3) / 4 * 4;
    std::vector<uint32_t> rgb;
    for (int y = 0; y < h; ++y) {
      const uint8_t* line = pixels.data() + static_cast<size_t>(h - 1 - y) * row;  // bottom-up rows
      for (int x = 0; x < w; ++x) {
        if (grey) {
          const uint8_t* entry = header.data() + kDibHeaderBytes + 4u * line[x];  // blue, green, red, 0
          rgb.push_back(uint32_t{entry[2]} << 16 | uint32_t{entry[1]} << 8 | entry[0]);
        } else {
          const uint8_t* p = line + 3 * x;
          rgb.push_back(uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
        }
      }
    }
    std::vector<uint32_t> argb;
    for (uint32_t c : rgb) argb.push_back(0xFF000000u | c);
    test::DumpTga(std::string("demo_") + name, w, h, argb);
    const SceneryCount n = CountScenery(rgb, w, h);
    EXPECT_GT(n.titleLetters, 4000) << "the game's title over the picture";
    if (!grey) {
      // The archipelago from high above: mostly sea, with the isles' green in it.
      EXPECT_GT(n.sea, w * h / 3);
      EXPECT_GT(n.land, w * h / 50);
    } else {
      // The base close up: the plateau's ground below the horizon, the dark tracks and shadows
      // of the tanks on it.
      int ground = 0, dark = 0;
      for (int y = h / 2; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const int v = static_cast<int>(rgb[static_cast<size_t>(y) * w + static_cast<size_t>(x)] & 0xFF);
          if (v >= 70 && v <= 170) ++ground;
          if (v < 50) ++dark;
        }
      }
      EXPECT_GT(ground, w * h / 4);
      EXPECT_GT(dark, 1000);
    }
  }
}

}  // namespace
}  // namespace kvz
