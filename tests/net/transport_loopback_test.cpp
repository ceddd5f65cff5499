// Two computers on addresses of the loopback with the real sockets and the real clock: the
// client finds the server through the discovery list, connects, both start a session on the
// fixed ports, and messages go both ways in order, also with faults injected into what each
// sends. Each run has a limit of wall-clock time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/net_driver.h"
#include "platform/net/posix_sockets.h"
#include "platform/sys.h"
#include "support/loopback.h"

namespace kvz {
namespace {

// One player's whole network stack. Members are built in declaration order, and each of the first
// three takes the one before it, so sockets, context and driver must keep this order.
struct LoopbackComputer {
  explicit LoopbackComputer(const platform::net::NetConfig& config)
      : sockets(config), context(sockets), driver(context) {}
  platform::net::PosixSocketFactory sockets;
  NetContext context;
  CNetDriver driver;
  std::vector<int> events;
  std::vector<std::string> received;
  // Takes at most one driver event per call, but reads messages until Receive answers below zero;
  // a message of length 0 would still be recorded.
  void Update() {
    NetEvent event;
    const int code = driver.Update(event);
    if (code != 0) events.push_back(code);
    if (code == kDriverSessionReady) driver.ClearFirstCreation();
    uint8_t buffer[kMaxDatagramPayload];
    int sender = -1;
    for (int n; (n = driver.Receive(buffer, sizeof buffer, sender)) >= 0;) {
      // The explicit length keeps zero bytes inside a message, which the test's messages have as
      // their second byte.
      received.emplace_back(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
    }
  }
  // Events are never removed, so a code once seen stays seen and a wait may test for it late.
  bool Saw(int code) const { return std::find(events.begin(), events.end(), code) != events.end(); }
};

class TransportLoopbackTest : public ::testing::TestWithParam<const char*> {
 protected:
  static platform::net::NetConfig Config(uint32_t host) {
    platform::net::NetConfig config;
    config.bindAddress = test::LoopbackAddress(host);
    // Both computers list only address 1, the host's, as the place to look for servers.
    config.discovery = {{test::LoopbackAddress(1), kDiscoveryPort}};
    std::string error;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(platform::net::ParseFaultSpec(GetParam(), config.faults, error)) << error;
    return config;
  }
  // Updates both computers until `done` holds or ten seconds have passed.
  static bool RunUntil(LoopbackComputer& a, LoopbackComputer& b, const std::function<bool()>& done) {
    const uint32_t start = platform::GetTickCount();
    // The condition is tested before the time and before any update, so one that already holds
    // succeeds at once.
    while (!done()) {
      if (platform::GetTickCount() - start > 10000) return false;
      a.Update();
      b.Update();
      platform::SleepMs(1);
    }
    return true;
  }
};

TEST_P(TransportLoopbackTest, DiscoverConnectStartAndExchange) {
  LoopbackComputer host(Config(1));
  LoopbackComputer guest(Config(2));
  ASSERT_EQ(host.driver.Create(false, true), 1);
  ASSERT_EQ(host.driver.StartListening(), 1) << "ports 3000 and 6002 on the test's loopback address";
  host.driver.SetLocalName("Host");
  ASSERT_EQ(guest.driver.Create(false, false), 1);
  // A short resend period lets lost datagrams be repeated many times within the ten seconds of a
  // wait.
  for (LoopbackComputer* c : {&host, &guest}) c->driver.SetResendPeriod(100);

  ASSERT_EQ(guest.driver.DiscoverServers(), 1);
  const DiscoveredServerEntry* found = nullptr;
  // The predicate stores the entry while testing it, so found is set once the wait succeeds.
  ASSERT_TRUE(RunUntil(host, guest, [&] { return (found = guest.driver.GetDiscoveredServers()) != nullptr; }));
  EXPECT_EQ(found->name, "Host");
  EXPECT_EQ(found->address, test::LoopbackAddress(1));
  EXPECT_EQ(found->clients, 0);

  guest.driver.SetLocalName("Guest");
  ASSERT_EQ(guest.driver.Connect(guest.driver.GetAddressText(found->address)), 1);
  // Each side reports the connection through its own event, so both are awaited before the session
  // starts.
  ASSERT_TRUE(RunUntil(host, guest, [&] { return host.Saw(kDriverClientConnected) && guest.Saw(kDriverConnected); }));
  // The count includes the host itself: one guest and the host make 2.
  host.driver.StartSession(2);
  ASSERT_TRUE(RunUntil(host, guest, [&] { return host.Saw(kDriverSessionReady) && guest.Saw(kDriverSessionReady); }));
  EXPECT_STREQ(guest.driver.GetPlayerName(0), "Host");
  EXPECT_STREQ(host.driver.GetPlayerName(1), "Guest");

  std::vector<std::string> down, up;
  for (int i = 0; i < 100; ++i) {
    // The length 2 keeps the zero byte, which would otherwise end the literal. For i = 7 the
    // message is 0x12, 0 and "down7", seven bytes in all.
    down.push_back(std::string("\x12\0", 2) + "down" + std::to_string(i));
    up.push_back(std::string("\x12\0", 2) + "up" + std::to_string(i));
    ASSERT_GT(host.driver.Send(reinterpret_cast<const uint8_t*>(down.back().data()), static_cast<int>(down.back().size()), 1), 0);
    ASSERT_GT(guest.driver.Send(reinterpret_cast<const uint8_t*>(up.back().data()), static_cast<int>(up.back().size()), 0), 0);
    // Updates run only after i = 9, 19 and so on to 99, so ten messages each way queue up between
    // them.
    if (i % 10 == 9) {
      host.Update();
      guest.Update();
    }
  }
  ASSERT_TRUE(RunUntil(host, guest, [&] { return guest.received.size() >= 100 && host.received.size() >= 100; }));
  // Comparing whole vectors checks content, order and count together; a duplicate received by now
  // would fail it.
  EXPECT_EQ(guest.received, down);
  EXPECT_EQ(host.received, up);
  EXPECT_FALSE(host.Saw(kDriverPlayersLost));
  EXPECT_FALSE(guest.Saw(kDriverPlayersLost));
}

// Config gives both computers the same fault spec, so in the second run both directions suffer and
// the order must still hold.
INSTANTIATE_TEST_SUITE_P(Faults, TransportLoopbackTest,
                         ::testing::Values("", "seed=7,loss=0.2,dup=0.1,reorder=0.2,delay=0-30"));

}  // namespace
}  // namespace kvz
