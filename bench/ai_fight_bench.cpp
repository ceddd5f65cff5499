// The fight arithmetic of the computer players: the strength comparison of two groups and the
// danger list of a unit about to fire, on the bench map's real world grid (the commander bonus of
// every attack value looks at the tiles around the unit), with the heap allocations of each call
// counted.
#include <benchmark/benchmark.h>

#include <memory>

#include "ai/tai_group.h"
#include "bench_battlefield.h"
#include "entities/entity.h"
#include "entities/entity_state.h"
#include "heap_count.h"

namespace {

using namespace kvz;

// Computer player 2's group of n tanks facing an enemy group of m tanks of player 0, 120 units
// apart, in rows of ten; every tank seen by everybody.
class GroupFight {
 public:
  GroupFight(int n, int m) : field_("aifight", false) {
    constexpr float c = bench::kBenchMapCentre;
    own_ = std::make_unique<TAIGroup>(2, nullptr, 0);
    enemy_ = std::make_unique<TAIGroup>(2, nullptr, 0);
    enemy_->status = kEnemyEngaged;
    for (int i = 0; i < n; ++i) own_->AddUnit(Tank(2, c - 30.0f - 15.0f * static_cast<float>(i % 10), c, i));
    for (int i = 0; i < m; ++i) enemy_->AddUnit(Tank(0, c + 90.0f + 15.0f * static_cast<float>(i % 10), c, i));
    own_->enemyGroup = enemy_.get();
    own_->status = kGroupFight;
  }
  TAIGroup& own() { return *own_; }
  TAIGroup& enemy() { return *enemy_; }

 private:
  static Entity* Tank(int player, float x, float c, int i) {
    Entity* e = bench::Battlefield::Make(player, x, c - 100.0f + 25.0f * static_cast<float>(i / 10), player == 0 ? 4 : 0);
    // Some of them hurt: the health factors vary.
    e->state->health = e->state->maxHealth - (i % 4) * e->state->maxHealth / 5;
    return e;
  }

  bench::Battlefield field_;
  std::unique_ptr<TAIGroup> own_;
  std::unique_ptr<TAIGroup> enemy_;
};

void BM_CompareGroups(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  GroupFight fight(n, n);
  long allocations = 0;
  float result = 0.0f;
  for (auto _ : state) {
    const long before = bench::HeapAllocationCount();
    result = fight.own().CompareGroups(&fight.enemy());
    allocations += bench::HeapAllocationCount() - before;
    benchmark::DoNotOptimize(result);
  }
  state.counters["comparison"] = result;
  state.counters["allocations_per_call"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_CompareGroups)->Arg(5)->Arg(20)->Arg(50)->Unit(benchmark::kMicrosecond);

void BM_RateEnemiesForShooter(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  GroupFight fight(n, n);
  TAIGroup& own = fight.own();
  own.RateEnemies(&fight.enemy(), true);  // the fight start fills the own-unit list
  const EntityID shooter = own.GetUnit(0)->Id();
  own.RateEnemiesForShooter(&fight.enemy(), shooter);  // the first call sizes the buffers
  long allocations = 0;
  for (auto _ : state) {
    const long before = bench::HeapAllocationCount();
    own.RateEnemiesForShooter(&fight.enemy(), shooter);
    allocations += bench::HeapAllocationCount() - before;
  }
  state.counters["rated"] = own.dangerList->count();
  state.counters["allocations_per_call"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_RateEnemiesForShooter)->Arg(20)->Unit(benchmark::kMicrosecond);

}  // namespace
