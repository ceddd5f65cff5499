// The mission frame's screen marks, the status icons and the ground lines.
#include <gtest/gtest.h>

#include <string>

#include "render/drawn_object.h"
#include "render/renderer_fixture.h"
#include "render/screen_marks.h"
#include "render/view_lines.h"

namespace kvz {
namespace {

// Checks the tables of screen rectangles and entity points, then the drawing of status icons and
// ground lines. The tables are reached through free functions, so every test shares them and the
// fixture empties them before each one. The table tests need no device. The drawing tests start
// the renderer first, then count the DrawPrimitive calls in the recorded log.
struct MarkedEntity : DrawnObject {};

class ScreenMarksTest : public test::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    // The tests read entries by fixed index and expect exact counts, so entries left by an earlier
    // test would shift them.
    ResetStatusBarRects();
    ResetEntityScreenPoints();
  }
};

TEST_F(ScreenMarksTest, TheRectangleTableRefusesThe257thAndTheFirstIconUnderThePointerWins) {
  MarkedEntity unit;
  ASSERT_NE(AddStatusBarRect(10, 10, 49, 18, kStatusBarBlock, &unit), nullptr);
  ASSERT_NE(AddStatusBarRect(20, 20, 24, 24, kStatusIconEnergy, nullptr), nullptr);
  ASSERT_NE(AddStatusBarRect(30, 30, 24, 24, kStatusIconWater, nullptr), nullptr);
  // Bar blocks show no tooltip; edges count; the rectangle added first wins.
  EXPECT_EQ(FindStatusIconAt(12, 12), nullptr);
  // The energy icon spans 20 to 20 + 24 = 44 and the water icon 30 to 54, so (44, 44) lies in both
  // and tells which one wins.
  ASSERT_NE(FindStatusIconAt(44, 44), nullptr);
  EXPECT_EQ(FindStatusIconAt(44, 44)->kind, kStatusIconEnergy);
  EXPECT_EQ(FindStatusIconAt(54, 54)->kind, kStatusIconWater);
  EXPECT_EQ(FindStatusIconAt(55, 55), nullptr);
  EXPECT_EQ(FindStatusBarRectOf(&unit), GetStatusBarRect(0));

  // Starts at 3 because three rectangles are already in the table.
  for (int i = 3; i < kScreenMarkCapacity; ++i) ASSERT_NE(AddStatusBarRect(i, 0, 1, 1, 0, nullptr), nullptr);
  EXPECT_EQ(AddStatusBarRect(0, 0, 1, 1, 0, nullptr), nullptr);
  EXPECT_EQ(StatusBarRectCount(), kScreenMarkCapacity);
  EXPECT_EQ(GetStatusBarRect(kScreenMarkCapacity), nullptr);
}

TEST_F(ScreenMarksTest, The257thScreenPointIsRefusedAndTheFirst256Stay) {
  for (int i = 0; i < kScreenMarkCapacity; ++i) AddEntityScreenPoint(i, i, 4, nullptr);
  EXPECT_EQ(EntityScreenPointCount(), kScreenMarkCapacity);
  // The odd x of 999 would show up in the checks below if the refused point overwrote the first or
  // last entry.
  AddEntityScreenPoint(999, 7, 9, nullptr);
  EXPECT_EQ(EntityScreenPointCount(), kScreenMarkCapacity);
  EXPECT_EQ(GetEntityScreenMark(0).x, 0);
  EXPECT_EQ(GetEntityScreenMark(kScreenMarkCapacity - 1).x, kScreenMarkCapacity - 1);
  // An index past the end yields the first entry, compared here by address.
  EXPECT_EQ(&GetEntityScreenMark(kScreenMarkCapacity), &GetEntityScreenMark(0));
}

TEST_F(ScreenMarksTest, ADeletedEntityLeavesNoMarkBehind) {
  MarkedEntity gone, kept;
  AddStatusBarRect(0, 0, 49, 18, kStatusBarBlock, &gone);
  AddStatusBarRect(60, 0, 49, 18, kStatusBarBlock, &kept);
  AddEntityScreenPoint(5, 5, 9, &gone);
  // Only the entity pointers are cleared: the rectangles keep their places, so the other entity is
  // still found at index 1.
  ForgetScreenMarksOf(&gone);
  EXPECT_EQ(GetStatusBarRect(0)->entity, nullptr);
  EXPECT_EQ(GetStatusBarRect(1)->entity, &kept);
  EXPECT_EQ(GetEntityScreenMark(0).entity, nullptr);
}

TEST_F(ScreenMarksTest, StatusIconsAdvanceTheRowAndRegisterTheirTooltips) {
  StartRenderer();
  // Drops the calls recorded during start-up, so that the counts below cover the icons alone.
  ClearLog();
  // State 0 returns no advance, so a row leaves no gap for an icon that is off.
  EXPECT_EQ(DrawStatusIcon(0, 0xFFFFFF00u, 0xFFFF0000u, 10, 10, 24, 0.0f, 0.0f, kStatusIconWater), 0);
  EXPECT_EQ(StatusBarRectCount(), 0);
  EXPECT_EQ(Log().Count("DrawPrimitive"), 0u);

  // Three icons of a building row start at x0 - 2 and stand 25 pixels apart.
  const int x0 = 100;
  // 100 + 34 - 36 = 98. Each 24-pixel icon then advances x by 25, giving 98, 123 and 148.
  int x = x0 + 34 - 12 * 3;
  const int kinds[3] = {kStatusIconWater, kStatusIconNotWorking, kStatusIconNoConnection};
  for (int kind : kinds) x += DrawStatusIcon(1, 0xFFFFFF00u, 0xFFFF0000u, x, 50, 24, 0.25f, 0.0f, kind);
  ASSERT_EQ(StatusBarRectCount(), 3);
  EXPECT_EQ(GetStatusBarRect(0)->x, x0 - 2);
  EXPECT_EQ(GetStatusBarRect(1)->x, x0 + 23);
  EXPECT_EQ(GetStatusBarRect(2)->x, x0 + 48);
  EXPECT_EQ(GetStatusBarRect(2)->kind, kStatusIconNoConnection);
  EXPECT_EQ(std::string(StatusIconTooltipKey(GetStatusBarRect(2)->kind)), "bt_no_connection");
  EXPECT_EQ(Log().Count("DrawPrimitive"), 3u);
  // A kind-13 icon draws without a rectangle; state 2 takes the other colour.
  EXPECT_EQ(DrawStatusIcon(2, 0xFFFFFF00u, 0xFFFF0000u, 0, 0, 16, 0.0f, 0.25f, kStatusIconNoRect), 17);
  EXPECT_EQ(StatusBarRectCount(), 3);
  EXPECT_EQ(StatusIconTooltipKey(kStatusIconNoRect), nullptr);
}

TEST_F(ScreenMarksTest, AGroundLineNeedingMoreThan1500StepsIsNotDrawn) {
  StartRenderer();
  ClearLog();
  DrawTerrainLine(LevelLineGround{}, 0.0f, 0.0f, 1499.5f, 0.0f, 0xFF00FF00u, 0xFF00FF00u);
  EXPECT_GT(Log().Count("DrawPrimitive"), 0u);
  // Without this the first line's draws would be counted against the second.
  ClearLog();
  DrawTerrainLine(LevelLineGround{}, 0.0f, 0.0f, 1500.0f, 0.0f, 0xFF00FF00u, 0xFF00FF00u);
  EXPECT_EQ(Log().Count("DrawPrimitive"), 0u);
  // The alpha is halved rounding down, 255 to 127 and 1 to 0, and no bit spills into the colour.
  EXPECT_EQ(HalveAlpha(0xFF123456u), 0x7F123456u);
  EXPECT_EQ(HalveAlpha(0x01ABCDEFu), 0x00ABCDEFu);
}

}  // namespace
}  // namespace kvz
