// The HUD's window operations: the game map made hidden, the compass shown, the forecast panel's
// toggle, and a new skin rebuilding or reloading the HUD windows that exist.
#include <optional>

#include "entities/entity.h"
#include "entities/entity_pass.h"
#include "entities/entity_state.h"
#include "entities/entity_world.h"
#include "game/game_state.h"
#include "ui/bottom_bar.h"
#include "ui/game_map.h"
#include "ui/hud_fixture.h"
#include "ui/hud_windows.h"
#include "ui/menu_callbacks.h"
#include "ui/quick_icons.h"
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

TEST_F(HudTest, ANewSkinRemakesTheBarKeepingItsTimerAndRemakesTheMapAndForecast) {
  CreateHudBarWindows();
  BottomBar* bar = GetHudPanels().bottomBar;
  ASSERT_NE(bar, nullptr);
  bar->Show(false);
  bar->GetTurnTimer()->Start(187);
  bar->GetTurnTimer()->SetActive(true);
  CreateGameMap();
  CreateCompass();
  ToggleForecastPanel(1);
  const int windows = Wm().WindowCount();

  SelectSkin("slate");

  EXPECT_STREQ(Wm().GetSkinDir(), "data\\layout\\skins\\slate");
  HudPanels& hud = GetHudPanels();
  ASSERT_NE(hud.bottomBar, nullptr);
  EXPECT_FALSE(hud.bottomBar->IsVisible());
  EXPECT_EQ(hud.bottomBar->GetTurnTimer()->GetRemaining(), 187);
  EXPECT_TRUE(hud.bottomBar->GetTurnTimer()->IsActive());
  ASSERT_NE(hud.forecastPanel, nullptr);
  EXPECT_TRUE(hud.forecastPanel->IsVisible());
  ASSERT_NE(hud.gameMap, nullptr);
  EXPECT_FALSE(hud.gameMap->IsVisible());
  ASSERT_NE(hud.compass, nullptr);
  EXPECT_TRUE(hud.compass->IsVisible());
  EXPECT_EQ(Wm().WindowCount(), windows);
}

TEST_F(HudTest, ANewSkinWithoutHudWindowsMakesNone) {
  SelectSkin("slate");
  EXPECT_EQ(Wm().WindowCount(), 0);
  const HudPanels& hud = GetHudPanels();
  EXPECT_EQ(hud.bottomBar, nullptr);
  EXPECT_EQ(hud.forecastPanel, nullptr);
  EXPECT_EQ(hud.gameMap, nullptr);
}

class QuickIconsTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    world_.emplace();
    test::EntityWorld::Template("factory", "BLightWeaponFactory", kCategoryBuilding);
    test::EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
    InstallInterfaceHooks();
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

}  // namespace
}  // namespace kvz
