// The buildings' panel view over the HUD's ActionPanel: a building's panel lands in the HUD slot
// with its tab, cells and buttons, and the panel's own buttons reach the building's callbacks,
// also when a click rebuilds the panel under the button.
#include <memory>
#include <optional>

#include "buildings/building_base.h"
#include "entities/entity_state.h"
#include "entities/entity_world.h"
#include "entities/unit_template.h"
#include "game/edge_lists.h"
#include "game/game_state.h"
#include "ui/action_panel.h"
#include "ui/building_panel_view.h"
#include "ui/game_input.h"
#include "ui/hud_setup.h"
#include "ui/hud_fixture.h"
#include "ui/window_manager.h"

namespace kvz {
namespace {

class BuildingPanelViewTest : public test::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    world_.emplace();
    previous_ = InstallBuildingPanelView(&HudBuildingPanelView());
    tank_ = test::EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
    tank_->buildActionId = 0x2000300;
    UnitTemplate* plant = test::EntityWorld::Template("plant", "BPowerPlant", kCategoryBuilding);
    plant->producedUnits = {tank_};
    plant->buildActionId = 0x2000301;
    plant->flags |= kTemplateTubesNet;
  }
  void TearDown() override {
    HudBuildingPanelView().Close();
    InstallBuildingPanelView(previous_);
    world_.reset();
    HudTest::TearDown();
  }
  BuildingBase* Plant() { return dynamic_cast<BuildingBase*>(test::EntityWorld::Spawn("plant", 0, 100, 100)); }

  std::optional<test::EntityWorld> world_;
  BuildingPanelView* previous_ = nullptr;
  UnitTemplate* tank_ = nullptr;
};

TEST_F(BuildingPanelViewTest, ABuildingsPanelShowsItsTabCellsAndButtonsInTheHudSlot) {
  BuildingBase* b = Plant();
  ASSERT_NE(b, nullptr);
  b->OpenActionPanel();
  ActionPanel* panel = GetHudPanels().actionPanel;
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel, OpenBuildingActionPanel());
  EXPECT_EQ(panel->owner, b);
  EXPECT_GE(Wm().IndexOf(panel), 0);
  EXPECT_TRUE(HudBuildingPanelView().IsShowing(b));
  ASSERT_EQ(panel->TabCount(), 1);
  EXPECT_EQ(panel->CurrentTab(), 0);
  EXPECT_EQ(panel->GetTab(0)->CellAt(0, 0).icon, tank_->buildActionId);
  // The current tab's cells are on the grid's buttons, the demolish action on button 3.
  EXPECT_EQ(panel->GridButton(0)->Icon(), tank_->buildActionId);
  EXPECT_EQ(panel->ActionButton(3)->Icon(), 0x2000074u);
  EXPECT_EQ(panel->ActionButton(1)->Icon(), 0x2000075u);

  // The panel's demolish button reaches the building.
  GetGameState().frameFlags = 0;
  IconButton* demolish = panel->ActionButton(3);
  demolish->click.Run(demolish);
  EXPECT_TRUE(b->demolishConfirmation);
  EXPECT_NE(GetGameState().frameFlags & kFrameFlagRefreshSelection, 0u);

  HudBuildingPanelView().Close();
  EXPECT_EQ(GetHudPanels().actionPanel, nullptr);
  EXPECT_LT(Wm().IndexOf(panel), 0);
}

TEST_F(BuildingPanelViewTest, AUnitTabClickRebuildsThePanelWithoutDeletingTheClickedOneUnderIt) {
  BuildingBase* b = Plant();
  b->OpenActionPanel();
  ActionPanel* first = GetHudPanels().actionPanel;
  ASSERT_NE(first, nullptr);
  IconButton* cell = first->GridButton(0);
  cell->click.Run(cell);
  ActionPanel* second = GetHudPanels().actionPanel;
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->owner, b);
  EXPECT_LT(Wm().IndexOf(first), 0);
  EXPECT_GE(Wm().IndexOf(second), 0);
  // Opening the panel once more deletes the retired one (the sanitizer build checks the memory).
  b->OpenActionPanel();
  EXPECT_EQ(GetHudPanels().actionPanel->owner, b);
}

TEST_F(BuildingPanelViewTest, APanelWhoseBuildingIsNoLongerKnownCallsNothingBack) {
  BuildingBase* b = Plant();
  b->OpenActionPanel();
  ActionPanel* panel = GetHudPanels().actionPanel;
  panel->ownerId = -1;
  IconButton* demolish = panel->ActionButton(3);
  demolish->click.Run(demolish);
  EXPECT_FALSE(b->demolishConfirmation);
}

// The keys help opened over a building's panel stays in front of it when the frame brings the
// HUD's panels forward (which it does every frame, the help popups after them).
TEST_F(BuildingPanelViewTest, TheKeysHelpStaysInFrontOfABuildingsPanelTheFrameBringsForward) {
  constexpr int kCodeH = 35;
  BuildingBase* b = Plant();
  ASSERT_NE(b, nullptr);
  b->OpenActionPanel();
  ActionPanel* panel = GetHudPanels().actionPanel;
  ASSERT_NE(panel, nullptr);
  GetGameState().appMode = AppMode::Mission;
  GameInput input;
  input.OnKey(kCodeH, 1);
  input.OnKey(kCodeH, 0);
  Widget* help = GetHudPanels().keysHelpWindow;
  ASSERT_NE(help, nullptr);
  FillEdgeUnitLists();
  EXPECT_EQ(Wm().IndexOf(help), 0);  // in front of everything, the panel too
  EXPECT_GT(Wm().IndexOf(panel), 0);
  CloseHudSlot(GetHudPanels().keysHelpWindow);
}

}  // namespace
}  // namespace kvz
