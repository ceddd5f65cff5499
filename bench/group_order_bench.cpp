// Benchmark of the command orders' frame step: GroupOrderList::Update on a gather of 20 tanks to a
// point 300 units away on the benchmark map, each call serving one tank (its short move range,
// the position toward its formation slot, its route and the move handed to the game server).
// Between calls the tanks are put back where they stood, idle and with their action points.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench_battlefield.h"
#include "entities/entity.h"
#include "entities/entity_state.h"
#include "entities/tai_unit_list.h"
#include "game/group_orders.h"
#include "world/grid.h"

namespace {

using namespace kvz;

constexpr int kMembers = 20;

struct Standing {
  Entity* unit;
  int32_t x;
  int32_t z;
};

void BM_GroupOrderListUpdateGather(benchmark::State& state) {
  bench::Battlefield field("grouporder", false);
  constexpr float c = bench::kBenchMapCentre;
  std::vector<Standing> tanks;
  for (int i = 0; i < kMembers; ++i) {
    Entity* e = bench::Battlefield::Make(0, c - 150.0f + 30.0f * static_cast<float>(i % 5),
                                         c - 60.0f + 30.0f * static_cast<float>(i / 5), 2);
    e->state->actionPoints = e->state->maxActionPoints = 100;
    e->state->energy = e->state->maxEnergy = 1000;
    tanks.push_back({e, e->state->position[0], e->state->position[2]});
  }
  uint32_t gx = 0, gz = 0;
  Grid::world_to_grid_int(static_cast<int32_t>(c + 150.0f), static_cast<int32_t>(c), gx, gz);
  GroupOrderList& list = CommandOrderList();
  auto newOrder = [&] {
    auto units = std::make_unique<TAIUnitList>(true);
    for (const Standing& t : tanks) units->add_with_value(t.unit, 1);
    auto order = std::make_shared<GroupOrder>(std::move(units), 1);
    order->SetMovePath({{static_cast<int32_t>(gx), static_cast<int32_t>(gz)}}, false, kNoEntity);
    list.Clear();
    list.Add(std::move(order));
  };
  newOrder();
  long served = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (const Standing& t : tanks) {
      EntityState& s = *t.unit->state;
      s.flags &= ~static_cast<uint32_t>(kStateBusy);
      s.move_segments.clear();
      s.actionPoints = 100;
      t.unit->SetPosition(t.x, t.z, s.position[1], true, true);
    }
    if (list.GetCount() == 0) newOrder();
    state.ResumeTiming();
    benchmark::DoNotOptimize(list.Update());
    ++served;
  }
  list.Clear();
  state.counters["calls"] = static_cast<double>(served);
}
BENCHMARK(BM_GroupOrderListUpdateGather)->Unit(benchmark::kMillisecond);

}  // namespace
