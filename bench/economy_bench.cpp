// Economy benchmarks: the energy-net recompute (Clear and ScanForBuildings) for 200 and for 500
// energy buildings, and one economy update (energy distribution and link states) of a player with
// 300 buildings of which 150 are energy-net nodes. The buildings stand in a grid 150 units apart,
// so every one is linked; no world grid runs, so no beams are drawn.
// Targets per call: the recompute at most 1 ms for 200 and 5 ms for 500 buildings; the update at
// most 0.05 ms per player.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "buildings/b_hq_economy_mode.h"
#include "buildings/b_power_plant.h"
#include "buildings/building_values.h"
#include "economy/energy_net.h"
#include "economy/player_economy.h"
#include "entities/entity_class_table.h"
#include "entities/unit_template.h"
#include "game/game_constants.h"
#include "game/game_state.h"

namespace {

using namespace kvz;

// A player's buildings made directly (no game server, no grid): an economy HQ first, then
// energy-net buildings and others, chained as the player's entity list.
class EconomyWorld {
 public:
  EconomyWorld(int energyBuildings, int otherBuildings) {
    hq_.typeCode = kTypeHQEconomyMode;
    hq_.category = kCategoryBuilding;
    hq_.flags = kTemplateEnergyNet;
    plant_.typeCode = kTypePowerPlant;
    plant_.category = kCategoryBuilding;
    plant_.flags = kTemplateEnergyNet;
    plant_.resourceConsumption[0] = 0.5f;
    other_.typeCode = kTypeSteelWorks;
    other_.category = kCategoryBuilding;
    Add(std::make_unique<BHQEconomyMode>(), &hq_, 0);
    for (int i = 0; i < energyBuildings; ++i) Add(std::make_unique<BPowerPlant>(), &plant_, i + 1);
    for (int i = 0; i < otherBuildings; ++i) Add(std::make_unique<BPowerPlant>(), &other_, energyBuildings + i + 1);
    for (size_t i = 0; i + 1 < buildings_.size(); ++i) buildings_[i]->nextOfOwner = buildings_[i + 1].get();
    EAI_EnergyNet_MaxRailLength = 200;
  }
  Entity* First() const { return buildings_.front().get(); }
  const std::vector<std::unique_ptr<Entity>>& Buildings() const { return buildings_; }

 private:
  void Add(std::unique_ptr<Entity> e, UnitTemplate* t, int index) {
    e->unitTemplate = t;
    e->state->entityId = index + 1;
    e->state->workState = 1;
    e->state->floatPosition[0] = static_cast<float>((index % 20) * 150);
    e->state->floatPosition[2] = static_cast<float>((index / 20) * 150);
    SetBuildingValue(e.get(), kWorkTimeWord, 0.02f);
    SetBuildingValue(e.get(), kOutputEnergy, index % 3 == 0 ? 0.05f : 0.0f);
    buildings_.push_back(std::move(e));
  }
  UnitTemplate hq_, plant_, other_;
  std::vector<std::unique_ptr<Entity>> buildings_;
};

void BM_EnergyNetRecompute(benchmark::State& state) {
  EconomyWorld world(static_cast<int>(state.range(0)), 0);
  EnergyNet net;
  for (auto _ : state) {
    net.Clear();
    net.ScanForBuildings(world.First());
    benchmark::DoNotOptimize(net.Root());
  }
}
BENCHMARK(BM_EnergyNetRecompute)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_PlayerEconomyUpdate(benchmark::State& state) {
  GameStateStruct& game = GetGameState();
  if (game.Player(0) == nullptr) game.AllocatePlayerTable();
  PlayerRecord& record = *game.Player(0);
  EconomyWorld world(150, 150);
  record.entityList = world.First();
  record.capacities[kResourceEnergy] = 1.0e6f;
  PlayerEconomy economy;
  economy.OnLoad(&record);
  float t = 1.0f;
  for (auto _ : state) {
    record.stocks[kResourceEnergy] = 1000.0f;
    t += 0.02f;
    economy.Update(t);
  }
  economy.Clear();
  record.entityList = nullptr;
}
BENCHMARK(BM_PlayerEconomyUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
