// The window manager: which widget the pointer, buttons, characters and the wheel reach, hover
// changes, the window tick, highlighting, the window list, and removals that leave no pointer
// of the manager on a removed widget.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "datakit/tga_writer.h"
#include "entities/entity_services.h"
#include "ui/tooltip.h"
#include "ui_fixture.h"

namespace kvz::test {
namespace {

using Events = std::vector<std::string>;

// Drives the window manager as the game's input would and compares what probe widgets record in
// the fixture's shared event list. Moving the pointer settles which widget is hovered; buttons,
// characters and the wheel then start at that widget, or at the capture widget if one is set.
// Adding a window can already hover it and record an event, so tests clear the list just before
// the step they check. The window list runs from front to back, which decides both hit order and
// draw order. The removal tests check that the manager's hover, capture and list entries go with
// the widget.
class WindowManagerTest : public UiTest {};

// One dispatch case: a tree built by `setup`, then `act`, then what reached which widget.
struct DispatchCase {
  const char* name;
  // Builds its own tree, clears the events and sends the input. It reaches the fixture through a
  // reference, so the helpers it calls have to be public there.
  std::function<void(WindowManagerTest&)> act;
  Events expected;  // events after the set-up's own events are cleared
};

TEST_F(WindowManagerTest, DispatchReachesTheRightWidget) {
  const std::vector<DispatchCase> cases = {
      {"overlapping siblings: the lower child index is hit first",
       [](WindowManagerTest& t) {
         Widget* w = t.AddWindow({100, 100, 300, 300});
         t.AddProbeChild(w, {10, 10, 100, 100}, "low");
         t.AddProbeChild(w, {50, 50, 150, 150}, "high");
         t.events_.clear();
         // Both children cover client point 60,60. The button arrives in the hit child's own
         // coordinates: 60 - 10 = 50 for low, where high would report 10.
         t.MovePointer(100 + 2 + 60, 100 + 2 + 60);  // inside both
         t.Wm().DispatchButton(0, 1);
       },
       {"low:enter", "low:button0down@50,50"}},
      {"a button goes up the parent chain until one handles it",
       [](WindowManagerTest& t) {
         ProbeWidget* w = t.AddProbeWindow({100, 100, 300, 300}, "window");
         ProbeWidget* c = t.AddProbeChild(w, {10, 10, 100, 100}, "child");
         // Returning 0 passes the button on to the parent, with the position converted for each
         // receiver: 120 - 100 - 2 - 10 = 8 for the child, 120 - 100 = 20 for the window, whose
         // own border is not taken off.
         c->handlesButton = 0;
         t.events_.clear();
         t.MovePointer(120, 120);
         t.Wm().DispatchButton(1, 0);
       },
       {"child:enter", "child:button1up@8,8", "window:button1up@20,20"}},
      {"characters: the whole chain first pass, then again second pass",
       [](WindowManagerTest& t) {
         ProbeWidget* w = t.AddProbeWindow({0, 0, 200, 200}, "window");
         ProbeWidget* c = t.AddProbeChild(w, {10, 10, 100, 100}, "child");
         // The child declines both passes and the window accepts only the second, so the character
         // has to travel the chain twice before the dispatch returns 1.
         c->handlesChar = false;
         w->handleFirstPass = false;
         t.MovePointer(50, 50);
         t.events_.clear();
         EXPECT_EQ(t.Wm().DispatchChar('x'), 1);
       },
       {"child:char120a", "window:char120a", "child:char120b", "window:char120b"}},
      {"the capture widget gets every event wherever the pointer is",
       [](WindowManagerTest& t) {
         ProbeWidget* a = t.AddProbeWindow({0, 0, 100, 100}, "a");
         t.AddProbeWindow({200, 200, 400, 400}, "b");
         t.Wm().SetCapture(a);
         // Cleared after the capture is set. From here b must not even get an enter, although the
         // pointer moves onto it, and the character stops at a's first pass because a handles it.
         t.events_.clear();
         t.MovePointer(300, 300);
         t.Wm().DispatchButton(0, 1);
         t.Wm().DispatchWheel(1.0f);
         t.Wm().DispatchChar('q');
       },
       {"a:move", "a:button0down@300,300", "a:wheel1", "a:char113a"}},
      {"moving on the hovered widget only moves; another widget: leave before enter",
       [](WindowManagerTest& t) {
         Widget* w = t.AddWindow({0, 0, 300, 300});
         t.AddProbeChild(w, {0, 0, 100, 100}, "first");
         t.AddProbeChild(w, {150, 0, 250, 100}, "second");
         t.MovePointer(10, 10);
         t.events_.clear();
         t.MovePointer(20, 20);
         t.MovePointer(160, 10);
       },
       {"first:move", "first:leave", "second:enter"}},
      {"the wheel and characters reach nothing outside every window",
       [](WindowManagerTest& t) {
         t.AddProbeWindow({0, 0, 100, 100}, "a");
         t.MovePointer(500, 500);
         // Cleared after the move, since leaving a window that was hovered when added would record
         // an event of its own.
         t.events_.clear();
         EXPECT_EQ(t.Wm().DispatchWheel(1.0f), 0);
         EXPECT_EQ(t.Wm().DispatchChar('a'), 0);
         EXPECT_EQ(t.Wm().DispatchButton(0, 1), 0);
       },
       {}},
      {"a hidden or not hit-testable window is passed over",
       [](WindowManagerTest& t) {
         ProbeWidget* hidden = t.AddProbeWindow({0, 0, 100, 100}, "hidden");
         ProbeWidget* ghost = t.AddProbeWindow({0, 0, 100, 100}, "ghost");
         t.AddProbeWindow({0, 0, 100, 100}, "under");
         hidden->Show(false);
         ghost->SetFlags(kWidgetNoHit);
         // The hidden window was hovered when it was added, and hiding it does not update the
         // hover. Its leave therefore comes with the next pointer move, after this clear.
         t.events_.clear();
         t.MovePointer(50, 50);
       },
       {"hidden:leave", "under:enter"}},
  };
  for (const DispatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Without the reset, the capture set in one case would swallow the input of the next.
    ResetWindowManager();
    events_.clear();
    c.act(*this);
    EXPECT_EQ(events_, c.expected);
  }
}

TEST_F(WindowManagerTest, PassThroughWindowTakesInputButDoesNotCountForTheGame) {
  ProbeWidget* overlay = AddProbeWindow({0, 0, 100, 100}, "overlay");
  overlay->SetFlags(kWidgetPassThrough);
  AddWindow({200, 0, 300, 100});
  MovePointer(50, 50);
  EXPECT_EQ(Wm().WindowUnderPointer(), overlay);
  // The two queries differ on purpose of the flag: the overlay is the window under the pointer and
  // still handles buttons, yet this one reports false, as it does over empty screen.
  EXPECT_FALSE(Wm().PointerOverWindow());
  EXPECT_EQ(Wm().DispatchButton(0, 1), 1);
  EXPECT_EQ(events_.back(), "overlay:button0down@50,50");
  MovePointer(250, 50);
  EXPECT_TRUE(Wm().PointerOverWindow());
  MovePointer(500, 50);
  EXPECT_FALSE(Wm().PointerOverWindow());
}

TEST_F(WindowManagerTest, TicksFlaggedWindowsAtMostEveryFifthOfASecond) {
  ProbeWidget* ticking = AddProbeWindow({0, 0, 10, 10}, "ticking");
  ticking->SetFlags(kWidgetTicks);
  AddProbeWindow({20, 0, 30, 10}, "quiet");
  events_.clear();
  // The wait counts from the last tick, not from multiples of 0.2: after 0.2 the next is 0.41, as
  // 0.39 is only 0.19 later, and after 0.41 the time 0.6 is again 0.19 later and too early, so
  // 0.62 ticks.
  const float times[] = {0.1f, 0.2f, 0.25f, 0.3f, 0.39f, 0.41f, 0.5f, 0.6f, 0.62f, 2.0f};
  std::vector<float> ticked;
  for (float t : times) {
    const size_t before = events_.size();
    Wm().Tick(t);
    if (events_.size() > before) ticked.push_back(t);
  }
  EXPECT_EQ(ticked, (std::vector<float>{0.2f, 0.41f, 0.62f, 2.0f}));
  for (const std::string& e : events_) EXPECT_EQ(e, "ticking:tick");
}

TEST_F(WindowManagerTest, HighlightListKeepsDuplicatesAndMinusOneMeansEvery) {
  struct Step {
    IconId id;
    bool on;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<IconId> highlighted;
    std::vector<IconId> notHighlighted;
  };
  // Turning an id off takes out one entry: 5 on, on, off leaves one 5 listed and still
  // highlighted. kAllIcons switched on matches ids that were never listed, and switched off it
  // also drops ordinary entries such as 5 and 7.
  const std::vector<Case> cases = {
      {"empty", {}, {}, {5, kAllIcons}},
      {"5 twice on, once off", {{5, true}, {5, true}, {5, false}}, {5}, {6}},
      {"5 on, off", {{5, true}, {5, false}}, {}, {5}},
      {"-1 on highlights every id", {{kAllIcons, true}}, {5, 0x20000010u}, {}},
      {"-1 off empties the list", {{5, true}, {7, true}, {kAllIcons, false}}, {}, {5, 7}},
      {"off of an id not listed changes nothing", {{5, true}, {6, false}}, {5}, {6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetWindowManager();
    for (const Step& s : c.steps) Wm().SetHighlight(s.id, s.on);
    for (IconId id : c.highlighted) EXPECT_TRUE(Wm().IsHighlighted(id)) << id;
    for (IconId id : c.notHighlighted) EXPECT_FALSE(Wm().IsHighlighted(id)) << id;
  }
}

// A widget that reports every highlight change it is told of.
class HighlightProbe : public Widget {
 public:
  HighlightProbe(const WidgetRect& r, std::vector<IconId>* seen) : Widget(r), seen_(seen) {}
  void SetHighlight(IconId id, bool on) override {
    // Only switching off is noted, and the call is not handed on to children.
    if (!on) seen_->push_back(id);
  }

 private:
  std::vector<IconId>* seen_;
};

TEST_F(WindowManagerTest, ClearingEveryHighlightTellsWindowsAndTheirChildren) {
  std::vector<IconId> seen;
  auto* window = new HighlightProbe({0, 0, 10, 10}, &seen);
  window->AddChild(new HighlightProbe({0, 0, 5, 5}, &seen));
  window->GetChild(0)->AddChild(new HighlightProbe({0, 0, 2, 2}, &seen));  // a grandchild is not told
  Wm().AddWindow(window);
  Wm().SetHighlight(kAllIcons, false);
  // As the probes do not forward the call, the manager itself must have told the window and its
  // child. A third entry would mean it had gone down to the grandchild.
  EXPECT_EQ(seen, (std::vector<IconId>{kAllIcons, kAllIcons}));
}

TEST_F(WindowManagerTest, WindowListOrderAndUnknownWindows) {
  Widget* a = AddWindow({0, 0, 10, 10});
  Widget* b = AddWindow({0, 0, 10, 10});
  Widget* c = AddWindow({0, 0, 10, 10});
  EXPECT_EQ(Wm().IndexOf(a), 0);
  EXPECT_EQ(Wm().IndexOf(c), 2);
  // New windows join at the back, giving a, b, c. This makes it c, a, b, and sending a to the back
  // makes it c, b, a.
  EXPECT_EQ(Wm().BringToFront(c), 0);
  EXPECT_EQ(Wm().WindowAtIndex(0), c);
  EXPECT_EQ(Wm().WindowAtIndex(1), a);
  EXPECT_EQ(Wm().SendToBack(a), 0);
  EXPECT_EQ(Wm().WindowAtIndex(2), a);
  EXPECT_EQ(Wm().WindowAtIndex(1), b);

  Widget stranger({0, 0, 1, 1});
  // A window that is not listed gives -1 from each call and leaves the count at 3.
  EXPECT_EQ(Wm().IndexOf(&stranger), -1);
  EXPECT_EQ(Wm().BringToFront(&stranger), -1);
  EXPECT_EQ(Wm().SendToBack(&stranger), -1);
  EXPECT_EQ(Wm().RemoveWindow(&stranger, false), -1);
  EXPECT_EQ(Wm().WindowCount(), 3);

  // The front window is hit first and drawn last.
  MovePointer(5, 5);
  EXPECT_EQ(Wm().WindowUnderPointer(), c);
  Wm().CloseAllWindows();
  EXPECT_EQ(Wm().WindowCount(), 0);
  EXPECT_EQ(Wm().HoveredWidget(), nullptr);
  EXPECT_EQ(Wm().WindowUnderPointer(), nullptr);
}

TEST_F(WindowManagerTest, DrawAllDrawsFromTheBackToTheFront) {
  AddProbeWindow({0, 0, 10, 10}, "front");
  AddProbeWindow({0, 0, 10, 10}, "middle");
  AddProbeWindow({0, 0, 10, 10}, "back");
  events_.clear();
  Wm().DrawAll();
  EXPECT_EQ(events_, (Events{"back:draw", "middle:draw", "front:draw"}));
  // Suppressing the interface stops input as well as drawing: the move onto the windows records
  // nothing and the button returns 0.
  Wm().SetInterfaceSuppressed(true);
  events_.clear();
  Wm().DrawAll();
  MovePointer(5, 5);
  EXPECT_EQ(Wm().DispatchButton(0, 1), 0);
  EXPECT_TRUE(events_.empty());
}

TEST_F(WindowManagerTest, RemoveChildAtOutOfRangeChangesNothing) {
  Widget* w = AddWindow({0, 0, 100, 100});
  Widget* child = AddProbeChild(w, {0, 0, 10, 10}, "c");
  // With one child the valid index is 0, so 1 is the first one past the end.
  for (int index : {-1, 1, 5}) EXPECT_EQ(w->RemoveChildAt(index, true), -1) << index;
  EXPECT_EQ(w->GetChildCount(), 1);
  EXPECT_EQ(w->GetChild(0), child);
  Widget stranger({0, 0, 1, 1});
  EXPECT_EQ(w->RemoveChild(&stranger, false), -1);
}

// Removing or deleting a widget leaves no pointer of the window manager on it, whichever widget
// inside it holds the capture.
TEST_F(WindowManagerTest, RemovingATreeReleasesACaptureHeldInside) {
  struct Case {
    const char* name;
    std::function<void(WindowManagerTest&, Widget* window, Widget* child)> remove;
  };
  const std::vector<Case> cases = {
      {"the window is removed and deleted",
       [](WindowManagerTest& t, Widget* window, Widget*) { EXPECT_EQ(t.Wm().RemoveWindow(window, true), 0); }},
      {"the child is removed by index and deleted",
       [](WindowManagerTest&, Widget* window, Widget*) { EXPECT_EQ(window->RemoveChildAt(0, true), 0); }},
      {"the child is removed and deleted",
       [](WindowManagerTest&, Widget* window, Widget* child) { EXPECT_EQ(window->RemoveChild(child, true), 0); }},
      {"the child is removed and kept",
       [](WindowManagerTest&, Widget* window, Widget* child) {
         // With false the widget is taken out but not deleted, so the caller owns it and has to
         // delete it.
         EXPECT_EQ(window->RemoveChild(child, false), 0);
         delete child;
       }},
      {"the window is closed with every other",
       [](WindowManagerTest& t, Widget*, Widget*) { t.Wm().CloseAllWindows(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetWindowManager();
    Widget* window = AddWindow({100, 100, 400, 400});
    Widget* child = new Widget({10, 10, 200, 200});
    window->AddChild(child);
    auto* grandchild = new Widget({10, 10, 50, 50});
    child->AddChild(grandchild);
    // The grandchild starts at 100 + 2 + 10 + 2 + 10 = 124, so 130 is on it. It sits two levels
    // below the window, so the removal has to look through the whole subtree for the capture, not
    // just at the widget removed.
    MovePointer(130, 130);
    Wm().SetCapture(grandchild);
    ASSERT_EQ(Wm().HoveredWidget(), grandchild);
    c.remove(*this, window, child);
    EXPECT_EQ(Wm().Capture(), nullptr);
    // Not compared with null: where only the child goes, the window stays under the pointer and
    // may be hovered instead.
    EXPECT_NE(Wm().HoveredWidget(), grandchild);
    // Events after the removal reach only live widgets (the sanitizer build would see others).
    MovePointer(140, 140);
    Wm().DispatchButton(0, 1);
    Wm().DispatchButton(0, 0);
    Wm().DispatchChar('a');
    Wm().DispatchWheel(-1.0f);
    Wm().Tick(1.0f);
    Wm().DrawAll();
  }
}

TEST_F(WindowManagerTest, DeletingAWidgetDirectlyForgetsIt) {
  Widget* window = AddWindow({0, 0, 100, 100});
  auto* child = new Widget({0, 0, 50, 50});
  window->AddChild(child);
  MovePointer(10, 10);
  ASSERT_EQ(Wm().HoveredWidget(), child);
  // No RemoveChild comes first, so the destructor has to take the child out of its parent and out
  // of the hover. The hover becomes null and does not fall back to the window.
  delete child;
  EXPECT_EQ(Wm().HoveredWidget(), nullptr);
  EXPECT_EQ(window->GetChildCount(), 0);
  delete window;  // still listed: it leaves the list
  EXPECT_EQ(Wm().WindowCount(), 0);
  EXPECT_EQ(Wm().WindowUnderPointer(), nullptr);
}

// A widget whose entering changes the tree: the hover update does not recurse without end.
class ReshapingWidget : public Widget {
 public:
  explicit ReshapingWidget(const WidgetRect& r) : Widget(r) {}
  void OnEnter() override {
    ++enters;
    // Each enter changes the tree again, inviting another hover update. The limit of 1000 makes an
    // endless chain end and fail the test instead of hanging it.
    if (enters < 1000) AddChild(new Widget({0, 0, 0, 0}));
  }
  int enters = 0;
};

TEST_F(WindowManagerTest, TreeChangesWhileEnteringAreBounded) {
  // Puts the pointer clear of the new window, so that adding it does not enter it yet.
  MovePointer(500, 500);
  auto* w = new ReshapingWidget({0, 0, 100, 100});
  Wm().AddWindow(w);
  ASSERT_EQ(w->enters, 0);
  MovePointer(50, 50);
  EXPECT_GE(w->enters, 1);
  // A few repeated enters are accepted; what matters is that the number stays small, far from the
  // widget's own limit.
  EXPECT_LE(w->enters, 8);
}

TEST_F(WindowManagerTest, HiddenPointerHasNoWindowUnderIt) {
  AddProbeWindow({0, 0, 100, 100}, "w");
  MovePointer(10, 10);
  EXPECT_NE(Wm().WindowUnderPointer(), nullptr);
  Wm().ShowPointer(false);
  // Hiding the pointer takes effect at once, leave event included, without a pointer move. Showing
  // it again finds the window from the position kept.
  EXPECT_EQ(Wm().WindowUnderPointer(), nullptr);
  EXPECT_EQ(events_.back(), "w:leave");
  Wm().ShowPointer(true);
  EXPECT_NE(Wm().WindowUnderPointer(), nullptr);
}

TEST_F(WindowManagerTest, PointerFractionAndSkinFolder) {
  MovePointer(200, 150);
  float x = 0, y = 0;
  // Fractions of the fixture's 800 x 600 screen: 200 / 800 and 150 / 600 are both 0.25.
  Wm().GetPointerFraction(x, y);
  EXPECT_FLOAT_EQ(x, 0.25f);
  EXPECT_FLOAT_EQ(y, 0.25f);
  EXPECT_STREQ(Wm().GetSkinDir(), "data\\layout\\skins\\harkon");
  Wm().SetSkinDir("data\\layout\\skins\\other");
  EXPECT_STREQ(Wm().GetSkinDir(), "data\\layout\\skins\\other");
  ResetWindowManager();
  EXPECT_STREQ(Wm().GetSkinDir(), "data\\layout\\skins\\harkon");
}

TEST_F(WindowManagerTest, InterfaceTexturesLoadWithoutMipLevels) {
  datakit::TgaFileSpec spec;
  spec.width = 64;
  spec.height = 64;
  spec.bitsPerPixel = 32;
  ASSERT_TRUE(datakit::WriteTga(dir_.path(), "data\\layout\\pic.tga", spec, datakit::TgaTestPattern(64, 64, 4)));
  ASSERT_TRUE(datakit::WriteTga(dir_.path(), "data\\layout\\scene.tga", spec, datakit::TgaTestPattern(64, 64, 4)));
  const int ui = GetUiTexture("data\\layout", "pic", kTextureGroupPermanent);
  // The mip setting belongs to the render context and applies to later loads, so it has to read -1
  // after the interface texture. The scene texture, of the same size and pattern, then still gets
  // its smaller levels.
  EXPECT_EQ(Cr().crMipLevels, -1);
  const int scene = crTGet("data\\layout", "scene", kTextureGroupPermanent);
  ASSERT_NE(crTGetTexture(ui), nullptr);
  ASSERT_NE(crTGetTexture(scene), nullptr);
  EXPECT_EQ(crTGetTexture(ui)->mipLevels, 1u);
  EXPECT_GT(crTGetTexture(scene)->mipLevels, 1u);
}

}  // namespace
}  // namespace kvz::test
