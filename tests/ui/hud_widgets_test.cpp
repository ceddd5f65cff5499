// The bottom bar's pieces: HUD layout files and colours, the turn timer, the resource counters
// and the bar's button groups; the message lists; the event message column.
#include <memory>

#include "net/net_services.h"
#include "ui/bottom_bar.h"
#include "ui/event_messages.h"
#include "ui/hud_fixture.h"
#include "ui/icon_button.h"

namespace kvz {
namespace {

using test::HudTest;

// ---------------------------------------------------------------- layouts

TEST_F(HudTest, LayoutOfCommentsOnlyHasNoSpritesAndTheDefaultArea) {
  // Lines without usable fields are skipped rather than treated as an error. Load returns the
  // number of sprites this call read, so a file of comments gives 0, and the area stays at its
  // default of 256 by 420.
  WriteSkinFile("only.def", datakit::MakeHudLayout({{"nothing here", "nor here"}, {}, {}, {}, {}}));
  HudLayout layout;
  EXPECT_EQ(layout.Load(kSkin, "only.def"), 0);
  int32_t w = 0;
  int32_t h = 0;
  layout.GetArea(w, h);
  EXPECT_EQ(w, 256);
  EXPECT_EQ(h, 420);
  EXPECT_TRUE(layout.Sprites().empty());
}

TEST_F(HudTest, LayoutKeywordsIgnoreCaseAndNeedTwoNumbers) {
  // One file text with the sprite count, area and shift it must give. A row whose text sets no
  // area or shift expects the defaults: 256 by 420 and no shift. The incomplete "area 300" must
  // leave both dimensions alone, not just the missing height.
  struct Case {
    const char* text;
    int sprites;
    int32_t areaW, areaH, shiftX, shiftY;
  };
  const Case cases[] = {
      {"AREA 300 200\n", 0, 300, 200, 0, 0},
      {"area 300\n", 0, 256, 420, 0, 0},
      {"Shift 4 -6\nbar 1 2 30 40 5 6\n", 1, 256, 420, 4, -6},
      {"bar 1 2 30 40 5\n", 0, 256, 420, 0, 0},           // six fields: not a sprite
      {"bar 1 2 30 40 5 6 7\nnext x 1 2 3 4 5\n", 1, 256, 420, 0, 0},  // a non-number ends the scan
  };
  for (const Case& c : cases) {
    WriteSkinFile("case.def", c.text);
    // A fresh layout for each case, because Load adds to the sprites already held and an earlier
    // row's area or shift could otherwise show through.
    HudLayout layout;
    EXPECT_EQ(layout.Load(kSkin, "case.def"), c.sprites) << c.text;
    int32_t a = 0;
    int32_t b = 0;
    layout.GetArea(a, b);
    EXPECT_EQ(a, c.areaW) << c.text;
    EXPECT_EQ(b, c.areaH) << c.text;
    layout.GetShift(a, b);
    EXPECT_EQ(a, c.shiftX) << c.text;
    EXPECT_EQ(b, c.shiftY) << c.text;
  }
}

// The fields after the name are source x, source y, width, height, then screen x and y. The source
// rectangle is kept as edges, so "left" spans x 8 to 8 + 64 = 72 and y 16 to 16 + 32 = 48.
TEST_F(HudTest, LayoutSpriteKeepsItsSourceRectangleAndBounds) {
  datakit::HudLayoutSpec spec;
  spec.sprites = {{"left", 8, 16, 64, 32, -10, 5}, {"right", 0, 0, 20, 10, 100, 90}};
  WriteSkinFile("two.def", datakit::MakeHudLayout(spec));
  HudLayout layout;
  ASSERT_EQ(layout.Load(kSkin, "two.def"), 2);
  const LayoutSprite& s = layout.Sprites()[0];
  EXPECT_EQ(s.name, "left");
  EXPECT_EQ(s.sx0, 8);
  EXPECT_EQ(s.sx1, 72);
  EXPECT_EQ(s.sy0, 16);
  EXPECT_EQ(s.sy1, 48);
  int32_t x0 = 0;
  int32_t x1 = 0;
  int32_t y0 = 0;
  int32_t y1 = 0;
  // The bounds enclose the sprites at their screen positions, not their source rectangles. The
  // left edge is -10 from "left"; the right edge is the larger of -10 + 64 = 54 and 100 + 20 =
  // 120. Downwards it is 5 to the larger of 37 and 100.
  layout.GetBounds(x0, x1, y0, y1);
  EXPECT_EQ(x0, -10);
  EXPECT_EQ(x1, 120);
  EXPECT_EQ(y0, 5);
  EXPECT_EQ(y1, 100);
  // A second load appends; a missing or empty file gives -1.
  EXPECT_EQ(layout.Load(kSkin, "two.def"), 2);
  // The count returned is that of one call, while Sprites() holds the total: two loads of two
  // sprites make four.
  EXPECT_EQ(layout.Sprites().size(), 4u);
  EXPECT_EQ(layout.Load(kSkin, "missing.def"), -1);
  WriteSkinFile("empty.def", "");
  EXPECT_EQ(layout.Load(kSkin, "empty.def"), -1);
}

TEST_F(HudTest, AnOverlongLayoutLineIsCutAndItsRestReadAsTheNextLine) {
  // 511 characters of a name, then the numbers: the line is cut before them.
  const std::string longName(600, 'n');
  WriteSkinFile("long.def", longName + " 1 2 3 4 5 6\nok 1 2 3 4 5 6\n");
  HudLayout layout;
  // The first 511 characters form a line with no numbers and give no sprite. The remaining 600 -
  // 511 = 89 characters are read with the six numbers as a sprite of their own, so two are counted
  // together with "ok".
  EXPECT_EQ(layout.Load(kSkin, "long.def"), 2);
  EXPECT_EQ(layout.Sprites()[0].name, std::string(89, 'n'));
  EXPECT_EQ(layout.Sprites()[1].name, "ok");
}

TEST_F(HudTest, LayoutNumbersBeyondAnyScreenAreClampedBeforeTheyAreAdded) {
  // Positions plus sizes of the 32-bit extremes overflowed the sprite's rectangle and bounds.
  WriteSkinFile("huge.def",
                "area 2147483647 -2147483648\n"
                "big 2147483647 -2147483648 2147483647 2147483647 -2147483648 2147483647\n");
  HudLayout layout;
  ASSERT_EQ(layout.Load(kSkin, "huge.def"), 1);
  const LayoutSprite& s = layout.Sprites()[0];
  // Each field is clamped to the limit on its own before any sum. Source x and width are both the
  // positive limit, so the right edge is twice the limit; source y is the negative limit and the
  // height the positive one, so the bottom edge is 0.
  EXPECT_EQ(s.sx0, kLayoutCoordinateLimit);
  EXPECT_EQ(s.sx1, 2 * kLayoutCoordinateLimit);
  EXPECT_EQ(s.sy0, -kLayoutCoordinateLimit);
  EXPECT_EQ(s.sy1, 0);
  EXPECT_EQ(s.px, -kLayoutCoordinateLimit);
  EXPECT_EQ(s.py, kLayoutCoordinateLimit);
  int32_t x0 = 0;
  int32_t x1 = 0;
  int32_t y0 = 0;
  int32_t y1 = 0;
  // The same sums at the screen position: x runs from minus the limit to 0, y from the limit to
  // twice the limit.
  layout.GetBounds(x0, x1, y0, y1);
  EXPECT_EQ(x0, -kLayoutCoordinateLimit);
  EXPECT_EQ(x1, 0);
  EXPECT_EQ(y0, kLayoutCoordinateLimit);
  EXPECT_EQ(y1, 2 * kLayoutCoordinateLimit);
  // The area is clamped on both sides as well, and a negative height is kept as negative. The
  // variables of the bounds are reused here for width and height.
  layout.GetArea(x0, y0);
  EXPECT_EQ(x0, kLayoutCoordinateLimit);
  EXPECT_EQ(y0, -kLayoutCoordinateLimit);
}

// ---------------------------------------------------------------- colours

TEST_F(HudTest, ColorsFileSetsKnownKeysIgnoringCaseAndTheLastLineWins) {
  WriteSkinFile("colors.def", datakit::MakeHudColors({{"timercoloractive", 255, 0, 0},
                                                      {"EntityNameColor", 1, 2, 3},
                                                      {"NoSuchColor", 9, 9, 9},
                                                      {"ENTITYNAMECOLOR", 16, 32, 64}}));
  // The name is given twice in different case and the later 16, 32, 64 wins, packed as 0x10, 0x20,
  // 0x40 under a full alpha byte. The unknown key is passed over, and keys the file does not name
  // have their default colours.
  LoadHudColors();
  EXPECT_EQ(GetHudColor(kTimerColorActive), 0xffff0000u);
  EXPECT_EQ(GetHudColor(kEntityNameColor), 0xff102040u);
  EXPECT_EQ(GetHudColor(kEntityTypeColor), 0xffcc7a7au);
  EXPECT_EQ(GetHudColor(kTimerColorPassive), 0xff969c4au);
  // A missing file keeps (puts back) the defaults.
  Wm().SetSkinDir("data\\layout\\skins\\none");
  // The red set above must not survive this load: the active timer colour is back at its default
  // although no file was read.
  LoadHudColors();
  EXPECT_EQ(GetHudColor(kTimerColorActive), 0xffc6cc7au);
}

TEST_F(HudTest, ColourChannelsOutsideAByteStayInTheirByte) {
  // Each channel keeps its low eight bits, so nothing spills into its neighbour or the alpha: 256
  // becomes 0x00, -1 becomes 0xff and 511 becomes 0xff.
  ParseHudColors("EntityParamColor 256 -1 511\n");
  EXPECT_EQ(GetHudColor(kEntityParamColor), 0xff00ffffu);
}

// ---------------------------------------------------------------- turn timer

class TurnTimerTest : public HudTest {
 protected:
  // Writes a digit sheet whose screen x is a glyph code: 20000 + n for digit n and 20011 for the
  // colon. Digit n starts at source x 10 * n and the colon at 110, so a drawn quad's u0 tells
  // which glyph it is. The base SetUp comes first, and the tests make their timers after this has
  // run.
  void SetUp() override {
    HudTest::SetUp();
    datakit::HudLayoutSpec numbers;
    for (int n = 0; n < 10; ++n) numbers.sprites.push_back({"digits", 10 * n, 0, 10, 16, 20000 + n, 0});
    numbers.sprites.push_back({"digits", 110, 0, 4, 16, 20011, 0});
    numbers.sprites.push_back({"digits", 200, 0, 8, 16, 5, 5});  // not a glyph
    WriteSkinFile("numbers.def", datakit::MakeHudLayout(numbers));
  }
};

TEST_F(TurnTimerTest, ThreeMinutesSevenSecondsShowDigitsAndABlinkingColon) {
  WriteSkinFile("colors.def", datakit::MakeHudColors({{"timercoloractive", 255, 0, 0}}));
  LoadHudColors();
  TurnTimer timer({100, 0, 168, 32});
  timer.SetActive(true);
  // 187 seconds are 3:07, shown as 0, 3, colon, 0, 7, which gives the u0 values 0, 30, 110, 0 and
  // 70. The colon is drawn here because 187 is odd.
  timer.Start(187);
  Calls().Clear();
  timer.Draw(nullptr);
  // Without a texture the source rectangle is the texture rectangle: u0 names the glyph.
  const auto quads = TexturedQuads();
  ASSERT_EQ(quads.size(), 5u);
  const float expectedU[5] = {0.0f, 30.0f, 110.0f, 0.0f, 70.0f};
  // The first glyph starts 3 pixels inside the border; after that x advances by the glyph's width,
  // 4 for the colon and 10 for a digit.
  float x = 100.0f + static_cast<float>(timer.Border()) + 3.0f;
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(quads[static_cast<size_t>(i)].u0, expectedU[i]) << i;
    EXPECT_EQ(quads[static_cast<size_t>(i)].x0, x) << i;
    EXPECT_EQ(quads[static_cast<size_t>(i)].colour, 0xffff0000u) << i;
    x += i == 2 ? 4.0f : 10.0f;
  }
  // A second later the seconds are even: the colon's place is skipped, not drawn.
  SetGameTime(1.0f);
  Calls().Clear();
  // No Update is called here: Draw itself brings the countdown to 186 seconds, so the last digit
  // is a 6 at u0 60.
  timer.Draw(nullptr);
  const auto later = TexturedQuads();
  ASSERT_EQ(later.size(), 4u);
  EXPECT_EQ(later[2].u0, 0.0f);
  EXPECT_EQ(later[3].u0, 60.0f);
  // The minutes' last digit is 10 wide and the hidden colon still takes 4, so the seconds do not
  // jump sideways as the colon blinks.
  EXPECT_EQ(later[2].x0, later[1].x0 + 14.0f);
}

TEST_F(TurnTimerTest, ASinglePlayerTimerHoldsWhilePausedAndRunsInANetworkGame) {
  TurnTimer timer({0, 0, 68, 32});
  timer.Start(100);
  SetGameTime(5.0f);
  GetGameState().paused = true;
  // An update during the pause takes nothing off but still moves the timer's reference time to 5.
  // The next one, at 8, therefore subtracts 3 seconds and not 8, giving 97.
  timer.Update();
  EXPECT_EQ(timer.GetRemaining(), 100);
  GetGameState().paused = false;
  SetGameTime(8.0f);
  timer.Update();
  EXPECT_EQ(timer.GetRemaining(), 97);
  // With the network flag set, the pause no longer counts: from 8 to 10 two seconds go, 97 to 95.
  NetworkGameFlag() = 1;
  GetGameState().paused = true;
  SetGameTime(10.0f);
  timer.Update();
  EXPECT_EQ(timer.GetRemaining(), 95);
  // Both values are global and outlive this timer, so they are put back by hand.
  NetworkGameFlag() = 0;
  GetGameState().paused = false;
}

// A test's hold stops the local player's turn clock only: the computer's turn (the timer not
// active) runs on, and the clock goes on from where it stood once the hold ends.
TEST_F(TurnTimerTest, AHeldLocalTurnStandsStillWhileTheComputersTurnRuns) {
  TurnTimer timer({0, 0, 68, 32});
  int calls = 0;
  // The callback's second argument is the pointer registered with it, here the local counter,
  // which must live as long as the timer may call back.
  timer.SetExpireCallback([](TurnTimer*, void* p) { ++*static_cast<int*>(p); }, &calls);
  HoldLocalTurnTimer(true);
  EXPECT_TRUE(LocalTurnTimerHeld());
  timer.SetActive(true);
  timer.Start(10);
  SetGameTime(60.0f);
  // The held time is dropped, not saved up: the update at 60 leaves 10, and the computer's turn
  // then counts from 60, so 63 gives 7.
  timer.Update();
  EXPECT_EQ(timer.GetRemaining(), 10);
  EXPECT_EQ(calls, 0);
  timer.SetActive(false);
  SetGameTime(63.0f);
  timer.Update();
  EXPECT_EQ(timer.GetRemaining(), 7);
  timer.SetActive(true);
  // The hold is global, not a member of this timer, so it has to be lifted. The 7 seconds left run
  // out exactly at 70, which makes the one expiry call.
  HoldLocalTurnTimer(false);
  SetGameTime(70.0f);
  timer.Update();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(timer.IsRunning());
}

TEST_F(TurnTimerTest, TheExpireCallbackRunsOncePerStart) {
  TurnTimer timer({0, 0, 68, 32});
  int calls = 0;
  timer.SetExpireCallback([](TurnTimer*, void* p) { ++*static_cast<int*>(p); }, &calls);
  timer.Start(1);
  SetGameTime(2.0f);
  timer.Update();
  // The first update stopped the timer as it expired, so this one must not call again.
  timer.Update();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(timer.IsRunning());
  // Restarted at game time 2: half a second later nothing is due, and at 3 the full second has
  // passed. Being due exactly at zero counts as expired.
  timer.Start(1);
  SetGameTime(2.5f);
  timer.Update();
  EXPECT_EQ(calls, 1);
  SetGameTime(3.0f);
  timer.Update();
  EXPECT_EQ(calls, 2);
}

// ---------------------------------------------------------------- counters and the bar

TEST_F(HudTest, ACounterTurnsOrangeWhenItFallsAndWhiteWhenItRises) {
  ResourceCounter counter;
  struct Step {
    int32_t value;
    bool warn;
    uint32_t state;
  };
  // The steps run on one counter, so each is judged against the value before it. An unchanged 400
  // keeps its orange, a rise of one is enough for white, and the warning gives red whether the
  // value fell or stayed.
  const Step steps[] = {{500, false, kCounterWhite}, {400, false, kCounterOrange}, {400, false, kCounterOrange},
                        {401, false, kCounterWhite}, {300, true, kCounterRed},     {300, true, kCounterRed}};
  for (const Step& s : steps) {
    counter.SetValue(s.value, s.warn);
    EXPECT_EQ(counter.ColorState(), s.state) << s.value;
    EXPECT_EQ(counter.ShownValue(), static_cast<uint32_t>(s.value));
  }
  counter.SetValue(-5, false);
  // Digit d is written as glyph 26 + d and the minus sign as 23, so -5 is q23 then q31, and 2090
  // is q28, q26, q35, q26.
  EXPECT_EQ(counter.GlyphText(), "{g}{s0507}{q23}{q31}{p}");
  EXPECT_EQ(CounterGlyphText(2090), "{g}{s0507}{q28}{q26}{q35}{q26}{p}");
}

TEST_F(HudTest, CountersFillColumnsFromTheRightAndTheSeventhStandsAtW272) {
  BottomBar bar;
  std::vector<ResourceCounter*> counters;
  for (int i = 0; i < 7; ++i) {
    counters.push_back(new ResourceCounter());
    bar.AddCounter(counters.back());
  }
  // On the 800 pixel wide screen columns are 68 apart and hold two counters, at y 2 and 16. The
  // first three columns add offsets of 4, 6 and 24; the seventh counter stands at exactly 800 -
  // 272 = 528.
  const int32_t expected[7][2] = {{800 - 68 + 4, 2}, {800 - 68 + 4, 16}, {800 - 136 + 6, 2}, {800 - 136 + 6, 16},
                                  {800 - 204 + 24, 2}, {800 - 204 + 24, 16}, {800 - 272, 2}};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(counters[static_cast<size_t>(i)]->Rect().x0, expected[i][0]) << i;
    EXPECT_EQ(counters[static_cast<size_t>(i)]->Rect().y0, expected[i][1]) << i;
    EXPECT_EQ(counters[static_cast<size_t>(i)]->Rect().Width(), 64) << i;
  }
  EXPECT_EQ(bar.Rect().y0, 600 - 32);
  EXPECT_EQ(bar.GetTurnTimer()->Rect().x0, 400 + 18);
}

TEST_F(HudTest, ButtonGroupsGrowApartAndAFourthGroupDeletesTheButton) {
  BottomBar bar;
  // Counted relative to what the bar already holds, so children it makes for itself do not disturb
  // the check.
  const int before = bar.GetChildCount();
  auto* a = new IconButton();
  auto* b = new IconButton();
  auto* c = new IconButton();
  auto* d = new IconButton();
  bar.AddButton(0, a);
  bar.AddButton(0, b);
  bar.AddButton(1, c);
  bar.AddButton(2, d);
  // Only groups 0 to 2 are used here; a button for group 3 is not added, so five calls make four
  // new children. The caller must not keep a pointer to such a button.
  bar.AddButton(3, new IconButton());
  EXPECT_EQ(bar.GetChildCount(), before + 4);
  // Group 0 starts at x 20 and each further button stands 32 to the right. The button of group 1
  // is 24 wide and ends 10 past the middle of the screen, at 410.
  EXPECT_EQ(a->Rect().x0, 20);
  EXPECT_EQ(b->Rect().x0, 52);
  EXPECT_EQ(c->Rect().x0, 400 + 10 - 24);
  EXPECT_EQ(c->Rect().x1, 410);
  EXPECT_EQ(d->Rect().x0, 490);
  EXPECT_EQ(a->Rect().y0, 2);
  EXPECT_EQ(a->Rect().y1, 26);
}

TEST_F(HudTest, PlacementCodesPutBottomBarSpritesAlongTheScreen) {
  datakit::HudLayoutSpec spec;
  // The last number is normally the sprite's y, but 10000 to 10002 are placement codes that
  // replace both coordinates. 10000 centres the sprite with 20 added, 10001 puts it at the left
  // edge, and 10002 against the right: 800 - 60 = 740. An ordinary value such as 9 leaves x and y
  // as written.
  spec.sprites = {{"mid", 0, 0, 100, 32, 7, 10000}, {"left", 0, 0, 50, 32, 7, 10001},
                  {"right", 0, 0, 60, 32, 7, 10002}, {"free", 0, 0, 10, 10, 7, 9}};
  WriteSkinFile("bottombar.def", datakit::MakeHudLayout(spec));
  BottomBar bar;
  const auto& s = bar.Layout().Sprites();
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0].px, 400 - 50 + 20);
  EXPECT_EQ(s[1].px, 0);
  EXPECT_EQ(s[2].px, 740);
  EXPECT_EQ(s[0].py, 0);
  EXPECT_EQ(s[3].px, 7);
  EXPECT_EQ(s[3].py, 9);
}

TEST_F(HudTest, AFlashingButtonFlashesByGameTimeAndNotWhileHovered) {
  IconButton button({0, 0, 32, 32});
  button.SetIcon(0x20000a5u);
  button.SetHighlight(0x20000a5u, true);
  EXPECT_EQ(button.state, kIconStateFlashing);
  // The flash depends only on the time passed in: red at 0.5, the normal style colour at 0.3.
  // Hovering takes precedence, so at 0.5 the hover colour is returned instead.
  EXPECT_EQ(button.IconColor(0.5f), 0xffff0000u);
  EXPECT_EQ(button.IconColor(0.3f), button.StyleColor(0));
  button.SetFlags(kWidgetHovered);
  EXPECT_EQ(button.IconColor(0.5f), button.StyleColor(2));
  button.SetHighlight(kAllIcons, false);
  EXPECT_EQ(button.state, kIconStateNormal);
  // The override replaces the colour's top byte and leaves red, green and blue alone.
  button.alphaOverride = 0x2c000000u;
  EXPECT_EQ(button.WithAlpha(0xff123456u), 0x2c123456u);
}

TEST_F(HudTest, ProgressOfAButtonIsAFullBarAtOneAndNoneAtMinusOne) {
  IconButton button({10, 10, 42, 42});
  button.progress = 1.0f;
  Calls().Clear();
  button.Draw(nullptr);
  // The icon, the progress outline (a line strip) and the bar of width - 8 pixels.
  const auto fans = Calls().Find("DrawPrimitive");
  bool fullBar = false;
  for (const auto* call : fans) {
    // Picks out the bar among the recorded calls by its vertex format and its four vertices. The x
    // of the first vertex is at byte 0 and that of the second at byte 20; their distance must be
    // 32 - 8 = 24.
    if (call->args[1] != 0x44 || call->args[2] != 4) continue;
    float x0 = 0.0f;
    float x1 = 0.0f;
    std::memcpy(&x0, call->data.data(), 4);
    std::memcpy(&x1, call->data.data() + 20, 4);
    if (x1 - x0 == 24.0f) fullBar = true;
  }
  EXPECT_TRUE(fullBar);
  button.progress = -1.0f;
  Calls().Clear();
  button.Draw(nullptr);
  // With progress at -1 neither outline nor bar is drawn, so the icon's call is the only one left.
  EXPECT_EQ(Calls().Count("DrawPrimitive"), 1u);
}

// ---------------------------------------------------------------- message lists

TEST_F(HudTest, ThirteenLinesInATwelveLineListKeepLinesTwoToThirteen) {
  MessageList list(12, 16, 16);
  for (int i = 1; i <= 13; ++i) list.Add(std::to_string(i).c_str());
  // The thirteenth line pushes out the oldest, so slot 0 holds "2" and slot 11 holds "13".
  for (int i = 0; i < 12; ++i) EXPECT_EQ(*list.Line(i).text, std::to_string(i + 2));
}

TEST_F(HudTest, ALineFadesFromItsShowTimeAndGoesAfterItsFadeTime) {
  MessageList list(4, 0, 0);
  // Added at time 0 with 2 seconds of show time and 2 of fading. Alpha is full up to 2, half at 3
  // (127.5 cut to 127) and 0 at 4; drawing past that point frees the text.
  list.Add("fading", 2.0f, 2.0f);
  EXPECT_EQ(list.LineAlpha(0, 2.0f), 255);
  EXPECT_EQ(list.LineAlpha(0, 3.0f), 127);
  EXPECT_EQ(list.LineAlpha(0, 4.0f), 0);
  SetGameTime(4.01f);
  list.Draw(4.01f);
  list.Draw(4.02f);
  EXPECT_EQ(list.Line(0).text, nullptr);
  // With fading off (the status list) a line stays.
  list.fading = false;
  list.Add("stays", 1.0f, 1.0f);
  EXPECT_EQ(list.LineAlpha(0, 1000.0f), 255);
}

TEST_F(HudTest, MessageListSlotsScrollingAndColours) {
  MessageList list(3, 0, 0);
  list.Add("a", -1.0f, -1.0f, static_cast<int32_t>(0x80ff0000u));
  // Only the low 24 bits are kept as the line's colour; the 0x80 in the alpha byte is dropped.
  EXPECT_EQ(list.Line(0).color, 0xff0000u);
  list.Add("b", -1.0f, -1.0f, -1, true);
  EXPECT_EQ(list.Line(1).color, 0xffffffu);
  EXPECT_EQ(list.Line(1).flags, kMessageSmallFont);
  // A forced scroll moves the lines up although the last slot is empty.
  list.Add("c", -1.0f, -1.0f, -1, false, true);
  // The scroll dropped "a", moved "b" to slot 0 and the empty last slot to slot 1, then put "c" in
  // the last slot. The null text that follows neither scrolls nor overwrites.
  EXPECT_EQ(*list.Line(0).text, "b");
  EXPECT_EQ(list.Line(1).text, nullptr);
  EXPECT_EQ(*list.Line(2).text, "c");
  list.Add(nullptr);
  EXPECT_EQ(*list.Line(2).text, "c");
}

TEST_F(HudTest, ALineAfterExpiredOnesGoesBelowTheNewestNotIntoFreedSlots) {
  MessageList list(4, 0, 0);
  list.Add("one", 1.0f, 1.0f);
  list.Add("two", 1.0f, 1.0f);
  SetGameTime(1.5f);
  // "one" and "two" are gone after 2 seconds, while "three" lasts until 11.5 and stays in slot 2.
  // Putting "four" into the freed slot 0 would show it above an older line, so it goes to slot 3.
  list.Add("three", 10.0f, 1.0f);
  list.Draw(3.0f);
  list.Draw(3.1f);
  EXPECT_EQ(list.Line(0).text, nullptr);
  list.Add("four");
  EXPECT_EQ(*list.Line(3).text, "four");
}

// The mission's text box covers the top left corner from 31.5 down: a list whose lines would
// start above the box's bottom edge starts 4 pixels under it; one lower down, or with no box,
// stays where it is.
TEST_F(HudTest, AListStartsUnderTheMissionTextBoxAboveIt) {
  MessageList list(4, 16, 16);
  const struct {
    int listY;
    int boxBottom;
    int lineY;
  } cases[] = {{16, 0, 16}, {16, 85, 89}, {16, 12, 16}, {80, 85, 89}, {120, 85, 120}, {89, 85, 89}};
  for (const auto& c : cases) {
    list.y = c.listY;
    EXPECT_EQ(list.FirstLineY(c.boxBottom), c.lineY) << "list at " << c.listY << ", box to " << c.boxBottom;
  }
}

TEST_F(HudTest, MissionLoadConfiguresTheFourLists) {
  ConfigureMessageListsForMission();
  EXPECT_EQ(GameMessages().Count(), 12);
  EXPECT_EQ(GameMessages().x, 16);
  EXPECT_TRUE(GameMessages().shadow);
  EXPECT_EQ(NetMessages().y, 100);
  EXPECT_EQ(NetMessages().centreWidth, 800);
  EXPECT_EQ(NetMessages().opaqueAlpha, 0xc8000000u);
  EXPECT_EQ(ChatMessages().x, 256);
  EXPECT_EQ(ChatMessages().y, 600 - 88 - 12 * 16);
  EXPECT_EQ(ChatMessages().defaultShowTime, 10.0f);
  EXPECT_EQ(AIStatusMessages().Count(), 32);
  EXPECT_FALSE(AIStatusMessages().fading);
  EXPECT_EQ(AIStatusMessages().defaultColor, 0xffff00u);
  EXPECT_EQ(kGameMessageLines, 12);
  EXPECT_EQ(kGameMessageX, 16);
}

// ---------------------------------------------------------------- event messages

TEST_F(HudTest, ElevenEventMessagesKeepTheNewestTen) {
  EventMessagePanel panel;
  // The eleventh message drops "m1" from the panel, and the button icons and tooltips move along
  // with the texts.
  for (int i = 1; i <= 11; ++i) panel.AddMessage(("m" + std::to_string(i)).c_str(), 1, nullptr, nullptr);
  ASSERT_EQ(panel.Count(), 10);
  EXPECT_EQ(panel.Message(0).text, "m2");
  EXPECT_EQ(panel.Message(9).text, "m11");
  EXPECT_STREQ(panel.Button(9)->Tooltip(), "m11");
  EXPECT_EQ(panel.Button(0)->Icon(), 0x20000a5u);
  // Each text also scrolls through the network messages, in the small font.
  EXPECT_EQ(*NetMessages().Line(10).text, "m11");
  EXPECT_EQ(NetMessages().Line(10).flags, kMessageSmallFont);
}

TEST_F(HudTest, TypeFiveDuplicatesAreDroppedAndLifetimesFollowTheType) {
  EventMessagePanel panel;
  // The result is 1 when the message was added and 0 when it was dropped. The duplicate check
  // belongs to type 5: the same text as type 2 is accepted, while a null text is refused.
  EXPECT_EQ(panel.AddMessage("same", 5, nullptr, nullptr), 1);
  EXPECT_EQ(panel.AddMessage("same", 5, nullptr, nullptr), 0);
  EXPECT_EQ(panel.AddMessage("same", 2, nullptr, nullptr), 1);
  EXPECT_EQ(panel.Count(), 2);
  EXPECT_EQ(panel.Button(0)->Icon(), 0x20000c7u);
  EXPECT_EQ(panel.Button(1)->Icon(), 0x20000a0u);
  EXPECT_EQ(panel.AddMessage(nullptr, 1, nullptr, nullptr), 0);

  EventMessagePanel timed;
  SetGameTime(10.0f);
  timed.AddMessage("four", 4, nullptr, nullptr);
  timed.AddMessage("one", 1, nullptr, nullptr);
  // Type 4 lives 30 seconds from the game time at which it was added: 10 + 30 = 40 still keeps it,
  // and anything later removes it. Type 1 does not run out even at 100000.
  timed.ExpireMessages(40.0f);
  EXPECT_EQ(timed.Count(), 2);
  timed.ExpireMessages(40.01f);
  ASSERT_EQ(timed.Count(), 1);
  EXPECT_EQ(timed.Message(0).text, "one");
  timed.ExpireMessages(100000.0f);
  EXPECT_EQ(timed.Count(), 1);
}

TEST_F(HudTest, RemovingTheFirstOfThreeMessagesShiftsIconsAndTooltipsDown) {
  EventMessagePanel panel;
  panel.AddMessage("a", 1, nullptr, nullptr);
  panel.AddMessage("b", 3, nullptr, nullptr);
  panel.AddMessage("c", 2, nullptr, nullptr);
  panel.RemoveMessage(0);
  // An index past the last message is ignored, so the count stays at two.
  panel.RemoveMessage(7);
  ASSERT_EQ(panel.Count(), 2);
  EXPECT_STREQ(panel.Button(0)->Tooltip(), "b");
  EXPECT_EQ(panel.Button(0)->Icon(), 0x20000a6u);
  EXPECT_STREQ(panel.Button(1)->Tooltip(), "c");
  // The slot freed at the end loses its tooltip; otherwise the old text of "c" would still show
  // there.
  EXPECT_EQ(panel.Button(2)->Tooltip(), nullptr);
  // Only the present messages are drawn.
  Calls().Clear();
  panel.Draw(nullptr);
  EXPECT_EQ(TexturedQuads().size(), 2u);
}

TEST_F(HudTest, EventMessageTextsOfAnyLengthAreKept) {
  EventMessagePanel panel;
  const std::string text(5000, 'x');
  panel.AddMessage(text.c_str(), 2, nullptr, nullptr);
  EXPECT_EQ(panel.Message(0).text.size(), 5000u);
}

TEST_F(HudTest, AClickOnAMessageWithoutAPlaceLeavesTheCamera) {
  EventMessagePanel panel;
  panel.AddMessage("no place", 1, nullptr, nullptr);
  // The saved camera is global, so it is cleared first; a jump made earlier would otherwise leave
  // it valid.
  MessageReturnCamera() = SavedMessageCamera{};
  panel.JumpToMessage(0);
  // An index with no message behind it must leave the saved camera alone, just like a message
  // without a place.
  panel.JumpToMessage(5);
  EXPECT_FALSE(MessageReturnCamera().valid);
  const float place[3] = {100.0f, 7.0f, 200.0f};
  panel.AddMessage("placed", 1, place, nullptr);
  GetFrameState().yaw = 0.0f;
  panel.JumpToMessage(1);
  // Jumping to a message with a place saves the camera to return to, which is what marks it valid.
  EXPECT_TRUE(MessageReturnCamera().valid);
}

}  // namespace
}  // namespace kvz
