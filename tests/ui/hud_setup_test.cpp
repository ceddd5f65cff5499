// The HUD's window operations: the game map made hidden, the compass shown, the forecast panel's
// toggle, a new skin rebuilding or reloading the HUD windows that exist, and the windows the
// game core opens, closes, moves and fills by kind through the interface.
#include <cstdio>
#include <optional>
#include <string>

#include "entities/entity.h"
#include "entities/entity_pass.h"
#include "entities/entity_state.h"
#include "entities/entity_world.h"
#include "game/commands.h"
#include "game/game_state.h"
#include "mission/mission_events.h"
#include "support/temp_dir.h"
#include "ui/bottom_bar.h"
#include "ui/chat_window.h"
#include "ui/game_map.h"
#include "ui/hud_setup.h"
#include "ui/hud_fixture.h"
#include "ui/hud_windows.h"
#include "ui/icon_button.h"
#include "ui/interface_services.h"
#include "ui/menu_callbacks.h"
#include "ui/message_list.h"
#include "ui/quick_icons.h"
#include "ui/tooltip.h"
#include "ui/unit_panel.h"
#include "ui/window_manager.h"

namespace kvz {
namespace {

using test::HudTest;

TEST_F(HudTest, TheGameMapIsMadeHiddenAndReplacesAnOpenOne) {
  CreateGameMap();
  GameMap* map = GetHudPanels().gameMap;
  ASSERT_NE(map, nullptr);
  EXPECT_FALSE(map->IsVisible());
  EXPECT_FALSE(IsGameMapWindowShown());
  EXPECT_EQ(Wm().WindowCount(), 1);
  CreateGameMap();
  ASSERT_NE(GetHudPanels().gameMap, nullptr);
  EXPECT_FALSE(GetHudPanels().gameMap->IsVisible());
  EXPECT_EQ(Wm().WindowCount(), 1);
  EXPECT_GE(Wm().IndexOf(GetHudPanels().gameMap), 0);
}

TEST_F(HudTest, TheCompassIsMadeShownAndReplacesAnOpenOne) {
  CreateCompass();
  ASSERT_NE(GetHudPanels().compass, nullptr);
  EXPECT_TRUE(GetHudPanels().compass->IsVisible());
  CreateCompass();
  EXPECT_EQ(Wm().WindowCount(), 1);
  EXPECT_TRUE(GetHudPanels().compass->IsVisible());
}

TEST_F(HudTest, TheForecastPanelTogglesOnANegativeArgumentAndFollowsAnyOther) {
  struct Step {
    int show;
    bool open;
  };
  // Open before each step -> open after it: negative toggles, positive opens, zero closes.
  const Step kSteps[] = {{-1, true}, {-1, false}, {0, false}, {1, true}, {1, true}, {0, false}, {-1, true}, {-5, false}};
  for (const Step& step : kSteps) {
    ToggleForecastPanel(step.show);
    const ForecastPanel* panel = GetHudPanels().forecastPanel;
    EXPECT_EQ(panel != nullptr, step.open) << step.show;
    EXPECT_EQ(Wm().WindowCount(), step.open ? 1 : 0) << step.show;
    if (panel != nullptr) {
      EXPECT_TRUE(panel->IsVisible());
    }
  }
}

// What the game's bottom bar holds: its command buttons and resource counters.
struct BarContents {
  int buttons = 0;
  int counters = 0;
};
BarContents Contents(const BottomBar* bar) {
  BarContents contents;
  for (int i = 0; i < bar->GetChildCount(); ++i) {
    if (dynamic_cast<const ResourceCounter*>(bar->GetChild(i)) != nullptr) {
      ++contents.counters;
    } else if (dynamic_cast<const IconButton*>(bar->GetChild(i)) != nullptr) {
      ++contents.buttons;
    }
  }
  return contents;
}

TEST_F(HudTest, ANewSkinRemakesTheGamesBarKeepingItsLookAndTimerAndRemakesTheMapAndForecast) {
  CreateBottomBar();
  BottomBar* bar = GetHudPanels().bottomBar;
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(Contents(bar).buttons, 9);
  ASSERT_EQ(Contents(bar).counters, 6);
  CreateGameMap();
  CreateCompass();
  ToggleForecastPanel(1);
  const int windows = Wm().WindowCount();

  // Shown and hidden, timer running or not: the new bar is the game's own with what the old one
  // showed.
  struct Case {
    bool visible;
    bool active;
    int32_t seconds;
  };
  const Case kCases[] = {{false, true, 187}, {true, false, 42}, {true, true, 5}};
  for (const Case& c : kCases) {
    BottomBar* old = GetHudPanels().bottomBar;
    old->Show(c.visible);
    old->GetTurnTimer()->Start(c.seconds);
    old->GetTurnTimer()->SetActive(c.active);

    SelectSkin("slate");

    EXPECT_STREQ(Wm().GetSkinDir(), "data\\layout\\skins\\slate");
    HudPanels& hud = GetHudPanels();
    ASSERT_NE(hud.bottomBar, nullptr);
    EXPECT_EQ(Contents(hud.bottomBar).buttons, 9) << c.seconds;
    EXPECT_EQ(Contents(hud.bottomBar).counters, 6) << c.seconds;
    EXPECT_EQ(hud.bottomBar->IsVisible(), c.visible) << c.seconds;
    EXPECT_EQ(hud.bottomBar->GetTurnTimer()->GetRemaining(), c.seconds);
    EXPECT_EQ(hud.bottomBar->GetTurnTimer()->IsActive(), c.active) << c.seconds;
    ASSERT_NE(hud.forecastPanel, nullptr);
    EXPECT_TRUE(hud.forecastPanel->IsVisible());
    ASSERT_NE(hud.gameMap, nullptr);
    EXPECT_FALSE(hud.gameMap->IsVisible());
    ASSERT_NE(hud.compass, nullptr);
    EXPECT_TRUE(hud.compass->IsVisible());
    EXPECT_EQ(Wm().WindowCount(), windows);
  }
}

TEST_F(HudTest, ANewSkinWithoutHudWindowsMakesNone) {
  SelectSkin("slate");
  EXPECT_EQ(Wm().WindowCount(), 0);
  const HudPanels& hud = GetHudPanels();
  EXPECT_EQ(hud.bottomBar, nullptr);
  EXPECT_EQ(hud.forecastPanel, nullptr);
  EXPECT_EQ(hud.gameMap, nullptr);
}

// What a mission's load asks of the program's interface: the game map (hidden, so Tab shows it)
// and the compass; the hidden chat window and the four edge lists, shown; the map at its whole-world
// zoom; the message lists emptied with their mission looks.
TEST_F(HudTest, TheMissionLoadsHudCallsMakeTheMapCompassChatEdgeListsAndListLooks) {
  InterfaceServices& ui = Interface();
  GameMessages().Add("left over from the last mission");
  ui.CreateMissionHud();
  HudPanels& hud = GetHudPanels();
  ASSERT_NE(hud.gameMap, nullptr);
  EXPECT_FALSE(hud.gameMap->IsVisible());
  ASSERT_NE(hud.compass, nullptr);
  EXPECT_TRUE(hud.compass->IsVisible());
  ui.CreateChatAndEdgeLists();
  // The lists show; the frame shows their buttons as it offers them units.
  for (EdgeUnitList* list : hud.edgeLists) {
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->IsVisible());
  }
  ASSERT_NE(hud.chatWindow, nullptr);
  EXPECT_FALSE(hud.chatWindow->IsVisible());
  EXPECT_EQ(Wm().WindowCount(), 2 + 4 + 1);

  const int32_t world = hud.gameMap->Zoom();
  hud.gameMap->SetCenter(0, 0, world + 5000);
  ui.SetGameMapZoom(kMapZoomWorld);
  EXPECT_EQ(hud.gameMap->Zoom(), world);

  ui.ResetMissionMessageLists();
  EXPECT_EQ(GameMessages().Line(0).text, nullptr);
  EXPECT_TRUE(GameMessages().shadow);
  EXPECT_EQ(NetMessages().centreWidth, kWidth);
  EXPECT_EQ(ChatMessages().x, 256);
  EXPECT_FALSE(AIStatusMessages().fading);

  // Tab's toggle finds the map the load made.
  ToggleGameMapWindow();
  EXPECT_TRUE(IsGameMapWindowShown());
}

TEST_F(HudTest, TheGameCoreOpensAndClosesTheHudWindowsByKind) {
  struct Case {
    HudWindow window;
    bool opens;
  };
  // The action panel comes from its entity's hooks and the pop-up dialog has no window here.
  const Case kCases[] = {{HudWindow::kBottomBar, true},       {HudWindow::kPointerIcon, true},
                         {HudWindow::kEventMessagePanel, true}, {HudWindow::kQuickIconsPanel, true},
                         {HudWindow::kAutoMoveDialog, true},    {HudWindow::kPathPointMenu, true},
                         {HudWindow::kActionPanel, false},      {HudWindow::kPopupDialog, false}};
  InterfaceServices& ui = Interface();
  for (const Case& c : kCases) {
    const int kind = static_cast<int>(c.window);
    ui.OpenHudWindow(c.window, HudRect{4, 400, 132, 500});
    EXPECT_EQ(ui.IsHudWindowOpen(c.window), c.opens) << kind;
    EXPECT_EQ(Wm().WindowCount(), c.opens ? 1 : 0) << kind;
    ui.OpenHudWindow(c.window, HudRect{4, 400, 132, 500});  // replaces the open one
    EXPECT_EQ(Wm().WindowCount(), c.opens ? 1 : 0) << kind;
    ui.CloseHudWindow(c.window);
    EXPECT_FALSE(ui.IsHudWindowOpen(c.window)) << kind;
    EXPECT_FALSE(ui.IsHudWindowVisible(c.window)) << kind;
    EXPECT_EQ(Wm().WindowCount(), 0) << kind;
  }
}

TEST_F(HudTest, TheNetworkStartsSetupChatWindowIsMadeHiddenAndReplacesAnOpenOne) {
  InterfaceServices& ui = Interface();
  ui.CreateSetupChatWindow();
  SetupChatWindow* first = GetHudPanels().setupChatWindow;
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->IsVisible());
  EXPECT_EQ(Wm().WindowCount(), 1);
  ui.CreateSetupChatWindow();  // a second network start
  ASSERT_NE(GetHudPanels().setupChatWindow, nullptr);
  EXPECT_EQ(Wm().WindowCount(), 1);
  ui.RefreshChatRecipients();  // the players' changes reach it
  CloseHudSlot(GetHudPanels().setupChatWindow);
  EXPECT_EQ(Wm().WindowCount(), 0);
}

TEST_F(HudTest, ThePathActionMenuIsAGridOfTheRectanglesCellsAndMovesWithItsSize) {
  InterfaceServices& ui = Interface();
  ui.OpenHudWindow(HudWindow::kPathPointMenu, HudRect{0, 0, 4, 3});
  int32_t width = 0;
  int32_t height = 0;
  ui.GetHudWindowSize(HudWindow::kPathPointMenu, width, height);
  EXPECT_EQ(width, 128);
  EXPECT_EQ(height, 96);
  ui.MoveHudWindow(HudWindow::kPathPointMenu, 300, 200);
  const WidgetRect& rect = GetHudPanels().pathPointGrid->Rect();
  EXPECT_EQ(rect.x0, 300);
  EXPECT_EQ(rect.y0, 200);
  EXPECT_EQ(rect.Width(), 128);
  EXPECT_EQ(rect.Height(), 96);
  ui.CloseHudWindow(HudWindow::kPathPointMenu);
  ui.GetHudWindowSize(HudWindow::kPathPointMenu, width, height);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
}

TEST_F(HudTest, ResourceCountersAreSetByKindThroughTheirCounterIcons) {
  InterfaceServices& ui = Interface();
  ui.SetResourceCounter(1, 50, false);  // no bar: nothing
  ui.OpenHudWindow(HudWindow::kBottomBar, HudRect{});
  for (int kind = 0; kind < kResourceCount; ++kind) ui.AddResourceCounter(kind, kResourceCounterIds[kind], "t", "h");
  ui.SetResourceCounter(1, 50, false);
  ui.SetResourceCounter(1, 20, true);
  BottomBar* bar = GetHudPanels().bottomBar;
  const ResourceCounter* kindOne = nullptr;
  for (int i = 0; i < bar->GetChildCount(); ++i) {
    const auto* counter = dynamic_cast<const ResourceCounter*>(bar->GetChild(i));
    if (counter != nullptr && counter->Icon() == 0x1000004u) kindOne = counter;
  }
  ASSERT_NE(kindOne, nullptr);
  EXPECT_EQ(kindOne->ShownValue(), 20u);
  EXPECT_EQ(kindOne->ColorState(), kCounterRed);
  EXPECT_STREQ(kindOne->Tooltip(), "t");
  ui.ClearResourceCounterTrend(1);
  EXPECT_EQ(kindOne->ColorState(), kCounterWhite);
  ui.SetResourceCounter(kResourceCount, 7, false);  // no such kind: nothing
  ui.SetResourceCounter(-1, 7, false);
}

int g_commandRuns = 0;
int32_t g_menuIcon = 0;

TEST_F(HudTest, BottomBarButtonsCarryTheirCommandIdsAndTextsAndRunTheirCommands) {
  g_commandRuns = 0;
  InterfaceServices& ui = Interface();
  ui.AddBottomBarButton(0, 4, "t", "h", [] { return ++g_commandRuns; });  // no bar: nothing
  ui.OpenHudWindow(HudWindow::kBottomBar, HudRect{});
  BottomBar* bar = GetHudPanels().bottomBar;
  const int before = bar->GetChildCount();
  ui.AddBottomBarButton(0, 4, "tip", "help", [] { return ++g_commandRuns; });
  ui.AddBottomBarButton(3, 5, "t", "h", [] { return ++g_commandRuns; });  // no such group: dropped
  ui.AddBottomBarButton(1, 6, nullptr, nullptr, nullptr);
  ASSERT_EQ(bar->GetChildCount(), before + 2);
  auto* button = dynamic_cast<IconButton*>(bar->GetChild(before));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->Icon(), 4u);
  EXPECT_STREQ(button->Tooltip(), "tip");
  button->OnButton(0, 1, 0, 0);
  EXPECT_EQ(g_commandRuns, 1);
  // A button without a command does nothing when pressed.
  bar->GetChild(before + 1)->OnButton(0, 1, 0, 0);
  EXPECT_EQ(g_commandRuns, 1);
}

TEST_F(HudTest, PathMenuButtonsSitInTheirCellsShowTheirStateAndMayCloseTheMenu) {
  g_menuIcon = 0;
  InterfaceServices& ui = Interface();
  const auto command = [](int32_t icon) {
    g_menuIcon = icon;
    Interface().CloseHudWindow(HudWindow::kPathPointMenu);
  };
  ui.AddIconGridButton("icons1", 0x20000bd, 0, 1, "t", false, command);  // no menu: nothing
  ui.OpenHudWindow(HudWindow::kPathPointMenu, HudRect{0, 0, 4, 3});
  ui.AddIconGridButton("icons1", 0x20000bd, 0, 1, "before", false, command);
  ui.AddIconGridButton("icons4", 0x20000c2, 2, 0, "load", true, command);
  IconGrid* grid = GetHudPanels().pathPointGrid;
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->GetChildCount(), 2);
  auto* before = dynamic_cast<IconButton*>(grid->GetChild(0));
  auto* load = dynamic_cast<IconButton*>(grid->GetChild(1));
  ASSERT_NE(before, nullptr);
  ASSERT_NE(load, nullptr);
  EXPECT_EQ(before->Rect().x0, 0);
  EXPECT_EQ(before->Rect().y0, 33);
  EXPECT_EQ(load->Rect().x0, 66);
  EXPECT_EQ(load->Rect().y0, 0);
  EXPECT_EQ(load->Icon(), 0x20000c2u);
  EXPECT_STREQ(load->Tooltip(), "load");
  EXPECT_FALSE(before->IsPressed());
  EXPECT_TRUE(load->IsPressed());
  // The command gets its icon id and closes the menu, deleting the button it runs from.
  load->OnButton(0, 1, 0, 0);
  EXPECT_EQ(g_menuIcon, 0x20000c2);
  EXPECT_EQ(GetHudPanels().pathPointGrid, nullptr);
}

int g_expired = 0;

TEST_F(HudTest, TheTurnTimersExpiryCallIsKeptForEveryBarOpenedLater) {
  g_expired = 0;
  InterfaceServices& ui = Interface();
  ui.SetTurnTimerExpiry([] { ++g_expired; });
  for (int round = 1; round <= 2; ++round) {
    ui.OpenHudWindow(HudWindow::kBottomBar, HudRect{});
    TurnTimer* timer = GetHudPanels().bottomBar->GetTurnTimer();
    timer->Start(0);
    timer->Update();
    EXPECT_EQ(g_expired, round);
  }
  ui.SetTurnTimerExpiry(nullptr);
}

class QuickIconsTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    world_.emplace();
    test::EntityWorld::Template("factory", "BLightWeaponFactory", kCategoryBuilding);
    test::EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
    ConnectHudViews();
  }
  void TearDown() override {
    if (QuickIconsPanel* panel = GetHudPanels().quickIconsPanel) {
      GetHudPanels().quickIconsPanel = nullptr;
      CloseHudWindow(panel);
    }
    world_.reset();
    HudTest::TearDown();
  }
  std::optional<test::EntityWorld> world_;
};

TEST_F(QuickIconsTest, TheLocalPlayersVisibleFactoriesAreListedAndADeletedOneRefreshesTheList) {
  Entity* first = test::EntityWorld::Spawn("factory", 0, 100, 100);
  Entity* second = test::EntityWorld::Spawn("factory", 0, 300, 100);
  Entity* hidden = test::EntityWorld::Spawn("factory", 0, 500, 100);
  ASSERT_NE(test::EntityWorld::Spawn("factory", 1, 700, 100), nullptr);
  ASSERT_NE(test::EntityWorld::Spawn("tank", 0, 900, 100), nullptr);
  ASSERT_TRUE(first != nullptr && second != nullptr && hidden != nullptr);
  hidden->state->flags |= 1u;
  auto* panel = new QuickIconsPanel({0, 0, 400, 200});
  GetHudPanels().quickIconsPanel = panel;
  Wm().AddWindow(panel);
  ASSERT_EQ(panel->Count(), 2);
  EXPECT_TRUE((panel->Building(0) == first && panel->Building(1) == second) ||
              (panel->Building(0) == second && panel->Building(1) == first));
  EXPECT_EQ(panel->Building(2), nullptr);

  // As the entity pass deletes a dead entity: out of its owner's list, then the object.
  RemoveEntityFromPlayer(first);
  DestroyEntityObject(first);
  ASSERT_EQ(panel->Count(), 1);
  EXPECT_EQ(panel->Building(0), second);
}

// A queued item's tooltip ends with the build bars' cost and time lines: the time left when it is
// given, else the template's whole build time.
TEST_F(QuickIconsTest, AnItemsTooltipEndsWithTheCostAndTimeLinesOfTheBuildBars) {
  UnitTemplate* tank = FindUnitTemplate("tank", false);
  ASSERT_NE(tank, nullptr);
  tank->buildCost.water = 200;
  tank->buildCost.energy = 150;
  tank->buildCost.steel = 1000;
  tank->buildCost.highSteel = 10;
  tank->buildCost.Set(125, kCategoryUnit);
  const struct {
    float secondsLeft;
    const char* lines;
  } cases[] = {
      {59.9f, "\n  {g}{q20}{p}: 150{t}{g}{q19}{p}: 200\n  {g}{q17}{p}: 1000{t}{g}{q18}{p}: 10\n  {g}{q22}{p}: 0:59"},
      {-1.0f, "\n  {g}{q20}{p}: 150{t}{g}{q19}{p}: 200\n  {g}{q17}{p}: 1000{t}{g}{q18}{p}: 10\n  {g}{q22}{p}: 2:05"},
  };
  for (const auto& c : cases) {
    std::string text, help;
    QuickIconsItemTooltip(tank, text, help, c.secondsLeft);
    const std::string lines = c.lines;
    ASSERT_GE(text.size(), lines.size()) << text;
    EXPECT_EQ(text.substr(text.size() - lines.size()), lines) << text;
    std::string shared;
    AppendCostAndTimeLines(tank->buildCost, c.secondsLeft, shared);
    EXPECT_EQ(shared, lines + "\n");
  }
}

// Mission events that hear the presses of action 1 and of the dogster's 0x2000041, each
// opening a button of its own (0x11 and 0x12), in the order the presses come.
void LoadPressEvents(const test::TempDir& dir) {
  dir.Write("m/events",
            "event { activation_conds { button_pressed 0x1; } activate_button 0x11; }\n"
            "event { activation_conds { button_pressed 0x2000041; } activate_button 0x12; }\n");
  ASSERT_EQ(LoadEvents("m"), 0);
  GetMissionEvents().SetEnabled(true);
  GetGameLists().allowedCommands.clear();
}

TEST_F(QuickIconsTest, ASelectedUnitsPanelShowsItsInfoIconsAndCargoAndReportsClicksToTheUnitById) {
  test::EntityWorld::Template("dogster", "UnitDogster", kCategoryUnit)->cargoSpace = 100;
  UnitTemplate* tank = FindUnitTemplate("tank", false);
  ASSERT_NE(tank, nullptr);
  tank->cargoVolume = 30;
  tank->buildActionId = 0x2000101;
  Entity* dogster = test::EntityWorld::Spawn("dogster", 0, 100, 100);
  Entity* carried = test::EntityWorld::Spawn("tank", 0, 100, 100);
  ASSERT_TRUE(dogster != nullptr && carried != nullptr);
  ASSERT_EQ(dogster->AddCargo(carried->Id()), 1);
  dogster->state->maxHealth = 100;
  dogster->state->health = 70;
  dogster->ClearActionLists();
  dogster->AddCommandAction(0x2000040);
  dogster->AddCommandAction(0x2000041);
  dogster->AddSpecialAction(0x2000049);
  // A kept tab the one-tab panel does not have (a save can hold any): the panel shows its tab.
  dogster->state->lastTab = 5;
  test::TempDir dir;
  test::ScopedChdir cd(dir.path());
  GetGameState().firstFrameDone = true;
  LoadPressEvents(dir);
  const std::vector<int32_t>& opened = GetGameLists().allowedCommands;
  GetGameState().selectionHead = dogster;
  dogster->OpenActionPanel();

  auto* panel = dynamic_cast<UnitPanel*>(GetHudPanels().actionPanel);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->owner, dogster);
  EXPECT_EQ(panel->InfoValue(0), 70);
  EXPECT_EQ(panel->InfoValue(1), 100);
  ASSERT_EQ(panel->TabCount(), 1);
  EXPECT_EQ(panel->CurrentTab(), 0);
  const PanelTab* tab = panel->GetTab(0);
  EXPECT_EQ(tab->GetIcon(kAreaGrid, 1), 0x2000041u);
  EXPECT_EQ(tab->GetIcon(kAreaGrid, 4), 0x2000049u);  // the special actions' row
  ASSERT_EQ(tab->GetList(1).Size(), 1u);
  EXPECT_EQ(tab->GetIcon(kAreaSecondList, 0), 0x2000101u);
  EXPECT_TRUE(tab->GetList(1).items[0].text.has_value());

  // A click on the strip's second cell: the panel reports the cell, the unit its action.
  panel->GridClick(1);
  EXPECT_EQ(opened, (std::vector<int32_t>{0x11, 0x12}));

  // A second panel replaces the first; once its unit is gone a click reaches nobody.
  dogster->OpenActionPanel();
  auto* second = dynamic_cast<UnitPanel*>(GetHudPanels().actionPanel);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Wm().WindowCount(), 1);
  GetGameState().selectionHead = nullptr;
  second->owner = nullptr;
  RemoveEntityFromPlayer(dogster);
  DestroyEntityObject(dogster);
  LoadPressEvents(dir);
  second->GridClick(1);
  EXPECT_EQ(opened, std::vector<int32_t>{0x11});
  GetMissionEvents().Clear();
  GetMissionEvents().SetEnabled(false);
  GetGameLists().allowedCommands.clear();
  GetGameState().firstFrameDone = false;
  CloseHudSlot(GetHudPanels().actionPanel);
}

TEST_F(QuickIconsTest, AnEntitysHintWindowComesToTheFront) {
  Entity* entity = test::EntityWorld::Spawn("tank", 0, 100, 100);
  auto* hint = new Widget(WidgetRect{0, 0, 10, 10});
  auto* other = new Widget(WidgetRect{0, 0, 10, 10});
  Wm().AddWindow(hint);
  Wm().AddWindow(other);
  Wm().SendToBack(hint);
  ASSERT_NE(Wm().IndexOf(hint), 0);
  Interface().BringEntityHintToFront(entity);  // no hint window: nothing
  Interface().BringEntityHintToFront(nullptr);
  entity->hintWindow = hint;
  Interface().BringEntityHintToFront(entity);
  EXPECT_EQ(Wm().IndexOf(hint), 0);
  entity->hintWindow = nullptr;
}

// The interface opens an entity's hint as a window in front of the others and takes it away
// again when the entity hides it.
TEST_F(QuickIconsTest, AnEntitysHintOpensInFrontAndGoesWhenHidden) {
  ASSERT_TRUE(WindowManagerExists());
  Entity* entity = test::EntityWorld::Spawn("tank", 0, 100, 100);
  Wm().AddWindow(new Widget(WidgetRect{0, 0, 10, 10}));
  const int before = Wm().WindowCount();
  Widget* hint = entity->ShowHint();
  ASSERT_NE(hint, nullptr);
  EXPECT_NE(dynamic_cast<HelpPopup*>(hint), nullptr);
  EXPECT_EQ(entity->hintWindow, hint);
  EXPECT_EQ(Wm().IndexOf(hint), 0);
  EXPECT_EQ(Wm().WindowCount(), before + 1);
  EXPECT_EQ(entity->ShowHint(), hint);  // one hint at a time
  entity->HideHint();
  EXPECT_EQ(entity->hintWindow, nullptr);
  EXPECT_EQ(Wm().WindowCount(), before);
}

// Entities outlive the window manager at exit, and a program has none until it is first used:
// without one an entity's hint opens nothing, removing one does nothing and the cursor slot is the
// default. The check runs in a process of its own, where no window manager has been made.
TEST(EntityWindowsDeathTest, WithoutAWindowManagerTheEntitiesWindowsAreNothing) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        int notAWindow = 0;
        const bool noneBefore = !WindowManagerExists();
        Interface().RemoveEntityWindow(reinterpret_cast<Widget*>(&notAWindow));
        const bool nothing = Interface().OpenEntityHint(nullptr, "hint") == nullptr && Interface().GetCursorType() == 0;
        std::fprintf(stderr, "%s %s %s\n", noneBefore ? "none" : "made", nothing ? "nothing" : "something",
                     WindowManagerExists() ? "made" : "none");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "none nothing none");
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
}  // namespace kvz
