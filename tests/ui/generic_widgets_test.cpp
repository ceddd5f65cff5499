// The generic widgets: slider values and clicks, lists bound to files under save\config, the
// wheel on lists, drop-down list boxes, edit boxes, listings with more rows than fit, and the
// names a menu file may give a bound file.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "datakit/tga_writer.h"
#include "ui/bound_file.h"
#include "ui/edit_boxes.h"
#include "ui/list_box.h"
#include "ui/menu_lists.h"
#include "ui/menu_slider.h"
#include "ui/text_widgets.h"
#include "ui_fixture.h"

namespace kvz::test {
namespace {

// Callbacks are plain function pointers that cannot capture a test's locals, so they count in
// these two globals. SetUp zeroes both, and tests that loop over cases zero the one they check
// again for each case.
int g_menuCalls = 0;
int CountMenuCall(Widget*, Widget* const*) {
  ++g_menuCalls;
  return 0;
}

// Counterpart for widgets that report through a function and context pair, such as ListBox::select
// and EditBox::change. The context goes unused, so the tests pass nullptr.
int g_widgetCalls = 0;
void CountWidgetCall(Widget*, void*) { ++g_widgetCalls; }

// Adds the call counters and the config folder to UiTest. Bound files are named twice in the
// tests: with backslashes for the widgets and platform calls, and with forward slashes through
// dir_. Both spellings mean the same file.
class GenericWidgetsTest : public UiTest {
 protected:
  // The base SetUp runs first, because the folder made at the end has a relative path and has to
  // land in the test's own directory.
  void SetUp() override {
    UiTest::SetUp();
    g_menuCalls = 0;
    g_widgetCalls = 0;
    platform::CreateDirectories("save\\config");
  }

  // Slider textures: a track of trackWidth x 16 and a knob of knobWidth x 16.
  void WriteSliderTextures(int trackWidth, int knobWidth) {
    // One spec serves both files: height and depth stay the same and only the width changes
    // between the two writes. The ASSERT macros return from this helper alone, so a failed write
    // marks the test as failed but does not stop the caller.
    datakit::TgaFileSpec spec;
    spec.height = 16;
    spec.bitsPerPixel = 32;
    spec.width = static_cast<uint16_t>(trackWidth);
    ASSERT_TRUE(datakit::WriteTga(dir_.path(), "data\\layout\\slider\\slider.tga", spec,
                                  datakit::TgaTestPattern(trackWidth, 16, 4)));
    spec.width = static_cast<uint16_t>(knobWidth);
    ASSERT_TRUE(datakit::WriteTga(dir_.path(), "data\\layout\\slider\\slidercok.tga", spec,
                                  datakit::TgaTestPattern(knobWidth, 16, 4)));
  }
};

// Snapping rounds down to a whole number of steps counted from the minimum, and clamping comes
// after it. With range 0 to 2 and step 0.5, 2.6 snaps to 2.5 and is then cut to 2. With minimum
// 0.25 and step 1, 3.0 is 2.75 steps up, so two steps count and the result is 2.25.
TEST_F(GenericWidgetsTest, SliderSnapsToItsStepWithinItsRange) {
  struct Case {
    const char* name;
    float minimum, maximum, step, value, expected;
  };
  // NaN compares false with everything, so a plain pair of range comparisons would let it through;
  // the slider has to turn it into the minimum.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"snaps down to the step", 0.0f, 10.0f, 0.5f, 2.37f, 2.0f},
      {"a snapped value above the maximum", 0.0f, 2.0f, 0.5f, 2.6f, 2.0f},
      {"below the minimum", 1.0f, 10.0f, 0.5f, -3.0f, 1.0f},
      {"steps count from the minimum", 0.25f, 10.0f, 1.0f, 3.0f, 2.25f},
      {"step 0 does not snap", 0.0f, 10.0f, 0.0f, 2.37f, 2.37f},
      {"negative step does not snap", 0.0f, 10.0f, -1.0f, 2.37f, 2.37f},
      {"maximum equal to the minimum", 5.0f, 5.0f, 1.0f, 7.0f, 5.0f},
      {"not a number", 0.0f, 10.0f, 0.5f, nan, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuSlider slider({0, 0, 200, 20}, c.minimum, c.maximum, c.step, 0);
    slider.changeCallback = MenuCallbackCall(CountMenuCall, {});
    g_menuCalls = 0;
    slider.SetValue(c.value);
    EXPECT_FLOAT_EQ(slider.Value(), c.expected);
    // One SetValue gives exactly one report, also when the value was clamped or replaced.
    EXPECT_EQ(g_menuCalls, 1);
  }
}

// One wheel notch moves the value by one step. The first move goes down from the minimum and the
// fourth goes up from the maximum, and both leave the value where it is.
TEST_F(GenericWidgetsTest, SliderWheelStepsOnlyWithinItsRange) {
  MenuSlider slider({0, 0, 200, 20}, 0.0f, 1.0f, 0.5f, 0);
  slider.changeCallback = MenuCallbackCall(CountMenuCall, {});
  const struct {
    float delta;
    float expected;
  } steps[] = {{-1.0f, 0.0f}, {1.0f, 0.5f}, {1.0f, 1.0f}, {1.0f, 1.0f}, {-1.0f, 0.5f}};
  for (const auto& s : steps) {
    EXPECT_EQ(slider.OnWheel(s.delta), 1);
    EXPECT_FLOAT_EQ(slider.Value(), s.expected);
  }
  // Five notches give five reports, although two of them changed nothing.
  EXPECT_EQ(g_menuCalls, 5);  // in every case
  // With minimum equal to maximum and step 0 there is nowhere to go, and the value must stay at 3
  // in both directions.
  MenuSlider flat({0, 0, 200, 20}, 3.0f, 3.0f, 0.0f, 0);
  flat.OnWheel(1.0f);
  flat.OnWheel(-1.0f);
  EXPECT_FLOAT_EQ(flat.Value(), 3.0f);
}

// The slider scales its textures to its own width: a 10 pixel knob on a 100 pixel track becomes 20
// on a slider 200 wide. A click between the two ends sets the value in proportion, and a click on
// an end moves it by one step.
TEST_F(GenericWidgetsTest, SliderClickSetsTheValueAlongTheTrack) {
  WriteSliderTextures(100, 10);
  MenuSlider slider({0, 0, 200, 20}, 0.0f, 10.0f, 1.0f, 0);
  // Knob 20 wide on a 200-wide slider; the track's ends take 200 * 16 / 100 = 32.
  ASSERT_FLOAT_EQ(slider.KnobWidth(), 20.0f);
  // Knob and track ends together take 52 pixels, so 148 remain for the range, starting at 26. The
  // click lands at 26 + 74 = 100, the middle, which gives 5 in a range of 0 to 10.
  const float span = 20.0f + 32.0f;
  slider.OnButton(0, 0, static_cast<int>(span / 2.0f + (200.0f - span) / 2.0f), 5);
  EXPECT_FLOAT_EQ(slider.Value(), 5.0f);
  slider.OnButton(0, 0, 2, 5);  // left of the range: a step down
  EXPECT_FLOAT_EQ(slider.Value(), 4.0f);
  slider.OnButton(0, 0, 199, 5);  // right of it: a step up
  EXPECT_FLOAT_EQ(slider.Value(), 5.0f);
  // The right edge is exclusive: x 199 still counted as a step up, while x 200 is no longer on the
  // slider.
  slider.OnButton(0, 0, 200, 5);  // outside the slider
  slider.OnButton(0, 1, 100, 5);  // presses do nothing
  EXPECT_FLOAT_EQ(slider.Value(), 5.0f);
  slider.Draw(nullptr);
}

// Covers the two cases where the usable length or the range is not positive, so that a division by
// either must not leave a useless value behind.
TEST_F(GenericWidgetsTest, SliderWithoutRangeOrWithAKnobWiderThanItself) {
  WriteSliderTextures(20, 100);  // the knob is five times the track
  // The knob scales to 200 * 100 / 20 = 1000 pixels, which leaves a negative length for the range.
  // The exact value after a click is not fixed here, only that it is finite and within 0 to 10.
  MenuSlider wide({0, 0, 200, 20}, 0.0f, 10.0f, 1.0f, 0);
  EXPECT_GT(wide.KnobWidth(), 200.0f);
  for (int x : {0, 50, 100, 199}) wide.OnButton(0, 0, x, 5);
  EXPECT_TRUE(std::isfinite(wide.Value()));
  EXPECT_GE(wide.Value(), 0.0f);
  EXPECT_LE(wide.Value(), 10.0f);
  wide.Draw(nullptr);
  MenuSlider flat({0, 0, 200, 20}, 4.0f, 4.0f, 1.0f, 0);
  for (int x : {0, 100, 199}) flat.OnButton(0, 0, x, 5);
  EXPECT_FLOAT_EQ(flat.Value(), 4.0f);
  flat.Draw(nullptr);
}

// Binding reads the file through the same snapping and clamping as SetValue. In the range 1 to 10
// with step 0.5, 7.3 is 12.6 steps above the minimum, so it becomes 1 + 12 * 0.5 = 7. Text reads
// as 0, which is then raised to the minimum 1 and logged.
TEST_F(GenericWidgetsTest, SliderBoundFile) {
  struct Case {
    const char* name;
    const char* contents;  // null: no file
    float expected;
    bool logged;
  };
  const Case cases[] = {
      {"a number", "7.5\n", 7.5f, false},
      {"snapped", "7.3", 7.0f, false},
      {"no file: made, value kept", nullptr, 2.0f, false},
      {"empty file: value kept", "", 2.0f, false},
      {"text instead of a number reads as 0", "loud\n", 1.0f, true},
      {"a number past the float range", "1e999", 10.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file of the case before has to go first, or the case without a file would find it.
    platform::DeleteFile("save\\config\\volume");
    if (c.contents) dir_.Write("save/config/volume", c.contents);
    CaptureLog();
    {
      MenuSlider slider({0, 0, 200, 20}, 1.0f, 10.0f, 0.5f, 0);
      // Set before binding, so that a case that keeps its value shows 2 and not the minimum.
      slider.SetValue(2.0f);
      slider.BindFile("save\\config\\volume");
      EXPECT_FLOAT_EQ(slider.Value(), c.expected);
      EXPECT_TRUE(dir_.Exists("save/config/volume"));
    }
    // Only text that is no number is logged; an empty file, a missing one and an overflowing
    // number stay silent.
    EXPECT_EQ(Logged().find("holds no number") != std::string::npos, c.logged);
    // Checked after the slider is gone. The file then holds the value in use and not the text it
    // was read from: 7.3 has become 7.
    EXPECT_EQ(dir_.Read("save/config/volume"), MenuSlider::FormatValue(c.expected));
  }
  EXPECT_EQ(MenuSlider::FormatValue(100.0f), "100");
  // Ten significant digits are written, which shows that the float nearest to 0.1 is slightly
  // above it, while whole numbers get no decimal point.
  EXPECT_EQ(MenuSlider::FormatValue(0.1f), "0.1000000015");
}

// The bound file stores the item's text and not its index. Line ends are dropped before the
// comparison, so "high\r\n" finds item 2 and is written back as "high". An unknown text falls back
// to item 0, and that replaces the unknown text in the file.
TEST_F(GenericWidgetsTest, ListBoundFileChoosesItsLine) {
  struct Case {
    const char* name;
    const char* contents;  // null: no file
    int expected;
    const char* written;  // null: the file is left as it was
  };
  const Case cases[] = {
      {"a known text", "high\r\n", 2, "high"},
      {"a text that is not an item chooses item 0", "ultra\n", 0, "low"},
      {"an empty file keeps the choice", "", 1, "medium"},
      {"a missing file is made and the choice kept", nullptr, 1, "medium"},
      {"texts compare exactly", "HIGH", 0, "low"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::DeleteFile("save\\config\\detail");
    if (c.contents) dir_.Write("save/config/detail", c.contents);
    g_menuCalls = 0;
    {
      // The inner block ends the list's life before the file is read back, so what its destruction
      // writes is included.
      ChooseItem list({0, 0, 200, 20}, 0, 8);
      for (const char* item : {"low", "medium", "high"}) list.AddItem(item);
      list.SetChoice(1);
      // Attached after SetChoice, so the one call counted below can come only from BindFile.
      list.selectCallback = MenuCallbackCall(CountMenuCall, {});
      list.BindFile("save\\config\\detail");
      EXPECT_EQ(list.GetChoice(), c.expected);
      EXPECT_EQ(g_menuCalls, 1);  // in every case
    }
    EXPECT_EQ(dir_.Read("save/config/detail"), c.written);
  }
}

// A choice of -1 means none. A list in that state must leave its bound file alone, or a setting
// stored earlier would be lost.
TEST_F(GenericWidgetsTest, ListWithoutAValidChoiceReportsNoneAndSavesNothing) {
  {
    // A new list has no choice until one is set.
    MenuList list({0, 0, 200, 20}, 8);
    EXPECT_EQ(list.GetChoice(), -1);
    list.AddItem("left");
    list.AddItem("right");
    EXPECT_EQ(list.GetChoice(), -1);
    // With two items the valid choices are 0 and 1. The values are the first index past the end,
    // two further out and a negative one other than -1; each reads back as -1.
    for (int choice : {2, 5, 8, -2}) {
      list.SetChoice(choice);
      EXPECT_EQ(list.GetChoice(), -1) << choice;
    }
    // A failed search reports -1 and does not change the choice.
    EXPECT_EQ(list.FindItem("up"), -1);
    EXPECT_EQ(list.GetChoice(), -1);
    EXPECT_EQ(list.GetItem(2), nullptr);
  }
  // The second line shows whether the file was rewritten: it is ignored on reading and missing
  // after a save.
  dir_.Write("save/config/side", "right\nmore");
  {
    MenuList list({0, 0, 200, 20}, 8);
    list.AddItem("left");
    list.AddItem("right");
    list.BindFile("save\\config\\side");
    EXPECT_EQ(list.GetChoice(), 1);
    // Replaces the valid choice that the file gave by none, so both the explicit save and the save
    // on destruction have nothing to write.
    list.SetChoice(9);
    list.SaveChoice();
  }
  // Neither the save nor the destruction wrote anything.
  EXPECT_EQ(dir_.Read("save/config/side"), "right\nmore");
  {
    MenuList list({0, 0, 200, 20}, 8);
    list.AddItem("left");
    list.AddItem("right");
    // The same binding with its choice left valid: here destruction does write, and the second
    // line disappears.
    list.BindFile("save\\config\\side");
  }
  EXPECT_EQ(dir_.Read("save/config/side"), "right");
}

// The two list kinds answer the wheel in opposite directions: from row 2, a positive delta takes a
// ListBox to 1 and a ChooseItem to 3. Both stop at their ends without wrapping and report once
// even if nothing moved. From no choice, one notch up gives -1 + 1 = 0.
TEST_F(GenericWidgetsTest, WheelUpMovesAListBoxTowardsTheTopAndAMenuListTowardsItsEnd) {
  struct Case {
    const char* name;
    bool listBox;
    int start;
    float delta;
    int expected;
  };
  const Case cases[] = {
      {"list box, wheel up", true, 2, 1.0f, 1},
      {"list box, wheel up at the top", true, 0, 1.0f, 0},
      {"list box, wheel down", true, 2, -1.0f, 3},
      {"list box, wheel down at the end", true, 3, -1.0f, 3},
      {"menu list, wheel up", false, 2, 1.0f, 3},
      {"menu list, wheel up at the end", false, 3, 1.0f, 3},
      {"menu list, wheel down", false, 2, -1.0f, 1},
      {"menu list, wheel down at the start", false, 0, -1.0f, 0},
      {"menu list without a choice", false, -1, 1.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_menuCalls = g_widgetCalls = 0;
    if (c.listBox) {
      ListBox box({0, 0, 100, 20}, 8, 0);
      for (const char* item : {"a", "b", "c", "d"}) box.AddItem(item);
      box.SetSelection(c.start);
      // Connected after the starting selection is set, so only the wheel is counted.
      box.select = {CountWidgetCall, nullptr};
      EXPECT_EQ(box.OnWheel(c.delta), 1);
      EXPECT_EQ(box.GetSelection(), c.expected);
      EXPECT_EQ(g_widgetCalls, 1);
    } else {
      ChooseItem list({0, 0, 100, 20}, 0, 8);
      for (const char* item : {"a", "b", "c", "d"}) list.AddItem(item);
      list.SetChoice(c.start);
      list.selectCallback = MenuCallbackCall(CountMenuCall, {});
      EXPECT_EQ(list.OnWheel(c.delta), 1);
      EXPECT_EQ(list.GetChoice(), c.expected);
      EXPECT_EQ(g_menuCalls, 1);
    }
  }
  ListBox empty({0, 0, 100, 20}, 8, 0);
  // Without items the wheel is not taken, which the return value 0 tells the caller, and the
  // selection stays at none.
  EXPECT_EQ(empty.OnWheel(1.0f), 0);
  EXPECT_EQ(empty.GetSelection(), -1);
}

// A press turns the box from a child into a top window that holds the capture; the release puts it
// back under its parent. Its rectangle is in screen coordinates while it is open and relative to
// the parent again afterwards.
TEST_F(GenericWidgetsTest, ListBoxDropsDownAndChoosesOnRelease) {
  Widget* window = AddWindow({100, 100, 400, 300});
  auto* box = new ListBox({10, 10, 110, 30}, 8, 3);
  for (const char* item : {"red", "green", "blue"}) box->AddItem(item);
  box->select = {CountWidgetCall, nullptr};
  window->AddChild(box);
  // Line heights are floats, so the pixel positions below are truncated only after multiplying, in
  // the same way as the expected rectangle.
  const float lh = LineHeight(PlainFont(3));

  MovePointer(130, 120);
  Wm().DispatchButton(0, 1);
  ASSERT_TRUE(box->IsDroppedDown());
  EXPECT_EQ(Wm().WindowAtIndex(0), box);
  EXPECT_EQ(Wm().Capture(), box);
  // The box has left its parent's child list while it is open, so it is not listed in two places.
  EXPECT_EQ(window->GetChildCount(), 0);
  // Window top 100, window border 2 and the box's own offset 10 put the open list at 112.
  EXPECT_EQ(box->Rect().y0, 100 + 2 + 10);
  EXPECT_EQ(box->Rect().y1, 112 + static_cast<int>(3 * lh));

  // Moving over the list picks the line under the pointer; releasing there chooses it.
  MovePointer(150, box->Rect().y0 + static_cast<int>(2 * lh) + 1);
  EXPECT_EQ(box->GetSelection(), 2);
  Wm().DispatchButton(0, 0);
  EXPECT_FALSE(box->IsDroppedDown());
  EXPECT_EQ(box->GetSelection(), 2);
  EXPECT_EQ(box->Parent(), window);
  EXPECT_EQ(box->Rect().y0, 10);
  EXPECT_EQ(Wm().Capture(), nullptr);
  EXPECT_EQ(Wm().IndexOf(box), -1);
  EXPECT_EQ(g_widgetCalls, 1);

  // A release outside the list closes it, keeps the selection and still reports.
  MovePointer(130, 120);
  Wm().DispatchButton(0, 1);
  ASSERT_TRUE(box->IsDroppedDown());
  // Far outside both the list and its window; the capture still brings the release to the box.
  MovePointer(700, 500);
  Wm().DispatchButton(0, 0);
  EXPECT_FALSE(box->IsDroppedDown());
  EXPECT_EQ(box->GetSelection(), 2);
  EXPECT_EQ(g_widgetCalls, 2);
}

// The box sits close to the lower screen edge, where six lines do not fit below it. Its top is
// moved up so that the whole list fits above the edge.
TEST_F(GenericWidgetsTest, ListBoxNearTheBottomDropsUpwards) {
  Widget* window = AddWindow({100, kHeight - 40, 400, kHeight});
  auto* box = new ListBox({10, 10, 110, 30}, 8, 3);
  for (int i = 0; i < 6; ++i) box->AddItem(("item " + std::to_string(i)).c_str());
  window->AddChild(box);
  const int height = static_cast<int>(6 * LineHeight(PlainFont(3)));
  MovePointer(130, kHeight - 40 + 15);
  Wm().DispatchButton(0, 1);
  ASSERT_TRUE(box->IsDroppedDown());
  EXPECT_EQ(box->Rect().y0, kHeight - height);
  EXPECT_GT(box->Rect().y1, kHeight);  // the bottom stays where it was computed
}

// While open, the box belongs to the window manager's list and not to its parent's, yet the parent
// still has to be able to remove or delete it. In each case the capture must be released and the
// box taken out of the manager's windows.
TEST_F(GenericWidgetsTest, ADroppedDownListBoxGoesBackBeforeItsParentDropsIt) {
  struct Case {
    const char* name;
    std::function<void(WindowManager&, Widget* window, ListBox* box)> act;
  };
  // RemoveChild is expected to return 0 although the open box is not among the window's children
  // at that moment. In the last case the caller keeps the box and therefore deletes it itself.
  const Case cases[] = {
      {"the parent removes and deletes the box",
       [](WindowManager&, Widget* window, ListBox* box) { EXPECT_EQ(window->RemoveChild(box, true), 0); }},
      {"the parent window is deleted", [](WindowManager& wm, Widget* window, ListBox*) { wm.RemoveWindow(window, true); }},
      {"every window is closed", [](WindowManager& wm, Widget*, ListBox*) { wm.CloseAllWindows(); }},
      {"the parent removes the box and keeps it",
       [](WindowManager&, Widget* window, ListBox* box) {
         EXPECT_EQ(window->RemoveChild(box, false), 0);
         EXPECT_FALSE(box->IsDroppedDown());
         delete box;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetWindowManager();
    Widget* window = AddWindow({100, 100, 400, 300});
    auto* box = new ListBox({10, 10, 110, 30}, 8, 3);
    box->AddItem("one");
    box->AddItem("two");
    window->AddChild(box);
    MovePointer(130, 120);
    Wm().DispatchButton(0, 1);
    ASSERT_TRUE(box->IsDroppedDown());
    c.act(Wm(), window, box);
    EXPECT_EQ(Wm().Capture(), nullptr);
    // The box is in no list any more (the sanitizer build sees a leak or a stale pointer).
    for (int i = 0; i < Wm().WindowCount(); ++i) EXPECT_NE(Wm().WindowAtIndex(i), static_cast<Widget*>(box));
    // Pointer moves, a click and a drawing pass run through the manager once more, so a pointer to
    // the box left behind would be used here.
    MovePointer(140, 140);
    Wm().DispatchButton(0, 1);
    Wm().DispatchButton(0, 0);
    Wm().DrawAll();
  }
}

// With no items there is nothing to drop down: the press is taken, but the box stays closed and
// without a selection.
TEST_F(GenericWidgetsTest, EmptyListBoxIgnoresClicks) {
  Widget* window = AddWindow({100, 100, 400, 300});
  auto* box = new ListBox({10, 10, 110, 30}, 8, 3);
  window->AddChild(box);
  MovePointer(130, 120);
  EXPECT_EQ(Wm().DispatchButton(0, 1), 1);
  EXPECT_FALSE(box->IsDroppedDown());
  EXPECT_EQ(box->GetSelection(), -1);
}

// Each key that edits the text reports once, even if the text stays the same. Enter reports and
// ends editing, while Esc clears the text and ends without a report. A key that ends editing has
// to come last in a case, because the box takes no keys afterwards.
TEST_F(GenericWidgetsTest, EditBoxKeys) {
  struct Case {
    const char* name;
    const char* start;
    std::vector<int> keys;
    const char* text;
    bool editing;
    int callbacks;
  };
  // The longest run of 'w' that fits the 206 pixels a 212-wide box with border 2 has for text.
  std::string full;
  while (full.size() < 511 && TextWidth(PlainFont(3), (full + 'w').c_str()) <= 206.0f) full += 'w';
  // Makes sure that the width stopped the loop and not the limit of 511 characters; otherwise the
  // full box case would test the wrong limit.
  ASSERT_LT(full.size(), 511u);
  // The last case holds pointers into full, so full must not change while these cases are in use.
  const Case cases[] = {
      {"typing appends", "ab", {'c', 'd'}, "abcd", true, 2},
      {"Esc empties and ends without a report", "abc", {kKeyEscape}, "", false, 0},
      {"Enter keeps the text and ends", "abc", {kKeyReturn}, "abc", false, 1},
      {"line feed is Enter too", "abc", {kKeyLineFeed}, "abc", false, 1},
      {"backspace removes the last character", "abc", {kKeyBackspace, kKeyBackspace}, "a", true, 2},
      {"backspace on an empty text still reports", "", {kKeyBackspace}, "", true, 1},
      {"a full box takes no more but still reports", full.c_str(), {'x'}, full.c_str(), true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetWindowManager();
    g_widgetCalls = 0;
    Widget* window = AddWindow({0, 0, 400, 200});
    auto* box = new EditBox({10, 10, 222, 40}, c.start);  // 212 wide, border 2: 206 for text
    box->change = {CountWidgetCall, nullptr};
    window->AddChild(box);
    Click(50, 20);
    ASSERT_TRUE(box->IsEditing());
    EXPECT_EQ(Wm().Capture(), box);
    for (int key : c.keys) EXPECT_EQ(Wm().DispatchChar(key), 1);
    EXPECT_EQ(box->Text(), c.text);
    EXPECT_EQ(box->IsEditing(), c.editing);
    // Capture and editing go together: the box holds the capture exactly as long as it edits.
    EXPECT_EQ(Wm().Capture() == box, c.editing);
    EXPECT_EQ(g_widgetCalls, c.callbacks);
    box->Draw(nullptr);
  }
}

// Keys reach the box only after a click has started editing. A null start text is accepted and
// gives an empty box.
TEST_F(GenericWidgetsTest, EditBoxClicksStartAndEndEditing) {
  Widget* window = AddWindow({0, 0, 400, 200});
  auto* box = new EditBox({10, 10, 222, 40}, nullptr);
  box->change = {CountWidgetCall, nullptr};
  window->AddChild(box);
  EXPECT_EQ(Wm().DispatchChar('a'), 0);  // not editing: not taken
  Click(50, 20);
  EXPECT_TRUE(box->IsEditing());
  Wm().DispatchChar('a');
  // A press anywhere reaches the box while it edits, and ends editing.
  MovePointer(350, 150);
  Wm().DispatchButton(1, 1);
  EXPECT_FALSE(box->IsEditing());
  EXPECT_EQ(Wm().Capture(), nullptr);
  // One report for the typed letter and one for the press that ended editing; the click that
  // started it adds none.
  EXPECT_EQ(g_widgetCalls, 2);
  EXPECT_EQ(box->Text(), "a");
  const std::string longText(600, 'z');
  // A start text is cut by length only: 511 characters are kept, although the box is just 10
  // pixels wide.
  EditBox clipped({0, 0, 10, 10}, longText.c_str());
  EXPECT_EQ(clipped.Text().size(), 511u);
}

// An EditItem differs from an EditBox on Esc: it ends editing but keeps the text. The keys turn
// Alpha into Alpha2, back into Alpha and then into AlphaX.
TEST_F(GenericWidgetsTest, EditItemBoundFileAndKeys) {
  dir_.Write("save/config/playername", "Alpha\nsecond line");
  {
    Widget* window = AddWindow({0, 0, 800, 600});
    auto* edit = new EditItem({10, 10, 400, 40});
    // Set before BindFile, because loading the text already counts as a change and reports once.
    edit->changeCallback = MenuCallbackCall(CountMenuCall, {});
    window->AddChild(edit);
    edit->BindFile("save\\config\\playername");
    EXPECT_EQ(edit->Text(), "Alpha");
    EXPECT_EQ(g_menuCalls, 1);
    Click(100, 20);
    ASSERT_TRUE(edit->IsEditing());
    for (int key : {int{'2'}, kKeyBackspace, int{'X'}, kKeyEscape}) Wm().DispatchChar(key);
    EXPECT_EQ(edit->Text(), "AlphaX");
    EXPECT_FALSE(edit->IsEditing());
    edit->Draw(nullptr);
    Wm().CloseAllWindows();
  }
  // Only the first line was read, and the save replaces the whole file, so the second line is
  // gone.
  EXPECT_EQ(dir_.Read("save/config/playername"), "AlphaX");
}

TEST_F(GenericWidgetsTest, ListingWithMoreRowsThanFit) {
  ListingItem listing({0, 0, 200, 10}, 64);
  for (int i = 0; i < 40; ++i) listing.AddItem(("row " + std::to_string(i)).c_str());
  // Forty rows in ten pixels: rows of at least one pixel, ten of them shown.
  EXPECT_EQ(listing.RowHeight(), 1);
  EXPECT_EQ(listing.VisibleRows(), 10);
  EXPECT_TRUE(listing.HasScrollBar());
  listing.Draw(nullptr);

  // Rows of 25 pixels in a height of 100 show four of the eight entries, so the first visible row
  // can be 0 to 4.
  ListingItem menu({0, 0, 200, 100}, 16);
  menu.minRowHeight = 25;
  for (int i = 0; i < 8; ++i) menu.AddItem(("entry " + std::to_string(i)).c_str());
  menu.selectCallback = MenuCallbackCall(CountMenuCall, {});
  EXPECT_EQ(menu.RowHeight(), 25);
  EXPECT_EQ(menu.VisibleRows(), 4);
  // The text takes 9/10 of the width: a click at x 190 is on the scroll bar.
  menu.OnButton(0, 0, 190, 80);  // lower half: down one row
  EXPECT_EQ(menu.FirstVisibleRow(), 1);
  menu.OnButton(0, 0, 190, 20);
  EXPECT_EQ(menu.FirstVisibleRow(), 0);
  // Five notches from row 0 would lead to row 5; scrolling stops at 8 - 4 = 4.
  menu.OnWheel(1.0f);
  menu.OnWheel(1.0f);
  menu.OnWheel(1.0f);
  menu.OnWheel(1.0f);
  menu.OnWheel(1.0f);
  EXPECT_EQ(menu.FirstVisibleRow(), 4);  // at most count - visible rows
  menu.OnButton(0, 0, 50, 30);           // second visible row
  // y 30 lies in visible row 30 / 25 = 1, and with row 4 on top that is entry 5.
  EXPECT_EQ(menu.GetChoice(), 5);
  // Clicks on the scroll bar and wheel notches moved the rows without reporting a choice; only the
  // click on an entry did.
  EXPECT_EQ(g_menuCalls, 1);
  menu.OnButton(0, 1, 50, 30);  // presses do not choose
  EXPECT_EQ(g_menuCalls, 1);
  menu.Draw(nullptr);

  ListingItem empty({0, 0, 200, 100}, 8);
  EXPECT_EQ(empty.VisibleRows(), 0);
  EXPECT_EQ(empty.OnButton(0, 0, 50, 30), 1);
  empty.OnWheel(1.0f);
  empty.Draw(nullptr);
}

// A fresh ChooseItem stands at item 0, so the first click already gives 1. Clicks wrap from the
// last item to the first, unlike the wheel, which stops at the end.
TEST_F(GenericWidgetsTest, ChooseItemCyclesAndWraps) {
  Widget* window = AddWindow({0, 0, 800, 600});
  auto* choose = new ChooseItem({10, 10, 200, 40}, 4, 8);
  for (const char* item : {"easy", "normal", "hard"}) choose->AddItem(item);
  choose->selectCallback = MenuCallbackCall(CountMenuCall, {});
  window->AddChild(choose);
  std::vector<int> seen;
  for (int i = 0; i < 4; ++i) {
    Click(50, 20);
    seen.push_back(choose->GetChoice());
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1}));
  EXPECT_EQ(g_menuCalls, 4);
}

// A name from a menu file has to be a single file name: separators, a drive colon, the dot folders
// and embedded zero bytes are refused, since each could lead to another path than the one checked.
// Dots inside a name are fine.
TEST_F(GenericWidgetsTest, BoundFileNamesStayInsideTheConfigFolder) {
  const struct {
    // A std::string and not a char pointer, so the last case keeps its zero byte and all three
    // characters.
    std::string name;
    bool accepted;
  } cases[] = {
      {"music_volume", true},
      {"view.distance", true},
      {"", false},
      {".", false},
      {"..", false},
      {"..\\settings", false},
      {"sub\\file", false},
      {"sub/file", false},
      {"c:file", false},
      {std::string(243, 'n'), true},  // save\config\ and 243 characters: 255
      {std::string(244, 'n'), false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) {
    std::string path;
    // Very long names are cut to 20 characters in the failure message, with the full length
    // printed before them.
    EXPECT_EQ(ConfigFilePath(c.name, path), c.accepted) << c.name.size() << " " << c.name.substr(0, 20);
    if (c.accepted) {
      EXPECT_EQ(path, "save\\config\\" + c.name);
    }
  }
}

// Both widgets lie under the pointer at 10, 10, yet the hover goes to the window behind them, so
// decoration does not block what it covers.
TEST_F(GenericWidgetsTest, LabelsAndFramesAreNotHitTestable) {
  Widget* window = AddWindow({0, 0, 400, 400});
  auto* label = new TextLabel({0, 0, 100, 20}, "caption");
  auto* picture = new PictureFrame({0, 0, 100, 20});
  window->AddChild(label);
  window->AddChild(picture);
  MovePointer(10, 10);
  EXPECT_EQ(Wm().HoveredWidget(), window);
  label->SetAlignment(kAlignEnd, kAlignEnd);
  EXPECT_EQ(label->HorizontalAnchor(), kAlignEnd);
  EXPECT_EQ(label->VerticalAnchor(), kAlignEnd);
  label->OnEnter();
  EXPECT_TRUE(label->IsActive());
  Wm().DrawAll();
}

}  // namespace
}  // namespace kvz::test
