// The web lobby's link: the parameter file as a table of cases, the lobby server's address, and
// the datagrams exchanged with a lobby server on a simulated network, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/lobby_link.h"
#include "platform/net/address.h"
#include "support/sim_network.h"

namespace kvz {
namespace {

constexpr uint32_t kOwnIp = (10u << 24) | (0u << 16) | (0u << 8) | 2u;   // 10.0.0.2
constexpr uint32_t kLobbyIp = (10u << 24) | (0u << 16) | (0u << 8) | 9u; // 10.0.0.9

TEST(LobbyLinkParameters, TheParameterFileAsATable) {
  test::SimNetwork net;
  test::SimNetwork::Host& own = net.AddHost(kOwnIp, 0, "own");
  struct Case {
    const char* text;
    bool ok;
    std::function<void(const LobbyLink&)> check;
  };
  const std::vector<Case> cases = {
      {"TurnTime=0\n", true, [](const LobbyLink& l) { EXPECT_EQ(l.Settings().turnTimeLimit, -1); }},
      {"TurnTime=5\n", true, [](const LobbyLink& l) { EXPECT_EQ(l.Settings().turnTimeLimit, 300); }},
      // Fewer than no minutes are no limit, as none are; the minutes are bounded to a day.
      {"TurnTime=-5\n", true, [](const LobbyLink& l) { EXPECT_EQ(l.Settings().turnTimeLimit, -1); }},
      {"TurnTime=40000000\n", true, [](const LobbyLink& l) { EXPECT_EQ(l.Settings().turnTimeLimit, 86400); }},
      {"CombatMode=Normal\n", true, [](const LobbyLink& l) { EXPECT_EQ(l.Settings().combatMode, 1); }},
      {"CombatMode=Hard\n", true, [](const LobbyLink& l) { EXPECT_EQ(l.Settings().combatMode, 2); }},
      {"TechLevel=Basic\n", true, [](const LobbyLink& l) { EXPECT_EQ(l.Settings().techLevel, 0); }},
      {"TechLevel=Level1\n", true, [](const LobbyLink& l) { EXPECT_EQ(l.Settings().techLevel, 1); }},
      {"TechLevel=Level9\n", true, [](const LobbyLink& l) { EXPECT_EQ(l.Settings().techLevel, 2); }},
      {"PlayerIP0=1.2.3.4:5\n", true,
       [](const LobbyLink& l) { EXPECT_EQ(l.GameHostAddress(), (1u << 24) | (2u << 16) | (3u << 8) | 4u); }},
      // Of two player addresses only the own one names the own lobby id.
      {"PlayerID0=71\nPlayerID1=72\nPlayerIP0=1.2.3.4:5\nPlayerIP1=10.0.0.2:6\n", true,
       [](const LobbyLink& l) { EXPECT_EQ(l.OwnLobbyId(), 72); }},
      {"PlayerID0=71\nPlayerIP0=10.0.0.2\n", true, [](const LobbyLink& l) { EXPECT_EQ(l.OwnLobbyId(), 71); }},
      // A player number of 12 or more names nobody.
      {"PlayerID0=71\nPlayerIP12=10.0.0.2\n", true, [](const LobbyLink& l) { EXPECT_EQ(l.OwnLobbyId(), -1); }},
      // Logo lines beyond the number of players are passed over.
      {"NumberOfPlayers=2\nPlayer0=a.tga\nPlayer1=b.tga\nPlayer2=c.tga\n", true,
       [](const LobbyLink& l) { EXPECT_EQ(l.LogoFiles(), (std::vector<std::string>{"a.tga", "b.tga"})); }},
      // The logo lines name the players' logos in the order of the player lines: a player's is
      // found by his address.
      {"NumberOfPlayers=2\nPlayerIP0=1.2.3.4:5\nPlayerIP1=10.0.0.2:6\nPlayer0=a.tga\nPlayer1=b.tga\n", true,
       [](const LobbyLink& l) {
         EXPECT_EQ(l.LogoIndexOfAddress((1u << 24) | (2u << 16) | (3u << 8) | 4u), 0);
         EXPECT_EQ(l.LogoIndexOfAddress(kOwnIp), 1);
         EXPECT_EQ(l.LogoIndexOfAddress(kLobbyIp), -1);
         EXPECT_EQ(l.LogoIndexOfAddress(0), -1);
       }},
      {"NumberOfPlayers=1\nPlayerIP0=1.2.3.4\nPlayerIP1=10.0.0.2\nPlayer0=a.tga\n", true,
       [](const LobbyLink& l) { EXPECT_EQ(l.LogoIndexOfAddress(kOwnIp), -1); }},
      {"ParameterCount=3\nParameter=1,2,3\n", true, [](const LobbyLink&) {}},
      {"ParameterCount=3\nParameter=1,2\n", false, [](const LobbyLink&) {}},
      {"LocalPlayerNickname=abcdefghijklmnopqrstuvwxyz0123456789ABCD\n", true,
       [](const LobbyLink& l) { EXPECT_EQ(l.Nickname(), "abcdefghijklmnopqrstuvwxyz0123"); }},
      // A line without '=' does not swallow the next one; carriage returns are dropped.
      {"Garbage line\r\nGameParamName=netdemo\r\nMapSet=netdemo\r\nLocalPlayerCreator=true\r\n", true,
       [](const LobbyLink& l) {
         EXPECT_EQ(l.Settings().missionName, "netdemo");
         EXPECT_EQ(l.Settings().scenarioName, "netdemo");
         EXPECT_TRUE(l.Creator());
       }},
      {"LocalPlayerTeamID=1\nLocalPlayerIslandID=3\nNumberOfPlayers=4\n", true,
       [](const LobbyLink& l) {
         EXPECT_EQ(l.Settings().ownAlliance, 1);
         EXPECT_EQ(l.IslandId(), 3);
         EXPECT_EQ(l.PlayerCount(), 4);
       }},
  };
  for (const Case& c : cases) {
    LobbyLink link(own);
    EXPECT_EQ(link.LoadParameters(c.text), c.ok) << c.text;
    c.check(link);
  }
  // A computer without an address cannot read the file.
  own.noAddress = true;
  LobbyLink link(own);
  EXPECT_FALSE(link.LoadParameters("TurnTime=1\n"));
}

TEST(LobbyLinkParameters, TheLobbyServersAddressIsStrict) {
  test::SimNetwork net;
  LobbyLink link(net.AddHost(kOwnIp));
  EXPECT_TRUE(link.ParseAddress("10.0.0.9:4000"));
  EXPECT_EQ(link.ServerAddress().ip, kLobbyIp);
  EXPECT_EQ(link.ServerAddress().port, 4000);
  for (const char* bad : {"10.0.0.9", "10.0.0.9:0", "10.0.0.9:70000", "10.0.0:4000", "10.0.0.256:4000", "host:1", ""}) {
    EXPECT_FALSE(link.ParseAddress(bad)) << bad;
  }
  EXPECT_EQ(link.ServerAddress().port, 4000);
}

class LobbyLinkExchange : public ::testing::Test {
 protected:
  void SetUp() override {
    lobbySocket_ = lobbyHost_.Open();
    ASSERT_TRUE(lobbySocket_->Bind(4000));
    ASSERT_TRUE(link_.LoadParameters("PlayerID0=77\nPlayerIP0=10.0.0.2:1\n"));
    ASSERT_TRUE(link_.ParseAddress("10.0.0.9:4000"));
    ASSERT_TRUE(link_.Open());
  }
  std::vector<std::vector<uint8_t>> LobbyReceives() {
    std::vector<std::vector<uint8_t>> out;
    net_.Advance(50);
    uint8_t buffer[200];
    platform::net::SocketAddress from;
    for (;;) {
      const int n = lobbySocket_->ReceiveFrom(buffer, sizeof buffer, from);
      if (n <= 0) break;
      out.emplace_back(buffer, buffer + n);
    }
    return out;
  }
  void LobbySends(const LobbyMessage& m) {
    const auto bytes = EncodeLobbyMessage(m);
    lobbySocket_->SendTo({kOwnIp, linkPort()}, bytes.data(), bytes.size());
    net_.Advance(50);
  }
  uint16_t linkPort() {
    // The link's socket is the only one the own host opened.
    return ownPort_;
  }

  test::SimNetwork net_;
  test::SimNetwork::Host& ownHost_ = net_.AddHost(kOwnIp, 0, "own");
  test::SimNetwork::Host& lobbyHost_ = net_.AddHost(kLobbyIp, 0, "lobby");
  std::unique_ptr<platform::net::UdpSocket> lobbySocket_;
  LobbyLink link_{ownHost_};
  uint16_t ownPort_ = 0;
};

TEST_F(LobbyLinkExchange, MissionStartedAndGameEndedByteForByte) {
  link_.SendMissionStarted();
  link_.SendGameEnded();
  const auto got = LobbyReceives();
  ASSERT_EQ(got.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const std::vector<uint8_t>& m = got[i];
    ASSERT_EQ(m.size(), kLobbyMessageBytes);
    const uint16_t type = i == 0 ? kLobbyMissionStarted : kLobbyGameEnded;
    std::vector<uint8_t> header = {2, 0, static_cast<uint8_t>(type), static_cast<uint8_t>(type >> 8), 24, 0, 0, 0,
                                   10, 0, 0, 2, 1, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(m.begin(), m.begin() + 16), header) << type;
    const std::vector<uint8_t> data(m.begin() + 20, m.end());
    if (i == 0) {
      EXPECT_EQ(data, (std::vector<uint8_t>{77, 0, 0, 0}));
    } else {
      EXPECT_EQ(data, (std::vector<uint8_t>{10, 0, 0, 2}));
    }
  }
  EXPECT_FALSE(link_.Active());
}

TEST_F(LobbyLinkExchange, AcknowledgementsEndOfSessionAndStrangers) {
  // The link's port: what it sends carries it.
  link_.SendMissionStarted();
  uint8_t buffer[64];
  platform::net::SocketAddress from;
  net_.Advance(50);
  ASSERT_GT(lobbySocket_->ReceiveFrom(buffer, sizeof buffer, from), 0);
  ownPort_ = from.port;

  LobbyMessage ask;
  ask.type = 17;
  ask.ackWanted = true;
  LobbySends(ask);
  EXPECT_TRUE(link_.Receive());
  auto got = LobbyReceives();
  ASSERT_EQ(got.size(), 1u);
  LobbyMessage ack;
  ASSERT_TRUE(DecodeLobbyMessage(got[0].data(), got[0].size(), ack));
  EXPECT_EQ(ack.type, kLobbyAck);
  EXPECT_EQ(ack.data, 17u);
  EXPECT_FALSE(ack.ackWanted);

  LobbyMessage end;
  end.type = kLobbyEndOfSession;
  LobbySends(end);
  EXPECT_FALSE(link_.Receive());
  got = LobbyReceives();
  ASSERT_EQ(got.size(), 1u);
  LobbyMessage answer;
  ASSERT_TRUE(DecodeLobbyMessage(got[0].data(), got[0].size(), answer));
  EXPECT_EQ(answer.type, kLobbyEndAnswer);
  EXPECT_EQ(answer.data, 0u);

  // Ten bytes, and a whole message from another address, are ignored and answered by nothing.
  const uint8_t shortOne[10] = {2, 0, 17, 0, 24, 0, 0, 0, 0, 0};
  lobbySocket_->SendTo({kOwnIp, ownPort_}, shortOne, sizeof shortOne);
  net_.Advance(50);
  EXPECT_FALSE(link_.Receive());
  auto strangerSocket = net_.AddHost((10u << 24) | 7u).Open();
  const auto bytes = EncodeLobbyMessage(ask);
  strangerSocket->SendTo({kOwnIp, ownPort_}, bytes.data(), bytes.size());
  net_.Advance(50);
  EXPECT_FALSE(link_.Receive());
  EXPECT_TRUE(LobbyReceives().empty());
}

}  // namespace
}  // namespace kvz
