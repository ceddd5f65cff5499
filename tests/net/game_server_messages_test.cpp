// The game server's messages on a driver that records what is sent and hands over what the test
// puts in: the loopback queue, a client's creation request carried out by the server with the
// request's SafeID, the announcement carried out by a client with the server's id, entity-command
// batches applied on their last part, the hello exchange, and messages that change nothing.
#include <gtest/gtest.h>

#include <deque>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_state.h"
#include "entities/entity_world.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "net/fake_driver.h"
#include "net/game_messages.h"
#include "net/game_server.h"
#include "render/byte_fields.h"
#include "support/log_capture.h"
#include "support/null_services.h"

namespace kvz::test {
namespace {

class GameServerMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.ResetMessages();
    tank_ = EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
    server_.SetDriver(&driver_);
    NetworkGameFlag() = 1;
    server_.missionRunning = true;
  }
  void TearDown() override {
    NetworkGameFlag() = 0;
    server_.SetDriver(nullptr);
    server_.ResetMessages();
  }
  void BeServer(int own = 0) {
    driver_.server = true;
    driver_.own = own;
  }
  // An entity made as before the mission runs: on this computer alone.
  Entity* Spawn(int player, int x, int z, const char* kind = "tank") {
    server_.missionRunning = false;
    Entity* e = EntityWorld::Spawn(kind, player, x, z);
    server_.missionRunning = true;
    return e;
  }
  void BeClient(int own) {
    driver_.server = false;
    driver_.own = own;
  }
  // A tank of a player to create at (x, z).
  static EntityCreateInfo Tank(int owner, int x, int z) {
    EntityCreateInfo info;
    info.templateName = "tank";
    info.owner = owner;
    info.x = x;
    info.z = z;
    return info;
  }
  // A carrier with 1000 energy carrying an aircraft at 100 of 400 energy.
  void CarrierWithAircraft(Entity*& titan, Entity*& jet) {
    EntityWorld::Template("titan", "UnitTitan", kCategoryUnit);
    EntityWorld::Template("jet", "UnitGhost", kCategoryUnit)->unitType = kAirUnit;
    titan = Spawn(0, 102, 102, "titan");
    jet = Spawn(0, 102, 102, "jet");
    ASSERT_NE(titan, nullptr);
    ASSERT_NE(jet, nullptr);
    titan->state->energy = 1000;
    jet->state->maxEnergy = 400;
    jet->state->energy = 100;
    ASSERT_EQ(titan->state->AddCargo(jet->Id()), 1);
  }

  EntityWorld world_;
  GameServer& server_ = GetGameServer();
  FakeDriver driver_;
  UnitTemplate* tank_ = nullptr;
};

TEST_F(GameServerMessagesTest, TheLoopbackQueueHandsMessagesBackInOrderAsFromItsTarget) {
  LogCapture log;
  BeServer();
  server_.SetLoopbackTarget(3);
  EXPECT_EQ(server_.SendChat("one", 3), 7);
  server_.SendChat("two", 3);  // the target applied to one message only: this one goes out
  EXPECT_EQ(driver_.sent.size(), 1u);
  uint8_t buffer[1300];
  int sender = -1;
  ASSERT_EQ(server_.ReceiveMessage(buffer, sender), 7);
  EXPECT_EQ(sender, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer + 4), 3), "one");
  EXPECT_EQ(server_.ReceiveMessage(buffer, sender), -1);

  // Ten records are at hand; the eleventh is made; past 1024 waiting nothing more is kept.
  for (int i = 0; i < 1025; ++i) {
    server_.SetLoopbackTarget(1);
    server_.SendChat(std::to_string(i).c_str(), 1);
  }
  EXPECT_EQ(server_.Loopback().Size(), 1024u);
  EXPECT_NE(log.Read("net.log").find("\nGS: Creating extended L.C. buffer"), std::string::npos);
  EXPECT_NE(log.Read("net.log").find("loopback queue full"), std::string::npos);
  ASSERT_EQ(server_.ReceiveMessage(buffer, sender), 5);
  EXPECT_EQ(buffer[4], '0');
  server_.Loopback().Clear();
}

TEST_F(GameServerMessagesTest, ANewSessionMakesItsRecordsPastThePreparedTenAfresh) {
  LogCapture log;
  BeServer();
  // Each session queues one message more than the prepared records hold.
  for (int session = 0; session < 2; ++session) {
    for (size_t i = 0; i <= LoopbackQueue::kPrepared; ++i) {
      server_.SetLoopbackTarget(1);
      server_.SendChat("x", 1);
    }
    server_.ResetMessages();
  }
  const std::string net = log.Read("net.log");
  size_t made = 0;
  for (size_t at = net.find("GS: Creating extended L.C. buffer"); at != std::string::npos;
       at = net.find("GS: Creating extended L.C. buffer", at + 1)) {
    ++made;
  }
  EXPECT_EQ(made, 2u) << net;
}

TEST_F(GameServerMessagesTest, AClientsCreationGoesToTheServerWhichCreatesAndAnnouncesIt) {
  BeClient(2);
  EntityCreateInfo info = Tank(2, 639, 318);
  info.facing = 3;
  EXPECT_EQ(server_.CreateEntity(info), nullptr);
  ASSERT_EQ(driver_.sent.size(), 1u);
  const Bytes request = driver_.sent[0].bytes;
  ASSERT_EQ(request.size(), 44u);
  EXPECT_EQ(driver_.sent[0].destination, 200);

  // The server: the id is its own allocation, the announcement carries the request's SafeID.
  BeServer();
  driver_.sent.clear();
  GetGameState().Player(2)->nextEntitySerial = 9;
  driver_.Put(request, 2, 10);
  EXPECT_EQ(server_.Update(), 0);
  EXPECT_TRUE(server_.idle);
  Entity* made = server_.FindEntity(0x20000009);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->state->position[0], 639);
  EXPECT_EQ(made->state->facing, 3);
  ASSERT_EQ(driver_.sent.size(), 1u);
  const Sent announcement = driver_.sent[0];
  EXPECT_EQ(announcement.bytes.size(), 64u);
  EXPECT_EQ(announcement.destination, 1000);
  EXPECT_EQ(announcement.presetSafeId, 10);
  EXPECT_EQ(driver_.preset, -1);  // only for the announcement
  EXPECT_EQ((Bytes(announcement.bytes.begin() + 44, announcement.bytes.begin() + 48)), (Bytes{9, 0, 0, 0x20}));

  // A client receiving it creates the entity with exactly that id, whatever its own serial says.
  made->Destroy(-1.0f);
  server_.UnregisterEntity(0x20000009);
  BeClient(1);
  driver_.sent.clear();
  GetGameState().Player(2)->nextEntitySerial = 0;
  driver_.Put(announcement.bytes, 0, 7);
  server_.Update();
  Entity* copy = server_.FindEntity(0x20000009);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->state->position[2], 318);
  EXPECT_TRUE(driver_.sent.empty());
}

// The server decides a network game's creations and keeps the mission's bound: with the table
// full it creates and announces nothing and logs why, while a client still makes what the
// server announced (every computer then holds the same entities).
TEST_F(GameServerMessagesTest, TheServerRefusesACreationPastTheMissionsBound) {
  LogCapture log;
  BeServer();
  Entity* made = server_.CreateEntity(Tank(2, 300, 300));
  ASSERT_NE(made, nullptr);
  ASSERT_EQ(driver_.sent.size(), 1u);
  const Bytes announcement = driver_.sent[0].bytes;
  const EntityID id = made->Id();
  // The rest of the bound, one entity under many ids.
  std::vector<EntityID> fillers;
  while (GetEntityTable().RoomForEntities(1)) {
    fillers.push_back(MakeEntityID(5, static_cast<uint32_t>(fillers.size() + 1)));
    server_.RegisterEntity(fillers.back(), made);
  }
  driver_.sent.clear();
  EXPECT_EQ(server_.CreateEntity(Tank(2, 340, 300)), nullptr);
  EXPECT_TRUE(driver_.sent.empty());
  EXPECT_NE(log.Read("net.log").find("GS: creation of tank for player 2 refused: the mission holds 65536 entities, the "
                                      "most a mission may"),
            std::string::npos);
  // A client told of a creation carries it out.
  server_.UnregisterEntity(id);
  BeClient(1);
  driver_.Put(announcement, 0, 7);
  server_.Update();
  EXPECT_NE(server_.FindEntity(id), nullptr);
  for (EntityID filler : fillers) server_.UnregisterEntity(filler);
}

// A client asks only for its own player's creations. What the shared game makes for another
// player on every computer (a headquarters' drones, a scrap heap) the server makes on its own copy
// and announces; it would refuse the client's request anyway.
TEST_F(GameServerMessagesTest, AClientAsksOnlyForItsOwnPlayersCreations) {
  BeClient(1);
  EntityCreateInfo info = Tank(0, 300, 300);
  for (int owner : {0, 2, 12}) {
    info.owner = owner;
    EXPECT_EQ(server_.CreateEntity(info), nullptr);
  }
  EXPECT_TRUE(driver_.sent.empty());
  info.owner = 1;
  EXPECT_EQ(server_.CreateEntity(info), nullptr);
  ASSERT_EQ(driver_.sent.size(), 1u);
  EXPECT_EQ(driver_.sent[0].bytes[0], KVMSG_CreateEntityRequest);
  EXPECT_EQ(server_.RegisteredCount(), 0u);
}

// A creation names its template by type code and every receiver makes the first template of
// that code: so does the server when it creates for itself, else two templates sharing a code
// would give it another unit than every other computer.
TEST_F(GameServerMessagesTest, TheServerMakesTheTemplateItsCreationNames) {
  UnitTemplate* heavy = EntityWorld::Template("heavy", "UnitNashorn", kCategoryUnit);
  ASSERT_EQ(heavy->typeCode, tank_->typeCode);
  const UnitTemplate* first = FindTemplateByTypeCode(tank_->typeCode);
  const UnitTemplate* other = first == tank_ ? heavy : tank_;
  BeServer();
  EntityCreateInfo info;
  info.templateName = other->name.c_str();
  info.x = 300;
  info.z = 300;
  Entity* made = server_.CreateEntity(info);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->unitTemplate, first);
  ASSERT_EQ(driver_.sent.size(), 1u);
  const Bytes announcement = driver_.sent[0].bytes;
  const EntityID id = made->Id();
  made->Destroy(-1.0f);
  server_.UnregisterEntity(id);
  BeClient(1);
  driver_.Put(announcement, 0, 7);
  server_.Update();
  Entity* copy = server_.FindEntity(id);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->unitTemplate, first);
}

TEST_F(GameServerMessagesTest, TheServerCreatesOnlyForTheSendersOwnPlayer) {
  LogCapture log;
  BeServer();
  CreateEntityMessage m;
  m.typeCode = static_cast<uint16_t>(tank_->typeCode);
  m.owner = 3;
  driver_.Put(WriteCreateEntityRequest(m), 2, 10);
  m.owner = 2;
  m.upgradeLevel = 4;
  driver_.Put(WriteCreateEntityRequest(m), 2, 18);
  m.upgradeLevel = 0;
  m.typeCode = 999;
  driver_.Put(WriteCreateEntityRequest(m), 2, 26);
  server_.Update();
  EXPECT_EQ(server_.RegisteredCount(), 0u);
  EXPECT_TRUE(driver_.sent.empty());
  EXPECT_NE(log.Read("net.log").find("creation for player 3"), std::string::npos);
}

// A creation's upgrade level is one its template's upgrade research offers (a Klaywor's may be
// the level of the structure it carries), not any level some template has.
TEST_F(GameServerMessagesTest, ACreationsUpgradeLevelIsOneItsTemplateHas) {
  LogCapture log;
  UnitTemplate* gun = EntityWorld::Template("gun", "UnitTitan", kCategoryUnit);
  UnitTemplate* klaywor = EntityWorld::Template("klaywor", "UnitKlaywor", kCategoryUnit);
  ASSERT_EQ(klaywor->typeCode, kTypeKlaywor);
  tank_->upgradeResearchCost[0].time = 60;
  tank_->upgradeResearchCost[1].time = 90;
  BeClient(1);
  struct Case {
    const UnitTemplate* made;
    int32_t level;
    bool created;
  };
  const Case cases[] = {{tank_, 0, true}, {tank_, 2, true}, {tank_, 3, false}, {gun, 1, false},
                        {klaywor, 2, true}, {klaywor, 3, false}};
  EntityID id = 0x20000050;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.made->name + " " + std::to_string(c.level));
    CreateEntityMessage m;
    m.typeCode = static_cast<uint16_t>(c.made->typeCode);
    m.carriedTypeCode = static_cast<uint16_t>(tank_->typeCode);  // a Klaywor carries a tank's levels
    m.owner = 2;
    m.x = 300;
    m.z = 200;
    m.upgradeLevel = c.level;
    m.id = ++id;
    driver_.Put(WriteCreateEntity(m), 0, static_cast<int32_t>(id & 0xffff) * 8);
    server_.Update();
    EXPECT_EQ(server_.FindEntity(id) != nullptr, c.created);
  }
  EXPECT_NE(log.Read("net.log").find("upgrade level 3 of tank"), std::string::npos);
  tank_->upgradeResearchCost[0].time = 0;
  tank_->upgradeResearchCost[1].time = 0;
}

// After a host change the new server takes a survivor's copy of an old server's announcement
// under a SafeID it numbered itself only when the copy announces the request it sent under that
// SafeID; the others it neither carries out nor passes on. Copies under other SafeIDs it carries
// out and passes on as ever.
TEST_F(GameServerMessagesTest, ACopyUnderTheNewServersOwnSafeIdMustAnnounceTheRequestItSentUnderIt) {
  LogCapture log;
  BeServer(1);
  driver_.players = 3;
  driver_.serverPlayer = 1;
  driver_.previousServerPlayer = 0;
  // Players 1 and 2 in alliances 0 and 1 play on.
  SessionSettings().ownAlliance = 0;
  for (int player : {1, 2}) {
    server_.netPlayerSlots[player].present = 1;
    server_.netPlayerSlots[player].alliance = player == 2 ? 1 : 0;
  }
  // What this computer sent (its SafeIDs 1, 9, 17 and 25 from net id 1): before the change a chat
  // line to all, which its history forgets soon after; two creation requests to the old server
  // (made after the change here, so that the change does not carry them out); 25 is forgotten.
  driver_.numbered = {1, 9, 17, 25};
  driver_.RecordSent(WriteChat("calm1"), 1, kToAllPlayers);
  ASSERT_EQ(server_.HandleDriverEvent(kDriverSessionReady, NetEvent{}), -1);  // the change ends
  ASSERT_TRUE(server_.IsNetworkGame());
  driver_.sentHistory.Clear();
  Entity* target = Spawn(2, 400, 400);
  ASSERT_NE(target, nullptr);
  CreateEntityMessage request;
  request.typeCode = static_cast<uint16_t>(tank_->typeCode);
  request.owner = 1;
  request.x = 300;
  request.z = 200;
  driver_.RecordSent(WriteCreateEntityRequest(request), 9, 0);
  driver_.RecordSent(WriteCreateEntityRequest(request), 17, 0);
  auto creation = [&](int owner, EntityID id) {
    CreateEntityMessage m = request;
    m.owner = owner;
    m.id = id;
    Bytes bytes = WriteCreateEntity(m);
    bytes[1] = 1;  // sent again
    return bytes;
  };
  Bytes destruction = WriteDestroyEntity(target->Id());
  destruction[1] = 1;
  struct Case {
    const char* what;
    Bytes message;
    int32_t safeId;
    EntityID created;  // kNoEntity: none
    bool carriedOut;
  };
  const Case cases[] = {
      {"a creation under the chat line's SafeID", creation(2, 0x20000040), 1, 0x20000040, false},
      {"a destruction under the chat line's SafeID", destruction, 1, kNoEntity, false},
      {"another player's creation under the own request's SafeID", creation(2, 0x20000041), 17, 0x20000041, false},
      {"a creation under a SafeID no longer held", creation(1, 0x10000042), 25, 0x10000042, false},
      {"the own request's announcement", creation(1, 0x10000043), 9, 0x10000043, true},
      {"a creation under another computer's SafeID", creation(2, 0x20000044), 26, 0x20000044, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    driver_.stored.clear();
    driver_.Put(c.message, 2, c.safeId, 1);
    server_.Update();
    const bool changed = c.created != kNoEntity ? server_.FindEntity(c.created) != nullptr : target->IsBeingDestroyed();
    EXPECT_EQ(changed, c.carriedOut);
    // Passed on to all with its SafeID, or to nobody.
    ASSERT_EQ(driver_.stored.size(), c.carriedOut ? 1u : 0u);
    if (c.carriedOut) {
      EXPECT_EQ(driver_.stored[0].destination, kToAllPlayers);
      EXPECT_EQ(driver_.stored[0].bytes, FakeDriver::Framed(c.message, c.safeId));
    }
  }
  // (The refusals of one type and sender are logged once a second: the first.)
  const std::string netLog = log.Read("net.log");
  EXPECT_NE(netLog.find("from player 2 dropped: announcement sent again with SafeID == 1: this computer sent a message "
                        "of type 18 under that SafeID, which it does not announce"),
            std::string::npos);
}

TEST_F(GameServerMessagesTest, CommandBatchesApplyOnTheirLastPartAndTheServerRelaysThem) {
  BeServer();
  driver_.players = 3;
  tank_->upgradeResearchCost[0].time = 60;  // two upgrade levels
  tank_->upgradeResearchCost[1].time = 90;
  std::vector<Entity*> tanks;
  std::vector<EntityCommandRecord> records;
  for (int i = 0; i < 200; ++i) {
    tanks.push_back(Spawn(1, 100 + 3 * i, 100));
    ASSERT_NE(tanks.back(), nullptr);
    records.push_back({tanks.back()->Id(), 0, 2});  // command 0: the upgrade level
  }
  const auto parts = SplitCommandBatch(1, records);
  ASSERT_EQ(parts.size(), 2u);
  driver_.Put(parts[0], 1);
  server_.Update();
  for (Entity* t : tanks) ASSERT_EQ(t->state->upgradeLevel, 0);
  driver_.Put(parts[1], 1);
  server_.Update();
  for (Entity* t : tanks) EXPECT_EQ(t->state->upgradeLevel, 2);
  ASSERT_EQ(driver_.relayed.size(), 2u);
  EXPECT_EQ(driver_.relayed[1].bytes, parts[1]);
  EXPECT_EQ(driver_.relayed[1].destination, 1);  // the sender
  tank_->upgradeResearchCost[0].time = 0;
  tank_->upgradeResearchCost[1].time = 0;
}

TEST_F(GameServerMessagesTest, ReceivedChangesAreCarriedOut) {
  BeClient(1);
  Entity* a = Spawn(0, 102, 102);
  Entity* b = Spawn(0, 201, 102);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  driver_.Put(WriteEntityCommand({a->Id(), 27, kEntityCommandValue, 25000, {}}), 0);
  driver_.Put(WriteChat("hello"), 0);
  driver_.Put(WriteDestroyEntity(b->Id()), 0);
  driver_.Put(Bytes{4, 0, 0, 0}, 0);    // no type: ignored
  driver_.Put(Bytes{120, 0, 1}, 0);     // beyond the game types: ignored
  server_.Update();
  EXPECT_FLOAT_EQ(a->state->experience, 25000.0f);
  ASSERT_EQ(server_.receivedChat.size(), 1u);
  EXPECT_EQ(server_.receivedChat[0].text, "hello");
  EXPECT_EQ(server_.receivedChat[0].player, 0);
  EXPECT_EQ(server_.FindEntity(b->Id()), nullptr);
}

// A chat line that comes in is shown: the interface is asked to write it in the chat window with
// its sender, as often as lines come, the empty line too.
TEST_F(GameServerMessagesTest, ReceivedChatReachesTheChatWindow) {
  struct ChatUi : test::NullUi {
    std::vector<std::pair<std::string, int>> lines;
    void ShowChatLine(const char* text, int player) override { lines.emplace_back(text, player); }
  } ui;
  InstallUi(&ui);
  BeServer();
  driver_.Put(WriteChat("hello"), 1);
  driver_.Put(WriteChat(""), 2);
  driver_.Put(WriteChat("hello again"), 1);
  server_.Update();
  InstallUi(nullptr);
  EXPECT_EQ(ui.lines, (std::vector<std::pair<std::string, int>>{{"hello", 1}, {"", 2}, {"hello again", 1}}));
}

// A chat message whose text length does not match its size is refused: it reaches neither the
// chat window nor the kept lines. A flood keeps only the newest lines.
TEST_F(GameServerMessagesTest, AMalformedChatIsRefusedAndAFloodKeepsTheNewestLines) {
  struct ChatUi : test::NullUi {
    int lines = 0;
    void ShowChatLine(const char*, int) override { ++lines; }
  } ui;
  InstallUi(&ui);
  BeServer();
  std::vector<uint8_t> bad = WriteChat("hello");
  bad.push_back('x');  // one byte past the text its length gives
  driver_.Put(bad, 1);
  server_.Update();
  EXPECT_EQ(ui.lines, 0);
  EXPECT_TRUE(server_.receivedChat.empty());
  const size_t flood = GameServer::kChatLinesKept + 10;
  for (size_t i = 0; i < flood; ++i) driver_.Put(WriteChat(("line " + std::to_string(i)).c_str()), 2);
  server_.Update();
  InstallUi(nullptr);
  EXPECT_EQ(ui.lines, static_cast<int>(flood));
  ASSERT_EQ(server_.receivedChat.size(), GameServer::kChatLinesKept);
  EXPECT_EQ(server_.receivedChat.back().text, "line " + std::to_string(flood - 1));
  EXPECT_EQ(server_.receivedChat.front().text, "line " + std::to_string(flood - GameServer::kChatLinesKept));
}

// Each message is carried out only from the computers that send its type: a client takes the
// server's announcements from the server alone (the server relays what a client sends to all
// before anyone looks at it) and no client's requests or reports; the server takes no
// announcement from a client. Entity commands, destructions and chat come from anyone. Each
// refusal is logged once a second per type and sender.
TEST_F(GameServerMessagesTest, AMessageIsCarriedOutOnlyFromTheComputersThatSendItsType) {
  LogCapture log;
  GameStateStruct& game = GetGameState();
  CreateEntityMessage creation;
  creation.typeCode = static_cast<uint16_t>(tank_->typeCode);
  creation.owner = 2;
  creation.x = 300;
  creation.z = 200;
  struct Case {
    const char* what;
    bool server;  // the receiver
    int sender;   // the server is player 0
    Bytes message;
    bool carriedOut;
  };
  auto created = [&](EntityID id) {
    Bytes m = WriteCreateEntity([&] {
      CreateEntityMessage c = creation;
      c.id = id;
      return c;
    }());
    return m;
  };
  const Case cases[] = {
      {"pause from a client", false, 2, WriteSignal(KVMSG_PauseAll), false},
      {"pause from the server", false, 0, WriteSignal(KVMSG_PauseAll), true},
      {"go on from a client", false, 2, WriteSignal(KVMSG_ContinueAll), false},
      {"go on from the server", false, 0, WriteSignal(KVMSG_ContinueAll), true},
      {"turn change from a client", false, 2, WriteTurnControl(0), false},
      {"turn change from the server", false, 0, WriteTurnControl(0), true},
      {"creation from a client", false, 2, created(0x20000041), false},
      {"creation from the server", false, 0, created(0x20000042), true},
      {"ready check from a client", false, 2, WriteSignal(KVMSG_ReadyCheck), false},
      {"ready check from the server", false, 0, WriteSignal(KVMSG_ReadyCheck), true},
      {"talk state at a client", false, 2, WriteTalkState(2), false},
      {"talk state at the server", true, 2, WriteTalkState(2), true},
      {"pause from a client at the server", true, 2, WriteSignal(KVMSG_PauseAll), false},
      {"creation from a client at the server", true, 2, created(0x20000043), false},
      {"chat from a client", false, 2, WriteChat("hi"), true},
  };
  int32_t safeId = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.server) {
      BeServer();
    } else {
      BeClient(1);
    }
    server_.paused = c.message[0] == KVMSG_ContinueAll;
    game.allianceWithTurn = 0;
    server_.talkStates[2] = 0;
    server_.receivedChat.clear();
    driver_.sent.clear();
    driver_.Put(c.message, c.sender, safeId += 8);
    server_.Update();
    bool done = false;
    switch (c.message[0]) {
      case KVMSG_PauseAll:
        done = server_.paused;
        break;
      case KVMSG_ContinueAll:
        done = !server_.paused;
        break;
      case KVMSG_TurnControl:
        done = game.allianceWithTurn == 1;
        break;
      case KVMSG_CreateEntity:
        done = server_.FindEntity(ByteFields(c.message.data(), c.message.size()).U32(44)) != nullptr;
        break;
      case KVMSG_ReadyCheck:
        done = !driver_.sent.empty() && driver_.sent[0].bytes[0] == KVMSG_ClientReady;
        break;
      case KVMSG_TalkState:
        done = server_.talkStates[2] == 2;
        break;
      case KVMSG_Chat:
        done = server_.receivedChat.size() == 1;
        break;
      default:
        break;
    }
    EXPECT_EQ(done, c.carriedOut);
  }
  server_.paused = false;
  // A flood of one refused type from one sender is logged once; another type has its own line.
  for (int i = 0; i < 50; ++i) driver_.Put(WriteSignal(KVMSG_PauseAll), 3, safeId += 8);
  driver_.Put(WriteTurnControl(0), 3, safeId += 8);
  BeClient(1);
  server_.Update();
  const std::string text = log.Read("net.log");
  auto lines = [&](const std::string& line) {
    size_t n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(lines("\nGS: message of type 23 from player 3 dropped: only the server sends it"), 1u);
  EXPECT_EQ(lines("\nGS: message of type 17 from player 3 dropped: a client carries it out from the server only"), 1u);
  EXPECT_EQ(lines("\nGS: message of type 23 from player 2 dropped: only the server sends it"), 1u);
  EXPECT_FALSE(server_.paused);
}

// A carrier's recharge replayed with the amount the acting computer gave ({target, amount}) gives
// exactly that; one that came without its amount, or with data of another size, gives nothing.
TEST_F(GameServerMessagesTest, AServiceActBringsItsAmount) {
  BeClient(1);
  Entity* titan = nullptr;
  Entity* jet = nullptr;
  ASSERT_NO_FATAL_FAILURE(CarrierWithAircraft(titan, jet));
  const auto act = [&](int32_t amount, size_t size) {
    Bytes data(size, 0);
    for (int i = 0; i < 4 && static_cast<size_t>(i) < size; ++i) data[i] = static_cast<uint8_t>(jet->Id() >> (8 * i));
    for (int i = 0; i < 4 && static_cast<size_t>(4 + i) < size; ++i) data[4 + i] = static_cast<uint8_t>(amount >> (8 * i));
    return WriteEntityCommand({titan->Id(), 25, kEntityCommandData, static_cast<int32_t>(size), data});
  };
  driver_.Put(WriteEntityCommand({titan->Id(), 25, kEntityCommandCommand, static_cast<int32_t>(jet->Id()), {}}), 0);
  driver_.Put(act(40, 6), 0);
  server_.Update();
  EXPECT_EQ(jet->state->energy, 100);
  EXPECT_EQ(titan->state->energy, 1000);
  driver_.Put(act(40, kServiceActDataSize), 0);
  server_.Update();
  EXPECT_EQ(jet->state->energy, 140);
  EXPECT_EQ(titan->state->energy, 960);
  // Never past the target's maximum.
  driver_.Put(act(500, kServiceActDataSize), 0);
  server_.Update();
  EXPECT_EQ(jet->state->energy, 400);
  EXPECT_EQ(titan->state->energy, 700);
}

// The acting computer's announcement carries the amount it gave, and another computer that
// receives it applies exactly that amount.
TEST_F(GameServerMessagesTest, AServiceActIsSentWithItsAmount) {
  BeClient(1);
  Entity* titan = nullptr;
  Entity* jet = nullptr;
  ASSERT_NO_FATAL_FAILURE(CarrierWithAircraft(titan, jet));
  server_.SendServiceAct(titan->Id(), 25, jet->Id(), 40);
  server_.SendServiceAct(titan->Id(), 27, jet->Id(), 40);  // no service act: nothing sent
  ASSERT_EQ(driver_.sent.size(), 1u);
  EntityCommandMessage m;
  std::string why;
  ASSERT_TRUE(ReadEntityCommand(driver_.sent[0].bytes.data(), driver_.sent[0].bytes.size(), m, why)) << why;
  EXPECT_EQ(m.id, titan->Id());
  EXPECT_EQ(m.key, 25);
  EXPECT_EQ(m.subKind, kEntityCommandData);
  ASSERT_EQ(m.data.size(), kServiceActDataSize);
  const ByteFields fields(m.data.data(), m.data.size());
  EXPECT_EQ(fields.U32(0), jet->Id());
  EXPECT_EQ(fields.I32(4), 40);
  driver_.Put(driver_.sent[0].bytes, 0);
  server_.Update();
  EXPECT_EQ(jet->state->energy, 140);
  EXPECT_EQ(titan->state->energy, 960);
}

TEST_F(GameServerMessagesTest, MalformedMessagesChangeNothing) {
  LogCapture log;
  BeClient(1);
  Entity* a = Spawn(0, 102, 102);
  ASSERT_NE(a, nullptr);
  Bytes command = WriteEntityCommand({a->Id(), 27, kEntityCommandValue, 25000, {}});
  command.pop_back();
  driver_.Put(command, 0);
  driver_.Put(WriteTalkState(2), 9);  // no such player
  Bytes chat = WriteChat("hello");
  chat[2] = 0x88;
  chat[3] = 0x13;  // 5000 characters
  driver_.Put(chat, 0);
  server_.Update();
  EXPECT_FLOAT_EQ(a->state->experience, 0.0f);
  EXPECT_TRUE(server_.receivedChat.empty());
  EXPECT_NE(log.Read("net.log").find("dropped"), std::string::npos);
}

TEST_F(GameServerMessagesTest, TheServerAnswersAHelloAndStartsTheLoadingWhenAllSaidHello) {
  BeServer();
  driver_.players = 2;
  SessionSettings().scenarioName = "netdemo";
  SessionSettings().missionName = "netdemo";
  SessionSettings().ownAlliance = 0;
  server_.expectedCount = 1;
  driver_.Put(WriteHello({1, 1, 1}), 1);
  // The client's reports of the two barriers of the start that the last hello begins.
  driver_.Put(WriteSignal(KVMSG_LoadingDone), 1);
  driver_.Put(WriteSignal(KVMSG_EAIInitDone), 1);
  server_.Update();
  EXPECT_EQ(server_.netPlayerSlots[1].present, 1);
  EXPECT_EQ(server_.netPlayerSlots[1].alliance, 1);
  EXPECT_EQ(server_.voiceFlags[1], 1);
  ASSERT_GE(driver_.sent.size(), 3u);
  EXPECT_EQ(driver_.sent[0].bytes, (Bytes{0, 0, 0, 0, 0}));  // the server's own hello
  EXPECT_EQ(driver_.sent[0].destination, 1);
  EXPECT_EQ(driver_.sent[1].bytes[0], KVMSG_MissionInfo);
  EXPECT_EQ(driver_.sent[1].destination, 1);
  EXPECT_EQ(driver_.sent[2].bytes, (Bytes{7, 0, 0, 0}));  // KVMSG_LoadMission to all
  EXPECT_EQ(driver_.sent[2].destination, 1000);
  EXPECT_EQ(server_.receivedCount, 0);
  EXPECT_EQ(server_.expectedCount, 2);
  // Then the start passed both barriers on the client's reports.
  std::vector<int> toAll;
  for (size_t i = 3; i < driver_.sent.size(); ++i)
    if (driver_.sent[i].destination == 1000 && driver_.sent[i].bytes[0] != KVMSG_ChangeWeather)
      toAll.push_back(driver_.sent[i].bytes[0]);
  EXPECT_EQ(toAll, (std::vector<int>{KVMSG_StartMission, KVMSG_ShowMission, KVMSG_PlayerSetting}));
  EXPECT_TRUE(server_.missionRunning);

  // A hello naming another player than its sender is not believed.
  driver_.Put(WriteHello({4, 0, 0}), 1);
  server_.Update();
  EXPECT_EQ(server_.netPlayerSlots[4].present, 0);
  SessionSettings() = NetSessionSettings{};
}

// With three or more computers the server forwards each client's hello to the others as its
// own message: a client takes the server's word about the other players, never about itself,
// and another client's word about nobody but that client.
TEST_F(GameServerMessagesTest, AClientTakesTheHellosTheServerForwards) {
  BeClient(2);
  driver_.serverPlayer = 0;
  driver_.Put(WriteHello({0, 0, 0}), 0);  // the server's own
  driver_.Put(WriteHello({1, 1, 1}), 0);  // player 1's, forwarded
  driver_.Put(WriteHello({2, 1, 0}), 0);  // about this computer: not believed
  driver_.Put(WriteHello({3, 1, 0}), 1);  // another client's word about player 3
  server_.Update();
  EXPECT_EQ(server_.netPlayerSlots[0].present, 1);
  EXPECT_EQ(server_.netPlayerSlots[0].alliance, 0);
  EXPECT_EQ(server_.netPlayerSlots[1].present, 1);
  EXPECT_EQ(server_.netPlayerSlots[1].alliance, 1);
  EXPECT_EQ(server_.voiceFlags[1], 1);
  EXPECT_EQ(server_.netPlayerSlots[2].present, 0);
  EXPECT_EQ(server_.netPlayerSlots[3].present, 0);
}

TEST_F(GameServerMessagesTest, AClientAsksTheServerForCargoChangesAndTheServerAnnouncesThem) {
  BeClient(1);
  SessionSettings().ownAlliance = 1;
  server_.SetTalkState(2);
  ASSERT_EQ(driver_.sent.size(), 1u);
  EXPECT_EQ(driver_.sent[0].bytes, (Bytes{31, 0, 0, 0, 2, 0, 0, 0}));
  EXPECT_EQ(driver_.sent[0].destination, 200);
  server_.SendHello();
  EXPECT_EQ(driver_.sent[1].bytes, (Bytes{0, 0, 1, 1, 0}));
  // The own slot takes the alliance the hello announces, as the mission start reads it there.
  EXPECT_EQ(server_.netPlayerSlots[1].alliance, 1);
  EXPECT_EQ(server_.netPlayerSlots[1].present, 1);
  server_.SendUnitSpeed(1, 0, 3);
  EXPECT_EQ(driver_.sent[2].bytes, (Bytes{22, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}));
  EXPECT_EQ(driver_.sent[2].destination, 1000);
  SessionSettings() = NetSessionSettings{};
}


TEST_F(GameServerMessagesTest, ASessionBeginsWithAnEndpointAndEndsWithTheDriversLeave) {
  NetworkGameFlag() = 0;
  driver_.canCreate = false;
  EXPECT_EQ(server_.BeginSession(0, 1, 0), 0);
  EXPECT_EQ(NetworkGameFlag(), 0);
  driver_.canCreate = true;
  server_.netPlayerSlots[3].present = 1;
  EXPECT_EQ(server_.BeginSession(0, 1, 0), 1);
  ASSERT_EQ(driver_.created.size(), 2u);
  EXPECT_EQ(driver_.created[1], (std::pair<bool, bool>{false, true}));
  EXPECT_EQ(NetworkGameFlag(), 1);
  EXPECT_FALSE(server_.missionRunning);
  EXPECT_EQ(server_.netPlayerSlots[3].present, 0);
  EXPECT_EQ(server_.BeginSession(0, 0, 0), 1);
  EXPECT_EQ(driver_.created[2], (std::pair<bool, bool>{false, false}));
  EXPECT_TRUE(server_.Disconnect());
  EXPECT_EQ(NetworkGameFlag(), 0);
  EXPECT_EQ(driver_.leaves, 1);
  EXPECT_FALSE(server_.Disconnect());
  EXPECT_EQ(driver_.leaves, 1);
}

// The other alliance counts only with a player present and not lost; empty slots are nobody.
TEST_F(GameServerMessagesTest, AGameStopsWhenTheOtherAllianceHasNobodyLeft) {
  LogCapture log;
  BeServer();
  SessionSettings().ownAlliance = 0;
  server_.netPlayerSlots[0] = {0, 1, 0};
  server_.netPlayerSlots[2] = {1, 1, 0};
  server_.netPlayerSlots[3] = {1, 1, 1};
  EXPECT_FALSE(server_.CheckAllianceEmpty());
  EXPECT_EQ(NetworkGameFlag(), 1);
  server_.netPlayerSlots[2].lost = 1;
  EXPECT_TRUE(server_.CheckAllianceEmpty());
  EXPECT_EQ(NetworkGameFlag(), 0);
  EXPECT_EQ(driver_.leaves, 1);
  EXPECT_NE(log.Read("net.log").find("\nGS: 0 players in alliance 1 - game stopped !"), std::string::npos);
  SessionSettings() = NetSessionSettings{};
}

}  // namespace
}  // namespace kvz::test
