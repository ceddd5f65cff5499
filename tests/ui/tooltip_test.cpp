// Tooltips (shown after 0.7 s of hovering, kept on the screen) and help popups (placed beside
// their widget where they fit best, colours derived from the text colour).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entities/entity_state.h"
#include "entities/entity_world.h"
#include "game/game_state.h"
#include "ui/game_frame.h"
#include "ui/tooltip.h"
#include "ui_fixture.h"

namespace kvz::test {
namespace {

class TooltipTest : public UiTest {};

TEST_F(TooltipTest, ShowsAfterSevenTenthsOfASecondOfHovering) {
  Wm().RequestHideTooltip();
  Widget* window = AddWindow({0, 0, 400, 400});
  auto* button = new Widget({10, 10, 100, 50});
  button->SetTooltip("Build a road");
  window->AddChild(button);
  SetRealTime(10.0f);
  MovePointer(50, 30);  // the hover update restarts the timer
  const TooltipLabel& label = *Wm().Tooltip();
  const struct {
    float now;
    bool shown;
  } steps[] = {{10.5f, false}, {10.7f, false}, {10.71f, true}};
  for (const auto& s : steps) {
    Wm().Tick(s.now);
    EXPECT_EQ(label.IsVisible(), s.shown) << s.now;
  }
  EXPECT_EQ(label.Text(), "Build a road");
  // The next move hides it and starts the wait again.
  SetRealTime(11.0f);
  MovePointer(51, 30);
  EXPECT_FALSE(label.IsVisible());
  Wm().Tick(11.5f);
  EXPECT_FALSE(label.IsVisible());
  // A changed text refreshes a visible label after the delay.
  Wm().Tick(11.8f);
  ASSERT_TRUE(label.IsVisible());
  button->SetTooltip("Build a bridge");
  TooltipChanged = true;
  Wm().Tick(11.9f);
  EXPECT_EQ(label.Text(), "Build a bridge");
  EXPECT_FALSE(TooltipChanged);
}

TEST_F(TooltipTest, StaysInsideAllFourScreenEdges) {
  const float w = TextWidth(PlainFont(3), "A tooltip text");
  const float h = TextHeight(PlainFont(3), "A tooltip text");
  const struct {
    const char* name;
    WidgetPoint pointer;
  } cases[] = {
      {"middle", {400, 300}},     {"top left", {0, 0}},           {"top right", {kWidth - 1, 2}},
      {"bottom right", {kWidth - 1, kHeight - 1}}, {"bottom left", {3, kHeight - 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MovePointer(c.pointer.x, c.pointer.y);
    Wm().ShowTooltip("A tooltip text");
    const WidgetRect r = Wm().Tooltip()->Rect();
    EXPECT_GE(r.x0, 0);
    EXPECT_GE(r.y0, 0);
    EXPECT_LE(r.x1, kWidth);
    EXPECT_LE(r.y1, kHeight);
    EXPECT_EQ(r.Width(), static_cast<int>(w) + 8);
    EXPECT_EQ(r.Height(), static_cast<int>(h) + 8);
  }
  // In the middle it sits above and right of the pointer.
  MovePointer(400, 300);
  Wm().ShowTooltip("A tooltip text");
  EXPECT_EQ(Wm().Tooltip()->Rect().x0, 396);
  EXPECT_EQ(Wm().Tooltip()->Rect().y1, 304);
}

TEST(HelpPopupPlacement, BestRegion) {
  struct Case {
    const char* name;
    WidgetRect owner;
    int pw, ph;
    WidgetPoint expected;
  };
  const Case cases[] = {
      // At the top of the screen nothing fits above; below has the largest area.
      {"widget at the top", {300, 0, 500, 40}, 200, 100, {300, 40 + (600 - 100 - 40) / 10}},
      // A full-height strip at the left: only the right fits.
      {"widget at the left", {0, 0, 100, 600}, 200, 100, {100 + (800 - 200 - 100) / 10, 250}},
      // At the bottom above wins over right and left.
      {"widget at the bottom", {300, 560, 500, 600}, 200, 100, {300, 9 * (560 - 100) / 10}},
      // A full-width strip at the bottom right: above fits, the rest does not.
      {"wide strip", {0, 500, 800, 600}, 200, 100, {300, 9 * (500 - 100) / 10}},
      // Nothing fits: the smallest shortfall, the earlier region on a tie, clamped to 0.
      {"nothing fits", {0, 0, 800, 600}, 200, 100, {300, 0}},
      // Wider than the screen: no region fits and none falls short less than the first.
      {"too wide", {300, 0, 500, 40}, 900, 100, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WidgetPoint at = PlaceHelpPopup(c.owner, c.pw, c.ph, 800, 600);
    EXPECT_EQ(at.x, c.expected.x);
    EXPECT_EQ(at.y, c.expected.y);
  }
}

TEST_F(TooltipTest, HelpPopupIsSizedToItsTextAndPlacedBesideItsOwner) {
  const WidgetRect owner{300, 0, 500, 40};
  HelpPopup popup(owner, "Help text");
  const int pw = static_cast<int>(TextWidth(PlainFont(3), "Help text")) + 25 * 2;
  const int ph = static_cast<int>(TextHeight(PlainFont(3), "Help text")) + 25 * 2;
  EXPECT_EQ(popup.Rect().Width(), pw);
  EXPECT_EQ(popup.Rect().Height(), ph);
  const WidgetPoint at = PlaceHelpPopup(owner, pw, ph, kWidth, kHeight);
  EXPECT_EQ(popup.Rect().x0, at.x);
  EXPECT_EQ(popup.Rect().y0, at.y);
  EXPECT_GE(popup.Rect().y0, owner.y1);
  EXPECT_FALSE(popup.IsHitTestable());
  EXPECT_TRUE(Wm().HelpPopupOpen());
}

TEST_F(TooltipTest, HelpPopupWithoutFillDerivesItFromTheTextColour) {
  HelpPopup popup({0, 0, 10, 10}, "x");
  popup.textColor = 0xff8040c0u;
  popup.fillColor = 0;
  popup.Draw(nullptr);
  // Fill: a quarter of each colour channel, alpha less a quarter; text: three quarters.
  EXPECT_EQ(popup.fillColor, 0xc0201030u);
  EXPECT_EQ(popup.textColor, 0xff603090u);
  popup.Draw(nullptr);  // derived once
  EXPECT_EQ(popup.textColor, 0xff603090u);
}

TEST_F(TooltipTest, TooltipDrawsLastOverTheCursor) {
  Wm().ShowTooltip("Last");
  auto record = std::make_unique<CursorRecord>();
  record->frames = {-1};
  record->delays = {0};
  Wm().SetCursor(0, std::move(record));
  Wm().SetCursorType(0);
  Calls().Clear();
  Wm().DrawCursor(0.0f);
  // The cursor quad, then the label's fill and outline.
  EXPECT_GE(Calls().Count("DrawPrimitive"), 3u);
  Calls().Clear();
  Wm().HideTooltip();
  Wm().DrawCursor(0.0f);
  EXPECT_EQ(Calls().Count("DrawPrimitive"), 1u);
}

// The hovered entity's text beside the pointer: drawn while the pointer is inside the main
// window, unless the mouse-over option is 2 (no texts). Once the pointer has left the window the
// text goes, until the pointer moves in again.
TEST_F(TooltipTest, TheHoverTextNeedsThePointerInTheWindowAndTextsOnMouseOver) {
  EntityWorld world;
  EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
  Entity* tank = EntityWorld::Spawn("tank", 0, 0, 0);
  ASSERT_NE(tank, nullptr);
  tank->state->SetName("Bravo");
  GameStateStruct& game = GetGameState();
  game.appMode = AppMode::Mission;
  const auto drawCalls = [this] {
    Calls().Clear();
    DrawMissionFrame();
    // Texts go to the device in batches.
    return Calls().Count("DrawPrimitive") + Calls().Count("DrawIndexedPrimitiveVB");
  };
  MovePointer(200, 200);
  const size_t without = drawCalls();  // nothing under the pointer
  game.hoverEntities[0] = tank;
  const struct {
    int32_t option;
    bool left;
    bool drawn;
  } cases[] = {{0, false, true}, {1, false, true}, {2, false, false}, {0, true, false}, {1, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.option) + (c.left ? " left" : ""));
    GetGameOptions().movementOption = c.option;
    MovePointer(200, 200);
    if (c.left) Wm().OnPointerLeave();
    const size_t calls = drawCalls();
    if (c.drawn) {
      EXPECT_GT(calls, without);
    } else {
      EXPECT_EQ(calls, without);
    }
  }
  GetGameOptions().movementOption = 0;
  game.hoverEntities[0] = nullptr;
}

}  // namespace
}  // namespace kvz::test
