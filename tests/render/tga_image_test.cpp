// The TGA reader (depths, row orders, image types, truncated and impossible files) and the
// TGA writer the screenshots use.
#include "render/tga_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/packed_file_system.h"
#include "datakit/archive_writer.h"
#include "datakit/tga_writer.h"
#include "platform/sys.h"
#include "support/temp_dir.h"

namespace kvz {
namespace {

using datakit::GreyTga;
using datakit::TgaFileSpec;

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The byte buffer dies when this returns, so tests that read info.pixels afterwards depend on the
// image holding pixels of its own.
int LoadBytes(TgaImage& image, const std::string& file) {
  const auto bytes = Bytes(file);
  return image.LoadFromMemory(bytes.data(), bytes.size());
}

// One picture to write and read back: type 3 is grey and type 2 true colour, and topDown chooses
// the row order inside the file.
struct DepthCase {
  uint8_t type;
  uint8_t bits;
  bool topDown;
  uint16_t width;
  uint16_t height;
};

class TgaDepthTest : public ::testing::TestWithParam<DepthCase> {};

TEST_P(TgaDepthTest, RowsComeOutTopDownWithThePixelsAsStored) {
  const DepthCase c = GetParam();
  TgaFileSpec spec;
  spec.width = c.width;
  spec.height = c.height;
  spec.bitsPerPixel = c.bits;
  spec.imageType = c.type;
  spec.topDown = c.topDown;
  // Only 32-bit pictures declare alpha bits; the 16-bit case expects 0 back.
  spec.alphaBits = c.bits == 32 ? 8 : 0;
  // The id field sits between the 18-byte header and the pixels. With these 14 characters the
  // pixels start at byte 32, so a reader that ignored the id length would return shifted data.
  spec.id = "made by a test";
  const std::vector<uint8_t> picture = datakit::TgaTestPattern(c.width, c.height, c.bits / 8, c.bits);
  const std::string file = datakit::MakeTga(spec, picture);
  // With a single row both orders store the same bytes, so there is nothing to tell apart.
  if (!c.topDown && c.height > 1) {
    // The file itself holds the bottom row first.
    const size_t row = size_t{c.width} * (c.bits / 8u);
    // Proves that the writer really turned the rows; otherwise the reader's turning would go
    // untested. For 5 x 4 at 8 bits, the 5 bytes at file offset 32 must equal the picture's bytes
    // from offset 15, its last row.
    ASSERT_EQ(std::memcmp(file.data() + 18 + spec.id.size(), picture.data() + (c.height - 1) * row, row), 0);
  }
  TgaImage image;
  ASSERT_EQ(LoadBytes(image, file), TgaImage::kOk);
  TgaInfo info;
  ASSERT_EQ(image.GetInfo(info), 0);
  EXPECT_EQ(info.imageType, c.type);
  EXPECT_EQ(info.bitsPerPixel, c.bits);
  EXPECT_EQ(info.width, c.width);
  EXPECT_EQ(info.height, c.height);
  EXPECT_EQ(info.alphaBits, spec.alphaBits);
  // This must stop the test on a mismatch, because the next line reads picture.size() bytes
  // through info.pixels.
  ASSERT_EQ(image.PixelBytes(), picture.size());
  EXPECT_EQ(std::vector<uint8_t>(info.pixels, info.pixels + picture.size()), picture);
  EXPECT_TRUE(image.Header()[17] & 0x20);  // marked top-down once turned
}

// The heights cover an even count of rows, an odd count with a middle row, and a single row. The
// width 300 needs both bytes of the header field (0x012C), which the small widths do not.
INSTANTIATE_TEST_SUITE_P(Depths, TgaDepthTest,
                         ::testing::Values(DepthCase{3, 8, false, 5, 4}, DepthCase{3, 8, true, 5, 4},
                                           DepthCase{2, 24, false, 3, 7}, DepthCase{2, 24, true, 3, 7},
                                           DepthCase{2, 32, false, 4, 2}, DepthCase{2, 32, true, 4, 2},
                                           DepthCase{2, 16, false, 6, 3}, DepthCase{2, 24, false, 1, 1},
                                           DepthCase{2, 24, false, 300, 1}));

// Turning three rows swaps the first with the last and must leave the second alone; one-byte rows
// make a wrong swap visible at once.
TEST(TgaImageTest, BottomUpOddHeightKeepsTheMiddleRow) {
  TgaFileSpec spec = GreyTga(1, 3);
  // Stored bottom row first: the file holds 30, 20, 10.
  std::string file = datakit::MakeTga(spec, {10, 20, 30});
  ASSERT_EQ(file.substr(18), std::string("\x1e\x14\x0a", 3));
  TgaImage image;
  ASSERT_EQ(LoadBytes(image, file), 0);
  TgaInfo info;
  ASSERT_EQ(image.GetInfo(info), 0);
  EXPECT_EQ(info.pixels[0], 10);
  EXPECT_EQ(info.pixels[1], 20);
  EXPECT_EQ(info.pixels[2], 30);
}

TEST(TgaImageTest, RefusedFilesLeaveTheImageEmpty) {
  TgaFileSpec good;
  good.width = 4;
  good.height = 2;
  good.bitsPerPixel = 24;
  const std::vector<uint8_t> pixels = datakit::TgaTestPattern(4, 2, 3);
  const std::string goodFile = datakit::MakeTga(good, pixels);

  // Changes one header field of the good spec and keeps the same 24 pixel bytes, so each refusal
  // can be traced to that one field.
  auto with = [&](auto change) {
    TgaFileSpec s = good;
    change(s);
    return datakit::MakeTga(s, pixels);
  };
  struct Case {
    const char* name;
    std::string file;
    int expected;
  };
  // Headers the reader cannot handle give kUnsupported, and files that end too early give
  // kShortRead. The good file has 18 + 24 = 42 bytes, so "one byte short" has 41. The long id
  // announces 200 bytes, but the cut at 100 leaves only 82 of them after the header.
  const Case cases[] = {
      {"run-length type 10", with([](TgaFileSpec& s) { s.imageType = 10; }), TgaImage::kUnsupported},
      {"palette type 1", with([](TgaFileSpec& s) { s.imageType = 1; }), TgaImage::kUnsupported},
      {"colour map announced", with([](TgaFileSpec& s) { s.colourMapType = 1; }), TgaImage::kUnsupported},
      {"15 bits", with([](TgaFileSpec& s) { s.bitsPerPixel = 15; }), TgaImage::kUnsupported},
      {"0 bits", with([](TgaFileSpec& s) { s.bitsPerPixel = 0; }), TgaImage::kUnsupported},
      {"64 bits", with([](TgaFileSpec& s) { s.bitsPerPixel = 64; }), TgaImage::kUnsupported},
      {"width 0", with([](TgaFileSpec& s) { s.width = 0; }), TgaImage::kUnsupported},
      {"one byte short", goodFile.substr(0, goodFile.size() - 1), TgaImage::kShortRead},
      {"header only", goodFile.substr(0, 18), TgaImage::kShortRead},
      {"header cut", goodFile.substr(0, 17), TgaImage::kShortRead},
      {"empty", "", TgaImage::kShortRead},
      {"id field longer than the file", with([](TgaFileSpec& s) { s.id = std::string(200, 'x'); }).substr(0, 100),
       TgaImage::kShortRead},
      {"65535 x 65535 x 32 in a small file",
       with([](TgaFileSpec& s) {
         // The pixels would need 65535 x 65535 x 4 = 17179344900 bytes. Signed 32-bit arithmetic
         // would wrap that to -524284, which would pass a plain comparison with the file's size.
         s.width = 0xFFFF;
         s.height = 0xFFFF;
         s.bitsPerPixel = 32;
       }),
       TgaImage::kShortRead},
  };
  for (const Case& c : cases) {
    TgaImage image;
    ASSERT_EQ(LoadBytes(image, goodFile), 0);  // something loaded before, to be freed
    EXPECT_EQ(LoadBytes(image, c.file), c.expected) << c.name;
    TgaInfo info;
    // A failed load must not leave the earlier good picture behind, so all three queries have to
    // report an empty image.
    EXPECT_EQ(image.GetInfo(info), TgaImage::kNotLoaded) << c.name;
    EXPECT_FALSE(image.IsLoaded()) << c.name;
    EXPECT_EQ(image.PixelBytes(), 0u) << c.name;
  }
}

// Asks the same question before loading, after loading and after FreePixels, so that a freed image
// answers just like one that never held a picture.
TEST(TgaImageTest, NothingLoadedAndFreed) {
  TgaImage image;
  TgaInfo info;
  EXPECT_EQ(image.GetInfo(info), TgaImage::kNotLoaded);
  TgaFileSpec spec;
  spec.width = 2;
  spec.height = 2;
  ASSERT_EQ(LoadBytes(image, datakit::MakeTga(spec, datakit::TgaTestPattern(2, 2, 3))), 0);
  EXPECT_EQ(image.GetInfo(info), 0);
  image.FreePixels();
  EXPECT_EQ(image.GetInfo(info), TgaImage::kNotLoaded);
}

// ---------------------------------------------------------------- through the file system

class TgaFileTest : public ::testing::Test {
 protected:
  // The mounts belong to the shared file system and outlive a single test, so they are cleared
  // both before and after. TearDown runs before the members are destroyed, so the archive is
  // unmounted while its folder still exists.
  void SetUp() override { FileSystem().UnmountAll(); }
  void TearDown() override { FileSystem().UnmountAll(); }
  // Must be declared before cd_, which takes its path. Destruction runs in reverse, so cd_ goes
  // first and the folder after it.
  test::TempDir dir_;
  test::ScopedChdir cd_{dir_.path()};
};

TEST_F(TgaFileTest, LoadsArchivedAndLooseFiles) {
  // A picture larger than one 4 KB block, packed, and a loose one; the loose copy of a name in
  // the archive wins.
  TgaFileSpec spec;
  // 40 x 50 x 3 bytes and the header make 6018 bytes, so the file spans two 4096-byte blocks.
  spec.width = 40;
  spec.height = 50;
  spec.bitsPerPixel = 24;
  // The last argument makes the two pictures differ, which is how the loop below tells the
  // archived copy from the loose one.
  const std::vector<uint8_t> packed = datakit::TgaTestPattern(40, 50, 3, 1);
  const std::vector<uint8_t> loose = datakit::TgaTestPattern(40, 50, 3, 2);
  datakit::ArchiveWriter archive;
  datakit::ArchiveFileOptions blocks;
  blocks.method = datakit::kMethodBlocks4K;
  ASSERT_TRUE(archive.AddFile("data\\textures\\rock.tga", datakit::MakeTga(spec, packed), blocks));
  ASSERT_TRUE(archive.AddFile("data\\textures\\sand.tga", datakit::MakeTga(spec, packed)));
  dir_.Write("data/system.fs", archive.Build());
  ASSERT_TRUE(datakit::WriteTga(dir_.path(), "data\\textures\\sand.tga", spec, loose));
  ASSERT_EQ(FileSystem().Mount("data\\system.fs", 0), 1);

  struct Case {
    const char* path;
    const std::vector<uint8_t>* pixels;
  };
  // The second path is spelt in another case than the stored name, so the search has to ignore
  // case for the loose file too.
  for (const Case& c : {Case{"data\\textures\\rock.tga", &packed}, Case{"Data\\Textures\\SAND.tga", &loose}}) {
    TgaImage image;
    ASSERT_EQ(image.Load(c.path), TgaImage::kOk) << c.path;
    TgaInfo info;
    ASSERT_EQ(image.GetInfo(info), 0);
    EXPECT_EQ(std::vector<uint8_t>(info.pixels, info.pixels + c.pixels->size()), *c.pixels) << c.path;
  }
}

TEST_F(TgaFileTest, MissingAndShortFiles) {
  TgaFileSpec spec = GreyTga(8, 8);
  const std::string file = datakit::MakeTga(spec, datakit::TgaTestPattern(8, 8, 1));
  // An 8 x 8 grey file has 18 + 64 = 82 bytes; this one stops at 81.
  dir_.Write("pics/short.tga", file.substr(0, file.size() - 1));
  dir_.Write("pics/good.tga", file);
  TgaImage image;
  ASSERT_EQ(image.Load("pics\\good.tga"), TgaImage::kOk);
  EXPECT_EQ(image.Load("pics\\missing.tga"), TgaImage::kNotFound);
  TgaInfo info;
  EXPECT_EQ(image.GetInfo(info), TgaImage::kNotLoaded);
  // Loaded again so that the short file, like the missing one, has a picture to displace.
  ASSERT_EQ(image.Load("pics\\good.tga"), TgaImage::kOk);
  EXPECT_EQ(image.Load("pics\\short.tga"), TgaImage::kShortRead);
  EXPECT_EQ(image.GetInfo(info), TgaImage::kNotLoaded);
}

// ---------------------------------------------------------------- writing

TEST(TgaWriterTest, ScreenshotLayoutIsBottomUp24Bit) {
  // 3 x 2 BGR picture, top row first.
  const std::vector<uint8_t> bgr = datakit::TgaTestPattern(3, 2, 3, 5);
  // The caller passes the rows top first whatever the order; the last argument only decides how
  // they are stored. A row is 9 bytes here, so the bottom one starts at offset 9 of bgr.
  const std::string file = EncodeTga(3, 2, 24, bgr.data(), TgaRowOrder::kBottomUp);
  ASSERT_EQ(file.size(), 18u + 3 * 2 * 3);
  // The expected string below needs its explicit length of 18, since it is full of zero bytes. The
  // sides are little-endian words and 0x18 is the depth, 24.
  const std::string header = file.substr(0, 18);
  // All zero but the type, the sides and the depth; descriptor 0 (bottom-left origin).
  EXPECT_EQ(header, std::string("\0\0\x02\0\0\0\0\0\0\0\0\0\x03\0\x02\0\x18\0", 18));
  // The first stored row is the bottom one.
  EXPECT_EQ(file.substr(18, 9), std::string(bgr.begin() + 9, bgr.end()));
  TgaImage image;
  ASSERT_EQ(LoadBytes(image, file), 0);
  TgaInfo info;
  ASSERT_EQ(image.GetInfo(info), 0);
  EXPECT_EQ(std::vector<uint8_t>(info.pixels, info.pixels + bgr.size()), bgr);
}

TEST(TgaWriterTest, GreyAndAlphaPicturesRoundTripInBothOrders) {
  struct Case {
    int bits;
    TgaRowOrder order;
    uint8_t type;
  };
  // 8 bits must give type 3, while 24 and 32 bits give type 2. Seven pixels of 3 bytes make
  // 21-byte rows, so any padding to a multiple of four would show.
  for (const Case c : {Case{8, TgaRowOrder::kTopDown, 3}, Case{8, TgaRowOrder::kBottomUp, 3},
                       Case{32, TgaRowOrder::kTopDown, 2}, Case{24, TgaRowOrder::kTopDown, 2}}) {
    const std::vector<uint8_t> pixels = datakit::TgaTestPattern(7, 5, c.bits / 8, 9);
    TgaImage image;
    ASSERT_EQ(LoadBytes(image, EncodeTga(7, 5, c.bits, pixels.data(), c.order)), 0) << c.bits;
    TgaInfo info;
    ASSERT_EQ(image.GetInfo(info), 0);
    EXPECT_EQ(info.imageType, c.type);
    EXPECT_EQ(info.alphaBits, c.bits == 32 ? 8 : 0);
    EXPECT_EQ(std::vector<uint8_t>(info.pixels, info.pixels + pixels.size()), pixels) << c.bits;
  }
}

TEST(TgaWriterTest, RefusesImpossiblePicturesAndWritesFilesWhole) {
  // Four bytes are enough for the 2 x 2 grey picture below but far too few for the 1 x 70000 one,
  // which must be refused before its pixels are read.
  const uint8_t px[4] = {1, 2, 3, 4};
  EXPECT_TRUE(EncodeTga(0, 1, 24, px, TgaRowOrder::kTopDown).empty());
  EXPECT_TRUE(EncodeTga(1, 70000, 8, px, TgaRowOrder::kTopDown).empty());
  EXPECT_TRUE(EncodeTga(1, 1, 16, px, TgaRowOrder::kTopDown).empty());
  EXPECT_TRUE(EncodeTga(1, 1, 8, nullptr, TgaRowOrder::kTopDown).empty());

  test::TempDir dir;
  test::ScopedChdir cd(dir.path());
  // -1 means the picture itself was refused, and no file may appear; -2, at the end, means the
  // picture was fine but the file could not be written.
  EXPECT_EQ(WriteTgaFile("sshot0000.tga", 1, 1, 16, px, TgaRowOrder::kBottomUp), -1);
  EXPECT_FALSE(dir.Exists("sshot0000.tga"));
  ASSERT_EQ(WriteTgaFile("sshot0000.tga", 2, 2, 8, px, TgaRowOrder::kBottomUp), 0);
  std::string written;
  ASSERT_TRUE(platform::ReadWholeFile("sshot0000.tga", written));
  EXPECT_EQ(written, EncodeTga(2, 2, 8, px, TgaRowOrder::kBottomUp));
  EXPECT_EQ(WriteTgaFile("no_such_folder\\x.tga", 2, 2, 8, px, TgaRowOrder::kBottomUp), -2);
}

}  // namespace
}  // namespace kvz
