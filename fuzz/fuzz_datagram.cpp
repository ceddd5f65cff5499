// Fuzz target of the transport and the network driver: a sequence of datagrams, each a flags
// byte (bit 0: from the peer's own address rather than a stranger's; bit 1: to the discovery
// port; bits 2-7: not 0, from another port), a u16 length and the bytes, put on a simulated network into a server or a client
// endpoint brought into a chosen state first (the first byte: bit 0 the client, bits 1-2 the
// setup phase, a running session, or a change of host under way). Every datagram is followed
// by a frame of every computer; whatever arrives, the endpoints keep to their tables.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "net/net_driver.h"
#include "platform/net/address.h"
#include "support/sim_network.h"

namespace {

using kvz::CNetDriver;
using kvz::NetContext;
using kvz::test::SimNetwork;

uint32_t Ip(uint32_t n) { return kvz::platform::net::MakeAddress(127, 0, 0, n); }

struct Computer {
  Computer(SimNetwork& network, uint32_t n) : host(network.AddHost(Ip(n))), context(host, host.Clock()), driver(context) {}
  SimNetwork::Host& host;
  NetContext context;
  CNetDriver driver;
  void Update() {
    if (driver.GetState() == kvz::kStateLingering) {
      driver.Linger();
      return;
    }
    kvz::NetEvent event;
    const int code = driver.Update(event);
    if (code == kvz::kDriverSessionReady) driver.ClearFirstCreation();
    for (int32_t id : event.lost) {
      if (id < -1 || id > 12) std::abort();
    }
    uint8_t buffer[kvz::kMaxDatagramPayload];
    for (int i = 0; i < 4096; ++i) {
      int sender = -1;
      const int n = driver.Receive(buffer, sizeof buffer, sender);
      int any = 1001;
      if (n < 0 && !driver.HasMessage(any)) break;
      if (n > static_cast<int>(kvz::kMaxGameMessage)) std::abort();
    }
    for (int sender = 0; sender < 8; ++sender) {
      if (driver.VoiceQueue(sender).size() > CNetDriver::kMaxQueuedVoice) std::abort();
    }
    for (const kvz::GameToNetSlot& slot : context.gameToNet) {
      if (slot.netId < -1 || slot.netId > 7) std::abort();
    }
  }
};

struct World {
  SimNetwork network{3};
  std::vector<std::unique_ptr<Computer>> computers;
  void Frame() {
    for (auto& c : computers) c->Update();
    network.Advance(10);
  }
  template <typename Done>
  void RunUntil(Done done, int frames) {
    for (int i = 0; i < frames && !done(); ++i) Frame();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool targetClient = (data[0] & 1) != 0;
  const int phase = (data[0] >> 1) % 3;  // 0 setup, 1 running, 2 host change
  World world;
  world.network.record = true;  // where each computer sends from (below)
  const int clients = phase == 2 ? 2 : 1;
  for (uint32_t n = 1; n <= static_cast<uint32_t>(1 + clients); ++n) {
    world.computers.push_back(std::make_unique<Computer>(world.network, n));
  }
  Computer& server = *world.computers[0];
  server.driver.Create(false, true);
  server.driver.StartListening();
  server.driver.SetLocalName("Host");
  for (int i = 1; i <= clients; ++i) {
    Computer& c = *world.computers[i];
    c.driver.Create(false, false);
    c.driver.SetResendPeriod(100);
    c.driver.Connect("127.0.0.1");
  }
  world.RunUntil([&] { return server.driver.GetClientCount() == clients; }, 100);
  world.RunUntil([] { return false; }, 5);
  if (phase >= 1) {
    server.driver.StartSession(1 + clients);
    world.RunUntil([&] { return world.computers.back()->driver.GetState() == kvz::kStateRunning; }, 100);
  }
  Computer* target = targetClient ? world.computers.back().get() : &server;
  if (phase == 2) {
    // The server is lost; the second client cannot reach the first, which becomes the server.
    world.network.Crash(Ip(1));
    world.network.Partition(Ip(2), Ip(3));
    for (auto& c : world.computers) c->driver.SetResendPeriod(100);
    world.RunUntil([&] { return world.computers[1]->driver.IsServer(); }, 400);
    target = targetClient ? world.computers[2].get() : world.computers[1].get();
  }
  const uint32_t stranger = Ip(66);
  world.network.AddHost(stranger);
  const uint32_t targetIp = target->host.ip();
  // The peer the target hears most: its server, or its first client (after the change, the two
  // former clients are each other's). A peer's datagrams come from where it sends from (a client
  // is known by its address and port, the server by the socket it sends that client from);
  // bits 2-7 of the flags, when not 0, choose another port of its address.
  uint32_t peerIp = targetClient ? Ip(1) : Ip(2);
  if (phase == 2) peerIp = targetClient ? Ip(2) : Ip(3);
  const uint16_t targetPort = target->driver.Endpoint() ? target->driver.Endpoint()->GamePort() : 0;
  uint16_t peerPort = 40000;
  for (const SimNetwork::Sent& sent : world.network.sent) {
    if (sent.from.ip == peerIp && sent.to.ip == targetIp && (targetClient || sent.to.port == kvz::kGamePort) &&
        (!targetClient || sent.to.port == targetPort)) {
      peerPort = sent.from.port;
    }
  }
  world.network.record = false;
  world.network.sent.clear();
  size_t at = 1;
  while (at + 3 <= size) {
    const uint8_t flags = data[at];
    const size_t length = std::min<size_t>(data[at + 1] | (data[at + 2] << 8), size - at - 3);
    at += 3;
    const std::vector<uint8_t> datagram(data + at, data + at + length);
    at += length;
    const uint16_t port = (flags & 2) ? kvz::kDiscoveryPort
                                      : (target->driver.Endpoint() ? target->driver.Endpoint()->GamePort() : 0);
    const uint16_t fromPort = (flags >> 2) == 0 ? peerPort : static_cast<uint16_t>(40000 + (flags >> 2));
    world.network.Inject({(flags & 1) ? peerIp : stranger, fromPort}, {targetIp, port}, datagram);
    world.Frame();
  }
  for (int i = 0; i < 20; ++i) world.Frame();
  return 0;
}
