// The economy headquarters' build menu: the group tabs with the types the items net has
// available at their fixed cells, the creator setting's "+" and "-", and the placement of a
// building from the menu (a construction site asking for drones at the type's researched level,
// or the refusal's texts and voice).
#include <string>
#include <vector>

#include "base/text_database.h"
#include "buildings/b_hq_economy_mode.h"
#include "economy/economy_world.h"
#include "economy/items_net.h"
#include "entities/action_buffer.h"
#include "world/building_placement.h"
#include "support/null_services.h"
#include "support/recording_panel.h"

namespace kvz::test {
namespace {

class MenuSound : public TableSound {
 public:
  int PlayEffect(const char* file, const SampleParams*, const char*, const SoundPosition*) override {
    played.emplace_back(file);
    return 0;
  }
  std::vector<std::string> played;
};

class MenuUi : public NullUi {
 public:
  void AddListMessage(MessageListId list, const char* text, bool) override {
    if (list == MessageListId::kGame) lines.emplace_back(text);
  }
  std::vector<std::string> lines;
};

constexpr PanelIconId kPlantAction = 0x3001;
constexpr PanelIconId kWorksAction = 0x3002;

class BuildMenuTest : public EconomyTest {
 protected:
  void SetUp() override {
    EconomyTest::SetUp();
    FlatTerrain();
    InstallSound(&sound_);
    InstallUi(&ui_);
    site_->buildActionId = static_cast<int32_t>(kPlantAction);
    site_->createUnitSet = {"plant"};
    // Two upgrade levels of the power plant can be researched.
    site_->upgradeResearchCost[0] = TimeCost{0, 0, 0, 0, 0, 10};
    site_->upgradeResearchCost[1] = TimeCost{0, 0, 0, 0, 0, 10};
    // The steel works must be researched before it can be built.
    consumer_->buildActionId = static_cast<int32_t>(kWorksAction);
    consumer_->buildCost.time = 10;
    consumer_->unitResearchCost = TimeCost{0, 0, 0, 0, 0, 10};
    consumer_->researchUnitSet = {"works_tech"};
    for (const char* key : {"msg_buildcreators", "msg_freecreators", "msg_numcreators", "war_noaldinium", "war_noiron",
                            "war_obstacle", "war_buildnear", "war_nowatnear", "war_notgoodland", "msg_no_creator"}) {
      Texts().Set(key, std::string("<") + key + ">");
    }
    hq_ = Spawn<BHQEconomyMode>("hq", 0, 300, 300);
    Load();
  }
  void TearDown() override {
    InstallUi(nullptr);
    EconomyTest::TearDown();
    ResetTexts();
  }

  // Chooses a type in the menu and clicks the map at (x, z).
  void Place(PanelIconId action, float x, float z) {
    hq_->OnBuildingTabCommand(static_cast<int32_t>(action), 0, 0);
    GameStateStruct& game = GetGameState();
    game.pointerOnTerrain = true;
    game.pickPosition[0] = x;
    game.pickPosition[1] = 60.0f;
    game.pickPosition[2] = z;
    hq_->ExecuteCommandOnTarget(nullptr);
  }
  // The buildings of a template that player 0 owns.
  static std::vector<BuildingBase*> Buildings(const char* name) {
    std::vector<BuildingBase*> out;
    for (Entity* e = GetGameState().Player(0)->entityList; e != nullptr; e = e->nextOfOwner) {
      if (e->unitTemplate != nullptr && e->unitTemplate->name == name) out.push_back(dynamic_cast<BuildingBase*>(e));
    }
    return out;
  }

  MenuSound sound_;
  MenuUi ui_;
  BHQEconomyMode* hq_ = nullptr;
};

TEST_F(BuildMenuTest, GroupTabsShowTheAvailableTypesAtTheirCells) {
  ScopedRecordingPanel view;
  RecordingPanel& panel = view.panel;
  hq_->OpenActionPanel();
  ASSERT_TRUE(panel.IsShowing(hq_));
  ASSERT_EQ(panel.TabCount(), 3);
  EXPECT_EQ(panel.GetTabIcon(0), 0x2000064u);
  EXPECT_EQ(panel.GetTabIcon(1), 0x2000066u);
  EXPECT_EQ(panel.GetTabIcon(2), 0x2000068u);
  // Only the tube button.
  EXPECT_EQ(panel.ActionIcons(), (std::array<PanelIconId, kPanelActionButtons>{kPanelNoIcon, 0x2000075, kPanelNoIcon,
                                                                              kPanelNoIcon}));
  // The power plant at row 2, column 0 of the first group; the steel works (row 1, column 0)
  // waits for its research.
  EXPECT_EQ(panel.Cell(0, 0, 2).icon, kPlantAction);
  EXPECT_NE(panel.Cell(0, 0, 1).icon, kWorksAction);
  ItemsNetOf(0)->set_done_by_template(consumer_, kItemResearch, 1);
  hq_->OpenActionPanel();
  EXPECT_EQ(panel.Cell(0, 0, 1).icon, kWorksAction);
  // The creator list: no drone registered yet, so the setting stands for all ('*').
  for (int tab = 0; tab < 3; ++tab) {
    ASSERT_EQ(panel.List(tab, kPanelFirstList).Size(), 3u);
    EXPECT_EQ(panel.Item(tab, kPanelFirstList, 0).text, "<msg_buildcreators>");
    EXPECT_EQ(panel.Item(tab, kPanelFirstList, 0).value, -1);
    EXPECT_EQ(panel.Item(tab, kPanelFirstList, 0).mark, '*');
    EXPECT_EQ(panel.Item(tab, kPanelFirstList, 1).mark, '-');
    EXPECT_EQ(panel.Item(tab, kPanelFirstList, 2).value, 0);
  }
}

TEST_F(BuildMenuTest, PlusAndMinusChangeTheCreatorSetting) {
  ScopedRecordingPanel view;
  RecordingPanel& panel = view.panel;
  // (registered drones, setting before, command: 0 "+" or 1 "-", setting after); a setting above
  // the registered count is "*".
  const struct {
    int32_t registered;
    int32_t before;
    int index;
    int32_t after;
  } cases[] = {
      {3, 1, 0, 2}, {3, 3, 0, 4},  // up to "*"
      {3, 4, 0, 4},                // "+" at "*" does nothing
      {3, 4, 1, 3},                // "-" at "*" gives the registered count
      {3, 2, 1, 1}, {3, 1, 1, 1},  // never below 1
      {0, 5, 1, 1},                // "*" with no drone registered comes down to 1, not 0
  };
  for (const auto& c : cases) {
    hq_->registeredCreators = c.registered;
    hq_->creatorsPerBuilding = c.before;
    hq_->OpenActionPanel();
    // A click on the creator list (the panel is rebuilt afterwards).
    ASSERT_TRUE(panel.ClickList(panel.CurrentTab(), kPanelAreaFirstList, c.index));
    EXPECT_EQ(hq_->creatorsPerBuilding, c.after) << c.registered << " " << c.before << " " << c.index;
    const PanelTab::Item& item = panel.Item(panel.CurrentTab(), kPanelFirstList, 0);
    EXPECT_EQ(item.mark == '*', c.after > c.registered) << c.before;
    EXPECT_EQ(item.value, c.after > c.registered ? -1 : c.after);
  }
  // Without the panel shown nothing changes.
  panel.Close();
  hq_->registeredCreators = 3;
  hq_->creatorsPerBuilding = 2;
  hq_->OnBuildingTabCommand(0, 1, 0);
  EXPECT_EQ(hq_->creatorsPerBuilding, 2);
}

TEST_F(BuildMenuTest, APlacedBuildingIsASiteAskingForDronesAtItsResearchedLevel) {
  ItemsNetOf(0)->set_done_by_template(site_, kItemUpgrade1, 1);
  ItemsNetOf(0)->set_done_by_template(site_, kItemUpgrade2, 1);
  // "*": more than the registered drones.
  hq_->registeredCreators = 0;
  hq_->creatorsPerBuilding = 1;
  hq_->OnBuildingTabCommand(static_cast<int32_t>(kPlantAction), 0, 0);
  GameStateStruct& game = GetGameState();
  EXPECT_EQ(hq_->commandMode, 12);
  EXPECT_EQ(game.placementMode, 1);
  EXPECT_EQ(game.placementTemplate, site_);
  EXPECT_EQ(game.placementWidth, 48);
  EXPECT_EQ(game.placementDepth, 32);
  Place(kPlantAction, 100.0f, 100.0f);
  const std::vector<BuildingBase*> plants = Buildings("plant");
  ASSERT_EQ(plants.size(), 1u);
  BuildingBase* plant = plants.front();
  EXPECT_NE(plant->State(), kBuildingFinished);
  EXPECT_EQ(plant->state->upgradeLevel, 2);
  EXPECT_EQ(hq_->GetRequestedCreators(plant->Id()), kAllCreators);
  EXPECT_EQ(game.placementMode, 0);
  EXPECT_EQ(hq_->commandMode, 0);
  EXPECT_EQ(sound_.played, (std::vector<std::string>{"build_01_drop.wav"}));
  // The site's cells from the even grid unit under the point, the building centred in them.
  const PlacementSite site = GetPlacementSite(100.0f, 100.0f, 48, 32, 0);
  EXPECT_EQ(plant->state->position[0], site.x);
  EXPECT_EQ(plant->state->position[2], site.z);
  // A setting the registered drones cover is asked for as it stands.
  hq_->registeredCreators = 4;
  hq_->creatorsPerBuilding = 2;
  Place(kPlantAction, 100.0f, 200.0f);
  ASSERT_EQ(Buildings("plant").size(), 2u);
  EXPECT_EQ(hq_->GetRequestedCreators(Buildings("plant").front()->Id()), 2);
}

TEST_F(BuildMenuTest, ARefusalShowsEveryReasonAndSpeaksTheFirst) {
  const struct {
    uint32_t reasons;
    std::vector<std::string> lines;
    const char* voice;
  } cases[] = {
      {0x08 | 0x10, {"<war_noaldinium>", "<war_noiron>"}, "c005.wav"},
      {0x40, {"<war_obstacle>"}, "c008.wav"},
      {0x80 | 0x01, {"<war_nowatnear>", "<war_notgoodland>"}, "c002.wav"},
  };
  for (const auto& c : cases) {
    ui_.lines.clear();
    sound_.played.clear();
    ReportPlacementRefusal(c.reasons);
    EXPECT_EQ(ui_.lines, c.lines);
    EXPECT_EQ(sound_.played, (std::vector<std::string>{c.voice}));
  }
  // On the headquarters itself: refused, nothing made, the placement goes on.
  ui_.lines.clear();
  sound_.played.clear();
  Place(kPlantAction, 300.0f, 300.0f);
  EXPECT_TRUE(Buildings("plant").empty());
  // (a building too near, an obstacle: in the table's order, the first one's voice)
  EXPECT_EQ(ui_.lines, (std::vector<std::string>{"<war_buildnear>", "<war_obstacle>"}));
  EXPECT_EQ(sound_.played, (std::vector<std::string>{"c007.wav"}));
  EXPECT_EQ(GetGameState().placementMode, 1);
  EXPECT_EQ(hq_->commandMode, 12);
  // A setting of 0 (from a saved game) places nothing and says so.
  hq_->creatorsPerBuilding = 0;
  ui_.lines.clear();
  Place(kPlantAction, 100.0f, 100.0f);
  EXPECT_TRUE(Buildings("plant").empty());
  EXPECT_EQ(ui_.lines, (std::vector<std::string>{"<msg_no_creator>"}));
}

}  // namespace
}  // namespace kvz::test
