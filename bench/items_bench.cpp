// Items net benchmark: `items_net::build` over 600 templates (200 buildings, 400 units) of five
// items each (research, base item, three upgrade levels: 3,000 items), every item with one
// requirement term of 5 names (an "or" of other templates' research and upgrade names), and the
// buildings producing the units. Target: at most 20 ms per player at mission load.
// The shipyard's dock test among 300 free entities. Target: at most 0.05 ms a call.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_battlefield.h"
#include "bench_map.h"
#include "buildings/b_shipyard.h"
#include "economy/items_net.h"
#include "entities/entity_class_table.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "mission/scenario_script.h"
#include "world/grid.h"

namespace {

using namespace kvz;

class TechTree {
 public:
  TechTree() {
    saved_ = GetTemplateHooks().freeCondition;
    GetTemplateHooks().freeCondition = DeleteScenarioConditions;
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
    GetTemplateHooks().freeCondition = saved_;
  }

 private:
  void (*saved_)(ScenarioCondition*) = nullptr;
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

}  // namespace
