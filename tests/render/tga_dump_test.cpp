// The tests' picture dumps, written by the data writers' TGA writer, read back through the
// engine's TGA reader with every pixel where it was; sizes that no TGA file can hold write nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "render/tga_image.h"
#include "support/temp_dir.h"
#include "support/tga_dump.h"

namespace kvz {
namespace {

TEST(TgaDumpTest, PicturesReadBackTopDownWithoutAlpha) {
  constexpr uint32_t kW = 3, kH = 2;
  // The alphas differ (0xFF, 0x80, 0x00, 0x01) so that the checks below show them dropped: the
  // file read back has 24 bits per pixel and no alpha bits.
  const std::vector<uint32_t> argb = {0xFF102030, 0x80405060, 0x00708090,
                                      0xFFA0B0C0, 0xFFD0E0F0, 0x01020304};
  const std::string path = test::DumpTga("tga_dump_round_trip", kW, kH, argb);
  ASSERT_FALSE(path.empty());
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  TgaImage image;
  ASSERT_EQ(image.LoadFromMemory(file.data(), file.size()), TgaImage::kOk);
  TgaInfo info;
  ASSERT_EQ(image.GetInfo(info), TgaImage::kOk);
  EXPECT_EQ(info.width, kW);
  EXPECT_EQ(info.height, kH);
  EXPECT_EQ(info.bitsPerPixel, 24);
  EXPECT_EQ(info.alphaBits, 0);
  for (size_t i = 0; i < argb.size(); ++i) {
    SCOPED_TRACE(i);
    // Three bytes per pixel in the order blue, green, red, with no padding between rows:
    // 0xFF102030 must come back as 0x30, 0x20, 0x10.
    EXPECT_EQ(info.pixels[i * 3 + 0], static_cast<uint8_t>(argb[i]));
    EXPECT_EQ(info.pixels[i * 3 + 1], static_cast<uint8_t>(argb[i] >> 8));
    EXPECT_EQ(info.pixels[i * 3 + 2], static_cast<uint8_t>(argb[i] >> 16));
  }
}

TEST(TgaDumpTest, ImpossibleSizesWriteNothing) {
  struct Case {
    const char* name;
    uint32_t width;
    uint32_t height;
    size_t pixels;
  };
  // Three pixels for a 2 x 2 picture, a width of zero, and a width of 65536, one more than the
  // header's 16-bit side field can hold. The last case passes all 65536 pixels, so only its width
  // can be the reason for refusal.
  const Case cases[] = {
      {"tga_dump_short", 2, 2, 3},
      {"tga_dump_empty", 0, 4, 0},
      {"tga_dump_too_wide", 65536, 1, 65536},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = test::TestOutputDir() + "/" + c.name + ".tga";
    // A file left by an earlier run would make the existence check fail although nothing was
    // written now.
    std::filesystem::remove(path);
    const std::vector<uint32_t> argb(c.pixels, 0xFF00FF00);
    EXPECT_TRUE(test::DumpTga(c.name, c.width, c.height, argb).empty());
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

}  // namespace
}  // namespace kvz
