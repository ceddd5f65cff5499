// Speed of the move reservations: the full check of a human player's 200-step path against 50
// moves under way of about 100 cells each (target 0.5 ms), and the pruning of those 50
// reservations in a frame (target 20 us).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "net/game_server.h"
#include "units/classes/unit_nashorn.h"
#include "units/fr_path.h"

namespace {

using kvz::FRPath;

// Fifty computer players' units moving east in rows three cells apart from z = 1008 on, each
// holding about 100 cells, and a human player's unit at the origin.
struct MovesUnderWay {
  kvz::UnitTemplate type;
  std::vector<std::unique_ptr<kvz::UnitNashorn>> blockers;
  kvz::UnitNashorn mover;

  MovesUnderWay() {
    kvz::GameStateStruct& game = kvz::GetGameState();
    if (game.Player(0) == nullptr) game.AllocatePlayerTable();
    game.Player(0)->control = kvz::kPlayerHuman;
    game.Player(2)->control = kvz::kPlayerComputer;
    type.movementKind = 3;
    type.footprint = std::make_unique<kvz::UnitProjection>();
    type.footprint->width = 6;
    type.footprint->depth = 4;
    kvz::GameServer& server = kvz::GetGameServer();
    server.ClearReservations();
    for (int i = 0; i < 50; ++i) {
      auto unit = std::make_unique<kvz::UnitNashorn>();
      Place(*unit, 0x20000100u + static_cast<uint32_t>(i), 2, 0, 1008 + 48 * i);
      unit->state->speed = 1.0f;
      server.RegisterEntity(unit->Id(), unit.get());
      auto path = std::make_unique<FRPath>();
      path->Clear();
      path->steps[0] = FRPath::MakeStep(FRPath::kStepRun, 255, 0, 0);
      path->steps[1] = FRPath::MakeStep(FRPath::kStepRun, 12, 0, 0);
      bool shortened = false;
      server.CheckAndAdaptPath(*unit, path, shortened);
      blockers.push_back(std::move(unit));
    }
    Place(mover, 0x00000100u, 0, 0, 0);
  }
  ~MovesUnderWay() {
    kvz::GameServer& server = kvz::GetGameServer();
    for (auto& unit : blockers) {
      server.UnregisterEntity(unit->Id());
      unit->unitTemplate = nullptr;
    }
    mover.unitTemplate = nullptr;
    server.ClearReservations();
  }
  void Place(kvz::UnitNashorn& unit, kvz::EntityID id, int owner, int32_t x, int32_t z) {
    unit.unitTemplate = &type;
    unit.state->entityId = id;
    unit.state->owner = owner;
    unit.state->position[0] = x;
    unit.state->position[2] = z;
    unit.state->floatPosition[0] = static_cast<float>(x);
    unit.state->floatPosition[2] = static_cast<float>(z);
  }
  size_t ReservedCells() const {
    size_t n = 0;
    for (const kvz::MoveReservation& r : kvz::GetGameServer().Reservations()) n += r.cells.size();
    return n;
  }
};

// A staircase of 199 single-cell runs, east and north by turns, with the points after each cell.
std::unique_ptr<FRPath> Staircase() {
  auto path = std::make_unique<FRPath>();
  path->Clear();
  for (int i = 0; i < FRPath::kMaxSteps - 1; ++i) {
    path->steps[i] = FRPath::MakeStep(FRPath::kStepRun, 1, (i % 2) * 2, 0);
    path->SetActionPointsAt(i, static_cast<uint16_t>(1000 - i));
    path->SetEnergyAt(i, static_cast<uint16_t>(500 - i));
  }
  path->SetStepCount(FRPath::kMaxSteps - 1);
  return path;
}

void BM_CheckAndAdaptPath(benchmark::State& state) {
  MovesUnderWay moves;
  kvz::GameServer& server = kvz::GetGameServer();
  for (auto _ : state) {
    std::unique_ptr<FRPath> path = Staircase();
    bool shortened = false;
    benchmark::DoNotOptimize(server.CheckAndAdaptPath(moves.mover, path, shortened));
    server.ReleaseReservation(moves.mover.Id());
  }
  state.counters["reserved_cells"] = static_cast<double>(moves.ReservedCells());
}
BENCHMARK(BM_CheckAndAdaptPath)->Unit(benchmark::kMicrosecond);

void BM_PruneReservations(benchmark::State& state) {
  MovesUnderWay moves;
  kvz::GameServer& server = kvz::GetGameServer();
  for (auto _ : state) server.PruneReservations();
  state.counters["reserved_cells"] = static_cast<double>(moves.ReservedCells());
}
BENCHMARK(BM_PruneReservations)->Unit(benchmark::kMicrosecond);

}  // namespace
