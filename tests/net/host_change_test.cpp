// The change of host on a simulated network: when the server is lost the client first in the
// server-creation order becomes the server and calls the others back; every player keeps its
// game player number; what the old server or the new one (before its session was ready) sent
// reaches every survivor once; strangers are refused; a client that hears nobody above becomes the
// server, and one that heard somebody waits ten resend periods to be called.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/datagram.h"
#include "net/game_messages.h"
#include "net/game_server.h"
#include "net/net_driver.h"
#include "net/net_fixture.h"
#include "support/log_capture.h"

namespace kvz {
namespace {

using test::DriverComputer;
using test::SimIp;
using Bytes = std::vector<uint8_t>;

class HostChangeTest : public test::SimFixture<DriverComputer> {
 protected:
  // A server (127.0.0.1) and clients 127.0.0.2 ... in a running session; the clients' net ids
  // are 0, 1, ... and their server-creation orders 1, 2, ...
  void Session(int clients) {
    DriverComputer& s = Add(1);
    ASSERT_EQ(s.driver.Create(false, true), 1);
    ASSERT_EQ(s.driver.StartListening(), 1);
    s.driver.SetLocalName("Host");
    for (int i = 0; i < clients; ++i) {
      DriverComputer& c = Add(2 + i);
      ASSERT_EQ(c.driver.Create(false, false), 1);
      c.driver.SetLocalName(("Player" + std::to_string(i)).c_str());
      ASSERT_EQ(c.driver.Connect("127.0.0.1"), 1);
      ASSERT_TRUE(RunUntil([&] { return c.Saw(kDriverConnected); }));
    }
    RunFor(50);
    s.driver.StartSession(clients + 1);
    ASSERT_TRUE(RunUntil([&] {
      return std::all_of(computers_.begin(), computers_.end(), [](auto& c) { return c->Saw(kDriverSessionReady); });
    }));
    RunFor(50);
    for (auto& c : computers_) c->events.clear();
  }
  DriverComputer& At(size_t i) { return *computers_[i]; }
  static int Count(const DriverComputer& c, int event) {
    return static_cast<int>(std::count(c.events.begin(), c.events.end(), event));
  }
  // Whether the survivors agree on the net id of every game player.
  void ExpectTheSameTable(const std::vector<DriverComputer*>& survivors) {
    for (int player = 0; player < 8; ++player) {
      const int netId = survivors[0]->driver.PlayerToNetId(player);
      for (DriverComputer* c : survivors) EXPECT_EQ(c->driver.PlayerToNetId(player), netId) << "player " << player;
    }
  }
};

TEST_F(HostChangeTest, TheFirstInOrderBecomesTheServerAndEveryPlayerKeepsItsNumber) {
  test::LogCapture logs;
  Session(3);
  DriverComputer& a = At(1);
  DriverComputer& b = At(2);
  DriverComputer& c = At(3);
  network_.Crash(SimIp(1));
  ASSERT_TRUE(RunUntil([&] {
    return Count(a, kDriverSessionReady) == 1 && Count(b, kDriverSessionReady) == 1 && Count(c, kDriverSessionReady) == 1;
  }));
  // The new server heard B and C connect again.
  EXPECT_EQ(a.events, (std::vector<int>{kDriverNewServer, kDriverClientConnected, kDriverClientConnected,
                                        kDriverSessionReady}));
  EXPECT_EQ(b.events, (std::vector<int>{kDriverPlayersLost, kDriverConnected, kDriverSessionReady}));
  EXPECT_EQ(c.events, (std::vector<int>{kDriverPlayersLost, kDriverConnected, kDriverSessionReady}));
  EXPECT_TRUE(a.driver.IsServer());
  EXPECT_EQ(a.driver.GetOwnPlayer(), 1);
  EXPECT_EQ(b.driver.GetOwnPlayer(), 2);
  EXPECT_EQ(c.driver.GetOwnPlayer(), 3);
  // The new server is game player 1 everywhere; the old one has no net id any more.
  for (DriverComputer* s : {&a, &b, &c}) {
    EXPECT_EQ(s->driver.ServerPlayer(), 1);
    EXPECT_EQ(s->driver.PreviousServerPlayer(), 0);
    EXPECT_EQ(s->driver.PlayerToNetId(1), 7);
    EXPECT_EQ(s->driver.PlayerToNetId(0), -1);
  }
  ExpectTheSameTable({&a, &b, &c});
  // A was told a new server is being made for the lost player 0; B and C that they connect to A.
  EXPECT_EQ(a.slots.Count(1, 0), 1);
  EXPECT_EQ(b.slots.Count(2, 0), 1);
  EXPECT_EQ(c.slots.Count(2, 0), 1);
  // The game goes on under the new server.
  const Bytes hello = {18, 0, 'h', 'i'};
  ASSERT_GT(b.driver.Send(hello.data(), static_cast<int>(hello.size()), 3), 0);
  ASSERT_GT(c.driver.Send(hello.data(), static_cast<int>(hello.size()), 200), 0);
  RunFor(100);
  EXPECT_EQ(c.received.back(), (std::pair<int, std::string>{2, std::string("\x12\0hi", 4)}));
  EXPECT_EQ(a.received.back(), (std::pair<int, std::string>{3, std::string("\x12\0hi", 4)}));
  const std::string log = logs.Read("net.log");
  EXPECT_NE(log.find("\nNDRV: New server listening!\n"), std::string::npos);
  EXPECT_NE(log.find("\nNDRV: Create new client !"), std::string::npos);
  EXPECT_NE(log.find("\nNet: Send NETMSG_FORCECON to 1"), std::string::npos);
}

// The old server's destruction reached only one survivor before the server was lost: after the
// change each survivor holds it exactly once, and the new server's own entity command, which both
// had, is not carried out twice.
TEST_F(HostChangeTest, AMessageOfTheOldServerThatReachedOneSurvivorReachesAllOnce) {
  test::LogCapture logs;
  Session(2);
  DriverComputer& host = At(0);
  DriverComputer& a = At(1);  // game player 1, the next server
  DriverComputer& b = At(2);  // game player 2
  const Bytes destroy = WriteDestroyEntity(0x10000005);
  EntityCommandMessage m;
  m.id = 0x20000003;
  const Bytes command = WriteEntityCommand(m);
  ASSERT_GT(host.driver.Send(destroy.data(), static_cast<int>(destroy.size()), 2), 0);
  ASSERT_GT(a.driver.Send(command.data(), static_cast<int>(command.size()), 1000), 0);
  RunFor(100);
  network_.Crash(SimIp(1));
  ASSERT_TRUE(RunUntil([&] { return Count(a, kDriverSessionReady) == 1 && Count(b, kDriverSessionReady) == 1; }));
  GameServer newServer;
  newServer.SetDriver(&a.driver);
  newServer.SendAllSavedMsg();
  GameServer survivor;
  survivor.SetDriver(&b.driver);
  survivor.ResendReceivedFromOldServer();
  RunFor(300);
  // A message as carried out, whatever its resent byte.
  auto count = [](const DriverComputer& c, const Bytes& message) {
    int n = 0;
    for (const auto& [sender, bytes] : c.received) {
      if (bytes.size() != message.size() || static_cast<uint8_t>(bytes[0]) != message[0]) continue;
      if (std::equal(message.begin() + 2, message.end(), bytes.begin() + 2, [](uint8_t x, char y) {
            return x == static_cast<uint8_t>(y);
          }))
        ++n;
    }
    return n;
  };
  EXPECT_EQ(count(a, destroy), 1);
  EXPECT_EQ(count(b, destroy), 1);
  EXPECT_EQ(count(b, command), 1);
  const std::string log = logs.Read("net.log");
  EXPECT_NE(log.find("\nResend received message with SafeID == "), std::string::npos);
  EXPECT_NE(log.find("\nResend sent message with SafeID == "), std::string::npos);
}

// The new server orders a move of its own unit before its session is ready: the announcement
// goes to nobody then, but it is kept and sent to all at the session-ready event, so the other
// survivor carries it out, once, as an announcement (the resent byte); what the survivor already
// had is not delivered again.
TEST_F(HostChangeTest, AMoveTheNewServerAnnouncedBeforeItsSessionWasReadyReachesTheOthersOnce) {
  test::LogCapture logs;
  Session(2);
  DriverComputer& a = At(1);  // game player 1, the next server
  DriverComputer& b = At(2);  // game player 2
  // A move announcement of player 1's unit, as the server's move column relays it.
  const Bytes early = {KVMSG_MoveRequest, 0, 0x03, 0x00, 0x00, 0x10, 1, 2, 3, 4};
  const Bytes late = {KVMSG_MoveRequest, 0, 0x04, 0x00, 0x00, 0x10, 5, 6, 7, 8};
  network_.Crash(SimIp(1));
  ASSERT_TRUE(RunUntil([&] { return a.Saw(kDriverNewServer); }));
  ASSERT_FALSE(a.Saw(kDriverSessionReady));
  EXPECT_EQ(a.driver.Send(early.data(), static_cast<int>(early.size()), kToAllPlayers), -1);  // nobody to send to
  ASSERT_TRUE(RunUntil([&] { return Count(a, kDriverSessionReady) == 1 && Count(b, kDriverSessionReady) == 1; }));
  ASSERT_GT(a.driver.Send(late.data(), static_cast<int>(late.size()), kToAllPlayers), 0);
  RunFor(100);
  GameServer newServer;
  newServer.SetDriver(&a.driver);
  newServer.SendAllSavedMsg();
  RunFor(300);
  auto received = [&](const Bytes& message) {
    std::vector<int> resentBytes;
    for (const auto& [sender, bytes] : b.received) {
      if (sender != 1 || bytes.size() != message.size()) continue;
      if (std::equal(message.begin() + 2, message.end(), bytes.begin() + 2,
                     [](uint8_t x, char y) { return x == static_cast<uint8_t>(y); }) &&
          static_cast<uint8_t>(bytes[0]) == message[0])
        resentBytes.push_back(bytes[1]);
    }
    return resentBytes;
  };
  EXPECT_EQ(received(early), std::vector<int>{1});  // carried out as the announcement it is
  EXPECT_EQ(received(late), std::vector<int>{0});   // dropped by its SafeID the second time
  const std::string log = logs.Read("net.log");
  EXPECT_NE(log.find("\nNDRV: Send: kept message type 2 with SafeID == "), std::string::npos);
  EXPECT_NE(log.find("\nResend sent message with SafeID == "), std::string::npos);
}

TEST_F(HostChangeTest, AMigratedServerRefusesPlayersOfNoOldSession) {
  Session(2);
  DriverComputer& a = At(1);
  network_.Crash(SimIp(1));
  ASSERT_TRUE(RunUntil([&] { return Count(a, kDriverSessionReady) == 1 && Count(At(2), kDriverSessionReady) == 1; }));
  const uint32_t stranger = SimIp(50);
  network_.AddHost(stranger);
  network_.record = true;
  for (int32_t source : {5, -1}) {
    const Bytes payload = EncodeConnect("Stranger");
    network_.Inject({stranger, 41000}, {SimIp(2), 3000},
                    BuildDatagram({NETMSG_CONNECT, 7, source, 1, 0, 0, 0}, payload.data(), payload.size()));
  }
  RunFor(50);
  int refusals = 0;
  for (const auto& s : network_.sent) {
    if (s.to.ip == stranger && ReadDatagramHeader(s.bytes.data()).type == NETMSG_CONNREF) ++refusals;
  }
  EXPECT_EQ(refusals, 2);
  EXPECT_EQ(a.driver.GetClientCount(), 1);
}

TEST_F(HostChangeTest, AClientNobodyAboveAnswersBecomesTheServer) {
  Session(2);
  DriverComputer& b = At(2);
  network_.Crash(SimIp(1));
  network_.Crash(SimIp(2));
  bool probed = false;
  ASSERT_TRUE(RunUntil([&] {
    probed = probed || (b.driver.Client() && b.driver.Client()->State() == kStateReconnecting);
    return b.Saw(kDriverSessionReady);
  }));
  EXPECT_TRUE(probed);
  EXPECT_EQ(b.events, (std::vector<int>{kDriverPlayersLost, kDriverNewServer, kDriverSessionReady}));
  EXPECT_TRUE(b.driver.IsServer());
  EXPECT_EQ(b.driver.GetOwnPlayer(), 2);
  // Alone, it holds only itself: everyone else was reported lost.
  EXPECT_EQ(b.driver.PlayerToNetId(2), 7);
  EXPECT_EQ(b.driver.PlayerToNetId(1), -1);
}

TEST_F(HostChangeTest, AClientWhoseProbeWasAnsweredWaitsTenPeriodsToBeCalled) {
  Session(3);
  DriverComputer& b = At(2);
  DriverComputer& c = At(3);
  network_.Crash(SimIp(1));
  network_.Crash(SimIp(2));
  // B answers C's probe, then is lost too before it can call anybody back.
  ASSERT_TRUE(RunUntil([&] { return c.driver.Client() && !c.driver.Client()->NobodyAboveAnswered(); }));
  network_.Crash(SimIp(3));
  (void)b;
  ASSERT_TRUE(RunUntil([&] { return c.driver.Client() && c.driver.Client()->State() == kStateAwaitForce; }));
  const uint32_t waiting = network_.Now();
  const uint32_t period = c.driver.Client()->ResendPeriod();
  ASSERT_TRUE(RunUntil([&] { return c.Saw(kDriverNewServer); }));
  EXPECT_GE(network_.Now() - waiting, 10 * period);
  EXPECT_LT(network_.Now() - waiting, 10 * period + 50);
  ASSERT_TRUE(RunUntil([&] { return c.Saw(kDriverSessionReady); }));
  EXPECT_EQ(c.driver.GetOwnPlayer(), 3);
}

}  // namespace
}  // namespace kvz
