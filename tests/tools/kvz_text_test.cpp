// kvz-text measure on fonts written by the data kit and on the demo folder's fonts: its output
// lines, its options and its failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

#include "datakit/datakit.h"
#include "datakit/font_writer.h"
#include "support/demo_folder.h"
#include "support/temp_dir.h"
#include "support/build_paths.h"

namespace kvz {
namespace {

struct ToolRun {
  std::string out;
  int status = -1;
};

// Runs the tool in a folder with the given arguments (each already quoted for the shell).
ToolRun RunTool(const std::string& folder, const std::string& arguments) {
  const std::string command =
      "cd '" + folder + "' && '" + std::string(kvz::test::kBinaryDir) + "/kvz-text' " + arguments + " 2>/dev/null";
  ToolRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) run.out += buffer;
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class KvzTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Glyphs 14 wide, lines 16 high; the space is 8 wide.
    for (const auto& f : datakit::FontGameFiles("fonts", "fixed", datakit::FixedWidthFace(), false)) {
      ASSERT_TRUE(datakit::WriteGameFile(dir_.path(), f.path, f.bytes));
    }
  }
  test::TempDir dir_;
};

TEST_F(KvzTextTest, PrintsWidthAndHeightOfEachText) {
  const ToolRun run = RunTool(dir_.path(), "measure fonts fixed ab 'a\\nb cd' '{ff0000}ab{}' ''");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "width 28.000 height 16.000\n"
            "width 50.000 height 32.000\n"
            "width 28.000 height 16.000\n"
            "width 0.000 height 16.000\n");
  EXPECT_FALSE(dir_.Exists("cr_cache.bin"));
}

TEST_F(KvzTextTest, ScaleAndSpacingOptions) {
  // Each letter adds 14 x 2 + 1 x 2; the last spacing is taken off. Heights follow the y scale.
  const ToolRun run = RunTool(dir_.path(), "measure fonts fixed --scale 2 1.5 --spacing 1 ab 'a\\nb'");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "width 58.000 height 24.000\n"
            "width 28.000 height 48.000\n");
}

TEST_F(KvzTextTest, FailuresAndUsage) {
  EXPECT_EQ(RunTool(dir_.path(), "measure fonts absent ab").status, 1);
  EXPECT_EQ(RunTool(dir_.path(), "measure fonts").status, 2);
  EXPECT_EQ(RunTool(dir_.path(), "count fonts fixed ab").status, 2);
  EXPECT_EQ(RunTool(dir_.path(), "measure fonts fixed --scale 2").status, 2);
  EXPECT_EQ(RunTool(dir_.path(), "measure fonts fixed --spacing x ab").status, 2);
  EXPECT_FALSE(dir_.Exists("cr_cache.bin"));  // the tool leaves the folder as it was
}

TEST(KvzTextDemoTest, MeasuresTheDemoFolderFonts) {
  test::TempDir dir;
  ASSERT_EQ(test::MakeDemoFolder(dir.path() + "/demo"), 0);
  for (const char* name : {"menufont", "normal", "normal1", "normal2", "normal_b", "normal1_b", "normal2_b"}) {
    const ToolRun run = RunTool(dir.path() + "/demo", std::string("measure 'data\\layout\\fonts' ") + name + " Hello ll");
    ASSERT_EQ(run.status, 0) << name;
    float wide = 0, narrow = 0, high = 0;
    ASSERT_EQ(std::sscanf(run.out.c_str(), "width %f height %f\nwidth %f", &wide, &high, &narrow), 3) << run.out;
    EXPECT_GT(wide, narrow) << name;
    EXPECT_GT(narrow, 0) << name;
    EXPECT_GE(high, 10) << name;
  }
}

}  // namespace
}  // namespace kvz
