// Tests of the texts the interface shows of an entity: tooltips with production, cargo and the
// attack comparison, info texts, the unit panel's values for own and enemy units, the build-bar
// and research tooltips with their mark-up, and the help window.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/text_database.h"
#include "entities/rules_world.h"
#include "entities/tai_unit_list.h"
#include "support/null_services.h"

namespace kvz::test {
namespace {

// The unit panel's slots as the interface receives them, whether the panel shows the entity,
// the cursor slot, and the help windows opened.
struct Panel : NullUi {
  void SetPanelInfoText(int32_t index, const char* text) override { texts[index] = text; }
  void SetPanelInfoValue(int32_t index, int32_t value) override { values[index] = value; }
  bool ActionPanelShows(const Entity*) override { return shows; }
  int32_t GetCursorType() override { return cursor; }
  Widget* OpenEntityHint(Entity*, const char* text) override {
    hints.emplace_back(text);
    return hintWindow;
  }
  std::map<int32_t, std::string> texts;
  std::map<int32_t, int32_t> values;
  bool shows = false;
  int32_t cursor = 0;
  std::vector<std::string> hints;
  Widget* hintWindow = nullptr;
};

// Production progress and the items net's kinds and requirements, as the test sets them.
struct Economy : NullEconomy {
  bool GetProductionProgress(Entity*, float& p, float& t) override {
    p = progress;
    t = total;
    return true;
  }
  int32_t ItemsNetTopKind(int, const UnitTemplate*) override { return topKind; }
  int32_t ItemsNetTopNextKind(int, const UnitTemplate*) override { return nextKind; }
  int32_t ItemsNetTopDoneKind(int, const UnitTemplate*) override { return doneKind; }
  std::string ItemsNetRequirementsText(int, const UnitTemplate*, int32_t kind) override {
    return kind == 6 ? "  Academy\n" : "";
  }
  float progress = 0.0f;
  float total = 0.0f;
  int32_t topKind = 4, nextKind = 4, doneKind = -1;
};

class EntityTextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallUi(&panel_);
    InstallEconomy(&economy_);
    for (auto [key, text] : std::initializer_list<std::pair<const char*, const char*>>{
             {"n_tank", "Tank"},
             {"d_tank", "A heavy tank"},
             {"n_factory", "Factory"},
             {"par_health", "Health"},
             {"par_ap", "AP"},
             {"par_energy", "Energy"},
             {"par_upgrade", "Upgrade"},
             {"i_volume", "Volume"},
             {"i_cargo", "Cargo"},
             {"i_timeremain", "Time left"},
             {"tt_basic", "basic"},
             {"sm_neededitems", "Needed"},
             {"ht_tank", "Tanks fight."},
             {"hln_factory", "Factories build."},
             {"hln_tank2", "never read"}}) {
      Texts().Set(key, text);
    }
    tank_ = RulesWorld::Kind("tank", "UnitNashorn", kCategoryUnit, 10, 20, 4);
    tank_->nameKey = "n_tank";
    tank_->mouseOverKey = "d_tank";
    tank_->unitType = kHeavyGroundUnit;
    tank_->cargoVolume = 100;
    tank_->cargoSpace = 40;
    tank_->health = 300;
    tank_->apTurn = 30;
    tank_->accTotal = 500;
    tank_->armorBase = 25;
    tank_->attack[kHeavyGroundUnit] = 60;
    tank_->buildCost = TimeCost{200, 150, 1000, 10};
    tank_->buildCost.Set(125, kCategoryUnit);
    tank_->unitResearchCost = TimeCost{0, 50, 60, 70};
    tank_->unitResearchCost.Set(61, kCategoryTechnology);
    tank_->upgradeResearchCost[1] = TimeCost{1, 2, 3, 4};
    tank_->upgradeResearchCost[1].Set(3600, kCategoryTechnology);
    UnitTemplate* factory = RulesWorld::Kind("factory", "BHeavyWeaponFactory", kCategoryBuilding, 30, 30, 10);
    factory->nameKey = "n_factory";
    RulesWorld::Kind("nameless", "UnitNashorn", kCategoryUnit, 10, 20, 4);
    RulesWorld::Kind("crate", "AttackableObject", kCategoryObject, 4, 4, 4)->nameKey = "n_tank";
  }
  void TearDown() override {
    InstallUi(nullptr);
    InstallEconomy(nullptr);
    GetHudPanels() = HudPanels{};
    ResetTexts();
  }

  RulesWorld world_;
  Panel panel_;
  Economy economy_;
  UnitTemplate* tank_ = nullptr;
};

TEST_F(EntityTextsTest, OnlyNamedUnitsAndBuildingsHaveATooltip) {
  std::string text = "old";
  EXPECT_FALSE(RulesWorld::Place("nameless", 0, 0, 0)->GetTooltipText(text));
  EXPECT_EQ(text, "");
  EXPECT_FALSE(RulesWorld::Place("crate", 0, 0, 0)->GetTooltipText(text));
  // A given name is enough.
  Entity* named = RulesWorld::Place("nameless", 2, 0, 0);
  named->state->SetName("Rex");
  EXPECT_TRUE(named->GetTooltipText(text));
  EXPECT_EQ(text, "Rex");
}

TEST_F(EntityTextsTest, TheTooltipOfAnEnemyIsItsNameAndDescription) {
  Entity* enemy = RulesWorld::Place("tank", 2, 0, 0);
  std::string text;
  ASSERT_TRUE(enemy->GetTooltipText(text));
  EXPECT_EQ(text, "Tank\nA heavy tank");
  GetGameOptions().movementOption = 1;  // hover texts without their description
  ASSERT_TRUE(enemy->GetTooltipText(text));
  EXPECT_EQ(text, "Tank");
  GetGameOptions().movementOption = 0;
}

// 100.4 % shows 100 %; the time left never runs below zero.
TEST_F(EntityTextsTest, AnOwnFactoryShowsItsProductionAndCargo) {
  Entity* factory = RulesWorld::Place("factory", 0, 0, 0);
  factory->state->productionQueue.push_back({tank_, 2});
  std::string text;
  economy_.progress = 0.25f;
  economy_.total = 200.0f;
  ASSERT_TRUE(factory->GetTooltipText(text));
  EXPECT_EQ(text, "Factory\n- Tank (25%)\n- Time left: 02:30");
  economy_.progress = 1.004f;
  economy_.total = 2000.0f;
  ASSERT_TRUE(factory->GetTooltipText(text));
  EXPECT_EQ(text, "Factory\n- Tank (100%)\n- Time left: 00:00");

  Entity* tank = RulesWorld::Place("tank", 0, 0, 0);
  tank->state->freeCargoSpace = 15;
  ASSERT_TRUE(tank->GetTooltipText(text));
  EXPECT_EQ(text, "Tank\nA heavy tank\nCargo: 25/40");
}

// The comparison is for the enemy the selected unit would attack: its cargo stays hidden, the
// attack and armour of both show under the attack cursor while it is the entity under the
// pointer, and when the one selected unit cannot attack it, why not.
TEST_F(EntityTextsTest, UnderTheAttackCursorTheTooltipOfAnEnemyComparesAttackAndArmour) {
  Entity* selected = RulesWorld::Place("tank", 0, 0, 0);
  Entity* enemy = RulesWorld::Place("tank", 2, 50, 0);
  enemy->state->armorBase = 30;
  enemy->state->attack[kHeavyGroundUnit] = 45;
  GameStateStruct& game = GetGameState();
  game.selectionHead = selected;
  game.hoverEntities[0] = enemy;
  int32_t& cursor = panel_.cursor;
  const std::string comparison =
      "\n  {g}{q37}{p}60 {g}{q38}{p} {g}{q36}{p}30\n  {g}{q36}{p}25 {g}{q39}{p} {g}{q37}{p}45";
  // Out of the selected tank's range, the same cursor slot is the refused attack: the reason
  // follows the comparison.
  Texts().Set("war_atk_range", "Cannot attack: out of range");
  enemy->state->seenMask = 0xFFFFFFFFu;
  selected->state->rangeMax = 20;
  const struct {
    int cursor;
    bool hovered;
    bool selection;
    bool attackable;
    std::string text;
  } cases[] = {
      {4, true, true, true, "Tank\nA heavy tank" + comparison},
      {4, true, true, false, "Tank\nA heavy tank" + comparison + "\n  {ff8060}Cannot attack: out of range{}"},
      {3, true, true, true, "Tank\nA heavy tank"},   // the move cursor
      {4, false, true, true, "Tank\nA heavy tank"},  // not the entity under the pointer
      {4, true, false, true, "Tank\nA heavy tank"},  // nothing selected
  };
  for (const auto& c : cases) {
    cursor = c.cursor;
    game.hoverEntities[0] = c.hovered ? enemy : nullptr;
    game.selectionHead = c.selection ? selected : nullptr;
    selected->state->attackable->clear();
    if (c.attackable) selected->state->attackable->add(enemy);
    std::string text;
    ASSERT_TRUE(enemy->GetTooltipText(text));
    EXPECT_EQ(text, c.text) << c.cursor << c.hovered << c.selection << c.attackable;
  }
  // With several units selected the attack cursor is a group attack: no reason of the head's.
  Entity* second = RulesWorld::Place("tank", 0, 10, 0);
  selected->nextSelected = second;
  game.selectionHead = selected;
  game.hoverEntities[0] = enemy;
  cursor = 4;
  selected->state->attackable->clear();
  std::string text;
  ASSERT_TRUE(enemy->GetTooltipText(text));
  EXPECT_EQ(text, "Tank\nA heavy tank" + comparison);
  selected->nextSelected = nullptr;
  game.selectionHead = nullptr;
  game.hoverEntities[0] = nullptr;
}

TEST_F(EntityTextsTest, TheInfoTextListsNameValuesVolumeAndOwnCargo) {
  Entity* tank = RulesWorld::Place("tank", 0, 0, 0);
  tank->state->health = 280;
  tank->state->actionPoints = 12;
  tank->state->energy = 400;
  tank->state->upgradeLevel = 2;
  tank->state->freeCargoSpace = 20;
  std::string text;
  tank->GetInfoText(text);
  EXPECT_EQ(text,
            "{808080}Tank{}\n  Health: 280 (300)\n  AP: 12 (30)\n  Energy: 400 (500)\n  Upgrade: 2\n"
            "  Volume: 100\nCargo: 20/40");
  tank->state->SetName("Rex");
  tank->state->owner = 2;  // someone else's: no cargo line
  tank->GetInfoText(text);
  EXPECT_EQ(text,
            "{808080}Rex{}\n\n(Tank)\n  Health: 280 (300)\n  AP: 12 (30)\n  Energy: 400 (500)\n  Upgrade: 2\n"
            "  Volume: 100");
  tank_->cargoVolume = 444;  // too large to be carried: no volume line
  tank->GetInfoText(text);
  EXPECT_EQ(text.find("Volume"), std::string::npos);
}

TEST_F(EntityTextsTest, AnEnemysPanelHidesItsEnergyActionPointsExperienceAndCargo) {
  bool& shows = panel_.shows;
  shows = true;
  Entity* tank = RulesWorld::Place("tank", 2, 0, 0);
  tank->state->health = 150;
  tank->state->experience = 12345.6f;
  tank->state->level = 1;
  tank->state->upgradeLevel = 3;
  // No panel, or a panel that shows another unit: nothing is written.
  tank->UpdatePanel();
  EXPECT_TRUE(panel_.values.empty());
  int dummy = 0;
  GetHudPanels().actionPanel = reinterpret_cast<ActionPanel*>(&dummy);
  shows = false;
  tank->UpdatePanel();
  EXPECT_TRUE(panel_.values.empty());
  shows = true;
  // The unit's attack and armour slots (13-22) are the unit base's, shown to everybody.
  auto rootValues = [this] {
    std::map<int32_t, int32_t> values = panel_.values;
    for (int32_t slot = 13; slot <= 22; ++slot) values.erase(slot);
    return values;
  };
  tank->UpdatePanel();
  const std::map<int32_t, int32_t> enemy = {{0, 150}, {1, 300}, {2, -1}, {3, -1}, {4, -1},  {5, -1},
                                            {23, -1}, {8, 0},   {7, -1}, {9, 100}, {11, 3}, {10, 1}};
  EXPECT_EQ(rootValues(), enemy);
  EXPECT_EQ(panel_.texts, (std::map<int32_t, std::string>{{0, "Tank"}, {1, ""}}));
  tank->state->owner = 0;
  tank->state->freeCargoSpace = 30;
  tank->UpdatePanel();
  const std::map<int32_t, int32_t> own = {{0, 150}, {1, 300}, {2, 500},  {3, 500}, {4, 30},  {5, 30},
                                          {23, 12345}, {8, 10}, {7, 40}, {9, 100}, {11, 3}, {10, 1}};
  EXPECT_EQ(rootValues(), own);
}

TEST_F(EntityTextsTest, TheBuildBarTooltipShowsLevelCostsAndTime) {
  Entity* factory = RulesWorld::Place("factory", 0, 0, 0);
  std::string title, help;
  factory->BuildTemplateTooltip(tank_, title, help, -1.0f);
  EXPECT_EQ(title,
            "{b}{808080}Tank{}{p}\n  {b}A heavy tank{p}\n  {g}{q23}{p}: basic\n"
            "\n  {g}{q20}{p}: 150{t}{g}{q19}{p}: 200\n  {g}{q17}{p}: 1000{t}{g}{q18}{p}: 10\n  {g}{q22}{p}: 2:05");
  EXPECT_EQ(help, "Tanks fight.");
  economy_.doneKind = 6;
  factory->BuildTemplateTooltip(tank_, title, help, 59.9f);
  EXPECT_NE(title.find("  {g}{q23}{p}: 2\n"), std::string::npos);
  EXPECT_NE(title.find("  {g}{q22}{p}: 0:59"), std::string::npos);
}

TEST_F(EntityTextsTest, TheResearchTooltipTakesTheCostOfItsKindAndListsMissingItems) {
  Entity* factory = RulesWorld::Place("factory", 0, 0, 0);
  std::string title, help;
  economy_.topKind = 4;
  factory->BuildItemTooltip(tank_, title, help, -1.0f);
  EXPECT_EQ(title,
            "{b}{808080}Tank{}{p}\n  {b}A heavy tank{p}\n  {g}{q23}{p}: basic\n"
            "\n  {g}{q20}{p}: 50{t}{g}{q19}{p}: 0\n  {g}{q17}{p}: 60{t}{g}{q18}{p}: 70\n  {g}{q22}{p}: 1:01");
  // "hln_tank" is missing: the key up to its first "_" and the template name, "hln_tank".
  EXPECT_EQ(help, "MissingText");
  economy_.nextKind = 6;
  factory->BuildItemTooltipSecondList(tank_, title, help, -1.0f);
  EXPECT_EQ(title,
            "{b}{808080}Tank{}{p}\n  {b}A heavy tank{p}\n  {g}{q23}{p}: 2\n"
            "\n  {g}{q20}{p}: 2{t}{g}{q19}{p}: 1\n  {g}{q17}{p}: 3{t}{g}{q18}{p}: 4\n  {g}{q22}{p}: 60:00\n"
            "\n{b}Needed{p}\n  Academy");
  UnitTemplate* factoryKind = FindUnitTemplate("factory", false);
  factory->BuildItemTooltip(factoryKind, title, help, 0.0f);
  EXPECT_EQ(help, "Factories build.");
}

TEST_F(EntityTextsTest, TheHelpWindowOpensOnceAtThePointer) {
  int opened = 0;
  Widget* window = reinterpret_cast<Widget*>(&opened);
  panel_.hintWindow = window;
  Entity* tank = RulesWorld::Place("tank", 0, 0, 0);
  EXPECT_EQ(tank->ShowHint(), window);
  EXPECT_EQ(tank->ShowHint(), window);
  EXPECT_EQ(panel_.hints, std::vector<std::string>{"Tanks fight."});
  tank->hintWindow = nullptr;
}

}  // namespace
}  // namespace kvz::test
