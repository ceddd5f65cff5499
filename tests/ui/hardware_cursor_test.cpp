// Hardware cursors of the window layer: .cur bytes decoded in memory, handles, the current
// cursor and the display count.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "datakit/cursor_writer.h"
#include "platform/window/cursor.h"
#include "platform/window/display.h"

namespace kvz::test {
namespace {

using platform::CursorImage;
using platform::DecodeCurFile;

// Lets the tests hold file contents in a std::string, which may contain zero bytes; the length is
// passed separately and does not depend on a terminator.
bool Decode(const std::string& bytes, CursorImage& out, std::string* error = nullptr) {
  return DecodeCurFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out, error);
}

// Handles, the current cursor and the display count are shared by the whole process, so they are
// reset on both sides of each test.
class HardwareCursorTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::ResetCursors(); }
  void TearDown() override { platform::ResetCursors(); }
};

// A 32 bit cursor comes back bit for bit: colours are not multiplied by alpha, and even fully
// transparent pixels such as 0x00ffffff keep their colour. Cursor files store the bottom row
// first, so the decoder has to turn the rows round.
TEST_F(HardwareCursorTest, ColourCursorKeepsItsPixelsAndHotspot) {
  datakit::CurFileSpec spec;
  spec.width = 4;
  spec.height = 3;
  spec.hotspotX = 1;
  spec.hotspotY = 2;
  spec.argb = {0xff112233u, 0x80445566u, 0x00000000u, 0xffffffffu,  //
               0x01020304u, 0xff000000u, 0xffabcdefu, 0x7f010203u,  //
               0xff0000ffu, 0xff00ff00u, 0xffff0000u, 0x00ffffffu};
  CursorImage img;
  ASSERT_TRUE(Decode(datakit::MakeCurFile(spec), img));
  EXPECT_EQ(img.width, 4);
  EXPECT_EQ(img.height, 3);
  EXPECT_EQ(img.hotspotX, 1);
  EXPECT_EQ(img.hotspotY, 2);
  EXPECT_EQ(img.argb, spec.argb);  // rows come out top first
}

TEST_F(HardwareCursorTest, BlackAndWhiteCursorGoesThroughItsMask) {
  datakit::CurFileSpec spec;
  spec.width = 3;
  spec.height = 2;
  // With one bit per pixel there is no alpha channel, so transparency comes from the mask alone.
  // The transparent white pixel therefore comes out as 0 and loses the colour that a 32 bit cursor
  // would keep.
  spec.bitsPerPixel = 1;
  spec.argb = {0xffffffffu, 0xff000000u, 0x00000000u,  //
               0x00ffffffu, 0xffffffffu, 0xff000000u};
  CursorImage img;
  ASSERT_TRUE(Decode(datakit::MakeCurFile(spec), img));
  // Opaque white and black stay; masked pixels are transparent.
  EXPECT_EQ(img.argb, (std::vector<uint32_t>{0xffffffffu, 0xff000000u, 0, 0, 0xffffffffu, 0xff000000u}));
}

TEST_F(HardwareCursorTest, MalformedFilesAreRefused) {
  const std::string good = datakit::MakeCurFile({});
  // Copies the valid file and overwrites a few bytes, so each patched case differs from a good
  // file in one field only. The offset plus the bytes must stay within the file.
  auto patched = [&](size_t offset, std::vector<uint8_t> bytes) {
    std::string s = good;
    for (size_t i = 0; i < bytes.size(); ++i) s[offset + i] = static_cast<char>(bytes[i]);
    return s;
  };
  // The directory takes 6 bytes and its single entry 16, so the picture header starts at byte 22.
  // Numbers are little endian: the width bytes 0x2c, 1 mean 44 + 256 = 300. The height in that
  // header counts picture and mask together, which is why an odd one is refused.
  const size_t header = 6 + 16;
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"directory only", good.substr(0, 6)},
      {"an icon, not a cursor", patched(2, {1, 0})},
      {"no pictures", patched(4, {0, 0})},
      {"picture offset past the end", patched(18, {0xff, 0xff, 0, 0})},
      {"picture size past the end", patched(14, {0xff, 0xff, 0xff, 0x7f})},
      {"truncated pixels", good.substr(0, good.size() - 1)},
      {"PNG picture", patched(header, {0x89, 'P', 'N', 'G', 13, 10, 26, 10})},
      {"header size too small", patched(header, {12, 0, 0, 0})},
      {"width 0", patched(header + 4, {0, 0, 0, 0})},
      {"width 300", patched(header + 4, {0x2c, 1, 0, 0})},
      {"odd height", patched(header + 8, {63, 0, 0, 0})},
      {"negative height", patched(header + 8, {0xc0, 0xff, 0xff, 0xff})},
      {"two planes", patched(header + 12, {2, 0})},
      {"16 bits", patched(header + 14, {16, 0})},
      {"run-length compressed", patched(header + 16, {1, 0, 0, 0})},
  };
  for (const auto& c : cases) {
    CursorImage img;
    std::string error;
    EXPECT_FALSE(Decode(c.bytes, img, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    EXPECT_TRUE(img.argb.empty()) << c.name;
    // Making a cursor from the same bytes must fail as well and give no handle.
    EXPECT_EQ(platform::CreateCursorFromBytes(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()),
              platform::kNoCursor)
        << c.name;
  }
  CursorImage img;
  // A null pointer is refused even with a length that claims 100 bytes.
  EXPECT_FALSE(DecodeCurFile(nullptr, 100, img));
}

TEST_F(HardwareCursorTest, PaletteLargerThanItsDepthIsRefused) {
  datakit::CurFileSpec spec;
  spec.bitsPerPixel = 1;
  std::string bytes = datakit::MakeCurFile(spec);
  // Byte 32 of the picture header starts the number of palette colours; one bit per pixel can
  // address only two.
  bytes[6 + 16 + 32] = 3;  // three colours for one bit
  CursorImage img;
  EXPECT_FALSE(Decode(bytes, img));
}

TEST_F(HardwareCursorTest, HotspotOutsideThePictureIsPulledIn) {
  datakit::CurFileSpec spec;
  spec.hotspotX = 500;
  spec.hotspotY = 40;
  CursorImage img;
  ASSERT_TRUE(Decode(datakit::MakeCurFile(spec), img));
  // The default picture is 32 by 32, so the last valid position is 31 and both 500 and 40 end
  // there.
  EXPECT_EQ(img.hotspotX, 31);
  EXPECT_EQ(img.hotspotY, 31);
}

TEST_F(HardwareCursorTest, HandlesAndTheCurrentCursor) {
  const std::string bytes = datakit::MakeCurFile({});
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const platform::CursorHandle a = platform::CreateCursorFromBytes(data, bytes.size());
  const platform::CursorHandle b = platform::CreateCursorFromBytes(data, bytes.size());
  ASSERT_NE(a, platform::kNoCursor);
  ASSERT_NE(a, -1);
  // The same bytes give two separate cursors, so destroying one below leaves the other valid.
  ASSERT_NE(a, b);
  ASSERT_NE(platform::CursorPicture(a), nullptr);
  EXPECT_EQ(platform::CursorPicture(a)->width, 32);
  platform::SetCursor(a);
  EXPECT_EQ(platform::CurrentCursor(), a);
  platform::SetCursor(12345);  // unknown: nothing changes
  EXPECT_EQ(platform::CurrentCursor(), a);
  platform::DestroyCursor(a);
  EXPECT_FALSE(platform::IsCursor(a));
  // Destroying the cursor in use also clears the current cursor, so no dead handle remains set.
  EXPECT_EQ(platform::CurrentCursor(), platform::kNoCursor);
  EXPECT_TRUE(platform::IsCursor(b));
  platform::DestroyCursor(a);  // twice: ignored
}

// ShowCursor returns the count after the change, starting from 0 after the reset. It can go below
// -1, so two hides need two shows to undo them.
TEST_F(HardwareCursorTest, DisplayCountCountsShowsAndHides) {
  EXPECT_EQ(platform::ShowCursor(false), -1);
  EXPECT_EQ(platform::ShowCursor(false), -2);
  EXPECT_EQ(platform::ShowCursor(true), -1);
  platform::SetCursorDisplayCount(0);
  EXPECT_EQ(platform::CursorDisplayCount(), 0);
  EXPECT_EQ(platform::ShowCursor(true), 1);
}

// With SDL video running on a driver without cursors, a cursor is still made from the bytes
// and the pointer's visibility follows the display count.
TEST_F(HardwareCursorTest, WorksWithVideoRunning) {
  if (!platform::InitVideo()) GTEST_SKIP() << "no SDL video";
  const std::string bytes = datakit::MakeCurFile({});
  const platform::CursorHandle h =
      platform::CreateCursorFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ASSERT_NE(h, platform::kNoCursor);
  platform::SetCursor(h);
  platform::ShowSystemCursor(false);
  // A single hide takes the count from 0 to -1, and the pointer is shown only while the count is
  // at least 0; the next show brings it back to 0.
  EXPECT_EQ(platform::CursorDisplayCount(), -1);
  EXPECT_FALSE(platform::SystemCursorShown());
  platform::ShowCursor(true);
  EXPECT_TRUE(platform::SystemCursorShown());
  platform::WarpPointer(10, 10);  // without a main window: nothing to move
}

}  // namespace
}  // namespace kvz::test
