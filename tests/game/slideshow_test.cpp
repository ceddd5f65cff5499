// The exit slide show: pictures found, skipped and shown one per press, the quit flag after the
// last, bitmaps stretched over the whole back buffer (read back offscreen), with a fake decoder
// that hands out known bitmaps and with the program's JPEG decoder.
#include "game/slideshow.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "datakit/jpeg_writer.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "render/gl_device_fixture.h"
#include "render/renderer_fixture.h"
#include "support/tga_dump.h"

namespace kvz {
namespace {

// A bitmap as the decoder delivers it: header (with palette for 8 bits) and bottom-up rows.
struct FakeBitmap {
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bits = 24;
  std::vector<uint8_t> palette;  // 8 bits: 256 x (blue, green, red, 0)
  std::vector<uint8_t> rows;     // bottom row first, each padded to 4 bytes
  uint32_t reportedTotal = 0;    // when set, the size reported instead of the real one
};

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Decodes "files" whose whole content names a bitmap of the table; any other content is refused.
class FakeDecoder final : public SlideshowDecoder {
 public:
  std::map<std::string, FakeBitmap> bitmaps;
  mutable std::vector<std::string> decoded;

  int GetDibSize(const uint8_t* data, uint32_t length, uint32_t* headerSize, uint32_t* totalSize) const override {
    const FakeBitmap* b = Find(data, length);
    if (b == nullptr) return 0;
    *headerSize = 40 + static_cast<uint32_t>(b->palette.size());
    *totalSize = b->reportedTotal != 0 ? b->reportedTotal : *headerSize + static_cast<uint32_t>(b->rows.size());
    return 1;
  }
  int DecodeToDib(const uint8_t* data, uint32_t length, uint8_t* header, uint8_t* pixels) const override {
    const FakeBitmap* b = Find(data, length);
    if (b == nullptr) return 0;
    decoded.emplace_back(reinterpret_cast<const char*>(data), length);
    std::fill(header, header + 40, 0);
    Put32(header, 40);
    Put32(header + 4, static_cast<uint32_t>(b->width));
    Put32(header + 8, static_cast<uint32_t>(b->height));
    header[12] = 1;
    header[14] = static_cast<uint8_t>(b->bits);
    std::copy(b->palette.begin(), b->palette.end(), header + 40);
    std::copy(b->rows.begin(), b->rows.end(), pixels);
    return 1;
  }

 private:
  const FakeBitmap* Find(const uint8_t* data, uint32_t length) const {
    auto it = bitmaps.find(std::string(reinterpret_cast<const char*>(data), length));
    return it == bitmaps.end() ? nullptr : &it->second;
  }
};

// 2 x 2 pictures: top row red, green; bottom row blue, white (as 24-bit BGR or through a palette).
FakeBitmap Colour2x2() {
  FakeBitmap b;
  b.width = 2;
  b.height = 2;
  b.rows = {0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0, 0,   // bottom: blue, white
            0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0, 0};  // top: red, green
  return b;
}
FakeBitmap Grey2x2() {
  FakeBitmap b;
  b.width = 2;
  b.height = 2;
  b.bits = 8;
  b.palette.resize(1024);
  for (int i = 0; i < 256; ++i) {
    b.palette[static_cast<size_t>(i) * 4] = static_cast<uint8_t>(i);
    b.palette[static_cast<size_t>(i) * 4 + 1] = static_cast<uint8_t>(i);
    b.palette[static_cast<size_t>(i) * 4 + 2] = static_cast<uint8_t>(i);
  }
  b.rows = {0x40, 0xC0, 0, 0,   // bottom: dark, light
            0x00, 0xFF, 0, 0};  // top: black, white
  return b;
}

class SlideshowTest : public test::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    ResetGameState();
    ResetFrameState();
    ResetSlideshow();
    InstallSlideshowDecoder(&decoder_);
  }
  void TearDown() override {
    InstallSlideshowDecoder(nullptr);
    ResetSlideshow();
    RendererTest::TearDown();
  }

  void Slide(const std::string& name, const std::string& content) { dir_.Write("data/slideshow/" + name, content); }

  // The source sizes of the pictures stretched so far.
  std::vector<std::string> Stretched() {
    std::vector<std::string> out;
    for (const gfx::Call* c : Log().Find("StretchDIBits")) {
      out.push_back(std::to_string(c->args[0]) + "," + std::to_string(c->args[1]) + " " + std::to_string(c->args[2]) +
                    "x" + std::to_string(c->args[3]) + " <- " + std::to_string(c->args[6]) + "x" +
                    std::to_string(c->args[7]));
    }
    return out;
  }

  FakeDecoder decoder_;
};

TEST_F(SlideshowTest, WithoutPicturesTheQuitFlagIsSetAtOnce) {
  for (const bool folder : {false, true}) {
    SCOPED_TRACE(folder ? "empty folder" : "no folder");
    ResetSlideshow();
    ResetFrameState();
    if (folder) platform::CreateDirectories("data\\slideshow\\sub.jpg");  // a folder is no picture
    StartExitSlideshow();
    EXPECT_EQ(GetGameState().appMode, AppMode::ExitSlideshow);
    EXPECT_TRUE(GetFrameState().quit);
  }
}

TEST_F(SlideshowTest, ThreePicturesShowOneAtAStartAndOnePerPressAndTheThirdPressEnds) {
  StartRenderer(640, 480);
  FakeBitmap wide = Colour2x2();
  FakeBitmap tall = Grey2x2();
  FakeBitmap big;
  big.width = 4;
  big.height = 1;
  big.rows.assign(12, 0x80);
  decoder_.bitmaps = {{"a", wide}, {"b", tall}, {"c", big}};
  Slide("a.jpg", "a");
  Slide("b.JPG", "b");  // the pattern matches any letter case
  Slide("c.jpg", "c");
  Slide("notes.txt", "a");

  StartExitSlideshow();
  EXPECT_FALSE(GetFrameState().quit);
  EXPECT_EQ(decoder_.decoded, std::vector<std::string>({"a"}));
  EXPECT_TRUE(ShowNextSlideshowPicture());
  EXPECT_TRUE(ShowNextSlideshowPicture());
  EXPECT_FALSE(ShowNextSlideshowPicture()) << "the third press ends the show";
  EXPECT_EQ(decoder_.decoded, std::vector<std::string>({"a", "b", "c"}));
  EXPECT_EQ(Stretched(),
            std::vector<std::string>({"0,0 640x480 <- 2x2", "0,0 640x480 <- 2x2", "0,0 640x480 <- 4x1"}));
  EXPECT_FALSE(ShowNextSlideshowPicture()) << "a press after the end finds nothing more";
}

TEST_F(SlideshowTest, EachPictureClearsBothBuffersThenDrawsAndPresentsOnce) {
  StartRenderer(640, 480);
  decoder_.bitmaps = {{"a", Colour2x2()}};
  Slide("a.jpg", "a");
  ClearLog();
  StartExitSlideshow();
  // The start's black frame, then for the picture a black frame and a kept one, the drawing
  // and a last kept frame, each ending in a present.
  std::vector<std::string> sequence;
  for (const gfx::Call& c : Log().calls()) {
    if (c.method == "Clear") sequence.push_back((c.args[1] & gfx::kClearTarget) ? "clear" : "keep");
    if (c.method == "StretchDIBits" || c.method == "GetDC" || c.method == "ReleaseDC") sequence.push_back(c.method);
    if (c.method == "Blt" || c.method == "Flip") sequence.push_back("present");
  }
  EXPECT_EQ(sequence, std::vector<std::string>({"clear", "present", "clear", "present", "keep", "present", "GetDC",
                                                "StretchDIBits", "ReleaseDC", "keep", "present"}));
}

TEST_F(SlideshowTest, PicturesThatCannotBeShownAreSkippedWithALogLine) {
  StartRenderer(640, 480);
  CaptureLog();
  FakeBitmap huge = Colour2x2();
  huge.reportedTotal = 0xFFFFFFF0u;  // far beyond any picture of 16,384 pixels a side
  FakeBitmap lying = Colour2x2();
  lying.width = 20000;  // a header that claims more than its buffer holds
  decoder_.bitmaps = {{"good", Colour2x2()}, {"huge", huge}, {"lying", lying}};
  Slide("1_refused.jpg", "not a picture");
  Slide("2_huge.jpg", "huge");
  Slide("3_lying.jpg", "lying");
  Slide("4_empty.jpg", "");
  Slide("5_good.jpg", "good");
  StartExitSlideshow();
  EXPECT_FALSE(GetFrameState().quit);
  EXPECT_EQ(Stretched(), std::vector<std::string>({"0,0 640x480 <- 2x2"}));
  EXPECT_FALSE(ShowNextSlideshowPicture());
  const std::string log = Logged();
  EXPECT_NE(log.find("Slideshow: data\\slideshow\\1_refused.jpg cannot be decoded; skipped\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Slideshow: data\\slideshow\\2_huge.jpg is too large to show"), std::string::npos) << log;
  EXPECT_NE(log.find("Slideshow: data\\slideshow\\3_lying.jpg cannot be decoded; skipped\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Slideshow: data\\slideshow\\4_empty.jpg has 0 bytes; skipped\n"), std::string::npos) << log;
}

TEST_F(SlideshowTest, TheProgramsDecoderShowsColourAndGreyPicturesAndSkipsATruncatedOne) {
  StartRenderer(800, 600);
  InstallSlideshowDecoder(nullptr);
  const std::string colour = datakit::MakeJpeg({.width = 64, .height = 48}, datakit::JpegTestPicture(64, 48));
  const std::string grey =
      datakit::MakeJpeg({.width = 5, .height = 3, .components = 1}, std::vector<uint8_t>(15, 0x80));
  ASSERT_FALSE(colour.empty());
  ASSERT_FALSE(grey.empty());
  Slide("1.jpg", colour);
  Slide("2.jpg", colour.substr(0, colour.size() / 3));
  Slide("3.jpg", grey);
  StartExitSlideshow();
  EXPECT_TRUE(ShowNextSlideshowPicture());
  EXPECT_FALSE(ShowNextSlideshowPicture());
  EXPECT_EQ(Stretched(), std::vector<std::string>({"0,0 800x600 <- 64x48", "0,0 800x600 <- 5x3"}));
}

// ---------------------------------------------------------------- pixels, offscreen

class SlideshowPixelTest : public SlideshowTest {
 protected:
  void SetUp() override {
    SlideshowTest::SetUp();
    std::string error;
    gl_ = test::CreateGlDevice(kW, kH, error);
    if (!gl_) GTEST_SKIP() << "no OpenGL 3.3 context here: " << error;
  }
  void TearDown() override {
    crResetContext();
    gl_.reset();
    SlideshowTest::TearDown();
  }
  static constexpr int kW = 64;
  static constexpr int kH = 48;
  std::shared_ptr<gfx::Backend> gl_;
};

uint32_t At(const std::vector<uint32_t>& px, int x, int y) { return px[static_cast<size_t>(y) * 64 + static_cast<size_t>(x)] & 0xFFFFFF; }

TEST_F(SlideshowPixelTest, ColourAndGreyBitmapsFillTheWholeBackBufferAndStayAfterAnExpose) {
  decoder_.bitmaps = {{"colour", Colour2x2()}, {"grey", Grey2x2()}};
  Slide("1.jpg", "colour");
  Slide("2.jpg", "grey");
  StartExitSlideshow();
  std::vector<uint32_t> px = test::ReadBackBuffer(kW, kH);
  test::DumpTga("slideshow_colour", kW, kH, px);
  // Each source pixel covers a quarter of the screen: stretched, without keeping the aspect.
  const struct {
    int x, y;
    uint32_t colour;
  } colour[] = {{0, 0, 0xFF0000}, {31, 23, 0xFF0000}, {32, 0, 0x00FF00}, {63, 23, 0x00FF00},
                {0, 24, 0x0000FF}, {31, 47, 0x0000FF}, {32, 24, 0xFFFFFF}, {63, 47, 0xFFFFFF}};
  for (const auto& c : colour) EXPECT_EQ(At(px, c.x, c.y), c.colour) << c.x << "," << c.y;

  // An expose: the window shows the back buffer again, which still holds the picture.
  EXPECT_EQ(crPresentWindowed(), 0);
  EXPECT_EQ(test::ReadBackBuffer(kW, kH), px);

  ASSERT_TRUE(ShowNextSlideshowPicture());
  px = test::ReadBackBuffer(kW, kH);
  test::DumpTga("slideshow_grey", kW, kH, px);
  const struct {
    int x, y;
    uint32_t colour;
  } grey[] = {{0, 0, 0x000000}, {63, 0, 0xFFFFFF}, {0, 47, 0x404040}, {63, 47, 0xC0C0C0}};
  for (const auto& c : grey) EXPECT_EQ(At(px, c.x, c.y), c.colour) << c.x << "," << c.y;
}

}  // namespace
}  // namespace kvz
