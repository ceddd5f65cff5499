// Items net benchmark: `items_net::build` over 600 templates (200 buildings, 400 units) of five
// items each (research, base item, three upgrade levels: 3,000 items), every item with one
// requirement term of 5 names (an "or" of other templates' research and upgrade names), and the
// buildings producing the units. Target: at most 20 ms per player at mission load.
// The shipyard's dock test among 300 free entities. Target: at most 0.05 ms a call.
// And opening the research academy's panel with its three research tabs full (64 unit and 64
// building types and every technology of the table researchable): target at most 1 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_battlefield.h"
#include "bench_map.h"
#include "buildings/b_academy.h"
#include "buildings/b_shipyard.h"
#include "buildings/building_panel.h"
#include "economy/economy_install.h"
#include "economy/economy_services.h"
#include "economy/items_net.h"
#include "economy/player_economy.h"
#include "entities/entity_class_table.h"
#include "entities/entity_panels.h"
#include "entities/object_creation.h"
#include "entities/technology.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "mission/scenario_script.h"
#include "ui/action_panel.h"
#include "world/grid.h"

namespace {

using namespace kvz;

class TechTree {
 public:
  TechTree() {
    // The program's object creation: the mission code frees the chains put into the templates
    // with them.
    InstallObjectCreation(nullptr);
    DeleteAllTemplates();
    constexpr int kBuildings = 200;
    constexpr int kUnits = 400;
    std::vector<UnitTemplate*> buildings;
    for (int i = 0; i < kBuildings + kUnits; ++i) {
      const bool building = i < kBuildings;
      const std::string name = (building ? "b" : "u") + std::to_string(i);
      UnitTemplate* t = AddTemplate(building ? kCategoryBuilding : kCategoryUnit, name, name);
      t->category = building ? kCategoryBuilding : kCategoryUnit;
      t->buildCost.time = t->unitResearchCost.time = 10;
      for (TimeCost& c : t->upgradeResearchCost) c.time = 10;
      t->createUnitSet = {name};
      t->researchUnitSet = {name + "_tech"};
      for (int k = 0; k < 3; ++k) t->researchWeaponSets[k] = {name + "_upg" + std::to_string(k + 1)};
      // Each item asks for one of five earlier templates' research or upgrades.
      auto term = [&](int salt) {
        auto* c = new ScenarioCondition;
        c->kind = ScenarioCondition::kAnyOf;
        for (int n = 0; n < 5; ++n) {
          const int other = (i * 7 + salt * 13 + n * 31) % (kBuildings + kUnits);
          const std::string stem = (other < kBuildings ? "b" : "u") + std::to_string(other);
          c->names[c->nameCount++] = n % 2 == 0 ? stem + "_tech_researched" : stem + "_upg" + std::to_string(n % 3 + 1);
        }
        return c;
      };
      t->createCondition = term(0);
      t->unitResearchCondition = term(1);
      for (int k = 0; k < 3; ++k) t->upgradeResearchConditions[k] = term(2 + k);
      if (building) {
        buildings.push_back(t);
      } else {
        buildings[i % kBuildings]->producedUnits.push_back(t);
      }
    }
  }
  ~TechTree() {
    DeleteAllTemplates();
  }

 private:
};

void BM_ItemsNetBuild(benchmark::State& state) {
  TechTree tree;
  items_net net;
  for (auto _ : state) {
    net.build(nullptr);
    benchmark::DoNotOptimize(net.items.data());
  }
  state.counters["items"] = static_cast<double>(net.count());
}
BENCHMARK(BM_ItemsNetBuild)->Unit(benchmark::kMillisecond);

// A shipyard with its dock free among 300 free entities (ships; the grid keeps ground units in
// its tiles): 30 of them just beyond the dock's open end, close enough for the edge tests, the
// rest farther out. Every call walks the whole list.
void BM_ShipyardIsDockFree(benchmark::State& state) {
  bench::Battlefield field{"dock", false};
  UnitTemplate* yardTemplate = AddTemplate(kCategoryBuilding, "bench_yard", "data\\bench\\bench_yard");
  yardTemplate->className = "BShipyard";
  yardTemplate->typeCode = kTypeShipyard;
  yardTemplate->loadState = kTemplateLoaded;
  yardTemplate->footprint = std::make_unique<UnitProjection>();
  yardTemplate->footprint->width = 101;
  yardTemplate->footprint->depth = 175;
  UnitTemplate* ship = bench::Battlefield::TrackedTemplate("bench_ship", "data\\bench\\bench_ship", "UnitSpider",
                                                           GetTypeCodeByClassName("UnitSpider"));
  ship->movementKind = 6;
  ship->unitType = kWaterUnit;
  const auto centre = static_cast<int32_t>(bench::kBenchMapCentre);
  auto* yard = dynamic_cast<BShipyard*>(bench::Battlefield::Create("bench_yard", 0, centre, centre, 40));
  for (int i = 0; i < 300; ++i) {
    // (straight near the dock: a diagonal ship before its open end blocks it, as no edge of the
    // ship's own separates it from the dock)
    const bool near = i < 30;
    const int32_t x = near ? centre + 60 + (i % 6) * 25 : centre - 600 + (i % 20) * 60;
    const int32_t z = near ? centre - 80 + (i / 6) * 40 : centre + 300 + (i / 20) * 20;
    bench::Battlefield::Create("bench_ship", 1, x, z, 40, near ? 2 * (i % 4) : i % 8);
  }
  if (yard == nullptr || !yard->IsDockFree()) {
    state.SkipWithError("the dock is not free");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(yard->IsDockFree());
  state.counters["free"] = static_cast<double>(RunningWorldGrid()->free_entities().size());
}
BENCHMARK(BM_ShipyardIsDockFree)->Unit(benchmark::kMicrosecond);
// A building panel that keeps its tabs as the HUD's panel tabs do and nothing else.
class BenchPanelView : public BuildingPanelView {
 public:
  bool Open(Entity* entity, PanelIconId) override {
    tabs_.clear();
    entity_ = entity;
    current_ = -1;
    return true;
  }
  void AddWindow() override {}
  void Close() override { entity_ = nullptr; }
  bool IsOpen() const override { return entity_ != nullptr; }
  Entity* Shows() const override { return entity_; }
  int ShowDocked(bool) override { return 1; }
  void SetActionIcon(int, PanelIconId) override {}
  void SetActionTooltip(int, const char*) override {}
  void SetActionHelpText(int, const char*) override {}
  void SetInfoText(int, const char*) override {}
  void SetInfoValue(int, int32_t) override {}
  void SetQueueProgress(int, float) override {}
  void SetQueueHeadText(int, const char*) override {}
  int AddTab(PanelIconId icon, const char*, const char*) override {
    tabs_.push_back(std::make_unique<PanelTab>());
    icons_.resize(tabs_.size());
    icons_.back() = icon;
    return static_cast<int>(tabs_.size()) - 1;
  }
  int TabCount() const override { return static_cast<int>(tabs_.size()); }
  int SelectTab(int tab) override { return current_ = tab < TabCount() ? tab : -1; }
  int CurrentTab() const override { return current_; }
  PanelIconId GetTabIcon(int tab) const override { return tab >= 0 && tab < TabCount() ? icons_[tab] : kPanelNoIcon; }
  void SetIcon(int tab, int column, int row, PanelIconId icon, const char* text, const char* hint) override {
    if (PanelTab* t = Tab(tab)) t->SetIcon(column, row, icon, text, hint);
  }
  PanelIconId GetIcon(int tab, int area, int index) const override {
    return tab >= 0 && tab < TabCount() ? tabs_[tab]->GetIcon(area, index) : kPanelNoIcon;
  }
  void SetCellFlag(int tab, int column, int row, int32_t flag) override {
    if (PanelTab* t = Tab(tab)) t->SetCellFlag(column, row, flag);
  }
  void SetCellMark(int tab, int column, int row, char mark) override {
    if (PanelTab* t = Tab(tab)) t->SetCellMark(column, row, mark);
  }
  void SetCellMark2(int, int, int, uint8_t) override {}
  void SetCellValue(int, int, int, int, float) override {}
  void SortGrid(int tab, PanelGridOrder) override {
    if (PanelTab* t = Tab(tab)) t->SortGridByTechOrder(true);
  }
  void SetListSize(int tab, int list, uint32_t size) override {
    if (PanelTab* t = Tab(tab)) t->SetListSize(list, size);
  }
  uint32_t GetListSize(int, int) const override { return 0; }
  void SetListItem(int tab, int list, int index, PanelIconId icon, const char* text, const char* hint) override {
    if (PanelTab* t = Tab(tab)) t->SetListItem(list, index, icon, text, hint);
  }
  void SetListValue(int, int, int, int32_t) override {}
  void SetListMark(int, int, int, char) override {}
  void SetSelection(int, int, int) override {}
  void SetProgress(int, int, float) override {}
  void SetScroll(int tab, int32_t position, int area) override {
    if (PanelTab* t = Tab(tab)) t->SetScroll(position, area);
  }
  uint32_t GetScroll(int tab, int area) const override {
    return tab >= 0 && tab < TabCount() ? tabs_[tab]->GetScroll(area) : 0;
  }
  void ResetTab(int tab) override {
    if (PanelTab* t = Tab(tab)) t->Reset();
  }
  void SetListCallback(BuildingListCallback, BuildingBase*) override {}
  void SetActionCallback(BuildingActionCallback, BuildingBase*) override {}
  void SetTabCallback(BuildingTabCallback, BuildingBase*) override {}

 private:
  PanelTab* Tab(int tab) { return tab >= 0 && tab < TabCount() ? tabs_[tab].get() : nullptr; }
  std::vector<std::unique_ptr<PanelTab>> tabs_;
  std::vector<PanelIconId> icons_;
  Entity* entity_ = nullptr;
  int current_ = -1;
};

// Player 0's academy with 64 unit types, 64 building types and the table's technologies, every
// one researchable now.
void BM_AcademyPanel(benchmark::State& state) {
  bench::Battlefield field("bench_academy", false);
  InstallEconomy(nullptr);
  GameStateStruct& game = GetGameState();
  game.playerTable.reset();
  game.AllocatePlayerTable();
  ProgramEconomy().MakePlayerEconomy(*game.Player(0));
  game.localPlayer = 0;
  UnitTemplate* academy = AddTemplate(kCategoryBuilding, "bench_academy", "data\\bench\\academy");
  academy->className = "BAcademy";
  academy->typeCode = kTypeAcademy;
  academy->loadState = kTemplateLoaded;
  academy->buildCost.time = 10;
  auto researchable = [](int32_t category, const std::string& name, int32_t action) {
    UnitTemplate* t = AddTemplate(category, name, name);
    t->category = category;
    t->loadState = kTemplateLoaded;
    t->buildActionId = action;
    t->nameKey = "name_" + name;
    t->buildCost.time = 10;
    t->unitResearchCost = TimeCost{10, 20, 30, 40, 0, 60};
    t->researchUnitSet = {name + "_tech"};
  };
  for (int i = 0; i < 64; ++i) {
    researchable(kCategoryUnit, "bench_unit" + std::to_string(i), 0x3000 + i);
    researchable(kCategoryBuilding, "bench_building" + std::to_string(i), 0x3100 + i);
  }
  for (const TechnologyRow* row = kTechnologyTable; row->name != nullptr; ++row) {
    researchable(kCategoryTechnology, row->name, 0);
  }
  auto* a = dynamic_cast<BAcademy*>(bench::Battlefield::Create("bench_academy", 0, 20 * 512 - 65536 + 200,
                                                              20 * 512 - 65536 + 200, 60));
  PlayerRecord* record = game.Player(0);
  record->economy->OnLoad(record);
  BenchPanelView view;
  BuildingPanelView* previous = InstallBuildingPanelView(&view);
  for (auto _ : state) {
    a->OpenActionPanel();
    benchmark::DoNotOptimize(view.GetIcon(0, 0, 0));
  }
  state.counters["listed"] = static_cast<double>(a->unitUpgrades.entries.size() + a->buildingUpgrades.entries.size() +
                                                 a->technologies.entries.size());
  InstallBuildingPanelView(previous);
  record->economy->Clear();
  DeleteAllEntities();
  InstallEconomy(nullptr);
}
BENCHMARK(BM_AcademyPanel)->Unit(benchmark::kMillisecond);

}  // namespace
