// The building panels on the recording panel view: the action buttons through the demolish
// confirmation, the status and warning lines, the hover text and bar of an unfinished building,
// the drone tab, the production panel's delivery list and the mission's button restriction.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/text_database.h"
#include "buildings/b_hq_economy_mode.h"
#include "economy/economy_world.h"
#include "economy/items_net.h"
#include "entities/entity_panels.h"
#include "support/entity_seam_recorders.h"
#include "support/null_sound.h"
#include "support/recording_panel.h"
#include "support/server_double.h"

namespace kvz::test {
namespace {

// These ids serve twice: they are the icons the panel shows, and they are also the command numbers
// passed to the mission events and looked up in allowedCommands. That is why the tests can compare
// them with Buttons(), Pressed() and the mission's list alike.
constexpr PanelIconId kTurnOn = 0x2000072;
constexpr PanelIconId kTurnOff = 0x2000073;
constexpr PanelIconId kDemolish = 0x2000074;
constexpr PanelIconId kTubes = 0x2000075;
constexpr PanelIconId kYes = 0x20000B6;
constexpr PanelIconId kNo = 0x20000B5;
constexpr PanelIconId kGoOut = 0x200006C;
// Stands for an empty slot, so a test can compare the whole button row and also notice a button
// that appears where none belongs.
constexpr PanelIconId kNone = kPanelNoIcon;

class ClickSound : public NullSound {
 public:
  int PlayEffect(const char* name, const SampleParams*, const char*, const SoundPosition*) override {
    // A null name is stored as an empty string, because building a std::string from a null pointer
    // is undefined.
    played.emplace_back(name != nullptr ? name : "");
    return 0;
  }
  std::vector<std::string> played;
};

// Puts a recorder on each output of a building panel: view_ for what is shown, missions_ for the
// reported buttons and sound_ for the click effects. A test opens a panel, clicks it and then
// reads the recorders.
class BuildingPanelsTest : public EconomyTest {
 protected:
  void SetUp() override {
    // The base goes first: site_ and hqTemplate_, which the lines below change, are inherited from
    // it.
    EconomyTest::SetUp();
    FlatTerrain();
    InstallSound(&sound_);
    missions_ = std::make_unique<EntityMissionRecorder>();
    site_->flags |= kTemplateTubesNet;
    site_->nameKey = "name_plant";
    Texts().Set("name_plant", "Power plant");
    Texts().Set("name_hq", "Headquarters");
    Texts().Set("name_airport", "Airport");
    Texts().Set("bld_working", "Working");
    Texts().Set("ua_goout", "Go out");
    hqTemplate_->nameKey = "name_hq";
    // This id comes back as the icon of the headquarters' row in the delivery list.
    hqTemplate_->buildActionId = 0x2000400;
  }
  void TearDown() override {
    missions_.reset();
    // The restriction and its command list are global state, so they are put back here. Otherwise
    // the test that sets them would block clicks in whichever test runs next in the same process.
    GetGameFlags().commandRestriction = false;
    GetGameLists().allowedCommands.clear();
    ResetTexts();
    EconomyTest::TearDown();
  }

  RecordingPanel& Panel() { return view_.panel; }
  // The buttons the mission events were told of.
  std::vector<int32_t>& Pressed() { return missions_->buttons; }
  std::array<PanelIconId, kPanelActionButtons> Buttons() const { return view_.panel.ActionIcons(); }
  // Clicks an action button and opens the panel again, as the selection refresh does.
  void ClickAndReopen(BuildingBase* b, int button) {
    // A failed ASSERT leaves only this helper. The calling test goes on, so its own checks after
    // the call still have to notice the wrong state.
    ASSERT_TRUE(Panel().ClickAction(button));
    b->OpenActionPanel();
  }

  ScopedRecordingPanel view_;
  std::unique_ptr<EntityMissionRecorder> missions_;
  ClickSound sound_;
};

using Icons = std::array<PanelIconId, kPanelActionButtons>;

// Follows one building through finished, confirmation, dismantle wait and back to finished. Slot 3
// changes from demolish to "no" once the question is asked, so a second click on the same spot
// cancels, and confirming needs a move to slot 2.
TEST_F(BuildingPanelsTest, DemolishAsksForConfirmationAndAWaitingBuildingOffersOnlyTheCancel) {
  BuildingBase* b = Spawn("plant", 0, 200, 200);
  b->state->workState = 1;
  b->OpenActionPanel();
  ASSERT_TRUE(Panel().IsShowing(b));
  EXPECT_EQ(Buttons(), (Icons{kTurnOff, kTubes, kNone, kDemolish}));
  EXPECT_EQ(Panel().buttons[3].tooltip, Texts().Get("ua_demolish"));

  ClickAndReopen(b, 3);
  EXPECT_TRUE(b->demolishConfirmation);
  EXPECT_EQ(Buttons(), (Icons{kNone, kNone, kYes, kNo}));

  // Confirmed in state 4: the building waits for a drone with only the cancel button.
  ClickAndReopen(b, 2);
  EXPECT_EQ(b->State(), kBuildingDismantleWait);
  EXPECT_EQ(Buttons(), (Icons{kNone, kNone, kNone, kNo}));

  ClickAndReopen(b, 3);
  EXPECT_EQ(b->State(), kBuildingFinished);
  EXPECT_FALSE(b->demolishConfirmation);
  // The cancel restores the full row. Slot 0 offers "turn off" again because workState is still 1
  // after the detour.
  EXPECT_EQ(Buttons(), (Icons{kTurnOff, kTubes, kNone, kDemolish}));
  // Three clicks give three sounds and three events, each event carrying the icon its slot showed
  // when it was clicked.
  EXPECT_EQ(sound_.played, std::vector<std::string>(3, "m_click_list.wav"));
  EXPECT_EQ(Pressed(), (std::vector<int32_t>{kDemolish, kYes, kNo}));
}

TEST_F(BuildingPanelsTest, TheWorkSwitchTurnsTheBuildingOnAndOffWithItsAutomaticSwitching) {
  BuildingBase* b = Spawn("plant", 0, 200, 200);
  b->state->workState = 1;
  b->OpenActionPanel();
  ClickAndReopen(b, 0);
  EXPECT_EQ(b->state->workState, 0);
  // Turning the building off by hand must also clear the automatic switch flag, or
  // SwitchByStockLevels could start it again as soon as a stock runs low. Turning it on sets the
  // flag again.
  EXPECT_EQ(b->state->flags & kStateBuildingSwitch, 0u);
  EXPECT_EQ(Buttons()[0], kTurnOn);
  ClickAndReopen(b, 0);
  EXPECT_EQ(b->state->workState, 1);
  EXPECT_NE(b->state->flags & kStateBuildingSwitch, 0u);
  EXPECT_EQ(Panel().InfoText(4), "Working");
}

TEST_F(BuildingPanelsTest, TheWarningLineListsTheSetWarningsOneToALineInItsOrder) {
  const std::string aldinium = "{ff0000}{g}{q21}{p}", energy = "{ff0000}{g}{q20}{p}", water = "{ff0000}{g}{q19}{p}",
                    iron = "{ff0000}{g}{q16}{p}", steel = "{ff0000}{g}{q17}{p}", high = "{ff0000}{g}{q18}{p}";
  // The sets are given in a different order from the expected lines, so the order must come from
  // the panel code: {steel, energy} still prints energy first. The delivery warning alone yields
  // an empty line, as it has no text here.
  const struct {
    std::vector<int> set;
    std::string line;
  } cases[] = {
      {{kWarningSteel, kWarningEnergy}, energy + "\n" + steel},
      {{kWarningHighSteel, kWarningSteel, kWarningIron, kWarningWater, kWarningEnergy, kWarningAldinium},
       aldinium + "\n" + energy + "\n" + water + "\n" + iron + "\n" + steel + "\n" + high},
      {{kWarningDelivery}, ""},
      {{}, ""},
  };
  BuildingBase* b = Spawn("plant", 0, 200, 200);
  b->OpenActionPanel();
  for (const auto& c : cases) {
    // The "old" text proves that the update really writes the line, even when the result is empty.
    // The warnings are cleared as well, because all cases share one building and would otherwise
    // add up.
    Panel().SetInfoText(3, "old");
    std::fill(std::begin(b->warnings), std::end(b->warnings), uint8_t{0});
    for (int w : c.set) b->warnings[w] = 1;
    b->UpdatePanel();
    EXPECT_EQ(Panel().InfoText(3), c.line);
  }
  // Another building's update leaves the panel alone.
  BuildingBase* other = Spawn("plant", 0, 300, 300);
  // This building has a warning set, so the text can only stay "old" because the panel is showing
  // b and not this one.
  other->warnings[kWarningEnergy] = 2;
  Panel().SetInfoText(3, "old");
  other->UpdatePanel();
  EXPECT_EQ(Panel().InfoText(3), "old");
}

TEST_F(BuildingPanelsTest, AnUnfinishedBuildingShowsItsProgressToItsOwnerOnly) {
  BuildingBase* own = Site(200, 200, 0);
  BuildingBase* foreign = Site(300, 300, 1);
  // Both sites get identical values, which leaves the owner as the only reason for different
  // results. 10 of 30 seconds gives a fraction of 1/3, shown as 33%.
  for (BuildingBase* b : {own, foreign}) {
    b->work.buildingState = kBuildingConstructing;
    b->constructionTime = 30;
    b->progress = 10.0f;
  }
  std::string text;
  ASSERT_TRUE(own->GetTooltipText(text));
  EXPECT_EQ(text, "Power plant\n33%");
  ASSERT_TRUE(foreign->GetTooltipText(text));
  EXPECT_EQ(text, "Power plant");

  float fraction = 0.0f;
  uint32_t colour = 0;
  ASSERT_TRUE(own->GetProgressBar(fraction, colour));
  EXPECT_FLOAT_EQ(fraction, 1.0f / 3.0f);
  EXPECT_EQ(colour, EntityBar_Construction);
  EXPECT_FALSE(foreign->GetProgressBar(fraction, colour));

  // Placed, not yet constructing: no progress; finished: all of it.
  own->work.buildingState = kBuildingPlaced;
  EXPECT_EQ(own->GetConstructionProgress(), 0.0f);
  own->work.buildingState = kBuildingFinished;
  EXPECT_EQ(own->GetConstructionProgress(), 1.0f);
  EXPECT_FALSE(own->GetProgressBar(fraction, colour));
  // Without a name key there is no hover text at all, even though the building is constructing
  // again and has progress to show.
  site_->nameKey.clear();
  own->work.buildingState = kBuildingConstructing;
  EXPECT_FALSE(own->GetTooltipText(text));
}

TEST_F(BuildingPanelsTest, TheDroneTabShowsTheRequestAndItsButtonsAskForAndReleaseDrones) {
  auto* hq = Spawn<BHQEconomyMode>("hq", 0, 400, 400);
  ASSERT_NE(hq, nullptr);
  BuildingBase* site = Site(200, 200, 0);
  site->movingCreators = 2;
  site->workingCreators = 1;
  // The request count is read from the headquarters and not assumed, since a site may already have
  // asked for a drone when it was placed. Later checks are relative to this number.
  const int32_t asked = hq->GetRequestedCreators(site->Id());
  site->OpenActionPanel();
  ASSERT_EQ(Panel().TabCount(), 1);
  EXPECT_EQ(Panel().GetTabIcon(0), 0x2000008u);
  EXPECT_EQ(Panel().Cell(0, 0, 0).mark, '+');
  EXPECT_EQ(Panel().Cell(0, 0, 1).mark, '-');
  // The list rows are, in order, the drones working, the drones on their way and the drones
  // requested. The different values 1 and 2 would reveal swapped rows.
  EXPECT_EQ(Panel().Item(0, 0, 0).value, 1);
  EXPECT_EQ(Panel().Item(0, 0, 1).value, 2);
  EXPECT_EQ(Panel().Item(0, 0, 2).value, asked);
  EXPECT_EQ(Panel().Item(0, 0, 2).mark, 0);

  ASSERT_TRUE(Panel().ClickList(0, kPanelAreaGrid, 0));
  EXPECT_EQ(hq->GetRequestedCreators(site->Id()), asked + 1);
  // A click passes a flat grid index, four to a row: index 0 is the '+' in the first row and index
  // 4 the '-' at the start of the second.
  ASSERT_TRUE(Panel().ClickList(0, kPanelAreaGrid, 4));
  EXPECT_EQ(hq->GetRequestedCreators(site->Id()), asked);

  // A request for every free drone shows as -1 with '*'.
  hq->AskForCreator(site->Id(), 255);
  site->OpenActionPanel();
  EXPECT_EQ(Panel().Item(0, 0, 2).value, -1);
  EXPECT_EQ(Panel().Item(0, 0, 2).mark, '*');
  // Shows that opening the site installed the drone list's handler, which is what gives the grid
  // clicks above their meaning.
  EXPECT_EQ(Panel().listCallback, &BuildingBase::OnCreatorListClick);
}

TEST_F(BuildingPanelsTest, TheMissionsButtonRestrictionStopsAClickWithoutSoundOrEvent) {
  BuildingBase* b = Spawn("plant", 0, 200, 200);
  b->OpenActionPanel();
  GetGameFlags().commandRestriction = true;
  GetGameLists().allowedCommands = {static_cast<int32_t>(kTurnOff)};
  b->state->workState = 1;
  // ClickAction still returns true for the refused command, so its result says nothing about the
  // command having run. The refusal shows only in the unchanged confirmation flag and the missing
  // sound and event.
  ASSERT_TRUE(Panel().ClickAction(3));
  EXPECT_FALSE(b->demolishConfirmation);
  EXPECT_TRUE(sound_.played.empty());
  EXPECT_TRUE(Pressed().empty());
  // An allowed command runs.
  ASSERT_TRUE(Panel().ClickAction(0));
  EXPECT_EQ(b->state->workState, 0);
  EXPECT_EQ(Pressed(), (std::vector<int32_t>{static_cast<int32_t>(kTurnOff)}));
  EXPECT_EQ(sound_.played, (std::vector<std::string>{"m_click_list.wav"}));
}

TEST_F(BuildingPanelsTest, UnitsInsideAreListedAndAClickOnOneSendsItOut) {
  UnitTemplate* tank = EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
  tank->buildActionId = 0x2000300;
  BuildingBase* b = Spawn("plant", 0, 200, 200);
  std::vector<EntityID> inside;
  for (int i = 0; i < 6; ++i) {
    Entity* unit = EntityWorld::Spawn("tank", 0, 100 + 10 * i, 100);
    ASSERT_EQ(b->AddCargo(unit->Id()), 1);
    inside.push_back(unit->Id());
  }
  // Static because a member function of a local class cannot use the automatic variables of the
  // enclosing function. It outlives the test, so it is emptied before use in case the test is
  // repeated in one process.
  static std::vector<std::pair<Entity*, EntityID>> sent;
  sent.clear();
  struct SendOutServer : ServerDouble {
    bool SendEntityOut(Entity* transport, EntityID cargo) override {
      sent.emplace_back(transport, cargo);
      return true;
    }
  } server;
  b->OpenActionPanel();
  ASSERT_EQ(Panel().TabCount(), 1);
  EXPECT_EQ(Panel().GetTabIcon(0), 0x2000008u);
  ASSERT_EQ(Panel().List(0, 1).Size(), 6u);
  EXPECT_EQ(Panel().Item(0, 1, 0).icon, 0x2000300u);
  ASSERT_TRUE(Panel().Item(0, 1, 0).text.has_value());

  // Row 4 has to give inside[4]: the rows keep the order in which the units were loaded, and the
  // click handler relies on that to find the unit.
  ASSERT_TRUE(Panel().ClickList(0, kPanelAreaSecondList, 4));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, b);
  EXPECT_EQ(sent[0].second, inside[4]);
  // The click only raises this flag and leaves the open panel to the selection refresh.
  EXPECT_NE(GetGameState().frameFlags & kFrameFlagRefreshSelection, 0u);
}

TEST_F(BuildingPanelsTest, ATabClickKeepsTheTabsScrollPositionsForTheNextOpening) {
  EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
  BuildingBase* b = Spawn("plant", 0, 200, 200);
  for (int i = 0; i < 6; ++i) b->AddCargo(EntityWorld::Spawn("tank", 0, 100 + 10 * i, 100)->Id());
  b->OpenActionPanel();
  // The scroll position is so far known to the panel alone. The tab click copies it into the
  // building's tabStates, where scroll[1] belongs to the second list, and the next opening reads
  // it back from there.
  Panel().SetScroll(0, 2, kPanelScrollSecondList);
  ASSERT_TRUE(Panel().ClickTab(0));
  EXPECT_EQ(b->tabStates[0].scroll[1], 2);
  EXPECT_EQ(b->state->lastTab, 0);
  EXPECT_EQ(sound_.played, (std::vector<std::string>{"m_click_table.wav"}));
  EXPECT_EQ(Pressed(), (std::vector<int32_t>{0x2000008}));
  b->OpenActionPanel();
  EXPECT_EQ(Panel().GetScroll(0, kPanelScrollSecondList), 2u);
}

// Adds two producers of the same tank, possible delivery targets and an items net in which the
// tank is available. The shipyard shares the factory's product, so a difference between their
// panels cannot come from what they build.
class ProductionPanelTest : public BuildingPanelsTest {
 protected:
  void SetUp() override {
    BuildingPanelsTest::SetUp();
    tank_ = EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
    // The last value is the build time in seconds, the divisor of the progress checks below: 5 /
    // 20 = 0.25 and 2 / 20 = 0.1.
    tank_->buildCost = TimeCost{0, 0, 100, 0, 0, 20};
    tank_->buildActionId = 0x2000300;
    factory_ = EntityWorld::Template("factory", "BLightWeaponFactory", kCategoryBuilding);
    factory_->producedUnits = {tank_};
    UnitTemplate* yard = EntityWorld::Template("yard", "BShipyard", kCategoryBuilding);
    yard->producedUnits = {tank_};
    UnitTemplate* airport = EntityWorld::Template("airport", "BBigAirport", kCategoryBuilding);
    airport->nameKey = "name_airport";
    airport->buildActionId = 0x2000401;
    EntityWorld::Template("harbor", "BHarbor", kCategoryBuilding)->buildActionId = 0x2000402;
    items_net& net = *(EconomyOf(0).itemsNet = std::make_unique<items_net>());
    net.build(nullptr);
    // Availability is set in the finished net, after all templates exist. Without it the factory
    // panel would have no tab, as the queue test shows at its end.
    net.set_available(net.index_of(tank_, 3), 1);
  }
  BuildingBase* Producer(const char* name) {
    BuildingBase* f = Spawn(name, 0, 100, 100);
    // The delivery list appears only for a producer with this link, so it is set here and a test
    // clears it to see the list vanish.
    f->state->tubesLink = 1;
    return f;
  }

  UnitTemplate* tank_ = nullptr;
  UnitTemplate* factory_ = nullptr;
};

// Five buildings could be targets and two remain: the harbor is flagged as being on another isle,
// one airport is still under construction and one belongs to player 1.
TEST_F(ProductionPanelTest, TheDeliveryListOffersTheWorkingTargetsOnTheOwnIslesAndSelectsTheCurrentOne) {
  BuildingBase* hq = Spawn("hq", 0, 400, 400);
  hq->state->SetName("Home");
  BuildingBase* airport = Spawn("airport", 0, 300, 100);
  BuildingBase* away = Spawn("harbor", 0, 100, 300);
  away->state->isleFlags |= 1u;
  Spawn("airport", 0, 300, 300)->work.buildingState = kBuildingConstructing;
  Spawn("airport", 1, 300, 400);
  BuildingBase* f = Producer("factory");
  f->state->creationTarget = airport->Id();
  f->state->workState = 0;
  f->OpenProductionPanel();

  ASSERT_EQ(Panel().TabCount(), 1);
  EXPECT_EQ(Panel().GetTabIcon(0), 0x2000078u);
  EXPECT_EQ(Panel().Cell(0, 0, 0).icon, tank_->buildActionId);
  const PanelTab::List& list = Panel().List(0, 0);
  ASSERT_EQ(list.Size(), 3u);
  EXPECT_EQ(list.items[0].icon, kGoOut);
  EXPECT_EQ(list.items[0].text, "Go out");
  // In the player's entity list, the newest first.
  EXPECT_EQ(list.items[1].icon, 0x2000401u);
  EXPECT_EQ(list.items[1].text, "Airport");
  EXPECT_EQ(list.items[2].icon, 0x2000400u);
  // A building with a name of its own shows it with the type in brackets below; the unnamed
  // airport shows just its type.
  EXPECT_EQ(list.items[2].text, "Home\n(Headquarters)");
  EXPECT_EQ(list.selection, 1);
  // "Go out" has no entry among the candidates, so row n of the list stands for candidate n - 1.
  // The selected row 1 is therefore candidate 0, the airport.
  EXPECT_EQ(f->deliveryCandidates, (std::vector<EntityID>{airport->Id(), hq->Id()}));
  EXPECT_EQ(Buttons(), (Icons{kTurnOn, kTubes, kNone, kDemolish}));

  // A target that is no candidate any more is forgotten: "go out" is selected.
  f->state->creationTarget = away->Id();
  f->OpenProductionPanel();
  EXPECT_EQ(Panel().List(0, 0).selection, 0);
  // Opening the panel changes the building here: the stale target is erased from its state and not
  // merely left unselected.
  EXPECT_EQ(f->state->creationTarget, kNoEntity);

  // Without the headquarters connection, and at the shipyard, there is no delivery list.
  f->state->tubesLink = 0;
  f->OpenProductionPanel();
  EXPECT_EQ(Panel().List(0, 0).Size(), 0u);
  // This yard has its link set by Producer, so the list is missing because of the kind of building
  // and not because of the connection.
  Producer("yard")->OpenProductionPanel();
  EXPECT_EQ(Panel().List(0, 0).Size(), 0u);
}

TEST_F(ProductionPanelTest, TheQueueListsItsEntriesAndAUnitTabClickRebuildsThePanel) {
  BuildingBase* f = Producer("factory");
  f->state->AddProductionOrder(tank_, 3);
  f->state->creationResources[kCreationElapsed] = 5.0f;
  f->OpenProductionPanel();
  const PanelTab::List& queue = Panel().List(0, 1);
  ASSERT_EQ(queue.Size(), 1u);
  EXPECT_EQ(queue.items[0].icon, tank_->buildActionId);
  EXPECT_EQ(queue.items[0].value, 3);
  EXPECT_EQ(queue.items[0].mark, 'B');
  EXPECT_FLOAT_EQ(queue.progress, 0.25f);

  // The counter is taken before the click because the click handler itself must open the panel
  // again, exactly once; the test does not reopen it.
  const int opened = Panel().opened;
  ASSERT_TRUE(Panel().ClickList(0, kPanelAreaGrid, 0));
  EXPECT_EQ(Pressed(), (std::vector<int32_t>{static_cast<int32_t>(tank_->buildActionId)}));
  EXPECT_EQ(Panel().opened, opened + 1);
  EXPECT_TRUE(Panel().IsShowing(f));

  // An unavailable template is not offered.
  EconomyOf(0).itemsNet->set_available(EconomyOf(0).itemsNet->index_of(tank_, 3), 0);
  f->OpenProductionPanel();
  // The tank is the factory's only product, so once it is unavailable no tab is left.
  EXPECT_EQ(Panel().TabCount(), 0);
}

TEST_F(ProductionPanelTest, AProductionStepShowsTheHeadsProgressInTheOpenPanelAtMostOnceASecond) {
  BuildingBase* f = Producer("factory");
  f->state->energyLink = 1;
  f->state->workState = 1;
  f->state->AddProductionOrder(tank_, 1);
  f->OpenProductionPanel();
  ASSERT_EQ(Panel().GetTabIcon(Panel().CurrentTab()), 0x2000078u);
  // Production advances by the time since lastWorkTime: from 10 to 12 is 2 of 20 seconds, a
  // progress of 0.1.
  f->work.lastWorkTime = 10.0f;
  f->UpdateProduction(12.0f);
  EXPECT_FLOAT_EQ(Panel().queueProgress[1], 2.0f / 20.0f);
  EXPECT_FALSE(Panel().queueHeadText[1].empty());
  EXPECT_EQ(f->panelRefreshTime, 12.0f);
  // Half a second later the panel keeps what it shows.
  Panel().queueProgress[1] = -1.0f;
  f->UpdateProduction(12.5f);
  EXPECT_EQ(Panel().queueProgress[1], -1.0f);
  f->UpdateProduction(14.0f);
  EXPECT_GT(Panel().queueProgress[1], 0.0f);
  // Not shown: nothing changes.
  Panel().Close();
  // With the stamp set back to -1 the one-second limit cannot hold the refresh up at 16, so the
  // unchanged stamp is due to the closed panel.
  f->panelRefreshTime = -1.0f;
  f->UpdateProduction(16.0f);
  EXPECT_EQ(f->panelRefreshTime, -1.0f);
}

}  // namespace
}  // namespace kvz::test
