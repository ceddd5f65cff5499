// Items net benchmark: `items_net::build` over 600 templates (200 buildings, 400 units) of five
// items each (research, base item, three upgrade levels: 3,000 items), every item with one
// requirement term of 5 names (an "or" of other templates' research and upgrade names), and the
// buildings producing the units. Target: at most 20 ms per player at mission load.
#include <benchmark/benchmark.h>

#include <string>

#include "economy/items_net.h"
#include "entities/unit_template.h"
#include "mission/scenario_script.h"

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

}  // namespace
