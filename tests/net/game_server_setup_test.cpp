// The game server with the multiplayer setup and across a host change, on a driver that records
// what is sent: the setup's reactions to the driver's events, its one message a frame, its start
// and its leave; the game players the setup's final slot table gives; what a new server and the
// surviving clients send again after a host change, and a resent announcement carried out as one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/text_database.h"
#include "entities/entity.h"
#include "entities/entity_state.h"
#include "entities/entity_world.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "net/fake_driver.h"
#include "net/frpath_codec.h"
#include "net/game_messages.h"
#include "net/game_server.h"
#include "net/multiplayer_services.h"
#include "net/multiplayer_setup.h"
#include "net/player_files.h"
#include "net/setup_messages.h"
#include "net/setup_model.h"
#include "net/voice_chat.h"
#include "platform/sys.h"
#include "support/log_capture.h"
#include "support/setup_screen_notices.h"
#include "support/temp_dir.h"
#include "ui/message_list.h"
#include "ui/ui_fixture.h"
#include "units/fr_path.h"

namespace kvz::test {
namespace {

// The voice chat in place of the microphone and the speakers: whether a transmission can start,
// and the calls it got.
class RecordingVoice : public VoiceChatServices {
 public:
  bool Init() override { return false; }
  void Update() override {}
  bool StartTalking() override {
    calls.push_back("voice start");
    return starts;
  }
  void StopTalking() override { calls.push_back("voice stop"); }
  void Shutdown() override {}
  void RebuildChannels() override { calls.push_back("voice channels"); }

  bool starts = false;
  std::vector<std::string> calls;
};

// On the interface tests' renderer and window manager, where the setup screens put their widgets
// and notices.
class GameServerSetupTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    GetGameState().AllocatePlayerTable();
    dir_.Write("data/texts/setup.eng",
               "#lm_badversion#\r\nBad version\r\n#lm_ConRef#\r\nRefused\r\n#lm_UnableReach#\r\nUnreachable\r\n"
               "#lm_ConLostWS#\r\nServer lost\r\n");
    Texts().LoadFile("data\\texts\\setup.eng");
    tank_ = EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
    server_.SetDriver(&driver_);
    InstallVoiceChat(&voice_);
    NetworkGameFlag() = 1;
    savedTable_ = SetupStartTable();
    savedLogos_ = LobbyLogoIndex();
    savedCustom_ = PlayerHasCustomLogo();
  }
  void TearDown() override {
    SetupStartTable() = savedTable_;
    LobbyLogoIndex() = savedLogos_;
    PlayerHasCustomLogo() = savedCustom_;
    SessionSettings().ownAlliance = 0;
    setup_.CloseSetupScreen();
    InstallVoiceChat(nullptr);
    NetworkGameFlag() = 0;
    ResetGameServer();
    ResetMessageLists();
    // The entities and templates go while the game state that lists them is still there.
    EntityWorld::Reset();
    UiTest::TearDown();
  }
  void Be(bool server, int own) {
    driver_.server = server;
    driver_.own = own;
  }
  // A running mission whose other alliance has player `opponent`.
  void Running(int opponent) {
    server_.missionRunning = true;
    server_.netPlayerSlots[opponent] = {1, 1, 0};
  }
  // This computer (a server or a client of game player `own`) in a running mission of three
  // players, once game player 1 took over from game player 0.
  void AfterHostChange(bool server, int own, int opponent) {
    Be(server, own);
    driver_.players = 3;
    driver_.serverPlayer = 1;
    driver_.previousServerPlayer = 0;
    Running(opponent);
  }
  // A message framed with its SafeID, the resent byte set: as it is sent again after a host
  // change.
  static Bytes Resent(const Bytes& message, int32_t safeId) {
    Bytes framed = FakeDriver::Framed(message, safeId);
    framed[1] = 1;
    return framed;
  }
  // An entry of the setup's final slot table.
  static void Slot(int k, uint8_t number, uint8_t alliance, uint8_t island) {
    SetupStartTable()[kSetupStartPlayers + k] = number;
    SetupStartTable()[kSetupStartAlliances + k] = alliance;
    SetupStartTable()[kSetupStartIslands + k] = island;
  }
  CreateEntityMessage Creation(int owner) const {
    CreateEntityMessage m;
    m.typeCode = static_cast<uint16_t>(tank_->typeCode);
    m.owner = owner;
    m.x = 300;
    m.z = 200;
    return m;
  }

  // The setup screen of a host (the setup number of every player that joined, the host's own
  // first) or of a client (its own setup number).
  void HostScreen(const std::vector<int>& players) {
    setup_.CreateSetupScreen(static_cast<int>(players.size()));
    for (int setup : players) setup_.SetupPlayerName(("player " + std::to_string(setup)).c_str(), setup, false);
  }
  void ClientScreen(int own) {
    setup_.CreateSetupScreen(0);
    setup_.SetupPlayerName("me", own, false);
  }
  // What the game server sent the setup's players.
  std::vector<Bytes> SentBytes() const {
    std::vector<Bytes> bytes;
    for (const Sent& s : driver_.sent) bytes.push_back(s.bytes);
    return bytes;
  }

  EntityWorld world_;
  GameServer& server_ = GetGameServer();
  FakeDriver driver_;
  MultiplayerSetup& setup_ = ProgramMultiplayer();
  RecordingVoice voice_;
  UnitTemplate* tank_ = nullptr;
  std::array<uint8_t, kSetupStartTableSize> savedTable_{};
  std::array<int32_t, kSetupSlotCount> savedLogos_{};
  std::array<uint8_t, kSetupSlotCount> savedCustom_{};
};

// Losing the connection before the session runs closes the setup with its notice and goes back
// to the main menu; the same events later leave the setup alone.
TEST_F(GameServerSetupTest, ALostConnectionClosesTheSetupWithItsNotice) {
  struct Case {
    int code;
    int32_t value;
    bool firstSession;
    const char* notice;  // null: the setup is left alone
  };
  const Case cases[] = {
      {3, static_cast<int32_t>(0xABCABCFFu), true, "Bad version"},
      {3, 4, true, "Refused"},
      {6, -1, true, "Unreachable"},
      {6, -1, false, nullptr},
      {7, -1, true, "Server lost"},
      {100, -1, true, "Server lost"},
      {7, -1, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("event " + std::to_string(c.code) + (c.firstSession ? " in the first session" : ""));
    NetworkGameFlag() = 1;
    if (!setup_.SetupScreenExists()) setup_.CreateSetupScreen(0);  // a client's, connecting
    CloseNotices();
    driver_.closes = 0;
    driver_.firstSession = c.firstSession;
    driver_.events.push_back({c.code, c.value});
    server_.Update();
    if (c.notice == nullptr) {
      EXPECT_THAT(NoticeTexts(), ::testing::ElementsAre());
      EXPECT_NE(SetupScreenRows(), "");
      EXPECT_TRUE(setup_.SetupScreenExists());
      EXPECT_EQ(driver_.closes, 0);
      EXPECT_EQ(NetworkGameFlag(), 1);
      continue;
    }
    // The notice stays open for the player; the screen's widgets are gone.
    EXPECT_THAT(NoticeTexts(), ::testing::ElementsAre(::testing::HasSubstr(c.notice)));
    EXPECT_EQ(SetupScreenRows(), "");
    EXPECT_FALSE(setup_.SetupScreenExists());
    EXPECT_GE(driver_.closes, 1);
    EXPECT_EQ(NetworkGameFlag(), 0);
  }
}

// While the screen exists it takes every message, one a frame, game messages too (they do not
// reach the game); the host's kick of this client closes the driver at once and the screen on
// the next frame.
TEST_F(GameServerSetupTest, TheSetupScreenTakesOneMessageAFrameAndAKickClosesTheDriver) {
  LogCapture log;
  Be(false, 2);
  ClientScreen(2);
  const SetupModel& model = *setup_.Model();
  const int kicks = setup_.KicksSeen();
  driver_.Put(EncodeSetupChat("one"), 0);
  driver_.Put(WriteChat("two"), 0);
  driver_.Put(EncodeSetupKick(2), 0);
  EXPECT_EQ(server_.Update(), 0);
  ASSERT_EQ(model.Chat().size(), 1u);
  EXPECT_NE(model.Chat()[0].text.find("one"), std::string::npos);
  EXPECT_EQ(driver_.inbox.size(), 2u);
  EXPECT_TRUE(server_.idle);
  server_.Update();
  EXPECT_EQ(model.Chat().size(), 1u);
  EXPECT_TRUE(server_.receivedChat.empty());
  EXPECT_FALSE(model.Kicked());
  EXPECT_EQ(driver_.closes, 0);
  server_.Update();
  EXPECT_TRUE(model.Kicked());
  EXPECT_EQ(driver_.closes, 1);
  EXPECT_NE(log.Read("net.log").find("\n GS: Kicked..."), std::string::npos);
  EXPECT_TRUE(setup_.SetupScreenExists());
  // The kick is a leave: the next frame closes the screen and ends the network game.
  server_.Update();
  EXPECT_FALSE(setup_.SetupScreenExists());
  EXPECT_EQ(setup_.KicksSeen(), kicks + 1);
  EXPECT_EQ(NetworkGameFlag(), 0);
  EXPECT_TRUE(server_.receivedChat.empty());
}

TEST_F(GameServerSetupTest, TheAnsweredStartFixesTheHumanCountAndALeaveGoesBackToTheMenu) {
  // The host: once both clients acknowledged the start, the session starts for the three humans
  // and the screen closes.
  Be(true, 0);
  HostScreen({0, 1, 2});
  ASSERT_EQ(setup_.SetupHumanCount(), 3);
  const int starts = setup_.StartsSeen();
  driver_.Put(EncodeSetupStartAck(), 1);
  driver_.Put(EncodeSetupStartAck(), 2);
  server_.Update();
  server_.Update();
  EXPECT_TRUE(setup_.SetupStartReady());
  EXPECT_TRUE(driver_.sessionStarts.empty());
  server_.Update();
  EXPECT_EQ(driver_.maxPlayers, 3);
  EXPECT_EQ(driver_.sessionStarts, std::vector<int>{3});
  EXPECT_FALSE(setup_.SetupScreenExists());
  EXPECT_EQ(setup_.StartsSeen(), starts + 1);
  EXPECT_EQ(NetworkGameFlag(), 1);

  // A client acknowledges the host's start table and closes its screen on the next frame.
  Be(false, 1);
  ClientScreen(2);
  driver_.sent.clear();
  Bytes table(kSetupStartTableSize, kEmptySetupSlot);
  table[0] = kSetupStart;
  table[1] = 0;
  const uint8_t players[] = {0, 2, 1};
  for (int k = 0; k < 3; ++k) {
    table[kSetupStartPlayers + k] = players[k];
    table[kSetupStartAlliances + k] = static_cast<uint8_t>(k % 2);
    table[kSetupStartIslands + k] = static_cast<uint8_t>(k);
  }
  driver_.Put(table, 0);
  server_.Update();
  EXPECT_TRUE(std::equal(table.begin(), table.end(), SetupStartTable().begin()));
  EXPECT_EQ(SentBytes(), std::vector<Bytes>{EncodeSetupStartAck()});
  EXPECT_TRUE(setup_.SetupScreenExists());
  server_.Update();
  EXPECT_FALSE(setup_.SetupScreenExists());
  EXPECT_EQ(setup_.StartsSeen(), starts + 2);
  EXPECT_EQ(driver_.sessionStarts.size(), 1u);

  // Back: the host is told, the screen and the driver are closed and the network game is off;
  // a message still waiting is left alone.
  ClientScreen(2);
  driver_.sent.clear();
  setup_.Model()->Back();
  EXPECT_EQ(SentBytes(), std::vector<Bytes>{EncodeSetupLeave(2)});
  driver_.Put(WriteChat("late"), 0);
  EXPECT_EQ(server_.Update(), 0);
  EXPECT_FALSE(setup_.SetupScreenExists());
  EXPECT_EQ(driver_.closes, 1);
  EXPECT_EQ(NetworkGameFlag(), 0);
  EXPECT_EQ(driver_.inbox.size(), 1u);
  EXPECT_TRUE(server_.receivedChat.empty());
}

// The first session-ready event: every player becomes the game player of his isle, and each
// connected player's logo is copied for the mission.
TEST_F(GameServerSetupTest, TheFinalSlotTableGivesEveryPlayerTheNumberOfHisIsle) {
  TempDir dir;
  ScopedChdir cd(dir.path());
  dir.Write("data/logos/player0.tga", "default logo 0");
  dir.Write("data/logos/player1.tga", "default logo 1");
  dir.Write("data/logos/player2.tga", "default logo 2");
  dir.Write("data/logos/mine.tga", "own pick");
  dir.Write("data/temp/logocache/Ann_Kvz.tga", "Ann's logo");
  const std::string savedOwnLogo = OwnLogoFile();
  OwnLogoFile() = "mine.tga";
  Be(false, 1);
  driver_.players = 3;  // game players 0-2 connected
  driver_.firstCreation = true;
  driver_.mapPlayers[0] = 0;  // the host
  driver_.mapPlayers[1] = 1;  // this computer
  driver_.mapPlayers[2] = 2;
  driver_.playerNames[0] = "Ann";
  driver_.playerNames[1] = "Bob";
  driver_.playerNames[2] = "Cid";
  Slot(0, 0, 1, 2);
  Slot(1, 1, 0, 0);
  Slot(2, 2, 1, 1);
  Slot(3, 100, 0, 3);  // a computer player on isle 3
  LobbyLogoIndex() = {5, 6, 7, -1, -1, -1, -1, -1};
  PlayerHasCustomLogo() = {0, 1, 0, 0, 0, 0, 0, 0};
  SessionSettings().ownAlliance = 1;
  driver_.events.push_back({8, -1});
  server_.Update();
  EXPECT_EQ(driver_.mapPlayers[0], 2);
  EXPECT_EQ(driver_.mapPlayers[1], 0);
  EXPECT_EQ(driver_.mapPlayers[2], 1);
  EXPECT_EQ(driver_.serverPlayer, 2);
  EXPECT_EQ(SessionSettings().ownAlliance, 0);
  EXPECT_EQ(server_.computerPlayers[0], 3);
  EXPECT_EQ(server_.computerPlayers[1], -1);
  EXPECT_EQ(LobbyLogoIndex(), (std::array<int32_t, kSetupSlotCount>{6, 7, 5, -1, -1, -1, -1, -1}));
  const int alliances[4] = {0, 1, 1, 0};
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(server_.netPlayerSlots[p].present, 1) << p;
    EXPECT_EQ(server_.netPlayerSlots[p].alliance, alliances[p]) << p;
  }
  EXPECT_EQ(server_.netPlayerSlots[4].present, 0);
  // Game player 0 is setup player 1, this computer, who picked a logo of his own; the others
  // chose none and show the default of their number.
  EXPECT_EQ(GetGameServer().OwnPlayer(), 0);
  EXPECT_EQ(dir.Read("data/temp/player0.tga"), "own pick");
  EXPECT_EQ(dir.Read("data/temp/player1.tga"), "default logo 1");
  EXPECT_EQ(dir.Read("data/temp/player2.tga"), "default logo 2");
  EXPECT_FALSE(dir.Exists("data/temp/player3.tga"));
  OwnLogoFile() = savedOwnLogo;
  EXPECT_FALSE(driver_.firstCreation);
}

// The new server after a host change: its entity commands, destructions and player settings go
// to all again, its own requests to the old server are carried out unless their answer came, and
// the announcements it received from the old server go to all again.
TEST_F(GameServerSetupTest, ANewServerSendsAgainWhatTheOldServerMayHaveLeftUnsaid) {
  LogCapture log;
  AfterHostChange(true, 1, 2);
  const Bytes command = WriteEntityCommand({});
  const Bytes destroy = WriteDestroyEntity(0x20000005);
  const Bytes chat = WriteChat("hi");
  const Bytes request = WriteCreateEntityRequest(Creation(1));
  CreateEntityMessage answered = Creation(1);
  answered.id = 0x10000004;
  driver_.RecordSent(command, 9, 1000);
  driver_.RecordSent(destroy, 17, 1000);
  driver_.RecordSent(chat, 25, 1000);
  driver_.RecordSent(request, 33, 0);  // to the old server, unanswered
  driver_.RecordSent(request, 41, 0);  // to the old server, its announcement received
  driver_.RecordReceived(WriteCreateEntity(answered), 41, 0);
  driver_.RecordReceived(chat, 57, 0);
  driver_.RecordReceived(destroy, 65, 2);  // not the old server's
  GetGameState().Player(1)->nextEntitySerial = 7;
  driver_.events.push_back({8, -1});
  server_.Update();

  ASSERT_EQ(driver_.stored.size(), 3u);
  EXPECT_EQ(driver_.stored[0].bytes, Resent(command, 9));
  EXPECT_EQ(driver_.stored[1].bytes, Resent(destroy, 17));
  EXPECT_EQ(driver_.stored[2].bytes, Resent(WriteCreateEntity(answered), 41));
  for (const Sent& s : driver_.stored) EXPECT_EQ(s.destination, 1000);
  // The unanswered request is carried out under its SafeID, the answered one is not.
  std::vector<int32_t> creations;
  for (const Sent& s : driver_.sent)
    if (s.bytes[0] == KVMSG_CreateEntity) creations.push_back(s.presetSafeId);
  EXPECT_EQ(creations, std::vector<int32_t>{33});
  EXPECT_NE(server_.FindEntity(0x10000007), nullptr);
  EXPECT_TRUE(driver_.historyEnabled);
  EXPECT_EQ(driver_.preset, -1);
  const std::string text = log.Read("net.log");
  const size_t call = text.find("\nCall SendAllSavedMsg()");
  const size_t process = text.find("\nCall ProcessMessagesForServer()");
  const size_t end = text.find("\nEnd of posible lost data resending");
  ASSERT_NE(call, std::string::npos);
  EXPECT_LT(call, text.find("\nResend sent message with SafeID == 9"));
  EXPECT_LT(text.find("\nResend received message with SafeID == 41"), process);
  EXPECT_LT(process, end);
  EXPECT_NE(end, std::string::npos);
}

// An announcement of the old server that a survivor sends the new server again right after a
// host change is carried out there as such, and passed to every survivor with its SafeID and the
// resent byte (a copy that lands, lands everywhere); a copy of one carried out already is
// dropped, however old. A creation without the resent byte is refused, and so is a resent one
// sent to every player (the survivors refuse it alike), and one from a player when no host change
// has just ended.
TEST_F(GameServerSetupTest, AResentAnnouncementIsCarriedOutOnTheNewServerRightAfterTheHostChange) {
  uint32_t now = 500000;
  platform::SetTickCountSource([&now] { return now; });
  Be(true, 1);
  driver_.players = 3;
  Running(2);
  int32_t safeId = 50;
  auto created = [&](EntityID id, bool resentByte, int destination = 1, int32_t copyOf = -1) {
    CreateEntityMessage m = Creation(2);
    m.id = id;
    Bytes announcement = WriteCreateEntity(m);
    announcement[1] = resentByte ? 1 : 0;
    driver_.Put(announcement, 2, copyOf != -1 ? copyOf : (safeId += 8), destination);
    server_.Update();
    return server_.FindEntity(id) != nullptr;
  };
  driver_.serverPlayer = 1;
  EXPECT_FALSE(created(0x20000002, true)) << "resent with no host change";
  // The session-ready event that ends the change of host to this computer.
  driver_.previousServerPlayer = 0;
  driver_.events.push_back({8, -1});
  server_.Update();
  driver_.stored.clear();
  now += 1000;
  EXPECT_FALSE(created(0x20000003, false)) << "not resent";
  EXPECT_FALSE(created(0x20000006, true, 1000)) << "resent to every player";
  EXPECT_TRUE(created(0x20000004, true)) << "resent right after the change";
  const int32_t passed = safeId;
  CreateEntityMessage carried = Creation(2);
  carried.id = 0x20000004;
  ASSERT_EQ(driver_.stored.size(), 1u);
  EXPECT_EQ(driver_.stored[0].bytes, Resent(WriteCreateEntity(carried), passed));
  EXPECT_EQ(driver_.stored[0].destination, 1000);
  // Another copy under that SafeID, the driver having forgotten it: nothing again.
  now += 10000;
  EXPECT_FALSE(created(0x20000007, true, 1, passed)) << "a copy of one carried out";
  EXPECT_EQ(driver_.stored.size(), 1u);
  now += 10000;
  EXPECT_FALSE(created(0x20000005, true)) << "resent 21 s after the change";
  for (const Sent& sent : driver_.sent) EXPECT_NE(sent.bytes[0], KVMSG_CreateEntity);
  platform::SetTickCountSource(nullptr);
}

// A surviving client: the old server's announcements it holds go to the new server, which passes
// on what it missed; its requests to the old
// server, answered or not, and its reports of ended moves go to the new server. (The old server
// may have answered a request here and died before it told the others: a move then played here
// alone. The new server drops by its SafeID what it had.)
TEST_F(GameServerSetupTest, ASurvivingClientResendsAnnouncementsAndEveryRequest) {
  AfterHostChange(false, 2, 1);
  const Bytes request = WriteCreateEntityRequest(Creation(2));
  const Bytes ended = WriteMoveNotice(KVMSG_EndMove, 0x20000003);
  CreateEntityMessage answered = Creation(2);
  answered.id = 0x20000004;
  driver_.RecordSent(request, 10, 0);
  driver_.RecordSent(request, 18, 0);
  driver_.RecordSent(WriteEntityCommand({}), 26, 1000);
  driver_.RecordSent(ended, 34, 0);
  driver_.RecordSent(WriteChat("hi"), 42, 0);
  driver_.RecordReceived(WriteCreateEntity(answered), 18, 0);
  driver_.events.push_back({8, -1});
  server_.Update();
  ASSERT_EQ(driver_.stored.size(), 4u);
  EXPECT_EQ(driver_.stored[0].bytes, Resent(WriteCreateEntity(answered), 18));
  EXPECT_EQ(driver_.stored[1].bytes, FakeDriver::Framed(request, 10));
  EXPECT_EQ(driver_.stored[2].bytes, FakeDriver::Framed(request, 18));
  EXPECT_EQ(driver_.stored[3].bytes, FakeDriver::Framed(ended, 34));
  for (const Sent& s : driver_.stored) EXPECT_EQ(s.destination, 200);
}

// The new server's own move that the old server answered (its unit plays it) goes to the others
// as it is played, with the request's SafeID and the resent byte: the path asked for when the
// answer came without one, else the path the answer brought.
TEST_F(GameServerSetupTest, ANewServerAnnouncesItsOwnMoveTheOldServerAnswered) {
  AfterHostChange(true, 1, 2);
  FRPath path;
  path.Clear();
  path.steps[0] = FRPath::MakeStep(1, 2, 0, 0);
  path.steps[1] = FRPath::MakeStep(0, 0, 0, 0);
  path.SetActionPointsAt(0, 50);
  path.SetEnergyAt(0, 20);
  path.SetStepCount(1);
  const Bytes asked = ExportFRPath(path, 0x10000003, 2);
  path.steps[0] = FRPath::MakeStep(1, 1, 0, 0);
  const Bytes shortened = ExportFRPath(path, 0x10000004, 2);
  ASSERT_FALSE(asked.empty());
  driver_.RecordSent(asked, 9, 0);
  driver_.RecordReceived(WriteMovePath(0x10000003, nullptr), 9, 0);
  driver_.RecordSent(shortened, 17, 0);
  driver_.RecordReceived(WriteMovePath(0x10000004, &shortened), 17, 0);
  driver_.RecordSent(asked, 25, 0);
  driver_.RecordReceived(WriteMoveNotice(KVMSG_MoveFailed, 0x10000003), 25, 0);
  driver_.events.push_back({8, -1});
  server_.Update();
  std::vector<Bytes> moves;
  for (const Sent& s : driver_.stored) {
    if (s.bytes[0] == KVMSG_MoveRequest) {
      moves.push_back(s.bytes);
      EXPECT_EQ(s.destination, 1000);
    }
  }
  EXPECT_EQ(moves, (std::vector<Bytes>{Resent(asked, 9), Resent(shortened, 17)}));
}

// A client whose turn clock ran out keeps the forced end for the server; should it become the
// server itself, the end is carried out once the session is ready, after the resending.
TEST_F(GameServerSetupTest, ANewServerCarriesOutTheForcedTurnEndItKept) {
  LogCapture log;
  Be(false, 1);
  Running(2);
  GetGameState().allianceWithTurn = 0;
  server_.EndTurn(true, -1);
  EXPECT_TRUE(server_.forcedTurnEndPending);
  EXPECT_TRUE(driver_.sent.empty());
  Be(true, 1);
  driver_.players = 3;
  driver_.serverPlayer = 1;
  driver_.previousServerPlayer = 0;
  driver_.events.push_back({8, -1});
  server_.Update();
  EXPECT_FALSE(server_.forcedTurnEndPending);
  std::vector<Bytes> turns;
  for (const Sent& s : driver_.sent)
    if (s.bytes[0] == KVMSG_TurnControl && s.destination == 1000) turns.push_back(s.bytes);
  EXPECT_EQ(turns, std::vector<Bytes>{WriteTurnControl(0)});
  EXPECT_EQ(GetGameState().allianceWithTurn, 1);
  const std::string text = log.Read("net.log");
  EXPECT_NE(text.find("\nEnd of posible lost data resending"), std::string::npos);
}

TEST_F(GameServerSetupTest, TheVoiceKeyStartsAndStopsTheOwnTransmission) {
  Texts().Set("vc_startrec", "Talking");
  Texts().Set("vc_stoprec", "Not talking");
  Texts().Set("vc_unablestart", "No microphone");
  Be(false, 2);
  GetGameState().appMode = AppMode::Mission;
  server_.connectionState = 2;
  // What one press of the key shows.
  auto said = [] {
    const MessageLine& line = NetMessages().Line(0);
    return line.text ? *line.text : std::string();
  };
  auto press = [this] {
    ResetMessageLists();
    server_.ToggleVoiceRecording();
  };
  press();
  EXPECT_EQ(said(), "No microphone");
  EXPECT_EQ(server_.ownTalkState, 0);
  voice_.starts = true;
  press();
  EXPECT_EQ(said(), "Talking");
  EXPECT_EQ(server_.ownTalkState, 2);
  // The client tells the server it is served again.
  ASSERT_FALSE(driver_.sent.empty());
  EXPECT_EQ(driver_.sent.back().bytes, WriteTalkState(2));
  const size_t sent = driver_.sent.size();
  press();
  EXPECT_EQ(said(), "Not talking");
  EXPECT_EQ(server_.ownTalkState, 0);
  EXPECT_EQ(driver_.sent.size(), sent) << "stopping keeps the player served";
  EXPECT_EQ(voice_.calls, (std::vector<std::string>{"voice start", "voice start", "voice stop"}));
  // Only in a running network mission with the session ready.
  for (int blocked = 0; blocked < 3; ++blocked) {
    SCOPED_TRACE(blocked);
    GetGameState().appMode = blocked == 0 ? AppMode::MainMenu : AppMode::Mission;
    server_.connectionState = blocked == 1 ? 1 : 2;
    NetworkGameFlag() = blocked == 2 ? 0 : 1;
    voice_.calls.clear();
    server_.ToggleVoiceRecording();
    EXPECT_TRUE(voice_.calls.empty());
  }
}

}  // namespace
}  // namespace kvz::test
