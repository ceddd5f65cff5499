// The network driver on a simulated network: SafeIDs and the histories, destinations before
// and after the first session, renumbering, stored messages sent again, lingering, the voice
// queues, and what it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/datagram.h"
#include "net/net_driver.h"
#include "net/net_fixture.h"
#include "render/byte_fields.h"
#include "support/log_capture.h"

namespace kvz {
namespace {

using test::DriverComputer;
using test::SimIp;
using Bytes = std::vector<uint8_t>;
using Received = std::vector<std::pair<int, std::string>>;

class NetDriverTest : public test::SimFixture<DriverComputer> {
 protected:
  DriverComputer& AddServer() {
    DriverComputer& s = Add(1);
    EXPECT_EQ(s.driver.Create(false, true), 1);
    EXPECT_EQ(s.driver.StartListening(), 1);
    s.driver.SetLocalName("Host");
    s.driver.SetMaxPlayers(8);
    return s;
  }
  DriverComputer& AddClient(int n, const std::string& name) {
    DriverComputer& c = Add(n);
    EXPECT_EQ(c.driver.Create(false, false), 1);
    c.driver.SetLocalName(name.c_str());
    EXPECT_EQ(c.driver.Connect("127.0.0.1"), 1);
    EXPECT_TRUE(RunUntil([&] { return c.Saw(kDriverConnected); }));
    return c;
  }
  // A server and `clients` clients, connected (the setup screen), then in a running session.
  void Connected(int clients) {
    AddServer();
    for (int i = 0; i < clients; ++i) AddClient(2 + i, "Player" + std::to_string(i));
    RunFor(50);
  }
  void Session(int clients) {
    Connected(clients);
    At(0).driver.StartSession(clients + 1);
    ASSERT_TRUE(RunUntil([&] {
      return std::all_of(computers_.begin(), computers_.end(), [](auto& c) { return c->Saw(kDriverSessionReady); });
    }));
    RunFor(50);
  }
  DriverComputer& At(size_t i) { return *computers_[i]; }
  static Bytes Message(std::initializer_list<uint8_t> bytes) { return Bytes(bytes); }
  static std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }
  int Send(DriverComputer& from, const Bytes& message, int destination) {
    return from.driver.Send(message.data(), static_cast<int>(message.size()), destination);
  }
  // The framed copy of the sent message with that SafeID.
  static Bytes Stored(const DriverComputer& c, int32_t safeId) {
    const NetMessageHistory* sent = c.driver.SentHistory();
    for (int i = 0; i < NetMessageHistory::kSize; ++i) {
      if (sent->Entry(i).used && sent->Entry(i).safeId == safeId) return sent->Entry(i).message;
    }
    return {};
  }
};

TEST_F(NetDriverTest, TheFirstSessionRenumbersThePlayers) {
  Session(3);
  for (auto& c : computers_) {
    const GameToNetSlot* t = c->context.gameToNet;
    EXPECT_EQ(t[7].netId, 7);
    EXPECT_EQ(t[7].player, 0);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(t[k].netId, k);
      EXPECT_EQ(t[k].player, k + 1);
    }
    EXPECT_EQ(c->driver.ServerPlayer(), 0);
  }
  EXPECT_EQ(At(0).driver.GetOwnPlayer(), 0);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(At(1 + k).driver.GetOwnPlayer(), k + 1);
  EXPECT_STREQ(At(1).driver.GetPlayerName(0), "Host");
  EXPECT_STREQ(At(1).driver.GetPlayerName(3), "Player2");
  EXPECT_STREQ(At(1).driver.GetPlayerName(-1), "Player0");
  EXPECT_EQ(At(1).driver.GetPlayerName(5), nullptr);
}

TEST_F(NetDriverTest, SafeIdsAreTheNetIdPlusEights) {
  Session(3);
  for (int i = 0; i < 3; ++i) ASSERT_GT(Send(At(0), Message({18, 0, 1, 2}), kToAllPlayers), 0);
  for (int i = 0; i < 3; ++i) ASSERT_GT(Send(At(3), Message({18, 0, 3, 4}), kToServerPlayer), 0);
  RunFor(50);
  for (int32_t id : {7, 15, 23}) EXPECT_FALSE(Stored(At(0), id).empty()) << id;
  for (int32_t id : {2, 10, 18}) EXPECT_FALSE(Stored(At(3), id).empty()) << id;
  EXPECT_EQ(At(1).driver.LastReceivedSafeID(), 23);
  EXPECT_EQ(At(0).driver.LastReceivedSafeID(), 18);
  // The server hears the client of net id 2 as game player 3.
  ASSERT_EQ(At(0).received.size(), 3u);
  EXPECT_EQ(At(0).received[0], (std::pair<int, std::string>{3, Text(Message({18, 0, 3, 4}))}));
  EXPECT_EQ(At(1).received.size(), 3u);
  // Each computer knows the SafeIDs it numbered, and only those: not the next one, nor another's.
  struct Case {
    size_t computer;
    int32_t safeId;
    bool numbered;
  };
  const Case cases[] = {{0, 7, true}, {0, 23, true}, {0, 31, false}, {0, 18, false}, {0, -1, false},
                        {3, 2, true}, {3, 18, true}, {3, 26, false}, {3, 15, false}, {1, 0, false}};
  for (const Case& c : cases) EXPECT_EQ(At(c.computer).driver.NumberedHere(c.safeId), c.numbered) << c.computer << " " << c.safeId;
}

TEST_F(NetDriverTest, OnTheSetupScreenDestinationsAreSetupNumbers) {
  Connected(3);
  EXPECT_EQ(At(0).context.firstSession, 1);
  // Setup number 0 is the host; k the client of net id k - 1.
  ASSERT_GT(Send(At(2), Message({103, 0, 'a'}), 0), 0);
  ASSERT_GT(Send(At(2), Message({103, 0, 'b'}), 3), 0);
  ASSERT_GT(Send(At(0), Message({103, 0, 'c'}), 1), 0);
  RunFor(50);
  EXPECT_EQ(At(0).received, (Received{{2, Text(Message({103, 0, 'a'}))}}));
  EXPECT_EQ(At(3).received, (Received{{2, Text(Message({103, 0, 'b'}))}}));
  EXPECT_EQ(At(1).received, (Received{{0, Text(Message({103, 0, 'c'}))}}));
  EXPECT_TRUE(At(2).received.empty());
  // Setup numbers beyond the seven clients go nowhere.
  EXPECT_EQ(Send(At(0), Message({103, 0, 'd'}), 8), -1);
}

TEST_F(NetDriverTest, AfterTheSessionStartsDestinationsAreGamePlayers) {
  Session(2);
  ASSERT_GT(Send(At(1), Message({18, 0, 'x'}), 2), 0);  // game player 2: net id 1
  ASSERT_GT(Send(At(2), Message({18, 0, 'y'}), 0), 0);  // game player 0: the server
  RunFor(50);
  EXPECT_EQ(At(2).received, (Received{{1, Text(Message({18, 0, 'x'}))}}));
  EXPECT_EQ(At(0).received, (Received{{2, Text(Message({18, 0, 'y'}))}}));
  // Sending before the session runs fails once the first session has started.
  At(1).driver.Close();
  EXPECT_EQ(Send(At(1), Message({18, 0, 'z'}), 0), -1);
}

TEST_F(NetDriverTest, TheSameSafeIdIsDroppedWithinThirtySecondsAndDeliveredAfter) {
  test::LogCapture logs;
  Session(1);
  DriverComputer& server = At(0);
  DriverComputer& client = At(1);
  ASSERT_GT(Send(client, Message({21, 0, 9, 9, 9, 9}), 0), 0);
  RunFor(50);
  ASSERT_EQ(server.received.size(), 1u);
  const Bytes stored = Stored(client, 0);
  ASSERT_EQ(stored.size(), 10u);
  EXPECT_GT(client.driver.SendStored(stored.data(), static_cast<int>(stored.size()), 0), 0);
  RunFor(50);
  EXPECT_EQ(server.received.size(), 1u);
  RunFor(30000, 100);
  EXPECT_GT(client.driver.SendStored(stored.data(), static_cast<int>(stored.size()), 0), 0);
  RunFor(50);
  EXPECT_EQ(server.received.size(), 2u);
  EXPECT_NE(logs.Read("net.log").find("\nNDRV: Receive: data skiped (already received)"), std::string::npos);
}

TEST_F(NetDriverTest, NothingIsForgottenWhileAHostChangeIsUnderWay) {
  Session(2);
  DriverComputer& b = At(2);
  const uint32_t t0 = network_.Now();
  ASSERT_GT(Send(At(0), Message({21, 0, 1, 0, 0, 0}), kToAllPlayers), 0);
  RunFor(15000, 100);
  ASSERT_GE(b.driver.FindReceivedSafeID(7), 0);
  // The server is lost, and the two others cannot reach each other, so the change drags on.
  network_.Crash(SimIp(1));
  network_.Partition(SimIp(2), SimIp(3));
  ASSERT_TRUE(RunUntil([&] { return b.driver.HostChangeUnderWay(); }, 2000, 100));
  ASSERT_LT(network_.Now() - t0, 30000u);
  RunFor(33000 - (network_.Now() - t0), 100);
  EXPECT_TRUE(b.driver.HostChangeUnderWay());
  EXPECT_GE(b.driver.FindReceivedSafeID(7), 0);
  // Alone in the end, B runs a session of its own, and the old message is forgotten.
  ASSERT_TRUE(RunUntil([&] { return b.Saw(kDriverNewServer) && b.events.back() == kDriverSessionReady; }, 2000, 100));
  RunFor(100, 100);
  EXPECT_FALSE(b.driver.HostChangeUnderWay());
  EXPECT_EQ(b.driver.FindReceivedSafeID(7), -1);
  EXPECT_EQ(b.driver.GetOwnPlayer(), 2);
}

TEST_F(NetDriverTest, AStoredMessageKeepsItsSafeIdAndANewOneGetsItsOwn) {
  Session(2);
  DriverComputer& server = At(0);
  DriverComputer& a = At(1);
  DriverComputer& b = At(2);
  const Bytes destroy = Message({21, 0, 4, 3, 2, 1});
  ASSERT_GT(Send(server, destroy, 1), 0);
  RunFor(50);
  ASSERT_EQ(a.received.size(), 1u);
  const Bytes stored = Stored(server, 7);
  ASSERT_FALSE(stored.empty());

  server.driver.SetHistoryEnabled(false);
  EXPECT_GT(server.driver.SendStored(stored.data(), static_cast<int>(stored.size()), 2), 0);
  RunFor(50);
  ASSERT_EQ(b.received.size(), 1u);
  EXPECT_EQ(b.received[0].second, Text(destroy));
  EXPECT_EQ(b.driver.LastReceivedSafeID(), 7);

  // A new message sent meanwhile keeps its own bytes and gets a new SafeID.
  const Bytes turn = Message({17, 0, 1});
  ASSERT_GT(Send(server, turn, 2), 0);
  RunFor(50);
  ASSERT_EQ(b.received.size(), 2u);
  EXPECT_EQ(b.received[1].second, Text(turn));
  EXPECT_EQ(b.driver.LastReceivedSafeID(), 15);
  EXPECT_TRUE(Stored(server, 15).empty());  // not recorded while the history is off
  server.driver.SetHistoryEnabled(true);

  // A preset SafeID marks the messages that announce a carried-out request.
  server.driver.SetPresetSafeID(1234);
  ASSERT_GT(Send(server, Message({5, 0, 0, 0}), 2), 0);
  server.driver.SetPresetSafeID(-1);
  RunFor(50);
  EXPECT_EQ(b.driver.LastReceivedSafeID(), 1234);
  EXPECT_FALSE(Stored(server, 1234).empty());
}

TEST_F(NetDriverTest, LeavingLingersTenResendPeriods) {
  test::LogCapture logs;
  Session(1);
  DriverComputer& server = At(0);
  server.driver.Leave();
  ASSERT_EQ(server.driver.GetState(), kStateLingering);
  ASSERT_TRUE(RunUntil([&] { return server.driver.Endpoint() == nullptr; }));
  const std::string log = logs.Read("net.log");
  int start = -1, end = -1;
  const size_t s = log.find("\nNDRV: Start linger loop (time == ");
  const size_t e = log.find("\nNDRV: Shut down (time == ");
  ASSERT_NE(s, std::string::npos);
  ASSERT_NE(e, std::string::npos);
  std::sscanf(log.c_str() + s, "\nNDRV: Start linger loop (time == %d)", &start);
  std::sscanf(log.c_str() + e, "\nNDRV: Shut down (time == %d)!", &end);
  EXPECT_GE(end - start, 10000);
  EXPECT_LT(end - start, 10020);
}

// A player who leaves right after his last word waits (at most two seconds) for it to be
// acknowledged before he says goodbye: the goodbye drops him at the server at once, and a word
// still on its way with it would be lost.
TEST_F(NetDriverTest, LeavingWaitsForTheAcknowledgementOfTheLastMessages) {
  for (const bool answers : {true, false}) {
    SCOPED_TRACE(answers ? "the server answers" : "the server is gone");
    computers_.clear();
    Session(1);
    DriverComputer& server = At(0);
    DriverComputer& client = At(1);
    // The first send is lost; while the client waits, the server runs and time passes.
    network_.Block(SimIp(2), SimIp(1));
    const Bytes chat = Message({18, 0, 3, 0, 'b', 'y', 'e'});
    ASSERT_GT(Send(client, chat, 0), 0);
    uint32_t waited = 0;
    client.context.wait = [&](uint32_t ms) {
      if (waited >= 300 && answers) network_.Block(SimIp(2), SimIp(1), false);
      server.Update();
      network_.Advance(ms);
      waited += ms;
    };
    client.driver.Leave();
    client.context.wait = nullptr;
    EXPECT_EQ(client.driver.GetState(), kStateLingering);
    if (answers) {
      EXPECT_LT(waited, kLeaveWaitMs);
      EXPECT_EQ(client.driver.Endpoint()->SendQueueSize(), 1u);  // the goodbye
      ASSERT_TRUE(RunUntil([&] { return server.Saw(kDriverPlayerLeft); }));
      EXPECT_EQ(server.received, (Received{{1, Text(chat)}}));
    } else {
      EXPECT_GE(waited, kLeaveWaitMs);
      EXPECT_LT(waited, kLeaveWaitMs + 100);
    }
  }
}

// What a player said just before he left reaches every game, the server's and a client's, also
// where the game reads its messages only after the transport has heard of the leaving (a slow
// frame, a wait inside a message's handling): the word came before the goodbye, and it is
// delivered under the player's name. Dropped on one computer, a change the others carried out
// would be missing there.
TEST_F(NetDriverTest, AMessageSentBeforeLeavingIsDeliveredAfterTheLeavingIsHeard) {
  Session(2);
  DriverComputer& leaving = At(1);  // game player 1
  DriverComputer& slow = At(2);
  slow.receive = false;
  At(0).receive = false;
  const Bytes chat = Message({18, 0, 3, 0, 'b', 'y', 'e'});
  ASSERT_GT(Send(leaving, chat, kToAllPlayers), 0);
  leaving.context.wait = [&](uint32_t ms) {
    At(0).Update();
    slow.Update();
    network_.Advance(ms);
  };
  leaving.driver.Leave();
  leaving.context.wait = nullptr;
  ASSERT_TRUE(RunUntil([&] { return slow.Saw(kDriverPlayerLeft) && At(0).Saw(kDriverPlayerLeft); }));
  At(0).receive = true;
  slow.receive = true;
  RunFor(50);
  EXPECT_EQ(At(0).received, (Received{{1, Text(chat)}}));
  RunFor(50);
  EXPECT_EQ(slow.received, (Received{{1, Text(chat)}}));
}

TEST_F(NetDriverTest, AnUpdateWithoutAnEndpointReportsInsteadOfEndingTheProgram) {
  test::LogCapture logs;
  DriverComputer lone(network_, 9);
  NetEvent event;
  EXPECT_EQ(lone.driver.Update(event), kDriverNothing);
  Session(1);
  At(1).driver.Close();
  EXPECT_EQ(At(1).driver.Update(event), kDriverLostBeforeSession);
  At(0).driver.Close();
  EXPECT_EQ(At(0).driver.Update(event), kDriverLostBeforeSession);
  const std::string log = logs.Read("net.log");
  EXPECT_NE(log.find("\nNDRV: Crash !!! pClient not created but called !!!"), std::string::npos);
  EXPECT_NE(log.find("\nNDRV: Crash !!! pServer not created but called !!!"), std::string::npos);
}

TEST_F(NetDriverTest, AMessageTooShortForItsSafeIdIsDropped) {
  Session(1);
  DriverComputer& server = At(0);
  const uint16_t port = At(1).driver.Client()->GamePort();
  const Bytes five = {18, 0, 1, 2, 3};
  // Data id 4 waits for the client's own next message, id 3.
  const Bytes datagram = BuildDatagram({NETMSG_DATA, 7, 0, 4, 0, 0, 0}, five.data(), five.size());
  network_.Inject({SimIp(2), port}, {SimIp(1), 3000}, datagram);
  RunFor(50);
  EXPECT_TRUE(server.received.empty());
  ASSERT_GT(Send(At(1), Message({18, 0, 'o', 'k'}), 0), 0);
  RunFor(50);
  EXPECT_EQ(server.received, (Received{{1, Text(Message({18, 0, 'o', 'k'}))}}));
  EXPECT_FALSE(server.HasMore());
}

TEST_F(NetDriverTest, KicksOfTheServerItselfAndBadAddressesAreIgnored) {
  Connected(2);
  DriverComputer& server = At(0);
  server.driver.KickPlayer(0);
  server.driver.KickPlayer(8);
  server.driver.KickPlayer(-1);
  EXPECT_EQ(server.driver.GetClientCount(), 2);
  server.driver.KickPlayer(2);  // the client of net id 1
  EXPECT_EQ(server.driver.GetClientCount(), 1);
  EXPECT_TRUE(server.driver.Server()->IsConnected(0));
  EXPECT_FALSE(server.driver.Server()->IsConnected(1));

  DriverComputer& other = Add(20);
  ASSERT_EQ(other.driver.Create(false, false), 1);
  for (const char* bad : {"127.0.0", "127.0.0.1x", "256.0.0.1", "1.2.3.4.5", "", " 127.0.0.1", "127.0.0.-1"}) {
    EXPECT_EQ(other.driver.Connect(bad), 0) << bad;
  }
  EXPECT_EQ(other.driver.Connect(nullptr), 0);
  EXPECT_STREQ(other.driver.GetAddressText(platform::net::MakeAddress(10, 20, 30, 40)), "10.20.30.40");
  EXPECT_STREQ(other.driver.GetAddressText(0), "127.0.0.20");
}

TEST_F(NetDriverTest, VoiceDatagramsAreKeptInOrderPerSender) {
  test::LogCapture logs;
  Session(2);
  DriverComputer& server = At(0);
  const uint16_t port = At(1).driver.Client()->GamePort();
  auto voice = [&](int source, uint32_t id, uint32_t fromIp) {
    const Bytes packet(54, static_cast<uint8_t>(id));
    network_.Inject({fromIp, port}, {SimIp(1), 3000},
                    BuildDatagram({NETMSG_VOICE, 7, source, id, 0, 0, 0}, packet.data(), packet.size()));
  };
  auto ids = [&](int sender) {
    std::vector<uint32_t> out;
    for (const Bytes& d : server.driver.VoiceQueue(sender)) out.push_back(ReadDatagramHeader(d.data()).id);
    return out;
  };
  voice(0, 5, SimIp(2));
  voice(0, 3, SimIp(2));
  voice(0, 4, SimIp(2));
  voice(0, 3, SimIp(2));
  RunFor(20);
  EXPECT_EQ(ids(0), (std::vector<uint32_t>{3, 4, 5}));
  // What the voice chat has played is not queued again.
  server.driver.LastVoiceConsumed(0) = 5;
  voice(0, 4, SimIp(2));
  // Net id 5 plays in no session here.
  voice(5, 9, SimIp(2));
  RunFor(20);
  EXPECT_EQ(ids(0), (std::vector<uint32_t>{3, 4, 5}));
  EXPECT_TRUE(server.driver.VoiceQueue(5).empty());
  // A sender whose voice nobody takes fills no more than 64 places.
  server.driver.VoiceQueue(0).clear();
  for (uint32_t id = 100; id < 170; ++id) voice(0, id, SimIp(2));
  RunFor(20);
  const std::vector<uint32_t> kept = ids(0);
  ASSERT_EQ(kept.size(), 64u);
  EXPECT_EQ(kept.front(), 106u);
  EXPECT_EQ(kept.back(), 169u);
  const std::string log = logs.Read("net.log");
  EXPECT_NE(log.find("\nNDRV: Recv voice chat msg and remove it (ID == 4)"), std::string::npos);
  EXPECT_NE(log.find("\nNDRV: Recv voice chat msg : id == 5, from == 0,data size == 54"), std::string::npos);
}

}  // namespace
}  // namespace kvz
