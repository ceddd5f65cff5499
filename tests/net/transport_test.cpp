// The transport on a simulated network: sessions of a server and clients, reliable in-order
// delivery with relaying, acknowledgements, resends, pings and loss, what it does with datagrams
// that break the rules, and the players known by their whole address.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "net/datagram.h"
#include "net/transport.h"
#include "net/net_fixture.h"
#include "support/log_capture.h"

namespace kvz {
namespace {

using test::SimIp;
using test::TransportComputer;
using Bytes = std::vector<uint8_t>;

class TransportTest : public test::SimFixture<TransportComputer> {
 protected:
  TransportComputer& AddServer(int32_t skew = 0) {
    TransportComputer& s = Add(1, skew);
    s.endpoint = std::make_unique<NetServer>(s.context);
    s.server()->SetOwnName("Host");
    EXPECT_EQ(s.server()->Listen(), 1);
    return s;
  }
  TransportComputer& AddClient(int n, const std::string& name, int32_t skew = 0) {
    TransportComputer& c = Add(n, skew);
    c.endpoint = std::make_unique<NetClient>(c.context);
    c.client()->SetOwnName(name);
    return c;
  }
  // A client connected: the server counts it once its NETMSG_SYN has come.
  void Connect(TransportComputer& c) {
    const int before = computers_[0]->server()->ClientCount();
    ASSERT_EQ(c.client()->Connect(SimIp(1)), 1);
    ASSERT_TRUE(RunUntil([&] { return c.Saw(kNetConnected) && computers_[0]->server()->ClientCount() > before; }));
  }
  // A server and `clients` clients (127.0.0.2 ...) in a running session.
  void Session(int clients) {
    TransportComputer& server = AddServer();
    for (int i = 0; i < clients; ++i) {
      TransportComputer& c = AddClient(2 + i, "Player" + std::to_string(i));
      Connect(c);
    }
    server.server()->StartSession(clients + 1);
    ASSERT_TRUE(RunUntil([&] {
      return std::all_of(computers_.begin(), computers_.end(), [](auto& c) { return c->Saw(kNetSessionReady); });
    }));
  }
  TransportComputer& At(size_t i) { return *computers_[i]; }
  // A data datagram as client `source` would send it.
  static Bytes Data(int destination, int source, uint32_t id, const std::string& text, uint8_t tag = 0) {
    return BuildDatagram({NETMSG_DATA, destination, source, id, 0, tag, 0}, reinterpret_cast<const uint8_t*>(text.data()),
                         text.size());
  }
  // A datagram on its way to the server from an address: from the game socket of the computer
  // there, when there is one (a client is known by its address, port included).
  void InjectToServer(const Bytes& datagram, uint32_t fromIp) {
    uint16_t port = 40000;
    for (auto& c : computers_) {
      if (c->host.ip() == fromIp && c->endpoint) port = c->endpoint->GamePort();
    }
    network_.Inject({fromIp, port}, {SimIp(1), kGamePort}, datagram);
  }
  // The datagrams of a type recorded on their way to an address.
  std::vector<DatagramHeader> SentTo(uint32_t ip, int type) const {
    std::vector<DatagramHeader> out;
    for (const auto& s : network_.sent) {
      if (s.to.ip != ip || s.bytes.size() < kDatagramHeaderSize) continue;
      const DatagramHeader h = ReadDatagramHeader(s.bytes.data());
      if (h.type == type) out.push_back(h);
    }
    return out;
  }
  std::vector<DatagramHeader> SentFrom(uint32_t ip, int type) const {
    std::vector<DatagramHeader> out;
    for (const auto& s : network_.sent) {
      if (s.from.ip != ip || s.bytes.size() < kDatagramHeaderSize) continue;
      const DatagramHeader h = ReadDatagramHeader(s.bytes.data());
      if (h.type == type) out.push_back(h);
    }
    return out;
  }
};

TEST_F(TransportTest, FourPlayersAgreeOnTheSession) {
  TransportComputer& server = AddServer();
  std::vector<TransportComputer*> clients;
  for (int i = 0; i < 3; ++i) {
    clients.push_back(&AddClient(2 + i, "P" + std::to_string(i)));
    Connect(*clients.back());
    EXPECT_EQ(clients.back()->lastEvent.netId, i);
  }
  EXPECT_EQ(server.server()->ClientCount(), 3);
  RunFor(50);
  // Each client's NETMSG_SYN reported its name to the server's setup screen.
  ASSERT_EQ(server.slots.names.size(), 3u);
  EXPECT_EQ(server.slots.names[1].name, "P1");
  EXPECT_EQ(server.slots.names[1].id, 2);
  EXPECT_EQ(server.slots.names[1].address, "127.0.0.3");
  EXPECT_EQ(clients[2]->slots.names[0].id, 3);

  // The session information arrives in any order.
  network_.SetFaults({5, 0.0, 0.0, 0.5, 0, 60});
  network_.record = true;
  server.server()->StartSession(4);
  ASSERT_TRUE(RunUntil([&] {
    return std::all_of(computers_.begin(), computers_.end(), [](auto& c) { return c->Saw(kNetSessionReady); });
  }));
  for (int i = 0; i < 3; ++i) {
    const uint32_t ip = SimIp(2 + i);
    const std::vector<DatagramHeader> infos = SentTo(ip, NETMSG_SESSIONINFO);
    EXPECT_EQ(infos.size(), 3u) << "client " << i;
    // Its NETMSG_READY went out after the last of them came in.
    size_t lastInfo = 0, ready = 0;
    for (size_t k = 0; k < network_.sent.size(); ++k) {
      const auto& s = network_.sent[k];
      const int type = ReadDatagramHeader(s.bytes.data()).type;
      if (s.to.ip == ip && type == NETMSG_SESSIONINFO) lastInfo = k;
      if (s.from.ip == ip && type == NETMSG_READY && ready == 0) ready = k;
    }
    EXPECT_GT(ready, lastInfo) << "client " << i;
    EXPECT_EQ(clients[i]->client()->State(), kStateRunning);
    EXPECT_EQ(clients[i]->client()->ConfirmedNetId(), i);
  }
  for (auto& c : computers_) {
    for (int slot = 0; slot < 3; ++slot) {
      EXPECT_EQ(c->context.gameToNet[slot].netId, slot);
      EXPECT_EQ(c->context.gameToNet[slot].player, slot);
    }
    EXPECT_EQ(c->context.gameToNet[7].netId, 7);
    EXPECT_EQ(c->context.firstSession, 0);
  }
  // The clients know each other's addresses and server-creation orders 1, 2, 3.
  EXPECT_EQ(clients[0]->context.playerAddress[2].address, SimIp(4));
  EXPECT_EQ(clients[0]->context.playerAddress[2].order, 3);
  EXPECT_EQ(clients[0]->context.playerAddress[1].order, 2);
  EXPECT_EQ(clients[2]->client()->ServerCreationOrder(), 3);
  EXPECT_EQ(*clients[1]->client()->NameOf(7), "Host");
  EXPECT_EQ(*clients[1]->client()->NameOf(2), "P2");
}

TEST_F(TransportTest, ASessionOfOnePlayerIsReadyOnTheNextUpdate) {
  TransportComputer& server = AddServer();
  network_.record = true;
  server.server()->StartSession(1);
  NetEvent event;
  EXPECT_EQ(server.server()->Update(event), kNetSessionReady);
  EXPECT_TRUE(network_.sent.empty());
  EXPECT_EQ(server.context.gameToNet[7].netId, 7);
}

TEST_F(TransportTest, DataOfOneSourceArrivingInReverseIsDeliveredInOrder) {
  Session(1);
  TransportComputer& server = At(0);
  network_.record = true;
  // The client's data sequence carried its NETMSG_SYN (1) and NETMSG_READY (2).
  for (uint32_t id = 7; id >= 3; --id) InjectToServer(Data(7, 0, id, "m" + std::to_string(id)), SimIp(2));
  Frame();
  const auto got = server.Drain();
  ASSERT_EQ(got.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(got[i].first, 0);
    EXPECT_EQ(got[i].second, "m" + std::to_string(3 + i));
  }
  EXPECT_EQ(SentTo(SimIp(2), NETMSG_ACK).size(), 5u);
}

TEST_F(TransportTest, ADuplicateIsAcknowledgedAndDiscarded) {
  Session(1);
  TransportComputer& server = At(0);
  network_.record = true;
  InjectToServer(Data(7, 0, 3, "once"), SimIp(2));
  InjectToServer(Data(7, 0, 3, "once"), SimIp(2));
  Frame();
  InjectToServer(Data(7, 0, 3, "once"), SimIp(2));  // after its delivery
  Frame();
  EXPECT_EQ(server.Drain(), (std::vector<std::pair<int, std::string>>{{0, "once"}}));
  EXPECT_EQ(SentTo(SimIp(2), NETMSG_ACK).size(), 3u);
}

TEST_F(TransportTest, ADatagramOnlyRelayedStillAdvancesTheServersCounter) {
  Session(2);
  TransportComputer& server = At(0);
  TransportComputer& b = At(2);
  InjectToServer(Data(1, 0, 3, "to b"), SimIp(2));
  InjectToServer(Data(7, 0, 4, "to server"), SimIp(2));
  Frame();
  Frame();
  EXPECT_EQ(server.Drain(), (std::vector<std::pair<int, std::string>>{{0, "to server"}}));
  // The relayed copy keeps its source.
  EXPECT_EQ(b.Drain(), (std::vector<std::pair<int, std::string>>{{0, "to b"}}));
}

TEST_F(TransportTest, RelayedCopiesKeepTheirSourcesOrderWhenItArrivesReversed) {
  Session(2);
  TransportComputer& b = At(2);
  for (uint32_t id = 6; id >= 3; --id) InjectToServer(Data(1000, 0, id, "all" + std::to_string(id)), SimIp(2));
  RunFor(50);
  const auto got = b.Drain();
  ASSERT_EQ(got.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(got[i].second, "all" + std::to_string(3 + i));
}

TEST_F(TransportTest, TheSixthSendWarnsOnceAndTheTenthUnacknowledgedLosesThePlayer) {
  Session(2);
  TransportComputer& server = At(0);
  TransportComputer& b = At(2);
  network_.Block(SimIp(1), SimIp(2));
  const uint32_t t0 = network_.Now();
  const uint8_t message[] = {1, 0, 2, 3, 4, 5};
  ASSERT_GT(server.server()->SendData(message, sizeof message, 0), 0);
  ASSERT_TRUE(RunUntil([&] { return server.Saw(kNetConnectionLost); }, 2000));
  const uint32_t lostAt = network_.Now();
  // The slow warning: once, at the sixth send (five periods after the first).
  ASSERT_EQ(server.slots.Count(0, 0), 1);
  for (size_t i = 0; i < server.slots.statuses.size(); ++i) {
    if (server.slots.statuses[i] == std::make_pair(0, 0)) {
      EXPECT_GE(server.slots.statusTimes[i] - t0, 5000u);
    }
  }
  // The loss: a period after the tenth send.
  EXPECT_GE(lostAt - t0, 10000u);
  EXPECT_LT(lostAt - t0, 10100u);
  EXPECT_EQ(server.lastEvent.lost[0], 0);
  EXPECT_EQ(server.lastEvent.lost[1], -1);
  EXPECT_EQ(server.slots.Count(4, 0), 1);
  EXPECT_EQ(server.slots.lost, (std::vector<std::pair<int, int>>{{0, 0}}));
  EXPECT_EQ(server.server()->ClientCount(), 1);
  // The other client hears that the player's connection was lost (flag 0).
  ASSERT_TRUE(RunUntil([&] { return b.Saw(kNetPlayerLeft); }));
  EXPECT_EQ(b.lastEvent.netId, 0);
  EXPECT_EQ(b.lastEvent.name, "Player0");
  EXPECT_EQ(b.slots.lost, (std::vector<std::pair<int, int>>{{0, 0}}));
  EXPECT_EQ(b.slots.Count(5, 0), 1);
}

TEST_F(TransportTest, ASilentClientSendsOnePingUntilTheEcho) {
  Session(1);
  TransportComputer& client = At(1);
  network_.record = true;
  network_.Block(SimIp(1), SimIp(2));
  RunFor(5000);
  std::set<uint32_t> ids;
  for (const DatagramHeader& h : SentFrom(SimIp(2), NETMSG_PING)) ids.insert(h.id);
  EXPECT_EQ(ids, (std::set<uint32_t>{0}));
  EXPECT_GE(SentFrom(SimIp(2), NETMSG_PING).size(), 4u);  // the same ping, sent again
  network_.Block(SimIp(1), SimIp(2), false);
  ASSERT_TRUE(RunUntil([&] { return client.client()->OutstandingPing() == -1; }));
  RunFor(1200);
  ids.clear();
  for (const DatagramHeader& h : SentFrom(SimIp(2), NETMSG_PING)) ids.insert(h.id);
  EXPECT_EQ(ids, (std::set<uint32_t>{0, 1}));
  EXPECT_EQ(client.client()->State(), kStateRunning);
}

TEST_F(TransportTest, APingFollowsJustOverOneSecondOfSilence) {
  Session(1);
  network_.record = true;
  network_.Block(SimIp(1), SimIp(2));
  RunFor(990);
  EXPECT_TRUE(SentFrom(SimIp(2), NETMSG_PING).empty());
  RunFor(30);
  EXPECT_EQ(SentFrom(SimIp(2), NETMSG_PING).size(), 1u);
}

TEST_F(TransportTest, ASecondClientFromTheSameAddressGetsTheFirstOnesSlot) {
  TransportComputer& server = AddServer();
  TransportComputer& first = AddClient(2, "First");
  TransportComputer& second = AddClient(2, "Second");
  Connect(first);
  ASSERT_EQ(second.client()->Connect(SimIp(1)), 1);
  ASSERT_TRUE(RunUntil([&] { return second.Saw(kNetConnected); }));
  RunFor(30);
  EXPECT_EQ(first.lastEvent.netId, 0);
  EXPECT_EQ(second.lastEvent.netId, 0);
  EXPECT_EQ(server.server()->ClientCount(), 1);
}

// Once the session runs nobody takes a player's slot: not another program on the player's own
// computer (its address, another port), whose request is refused while the player's datagrams
// still come, and not a program started anew there. The player plays on.
TEST_F(TransportTest, NoConnectionTakesAPlayersSlotOnceTheSessionRuns) {
  test::LogCapture logs;
  Session(2);
  TransportComputer& server = At(0);
  TransportComputer& player = At(1);
  const platform::net::SocketAddress address{SimIp(2), player.endpoint->GamePort()};
  TransportComputer& intruder = AddClient(2, "Mallory");
  ASSERT_NE(intruder.endpoint->GamePort(), address.port);
  ASSERT_EQ(intruder.client()->Connect(SimIp(1)), 1);
  ASSERT_TRUE(RunUntil([&] { return intruder.Saw(kNetRefused); }));
  EXPECT_FALSE(intruder.Saw(kNetConnected));
  EXPECT_EQ(server.server()->ClientCount(), 2);
  EXPECT_EQ(std::count(server.events.begin(), server.events.end(), kNetClientConnected), 2);
  const std::string up = "still mine";
  ASSERT_GT(player.endpoint->SendData(reinterpret_cast<const uint8_t*>(up.data()), up.size(), 7), 0);
  const std::string down = "to the player";
  ASSERT_GT(server.endpoint->SendData(reinterpret_cast<const uint8_t*>(down.data()), down.size(), 0), 0);
  RunFor(100);
  EXPECT_EQ(server.Drain(), (std::vector<std::pair<int, std::string>>{{0, up}}));
  EXPECT_EQ(player.Drain(), (std::vector<std::pair<int, std::string>>{{7, down}}));
  EXPECT_EQ(player.client()->State(), kStateRunning);
  EXPECT_NE(logs.Read("net.log").find("Net: Dropped connection request from 127.0.0.2: the session runs"),
            std::string::npos);
}

// On the setup screen the latest connection of a computer takes its slot (a program started
// again there comes back to its place); while a new server gathers the players after a host
// change, the slot a program took with its answer (NETMSG_SYN) is taken by no request from
// another port of its computer, however long the program is silent.
TEST_F(TransportTest, WhileAServerGathersItsPlayersASlotInUseIsNotTaken) {
  TransportComputer& server = AddServer();
  TransportComputer& first = AddClient(2, "First");
  Connect(first);
  // A session ran: the server now gathers the players of a new one.
  server.context.firstSession = 0;
  TransportComputer& second = AddClient(2, "Second");
  ASSERT_EQ(second.client()->Connect(SimIp(1)), 1);
  ASSERT_TRUE(RunUntil([&] { return second.Saw(kNetRefused); }));
  EXPECT_TRUE(server.server()->IsConnected(0));
  first.endpoint.reset();
  RunFor(2100);
  TransportComputer& third = AddClient(2, "Third");
  ASSERT_EQ(third.client()->Connect(SimIp(1)), 1);
  ASSERT_TRUE(RunUntil([&] { return third.Saw(kNetRefused); }));
  EXPECT_FALSE(third.Saw(kNetConnected));
  EXPECT_EQ(server.server()->ClientCount(), 1);
}

// A server whose session is starting (its session information sent) or that is leaving refuses a
// request at once: answered, its program would wait for a session it has no place in.
TEST_F(TransportTest, AServerThatIsStartingOrLeavingRefusesARequestAtOnce) {
  TransportComputer& server = AddServer();
  Connect(AddClient(2, "First"));
  server.server()->StartSession(3);
  ASSERT_EQ(server.server()->State(), kStateWaitReady);
  TransportComputer& late = AddClient(3, "Late");
  ASSERT_EQ(late.client()->Connect(SimIp(1)), 1);
  ASSERT_TRUE(RunUntil([&] { return late.Saw(kNetRefused); }));
  EXPECT_FALSE(late.Saw(kNetConnected));
  server.server()->Leave();
  ASSERT_EQ(server.server()->State(), kStateLingering);
  TransportComputer& after = AddClient(4, "After");
  ASSERT_EQ(after.client()->Connect(SimIp(1)), 1);
  ASSERT_TRUE(RunUntil([&] { return after.Saw(kNetRefused); }));
  EXPECT_FALSE(after.Saw(kNetConnected));
  EXPECT_EQ(server.server()->ClientCount(), 1);
}

// While a new server gathers its players, requests that are never followed by their answer
// (NETMSG_SYN), however many and from however many ports of a player's computer, take no slot:
// the player's own program, asking among them, is answered and takes its slot with its answer,
// and the requests after that are refused. The same on the setup screen: a request without an
// answer is no player, is not counted and gives way to a player that answers.
TEST_F(TransportTest, RequestsWithoutTheirAnswerTakeNoSlot) {
  test::LogCapture logs;
  TransportComputer& server = AddServer();
  server.server()->SetPlayerCount(3);
  const Bytes connect = [] {
    const Bytes payload = EncodeConnect("Mallory");
    return BuildDatagram({NETMSG_CONNECT, 7, -1, 1, 0, 0, 0}, payload.data(), payload.size());
  }();
  uint16_t port = 41000;
  auto flood = [&](uint32_t ip, int count) {
    for (int i = 0; i < count; ++i) network_.Inject({ip, port++}, {SimIp(1), kGamePort}, connect);
  };
  // The setup screen: two strangers' requests do not fill a session of three.
  flood(SimIp(5), 1);
  flood(SimIp(6), 1);
  RunFor(30);
  EXPECT_EQ(server.server()->ClientCount(), 0);
  EXPECT_TRUE(server.slots.names.empty());
  TransportComputer& first = AddClient(2, "First");
  Connect(first);
  EXPECT_EQ(server.server()->ClientCount(), 1);
  EXPECT_EQ(std::count(server.events.begin(), server.events.end(), kNetClientConnected), 1);
  ASSERT_EQ(server.slots.names.size(), 1u);
  EXPECT_EQ(server.slots.names[0].name, "First");
  // After a host change (a new server waiting for two players more): a flood from the next
  // player's computer, before and while it asks.
  server.context.firstSession = 0;
  server.server()->SetPlayerCount(4);
  flood(SimIp(3), 20);
  RunFor(30);
  EXPECT_EQ(server.server()->ClientCount(), 1);
  TransportComputer& player = AddClient(3, "Player");
  ASSERT_EQ(player.client()->Connect(SimIp(1)), 1);
  for (int i = 0; i < 50 && !player.Saw(kNetConnected); ++i) {
    flood(SimIp(3), 5);
    RunFor(10);
  }
  ASSERT_TRUE(RunUntil([&] { return server.server()->ClientCount() == 2; }));
  EXPECT_FALSE(player.Saw(kNetRefused));
  flood(SimIp(3), 20);
  RunFor(2000);
  EXPECT_EQ(server.server()->ClientCount(), 2);
  EXPECT_FALSE(player.Saw(kNetRefused));
  EXPECT_NE(logs.Read("net.log").find("Dropped connection request from 127.0.0.3: the slot of net id"), std::string::npos);
  // The requests nobody answered are gone after ten resend periods, without a word.
  RunFor(10000);
  EXPECT_EQ(server.server()->ClientCount(), 2);
  for (int id = 0; id < kClientSlots; ++id) EXPECT_FALSE(server.server()->IsPending(id)) << id;
  EXPECT_TRUE(server.slots.lost.empty());
}

// The net ids follow the order of the requests: a stranger's request that held net id 0 and was
// forgotten gives that id to nobody while one above the players' is free, so that the second
// player to join gets net id 2, not the first's predecessor's 0.
TEST_F(TransportTest, NetIdsFollowTheOrderOfTheRequestsPastAForgottenOne) {
  TransportComputer& server = AddServer();
  server.server()->SetPlayerCount(4);
  const Bytes payload = EncodeConnect("Stranger");
  network_.Inject({SimIp(5), 41000}, {SimIp(1), kGamePort},
                  BuildDatagram({NETMSG_CONNECT, 7, -1, 1, 0, 0, 0}, payload.data(), payload.size()));
  ASSERT_TRUE(RunUntil([&] { return server.server()->IsPending(0); }));
  TransportComputer& first = AddClient(2, "First");
  Connect(first);
  EXPECT_EQ(first.client()->OwnNetId(), 1);
  // Ten resend periods later the stranger's request is forgotten.
  RunFor(11000);
  EXPECT_FALSE(server.server()->IsPending(0));
  TransportComputer& second = AddClient(3, "Second");
  Connect(second);
  EXPECT_EQ(second.client()->OwnNetId(), 2);
  EXPECT_EQ(server.server()->ClientCount(), 2);
}

// A connected client is known by its whole address: data, acknowledgements and pings in its name
// from another port of its computer change nothing, and do not count as hearing from it.
TEST_F(TransportTest, AClientIsKnownByItsAddressAndPort) {
  Session(1);
  TransportComputer& server = At(0);
  TransportComputer& client = At(1);
  // Nothing passes between the two (what was on its way arrives first); what the server sends
  // the client waits for the client's acknowledgement.
  network_.Block(SimIp(1), SimIp(2));
  network_.Block(SimIp(2), SimIp(1));
  RunFor(50);
  const std::string down = "for the client";
  ASSERT_GT(server.endpoint->SendData(reinterpret_cast<const uint8_t*>(down.data()), down.size(), 0), 0);
  const size_t queued = server.endpoint->SendQueueSize();
  ASSERT_GT(queued, 0u);
  const DatagramHeader data = server.endpoint->SendQueue().back().header;
  const uint32_t heard = server.server()->LastHeard(0);
  network_.record = true;
  // Only the server runs now: what comes from the client's computer is what is put on the wire.
  network_.Block(SimIp(2), SimIp(1), false);
  const platform::net::SocketAddress other{SimIp(2), 45000};
  ASSERT_NE(other.port, client.endpoint->GamePort());
  network_.Inject(other, {SimIp(1), kGamePort}, Data(7, 0, 3, "forged"));
  network_.Inject(other, {SimIp(1), kGamePort}, BuildDatagram({NETMSG_ACK, 7, 0, data.id, 0, 0, 0}, nullptr, 0));
  network_.Inject(other, {SimIp(1), kGamePort}, BuildDatagram({NETMSG_PING, 7, 0, 0, 0, 0, 0}, nullptr, 0));
  server.Update();
  EXPECT_TRUE(server.Drain().empty());
  EXPECT_EQ(server.endpoint->SendQueueSize(), queued);
  EXPECT_EQ(server.server()->LastHeard(0), heard);
  EXPECT_TRUE(SentTo(SimIp(2), NETMSG_ACK).empty());
  EXPECT_TRUE(SentTo(SimIp(2), NETMSG_PING).empty());
  // From its own port the same is the client's.
  network_.Block(SimIp(1), SimIp(2), false);
  InjectToServer(Data(7, 0, 3, "real"), SimIp(2));
  RunFor(50);
  EXPECT_EQ(server.Drain(), (std::vector<std::pair<int, std::string>>{{0, "real"}}));
}

// A client takes acknowledgements and pings only from the socket the server sends to it from:
// a stranger's acknowledgements do not stop its resends, and neither the stranger's pings nor
// anything else of his keep a dead server alive.
TEST_F(TransportTest, AClientHearsTheServerOnlyFromTheServersSocket) {
  Session(1);
  TransportComputer& client = At(1);
  const uint16_t port = client.endpoint->GamePort();
  network_.Block(SimIp(2), SimIp(1));
  const std::string up = "must arrive";
  ASSERT_GT(client.endpoint->SendData(reinterpret_cast<const uint8_t*>(up.data()), up.size(), 7), 0);
  const DatagramHeader sent = client.endpoint->SendQueue().back().header;
  const std::vector<platform::net::SocketAddress> strangers = {{SimIp(9), 3000}, {SimIp(1), kGamePort}};
  for (const auto& from : strangers) {
    network_.Inject(from, {SimIp(2), port}, BuildDatagram({NETMSG_ACK, 0, 7, sent.id, 0, 0, 0}, nullptr, 0));
  }
  Frame();
  EXPECT_EQ(client.endpoint->SendQueueSize(), 1u);
  network_.Block(SimIp(2), SimIp(1), false);
  RunFor(1100);
  EXPECT_EQ(At(0).Drain(), (std::vector<std::pair<int, std::string>>{{0, up}}));
  // The server dies; a stranger answers every ping and sends data in its name from its address's
  // game port. The client finds its server lost as soon as without him (ten resends of a second).
  network_.Crash(SimIp(1));
  bool lost = false;
  uint32_t waited = 0;
  for (; waited < 30000 && !lost; waited += 100) {
    for (uint32_t id = 0; id < 20; ++id) {
      for (const auto& from : strangers) {
        network_.Inject(from, {SimIp(2), port}, BuildDatagram({NETMSG_PING, 0, 7, id, 0, 0, 0}, nullptr, 0));
        network_.Inject(from, {SimIp(2), port}, BuildDatagram({NETMSG_ACK, 0, 7, id, 0, 0, 0}, nullptr, 0));
      }
    }
    RunFor(100);
    lost = client.Saw(kNetConnectionLost);
  }
  EXPECT_TRUE(lost);
  EXPECT_LE(waited, 13000u);
}

// A flood of datagrams from net ids nobody holds writes a few lines a second, not one each.
TEST_F(TransportTest, DatagramsFromUnknownPlayersAreLoggedAtMostOnceASecond) {
  test::LogCapture logs;
  Session(1);
  for (int second = 0; second < 3; ++second) {
    for (uint32_t i = 0; i < 1000; ++i) {
      InjectToServer(Data(7, 4, 3 + i, "who?"), SimIp(9));
      InjectToServer(BuildDatagram({NETMSG_PING, 7, 5, i, 0, 0, 0}, nullptr, 0), SimIp(9));
    }
    RunFor(1000);
  }
  const std::string log = logs.Read("net.log");
  size_t lines = 0;
  for (size_t at = log.find("Net: Datagram from unknown player!"); at != std::string::npos;
       at = log.find("Net: Datagram from unknown player!", at + 1)) {
    ++lines;
  }
  EXPECT_GE(lines, 1u);
  EXPECT_LE(lines, 4u);
}

TEST_F(TransportTest, AThousandMessagesEachWayArriveOnceAndInOrderDespiteFaults) {
  Session(2);
  for (auto& c : computers_) c->endpoint->SetResendPeriod(200);
  network_.SetFaults({7, 0.1, 0.05, 0.1, 0, 40});
  TransportComputer& server = At(0);
  TransportComputer& a = At(1);
  TransportComputer& b = At(2);
  constexpr int kCount = 1000;
  std::map<std::pair<TransportComputer*, int>, std::vector<std::string>> got;  // {receiver, sender}
  auto send = [](TransportComputer& from, int to, const std::string& text) {
    const uint8_t* data = reinterpret_cast<const uint8_t*>(text.data());
    return from.endpoint->SendData(data, text.size(), to);
  };
  auto collect = [&] {
    for (TransportComputer* c : {&server, &a, &b}) {
      for (auto& [sender, text] : c->Drain()) got[{c, sender}].push_back(text);
    }
  };
  for (int i = 0; i < kCount; ++i) {
    const std::string n = std::to_string(i);
    ASSERT_GT(send(server, 0, "s>a" + n), 0);
    ASSERT_GT(send(server, 1, "s>b" + n), 0);
    ASSERT_GT(send(a, 7, "a>s" + n), 0);
    ASSERT_GT(send(a, 1, "a>b" + n), 0);
    ASSERT_GT(send(b, 7, "b>s" + n), 0);
    ASSERT_GT(send(b, 1000, "b>all" + n), 0);
    if (i % 25 == 24) {
      Frame();
      collect();
    }
  }
  ASSERT_TRUE(RunUntil(
      [&] {
        collect();
        return got[{&b, 0}].size() == kCount && got[{&a, 1}].size() == kCount && got[{&server, 1}].size() == 2 * kCount &&
               got[{&a, 7}].size() == kCount && got[{&b, 7}].size() == kCount && got[{&server, 0}].size() == kCount;
      },
      3000));
  RunFor(2000);
  collect();
  auto expect = [&](TransportComputer* receiver, int sender, const std::vector<std::string>& prefixes) {
    std::vector<std::string> wanted;
    for (int i = 0; i < kCount; ++i) {
      for (const std::string& p : prefixes) wanted.push_back(p + std::to_string(i));
    }
    const std::vector<std::string>& arrived = got[std::make_pair(receiver, sender)];
    EXPECT_EQ(arrived, wanted) << prefixes[0];
  };
  expect(&a, 7, {"s>a"});
  expect(&b, 7, {"s>b"});
  expect(&server, 0, {"a>s"});
  expect(&b, 0, {"a>b"});
  expect(&server, 1, {"b>s", "b>all"});
  expect(&a, 1, {"b>all"});
  EXPECT_FALSE(server.Saw(kNetConnectionLost));
  EXPECT_FALSE(a.Saw(kNetConnectionLost));
  EXPECT_FALSE(b.Saw(kNetConnectionLost));
}

TEST_F(TransportTest, DatagramsThatBreakTheRulesChangeNothing) {
  Session(1);
  TransportComputer& server = At(0);
  TransportComputer& client = At(1);
  const uint32_t hostile = SimIp(66);
  network_.AddHost(hostile);
  const uint16_t clientPort = client.client()->GamePort();
  Bytes truncated = Data(7, 0, 3, "cut");
  truncated.resize(10);
  Bytes wrongLength = Data(7, 0, 3, "abcdef");
  wrongLength[16] = 3;
  Bytes bigName = BuildDatagram({NETMSG_CONNECT, 7, -1, 1, 0, 0, 0}, nullptr, 0);
  {
    Bytes payload(650, 0);
    payload[0] = 0x60;
    payload[1] = 0xEA;
    bigName = BuildDatagram({NETMSG_CONNECT, 7, -1, 1, 0, 0, 0}, payload.data(), payload.size());
  }
  Bytes forceCon = BuildDatagram({NETMSG_FORCECON, 0, 7, 100, 0, 0, 0}, nullptr, 0);
  {
    const uint8_t address[4] = {127, 0, 0, 66};
    forceCon = BuildDatagram({NETMSG_FORCECON, 0, 7, 100, 0, 0, 0}, address, 4);
  }
  const Bytes voice = BuildDatagram({NETMSG_VOICE, 7, 12, 1, 0, 0, 0}, Bytes(54).data(), 54);
  network_.record = true;
  InjectToServer(truncated, hostile);
  InjectToServer(Bytes(1400, 3), hostile);
  InjectToServer(wrongLength, hostile);
  InjectToServer(Data(7, 99, 3, "source 99"), hostile);
  InjectToServer(Data(5000, 0, 3, "destination 5000"), hostile);
  InjectToServer(Data(7, 0, 3, "foreign tag", 1), SimIp(2));
  InjectToServer(Data(7, 0, 3, "not from the client's address"), hostile);
  InjectToServer(Data(7, 0, 5000, "beyond the window"), SimIp(2));
  InjectToServer(bigName, hostile);
  InjectToServer(voice, hostile);
  network_.Inject({hostile, kGamePort}, {SimIp(2), clientPort}, forceCon);
  RunFor(100);
  EXPECT_TRUE(server.Drain().empty());
  EXPECT_TRUE(client.Drain().empty());
  // The refused connection request is answered with NETMSG_CONNREF.
  EXPECT_EQ(SentTo(hostile, NETMSG_CONNREF).size(), 1u);
  // Nothing else went to the hostile sender; nothing was acknowledged for it.
  EXPECT_EQ(SentTo(hostile, NETMSG_ACK).size(), 0u);
  EXPECT_EQ(server.events, (std::vector<int>{4, 8}));
  EXPECT_EQ(client.events, (std::vector<int>{5, 8}));
  EXPECT_EQ(client.client()->State(), kStateRunning);
  EXPECT_EQ(client.client()->ServerAddress(), SimIp(1));
  // The session goes on.
  const std::string text = "still here";
  ASSERT_GT(client.endpoint->SendData(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 7), 0);
  RunFor(50);
  EXPECT_EQ(server.Drain(), (std::vector<std::pair<int, std::string>>{{0, text}}));
}

TEST_F(TransportTest, AForeignTagIsSkippedAndTheReadingGoesOn) {
  Session(1);
  TransportComputer& server = At(0);
  InjectToServer(Data(7, 0, 3, "foreign", 1), SimIp(2));
  InjectToServer(Data(7, 0, 3, "ours"), SimIp(2));
  Frame();
  EXPECT_EQ(server.Drain(), (std::vector<std::pair<int, std::string>>{{0, "ours"}}));
}

TEST_F(TransportTest, AResentConnectCarriesANewIdAndTheOffsetComesFromItsProbe) {
  // The server's clock runs 5000 ms ahead of the client's.
  AddServer(5000);
  TransportComputer& client = AddClient(2, "Skewed");
  network_.record = true;
  network_.Block(SimIp(1), SimIp(2));
  ASSERT_EQ(client.client()->Connect(SimIp(1)), 1);
  ASSERT_TRUE(RunUntil([&] { return SentFrom(SimIp(2), NETMSG_CONNECT).size() == 2; }));
  const std::vector<DatagramHeader> connects = SentFrom(SimIp(2), NETMSG_CONNECT);
  EXPECT_EQ(connects[0].id, 1u);
  EXPECT_EQ(connects[1].id, 2u);
  network_.Block(SimIp(1), SimIp(2), false);
  ASSERT_TRUE(RunUntil([&] { return client.Saw(kNetConnected); }));
  // The acknowledgement of id 2 came one frame (10 ms) after the probe of id 2, so the server's
  // tick in it is 5 ms old; the probe of id 1 would have made it 505 ms.
  EXPECT_EQ(client.client()->ClockOffset(), 5005);
}

// Session information that comes before the client's connection acknowledge (which was lost)
// is left unacknowledged and unanswered: the client has no net id to answer with yet. The
// server sends it again, and the session becomes ready once the acknowledge came.
TEST_F(TransportTest, SessionInformationBeforeTheConnectionAcknowledgeWaitsForIt) {
  TransportComputer& server = AddServer();
  TransportComputer& first = AddClient(2, "First");
  Connect(first);
  TransportComputer& late = AddClient(3, "Late");
  network_.Block(SimIp(1), SimIp(3));
  ASSERT_EQ(late.client()->Connect(SimIp(1)), 1);
  ASSERT_TRUE(RunUntil([&] { return server.server()->IsPending(1); }));
  SessionInfo info;
  info.netId = 0;
  info.playerCount = 3;
  info.address = SimIp(2);
  info.order = 1;
  info.ownOrder = 2;
  info.name = "First";
  const Bytes payload = EncodeSessionInfo(info);
  // The next acknowledge follows the request resent a second after the first.
  network_.Block(SimIp(1), SimIp(3), false);
  network_.record = true;
  network_.Inject({SimIp(1), kGamePort}, {SimIp(3), late.client()->GamePort()},
                  BuildDatagram({NETMSG_SESSIONINFO, 1, 7, 50, 0, 0, 0}, payload.data(), payload.size()));
  RunFor(30);
  EXPECT_TRUE(SentFrom(SimIp(3), NETMSG_ACK).empty());
  EXPECT_TRUE(SentFrom(SimIp(3), NETMSG_READY).empty());
  EXPECT_FALSE(late.Saw(kNetConnected));
  ASSERT_TRUE(RunUntil([&] { return late.Saw(kNetConnected) && server.server()->ClientCount() == 2; }));
  server.server()->StartSession(3);
  ASSERT_TRUE(RunUntil([&] {
    return std::all_of(computers_.begin(), computers_.end(), [](auto& c) { return c->Saw(kNetSessionReady); });
  }));
  EXPECT_EQ(late.client()->ConfirmedNetId(), 1);
}

TEST_F(TransportTest, DiscoveryListsEachAnsweringServerOnce) {
  TransportComputer& server = AddServer();
  Connect(AddClient(2, "A"));
  Connect(AddClient(3, "B"));
  TransportComputer& looking = AddClient(4, "Looking");
  ASSERT_EQ(looking.client()->DiscoverServers(), 1);
  RunFor(30);
  const DiscoveredServerEntry* found = looking.client()->NextDiscoveredServer();
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->name, "Host");
  EXPECT_EQ(found->address, SimIp(1));
  EXPECT_EQ(found->clients, 2);
  EXPECT_EQ(looking.client()->NextDiscoveredServer(), nullptr);
  // A new search lists them again.
  server.server()->SetOwnName("Renamed");
  ASSERT_EQ(looking.client()->DiscoverServers(), 1);
  RunFor(30);
  found = looking.client()->NextDiscoveredServer();
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->name, "Renamed");
  EXPECT_EQ(looking.client()->NextDiscoveredServer(), nullptr);
}

TEST_F(TransportTest, APlayerWhoLeftTheSetupDoesNotStopTheOthersData) {
  TransportComputer& server = AddServer();
  TransportComputer& a = AddClient(2, "A");
  TransportComputer& b = AddClient(3, "B");
  Connect(a);
  Connect(b);
  a.client()->Leave();
  ASSERT_TRUE(RunUntil([&] { return server.Saw(kNetPlayerLeft); }));
  EXPECT_EQ(server.slots.names.back().name, "A");
  EXPECT_TRUE(server.slots.names.back().remove);
  // B has no address of A before the session: the notice about A is only acknowledged, but it
  // took its place in the server's sequence towards B.
  RunFor(50);
  EXPECT_FALSE(b.Saw(kNetPlayerLeft));
  server.server()->StartSession(2);
  ASSERT_TRUE(RunUntil([&] { return server.Saw(kNetSessionReady) && b.Saw(kNetSessionReady); }));
  const std::string down = "to b", up = "to server";
  ASSERT_GT(server.endpoint->SendData(reinterpret_cast<const uint8_t*>(down.data()), down.size(), 1), 0);
  ASSERT_GT(b.endpoint->SendData(reinterpret_cast<const uint8_t*>(up.data()), up.size(), 7), 0);
  RunFor(50);
  EXPECT_EQ(b.Drain(), (std::vector<std::pair<int, std::string>>{{7, down}}));
  EXPECT_EQ(server.Drain(), (std::vector<std::pair<int, std::string>>{{1, up}}));
}

TEST_F(TransportTest, APlayerLostWhileTheOthersAnswerDoesNotHoldUpTheSession) {
  TransportComputer& server = AddServer();
  TransportComputer& a = AddClient(2, "A");
  TransportComputer& b = AddClient(3, "B");
  TransportComputer& c = AddClient(4, "C");
  Connect(a);
  Connect(b);
  Connect(c);
  RunFor(50);
  // Nothing of C reaches the server any more: it never answers the session information.
  network_.Block(SimIp(4), SimIp(1));
  server.server()->StartSession(4);
  ASSERT_TRUE(RunUntil([&] { return server.Saw(kNetSessionReady); }, 3000));
  EXPECT_TRUE(server.Saw(kNetConnectionLost));
  ASSERT_TRUE(RunUntil([&] { return a.Saw(kNetSessionReady) && b.Saw(kNetSessionReady); }));
  EXPECT_EQ(server.context.gameToNet[0].netId, 0);
  EXPECT_EQ(server.context.gameToNet[1].netId, 1);
  EXPECT_EQ(server.context.gameToNet[2].netId, -1);
  EXPECT_EQ(server.server()->PlayerCount(), 3);
}

TEST_F(TransportTest, APayloadAboveThirteenHundredBytesIsRefused) {
  Session(1);
  RunFor(50);
  const Bytes big(1301, 1);
  EXPECT_EQ(At(0).endpoint->SendData(big.data(), big.size(), 0), -1);
  EXPECT_EQ(At(1).endpoint->SendData(big.data(), big.size(), 7), -1);
  EXPECT_EQ(At(0).endpoint->SendQueueSize(), 0u);
  EXPECT_EQ(At(1).endpoint->SendQueueSize(), 0u);
  const Bytes fits(1300, 1);
  EXPECT_GT(At(1).endpoint->SendData(fits.data(), fits.size(), 7), 0);
}

}  // namespace
}  // namespace kvz
