// kvz-tree in a game folder written by the data kit: the batch of one tree as it reached the
// device, its vertices and triangles as the options set them, and its refusals.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "datakit/model_writer.h"
#include "datakit/template_writer.h"
#include "support/temp_dir.h"
#include "tools/tool_run.h"

namespace kvz {
namespace {

class KvzTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Three segments, size factors without spread (all 1), two tints.
    datakit::TreeShape pine;
    pine.trunk = 10.0f;
    pine.widthX = 4.0f;
    pine.widthZ = 6.0f;
    pine.apex = 30.0f;
    pine.crownBase = 12.0f;
    pine.segments = 3;
    pine.texture = "bark";
    pine.snowTexture = "bark_snow";
    pine.sway = 2.0f;
    pine.tints = {0x102030u, 0x405060u};
    datakit::GameFiles files = datakit::TemplateFolderFiles("data\\objects\\pine", "BaseTree", TreeCommands(pine),
                                                            datakit::RectFootprint(8, 3, 3, 4, 4, 24, false));
    for (datakit::GameFile& f : datakit::TemplateFolderFiles("data\\objects\\crate", "AttackableObject", {},
                                                             datakit::RectFootprint(8, 3, 3, 4, 4, 24, false))) {
      files.push_back(std::move(f));
    }
    files.push_back(datakit::TreeTexture("bark", 0x307020u));
    files.push_back(datakit::TreeTexture("bark_snow", 0xE0E0F0u));
    ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), files));
  }
  test::ToolRun Run(const std::string& arguments) { return test::RunTool("kvz-tree", arguments, dir_.path()); }
  static std::vector<std::string> Lines(const std::string& text, char kind) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line[0] == kind) out.push_back(line);
    }
    return out;
  }

  test::TempDir dir_;
};

TEST_F(KvzTreeTest, PrintsTheBatchOfOneTree) {
  const test::ToolRun run = Run("pine");
  ASSERT_EQ(run.exitCode, 0);
  const std::vector<std::string> v = Lines(run.out, 'v'), t = Lines(run.out, 't');
  ASSERT_EQ(v.size(), 12u);
  // The default id 0xA0000001 takes tint 1; full daylight; no fog.
  EXPECT_EQ(v[0], "v 2.0000 0.0000 0.0000 0.5000 1.0000 0xff405060 0xff000000");  // the first fin's foot
  EXPECT_EQ(v[9], "v 0.0000 10.0000 0.0000 0.2500 0.0000 0xff405060 0xff000000");  // the trunk's top
  EXPECT_EQ(v[10], "v 0.0000 0.0000 0.0000 0.2500 1.0000 0xff405060 0xff000000");  // its root
  EXPECT_EQ(v[11], "v 0.0000 30.0000 0.0000 0.7500 0.5000 0xff405060 0xff000000");  // the apex
  // Seen along +x: the far side (half step 3) first.
  const std::vector<std::string> expected = {"t 7 8 11", "t 9 10 2", "t 5 9 2", "t 9 10 1", "t 4 9 1", "t 8 6 11",
                                             "t 6 7 11", "t 9 10 0", "t 3 9 0", "t 8 6 11", "t 6 7 11"};
  EXPECT_EQ(t, expected);
}

TEST_F(KvzTreeTest, OptionsSetTheDrawContextTheWeatherAndTheLight) {
  struct Case {
    std::string options;
    size_t line;  // of the vertices
    std::string vertex;
  };
  const Case cases[] = {
      {"--snow pine", 9, "v 0.0000 10.0000 0.0000 0.2500 0.0000 0xffaaaaff 0xff000000"},
      {"--daylight -1 pine", 9, "v 0.0000 10.0000 0.0000 0.2500 0.0000 0xff000000 0xff000000"},
      {"--fog 0x320 pine", 9, "v 0.0000 10.0000 0.0000 0.2500 0.0000 0xff405060 0x64000000"},
      {"--id 2 pine", 9, "v 0.0000 10.0000 0.0000 0.2500 0.0000 0xff102030 0xff000000"},
  };
  for (const Case& c : cases) {
    const test::ToolRun run = Run(c.options);
    ASSERT_EQ(run.exitCode, 0) << c.options;
    const std::vector<std::string> v = Lines(run.out, 'v');
    ASSERT_EQ(v.size(), 12u) << c.options;
    EXPECT_EQ(v[c.line], c.vertex) << c.options;
  }
  // From the other side the near half step of before comes first.
  EXPECT_EQ(Lines(Run("--view -1,0 pine").out, 't').front(), "t 9 10 0");
  EXPECT_EQ(Lines(Run("--facing 4 pine").out, 't').front(), "t 9 10 0");
  // In the wind the foot of a fin sways, as time goes by.
  const std::string still = Lines(Run("--wind 5 --time 1 pine").out, 'v')[0];
  EXPECT_NE(still, "v 2.0000 0.0000 0.0000 0.5000 1.0000 0xff405060 0xff000000");
  EXPECT_NE(Lines(Run("--wind 5 --time 1.4 pine").out, 'v')[0], still);
}

TEST_F(KvzTreeTest, Refusals) {
  EXPECT_EQ(Run("").exitCode, 2);
  EXPECT_EQ(Run("--facing 8 pine").exitCode, 2);
  EXPECT_EQ(Run("--view 1 pine").exitCode, 2);
  EXPECT_EQ(Run("--bark pine").exitCode, 2);
  EXPECT_EQ(Run("pine oak").exitCode, 2);
  EXPECT_EQ(Run("oak").exitCode, 1);
  const test::ToolRun crate = Run("crate");
  EXPECT_EQ(crate.exitCode, 1);
  EXPECT_TRUE(crate.out.empty());
}

}  // namespace
}  // namespace kvz
