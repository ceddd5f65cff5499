// Menu pages and their links, push buttons and the notice box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/menu_widgets.h"
#include "ui/tooltip.h"
#include "ui_fixture.h"

namespace kvz::test {
namespace {

// Drives menu pages, links, buttons and the notice box through the window manager with pointer
// moves, button presses and key input, then checks the window list, the visibility flags and what
// the callbacks recorded. Callbacks are plain functions, so they report through g_calls or through
// a ClickCount passed as their data pointer. Ownership runs through most tests: a window in the
// manager's list is left for the manager to delete, while a page that has been closed without a
// link holding it must be deleted by the test.
class MenuWidgetsTest : public UiTest {};

// Points at a vector local to the running test. A test sets it before the first callback and
// clears it before returning, or a later callback would write to a dead vector.
std::vector<std::string>* g_calls = nullptr;

// Counts the arguments up to the terminating null and logs the caller's tag with that count, so a
// page tagged 7 with one argument gives "call:7/1" and an empty list gives "call:7/0".
int RecordCall(Widget* caller, Widget* const* arguments) {
  int count = 0;
  while (arguments[count]) ++count;
  if (g_calls) g_calls->push_back("call:" + std::to_string(caller->tag) + "/" + std::to_string(count));
  return 0;
}

TEST_F(MenuWidgetsTest, PageOpensOverAWindowAndClosesBackToIt) {
  std::vector<std::string> calls;
  g_calls = &calls;
  Widget* main = AddWindow({0, 0, 800, 600});
  Widget* other = AddWindow({0, 0, 10, 10});
  auto* page = new MenuPage({100, 100, 700, 500});
  page->tag = 7;
  // Only the address goes into the argument list, so this stack widget has to outlive the page's
  // opening.
  Widget argument({0, 0, 1, 1});
  page->enterCallback = MenuCallbackCall(RecordCall, {&argument});
  page->leaveCallback = MenuCallbackCall(RecordCall, {});
  EXPECT_FALSE(page->IsVisible());

  page->Open(main);
  EXPECT_TRUE(page->IsVisible());
  EXPECT_EQ(Wm().WindowAtIndex(0), page);
  // The page takes the place of the window it covers instead of stacking on top: main leaves the
  // list until Close puts it back at index 0.
  EXPECT_EQ(Wm().IndexOf(main), -1);
  EXPECT_EQ(page->CoveredWindow(), main);
  EXPECT_EQ(calls, (std::vector<std::string>{"call:7/1"}));
  page->Open(main);  // already open: nothing
  EXPECT_EQ(calls.size(), 1u);

  page->Close();
  EXPECT_FALSE(page->IsVisible());
  EXPECT_EQ(Wm().IndexOf(page), -1);
  EXPECT_EQ(Wm().WindowAtIndex(0), main);
  EXPECT_EQ(main->Parent(), nullptr);
  EXPECT_EQ(Wm().IndexOf(other), 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"call:7/1", "call:7/0"}));
  // Close has taken the page off the list, so nothing else will delete it; main stays with the
  // window manager.
  delete page;
  g_calls = nullptr;
}

TEST_F(MenuWidgetsTest, EscClosesAPageOnlyWhenItClosesOnEsc) {
  for (bool closes : {true, false}) {
    SCOPED_TRACE(closes);
    ResetWindowManager();
    auto* page = new MenuPage({0, 0, 800, 600});
    page->closesOnEsc = closes;
    page->Open(nullptr);
    MovePointer(400, 300);
    // The result tells whether the key was used: 1 when the page closes on it, 0 when it ignores
    // it.
    EXPECT_EQ(Wm().DispatchChar(kKeyEscape), closes ? 1 : 0);
    EXPECT_EQ(page->IsVisible(), !closes);
    if (closes) delete page;  // a closed page belongs to its owner
  }
}

TEST_F(MenuWidgetsTest, DeletingAnOpenPageDeletesTheWindowItCovers) {
  auto* covered = new ProbeWidget({0, 0, 10, 10}, "covered", nullptr);
  Wm().AddWindow(covered);
  auto* page = new MenuPage({0, 0, 100, 100});
  page->Open(covered);
  delete page;  // under the sanitizers a leak or a second deletion shows
  // An empty list also shows that the page took itself out of the manager when it was deleted
  // directly.
  EXPECT_EQ(Wm().WindowCount(), 0);
}

// A page that notes its destruction.
class WatchedPage : public MenuPage {
 public:
  WatchedPage(bool* gone) : MenuPage({0, 0, 10, 10}), gone_(gone) {}
  ~WatchedPage() override { *gone_ = true; }

 private:
  // Not owned: the flag must outlive the page, since the destructor writes through it.
  bool* gone_;
};

// Each link adds a reference to its page when constructed and drops it when deleted. Two links
// give 2; deleting the first leaves 1 and the page lives, and deleting the second deletes it, so
// the test never deletes the page itself.
TEST_F(MenuWidgetsTest, TheLastSubmenuItemDeletesItsPage) {
  bool gone = false;
  auto* page = new WatchedPage(&gone);
  auto* first = new SubmenuItem({0, 0, 10, 10}, page);
  auto* second = new SubmenuItem({0, 0, 10, 10}, page);
  EXPECT_EQ(page->References(), 2);
  delete first;
  EXPECT_FALSE(gone);
  delete second;
  EXPECT_TRUE(gone);
}

TEST_F(MenuWidgetsTest, LinksOpenAndCloseTheirPagesOnRelease) {
  auto* main = new MenuPage({0, 0, 800, 600});
  main->Open(nullptr);
  auto* options = new MenuPage({0, 0, 800, 600});
  auto* link = new SubmenuItem({100, 100, 300, 150}, options);
  main->AddChild(link);
  auto* back = new BackItem({100, 100, 300, 150}, options);
  options->AddChild(back);

  // The press happens elsewhere; releasing over the link opens the page over the main page.
  MovePointer(700, 500);
  // At (700, 500) the press is well outside the link's rectangle, which proves that the release
  // alone opens the page.
  Wm().DispatchButton(0, 1);
  MovePointer(150, 120);
  Wm().DispatchButton(0, 0);
  EXPECT_TRUE(options->IsVisible());
  EXPECT_EQ(Wm().WindowAtIndex(0), options);
  EXPECT_EQ(options->CoveredWindow(), main);

  // The back item has the same rectangle as the link, so this click hits it on the options page.
  // The final state also shows that the same release does not go on to reopen options through the
  // link beneath.
  Click(150, 120);
  EXPECT_FALSE(options->IsVisible());
  EXPECT_EQ(Wm().WindowAtIndex(0), main);
  // main (and through the link, options) belongs to the window manager again.
}

TEST_F(MenuWidgetsTest, ButtonItemRunsItsCallback) {
  std::vector<std::string> calls;
  g_calls = &calls;
  Widget* window = AddWindow({0, 0, 400, 400});
  auto* button = new ButtonItem({10, 10, 100, 50});
  button->tag = 3;
  button->execCallback = MenuCallbackCall(RecordCall, {window, window});
  window->AddChild(button);
  Click(50, 30);
  EXPECT_EQ(calls, (std::vector<std::string>{"call:3/2"}));
  // A right click does not run it.
  Click(50, 30, 1);
  EXPECT_EQ(calls.size(), 1u);
  g_calls = nullptr;
}

// Shared by both handlers through their void pointer, with separate counts so that a click
// reaching the wrong handler shows up.
struct ClickCount {
  int clicks = 0;
  int rightClicks = 0;
};

void CountClick(Widget*, void* p) { ++static_cast<ClickCount*>(p)->clicks; }
void CountRightClick(Widget*, void* p) { ++static_cast<ClickCount*>(p)->rightClicks; }
// Removes and deletes the whole window, and with it the button whose press is still being handled.
void DeleteTopWindow(Widget* w, void*) { GetWindowManager().RemoveWindow(w->TopLevelAncestor(), true); }

TEST_F(MenuWidgetsTest, PushButtonClicksOnThePress) {
  ClickCount count;
  Widget* window = AddWindow({0, 0, 400, 400});
  auto* button = new PushButton({10, 10, 100, 50});
  button->click = {CountClick, &count};
  button->rightClick = {CountRightClick, &count};
  window->AddChild(button);
  MovePointer(50, 30);
  EXPECT_EQ(Wm().DispatchButton(0, 1), 1);
  EXPECT_EQ(count.clicks, 1);
  EXPECT_TRUE(button->IsPressed());
  Wm().DispatchButton(0, 0);
  EXPECT_FALSE(button->IsPressed());
  EXPECT_EQ(count.clicks, 1);
  // The right button acts the other way round from the left: the press leaves the count at 0 and
  // the release raises it to 1.
  Wm().DispatchButton(1, 1);
  EXPECT_EQ(count.rightClicks, 0);
  Wm().DispatchButton(1, 0);
  EXPECT_EQ(count.rightClicks, 1);
}

TEST_F(MenuWidgetsTest, PushButtonWhoseCallbackDeletesItsWindow) {
  Widget* window = AddWindow({0, 0, 400, 400});
  auto* button = new PushButton({10, 10, 100, 50});
  button->click = {DeleteTopWindow, nullptr};
  window->AddChild(button);
  MovePointer(50, 30);
  // The press still counts as handled although the button no longer exists; the button must not
  // touch its own members after such a callback.
  EXPECT_EQ(Wm().DispatchButton(0, 1), 1);
  EXPECT_EQ(Wm().WindowCount(), 0);
  EXPECT_EQ(Wm().DispatchButton(0, 0), 0);
}

TEST_F(MenuWidgetsTest, PushButtonThatClosesItsWindowAfterTheCallback) {
  ClickCount count;
  Widget* window = AddWindow({0, 0, 400, 400});
  // A second window, so that the remaining count of 1 shows that only the button's own window was
  // closed.
  AddWindow({500, 0, 600, 100});
  auto* button = new PushButton({10, 10, 100, 50});
  button->click = {CountClick, &count};
  button->buttonFlags |= kButtonClosesWindow;
  window->AddChild(button);
  MovePointer(50, 30);
  EXPECT_EQ(Wm().DispatchButton(0, 1), 1);
  EXPECT_EQ(count.clicks, 1);
  EXPECT_EQ(Wm().WindowCount(), 1);
  EXPECT_EQ(Wm().IndexOf(window), -1);
}

TEST_F(MenuWidgetsTest, NoticeBoxClosesOnlyInsideItsCornerAndHoldsThePointer) {
  struct Case {
    int dx;  // from the right edge
    int y;
    bool closes;
  };
  // The corner accepts 1 to 15 pixels on both axes: (1, 15) and (15, 1) close the box, while 0 or
  // 16 on either axis does not.
  const Case cases[] = {
      {8, 8, true},  {1, 15, true}, {15, 1, true}, {16, 8, false}, {0, 8, false},
      {8, 0, false}, {8, 16, false}, {40, 8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "dx " << c.dx << " y " << c.y);
    ResetWindowManager();
    AddWindow({0, 0, 800, 600});
    auto* box = new NoticeBox({0, 0, 800, 600}, "Saved");
    Wm().AddWindow(box);
    EXPECT_EQ(Wm().Capture(), box);
    // Copied before the press, because a press in the corner deletes the box.
    const WidgetRect r = box->Rect();
    EXPECT_EQ((r.x0 + r.x1) / 2, 400);
    EXPECT_EQ((r.y0 + r.y1) / 2, 300);
    MovePointer(r.x1 - c.dx, r.y0 + c.y);
    // The press is taken even when it misses the corner, since the box keeps the capture until it
    // closes.
    EXPECT_EQ(Wm().DispatchButton(0, 1), 1);
    EXPECT_EQ(Wm().IndexOf(box) < 0, c.closes);
    EXPECT_EQ(Wm().Capture() == nullptr, c.closes);
  }
}

TEST_F(MenuWidgetsTest, HelpModeOpensPopupsInsteadOfActing) {
  ClickCount count;
  Widget* window = AddWindow({0, 0, 400, 400});
  auto* quiet = new PushButton({10, 10, 100, 50});
  quiet->click = {CountClick, &count};
  auto* helpful = new PushButton({10, 100, 100, 150});
  helpful->click = {CountClick, &count};
  helpful->SetHelpText("Opens the map");
  window->AddChild(quiet);
  window->AddChild(helpful);
  // From here a press asks for help instead of running the click callback, so the click count has
  // to stay at 0 until the mode is switched off.
  GetGameState().helpMode = true;

  // Without a help text nothing at all happens.
  Click(50, 30);
  EXPECT_EQ(count.clicks, 0);
  EXPECT_EQ(Wm().WindowCount(), 1);
  EXPECT_FALSE(Wm().HelpPopupOpen());

  Click(50, 120);
  EXPECT_EQ(count.clicks, 0);
  ASSERT_NE(helpful->OpenPopup(), nullptr);
  EXPECT_EQ(Wm().WindowAtIndex(0), helpful->OpenPopup());
  EXPECT_EQ(helpful->OpenPopup()->Text(), "Opens the map");
  EXPECT_TRUE(Wm().HelpPopupOpen());
  EXPECT_FALSE(Wm().Tooltip()->IsVisible());

  // A second press replaces the popup; a right release closes it.
  Click(50, 120);
  // The window plus a single popup: the first popup was removed when the second one opened.
  EXPECT_EQ(Wm().WindowCount(), 2);
  MovePointer(50, 120);
  Wm().DispatchButton(1, 0);
  EXPECT_EQ(helpful->OpenPopup(), nullptr);
  EXPECT_EQ(Wm().WindowCount(), 1);
  EXPECT_FALSE(Wm().HelpPopupOpen());

  GetGameState().helpMode = false;
  Click(50, 120);
  // The one click counted is the one made after leaving help mode.
  EXPECT_EQ(count.clicks, 1);
}

TEST_F(MenuWidgetsTest, ClosingEveryWindowWithAHelpPopupOpen) {
  Widget* window = AddWindow({0, 0, 400, 400});
  auto* helpful = new PushButton({10, 100, 100, 150});
  helpful->SetHelpText("help");
  window->AddChild(helpful);
  GetGameState().helpMode = true;
  Click(50, 120);
  // Without an open popup the rest of the test would pass without checking anything.
  ASSERT_NE(helpful->OpenPopup(), nullptr);
  // The popup (in front) goes first; the button then has no popup to delete a second time.
  Wm().CloseAllWindows();
  EXPECT_FALSE(Wm().HelpPopupOpen());
  EXPECT_EQ(Wm().WindowCount(), 0);
}

}  // namespace
}  // namespace kvz::test
