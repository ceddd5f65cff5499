// The arithmetic of the status bars and the range and drag circles.
#include <gtest/gtest.h>

#include "game/game_state.h"
#include "ui/game_frame.h"
#include "ui/status_bars.h"
#include "ui/view_overlays.h"

namespace kvz {
namespace {

TEST(StatusBars, BarWidthsFollowTheValue) {
  struct Case {
    int32_t full, value, maximum, width;
  };
  for (const Case& c : {Case{31, 90, 90, 31}, Case{31, 30, 90, 10}, Case{31, 0, 90, 0}, Case{53, 50, 100, 26},
                        Case{31, 5, 0, 0}, Case{31, 5, -4, 0}}) {
    EXPECT_EQ(StatusBarWidth(c.full, c.value, c.maximum), c.width) << c.value << "/" << c.maximum;
  }
}

TEST(ViewOverlays, CircleSegmentCountsAreClamped) {
  // A drag circle of radius 100 would need 10 + 157 segments: at most 100.
  EXPECT_EQ(DragCircleSegments(100.0f), 100);
  EXPECT_EQ(DragCircleSegments(2.0f), 13);
  EXPECT_EQ(RangeCircleSegments(1.5f, 0), 12);
  EXPECT_EQ(RangeCircleSegments(30.0f, 0), 23);
  EXPECT_EQ(RangeCircleSegments(30.0f, 6), 29);
  EXPECT_EQ(RangeCircleSegments(500.0f, 6), 100);
}

TEST(MissionFrame, AnIsleIsNamedOnceUntilTheCameraReachesAnother) {
  GameStateStruct& game = GetGameState();
  game.AllocatePlayerTable();
  game.Player(3)->isleFolder = "data\\isles\\north";
  game.Player(4)->isleFolder = "data\\isles\\south";
  LabelledIsle() = -1;
  EXPECT_TRUE(TakeIsleForLabel(3));
  EXPECT_FALSE(TakeIsleForLabel(3));
  EXPECT_FALSE(TakeIsleForLabel(11));  // a cluster of no isle changes nothing
  EXPECT_FALSE(TakeIsleForLabel(3));
  EXPECT_FALSE(TakeIsleForLabel(5));   // an isle without a folder neither
  EXPECT_TRUE(TakeIsleForLabel(4));
  EXPECT_TRUE(TakeIsleForLabel(3));
  LabelledIsle() = -1;
  game.FreePlayerTable();
}

}  // namespace
}  // namespace kvz
