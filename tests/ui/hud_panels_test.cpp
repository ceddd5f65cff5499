// The entity panels (panel tabs, the building panel's grid, lists and arrows, the unit and
// service panels), the game map's zoom, the edge unit lists, the forecast's wind text, the goals
// window's texts and the chat lines.
#include <memory>
#include <optional>

#include "entities/entity_world.h"
#include "entities/entity_state.h"
#include "game/camera.h"
#include "game/frame_state.h"
#include "mission/goal_list.h"
#include "mission/mission_def_file.h"
#include "render/screen_marks.h"
#include "ui/action_panel.h"
#include "ui/chat_window.h"
#include "ui/game_map.h"
#include "ui/hud_fixture.h"
#include "ui/hud_windows.h"
#include "ui/ui_draw.h"
#include "ui/unit_panel.h"
#include "world/grid.h"

namespace kvz {
namespace {

using test::HudTest;

// ---------------------------------------------------------------- panel tabs

TEST_F(HudTest, ListAndGridScrollsStayInTheirRange) {
  PanelTab tab;
  tab.SetListSize(0, 8);
  struct Case {
    int32_t position;
    int area;
    uint32_t expected;
  };
  const Case cases[] = {{10, 0, 5}, {8, 0, 0}, {4, 0, 4}, {-1, 0, 0}, {3, 1, 0}};
  for (const Case& c : cases) {
    tab.SetScroll(c.position, c.area);
    EXPECT_EQ(tab.GetScroll(c.area), c.expected) << c.position;
  }
  tab.SetListSize(1, 6);
  tab.SetScroll(5, 1);
  EXPECT_EQ(tab.GetScroll(1), 2u);
  tab.SetListSize(2, 2);
  tab.SetScroll(5, 2);
  EXPECT_EQ(tab.GetScroll(2), 0u);
  tab.SetListSize(2, 3);
  tab.SetScroll(5, 2);
  EXPECT_EQ(tab.GetScroll(2), 0u);
  tab.SetListSize(2, 7);
  tab.SetScroll(9, 2);
  EXPECT_EQ(tab.GetScroll(2), 4u);
}

TEST_F(HudTest, GridRowsStopAtSixteen) {
  PanelTab tab;
  tab.SetListSize(2, 40);
  EXPECT_EQ(tab.GridRows(), 16u);
  tab.SetScroll(100, 2);
  EXPECT_EQ(tab.GetScroll(2), 13u);
  tab.SetIcon(4, 0, 1, "x", nullptr);   // column outside the grid: ignored
  tab.SetIcon(0, 16, 1, "x", nullptr);  // row outside the grid: ignored
  EXPECT_EQ(tab.GetIcon(kAreaGrid, 0), 0xFFFFFFFFu);
  EXPECT_EQ(tab.GetIcon(kAreaFirstList, 0), 0x200003cu);
  EXPECT_EQ(tab.GetIcon(7, 0), 0xFFFFFFFFu);
}

class PanelSortTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    world_.emplace();
    // Build ids 101..104 with first costs 40, 10, 30, 20.
    const int32_t costs[4] = {40, 10, 30, 20};
    for (int i = 0; i < 4; ++i) {
      UnitTemplate* t = test::EntityWorld::Template("item" + std::to_string(i), "UnitNashorn", kCategoryUnit);
      t->buildActionId = 101 + i;
      t->buildCost.water = costs[i];
    }
  }
  void TearDown() override {
    world_.reset();
    HudTest::TearDown();
  }
  std::optional<test::EntityWorld> world_;
};

TEST_F(PanelSortTest, SortGridRepacksThreeToARowWithUnknownIdsLast) {
  PanelTab tab;
  const IconId ids[5] = {101, 999, 102, 103, 104};
  for (int k = 0; k < 5; ++k) tab.SetIcon(k % 4, k / 4, ids[k], std::to_string(ids[k]).c_str(), nullptr);
  tab.SortGrid(CompareTechItemsPlain);
  EXPECT_EQ(tab.GridRows(), 2u);
  // Cheapest first; the id without a template last; 3 to a row.
  EXPECT_EQ(tab.CellAt(0, 0).icon, 102u);
  EXPECT_EQ(tab.CellAt(1, 0).icon, 104u);
  EXPECT_EQ(tab.CellAt(2, 0).icon, 103u);
  EXPECT_EQ(tab.CellAt(3, 0).icon, 0xFFFFFFFFu);
  EXPECT_EQ(tab.CellAt(0, 1).icon, 101u);
  EXPECT_EQ(tab.CellAt(1, 1).icon, 999u);
  EXPECT_EQ(*tab.CellAt(1, 1).text, "999");
}

// The sort with keys looked up once puts every cell where the comparison's sort does.
TEST_F(PanelSortTest, SortingByTechOrderMatchesTheComparison) {
  PanelTab byCompare;
  PanelTab byKeys;
  const IconId ids[9] = {104, 999, 102, 101, 103, 0xFFFFFFFFu, 102, 998, 101};
  for (int k = 0; k < 9; ++k) {
    byCompare.SetIcon(k % 4, k / 4, ids[k], std::to_string(k).c_str(), nullptr);
    byKeys.SetIcon(k % 4, k / 4, ids[k], std::to_string(k).c_str(), nullptr);
  }
  byCompare.SortGrid(CompareTechItemsPlain);
  byKeys.SortGridByTechOrder(false);
  EXPECT_EQ(byKeys.GridRows(), byCompare.GridRows());
  for (int row = 0; row < kPanelTabRows; ++row) {
    for (int column = 0; column < kPanelTabColumns; ++column) {
      EXPECT_EQ(byKeys.CellAt(column, row).icon, byCompare.CellAt(column, row).icon) << column << "," << row;
      EXPECT_EQ(byKeys.CellAt(column, row).text, byCompare.CellAt(column, row).text) << column << "," << row;
    }
  }
}

TEST_F(PanelSortTest, SortGridKeepsAtMostFortyEightItemsAndNoStrayCells) {
  PanelTab tab;
  for (int k = 0; k < kPanelTabCells; ++k) tab.SetIcon(k % 4, k / 4, 101 + k % 4, nullptr, nullptr);
  tab.SortGrid(CompareTechItemsPlain);
  int items = 0;
  for (int row = 0; row < kPanelTabRows; ++row) {
    for (int column = 0; column < kPanelTabColumns; ++column) {
      if (tab.CellAt(column, row).icon != 0xFFFFFFFFu) ++items;
    }
    EXPECT_EQ(tab.CellAt(3, row).icon, 0xFFFFFFFFu) << row;
  }
  EXPECT_EQ(items, 48);
  EXPECT_EQ(tab.GridRows(), 16u);
}

// ---------------------------------------------------------------- the building panel

TEST_F(HudTest, AGridClickReportsTheReadingOrderIndexWithTheScroll) {
  ActionPanel panel(1);
  auto* tab = new PanelTab();
  for (int row = 0; row < 6; ++row) tab->SetIcon(0, row, 0x2000040u, "cell", nullptr);
  ASSERT_EQ(panel.AddTab(tab), 0);
  struct Click {
    int area = -1;
    int index = -1;
  } seen;
  panel.SetListCallback([](ActionPanel*, int, int area, int index, void* p) {
    auto* click = static_cast<Click*>(p);
    click->area = area;
    click->index = index;
  }, &seen);
  tab->SetScroll(2, 2);
  ASSERT_EQ(panel.SelectTab(0), 0);
  IconButton* rowOneColumnTwo = panel.GridButton(2 * kPanelTabRows + 1);
  ASSERT_NE(rowOneColumnTwo, nullptr);
  rowOneColumnTwo->click.Run(rowOneColumnTwo);
  EXPECT_EQ(seen.area, kAreaGrid);
  EXPECT_EQ(seen.index, 14);
  // The grid arrows: rows 6, scroll 2 of 3 possible.
  EXPECT_EQ(panel.Arrow(kArrowGridUp)->state, kIconStateNormal);
  EXPECT_EQ(panel.Arrow(kArrowGridDown)->state, kIconStateNormal);
  panel.ArrowClick(kArrowGridDown);
  EXPECT_EQ(tab->GetScroll(2), 3u);
  EXPECT_EQ(panel.Arrow(kArrowGridDown)->state, kIconStateUnusable);
  EXPECT_FALSE(panel.Arrow(kArrowGridDown)->IsHitTestable());
}

TEST_F(HudTest, ANinthTabIsRefusedWithoutAButton) {
  ActionPanel panel(1);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(panel.AddTab(new PanelTab()), i);
  const int children = panel.GetChildCount();
  auto ninth = std::make_unique<PanelTab>();
  EXPECT_EQ(panel.AddTab(ninth.get()), -1);
  EXPECT_EQ(panel.GetChildCount(), children);
  EXPECT_EQ(panel.SelectTab(8), -1);
  EXPECT_EQ(panel.TabButton(7)->Rect().x0, 87 + 35 * 7);
}

TEST_F(HudTest, QueueProgressShowsOnlyWhileTheListIsAtTheTop) {
  ActionPanel panel(1);
  auto* tab = new PanelTab();
  tab->SetListSize(0, 6);
  for (int i = 0; i < 6; ++i) tab->SetListItem(0, i, 0x2000040u, "item", nullptr);
  panel.AddTab(tab);
  panel.SelectTab(0);
  tab->SetScroll(2, 0);
  panel.SelectTab(0);
  panel.SetQueueProgress(0, 0.5f);
  EXPECT_EQ(tab->GetList(0).progress, 0.5f);
  EXPECT_EQ(panel.ListButton(0, 0)->progress, -1.0f);
  tab->SetScroll(0, 0);
  panel.SelectTab(0);
  EXPECT_EQ(panel.ListButton(0, 0)->progress, 0.5f);
  EXPECT_EQ(panel.ListButton(0, 1)->progress, -1.0f);
}

// ---------------------------------------------------------------- unit and service panels

TEST_F(HudTest, AUnitPanelWithoutFilledCellsIs195PixelsWide) {
  UnitPanel panel(0, WidgetRect{}, nullptr);
  EXPECT_EQ(panel.Rect().Width(), 256);
  EXPECT_EQ(panel.Rect().Height(), 296);
  EXPECT_EQ(panel.Rect().y1, 600 - 34);
  panel.AddTab(new PanelTab());
  panel.SelectTab(0);
  EXPECT_EQ(panel.Rect().Width(), 195);
  EXPECT_EQ(panel.Rect().x0, 2);
}

TEST_F(HudTest, AUnitPanelCentresItsStripOfFilledCells) {
  UnitPanel panel(0, WidgetRect{}, nullptr);
  auto* tab = new PanelTab();
  for (int c = 0; c < 4; ++c) tab->SetIcon(c, 0, 0x2000040u + static_cast<uint32_t>(c), "a", nullptr);
  for (int c = 0; c < 3; ++c) tab->SetIcon(c, 1, 0x2000050u + static_cast<uint32_t>(c), "s", nullptr);
  panel.AddTab(tab);
  panel.SelectTab(0);
  // Seven cells: n = 35 x 7 - 3 = 242, the panel 254 wide, the strip 6 pixels in.
  EXPECT_EQ(panel.Rect().Width(), 254);
  EXPECT_EQ(panel.GridButton(0)->Rect().x0, 6);
  EXPECT_EQ(panel.GridButton(5)->Rect().x0, 6 + 35 * 5);
  EXPECT_FALSE(panel.GridButton(7)->IsVisible());
  panel.SetQueueProgress(0, 0.5f);
  EXPECT_EQ(panel.ListButton(1, 0)->progress, 0.5f);
}

// An entity that only carries an id: the owner of a status-bar rectangle.
struct BarOwner : Entity {
  explicit BarOwner(EntityID id) { state->entityId = id; }
};

TEST_F(HudTest, AServicePanelWithoutItsTargetsBarStaysOutOfSight) {
  ServicePanel panel(1, {300, 300, 300, 300});
  panel.targetId = 5;
  auto* tab = new PanelTab();
  tab->SetIcon(0, 0, 0x2000045u, "repair", nullptr);
  panel.AddTab(tab);
  panel.SelectTab(0);
  const int32_t home = panel.Rect().y0;
  panel.Draw(nullptr);
  EXPECT_EQ(panel.Rect().y0, home + 16384);
  panel.Draw(nullptr);
  EXPECT_EQ(panel.Rect().y0, home + 16384);
  BarOwner other(7), target(5);
  ASSERT_NE(AddStatusBarRect(0, 0, 10, 10, kStatusBarBlock, &other), nullptr);
  ASSERT_NE(AddStatusBarRect(300, 200, 40, 10, kStatusBarBlock, &target), nullptr);
  panel.Draw(nullptr);
  EXPECT_EQ(panel.Rect().y0, 226);
  EXPECT_EQ((panel.Rect().x0 + panel.Rect().x1) / 2, 320);
}

TEST_F(HudTest, StatusBarRectanglesStopAt256) {
  for (int i = 0; i < kScreenMarkCapacity; ++i) ASSERT_NE(AddStatusBarRect(i, 0, 1, 1, kStatusBarBlock, nullptr), nullptr);
  EXPECT_EQ(AddStatusBarRect(999, 0, 1, 1, kStatusBarBlock, nullptr), nullptr);
  EXPECT_EQ(StatusBarRectCount(), 256);
  EXPECT_EQ(GetStatusBarRect(255)->x, 255);
}

// ---------------------------------------------------------------- game map

class GameMapTest : public HudTest {
 protected:
  // A world of n x n clusters of 512 units.
  std::unique_ptr<Grid> World(int clusters) {
    auto grid = std::make_unique<Grid>("", "", "");
    grid->set_bounds(0, clusters - 1, 0, clusters - 1);
    return grid;
  }
};

TEST_F(GameMapTest, ZoomStepsStayWithinTheirLimits) {
  auto wide = World(40);  // 20480 units
  GameMap map(wide.get());
  EXPECT_EQ(map.Zoom(), 20480);
  map.SetCenter(0, 0, 16000);
  map.SetZoom(1);
  EXPECT_EQ(map.Zoom(), 20000);
  map.SetZoom(1);
  EXPECT_EQ(map.Zoom(), 20000);
  map.SetCenter(0, 0, 1000);
  map.SetZoom(-1);
  EXPECT_EQ(map.Zoom(), 800);
  map.SetZoom(-1);
  EXPECT_EQ(map.Zoom(), 800);
  auto narrow = World(24);  // 12288 units
  GameMap small(narrow.get());
  small.SetCenter(0, 0, 16000);
  small.SetZoom(1);
  EXPECT_EQ(small.Zoom(), 12288);
}

TEST_F(GameMapTest, AMapWithoutAWorldKeepsAZoomOfAtLeastOne) {
  GameMap map(nullptr);
  map.SetZoom(1);
  EXPECT_GE(map.Zoom(), 1);
  float u = 0.0f;
  float v = 0.0f;
  map.WorldToMap(5.0f, 5.0f, u, v);
  EXPECT_TRUE(std::isfinite(u));
}

TEST_F(GameMapTest, TheMapIsCentredAndArrowsShowNearItsEdges) {
  auto wide = World(40);
  GameMap map(wide.get());
  EXPECT_EQ(map.Rect().Width(), 450);
  EXPECT_EQ(map.Rect().Height(), 482);
  EXPECT_EQ(map.Rect().x0, 400 - 225);
  EXPECT_EQ(GameMap::PanFlags(10, 10, 434), 9);
  EXPECT_EQ(GameMap::PanFlags(200, 420, 434), 4);
  EXPECT_EQ(GameMap::PanFlags(200, 200, 434), 0);
  EXPECT_EQ(GameMap::PanFlags(10, 440, 434), 0);
  float x = 0.0f;
  float z = 0.0f;
  map.MapToWorld(0.5f, 0.5f, x, z);
  EXPECT_EQ(static_cast<int32_t>(x), map.CenterX());
  EXPECT_EQ(static_cast<int32_t>(z), map.CenterZ());
}

// A right press or release only drags the map; a left press puts the camera over the clicked
// point and ends the follow camera at once: the flight behind the selection stops and there is
// no camera left to fly back to.
TEST_F(GameMapTest, ALeftPressPutsTheCameraThereAndEndsFollowingTheSelection) {
  auto wide = World(40);
  GameMap map(wide.get());
  const int32_t middle = 8 + map.Side() / 2;
  struct Case {
    int button, pressed;
    bool following;
  };
  for (const Case& c : {Case{1, 1, true}, Case{1, 0, true}, Case{0, 0, true}, Case{0, 1, false}}) {
    ResetCamera();
    CameraState& camera = GetCameraState();
    camera.followSelection = true;
    camera.followSaved = {true, 1.0f, 80.0f, 2.0f, 0.3f, 0.6f};
    camera.flight = {true, false, 5.0f, 60.0f, 6.0f, 0.1f, 0.2f};
    GetFrameState().SetCameraTarget(-300.0f, -400.0f, -1.0f);
    EXPECT_EQ(map.OnButton(c.button, c.pressed, middle, middle), 1);
    EXPECT_EQ(camera.followSelection, c.following) << c.button << " " << c.pressed;
    EXPECT_EQ(camera.followSaved.valid, c.following) << c.button << " " << c.pressed;
    EXPECT_EQ(camera.flight.active, c.following) << c.button << " " << c.pressed;
    if (c.following) continue;
    float x = 0.0f, z = 0.0f;
    map.MapToWorld(static_cast<float>(middle - 8) / static_cast<float>(map.Side()),
                   static_cast<float>(middle - 8) / static_cast<float>(map.Side()), x, z);
    EXPECT_FLOAT_EQ(GetFrameState().CameraX(), x);
    EXPECT_FLOAT_EQ(GetFrameState().CameraZ(), z);
  }
  map.OnButton(1, 0, 0, 0);
  ResetCamera();
}

// ---------------------------------------------------------------- edge unit lists and forecast

TEST_F(HudTest, WindDirectionsReadAsTheirCompassKeys) {
  EXPECT_STREQ(WindDirectionKey(0.0f), "wd_east");
  EXPECT_STREQ(WindDirectionKey(1.5707963f), "wd_north");
  EXPECT_STREQ(WindDirectionKey(6.1f), "wd_east");
  EXPECT_STREQ(WindDirectionKey(3.1415926f), "wd_west");
  int h = 0;
  int m = 0;
  ClockOfDay(-60.0f, 86400.0f, h, m);
  EXPECT_EQ(h, 23);
  EXPECT_EQ(m, 59);
}

// The goals window names each goal by the text of its key ("Hold the north isle", not
// "goal_hold"), a name the texts lack as it stands; its width is that of the longest text in the
// goals' font (longer than the heading and the mission and turn lines here) plus 28 pixels of
// margins, and nothing is logged as missing.
TEST_F(HudTest, TheGoalsWindowShowsTheTextsOfItsGoalKeys) {
  std::filesystem::create_directory(dir_.Path("logs"));
  ASSERT_EQ(LogManager().OpenInSlot(kLogText, "text.log"), kLogText);
  ASSERT_EQ(FontLoad(kFontSlotBold, "data\\layout\\fonts", "fixed", 5, 256), 0);
  Texts().Set("mis_goals", "Goals");
  Texts().Set("mi_mission", "Mission");
  Texts().Set("mi_turn", "Turn");
  Texts().Set("goal_hold", "Hold the north isle");
  GetGameState().missionName = "demo";
  struct Case {
    const char* name;
    const char* shown;
  };
  const Case cases[] = {
      {"goal_hold", "Hold the north isle"},               // the key's text
      {"Reach the south coast", "Reach the south coast"},  // no such key: the name itself
  };
  for (const Case& c : cases) {
    GetGoalList().Clear();
    GetGoalList().Add(c.name);
    MissionGoalsPanel panel;
    const int shownWidth = static_cast<int>(TextWidth(PlainFont(kFontSlotBold), c.shown));
    ASSERT_GT(shownWidth, static_cast<int>(TextWidth(PlainFont(0), "goal_hold"))) << c.name;
    EXPECT_EQ(panel.Rect().Width(), shownWidth + 28) << c.name;
    panel.Draw(nullptr);
  }
  GetGoalList().Clear();
  LogManager().FlushAll();
  EXPECT_EQ(dir_.Read("logs/text.log").find("Missing"), std::string::npos) << dir_.Read("logs/text.log");
}

// The goals window names the mission by its definition's "mission_name", a text key shown as its
// text ("Operation North Isle"); without one, by the mission's folder name. With no goals the
// mission line is the window's widest, and its width gives the line's text.
TEST_F(HudTest, TheGoalsWindowNamesTheMissionByItsDefinitionsName) {
  ASSERT_EQ(FontLoad(kFontSlotBold, "data\\layout\\fonts", "fixed", 5, 256), 0);
  Texts().Set("mis_goals", "Goals");
  Texts().Set("mi_mission", "Mission");
  Texts().Set("mi_turn", "Turn");
  Texts().Set("m_demo", "Operation North Isle");
  GetGameState().missionName = "demo";
  GetGoalList().Clear();
  struct Case {
    std::optional<std::string> definitionName;
    const char* line;
  };
  const Case cases[] = {
      {"m_demo", "Mission: Operation North Isle"},   // a text key
      {"Harbour raid", "Mission: Harbour raid"},     // a name as it stands
      {std::nullopt, "Mission: demo"},               // none: the folder's name
  };
  for (const Case& c : cases) {
    GetMissionDefinition().displayName = c.definitionName;
    MissionGoalsPanel panel;
    EXPECT_EQ(panel.Rect().Width(), static_cast<int>(TextWidth(PlainFont(0), c.line)) + 28) << c.line;
  }
  GetMissionDefinition() = MissionDefinition{};
}

class EdgeListTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    world_.emplace();
    test::EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
  }
  void TearDown() override {
    world_.reset();
    HudTest::TearDown();
  }
  std::optional<test::EntityWorld> world_;
};

TEST_F(EdgeListTest, TheTwentyFirstUnitReplacesTheFarthestOnlyWhenNotFarther) {
  EdgeUnitList list(0);
  std::vector<Entity*> units;
  for (int i = 0; i < 22; ++i) {
    Entity* unit = test::EntityWorld::Spawn("tank", 0, 100 + i, 100);
    ASSERT_NE(unit, nullptr);
    units.push_back(unit);
  }
  for (int i = 0; i < 20; ++i) list.Offer(units[static_cast<size_t>(i)], 1000.0f + static_cast<float>(i));
  EXPECT_EQ(list.Count(), 20);
  list.Offer(units[20], 1019.5f);  // nearer than the farthest (1019): no, farther
  list.Offer(units[20], 2000.0f);
  EXPECT_EQ(list.GetEntry(19).id, static_cast<int32_t>(units[19]->Id()));
  list.Offer(units[21], 1019.0f);  // as near as the farthest: replaces it
  EXPECT_EQ(list.GetEntry(19).id, static_cast<int32_t>(units[21]->Id()));
  // A unit at the full range has alpha 44.
  list.SetEntry(units[0], GetEdgeIconRange().squared, 0);
  EXPECT_EQ(list.GetEntry(0).button->alphaOverride, 44u << 24);
  list.Layout();
  EXPECT_EQ(list.GetEntry(0).distanceSquared, 1001.0f);
  EXPECT_EQ(list.GetEntry(0).button->Rect().x0, 32);
  EXPECT_EQ(list.GetEntry(list.PerLine()).button->Rect().x0, 0);
}

// The top strip lies over the map: a click where it has no button reaches the game (the window
// manager does not take it), a click on its button selects that button's unit.
TEST_F(EdgeListTest, AClickOffItsButtonsGoesOnToTheMap) {
  auto* list = new EdgeUnitList(3);
  Wm().AddWindow(list);
  Entity* unit = test::EntityWorld::Spawn("tank", 0, 100, 100);
  ASSERT_NE(unit, nullptr);
  list->SetEntry(unit, 1000.0f, 0);
  list->Layout();
  // The unit is the local player's own and can be selected: a click on its button selects it.
  unit->SetSelectable(true);
  GameStateStruct& game = GetGameState();
  game.localPlayer = 0;
  const WidgetRect button = list->GetEntry(0).button->ScreenRect();
  struct Case {
    const char* name;
    int x, y;
    int taken;
    Entity* selects;
  };
  const Case cases[] = {
      {"empty part of the strip", button.x1 + 100, 40, 0, nullptr},
      {"the unit's button", button.x0 + 8, button.y0 + 8, 1, unit},
  };
  for (const Case& c : cases) {
    ClearSelectionChain();
    MovePointer(c.x, c.y);
    EXPECT_EQ(Wm().WindowUnderPointer(), list) << c.name;
    EXPECT_FALSE(Wm().PointerOverWindow()) << c.name;
    const int down = Wm().DispatchButton(0, 1);
    const int up = Wm().DispatchButton(0, 0);
    EXPECT_EQ(down, c.taken) << c.name;
    EXPECT_EQ(up, c.taken) << c.name;
    EXPECT_EQ(Wm().DispatchButton(1, 1), c.taken) << c.name;
    EXPECT_EQ(game.selectionHead, c.selects) << c.name;
  }
  ClearSelectionChain();
}

// ---------------------------------------------------------------- chat

TEST_F(HudTest, ChatTextWrapsWordsWithTheirSeparators) {
  // Seven characters of the 14-pixel test face are 98 pixels.
  const auto lines = WrapChatText("aaaaaaa bbbbbbb ccccccc", 296.0f);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "aaaaaaa bbbbbbb ");
  EXPECT_EQ(lines[1], "ccccccc");
  const auto wide = WrapChatText("wwwwwwwwwwwwwwwwwwwwwwwwwwww   x", 100.0f);
  ASSERT_EQ(wide.size(), 2u);
  EXPECT_EQ(wide[0], "wwwwwwwwwwwwwwwwwwwwwwwwwwww");
  EXPECT_EQ(wide[1], "x");
  // A tab mark-up inside a word moves to a stop counted from the line's start: "a bbb" ends at
  // 70, so the tab goes to 96 and the line would end at 110, although the word alone (tab at 48,
  // 62 wide) and the line (28) add up to 90.
  const auto tabbed = WrapChatText("a bbb{ttc", 100.0f);
  ASSERT_EQ(tabbed.size(), 2u);
  EXPECT_EQ(tabbed[0], "a ");
  EXPECT_EQ(tabbed[1], "bbb{ttc");
}

TEST_F(HudTest, ASinglePlayerChatWindowHasNoRecipients) {
  ChatWindow window;
  EXPECT_EQ(window.Recipients()->GetCount(), 0);
  EXPECT_EQ(window.Rect().x0, 256);
  EXPECT_EQ(ChatWidth(), 800 - 256);
  window.RefreshRecipients();
  EXPECT_EQ(window.Recipients()->GetCount(), 0);
}

}  // namespace
}  // namespace kvz
