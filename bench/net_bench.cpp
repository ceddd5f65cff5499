// Speed of the transport and the network driver on a simulated network, per frame: a server's
// Update with seven clients, 200 reliable datagrams outstanding and data arriving partly out of
// order (target 0.5 ms), an idle server's Update (target 10 us), the driver's Receive with full
// histories (target 2 us a message) and the histories' expiry (target 20 us a frame); the game
// server's look-up of an id among 13 players' 500 entities each (target 50 ns a look-up).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "entities/entity_table.h"
#include "net/game_server.h"
#include "net/net_driver.h"
#include "platform/net/address.h"
#include "support/sim_network.h"
#include "units/classes/unit_nashorn.h"

namespace {

using kvz::test::SimNetwork;

uint32_t Ip(uint32_t n) { return kvz::platform::net::MakeAddress(127, 0, 0, n); }

struct Computer {
  Computer(SimNetwork& network, uint32_t n) : host(network.AddHost(Ip(n))), context(host, host.Clock()), driver(context) {}
  SimNetwork::Host& host;
  kvz::NetContext context;
  kvz::CNetDriver driver;
};

// A server and seven clients in a running session, with a resend period so long that nothing is
// sent again or found lost while the benchmark runs.
struct Session {
  SimNetwork network{5};
  std::vector<std::unique_ptr<Computer>> computers;
  Session() {
    for (uint32_t n = 1; n <= 8; ++n) computers.push_back(std::make_unique<Computer>(network, n));
    Computer& server = *computers[0];
    server.driver.Create(false, true);
    server.driver.StartListening();
    for (size_t i = 1; i < computers.size(); ++i) {
      computers[i]->driver.Create(false, false);
      computers[i]->driver.Connect("127.0.0.1");
    }
    Frames(20);
    server.driver.StartSession(8);
    Frames(20);
    for (auto& c : computers) {
      c->driver.SetResendPeriod(100000000);
      c->driver.ClearFirstCreation();
    }
  }
  void Frames(int n) {
    for (int f = 0; f < n; ++f) {
      for (auto& c : computers) {
        kvz::NetEvent event;
        c->driver.Update(event);
        uint8_t buffer[kvz::kMaxDatagramPayload];
        int sender;
        while (c->driver.Receive(buffer, sizeof buffer, sender) >= 0) {
        }
      }
      network.Advance(10);
    }
  }
  kvz::NetServer& Server() { return *computers[0]->driver.Server(); }
};

// A framed game message: type, resent flag, some bytes, the SafeID.
std::vector<uint8_t> Framed(int32_t safeId) {
  std::vector<uint8_t> m = {18, 0, 8, 0, 'b', 'e', 'n', 'c', 'h', 'm', 'a', 'r', 'k', 0, 0, 0, 0};
  kvz::PutU32(m.data() + m.size() - 4, static_cast<uint32_t>(safeId));
  return m;
}

// Data datagrams from every client, ten each, one in ten swapped with its neighbour.
void Arrivals(Session& s, std::vector<uint32_t>& nextId, std::vector<int32_t>& nextSafeId, std::mt19937& random) {
  for (int client = 0; client < 7; ++client) {
    std::vector<std::vector<uint8_t>> batch;
    for (int k = 0; k < 10; ++k) {
      const std::vector<uint8_t> message = Framed(nextSafeId[client]);
      nextSafeId[client] += 8;
      batch.push_back(kvz::BuildDatagram({kvz::NETMSG_DATA, 7, client, nextId[client]++, 0, 0, 0}, message.data(),
                                         message.size()));
    }
    for (size_t k = 0; k + 1 < batch.size(); ++k) {
      if (random() % 10 == 0) std::swap(batch[k], batch[k + 1]);
    }
    // From the client's own game socket: a client is known by its address and port.
    const uint16_t port = s.computers[static_cast<size_t>(1 + client)]->driver.Endpoint()->GamePort();
    for (const auto& d : batch) s.network.Inject({Ip(2 + client), port}, {Ip(1), kvz::kGamePort}, d);
  }
}

void BM_ServerUpdateBusy(benchmark::State& state) {
  Session s;
  // 200 reliable datagrams the clients never acknowledge.
  for (int c = 2; c <= 8; ++c) s.network.Block(Ip(1), Ip(c));
  const std::vector<uint8_t> message = Framed(7);
  for (int i = 0; i < 200; ++i) s.Server().SendData(message.data(), message.size(), i % 7);
  std::vector<uint32_t> nextId(7, 3);
  std::vector<int32_t> nextSafeId;
  for (int c = 0; c < 7; ++c) nextSafeId.push_back(c);
  std::mt19937 random(1);
  uint8_t buffer[kvz::kMaxDatagramPayload];
  for (auto _ : state) {
    state.PauseTiming();
    Arrivals(s, nextId, nextSafeId, random);
    state.ResumeTiming();
    kvz::NetEvent event;
    benchmark::DoNotOptimize(s.Server().Update(event));
    int sender;
    while (s.Server().ReceiveNext(buffer, sizeof buffer, sender) >= 0) {
    }
  }
  state.counters["outstanding"] = static_cast<double>(s.Server().SendQueueSize());
  state.SetItemsProcessed(state.iterations() * 70);
}
BENCHMARK(BM_ServerUpdateBusy)->Unit(benchmark::kMicrosecond);

void BM_ServerUpdateIdle(benchmark::State& state) {
  Session s;
  for (auto _ : state) {
    kvz::NetEvent event;
    benchmark::DoNotOptimize(s.Server().Update(event));
  }
  state.counters["clients"] = s.Server().ClientCount();
  state.counters["state"] = s.Server().State();
}
BENCHMARK(BM_ServerUpdateIdle)->Unit(benchmark::kMicrosecond);

void BM_DriverReceiveWithFullHistories(benchmark::State& state) {
  Session s;
  kvz::CNetDriver& driver = s.computers[0]->driver;
  std::vector<uint32_t> nextId(7, 3);
  std::vector<int32_t> nextSafeId;
  for (int c = 0; c < 7; ++c) nextSafeId.push_back(c);
  std::mt19937 random(2);
  uint8_t buffer[kvz::kMaxDatagramPayload];
  int sender;
  // Fill the received history.
  for (int round = 0; round < 15; ++round) {
    Arrivals(s, nextId, nextSafeId, random);
    kvz::NetEvent event;
    driver.Update(event);
    while (driver.Receive(buffer, sizeof buffer, sender) >= 0) {
    }
  }
  int64_t messages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Arrivals(s, nextId, nextSafeId, random);
    kvz::NetEvent event;
    s.Server().Update(event);  // the transport reads them; the driver's own Update is not measured
    state.ResumeTiming();
    while (driver.Receive(buffer, sizeof buffer, sender) >= 0) ++messages;
  }
  state.SetItemsProcessed(messages);
}
BENCHMARK(BM_DriverReceiveWithFullHistories)->Unit(benchmark::kMicrosecond);

void BM_HistoriesExpiry(benchmark::State& state) {
  kvz::NetMessageHistory sent(false), received(true);
  const std::vector<uint8_t> message = Framed(0);
  for (int i = 0; i < kvz::NetMessageHistory::kSize; ++i) {
    sent.Push(message.data(), message.size(), i, 1, 0, -1, 1000);
    received.Push(message.data(), message.size(), i, -1, -1, 2, 1000);
  }
  uint32_t now = 2000;
  for (auto _ : state) {
    sent.Expire(now);
    received.Expire(now);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_HistoriesExpiry)->Unit(benchmark::kMicrosecond);

// 13 players with 500 registered entities each, all ids of one low byte, and look-ups of as
// many ids again that nobody holds (serials past the registered ones), shuffled: half hit.
void BM_FindEntity(benchmark::State& state) {
  constexpr int kPlayers = 13;
  constexpr uint32_t kPerPlayer = 500;
  kvz::GameServer& server = kvz::GetGameServer();
  std::vector<std::unique_ptr<kvz::UnitNashorn>> entities;
  std::vector<kvz::EntityID> lookups;
  for (int player = 0; player < kPlayers; ++player) {
    for (uint32_t i = 0; i < 2 * kPerPlayer; ++i) {
      const kvz::EntityID id = kvz::MakeEntityID(player, (i << 8) | 0x5Au);
      lookups.push_back(id);
      if (i >= kPerPlayer) continue;
      auto entity = std::make_unique<kvz::UnitNashorn>();
      entity->state->entityId = id;
      server.RegisterEntity(id, entity.get());
      entities.push_back(std::move(entity));
    }
  }
  std::shuffle(lookups.begin(), lookups.end(), std::mt19937(3));
  int64_t hits = 0;
  for (auto _ : state) {
    for (kvz::EntityID id : lookups) hits += server.FindEntity(id) != nullptr;
    benchmark::DoNotOptimize(hits);
  }
  for (auto& entity : entities) server.UnregisterEntity(entity->Id());
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations() * lookups.size());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lookups.size()));
}
BENCHMARK(BM_FindEntity)->Unit(benchmark::kMicrosecond);

}  // namespace
