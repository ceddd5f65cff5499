// kvz-hud on skin files written by the data kit: a layout's count, shift, gfx_shift, area and
// sprites; the six colours of "colors.def" (defaults where a key is missing); wrong arguments.
#include <gtest/gtest.h>

#include <string>

#include "datakit/datakit.h"
#include "datakit/hud_writer.h"
#include "support/temp_dir.h"
#include "tools/tool_run.h"

namespace kvz {
namespace {

// Writes skin files into a temporary folder, makes that the current folder and compares what
// kvz-hud prints for the relative folder "skin". The order of the two members matters: cd_ needs
// dir_ already built, and being declared last it is destroyed first. A failed assertion in Write
// ends only Write, not the test that called it.
class KvzHudTest : public ::testing::Test {
 protected:
  void Write(const std::string& name, const std::string& contents) {
    ASSERT_TRUE(datakit::WriteGameFile(dir_.path(), "skin\\" + name, contents));
  }
  test::TempDir dir_;
  test::ScopedChdir cd_{dir_.path()};
};

TEST_F(KvzHudTest, PrintsALayoutsValuesAndSpritesInListOrder) {
  datakit::HudLayoutSpec spec;
  spec.comments = {"two sprites"};
  spec.shift = std::make_pair(3, -4);
  spec.gfxShift = std::make_pair(7, 8);
  spec.area = std::make_pair(300, 200);
  spec.sprites = {{"BarLeft", 0, 8, 64, 32, 0, 10001}, {"t3", 10, 20, 30, 40, 50, 60}};
  Write("bar.def", datakit::MakeHudLayout(spec));
  const test::ToolRun run = test::RunTool("kvz-hud", "layout skin bar.def");
  ASSERT_EQ(run.exitCode, 0);
  // A sprite is specified as left, top, width, height but printed as left, right, top, bottom:
  // BarLeft gives 0, 0 + 64 = 64, 8, 8 + 32 = 40. Its last two numbers pass through unchanged.
  EXPECT_EQ(run.out,
            "count 2\nshift 3 -4\ngfx_shift 7 8\narea 300 200\n"
            "sprite BarLeft 0 64 8 40 0 10001\nsprite t3 10 40 20 60 50 60\n");
}

TEST_F(KvzHudTest, ALayoutWithoutGfxShiftOrAreaPrintsTheDefaultsAndAMissingFileMinusOne) {
  Write("plain.def", "# nothing\n");
  test::ToolRun run = test::RunTool("kvz-hud", "layout skin plain.def");
  ASSERT_EQ(run.exitCode, 0);
  // An unset gfx_shift has no line at all, while shift and area print their defaults. Only the
  // count tells an empty layout (0) from a missing file (-1).
  EXPECT_EQ(run.out, "count 0\nshift 0 0\narea 256 420\n");
  run = test::RunTool("kvz-hud", "layout skin missing.def");
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "count -1\nshift 0 0\narea 256 420\n");
}

TEST_F(KvzHudTest, PrintsTheSixColoursInTheirOrder) {
  // The first key is in small letters on purpose: it must still set TimerColorActive.
  Write("colors.def", datakit::MakeHudColors({{"timercoloractive", 255, 0, 0}, {"EntityTypeColor", 1, 2, 3}}));
  const test::ToolRun run = test::RunTool("kvz-hud", "colors skin");
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out,
            "EntityTypeColor 0xff010203\nEntityNameColor 0xffc6cc7a\nEntityParamColor 0xffbabca8\n"
            "EntityIconsColor 0xffcc7a7a\nTimerColorActive 0xffff0000\nTimerColorPassive 0xff969c4a\n");
}

TEST_F(KvzHudTest, WrongArgumentsExitWithOne) {
  for (const char* arguments : {"", "layout", "layout skin", "colors", "colors a b", "sprites skin"}) {
    EXPECT_EQ(test::RunTool("kvz-hud", arguments).exitCode, 1) << arguments;
  }
}

}  // namespace
}  // namespace kvz
