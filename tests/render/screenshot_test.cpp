// Screenshots: the first free sshotNNNN.tga, the picture of the back buffer bottom row first,
// and the codes of a full folder and of failed writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "render/renderer.h"
#include "render/tga_image.h"
#include "renderer_fixture.h"

namespace kvz {
namespace {

using test::RendererTest;
using namespace platform::gfx;

class ScreenshotTest : public RendererTest {
 protected:
  void TearDown() override {
    SetScreenshotFileOps({});
    RendererTest::TearDown();
  }
  // The back buffer: the top half red, the bottom half blue, one green pixel at (1, 0).
  void Paint(int width, int height) {
    Device* d = Cr().device.get();
    Rect top{0, 0, width, height / 2}, bottom{0, height / 2, width, height}, dot{1, 0, 2, 1};
    ASSERT_EQ(d->Clear(1, &top, kClearTarget, 0xFFFF0000u, 1.0f, 0), kOk);
    ASSERT_EQ(d->Clear(1, &bottom, kClearTarget, 0xFF0000FFu, 1.0f, 0), kOk);
    ASSERT_EQ(d->Clear(1, &dot, kClearTarget, 0xFF00FF00u, 1.0f, 0), kOk);
  }
};

TEST_F(ScreenshotTest, BackBufferAsAnUncompressedTrueColourPicture) {
  StartRenderer(640, 480);
  Paint(640, 480);
  ASSERT_EQ(SaveScreenshot(), 0);
  ASSERT_TRUE(dir_.Exists("sshot0000.tga"));
  EXPECT_FALSE(dir_.Exists("sshot0000.tga.tmp"));
  const std::string file = dir_.Read("sshot0000.tga");
  ASSERT_EQ(file.size(), 18u + 640u * 480u * 3u);
  const std::string header = file.substr(0, 18);
  std::string expected(18, '\0');
  expected[2] = 2;
  expected[12] = static_cast<char>(640 & 0xFF);
  expected[13] = static_cast<char>(640 >> 8);
  expected[14] = static_cast<char>(480 & 0xFF);
  expected[15] = static_cast<char>(480 >> 8);
  expected[16] = 24;
  EXPECT_EQ(header, expected);
  // The first row in the file is the bottom of the screen: blue, stored blue, green, red.
  EXPECT_EQ(file.substr(18, 3), std::string("\xFF\x00\x00", 3));
  // The last row is the top, with the green pixel second.
  const size_t topRow = 18 + 479u * 640u * 3u;
  EXPECT_EQ(file.substr(topRow, 6), std::string("\x00\x00\xFF\x00\xFF\x00", 6));
  // The reader agrees.
  TgaImage image;
  ASSERT_EQ(image.LoadFromMemory(reinterpret_cast<const uint8_t*>(file.data()), file.size()), 0);
  TgaInfo info;
  ASSERT_EQ(image.GetInfo(info), 0);
  EXPECT_EQ(info.pixels[2], 0xFF);  // top left red
  EXPECT_FALSE(Cr().backBufferLocked);
}

TEST_F(ScreenshotTest, NumbersFillTheFirstGap) {
  StartRenderer(8, 8);
  dir_.Write("sshot0000.tga", "taken");
  dir_.Write("sshot0001.tga", "taken");
  ASSERT_EQ(SaveScreenshot(), 0);
  EXPECT_TRUE(dir_.Exists("sshot0002.tga"));
  std::remove(dir_.Path("sshot0001.tga").c_str());
  ASSERT_EQ(SaveScreenshot(), 0);
  EXPECT_EQ(dir_.Read("sshot0001.tga").size(), 18u + 8u * 8u * 3u);
  ASSERT_EQ(SaveScreenshot(), 0);
  EXPECT_TRUE(dir_.Exists("sshot0003.tga"));
}

TEST_F(ScreenshotTest, AllThousandNamesTaken) {
  StartRenderer(8, 8);
  for (int n = 0; n < 1000; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "sshot%04d.tga", n);
    dir_.Write(name, "");
  }
  EXPECT_EQ(SaveScreenshot(), -1);
  EXPECT_EQ(dir_.Read("sshot0999.tga"), "");
}

struct WriteFailure {
  const char* what;
  bool openFails;
  int failingWrite;  // 1: the header, 2: the first row, ...; 0: none
  bool closeFails;
  int code;
};

class ScreenshotWriteTest : public ScreenshotTest, public ::testing::WithParamInterface<WriteFailure> {};

TEST_P(ScreenshotWriteTest, FailedWritesLeaveNoPicture) {
  const WriteFailure wf = GetParam();
  StartRenderer(16, 4);
  int writes = 0;
  ScreenshotFileOps ops;
  if (wf.openFails) ops.open = [](const std::string&) { return false; };
  if (wf.failingWrite) {
    ops.write = [&writes, wf](const uint8_t*, size_t) { return ++writes != wf.failingWrite; };
  }
  if (wf.closeFails) ops.close = [] { return false; };
  SetScreenshotFileOps(ops);
  EXPECT_EQ(SaveScreenshot(), wf.code) << wf.what;
  EXPECT_FALSE(dir_.Exists("sshot0000.tga")) << wf.what;
  EXPECT_FALSE(dir_.Exists("sshot0000.tga.tmp")) << wf.what;
  EXPECT_FALSE(Cr().backBufferLocked);
  // The next attempt with working files takes the same number.
  SetScreenshotFileOps({});
  EXPECT_EQ(SaveScreenshot(), 0);
  EXPECT_TRUE(dir_.Exists("sshot0000.tga"));
}

INSTANTIATE_TEST_SUITE_P(Failures, ScreenshotWriteTest,
                         ::testing::Values(WriteFailure{"open", true, 0, false, -10},
                                           WriteFailure{"header", false, 1, false, -2},
                                           WriteFailure{"first row", false, 2, false, -4},
                                           WriteFailure{"last row", false, 5, false, -4},
                                           WriteFailure{"close", false, 0, true, -4}));

}  // namespace
}  // namespace kvz
