// The widget base: icon texture cells, styles handed to children, help texts, screen
// rectangles and which child is under a point.
#include <gtest/gtest.h>

#include <vector>

#include "ui/widget.h"
#include "ui_fixture.h"

namespace kvz::test {
namespace {

// Checks the arithmetic that turns an icon id into a texture rectangle and a sheet number, and the
// state that widgets share along a tree. The icon tests call the functions directly and need no
// fixture; the widget tests build small trees by hand and read them back. A child's position
// counts from its parent's client area, 2 pixels inside the parent's edge, so expected coordinates
// are sums along the chain. Styles live in the window manager, and widgets point at them.
class WidgetTest : public UiTest {};

TEST(IconCells, TextureRectanglesOfEveryKind) {
  struct Case {
    const char* name;
    IconId id;
    float u0, v0, size;  // size 0: nothing drawn
    int sheet;
  };
  // The top byte picks the kind, the low bits the cell. Cell 6 of the 4 x 4 grid is column 2, row
  // 1, so with cells of 0.1875 it starts at 0.375, 0.1875. The strip has two columns from 0.75 on,
  // half as wide: index 5 is column 1, row 2, hence 0.75 + 0.09375 = 0.84375 and 2 * 0.09375 =
  // 0.1875.
  const Case cases[] = {
      {"4 x 4 grid, cell 6", 0x00000006u, 0.375f, 0.1875f, 0.1875f, 0},
      {"resource strip, index 0", 0x01000000u, 0.75f, 0.0f, 0.09375f, 0},
      {"resource strip, odd index 5", 0x01000005u, 0.84375f, 0.1875f, 0.09375f, 0},
      {"HUD icon 0: cell 48 of an 8 x 8 sheet", 0x02000000u, 0.0f, 0.75f, 0.125f, 0},
      {"HUD icon 16: the first cell of 5 x 5 sheet 2", 0x02000010u, 0.0f, 0.0f, 0.1875f, 2},
      {"HUD icon 60: cell 14 of 5 x 5 sheet 1", 0x0200003Cu, 0.75f, 0.375f, 0.1875f, 1},
      {"HUD icon 128: cell 0 of sheet 0", 0x02000080u, 0.0f, 0.0f, 0.1875f, 0},
      {"HUD icon 199: cell 59 of 8 x 8 sheet 1", 0x020000C7u, 0.375f, 0.875f, 0.125f, 1},
      {"HUD icon index read from the low 16 bits", 0x02FF0010u, 0.0f, 0.0f, 0.1875f, 2},
      {"HUD icon 200 is past the table", 0x020000C8u, 0.0f, 0.0f, 0.0f, 0},
      {"HUD icon 0xFFFF is past the table", 0x0200FFFFu, 0.0f, 0.0f, 0.0f, 0},
      {"quarter 3", 0x03000003u, 0.5f, 0.5f, 0.5f, 0},
      {"quarter 1", 0x03000001u, 0.5f, 0.0f, 0.5f, 0},
      {"whole texture", 0x04000000u, 0.0f, 0.0f, 1.0f, 0},
      {"above 0x4ffffff", 0x05000000u, 0.0f, 0.0f, 0.0f, 0},
      {"every id", kAllIcons, 0.0f, 0.0f, 0.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from -1, the zeros expected for an id without a picture show that the function
    // wrote all four outputs.
    float u0 = -1, v0 = -1, u1 = -1, v1 = -1;
    ComputeIconUV(c.id, u0, v0, u1, v1);
    if (c.size == 0.0f) {
      EXPECT_EQ(u0, 0.0f);
      EXPECT_EQ(v0, 0.0f);
      EXPECT_EQ(u1, 0.0f);
      EXPECT_EQ(v1, 0.0f);
    } else {
      EXPECT_FLOAT_EQ(u0, c.u0);
      EXPECT_FLOAT_EQ(v0, c.v0);
      EXPECT_FLOAT_EQ(u1, c.u0 + c.size);
      EXPECT_FLOAT_EQ(v1, c.v0 + c.size);
    }
    EXPECT_EQ(ComputeIconSheet(c.id), c.sheet);
  }
}

TEST(IconCells, EveryEntryNamesACellOfOneOfTheFiveSheets) {
  for (int i = 0; i < kIconCellCount; ++i) {
    const IconId id = 0x02000000u | static_cast<uint32_t>(i);
    const int sheet = ComputeIconSheet(id);
    EXPECT_GE(sheet, 0) << i;
    EXPECT_LE(sheet, 4) << i;
    float u0, v0, u1, v1;
    ComputeIconUV(id, u0, v0, u1, v1);
    EXPECT_LE(u1, 1.0f) << i;
    EXPECT_LE(v1, 1.0f) << i;
    // An index past the table gives an empty rectangle, so this also shows that every index below
    // kIconCellCount has an entry.
    EXPECT_GT(u1, u0) << i;
  }
}

// No two icons of the game show parts of one picture: their cells on a sheet lie apart, but for
// the two that reuse another icon's cell (0 that of 48, 199 that of 123). Indices 9 and 61 to 63
// name no icon of the game and may lie anywhere.
TEST(IconCells, TheIconsOfTheGameLieApartOnTheirSheets) {
  struct Cell {
    int index, sheet;
    float u0, v0, u1, v1;
  };
  std::vector<Cell> cells;
  for (int i = 0; i < kIconCellCount; ++i) {
    if (i == 9 || (i >= 61 && i <= 63)) continue;
    const IconId id = 0x02000000u | static_cast<uint32_t>(i);
    Cell c{i, ComputeIconSheet(id), 0, 0, 0, 0};
    ComputeIconUV(id, c.u0, c.v0, c.u1, c.v1);
    cells.push_back(c);
  }
  const auto reuse = [](int a, int b) { return (a == 0 && b == 48) || (a == 123 && b == 199); };
  for (size_t a = 0; a < cells.size(); ++a) {
    for (size_t b = a + 1; b < cells.size(); ++b) {
      const Cell& x = cells[a];
      const Cell& y = cells[b];
      // Neighbouring cells may share an edge, one ending at 0.1875 where the next starts. The 1e-6
      // margin keeps rounding in those sums from counting as an overlap.
      const bool overlap = x.sheet == y.sheet && x.u0 < y.u1 - 1e-6f && y.u0 < x.u1 - 1e-6f && x.v0 < y.v1 - 1e-6f &&
                           y.v0 < x.v1 - 1e-6f;
      // Works both ways: the two reusing pairs must overlap, every other pair must not.
      EXPECT_EQ(overlap, reuse(x.index, y.index)) << x.index << " and " << y.index << " on sheet " << x.sheet;
    }
  }
}

TEST_F(WidgetTest, ChildrenTakeTheParentsStyleButKeepTheirIndex) {
  Widget parent({0, 0, 100, 100});
  parent.SetStyle(3);
  auto* child = new Widget({0, 0, 10, 10});
  parent.AddChild(child);
  // Compares addresses: the child points at the parent's style object, not at an equal copy.
  EXPECT_EQ(&child->Style(), &parent.Style());
  EXPECT_EQ(child->StyleIndex(), 0);
  EXPECT_EQ(child->StyleColor(0), DefaultWidgetStyle(3).colors[0]);
  // Setting the child's own index, still 0, ends the sharing and points it at entry 0.
  child->SetStyle(child->StyleIndex());
  EXPECT_EQ(&child->Style(), &Wm().Style(0));
  // Changing a style of the window manager changes every widget pointing at it.
  Wm().Style(3).colors[0] = 0x12345678u;
  EXPECT_EQ(parent.StyleColor(0), 0x12345678u);
  Wm().ResetStyles();
  EXPECT_EQ(parent.StyleColor(0), DefaultWidgetStyle(3).colors[0]);
}

TEST_F(WidgetTest, HelpTextMissingTextMeansNone) {
  Widget w({0, 0, 10, 10});
  const struct {
    const char* text;
    bool kept;
  } cases[] = {{"Opens the map", true}, {"MissingText", false}, {"missingtext", false}, {nullptr, false}, {"", true}};
  // One widget runs through the cases, so a rejected text must also remove an earlier one:
  // "MissingText" after "Opens the map" leaves null.
  for (const auto& c : cases) {
    w.SetHelpText(c.text);
    EXPECT_EQ(w.HelpText() != nullptr, c.kept) << (c.text ? c.text : "(null)");
  }
  w.SetTooltip("tip");
  EXPECT_STREQ(w.Tooltip(), "tip");
  w.SetTooltip(nullptr);
  EXPECT_EQ(w.Tooltip(), nullptr);
}

TEST_F(WidgetTest, ScreenRectangleAddsEveryAncestorsOriginAndClientOffset) {
  Widget window({100, 50, 500, 400});  // border 2
  auto* panel = new Widget({10, 20, 200, 200});
  window.AddChild(panel);
  auto* button = new Widget({5, 6, 25, 36});
  panel->AddChild(button);
  const WidgetRect r = button->ScreenRect();
  // Each ancestor adds its origin and its border of 2, the button only its origin: 119 across, 80
  // down.
  EXPECT_EQ(r.x0, 100 + 2 + 10 + 2 + 5);
  EXPECT_EQ(r.y0, 50 + 2 + 20 + 2 + 6);
  EXPECT_EQ(r.Width(), 20);
  EXPECT_EQ(r.Height(), 30);
  EXPECT_EQ(button->TopLevelAncestor(), &window);
  EXPECT_EQ(window.TopLevelAncestor(), nullptr);
  EXPECT_TRUE(window.HasDescendant(button));
  EXPECT_FALSE(panel->HasDescendant(&window));
  WidgetPoint size;
  window.GetClientSize(size);
  EXPECT_EQ(size.x, 400 - 4);
  EXPECT_EQ(size.y, 350 - 4);
}

TEST_F(WidgetTest, ChildAtSkipsHiddenAndUntouchableChildren) {
  Widget window({0, 0, 100, 100});
  auto* hidden = new Widget({0, 0, 50, 50});
  auto* untouchable = new Widget({0, 0, 50, 50});
  auto* plain = new Widget({0, 0, 50, 50});
  window.AddChild(hidden);
  window.AddChild(untouchable);
  window.AddChild(plain);
  hidden->Show(false);
  untouchable->SetFlags(kWidgetNoHit);
  // The three children cover the same area and the lower index is hit first, so plain is found
  // only if both before it are skipped.
  EXPECT_EQ(window.ChildAt({10, 10}), plain);
  EXPECT_EQ(window.ChildAt({2 + 50, 2 + 50}), plain);  // bounds inclusive
  // 53 - 2 = 51 lies past the child's edge at 50, and the answer is then the window itself, not
  // null.
  EXPECT_EQ(window.ChildAt({2 + 51, 10}), &window);
  EXPECT_TRUE(window.Contains({100, 100}));
  EXPECT_FALSE(window.Contains({101, 100}));
}

}  // namespace
}  // namespace kvz::test
