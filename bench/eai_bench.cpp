// Economic AI benchmarks.
//
// The plan: EAIPlan::Replan of a computer player in its growth phase over an items net of 150
// items (the key buildings with their upgrade levels and 113 units) with 30 busy factories and an
// economy HQ without free drones, so that every call walks the to-do list, the current request
// (looking through every factory) and the upgrade list without giving an order, the most a call
// without an order costs. Target: at most 0.2 ms per call.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/eai_plan.h"
#include "buildings/b_hq_economy_mode.h"
#include "buildings/b_power_plant.h"
#include "economy/items_net.h"
#include "economy/player_economy.h"
#include "entities/entity_class_table.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/unit_template.h"
#include "game/game_state.h"

namespace {

using namespace kvz;

constexpr int kPlanItems = 150;
constexpr int kFactories = 30;

// The player's HQ and factories made directly (no game server, no grid), registered so that the
// plan's slots find them, and chained as the player's entity list.
class PlanWorld {
 public:
  PlanWorld() {
    GameStateStruct& game = GetGameState();
    if (game.Player(0) == nullptr) game.AllocatePlayerTable();
    record_ = game.Player(0);
    economy_.owner = record_;
    economy_.itemsNet = std::make_unique<items_net>();
    // The key buildings, each with its three upgrade levels where it has them.
    for (int32_t type = kTypeIronOreMine; type <= kTypeEnergyRelayPost; ++type) {
      auto t = std::make_unique<UnitTemplate>();
      t->typeCode = type;
      t->category = kCategoryBuilding;
      AddItem(t.get(), kItemBuilding);
      for (int32_t kind = kItemUpgrade1; kind <= kItemUpgrade3; ++kind) {
        if (KeyItemSlot(type, kind) >= 0) AddItem(t.get(), kind);
      }
      templates_.push_back(std::move(t));
    }
    // Units up to 150 items, made by the factories four each.
    while (economy_.itemsNet->count() < kPlanItems) {
      auto t = std::make_unique<UnitTemplate>();
      t->category = kCategoryUnit;
      t->unitType = kLightGroundUnit;
      units_.push_back(t.get());
      AddItem(t.get(), kItemUnit, 1);
      templates_.push_back(std::move(t));
    }
    hq_.typeCode = kTypeHQEconomyMode;
    hq_.category = kCategoryBuilding;
    Add(std::make_unique<BHQEconomyMode>(), &hq_);
    for (int i = 0; i < kFactories; ++i) {
      auto t = std::make_unique<UnitTemplate>();
      t->typeCode = kTypeLightWeaponFactory;
      t->category = kCategoryBuilding;
      for (int u = 0; u < 4; ++u) t->producedUnits.push_back(units_[static_cast<size_t>((i * 4 + u) % units_.size())]);
      auto e = std::make_unique<BPowerPlant>();
      // Busy: one unit in production.
      e->state->productionQueue.push_back(ProductionOrder{t->producedUnits.front(), 1});
      Add(std::move(e), t.get());
      templates_.push_back(std::move(t));
    }
    for (size_t i = 0; i + 1 < buildings_.size(); ++i) buildings_[i]->nextOfOwner = buildings_[i + 1].get();
    record_->entityList = buildings_.front().get();

    plan_.SetOwner(&economy_);
    for (const auto& b : buildings_) plan_.AddBuilding(b.get());
    plan_.CacheKeyItems();
    plan_.BuildInitialToDoList();
    // Growth, every block applied; twenty buildings to do and a request for a unit.
    plan_.phase = 3;
    for (uint8_t& applied : plan_.blockApplied) applied = 1;
    for (int i = 0; i < 20; ++i) plan_.toDo.push_back(PlanNode{i % 37, 1, 0, 0});
    plan_.request.push_back(PlanNode{economy_.itemsNet->count() - 1, 5, 0, 0});
  }
  ~PlanWorld() {
    plan_.Clear();
    for (const auto& b : buildings_) GetEntityTable().UnregisterEntity(b->Id());
    record_->entityList = nullptr;
  }
  EAIBuildPlan& Plan() { return plan_; }

 private:
  void AddItem(const UnitTemplate* t, int32_t kind, uint8_t done = 0) {
    ItemsNetItem item;
    item.kind = kind;
    item.unitTemplate = t;
    item.available = 1;
    item.done = done;
    economy_.itemsNet->items.push_back(item);
  }
  void Add(std::unique_ptr<Entity> e, UnitTemplate* t) {
    e->unitTemplate = t;
    e->state->entityId = static_cast<EntityID>(buildings_.size() + 1);
    e->state->owner = 0;
    GetEntityTable().RegisterEntity(e->Id(), e.get());
    buildings_.push_back(std::move(e));
  }

  PlayerRecord* record_ = nullptr;
  PlayerEconomy economy_;
  EAIBuildPlan plan_;
  UnitTemplate hq_;
  std::vector<std::unique_ptr<UnitTemplate>> templates_;
  std::vector<UnitTemplate*> units_;
  std::vector<std::unique_ptr<Entity>> buildings_;
};

void BM_EAIPlanReplan(benchmark::State& state) {
  PlanWorld world;
  for (auto _ : state) {
    world.Plan().Replan(nullptr, nullptr);
    benchmark::DoNotOptimize(world.Plan().a);
  }
}
BENCHMARK(BM_EAIPlanReplan)->Unit(benchmark::kMicrosecond);

}  // namespace
