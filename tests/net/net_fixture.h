// Computers on a simulated network for the transport and driver tests: each has its host, its
// network context (its own tables, callback slots and clock) and either a bare transport
// endpoint or a network driver; frames update every computer and then let time pass.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "net/datagram.h"
#include "net/net_context.h"
#include "net/net_driver.h"
#include "net/transport.h"
#include "platform/net/address.h"
#include "support/sim_network.h"

namespace kvz::test {

// 127.0.0.n: the simulated hosts (nothing leaves the process anyway).
inline uint32_t SimIp(int n) { return platform::net::MakeAddress(127, 0, 0, static_cast<uint32_t>(n)); }

// What the callback slots of one computer were told.
struct SlotRecord {
  std::vector<PlayerNameReport> names;
  std::vector<std::pair<int, int>> statuses;  // {code, player}
  std::vector<std::pair<int, int>> lost;      // {net id, flag}
  std::vector<uint32_t> statusTimes;          // the tick count of each status
  int resends = 0;
  int Count(int code, int player) const {
    int n = 0;
    for (const auto& s : statuses) n += (s.first == code && s.second == player) ? 1 : 0;
    return n;
  }
};

struct SimComputer {
  SimComputer(SimNetwork& network, int n, int32_t skew = 0)
      : host(network.HostAt(SimIp(n), skew)), context(host, host.Clock()) {
    context.playerName = [this](const PlayerNameReport& r) { slots.names.push_back(r); };
    context.status = [this](int code, int player) {
      slots.statuses.emplace_back(code, player);
      slots.statusTimes.push_back(host.Now());
    };
    context.playerLost = [this](int id, int flag) { slots.lost.emplace_back(id, flag); };
    context.resend = [this](const uint32_t*, int) { ++slots.resends; };
  }
  SimNetwork::Host& host;
  NetContext context;
  SlotRecord slots;
  // Events of the last frames, in order (0 left out).
  std::vector<int> events;
  NetEvent lastEvent;
  bool Saw(int event) const { return std::find(events.begin(), events.end(), event) != events.end(); }
};

// A computer with a bare transport endpoint.
struct TransportComputer : SimComputer {
  using SimComputer::SimComputer;
  std::unique_ptr<NetPeer> endpoint;
  NetServer* server() const { return static_cast<NetServer*>(endpoint.get()); }
  NetClient* client() const { return static_cast<NetClient*>(endpoint.get()); }
  void Update() {
    if (!endpoint) return;
    NetEvent e;
    const int code = endpoint->Update(e);
    if (code != 0) {
      events.push_back(code);
      lastEvent = e;
    }
  }
  // Received payloads (as strings) with their senders.
  std::vector<std::pair<int, std::string>> Drain() {
    std::vector<std::pair<int, std::string>> out;
    uint8_t buffer[kMaxDatagramPayload];
    for (;;) {
      int sender = -1;
      const int n = endpoint->ReceiveNext(buffer, sizeof buffer, sender);
      if (n < 0) break;
      out.emplace_back(sender, std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(n)));
    }
    return out;
  }
};

// A computer with a network driver.
struct DriverComputer : SimComputer {
  DriverComputer(SimNetwork& network, int n, int32_t skew = 0) : SimComputer(network, n, skew), driver(context) {}
  CNetDriver driver;
  // Messages the driver delivered: {sender, bytes without SafeID}.
  std::vector<std::pair<int, std::string>> received;
  bool receive = true;
  void Update() {
    // A computer that left lingers until its last datagrams are through.
    if (driver.GetState() == kStateLingering) {
      driver.Linger();
      return;
    }
    NetEvent e;
    const int code = driver.Update(e);
    if (code != 0) {
      events.push_back(code);
      lastEvent = e;
    }
    if (code == kDriverSessionReady) driver.ClearFirstCreation();  // as the game server does
    if (!receive) return;
    uint8_t buffer[kMaxDatagramPayload];
    for (int i = 0; i < 10000; ++i) {
      int sender = -1;
      const int n = driver.Receive(buffer, sizeof buffer, sender);
      if (n >= 0) {
        received.emplace_back(sender, std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(n)));
      } else if (!HasMore()) {
        break;
      }
    }
  }
  bool HasMore() {
    int any = 1001;
    return driver.HasMessage(any);
  }
};

template <typename Computer>
class SimFixture : public ::testing::Test {
 protected:
  Computer& Add(int n, int32_t skew = 0) {
    computers_.push_back(std::make_unique<Computer>(network_, n, skew));
    return *computers_.back();
  }
  // One frame: every computer updates (in the order they were added), then `ms` pass.
  void Frame(uint32_t ms = 10) {
    for (auto& c : computers_) c->Update();
    network_.Advance(ms);
  }
  // Frames until `done` holds; false when it does not within `frames`.
  bool RunUntil(const std::function<bool()>& done, int frames = 3000, uint32_t ms = 10) {
    for (int i = 0; i < frames; ++i) {
      if (done()) return true;
      Frame(ms);
    }
    return done();
  }
  void RunFor(uint32_t ms, uint32_t step = 10) {
    for (uint32_t t = 0; t < ms; t += step) Frame(step);
  }

  SimNetwork network_{11};
  std::vector<std::unique_ptr<Computer>> computers_;
};

}  // namespace kvz::test
