// Cursor sets and the window manager's cursor slots: drawn sets from "res" files and frame
// textures, hardware sets from .cur files, the animation, the system pointer's display count,
// and the cursor the game asks for.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/registry_key.h"
#include "datakit/cursor_writer.h"
#include "ui/cursor.h"
#include "ui/cursor_set.h"
#include "ui_fixture.h"

namespace kvz::test {
namespace {

constexpr const char* kSet = "data\\layout\\cursors\\test";

class CursorTest : public UiTest {
 protected:
  // Writes a drawn set and loads it; the load's result.
  int LoadDrawn(const std::vector<datakit::DrawnCursorSpec>& cursors, int frameSize = 32) {
    EXPECT_TRUE(datakit::WriteDrawnCursorSet(dir_.path(), kSet, cursors, frameSize));
    return LoadDrawnCursorSet(kSet);
  }
  int LoadRes(const std::string& text) {
    dir_.Write("data/layout/cursors/test/res", text);
    return LoadDrawnCursorSet(kSet);
  }
  size_t Draws() { return Calls().Count("DrawPrimitive") + Calls().Count("DrawIndexedPrimitive"); }
  int FilledSlots() {
    int n = 0;
    for (int slot = 0; slot < kCursorSlotCount; ++slot) n += Wm().GetCursor(slot) ? 1 : 0;
    return n;
  }
};

datakit::DrawnCursorSpec Cursor(const char* slot, std::vector<float> delays, int loopBefore = -1) {
  datakit::DrawnCursorSpec c;
  c.slot = slot;
  c.baseName = std::string(slot) + "_";
  c.delays = std::move(delays);
  c.loopMarkerBefore = loopBefore;
  return c;
}

TEST_F(CursorTest, DrawnCursorFramesAndLoops) {
  struct Case {
    const char* name;
    std::vector<float> delays;
    int loopBefore;
    int frames;
    int loop;
  };
  const std::vector<Case> cases = {
      {"one delay without a marker", {7.0f}, -1, 1, 0},
      {"six frames once, two repeating", {5, 5, 5, 5, 5, 5, 10, 10}, 6, 8, 6},
      {"delays are truncated hundredths", {2.9f, 0.5f}, -1, 2, 0},
      {"a marker after the last delay loops on the last frame", {5, 5, 5}, 3, 3, 2},
      {"150 delays give 100 frames", std::vector<float>(150, 3.0f), -1, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(LoadDrawn({Cursor("attack", c.delays, c.loopBefore), Cursor("default", {1})}), 0);
    const CursorRecord* r = Wm().GetCursor(4);
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(r->IsHardware());
    EXPECT_EQ(r->FrameCount(), c.frames);
    EXPECT_EQ(r->loopFrame, c.loop);
    EXPECT_FLOAT_EQ(r->hotspotX, 0.5f);
    EXPECT_EQ(r->delays[0], static_cast<int32_t>(c.delays[0]));
    for (int f = 0; f < r->FrameCount(); ++f) EXPECT_GE(r->frames[static_cast<size_t>(f)], 0) << f;
  }
}

TEST_F(CursorTest, DrawnSetWithOnlyADefaultLeavesTheOtherSlotsEmpty) {
  ASSERT_EQ(LoadDrawn({Cursor("default", {5, 5})}), 0);
  EXPECT_EQ(FilledSlots(), 1);
  EXPECT_NE(Wm().GetCursor(0), nullptr);
  EXPECT_EQ(Wm().GetCursorType(), 0);
  // Selecting an empty slot changes nothing.
  Wm().SetCursorType(4);
  EXPECT_EQ(Wm().GetCursorType(), 0);
}

TEST_F(CursorTest, BadCommandsLeaveTheirSlotEmpty) {
  CaptureLog();
  ASSERT_EQ(LoadRes("cursors {\n"
                    "  default 0.5 0.5 \"arrow\" 5;\n"
                    "  attack 0.5 0.5 \"x\";\n"              // no delays
                    "  movement 0.5 \"m\" 5 5;\n"            // the base name is not third
                    "  repair 0.5 0.5 \"r\" \"loop\";\n"     // a marker without frames
                    "  help 0.1 0.9 \"h\" 4 \"loop\" 8;\n"
                    "}\n"),
            0);
  const std::string log = Logged();
  EXPECT_EQ(FilledSlots(), 2);
  EXPECT_EQ(Wm().GetCursor(3), nullptr);
  EXPECT_EQ(Wm().GetCursor(4), nullptr);
  EXPECT_EQ(Wm().GetCursor(9), nullptr);
  ASSERT_NE(Wm().GetCursor(18), nullptr);
  EXPECT_EQ(Wm().GetCursor(18)->loopFrame, 1);
  EXPECT_NE(log.find(" <3:"), std::string::npos);
  EXPECT_NE(log.find("cursor syntax error> "), std::string::npos);
  EXPECT_NE(log.find("OK\n"), std::string::npos);
}

TEST_F(CursorTest, UnreadableResKeepsThePreviousSet) {
  ASSERT_EQ(LoadDrawn({Cursor("default", {5}), Cursor("attack", {5})}), 0);
  const struct {
    const char* name;
    const char* text;  // null: no res file
    const char* logged;
  } cases[] = {
      {"missing", nullptr, "Parser exited with syntax error: "},
      {"syntax error", "cursors { default 0.5 0.5 \"a\" 5 }\n", "Parser exited with syntax error: "},
      {"a block inside the block", "cursors { cursors { } }\n", "Parser exited with lexical error: "},
      {"two blocks", "cursors { default 0.5 0.5 \"a\" 5; }\ncursors { }\n",
       "res file has invalid block count or block params: bc = 2\n"},
      {"a block with a parameter (the grammar refuses it)", "cursors \"x\" { default 0.5 0.5 \"a\" 5; }\n",
       "Parser exited with syntax error: "},
      {"no block", "", "res file has invalid block count or block params: bc = 0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::DeleteFile("data\\layout\\cursors\\test\\res");
    if (c.text) dir_.Write("data/layout/cursors/test/res", c.text);
    CaptureLog();
    EXPECT_EQ(LoadDrawnCursorSet(kSet), 1);
    EXPECT_NE(Logged().find(c.logged), std::string::npos);
    EXPECT_EQ(FilledSlots(), 2);
  }
}

TEST_F(CursorTest, HardwareSets) {
  std::vector<std::string> all;
  for (int slot = 0; slot < kCursorSlotCount; ++slot) all.emplace_back(CursorSlotName(slot));
  std::vector<std::string> withoutHelp(all.begin(), all.end() - 1);
  std::vector<std::string> withoutDefault(all.begin() + 1, all.end());
  struct Case {
    const char* name;
    std::vector<std::string> files;
    bool colour;
    int result;
    int filled;
  };
  const std::vector<Case> cases = {
      {"every colour cursor", all, true, 0, 19},
      {"every black-and-white cursor", all, false, 0, 19},
      {"without help", withoutHelp, true, 0, 18},
      {"without default", withoutDefault, true, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetWindowManager();
    const std::string folder = std::string("data\\layout\\cursors\\") + (c.colour ? "hw" : "hwbw") + std::to_string(c.filled);
    ASSERT_TRUE(datakit::WriteHardwareCursorSet(dir_.path(), folder, c.files));
    ASSERT_EQ(LoadDrawn({Cursor("default", {5})}), 0);  // a previous set is freed
    EXPECT_EQ(LoadHardwareCursorSet(folder, c.colour), c.result);
    EXPECT_EQ(FilledSlots(), c.filled);
    if (c.filled > 0) {
      EXPECT_TRUE(Wm().GetCursor(0)->IsHardware());
      EXPECT_EQ(platform::CurrentCursor(), Wm().GetCursor(0)->hardware);
    }
    EXPECT_EQ(Wm().GetCursor(18) != nullptr, c.filled == 19);
    EXPECT_FALSE(dir_.Exists("save/cursor.cur"));
  }
}

TEST_F(CursorTest, SettingsChooseTheKindOfSet) {
  ASSERT_TRUE(datakit::WriteHardwareCursorSet(dir_.path(), kSet, {"default"}));
  ASSERT_TRUE(datakit::WriteDrawnCursorSet(dir_.path(), kSet, {Cursor("default", {5}), Cursor("help", {5})}, 16));
  CurrentDisplayOptions().UseHwCursor = false;
  ASSERT_EQ(LoadCursorSet(kSet), 0);
  EXPECT_EQ(FilledSlots(), 2);
  EXPECT_FALSE(Wm().GetCursor(0)->IsHardware());
  CurrentDisplayOptions().UseHwCursor = true;
  CurrentDisplayOptions().UseColorCursor = true;
  ASSERT_EQ(LoadCursorSet(kSet), 0);
  EXPECT_EQ(FilledSlots(), 1);
  EXPECT_TRUE(Wm().GetCursor(0)->IsHardware());
  ResetDisplayOptions();
}

TEST_F(CursorTest, SystemPointerDisplayCountStaysAtZeroOrMinusOne) {
  const struct {
    std::vector<bool> calls;
    int count;
  } cases[] = {
      {{true}, 0},
      {{true, true}, 0},
      {{false}, -1},
      {{false, false, false}, -1},
      {{false, true}, 0},
      {{true, false, true, false}, -1},
  };
  for (const auto& c : cases) {
    platform::ResetCursors();
    for (bool show : c.calls) SyncSystemCursor(show);
    EXPECT_EQ(platform::CursorDisplayCount(), c.count);
  }
}

TEST_F(CursorTest, SwitchingBetweenHardwareAndDrawnSlots) {
  auto hardware = std::make_unique<CursorRecord>();
  const std::string cur = datakit::MakeCurFile({});
  hardware->hardware = platform::CreateCursorFromBytes(reinterpret_cast<const uint8_t*>(cur.data()), cur.size());
  ASSERT_NE(hardware->hardware, platform::kNoCursor);
  const platform::CursorHandle handle = hardware->hardware;
  auto drawn = std::make_unique<CursorRecord>();
  drawn->frames = {-1, -1};
  drawn->delays = {5, 5};
  Wm().SetCursor(0, std::move(hardware));
  Wm().SetCursor(3, std::move(drawn));

  Wm().SetCursorType(0);
  EXPECT_EQ(platform::CursorDisplayCount(), 0);
  EXPECT_EQ(platform::CurrentCursor(), handle);
  EXPECT_EQ(Wm().GetCursorHeight(), 32);
  MovePointer(100, 100);
  EXPECT_EQ(Wm().GetCursorImagePos().x, 84);

  Wm().SetCursorType(3);
  EXPECT_EQ(platform::CursorDisplayCount(), -1);
  EXPECT_EQ(Wm().GetCursorFrame(), -1);
  Wm().DrawCursor(0.5f);
  EXPECT_EQ(Wm().GetCursorFrame(), 0);  // the animation starts at its first frame

  Wm().SetCursorType(0);
  EXPECT_EQ(platform::CursorDisplayCount(), 0);
  // Hiding the pointer hides the system cursor of a hardware slot.
  Wm().ShowPointer(false);
  EXPECT_EQ(platform::CursorDisplayCount(), -1);
  Wm().ShowPointer(true);
  EXPECT_EQ(platform::CursorDisplayCount(), 0);
  // Freeing the slots destroys the hardware cursor.
  Wm().FreeCursors();
  EXPECT_FALSE(platform::IsCursor(handle));
}

// A refused command of a hardware set shows the "disable" slot's hardware cursor in the slot's
// place (there is no quad to draw it over), and the slot's own once the refusal is over; the
// slot stays the current one. Without a hardware "disable" cursor the slot's own shows.
TEST_F(CursorTest, ARefusedHardwareCursorShowsTheDisableCursor) {
  const std::string folder = "data\\layout\\cursors\\hw";
  ASSERT_TRUE(datakit::WriteHardwareCursorSet(dir_.path(), folder, {"default", "attack", "disable"}));
  ASSERT_EQ(LoadHardwareCursorSet(folder, true), 0);
  const platform::CursorHandle attack = Wm().GetCursor(4)->hardware;
  const platform::CursorHandle disable = Wm().GetCursor(17)->hardware;
  ASSERT_NE(attack, disable);
  Wm().SetCursorType(4);
  Wm().SetCursorOutline(true);
  Wm().DrawCursor(0.01f);
  EXPECT_EQ(platform::CurrentCursor(), disable);
  EXPECT_EQ(Wm().GetCursorType(), 4);
  Wm().SetCursorOutline(false);
  Wm().DrawCursor(0.01f);
  EXPECT_EQ(platform::CurrentCursor(), attack);
  Wm().SetCursor(17, nullptr);
  Wm().SetCursorOutline(true);
  Wm().DrawCursor(0.01f);
  EXPECT_EQ(platform::CurrentCursor(), attack);
}

TEST_F(CursorTest, AnimationStepsByItsDelays) {
  ASSERT_EQ(LoadDrawn({Cursor("default", {5, 5, 5}, 1)}), 0);
  // Delays 5, 5, 5 with the loop at frame 1: frame time grows by elapsed x 100 and a frame
  // passes when the whole hundredths exceed its delay.
  struct Step {
    float elapsed;
    int frame;
  };
  const Step steps[] = {
      {0.0f, 0},    // the first draw starts the animation
      {0.05f, 0},   // 5 is not above 5
      {0.01f, 1},   // 6 > 5: one frame on, 1 left
      {0.05f, 2},   // 6
      {0.05f, 1},   // past the last frame: back to the loop frame
      {0.27f, 2},   // 28: five frames in one call
  };
  for (const Step& s : steps) {
    Wm().DrawCursor(s.elapsed);
    EXPECT_EQ(Wm().GetCursorFrame(), s.frame) << s.elapsed;
  }
  Wm().DrawCursor(1e30f);  // a huge step ends without stepping for ever
  EXPECT_GE(Wm().GetCursorFrame(), 0);
  EXPECT_LT(Wm().GetCursorFrame(), 3);
}

TEST_F(CursorTest, DrawnQuadSitsOnTheHotspot) {
  ASSERT_EQ(LoadDrawn({Cursor("default", {0}), Cursor("disable", {0})}, 32), 0);
  MovePointer(200, 150);
  Wm().DrawCursor(0.0f);
  EXPECT_EQ(Wm().GetCursorHeight(), 32);
  const WidgetPoint corner = Wm().GetCursorImagePos();
  EXPECT_EQ(corner.x, 200 - 16);
  EXPECT_EQ(corner.y, 150 - 16);
  // The refused overlay draws slot 17's first frame over the same quad.
  Calls().Clear();
  Wm().DrawCursor(0.01f);
  const size_t plain = Draws();
  Wm().SetCursorOutline(true);
  Calls().Clear();
  Wm().DrawCursor(0.01f);
  const size_t refused = Draws();
  EXPECT_EQ(refused, plain + 1);
  // A hidden pointer or a suppressed interface draws no cursor.
  Wm().ShowPointer(false);
  Calls().Clear();
  Wm().DrawCursor(0.01f);
  EXPECT_EQ(Draws(), 0u);
}

TEST_F(CursorTest, GameCursorIsTheDefaultWhilePausedOrOverAWindow) {
  ASSERT_EQ(LoadDrawn({Cursor("default", {5}), Cursor("selection", {5}), Cursor("attack", {5})}), 0);
  Wm().SetCursorType(4);
  ASSERT_EQ(Wm().GetCursorType(), 4);
  AddWindow({0, 0, 100, 100});
  MovePointer(50, 50);
  EXPECT_EQ(ChooseGameCursor(), 0);
  Wm().UpdateGameCursor();
  EXPECT_EQ(Wm().GetCursorType(), 0);
  MovePointer(500, 500);
  GetGameState().paused = true;
  EXPECT_EQ(ChooseGameCursor(), 0);
  GetGameState().paused = false;
  EXPECT_EQ(ChooseGameCursor(), 0);  // nothing selected and nothing under the pointer
}

}  // namespace
}  // namespace kvz::test
