// Economy benchmarks: the energy-net recompute (Clear and ScanForBuildings) for 200 and for 500
// energy buildings, and one economy update (energy distribution and link states) of a player with
// 300 buildings of which 150 are energy-net nodes. The buildings stand in a grid 150 units apart,
// so every one is linked; no world grid runs, so no beams are drawn. Last, the destruction of a
// run of 100 tube pieces in the real world grid, with the game server, the player's economy and
// its energy net of 50 buildings (beams drawn), among 510 tube pieces.
// Targets per call: the recompute at most 1 ms for 200 and 5 ms for 500 buildings; the update at
// most 0.05 ms per player; the 100-piece run at most 20 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_battlefield.h"
#include "buildings/b_hq_economy_mode.h"
#include "buildings/b_power_plant.h"
#include "buildings/building_values.h"
#include "economy/economy_install.h"
#include "economy/economy_services.h"
#include "economy/energy_net.h"
#include "economy/player_economy.h"
#include "economy/tubes_net.h"
#include "entities/entity_class_table.h"
#include "entities/entity_panels.h"
#include "entities/entity_pass.h"
#include "entities/unit_template.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "net/game_server_tubes.h"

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

// The program's player economy and the game server's tube pieces for the life of a world; each
// record of the world's player table gets its economy (MakeEconomies).
class InstalledEconomy {
 public:
  InstalledEconomy() {
    InstallEconomy(nullptr);
    InstallGameServerTubes();
  }
  ~InstalledEconomy() {
    InstallTubeServer(nullptr);
    InstallEconomy(nullptr);
  }
  InstalledEconomy(const InstalledEconomy&) = delete;
  InstalledEconomy& operator=(const InstalledEconomy&) = delete;

  static void MakeEconomies() {
    for (int p = 0; p < kPlayerCount; ++p) {
      if (PlayerRecord* record = GetGameState().Player(p); record != nullptr && record->economy == nullptr) {
        ProgramEconomy().MakePlayerEconomy(*record);
      }
    }
  }
};

// Player 0's base on a flat map of 5 x 5 clusters: an economy headquarters and 50 power plants
// 150 units apart (one energy net), and five parallel straight tube runs of 100 pieces between
// two junctions each, south of the buildings. Everything is made through the game server.
class TubesWorld {
 public:
  static constexpr int kRunCount = 5;
  static constexpr int kRunPieces = 100;
  static constexpr int kPlants = 50;

  TubesWorld() {
    InstalledEconomy::MakeEconomies();
    Template("bench_hq", "BHQEconomyMode", kCategoryBuilding, kTemplateEnergyNet);
    Template("bench_plant", "BPowerPlant", kCategoryBuilding, kTemplateEnergyNet);
    Template("TubeCenter", "BTubeCenter", kCategoryBuilding, 0);
    Template("explo_pipe", "Explosion", kCategoryObject, 0);
    EAI_EnergyNet_MaxRailLength = 200;
    GetGameState().localPlayer = 0;
    // The map's first cluster starts at world 20 * 512 - 65536.
    constexpr int kOrigin = 20 * 512 - 65536;
    bench::Battlefield::Create("bench_hq", 0, kOrigin + 100 + 10 * 150, kOrigin + 100, 60);
    for (int i = 0; i < kPlants; ++i) {
      bench::Battlefield::Create("bench_plant", 0, kOrigin + 100 + (i % 10) * 150, kOrigin + 100 + (i / 10) * 150, 60);
    }
    record_ = GetGameState().Player(0);
    record_->economy->OnLoad(record_);
    net_ = record_->economy->tubesNet.get();
    const int32_t x0 = TubesNet::CellOf(kOrigin + 160);
    for (int k = 0; k < kRunCount; ++k) {
      const int32_t y = TubesNet::CellOf(kOrigin + 960) + 5 * k;
      net_->RouteSegment(x0, y, x0 + kRunPieces + 1, y, nullptr, nullptr);
    }
    net_->CreateRealTubes(record_, 1);
    runY_ = TubesNet::CellOf(kOrigin + 960);
    runX0_ = x0;
  }
  ~TubesWorld() {
    for (int p = 0; p < kPlayerCount; ++p) {
      if (PlayerRecord* r = GetGameState().Player(p); r != nullptr && r->economy != nullptr) r->economy->Clear();
    }
  }
  TubesWorld(const TubesWorld&) = delete;
  TubesWorld& operator=(const TubesWorld&) = delete;

  // Destroys the pieces of the first run; its junctions stay.
  void DestroyRun() {
    net_->RemoveNodeS(net_->built->FindNode(runX0_, runY_), net_->built->FindNode(runX0_ + kRunPieces + 1, runY_));
  }
  // Lays the first run again and deletes the destroyed pieces and their explosions.
  void Restore() {
    for (int p = 0; p < kPlayerCount; ++p) {
      PlayerRecord* r = GetGameState().Player(p);
      for (Entity* e = r != nullptr ? r->entityList : nullptr; e != nullptr;) {
        Entity* next = e->nextOfOwner;
        if (e->IsBeingDestroyed() || p == kNeutralPlayer) {
          RemoveEntityFromPlayer(e);
          DestroyEntityObject(e);
        }
        e = next;
      }
    }
    net_->RouteSegment(runX0_, runY_, runX0_ + kRunPieces + 1, runY_, nullptr, nullptr);
    net_->CreateRealTubes(record_, 1);
  }
  // The living tube pieces of player 0.
  int Pieces() const {
    int n = 0;
    for (Entity* e = record_->entityList; e != nullptr; e = e->nextOfOwner) {
      n += e->TypeCode() == kTypeTubeCenter && !e->IsBeingDestroyed() ? 1 : 0;
    }
    return n;
  }
  // The energy net's links.
  size_t Links() const { return record_->economy->energyNet->Links().size(); }

 private:
  static void Template(const char* name, const char* className, int32_t category, uint32_t flags) {
    UnitTemplate* t = AddTemplate(category, name, std::string("data\\bench\\") + name);
    t->className = className;
    t->typeCode = GetTypeCodeByClassName(className);
    t->loadState = kTemplateLoaded;
    t->unitType = kStaticUnit;
    t->flags |= flags;
  }

  InstalledEconomy economy_;
  bench::Battlefield field_{"economy", false, "grass", "LevelGround", 5};
  PlayerRecord* record_ = nullptr;
  TubesNet* net_ = nullptr;
  int32_t runX0_ = 0;
  int32_t runY_ = 0;
};

void BM_DestroyTubeRun(benchmark::State& state) {
  TubesWorld world;
  const int pieces = world.Pieces();
  if (pieces != TubesWorld::kRunCount * (TubesWorld::kRunPieces + 2) || world.Links() != TubesWorld::kPlants) {
    state.SkipWithError("the tube pieces or the energy net were not made");
    return;
  }
  for (auto _ : state) {
    world.DestroyRun();
    state.PauseTiming();
    if (world.Pieces() != pieces - TubesWorld::kRunPieces) state.SkipWithError("the run was not destroyed");
    world.Restore();
    if (world.Pieces() != pieces) state.SkipWithError("the run was not laid again");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DestroyTubeRun)->Unit(benchmark::kMillisecond);

}  // namespace
