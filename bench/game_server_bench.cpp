// Speed of the game server's network side: the elimination check of 200 entities of one player
// deleted in one frame of a combat game (target 0.5 ms: the check walks the owner's list per
// deletion), and an Update of a network game with nothing to do (target 20 us).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "entities/entity_pass.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "net/game_server.h"
#include "units/classes/unit_nashorn.h"

namespace {

// A connected session of players 0-7 with nothing to carry.
class QuietDriver final : public kvz::INetDriver {
 public:
  bool IsServer() const override { return true; }
  int GetOwnPlayer() const override { return 0; }
  bool IsPlayerConnected(int player) const override { return player >= 0 && player < 8; }
};

struct NetworkGame {
  QuietDriver driver;
  NetworkGame() {
    kvz::GameStateStruct& game = kvz::GetGameState();
    if (game.Player(0) == nullptr) game.AllocatePlayerTable();
    kvz::GameServer& server = kvz::GetGameServer();
    server.SetDriver(&driver);
    server.SetCombatMode(kvz::kCombatModeCombat);
    server.missionRunning = true;
    kvz::NetworkGameFlag() = 1;
  }
  ~NetworkGame() {
    kvz::GameServer& server = kvz::GetGameServer();
    kvz::NetworkGameFlag() = 0;
    server.missionRunning = false;
    server.SetCombatMode(kvz::kCombatModeNormal);
    server.SetDriver(server.OwnDriver());
  }
};

void BM_EliminationCheckOf200Deletions(benchmark::State& state) {
  NetworkGame session;
  kvz::UnitTemplate type;
  type.category = kvz::kCategoryUnit;
  std::vector<std::unique_ptr<kvz::UnitNashorn>> units;
  for (int i = 0; i < 200; ++i) {
    auto unit = std::make_unique<kvz::UnitNashorn>();
    unit->unitTemplate = &type;
    unit->state->entityId = 0x30000100u + static_cast<uint32_t>(i);
    units.push_back(std::move(unit));
  }
  kvz::GameServer& server = kvz::GetGameServer();
  for (auto _ : state) {
    state.PauseTiming();
    for (auto& unit : units) kvz::AddEntityToPlayer(unit.get(), 3);
    state.ResumeTiming();
    for (auto& unit : units) {
      kvz::RemoveEntityFromPlayer(unit.get());
      server.CheckPlayerEliminated(unit.get());
    }
  }
  for (auto& unit : units) unit->unitTemplate = nullptr;
}
BENCHMARK(BM_EliminationCheckOf200Deletions)->Unit(benchmark::kMicrosecond);

void BM_GameServerUpdateWithNothingToDo(benchmark::State& state) {
  NetworkGame session;
  kvz::GameServer& server = kvz::GetGameServer();
  for (auto _ : state) benchmark::DoNotOptimize(server.Update());
}
BENCHMARK(BM_GameServerUpdateWithNothingToDo)->Unit(benchmark::kMicrosecond);

}  // namespace
