// The multiplayer setup screen's model: a host and clients joined by a message queue that
// carries their setup messages as the network driver would (to one setup number, or to every
// other player), with the players' choices, the start check, the start handshake, the newcomer
// introduction and every message a player may not send.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/map_description.h"
#include "net/multiplayer_services.h"
#include "net/net_services.h"
#include "net/player_files.h"
#include "net/setup_messages.h"
#include "net/setup_model.h"
#include "support/log_capture.h"

namespace kvz {
namespace {

struct Wire {
  int from;
  int to;
  std::vector<uint8_t> message;
};

class SetupModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedMap_ = CurrentMapDescription();
    MapDescription& map = CurrentMapDescription();
    map.name = "netdemo";
    map.mapSet = "netdemo";
    map.islandCount = 4;
    map.islandNames = {"North", "East", "South", "West"};
    PlayerHasCustomLogo().fill(0);
    SetupStartTable().fill(0xff);
  }
  void TearDown() override {
    CurrentMapDescription() = savedMap_;
    PlayerHasCustomLogo().fill(0);
    SetupStartTable().fill(0xff);
  }

  SetupModel::Link LinkFor(int id, bool server) {
    SetupModel::Link link;
    link.server = server;
    link.ownSetup = id;
    link.send = [this, id](const uint8_t* m, int length, int to) {
      wire_.push_back({id, to, std::vector<uint8_t>(m, m + length)});
      return length;
    };
    link.dropConnection = [this, id](int who) { dropped_[id].push_back(who); };
    link.setClosed = [this, id](bool closed) { closed_[id] = closed; };
    link.connected = [] { return true; };
    link.now = [this] { return now_; };
    link.settings = [] { return SetupSettings{"netdemo", 1, 120, 1}; };
    link.applySettings = [this, id](const SetupSettings& s) { applied_[id] = s; };
    link.logoFiles = logoFiles_;
    return link;
  }
  SetupModel& MakeHost(int players = 4) {
    models_[0] = std::make_unique<SetupModel>(LinkFor(0, true), players);
    models_[0]->PlayerNameCallback("Host", 0, false);
    return *models_[0];
  }
  // A client connects: its own driver reports it, then the host's does.
  SetupModel& Join(int id, const std::string& name) {
    models_[id] = std::make_unique<SetupModel>(LinkFor(id, false), 0);
    models_[id]->PlayerNameCallback(name, id, false);
    models_[0]->PlayerNameCallback(name, id, false);
    return *models_[id];
  }
  // Delivers every message; one for everyone goes to each other computer that exists.
  void Deliver() {
    while (!wire_.empty()) {
      const Wire w = wire_.front();
      wire_.pop_front();
      delivered_.push_back(w);
      for (auto& [id, model] : models_) {
        if (id == w.from || (w.to != kSetupToAll && w.to != id)) continue;
        test::ScopedChdir cd(dirs_[id].path());
        model->HandleMessage(w.message.data(), static_cast<int>(w.message.size()), w.from);
      }
    }
  }
  std::vector<std::pair<int, int>> SentTypes(int from) const {  // (type, destination)
    std::vector<std::pair<int, int>> out;
    for (const Wire& w : delivered_) {
      if (w.from == from) out.push_back({w.message[0], w.to});
    }
    return out;
  }

  // Frames of the logo exchange on every computer.
  void LogoFrames(int frames) {
    for (int f = 0; f < frames; ++f) {
      now_ += 250;
      for (auto& [id, model] : models_) {
        test::ScopedChdir cd(dirs_[id].path());
        model->LogoStep();
      }
      Deliver();
    }
  }

  // Every computer's own game folder (its own logo cache).
  test::TempDir dirs_[3];
  MapDescription savedMap_;
  std::vector<std::string> logoFiles_ = {"player0.tga", "player1.tga", "player2.tga", "player3.tga"};
  std::map<int, std::unique_ptr<SetupModel>> models_;
  std::deque<Wire> wire_;
  std::vector<Wire> delivered_;
  std::map<int, std::vector<int>> dropped_;
  std::map<int, bool> closed_;
  std::map<int, SetupSettings> applied_;
  uint32_t now_ = 10000;
};

TEST_F(SetupModelTest, AHostOfFourIslandsShowsItselfAndThreeAwaitingRows) {
  SetupModel& host = MakeHost(4);
  EXPECT_EQ(host.ShownRows(), 4);
  EXPECT_TRUE(host.SettingsShown());
  EXPECT_EQ(host.SettingsLines().size(), 6u);
  EXPECT_EQ(host.RowStates()[0], kRowHuman);
  EXPECT_EQ(host.Rows()[0].nameText, "Host");
  for (int r = 1; r < 4; ++r) {
    EXPECT_EQ(host.RowStates()[r], kRowAwaiting) << r;
    EXPECT_EQ(host.Rows()[r].nameText, "lm_awaiting") << r;
  }
  for (int r = 4; r < 8; ++r) EXPECT_EQ(host.RowStates()[r], kRowNotUsed) << r;
  EXPECT_EQ(host.CheckStart(), kNoticeSomeAwaiting);
}

TEST_F(SetupModelTest, CheckStartAnswersInItsOrder) {
  test::LogCapture log;
  SetupModel& host = MakeHost(3);
  SetupModel& ann = Join(1, "Ann");
  Deliver();
  // Row 2 awaits a player.
  EXPECT_EQ(host.CheckStart(), kNoticeSomeAwaiting);
  host.ChooseRowState(2, kRowNotUsed);
  // Everybody in alliance 0, then everybody in alliance 1.
  EXPECT_EQ(host.CheckStart(), kNoticeNoneInAlliance1);
  host.ToggleOwnAlliance();
  ann.ToggleOwnAlliance();
  Deliver();
  EXPECT_EQ(host.CheckStart(), kNoticeNoneInAlliance0);
  host.ToggleOwnAlliance();
  Deliver();
  // Both still on island 0.
  EXPECT_EQ(host.CheckStart(), kNoticeSameIsland);
  ann.ChooseOwnIsland(2);
  Deliver();
  EXPECT_EQ(host.CheckStart(), 0);
  // A logo on its way holds the start.
  host.Logos().PrepareReceive(1, 2000);
  EXPECT_EQ(host.CheckStart(), kNoticeLogosLoading);
  host.Play();
  EXPECT_EQ(host.Notice(), kNoticeLogosLoading);
  EXPECT_FALSE(host.Started());
  const std::string net = log.Read("net.log");
  EXPECT_NE(net.find("\n WS check: Player 0 has island 0 alliance == 0"), std::string::npos) << net;
  EXPECT_NE(net.find("\n WS check: Player 1 has island 2 alliance == 1"), std::string::npos) << net;
  // The host's log tells when Ann's alliance came, and why Play did nothing.
  EXPECT_NE(net.find("\nSetup: player 1 is in alliance 1"), std::string::npos) << net;
  EXPECT_NE(net.find("\nSetup: Play refused by the start check: notice " + std::to_string(kNoticeLogosLoading)),
            std::string::npos)
      << net;
}

TEST_F(SetupModelTest, TheComputerRowAddsOneComputerAndNotUsedRemovesIt) {
  SetupModel& host = MakeHost(4);
  SetupModel& ann = Join(1, "Ann");
  Deliver();
  host.ChooseRowState(2, kRowComputer);
  host.ChooseRowState(2, kRowComputer);
  Deliver();
  int computers = 0;
  for (const SetupSlot& slot : host.Slots()) computers += slot.used && slot.computer ? 1 : 0;
  EXPECT_EQ(computers, 1);
  // The client shows the computer in its first free row.
  EXPECT_EQ(ann.RowStates()[2], kRowComputer);
  EXPECT_EQ(ann.Rows()[2].nameText, "lm_computer");
  host.ChooseRowState(2, kRowNotUsed);
  Deliver();
  for (const SetupSlot& slot : host.Slots()) EXPECT_FALSE(slot.used && slot.computer);
  EXPECT_EQ(ann.RowStates()[2], kRowNotUsed);
  // New connections are refused exactly while no row awaits a player.
  EXPECT_FALSE(closed_[0]);
  host.ChooseRowState(3, kRowNotUsed);
  EXPECT_TRUE(closed_[0]);
}

TEST_F(SetupModelTest, AHostAloneWithComputersStartsWithoutTheStartTable) {
  SetupModel& host = MakeHost(3);
  host.ChooseRowState(1, kRowComputer);
  host.ChooseRowState(2, kRowComputer);
  host.ToggleComputerAlliance(1);
  host.ChooseComputerIsland(1, 1);
  host.ChooseComputerIsland(2, 2);
  Deliver();
  host.Play();
  EXPECT_TRUE(host.Started());
  EXPECT_TRUE(host.StartReady());
  for (const auto& [type, to] : SentTypes(0)) EXPECT_NE(type, kSetupStart);
  // The table: the host and computers 100 and 101, then 0xff.
  const auto& table = SetupStartTable();
  EXPECT_EQ(table[kSetupStartPlayers + 0], 0);
  EXPECT_EQ(table[kSetupStartPlayers + 1], 100);
  EXPECT_EQ(table[kSetupStartPlayers + 2], 101);
  EXPECT_EQ(table[kSetupStartPlayers + 3], kEmptySetupSlot);
  EXPECT_EQ(table[kSetupStartAlliances + 1], 1);
  EXPECT_EQ(table[kSetupStartIslands + 2], 2);
}

TEST_F(SetupModelTest, ANewcomerIsIntroducedInItsOrder) {
  SetupModel& host = MakeHost(4);
  Join(1, "Ann");
  Deliver();
  host.ChooseRowState(3, kRowComputer);
  Deliver();
  delivered_.clear();
  Join(2, "Bob");
  Deliver();
  std::vector<std::pair<int, int>> expected = {
      {kSetupSettings, 2},    // AddPlayer: the settings,
      {kSetupSlotState, 2},   // every computer added
      {kSetupLogo, 2},        // with its alliance and island,
      {kSetupPlayerInfo, 1},  // the newcomer to Ann (not to the host itself),
      {kSetupPlayerInfo, 2},  // the host to the newcomer,
      {kSetupPlayerInfo, 2},  // Ann to the newcomer,
      {kSetupAlliance, 2},    // the host's alliance.
  };
  EXPECT_EQ(SentTypes(0), expected);
  // Bob shows everyone; Ann shows Bob.
  SetupModel& bob = *models_[2];
  EXPECT_TRUE(bob.SettingsShown());
  EXPECT_EQ(bob.ShownRows(), 4);
  EXPECT_EQ(bob.HumanCount(), 3);
  EXPECT_EQ(models_[1]->HumanCount(), 3);
  EXPECT_EQ(applied_[2].turnTimeLimit, 120);
  EXPECT_EQ(applied_[2].techLevel, 1);
}

TEST_F(SetupModelTest, TheStartTableAndItsAcknowledgements) {
  SetupModel& host = MakeHost(4);
  SetupModel& ann = Join(1, "Ann");
  SetupModel& bob = Join(2, "Bob");
  Deliver();
  host.ChooseRowState(3, kRowNotUsed);
  ann.ChooseOwnIsland(1);
  bob.ChooseOwnIsland(2);
  bob.ToggleOwnAlliance();
  Deliver();
  // Earlier values behind the fourth entry stay.
  SetupStartTable()[kSetupStartAlliances + 5] = 1;
  SetupStartTable()[kSetupStartIslands + 5] = 7;
  host.Play();
  EXPECT_TRUE(host.Started());
  EXPECT_FALSE(host.StartReady());
  Deliver();
  EXPECT_TRUE(ann.StartReceived());
  EXPECT_TRUE(bob.StartReceived());
  EXPECT_TRUE(host.StartReady());
  EXPECT_EQ(host.AckCount(), 3);
  const auto& table = SetupStartTable();
  EXPECT_EQ(table[kSetupStartPlayers + 3], kEmptySetupSlot);
  EXPECT_EQ(table[kSetupStartAlliances + 5], 1);
  EXPECT_EQ(table[kSetupStartIslands + 5], 7);
  EXPECT_EQ(table[kSetupStartIslands + 2], 2);
  EXPECT_EQ(table[kSetupStartAlliances + 2], 1);
}

TEST_F(SetupModelTest, AfterPlayTheHostIgnoresAllianceAndIslandAndALeaveUndoesTheStart) {
  SetupModel& host = MakeHost(3);
  SetupModel& ann = Join(1, "Ann");
  Deliver();
  host.ChooseRowState(2, kRowComputer);
  host.ChooseComputerIsland(2, 2);
  ann.ChooseOwnIsland(1);
  ann.ToggleOwnAlliance();
  Deliver();
  host.Play();
  ASSERT_TRUE(host.Started());
  wire_.clear();
  ann.ToggleOwnAlliance();
  ann.ChooseOwnIsland(3);
  Deliver();
  const SetupSlot& annOnHost = host.Slots()[1];
  ASSERT_EQ(annOnHost.player, 1);
  EXPECT_EQ(annOnHost.alliance, 1);
  EXPECT_EQ(annOnHost.island, 1);
  // Ann, the only one in alliance 1, leaves before the start: the check fails and says so, and
  // the removal is finished all the same: her row awaits again and the start is undone.
  ann.Back();
  Deliver();
  EXPECT_TRUE(ann.LeaveRequested());
  EXPECT_EQ(host.Notice(), kNoticeNoneInAlliance1);
  EXPECT_FALSE(host.Started());
  EXPECT_EQ(host.AckCount(), 1);
  EXPECT_EQ(host.RowStates()[1], kRowAwaiting);
  EXPECT_EQ(host.HumanCount(), 1);
  EXPECT_FALSE(closed_[0]);
}

TEST_F(SetupModelTest, KicksChatAndMessagesNobodyMaySend) {
  SetupModel& host = MakeHost(4);
  SetupModel& ann = Join(1, "Ann");
  SetupModel& bob = Join(2, "Bob");
  Deliver();
  // Chat: Ann's lines on Bob's screen, and the own colour.
  ann.EnterChat("hello");
  Deliver();
  const uint8_t emptyChat[4] = {kSetupChat, 0, 0, 0};
  bob.HandleMessage(emptyChat, 4, 1);
  ASSERT_GE(bob.Chat().size(), 2u);
  EXPECT_EQ(bob.Chat()[0].text, "[Ann] hello");
  EXPECT_EQ(bob.Chat()[0].colour, kChatOtherColour);
  EXPECT_EQ(bob.Chat()[1].text, "[Ann] ");
  EXPECT_EQ(ann.Chat()[0].colour, kChatOwnColour);
  // A client may not kick, start, set the settings or add computers.
  const int before = host.HumanCount();
  const auto kick = EncodeSetupKick(0);
  const auto kickBob = EncodeSetupKick(2);
  bob.HandleMessage(kickBob.data(), static_cast<int>(kickBob.size()), 1);
  host.HandleMessage(kick.data(), static_cast<int>(kick.size()), 1);
  const auto computer = EncodeSetupSlotState(100, true);
  bob.HandleMessage(computer.data(), static_cast<int>(computer.size()), 1);
  const auto leaveOther = EncodeSetupLeave(2);
  host.HandleMessage(leaveOther.data(), static_cast<int>(leaveOther.size()), 1);
  EXPECT_EQ(host.HumanCount(), before);
  EXPECT_EQ(bob.HumanCount(), before);
  EXPECT_FALSE(bob.LeaveRequested());
  EXPECT_EQ(bob.RowStates()[3], kRowNotUsed);
  // An island beyond the map and an alliance of 2 change nothing.
  const uint8_t farIsland[3] = {kSetupIsland, 0, 6};
  const uint8_t badAlliance[3] = {kSetupAlliance, 0, 2};
  host.HandleMessage(farIsland, 3, 1);
  host.HandleMessage(badAlliance, 3, 1);
  EXPECT_EQ(host.Slots()[1].island, 0);
  EXPECT_EQ(host.Slots()[1].alliance, 0);
  // A kick naming Bob on Bob's computer: he leaves without removing a slot.
  bob.HandleMessage(kickBob.data(), static_cast<int>(kickBob.size()), 0);
  EXPECT_TRUE(bob.LeaveRequested());
  EXPECT_TRUE(bob.Kicked());
  EXPECT_EQ(bob.HumanCount(), before);
  // The host's kick of Ann: removed everywhere, her connection dropped.
  host.KickRow(1);
  Deliver();
  EXPECT_EQ(host.HumanCount(), before - 1);
  EXPECT_EQ(dropped_[0], std::vector<int>{1});
  EXPECT_TRUE(ann.Kicked());
}

TEST_F(SetupModelTest, SettingsForAnUnknownMapLeaveTheDescription) {
  SetupModel& host = MakeHost(4);
  SetupModel& ann = Join(1, "Ann");
  Deliver();
  (void)host;
  const auto settings = EncodeSetupSettings("nosuchmap", 2, -1, 0);
  ann.HandleMessage(settings.data(), static_cast<int>(settings.size()), 0);
  EXPECT_EQ(CurrentMapDescription().name, "netdemo");
  EXPECT_EQ(applied_[1].combatMode, 2);
  EXPECT_EQ(applied_[1].turnTimeLimit, -1);
}

TEST_F(SetupModelTest, TheLogoPickerShowsItsArrows) {
  struct Case {
    size_t logos;
    int steps;
    bool left;
    bool right;
  };
  for (const Case& c : {Case{4, 0, false, false}, Case{6, 0, false, true}, Case{6, 1, true, true},
                        Case{6, 2, true, false}, Case{6, 3, true, false}}) {
    logoFiles_.clear();
    for (size_t i = 0; i < c.logos; ++i) logoFiles_.push_back("player" + std::to_string(i) + ".tga");
    SetupModel& host = MakeHost(2);
    for (int i = 0; i < c.steps; ++i) host.ScrollLogos(1);
    EXPECT_EQ(host.LeftArrow(), c.left) << c.logos << " " << c.steps;
    EXPECT_EQ(host.RightArrow(), c.right) << c.logos << " " << c.steps;
  }
}

TEST_F(SetupModelTest, PickedLogosReachEveryCacheAndANewcomerIsToldOfThem) {
  const std::string hostLogo(3100, 'h');
  const std::string annLogo(1500, 'a');
  dirs_[0].Write("data\\logos\\host.tga", hostLogo);
  dirs_[1].Write("data\\logos\\ann.tga", annLogo);
  SetupModel& host = MakeHost(3);
  SetupModel& ann = Join(1, "Ann");
  Deliver();
  {
    test::ScopedChdir cd(dirs_[0].path());
    ASSERT_TRUE(host.PickLogoFile("host.tga"));
  }
  {
    test::ScopedChdir cd(dirs_[1].path());
    ASSERT_TRUE(ann.PickLogoFile("ann.tga"));
  }
  Deliver();
  LogoFrames(30);
  EXPECT_EQ(dirs_[1].Read(CachedLogoPath("Host")), hostLogo);
  EXPECT_EQ(dirs_[0].Read(CachedLogoPath("Ann")), annLogo);
  EXPECT_EQ(ann.Rows()[0].logo, CachedLogoPath("Host"));
  EXPECT_TRUE(ann.Rows()[0].customLogo);
  // Bob joins later: the host announces both logos to him and passes Ann's on.
  SetupModel& bob = Join(2, "Bob");
  Deliver();
  LogoFrames(30);
  EXPECT_EQ(dirs_[2].Read(CachedLogoPath("Host")), hostLogo);
  EXPECT_EQ(dirs_[2].Read(CachedLogoPath("Ann")), annLogo);
  EXPECT_EQ(PlayerHasCustomLogo()[0], 1);
  EXPECT_EQ(PlayerHasCustomLogo()[1], 1);
  EXPECT_FALSE(host.Logos().TransfersRunning());
  EXPECT_FALSE(bob.Logos().TransfersRunning());
}

TEST(SetupMessages, DecodingChecksTheShapeOfEveryType) {
  SetupMessage m;
  struct Bad {
    std::vector<uint8_t> bytes;
    const char* what;
  };
  std::vector<uint8_t> longName = EncodeSetupPlayerInfo(3, "Ann", 0, 0);
  longName[3] = 30;  // a name of 30 characters (and past the message)
  std::vector<uint8_t> twice(26, 0xff);
  twice[0] = kSetupStart;
  twice[2] = 1;
  twice[3] = 1;
  twice[10] = twice[11] = 0;
  twice[18] = 0;
  twice[19] = 1;
  std::vector<uint8_t> chat = EncodeSetupChat("hello");
  chat[2] = 9;
  for (const Bad& bad : {Bad{{kSetupKick, 0, 0}, "short kick"}, Bad{{kSetupAlliance, 0, 2}, "alliance 2"},
                         Bad{{kSetupIsland, 0, 8}, "island 8"}, Bad{chat, "chat beyond"},
                         Bad{longName, "long name"}, Bad{twice, "a setup number twice"},
                         Bad{{99, 0, 0, 0}, "other type"}}) {
    EXPECT_FALSE(DecodeSetupMessage(bad.bytes.data(), static_cast<int>(bad.bytes.size()), m)) << bad.what;
  }
  const auto info = EncodeSetupPlayerInfo(3, "Ann", 1, 2);
  ASSERT_TRUE(DecodeSetupMessage(info.data(), static_cast<int>(info.size()), m));
  EXPECT_EQ(m.player, 3);
  EXPECT_EQ(m.text, "Ann");
  EXPECT_EQ(m.alliance, 1);
  EXPECT_EQ(m.island, 2);
  const auto settings = EncodeSetupSettings("netdemo", 2, 300, 1);
  ASSERT_EQ(settings.size(), 19u);
  ASSERT_TRUE(DecodeSetupMessage(settings.data(), static_cast<int>(settings.size()), m));
  EXPECT_EQ(m.text, "netdemo");
  EXPECT_EQ(m.turnTimeLimit, 300);
  EXPECT_EQ(settings[4], 0x2c);  // 300 little-endian
  EXPECT_EQ(settings[5], 0x01);
}

}  // namespace
}  // namespace kvz
