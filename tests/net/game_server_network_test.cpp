// The game server's network columns on a recording driver: tube nodes queued and created in
// batches, tube commands sent as command batches, the driver's status reports and lost
// connections, and the defeats of a network game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text_database.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_pass.h"
#include "entities/entity_state.h"
#include "entities/entity_world.h"
#include "game/game_state.h"
#include "net/fake_driver.h"
#include "net/game_server.h"
#include "net/multiplayer_services.h"
#include "net/net_context.h"
#include "support/log_capture.h"
#include "support/null_services.h"
#include "support/sim_network.h"
#include "ui/message_list.h"

namespace kvz::test {
namespace {

uint16_t U16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
uint32_t U32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) | static_cast<uint32_t>(b[at + 3]) << 24;
}

class GameServerNetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMessageLists();
    EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
    EntityWorld::Template("TubeCenter", "BTubeCenter", kCategoryBuilding);
    server_.SetDriver(&driver_);
    NetworkGameFlag() = 1;
    server_.missionRunning = true;
  }
  void TearDown() override {
    NetworkGameFlag() = 0;
    server_.SetDriver(nullptr);
    ResetMessageLists();
  }
  void Be(bool server, int own) {
    driver_.server = server;
    driver_.own = own;
  }
  // An entity made as before the mission runs: on this computer alone.
  Entity* Spawn(const char* name, int player, int x, int z) {
    server_.missionRunning = false;
    Entity* e = EntityWorld::Spawn(name, player, x, z);
    server_.missionRunning = true;
    return e;
  }
  // The entities of a player that are registered, by id.
  std::vector<Entity*> TubeNodesOf(int player) {
    std::vector<Entity*> nodes;
    for (Entity* e = GetGameState().Player(player)->entityList; e != nullptr; e = e->nextOfOwner)
      if (e->TypeCode() == kTypeTubeCenter && server_.FindEntity(e->Id()) == e) nodes.push_back(e);
    return nodes;
  }
  void Forget(const std::vector<Entity*>& entities) {
    for (Entity* e : entities) {
      e->Destroy(-1.0f);
      server_.UnregisterEntity(e->Id());
    }
  }

  EntityWorld world_;
  GameServer& server_ = GetGameServer();
  FakeDriver driver_;
};

TEST_F(GameServerNetworkTest, TubeNodesAreAskedForCreatedByTheServerAndMadeWithItsIds) {
  LogCapture log;
  Be(false, 2);
  for (int i = 0; i < 100; ++i) {
    EntityCreateInfo info;
    info.templateName = "TubeCenter";
    info.owner = 2;
    info.x = 8 + 16 * i;
    info.z = 24;
    info.height = 5;
    info.tubeNodeValue = static_cast<int16_t>(i);
    info.tubeNodeValue2 = 3;
    EXPECT_EQ(server_.CreateEntity(info), nullptr);
  }
  EXPECT_TRUE(driver_.sent.empty());
  server_.SendTubeCenters(-1);
  ASSERT_EQ(driver_.sent.size(), 2u);
  const Bytes request1 = driver_.sent[0].bytes;
  const Bytes request2 = driver_.sent[1].bytes;
  EXPECT_EQ(request1[0], KVMSG_TubeCentersRequest);
  EXPECT_EQ(request1.size(), 12u + 20u * 63u);
  EXPECT_EQ(request2.size(), 12u + 20u * 37u);
  EXPECT_EQ(driver_.sent[1].destination, 200);
  EXPECT_EQ(U16(request2, 4), 2);
  EXPECT_EQ(U16(request2, 6), 2);
  server_.SendTubeCenters(-1);  // the queue was emptied
  EXPECT_EQ(driver_.sent.size(), 2u);

  // The server makes nothing before the last part, then every node with its own ids, and
  // announces them in parts of at most 53.
  Be(true, 0);
  driver_.sent.clear();
  driver_.Put(request1, 2, 10);
  server_.Update();
  EXPECT_TRUE(TubeNodesOf(2).empty());
  driver_.Put(request2, 2, 18);
  server_.Update();
  const std::vector<Entity*> made = TubeNodesOf(2);
  ASSERT_EQ(made.size(), 100u);
  ASSERT_EQ(driver_.sent.size(), 2u);
  const Bytes created1 = driver_.sent[0].bytes;
  const Bytes created2 = driver_.sent[1].bytes;
  EXPECT_EQ(created1[0], KVMSG_TubeCentersCreated);
  EXPECT_EQ(created1.size(), 12u + 24u * 53u);
  EXPECT_EQ(created2.size(), 12u + 24u * 47u);
  EXPECT_EQ(driver_.sent[0].destination, 1000);
  EXPECT_EQ(created1[10], 2);
  const EntityID firstId = U32(created1, 12 + 20);
  EXPECT_EQ(EntityIdOwner(firstId), 2);
  Entity* first = server_.FindEntity(firstId);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->state->position[0], 8);
  EXPECT_EQ(first->state->position[2], 24);

  // A client makes them on the last part with exactly the announced ids, even where its own
  // serial would have given others.
  Forget(made);
  Be(false, 1);
  driver_.sent.clear();
  GetGameState().Player(2)->nextEntitySerial = 500;
  driver_.Put(created1, 0, 7);
  server_.Update();
  EXPECT_TRUE(TubeNodesOf(2).empty());
  driver_.Put(created2, 0, 15);
  server_.Update();
  ASSERT_EQ(TubeNodesOf(2).size(), 100u);
  Entity* copy = server_.FindEntity(firstId);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->state->position[0], 8);
  EXPECT_NE(server_.FindEntity(U32(created2, 12 + 24 * 46 + 20)), nullptr);
  EXPECT_NE(log.Read("net.log").find("where this computer would have given"), std::string::npos);
  EXPECT_TRUE(driver_.sent.empty());
}

TEST_F(GameServerNetworkTest, CreatedTubeNodesOfAnotherPlayerOrATakenIdAreNotMade) {
  LogCapture log;
  Be(false, 1);
  Entity* standing = Spawn("tank", 3, 40, 40);
  ASSERT_NE(standing, nullptr);
  TubeCentersMessage m;
  m.type = KVMSG_TubeCentersCreated;
  m.player = 3;
  m.records = {{8, 8, -1, 1, 1, 0x20000040u}, {24, 8, -1, 1, 1, standing->Id()}, {40, 8, -1, 1, 1, 0x30000041u}};
  driver_.Put(WriteTubeCenters(m), 0, 7);
  // Requests go to the server only.
  m.type = KVMSG_TubeCentersRequest;
  driver_.Put(WriteTubeCenters(m), 2, 10);
  server_.Update();
  const std::vector<Entity*> nodes = TubeNodesOf(3);
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0]->Id(), 0x30000041u);
  EXPECT_NE(log.Read("net.log").find("the id is not free for that player"), std::string::npos);
  EXPECT_TRUE(driver_.sent.empty());
}

TEST_F(GameServerNetworkTest, TubeCommandsGoOutAsCommandBatches) {
  std::vector<Entity*> tanks;
  for (int i = 0; i < 200; ++i) tanks.push_back(Spawn("tank", 1, 100 + 3 * i, 100));
  struct Case {
    bool network;
    bool server;
    int destination;  // -1: nothing sent, applied at once
  };
  for (const Case& c : {Case{false, false, -1}, Case{true, true, 1000}, Case{true, false, 200}}) {
    SCOPED_TRACE(c.network ? (c.server ? "server" : "client") : "single player");
    NetworkGameFlag() = c.network ? 1 : 0;
    Be(c.server, 1);
    driver_.sent.clear();
    for (Entity* t : tanks) t->state->upgradeLevel = 0;
    for (Entity* t : tanks) server_.ChangeTubeParamsDWORD(t->Id(), 0, 2, -1);
    server_.SetLastCHParamFlag(1);
    if (c.destination == -1) {
      EXPECT_TRUE(driver_.sent.empty());
      EXPECT_EQ(tanks.back()->state->upgradeLevel, 2);
      continue;
    }
    EXPECT_EQ(tanks.back()->state->upgradeLevel, 0);  // the callers act here themselves
    ASSERT_EQ(driver_.sent.size(), 2u);
    EXPECT_EQ(driver_.sent[0].bytes[0], KVMSG_EntityCommandBatch);
    EXPECT_EQ(U16(driver_.sent[0].bytes, 2), 106);
    EXPECT_EQ(U16(driver_.sent[1].bytes, 2), 94);
    EXPECT_EQ(U16(driver_.sent[1].bytes, 8), 2);
    EXPECT_EQ(driver_.sent[1].destination, c.destination);
    server_.SetLastCHParamFlag(1);  // emptied
    EXPECT_EQ(driver_.sent.size(), 2u);
  }
  // While a received message is handled the queue goes without being sent: every computer
  // makes the same commands from that message.
  NetworkGameFlag() = 1;
  driver_.sent.clear();
  server_.ChangeTubeParamsDWORD(tanks[0]->Id(), 0, 2, 1);
  server_.idle = false;
  server_.SetLastCHParamFlag(-1);
  server_.idle = true;
  server_.SetLastCHParamFlag(-1);
  EXPECT_TRUE(driver_.sent.empty());
}

TEST_F(GameServerNetworkTest, TheDriversStatusBecomesANetworkMessage) {
  LogCapture log;
  Texts().Set("nt_BadConn", "Bad connection");
  Texts().Set("nt_CreateNewServer", "New server");
  Texts().Set("nt_ConTo", "Connecting to");
  Texts().Set("nt_connected", "connected");
  GetGameState().appMode = AppMode::Mission;
  GetGameState().Player(3)->name = "Ann";
  driver_.netIdPlayers[2] = 3;
  driver_.playerNames[3] = "Ann (net)";
  driver_.netIdNames[4] = "Bob";
  struct Case {
    bool server;
    int code;
    int value;
    const char* text;  // null: nothing shown
  };
  const Case cases[] = {
      {true, 0, 2, "Bad connection (Ann (net))"},
      {true, 0, 5, "Bad connection"},
      {false, 0, 2, "Bad connection"},
      {false, 1, 0, "New server"},
      {false, 2, 2, "Connecting to Ann"},
      {false, 2, -1, nullptr},
      {true, 3, 4, "Bob connected"},
      {true, 3, -1, nullptr},
      {true, 7, 1, nullptr},
  };
  std::vector<std::string> said;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(c.value));
    ResetMessageLists();
    Be(c.server, 1);
    server_.OnDriverStatus(c.code, c.value);
    const MessageLine& line = NetMessages().Line(0);
    if (c.text == nullptr) {
      EXPECT_EQ(line.text, nullptr);
      continue;
    }
    ASSERT_NE(line.text, nullptr);
    EXPECT_EQ(*line.text, c.text);
    EXPECT_FLOAT_EQ(line.showTime, 10.0f);
    said.push_back(std::string("\nGS: Says : ") + c.text);  // on a line of its own
  }
  const std::string netLog = log.Read("net.log");
  for (const std::string& line : said) EXPECT_NE(netLog.find(line), std::string::npos) << line;
  // Outside the mission nothing is shown.
  ResetMessageLists();
  GetGameState().appMode = AppMode::MainMenu;
  server_.OnDriverStatus(1, 0);
  EXPECT_EQ(NetMessages().Line(0).text, nullptr);
}

TEST_F(GameServerNetworkTest, ALostConnectionMarksThePlayerLost) {
  Texts().Set("nt_ConWith", "Connection with");
  Texts().Set("nt_lost", "lost");
  GameStateStruct& game = GetGameState();
  game.appMode = AppMode::Mission;
  game.Player(3)->name = "Ann";
  driver_.netIdPlayers[2] = 3;
  server_.netPlayerSlots[3].present = 1;
  Be(false, 1);
  // Code 4 names a net id, code 6 a game player.
  server_.OnDriverStatus(4, 2);
  EXPECT_EQ(server_.netPlayerSlots[3].lost, 1);
  EXPECT_TRUE(game.Player(3)->lost);
  ASSERT_NE(NetMessages().Line(0).text, nullptr);
  EXPECT_EQ(*NetMessages().Line(0).text, "Connection with Ann lost");
  int32_t active[8];
  EXPECT_EQ(server_.GetActivePlayers(active), 0);
  server_.OnDriverStatus(6, 5);
  EXPECT_EQ(server_.netPlayerSlots[5].lost, 1);
  // Before the mission runs nothing is marked.
  server_.missionRunning = false;
  server_.OnConnectionLost("Cid", 6);
  EXPECT_EQ(server_.netPlayerSlots[6].lost, 0);
}

// What a defeat reaches of the game: the statistics screen (with the result text it shows) and
// the chat's recipients, refreshed when another player is out.
class DefeatWatch {
 public:
  DefeatWatch() {
    InstallUi(&ui_);
    InstallMissions(&missions_);
  }
  ~DefeatWatch() {
    InstallUi(nullptr);
    InstallMissions(nullptr);
  }
  DefeatWatch(const DefeatWatch&) = delete;
  DefeatWatch& operator=(const DefeatWatch&) = delete;
  const std::vector<std::string>& Results() const { return missions_.results; }
  int ChatRefreshes() const { return ui_.chatRefreshes; }

 private:
  struct Ui final : test::NullUi {
    void RefreshChatRecipients() override { ++chatRefreshes; }
    int chatRefreshes = 0;
  };
  struct Missions final : test::NullMissions {
    void EnterStatisticsScreen() override { results.push_back(GetGameState().resultText); }
    std::vector<std::string> results;
  };
  Ui ui_;
  Missions missions_;
};

TEST_F(GameServerNetworkTest, DefeatsOfANetworkGame) {
  Texts().Set("st_allwon", "All won");
  Texts().Set("st_alllost", "All lost");
  const std::string won = Texts().Get("st_allwon");
  const std::string lost = Texts().Get("st_alllost");
  DefeatWatch watch;
  GameStateStruct& game = GetGameState();
  game.appMode = AppMode::Mission;
  Be(true, 0);
  driver_.players = 3;  // players 0-2 connected
  Entity* tank = Spawn("tank", 2, 100, 100);
  Entity* other = Spawn("tank", 2, 140, 100);
  Entity* mine = Spawn("tank", 0, 200, 100);
  Entity* stranger = Spawn("tank", 5, 300, 100);
  // A normal game eliminates nobody.
  RemoveEntityFromPlayer(tank);
  server_.CheckPlayerEliminated(tank);
  server_.SetCombatMode(kCombatModeCombat);
  server_.CheckPlayerEliminated(tank);  // the second tank is left
  EXPECT_TRUE(watch.Results().empty());
  EXPECT_FALSE(game.Player(2)->lost);
  // Another player out: no slot of this test is present, so nobody is left to play on with and
  // the result shows; his record is marked lost and the chat forgets him.
  RemoveEntityFromPlayer(other);
  server_.CheckPlayerEliminated(other);
  EXPECT_EQ(watch.Results(), std::vector<std::string>{won});
  EXPECT_TRUE(game.Player(2)->lost);
  EXPECT_EQ(watch.ChatRefreshes(), 1);
  // Player 5 is neither connected nor a computer player.
  RemoveEntityFromPlayer(stranger);
  server_.CheckPlayerEliminated(stranger);
  EXPECT_EQ(watch.Results().size(), 1u);
  EXPECT_FALSE(game.Player(5)->lost);

  // The driver's report of a lost player defeats the game player of that net id.
  SimNetwork network;
  SimNetwork::Host host(network, 0x7f000001u, 0, "host");
  NetContext context(host);
  InstallGameServerDriverCallbacks(context);
  driver_.netIdPlayers[1] = 2;
  context.ReportPlayerLost(1, 0);
  context.ReportPlayerLost(6, 0);  // no game player
  EXPECT_EQ(watch.Results(), (std::vector<std::string>{won, won}));
  EXPECT_EQ(watch.ChatRefreshes(), 2);

  // The own economy headquarters ends the game for this computer: once.
  server_.OnKeyEntityLost(mine);
  EXPECT_EQ(watch.Results(), (std::vector<std::string>{won, won, lost}));
  EXPECT_EQ(watch.ChatRefreshes(), 2);
  EXPECT_TRUE(server_.gameOver);
  EXPECT_EQ(NetworkGameFlag(), 0);
  EXPECT_EQ(driver_.leaves, 1);
  EXPECT_EQ(server_.RegisteredCount(), 0u);
  server_.OnKeyEntityLost(mine);
  EXPECT_EQ(watch.Results().size(), 3u);
  // As the entity pass does with dead entities: out of the owner's list, then the object.
  for (Entity* gone : {tank, other, stranger}) DestroyEntityObject(gone);
}

// The server passes the turn of an alliance once every member declared; a second declaration
// withdraws the first; an alliance without members loses its turn at once; only the server's
// forced end changes the turn.
TEST_F(GameServerNetworkTest, TheServerPassesTheTurnWhenTheWholeAllianceDeclared) {
  LogCapture log;
  GameStateStruct& game = GetGameState();
  for (int p = 0; p < 4; ++p) {
    game.Player(p)->control = kPlayerHuman;
    game.Player(p)->alliance = p == 3 ? 1 : 0;
    server_.netPlayerSlots[p].alliance = static_cast<uint8_t>(game.Player(p)->alliance);
    server_.netPlayerSlots[p].present = 1;
  }
  game.Player(3)->control = kPlayerComputer;
  server_.computerPlayers[0] = 3;
  game.allianceWithTurn = 0;
  Be(true, 0);
  driver_.players = 3;
  // Before the tracker exists an end waits.
  server_.EndTurn(false, -1);
  EXPECT_TRUE(server_.endTurnPending);
  server_.BuildTurnTracker();
  ASSERT_NE(server_.Tracker(), nullptr);
  EXPECT_EQ(server_.Tracker()->MemberCount(0), 3);
  EXPECT_EQ(server_.Tracker()->MemberCount(1), 1);

  server_.EndTurn(false, -1);
  driver_.Put(WriteTurnControl(0), 1);
  driver_.Put(WriteTurnControl(0), 1);  // withdrawn
  driver_.Put(WriteTurnControl(0), 2);
  server_.Update();
  EXPECT_EQ(game.allianceWithTurn, 0);
  EXPECT_TRUE(driver_.sent.empty());
  driver_.Put(WriteTurnControl(0), 1);
  server_.Update();
  EXPECT_EQ(game.allianceWithTurn, 1);
  ASSERT_EQ(driver_.sent.size(), 1u);
  EXPECT_EQ(driver_.sent[0].bytes, WriteTurnControl(0));
  EXPECT_EQ(driver_.sent[0].destination, 1000);
  // The declarations start afresh with the next turn.
  EXPECT_FALSE(server_.Tracker()->AllDone(0));

  // A client's forced end changes nothing; the server's announcement does.
  Be(false, 1);
  driver_.sent.clear();
  server_.EndTurn(true, -1);
  EXPECT_TRUE(server_.forcedTurnEndPending);
  EXPECT_EQ(game.allianceWithTurn, 1);
  EXPECT_TRUE(driver_.sent.empty());
  driver_.Put(WriteTurnControl(1), 0);
  server_.Update();
  EXPECT_EQ(game.allianceWithTurn, 0);
  EXPECT_FALSE(server_.forcedTurnEndPending);
  // A client declares only in its own alliance's turn.
  driver_.sent.clear();
  server_.EndTurn(false, -1);
  ASSERT_EQ(driver_.sent.size(), 1u);
  EXPECT_EQ(driver_.sent[0].destination, 200);
  EXPECT_TRUE(server_.ownTurnDone);

  // Without its computer player alliance 1 has nobody: the server's forced end passes the turn
  // to it and at once back.
  server_.computerPlayers[0] = -1;
  Be(true, 0);
  server_.BuildTurnTracker();
  server_.EndTurn(true, -1);
  EXPECT_EQ(game.allianceWithTurn, 0);
  EXPECT_NE(log.Read("net.log").find("\nBreak turn for alliance 1\n"), std::string::npos);
}

// A player who leaves is no longer waited for: his alliance's turn passes without him, a barrier
// counts him as answered, and a game whose other alliance has nobody left stops.
TEST_F(GameServerNetworkTest, APlayerWhoLeavesIsNoLongerWaitedFor) {
  LogCapture log;
  GameStateStruct& game = GetGameState();
  const int alliances[3] = {0, 0, 1};
  for (int p = 0; p < 3; ++p) {
    game.Player(p)->control = kPlayerHuman;
    game.Player(p)->alliance = alliances[p];
    server_.netPlayerSlots[p] = {static_cast<uint8_t>(alliances[p]), 1, 0};
  }
  SessionSettings().ownAlliance = 0;
  game.allianceWithTurn = 0;
  Be(true, 0);
  driver_.players = 3;
  // The session becomes ready while the mission runs: the tracker is made, new players are
  // refused no more.
  driver_.events.push_back({8, -1});
  server_.Update();
  EXPECT_FALSE(driver_.closed);
  EXPECT_EQ(server_.connectionState, 2);
  ASSERT_NE(server_.Tracker(), nullptr);
  EXPECT_EQ(server_.Tracker()->MemberCount(0), 2);

  server_.EndTurn(false, -1);
  EXPECT_EQ(game.allianceWithTurn, 0);
  server_.expectedCount = 1;
  driver_.events.push_back({1, 1});
  EXPECT_EQ(server_.Update(), 1);  // a waiting barrier is released
  EXPECT_TRUE(server_.idle);
  EXPECT_EQ(game.allianceWithTurn, 1);
  EXPECT_EQ(driver_.sent.back().bytes, WriteTurnControl(0));

  // The last player of the other alliance is lost: the game stops.
  driver_.lost[0] = 2;
  driver_.events.push_back({2, -1});
  EXPECT_EQ(server_.Update(), 0);
  EXPECT_EQ(NetworkGameFlag(), 0);
  EXPECT_NE(log.Read("net.log").find("\nGS: 0 players in alliance 1 - game stopped !"), std::string::npos);
  SessionSettings().ownAlliance = 0;
}

// After a host change a client declares its turn done again to the new server.
TEST_F(GameServerNetworkTest, AClientDeclaresItsTurnAgainToTheNewServer) {
  GameStateStruct& game = GetGameState();
  game.Player(1)->alliance = 0;
  game.allianceWithTurn = 0;
  server_.netPlayerSlots[2] = {1, 1, 0};
  Be(false, 1);
  server_.EndTurn(false, -1);
  ASSERT_EQ(driver_.sent.size(), 1u);
  driver_.events.push_back({8, -1});
  server_.Update();
  ASSERT_EQ(driver_.sent.size(), 2u);
  EXPECT_EQ(driver_.sent[1].bytes, WriteTurnControl(0));
  EXPECT_EQ(driver_.sent[1].destination, 200);
}

// A server whose session is ready with nobody connected plays against its computer players:
// the hello it sends itself as from the first of them starts the mission, whose barriers wait
// for nobody.
TEST_F(GameServerNetworkTest, AServerWithOnlyComputerOpponentsStartsTheMissionByItsLoopbackHello) {
  Be(true, 0);
  driver_.players = 1;
  driver_.firstCreation = true;
  server_.missionRunning = false;
  // The setup's final table: the host on isle 0, a computer player on isle 1.
  auto& table = SetupStartTable();
  const auto saved = table;
  table[kSetupStartPlayers] = 0;
  table[kSetupStartPlayers + 1] = 100;
  table[kSetupStartAlliances] = 0;
  table[kSetupStartAlliances + 1] = 1;
  table[kSetupStartIslands] = 0;
  table[kSetupStartIslands + 1] = 1;
  driver_.events.push_back({8, -1});
  server_.Update();
  table = saved;
  EXPECT_EQ(server_.computerPlayers[0], 1);
  std::vector<int> toAll;
  for (const Sent& s : driver_.sent)
    if (s.destination == 1000 && s.bytes[0] != KVMSG_ChangeWeather) toAll.push_back(s.bytes[0]);
  EXPECT_EQ(toAll, (std::vector<int>{KVMSG_LoadMission, KVMSG_StartMission, KVMSG_ShowMission, KVMSG_PlayerSetting}));
  EXPECT_TRUE(server_.missionRunning);
  EXPECT_FALSE(driver_.firstCreation);
  // A later session-ready event (a host change) sends no hello again.
  driver_.sent.clear();
  driver_.events.push_back({8, -1});
  server_.Update();
  for (const Sent& s : driver_.sent) EXPECT_NE(s.bytes[0], KVMSG_LoadMission);
  ResetGameServer();
}

TEST(TurnTrackerTest, ALeavingMemberTakesOnlyHisOwnDeclarationAway) {
  TurnTracker tracker;
  for (int p : {0, 1, 2}) tracker.Add(p, 0);
  tracker.Toggle(2, 0);
  tracker.RemovePlayer(0, 0);  // player 2 moves into his place with his declaration
  EXPECT_EQ(tracker.MemberCount(0), 2);
  EXPECT_FALSE(tracker.AllDone(0));
  tracker.Toggle(1, 0);
  EXPECT_TRUE(tracker.AllDone(0));
  EXPECT_TRUE(tracker.AllDone(1));  // no members
}

}  // namespace
}  // namespace kvz::test
