// Speed of the game server's network side: the elimination check of 200 entities of one player
// deleted in one frame of a combat game (target 0.5 ms: the check walks the owner's list per
// deletion), an Update of a network game with nothing to do (target 20 us), and 300 mixed game
// messages received by a client and carried out by the dispatcher (target 1 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "entities/entity_pass.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "net/fake_driver.h"
#include "net/game_messages.h"
#include "net/game_server.h"
#include "units/classes/unit_nashorn.h"

namespace {

// A connected session of players 0-7 with nothing to carry.
class QuietDriver final : public kvz::INetDriver {
 public:
  bool IsServer() const override { return true; }
  int GetOwnPlayer() const override { return 0; }
  bool IsPlayerConnected(int player) const override { return player >= 0 && player < 8; }
  int LastReceivedDestination() const override { return -1; }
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

// A client's frame of 300 messages from players 0 and 2: values and commands of registered units
// (some of ids nobody holds), chat lines, unit speeds, statistics with mines, talk states and
// destructions of unknown ids.
void BM_DispatchOf300MixedMessages(benchmark::State& state) {
  kvz::test::FakeDriver driver;
  driver.own = 1;
  driver.players = 3;
  kvz::GameStateStruct& game = kvz::GetGameState();
  if (game.Player(0) == nullptr) game.AllocatePlayerTable();
  kvz::GameServer& server = kvz::GetGameServer();
  server.SetDriver(&driver);
  server.missionRunning = true;
  kvz::NetworkGameFlag() = 1;
  std::vector<std::unique_ptr<kvz::UnitNashorn>> units;
  for (uint32_t i = 0; i < 40; ++i) {
    auto unit = std::make_unique<kvz::UnitNashorn>();
    unit->state->entityId = kvz::MakeEntityID(2, 0x100 + i);
    unit->state->owner = 2;
    server.RegisterEntity(unit->Id(), unit.get());
    units.push_back(std::move(unit));
  }
  std::vector<std::pair<std::vector<uint8_t>, int>> frame;
  for (int i = 0; i < 300; ++i) {
    const int sender = i % 3 == 0 ? 0 : 2;
    const kvz::EntityID id = kvz::MakeEntityID(2, 0x100 + static_cast<uint32_t>(i % 50));
    switch (i % 10) {
      case 0:
      case 1:
      case 2: {
        kvz::EntityCommandMessage m;
        m.id = id;
        m.key = 27;  // the experience, below the next level
        m.value = i;
        frame.push_back({kvz::WriteEntityCommand(m), sender});
        break;
      }
      case 3:
      case 4:
        frame.push_back({kvz::WriteChat("line " + std::to_string(i) + " of the frame"), sender});
        break;
      case 5: {
        kvz::PlayerSettingMessage m;
        m.player = sender;
        m.speed = i % 4;
        frame.push_back({kvz::WritePlayerSetting(m), sender});
        break;
      }
      case 6: {
        kvz::StatisticsMessage m;
        m.player = static_cast<uint8_t>(sender);
        for (int v = 0; v < 6; ++v) m.values[v] = i + v;
        m.mines.resize(10);
        frame.push_back({kvz::WriteStatistics(m), sender});
        break;
      }
      case 7:
        frame.push_back({kvz::WriteTalkState(i % 2), sender});
        break;
      default:
        frame.push_back({kvz::WriteDestroyEntity(kvz::MakeEntityID(2, 0x9000 + static_cast<uint32_t>(i))), sender});
        break;
    }
  }
  int32_t safeId = 7;
  int64_t messages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    server.receivedChat.clear();
    for (const auto& [bytes, sender] : frame) {
      driver.Put(bytes, sender, safeId);
      safeId += 8;
    }
    state.ResumeTiming();
    benchmark::DoNotOptimize(server.DispatchMessages());
    messages += static_cast<int64_t>(frame.size()) - static_cast<int64_t>(driver.inbox.size());
  }
  state.counters["chat_lines"] = static_cast<double>(server.receivedChat.size());
  state.SetItemsProcessed(messages);
  server.receivedChat.clear();
  for (auto& unit : units) server.UnregisterEntity(unit->Id());
  kvz::NetworkGameFlag() = 0;
  server.missionRunning = false;
  server.SetDriver(server.OwnDriver());
}
BENCHMARK(BM_DispatchOf300MixedMessages)->Unit(benchmark::kMicrosecond);

}  // namespace
