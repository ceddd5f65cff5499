// kvz-jpeg dib writes the bitmap exactly as the decoder fills it, and reports the decoder's
// last error for pictures it cannot decode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datakit/jpeg_writer.h"
#include "datakit/tga_writer.h"
#include "render/jpeg_dib.h"
#include "support/temp_dir.h"
#include "tools/tool_run.h"

namespace kvz {
namespace {

// Feeds kvz-jpeg both generated pictures and files that are no pictures, with the tool's name
// bound here so that the tests pass only arguments. For a good picture the test decodes the same
// bytes itself and compares the result with the tool's file; for a bad one it checks the printed
// error and that no file appears.
test::ToolRun RunTool(const std::string& arguments) { return test::RunTool("kvz-jpeg", arguments); }

TEST(KvzJpegTool, WritesTheBitmapAsDecoded) {
  test::TempDir dir;
  struct Case {
    const char* name;
    datakit::JpegFileSpec spec;
    std::vector<uint8_t> pixels;
  };
  // Rows of the two patterns take 13 x 3 = 39 and 6 x 1 = 6 bytes, neither a multiple of four, the
  // size to which bitmap rows are padded.
  const std::vector<Case> cases = {
      {"colour", {.width = 13, .height = 5}, datakit::TgaTestPattern(13, 5, 3)},
      {"grey", {.width = 6, .height = 4, .components = 1}, datakit::TgaTestPattern(6, 4, 1)},
  };
  for (const Case& c : cases) {
    const std::string jpeg = datakit::MakeJpeg(c.spec, c.pixels);
    ASSERT_FALSE(jpeg.empty());
    dir.Write(std::string(c.name) + ".jpg", jpeg);
    const test::ToolRun r = RunTool("dib " + dir.Path(std::string(c.name) + ".jpg") + " " + dir.Path(std::string(c.name) + ".dib"));
    ASSERT_EQ(r.exitCode, 0) << c.name;
    EXPECT_EQ(r.out, "");

    const auto* data = reinterpret_cast<const uint8_t*>(jpeg.data());
    uint32_t header = 0, total = 0;
    ASSERT_EQ(JpegGetDibSize(data, static_cast<uint32_t>(jpeg.size()), &header, &total), 1);
    // The buffer needs the total from the size call, and the pixels start after the header. A byte
    // the decoder left alone would stay 0xEE and match only if the tool's file held 0xEE there
    // too.
    std::vector<uint8_t> want(total, 0xEE);
    ASSERT_EQ(JpegDecodeToDib(data, static_cast<uint32_t>(jpeg.size()), want.data(), want.data() + header), 1);
    EXPECT_EQ(dir.Read(std::string(c.name) + ".dib"), std::string(want.begin(), want.end())) << c.name;
  }
}

TEST(KvzJpegTool, ReportsTheLastErrorOfAFailedDecode) {
  test::TempDir dir;
  dir.Write("empty.jpg", "");
  dir.Write("text.jpg", "plain text, not a picture");
  const struct {
    const char* file;
    int error;
  } cases[] = {{"empty.jpg", kJpegErrorNoData}, {"text.jpg", 53}};
  for (const auto& c : cases) {
    const test::ToolRun r = RunTool("dib " + dir.Path(c.file) + " " + dir.Path("out.dib"));
    EXPECT_EQ(r.exitCode, 1) << c.file;
    EXPECT_EQ(r.out, "last error " + std::to_string(c.error) + "\n") << c.file;
    EXPECT_FALSE(dir.Exists("out.dib"));
  }
  // A file that cannot be read counts as a failure (1), missing arguments as wrong usage (2).
  EXPECT_EQ(RunTool("dib " + dir.Path("missing.jpg") + " " + dir.Path("out.dib")).exitCode, 1);
  EXPECT_EQ(RunTool("dib").exitCode, 2);
}

}  // namespace
}  // namespace kvz
