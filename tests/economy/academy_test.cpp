// The research academy over a technology tree made in code: a tank whose research needs the
// academy and the "Radar" technology, the technology itself, and a heavy tank whose research
// waits for the tank's. Research time and the production slowdown, payment and refunds, ordering
// (prerequisites, one academy per research), completion with its messages and voices, the queue
// head that can no longer be researched, and the panel's research tabs.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "base/text_database.h"
#include "buildings/b_academy.h"
#include "buildings/building_values.h"
#include "economy/economy_world.h"
#include "economy/items_net.h"
#include "economy/tech_tree.h"
#include "entities/entity_panels.h"
#include "entities/entity_pass.h"
#include "entities/technology.h"
#include "mission/scenario_script.h"
#include "support/null_services.h"
#include "support/recording_panel.h"

namespace kvz::test {
namespace {

// The voices, list lines and event messages of the academy.
class VoiceRecorder : public TableSound {
 public:
  int PlayEffect(const char* file, const SampleParams*, const char*, const SoundPosition*) override {
    played.emplace_back(file);
    return 0;
  }
  std::vector<std::string> played;
};

// The network list's lines and the texts of the event messages placed in the world.
class ListRecorder : public NullUi {
 public:
  void AddListMessage(MessageListId list, const char* text, bool) override {
    if (list == MessageListId::kNetwork) lines.emplace_back(text);
  }
  void AddEventMessageAt(const char* text, int32_t, const float*, const float*) override { events.emplace_back(text); }
  std::vector<std::string> lines;
  std::vector<std::string> events;
};

class ResearchEvents : public NullMissions {
 public:
  void OnResearchFinished(const UnitTemplate* t) override { finished.push_back(t); }
  void OnUnitUpgraded(Entity* e) override { upgraded.push_back(e); }
  std::vector<const UnitTemplate*> finished;
  std::vector<Entity*> upgraded;
};

// The grid cell of a tab showing an icon, or null; the number of cells with an icon.
const PanelTab::Cell* CellOf(const RecordingPanel& panel, int tab, PanelIconId icon) {
  for (int row = 0; row < 16; ++row) {
    for (int column = 0; column < 4; ++column) {
      if (panel.Cell(tab, column, row).icon == icon) return &panel.Cell(tab, column, row);
    }
  }
  return nullptr;
}
int CellCount(const RecordingPanel& panel, int tab) {
  int n = 0;
  for (int row = 0; row < 16; ++row) {
    for (int column = 0; column < 4; ++column) {
      const PanelIconId icon = panel.Cell(tab, column, row).icon;
      n += icon != kPanelNoIcon && icon != kPanelEmptyIcon ? 1 : 0;
    }
  }
  return n;
}

class AcademyTest : public EconomyTest {
 protected:
  void SetUp() override {
    EconomyTest::SetUp();
    FlatTerrain();
    // The mission code frees the chains these tests put into templates with them.
    EntityWorld::Objects().freesConditions = true;
    InstallSound(&voices_);
    InstallUi(&ui_);
    InstallMissions(&events_);
    academy_ = Make("academy", "BAcademy", kCategoryBuilding);
    Footprint(academy_, 16, 16, 16, 16, 10);
    academy_->buildCost.time = 10;
    academy_->createUnitSet = {"academy"};
    radar_ = Make("Radar", "", kCategoryTechnology);
    radar_->unitResearchCost = TimeCost{0, 100, 0, 0, 0, 20};
    radar_->researchUnitSet = {"radar"};
    radar_->unitResearchCondition = Expression({{"academy"}});
    tank_ = Make("tank", "UnitNashorn", kCategoryUnit);
    tank_->buildActionId = 0x1234;
    tank_->buildCost.time = 5;
    // Ten seconds of research for 100 energy and 200 steel.
    tank_->unitResearchCost = TimeCost{0, 100, 200, 0, 0, 10};
    for (TimeCost& c : tank_->upgradeResearchCost) c = TimeCost{0, 10, 10, 0, 0, 10};
    tank_->researchUnitSet = {"tank_tech"};
    tank_->unitResearchCondition = Expression({{"academy"}});
    heavy_ = Make("heavy", "UnitNashorn", kCategoryUnit);
    heavy_->buildActionId = 0x1235;
    heavy_->buildCost.time = 5;
    heavy_->unitResearchCost = TimeCost{0, 10, 10, 0, 0, 10};
    heavy_->researchUnitSet = {"heavy_tech"};
    heavy_->unitResearchCondition = Expression({{"tank_tech_researched"}});
    for (int p : {0, 1}) {
      for (int k = 0; k < kResourceCount; ++k) {
        Record(p).stocks[k] = 1000.0f;
        Record(p).capacities[k] = 10000.0f;
      }
    }
    Texts().Set("war_resdone", "Research done:");
    Texts().Set("name_tank", "Tank");
    Texts().Set("war_acadnotask", "The academy has no task");
  }
  void TearDown() override {
    InstallMissions(nullptr);
    InstallUi(nullptr);
    EconomyTest::TearDown();
    ResetTexts();
  }

  UnitTemplate* Make(const char* name, const char* className, int32_t category) {
    UnitTemplate* t = EntityWorld::Template(name, className, category);
    t->category = category;
    t->nameKey = std::string("name_") + name;
    return t;
  }
  // A working academy of a player (made before the player's economy loads, so the items net
  // has it done).
  BAcademy* Academy(int player = 0, int x = 200) {
    auto* a = dynamic_cast<BAcademy*>(Finished("academy", player, x, 200));
    academies_.push_back(a);
    return a;
  }
  // Loads player 0's economy; the academies are then joined to the headquarters and the energy
  // net (there is no headquarters here) and switched on.
  void Start() {
    Load();
    for (BAcademy* a : academies_) {
      a->state->tubesLink = 1;
      a->state->energyLink = 1;
      a->state->workState = 1;
      a->work.lastWorkTime = 1.0f;
    }
  }
  items_net& Net(int player = 0) { return *ItemsNetOf(player); }
  static float Elapsed(const BAcademy* a) { return a->state->creationResources[kCreationElapsed]; }
  static std::vector<const UnitTemplate*> Queue(const BAcademy* a) {
    std::vector<const UnitTemplate*> out;
    for (const ProductionOrder& o : a->state->productionQueue) out.push_back(o.unitTemplate);
    return out;
  }

  VoiceRecorder voices_;
  ListRecorder ui_;
  ResearchEvents events_;
  std::vector<BAcademy*> academies_;
  UnitTemplate* academy_ = nullptr;
  UnitTemplate* radar_ = nullptr;
  UnitTemplate* tank_ = nullptr;
  UnitTemplate* heavy_ = nullptr;
};

TEST_F(AcademyTest, ResearchTimeIsDividedByTheProductionSlowdown) {
  const float savedFull = Buildings_EnergyFullEfficiencyRatio;
  const float savedZero = Buildings_EnergyZeroEfficiencyRatio;
  const float savedMax = Buildings_EnergyMaxSlowdown;
  Buildings_EnergyFullEfficiencyRatio = 1.0f;
  Buildings_EnergyMaxSlowdown = 3.0f;
  // With a need of 1 energy and half of it received the slowdown is 2; below the zero ratio the
  // research stands still.
  const struct {
    float zeroRatio;
    float received;
    float elapsedAfterFourSeconds;
  } cases[] = {{0.0f, 1.0f, 4.0f}, {0.0f, 0.5f, 2.0f}, {0.75f, 0.5f, 0.0f}};
  academy_->resourceConsumption[0] = 1.0f;
  BAcademy* a = Academy();
  Start();
  a->state->AddProductionOrder(tank_, 1);
  for (const auto& c : cases) {
    Buildings_EnergyZeroEfficiencyRatio = c.zeroRatio;
    std::fill(std::begin(a->state->creationResources), std::end(a->state->creationResources), 0.0f);
    a->work.lastWorkTime = 1.0f;
    SetBuildingValue(a, kWorkTimeWord, 1.0f);
    SetBuildingValue(a, kEnergyReceivedWord, c.received);
    a->Work(5.0f);
    EXPECT_FLOAT_EQ(Elapsed(a), c.elapsedAfterFourSeconds) << c.received << " " << c.zeroRatio;
    // The energy drawn is the share of the time spent.
    EXPECT_FLOAT_EQ(a->state->creationResources[kCreationEnergy], 100.0f * c.elapsedAfterFourSeconds / 10.0f);
  }
  Buildings_EnergyFullEfficiencyRatio = savedFull;
  Buildings_EnergyZeroEfficiencyRatio = savedZero;
  Buildings_EnergyMaxSlowdown = savedMax;
}

TEST_F(AcademyTest, CompletingResearchMarksItDoneAndTellsThePlayer) {
  BAcademy* a = Academy();
  Start();
  ASSERT_EQ(Net().get_top_kind(tank_), kItemResearch);
  a->OnUnitTabCommand(tank_->buildActionId, 0, 0);
  a->OnTechTabCommand(GetTechnologyId("Radar"), 0, 0);
  ASSERT_EQ(Queue(a), (std::vector<const UnitTemplate*>{tank_, radar_}));
  a->Work(11.0f);
  EXPECT_FLOAT_EQ(Elapsed(a), 10.0f);
  EXPECT_FLOAT_EQ(Record(0).stocks[kResourceSteel], 800.0f);
  a->Work(12.0f);
  // The tank's research is done: the tank can be built, the heavy tank researched.
  EXPECT_TRUE(Net().is_done(tank_, kItemResearch));
  EXPECT_EQ(Net().get_top_kind(tank_), kItemUpgrade1);
  EXPECT_EQ(Net().get_top_kind(heavy_), kItemResearch);
  EXPECT_EQ(events_.finished, (std::vector<const UnitTemplate*>{tank_}));
  EXPECT_EQ(ui_.lines, (std::vector<std::string>{"Research done: Tank"}));
  EXPECT_EQ(voices_.played, (std::vector<std::string>{"c026.wav"}));
  EXPECT_TRUE(ui_.events.empty());
  EXPECT_EQ(Queue(a), (std::vector<const UnitTemplate*>{radar_}));
  // The last queued research: "c029.wav" and the event message.
  a->Work(40.0f);
  a->Work(41.0f);
  EXPECT_TRUE(Net().is_done(radar_, kItemResearch));
  EXPECT_EQ(voices_.played, (std::vector<std::string>{"c026.wav", "c029.wav"}));
  EXPECT_EQ(ui_.events, (std::vector<std::string>{"The academy has no task"}));
  EXPECT_TRUE(a->state->productionQueue.empty());
}

// A building counts its researched upgrade levels in order, stopping at the first not done, and
// reports a change once.
TEST_F(AcademyTest, ABuildingTakesUpItsResearchedUpgradeLevelsInOrder) {
  for (TimeCost& c : academy_->upgradeResearchCost) c = TimeCost{0, 10, 10, 0, 0, 10};
  BAcademy* a = Academy();
  Start();
  a->RefreshUpgradeLevel();
  EXPECT_EQ(a->state->upgradeLevel, 0);
  Net().set_done_by_template(academy_, kItemUpgrade2, 1);
  a->RefreshUpgradeLevel();
  EXPECT_EQ(a->state->upgradeLevel, 0);
  EXPECT_TRUE(events_.upgraded.empty());
  Net().set_done_by_template(academy_, kItemUpgrade1, 1);
  a->RefreshUpgradeLevel();
  EXPECT_EQ(a->state->upgradeLevel, 2);
  EXPECT_EQ(events_.upgraded, (std::vector<Entity*>{a}));
  a->RefreshUpgradeLevel();
  EXPECT_EQ(events_.upgraded.size(), 1u);
}

TEST_F(AcademyTest, AFinishRequestCompletesTheRunningResearchAtTheNextTick) {
  BAcademy* a = Academy();
  BAcademy* idle = Academy(0, 260);
  Start();
  a->OnUnitTabCommand(tank_->buildActionId, 0, 0);
  a->Work(2.0f);
  RefreshAcademies();
  EXPECT_TRUE(a->finishNow);
  EXPECT_FALSE(idle->finishNow);
  a->Work(3.0f);
  EXPECT_TRUE(Net().is_done(tank_, kItemResearch));
  EXPECT_FALSE(a->finishNow);
}

TEST_F(AcademyTest, OrderingWaitsForPrerequisitesAndNeverQueuesTwice) {
  BAcademy* a = Academy();
  BAcademy* b = Academy(0, 260);
  Start();
  // The heavy tank's research waits for the tank's: a click on it queues the tank's.
  ASSERT_EQ(Net().get_top_kind(heavy_), -1);
  ASSERT_EQ(Net().get_top_next_kind(heavy_), kItemResearch);
  a->OnUnitTabCommand(heavy_->buildActionId, 0, 0);
  EXPECT_EQ(Queue(a), (std::vector<const UnitTemplate*>{tank_}));
  // Neither the clicked template nor the prerequisite goes into a second academy.
  b->OnUnitTabCommand(tank_->buildActionId, 0, 0);
  b->OnUnitTabCommand(heavy_->buildActionId, 0, 0);
  EXPECT_TRUE(b->state->productionQueue.empty());
  EXPECT_TRUE(a->IsInResearchQueue(tank_));
  EXPECT_TRUE(b->IsInResearchQueue(tank_));
  EXPECT_FALSE(a->IsInResearchQueue(heavy_));
  // An id without a template queues nothing.
  b->OnTechTabCommand(0x20000a0, 0, 0);
  EXPECT_TRUE(b->state->productionQueue.empty());
}

TEST_F(AcademyTest, RemovingTheRunningResearchRefundsWhatItSpent) {
  BAcademy* a = Academy();
  Start();
  a->OnUnitTabCommand(tank_->buildActionId, 0, 0);
  a->Work(6.0f);
  EXPECT_FLOAT_EQ(Record(0).stocks[kResourceSteel], 900.0f);
  a->OnUnitTabCommand(0, 2, 0);
  EXPECT_TRUE(a->state->productionQueue.empty());
  EXPECT_FLOAT_EQ(Record(0).stocks[kResourceSteel], 1000.0f);
  EXPECT_FLOAT_EQ(Elapsed(a), 0.0f);
}

TEST_F(AcademyTest, AShortResourceBlocksTheResearchAndLosesTheTime) {
  BAcademy* a = Academy();
  Start();
  a->OnUnitTabCommand(tank_->buildActionId, 0, 0);
  Record(0).stocks[kResourceSteel] = 0.0f;
  a->Work(6.0f);
  EXPECT_FLOAT_EQ(Elapsed(a), 0.0f);
  EXPECT_EQ(a->warnings[kWarningSteel], 2);
  EXPECT_FLOAT_EQ(Record(0).stocks[kResourceEnergy], 1000.0f);
  Record(0).stocks[kResourceSteel] = 1000.0f;
  a->Work(7.0f);
  EXPECT_FLOAT_EQ(Elapsed(a), 1.0f);
}

TEST_F(AcademyTest, AQueueHeadThatCanNoLongerBeResearchedIsDroppedWithARefund) {
  BAcademy* a = Academy();
  Start();
  a->OnUnitTabCommand(tank_->buildActionId, 0, 0);
  a->OnTechTabCommand(GetTechnologyId("Radar"), 0, 0);
  a->Work(6.0f);
  // Researched meanwhile (a mission gave it): the entry goes and its steel comes back.
  Net().set_done_by_template(tank_, kItemResearch, 1);
  Net().set_done_by_template(tank_, kItemUpgrade1, 1);
  Net().set_done_by_template(tank_, kItemUpgrade2, 1);
  Net().set_done_by_template(tank_, kItemUpgrade3, 1);
  ASSERT_EQ(Net().get_top_kind(tank_), -1);
  a->Work(7.0f);
  EXPECT_EQ(Queue(a), (std::vector<const UnitTemplate*>{radar_}));
  EXPECT_FLOAT_EQ(Record(0).stocks[kResourceSteel], 1000.0f);
  a->Work(8.0f);
  EXPECT_FLOAT_EQ(Elapsed(a), 1.0f);
  const std::string log = Logged();
  size_t lines = 0;
  for (size_t at = log.find("has no research available"); at != std::string::npos;
       at = log.find("has no research available", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 1u);
}

TEST_F(AcademyTest, ThePanelListsWhatCanBeResearchedNowOrOneStepLater) {
  ScopedRecordingPanel view;
  RecordingPanel& panel = view.panel;
  BAcademy* a = Academy();
  Start();
  a->OpenActionPanel();
  ASSERT_TRUE(panel.IsShowing(a));
  ASSERT_EQ(panel.TabCount(), 3);
  EXPECT_EQ(panel.GetTabIcon(0), 0x2000078u);
  EXPECT_EQ(panel.GetTabIcon(1), 0x200007Au);
  EXPECT_EQ(panel.GetTabIcon(2), 0x200007Cu);
  // The command buttons of every finished building (demolish on button 3).
  EXPECT_EQ(panel.ButtonOf(0x2000074), 3);
  // The tank now ('B', research), the heavy tank one step away (cell flag 1), nothing else.
  EXPECT_EQ(CellCount(panel, 0), 2);
  const PanelTab::Cell* tank = CellOf(panel, 0, static_cast<PanelIconId>(tank_->buildActionId));
  const PanelTab::Cell* heavy = CellOf(panel, 0, static_cast<PanelIconId>(heavy_->buildActionId));
  ASSERT_TRUE(tank && heavy);
  EXPECT_EQ(tank->mark, 'B');
  EXPECT_EQ(tank->flag, 0);
  EXPECT_EQ(heavy->flag, 1);
  EXPECT_EQ(CellCount(panel, 1), 0);
  EXPECT_NE(CellOf(panel, 2, static_cast<PanelIconId>(GetTechnologyId("Radar"))), nullptr);
  // A click on the tank's cell queues it and rebuilds the panel, where it is not offered again.
  int index = -1;
  for (int i = 0; i < 64 && index < 0; ++i) {
    if (panel.GetIcon(0, kPanelAreaGrid, i) == static_cast<PanelIconId>(tank_->buildActionId)) index = i;
  }
  ASSERT_GE(index, 0);
  ASSERT_TRUE(panel.ClickList(0, kPanelAreaGrid, index));
  EXPECT_EQ(Queue(a), (std::vector<const UnitTemplate*>{tank_}));
  ASSERT_TRUE(panel.IsShowing(a));
  EXPECT_EQ(CellCount(panel, 0), 1);
  EXPECT_EQ(CellOf(panel, 0, static_cast<PanelIconId>(tank_->buildActionId)), nullptr);
  // A tab change remembers the tab and the grid position.
  // An unfinished academy shows its drones instead.
  a->work.buildingState = kBuildingConstructing;
  a->OpenActionPanel();
  ASSERT_EQ(panel.TabCount(), 1);
  EXPECT_EQ(panel.GetTabIcon(0), 0x2000008u);
  a->work.buildingState = kBuildingFinished;
  a->OpenActionPanel();
  panel.SetScroll(2, 1, kPanelScrollGrid);
  ASSERT_TRUE(panel.ClickTab(2));
  EXPECT_EQ(a->state->lastTab, 2);
  EXPECT_EQ(a->technologies.scroll, static_cast<int32_t>(panel.GetScroll(2, kPanelScrollGrid)));
}

}  // namespace
}  // namespace kvz::test
