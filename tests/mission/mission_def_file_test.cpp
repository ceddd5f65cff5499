// mission.def: the defaults, players and alliances, the player flags, the computer players'
// settings, logos, time limits, names and averages, the time divisor productions read, and the
// refusals of players, alliances and names out of range.
#include "mission/mission_def_file.h"

#include <gtest/gtest.h>

#include "datakit/mission_writer.h"
#include "entities/entity.h"
#include "entities/entity_panels.h"
#include "game/game_constants.h"
#include "mission/mission_fixture.h"
#include "support/server_double.h"

namespace kvz {
namespace {

using datakit::MissionDefFile;

// Load writes mission.def into this folder, and the log checks below spell the full path out
// again, so a change here needs the same change there.
constexpr const char* kMap = "data\\scenarios\\m\\m";

// Each test fills a MissionDefFile, has the mission writer turn it into text and loads that text,
// so what is checked has passed through the file format and not just through the struct.
class MissionDefTest : public test::MissionTest {
 protected:
  // May be called repeatedly in a test: the file is written over, and each load starts again from
  // the defaults. The result is 0 even when lines of the file are refused, so refusals are checked
  // through the log.
  void Load(const MissionDefFile& def) {
    Write(std::string(kMap) + "\\mission.def", datakit::MissionDefFileText(def));
    EXPECT_EQ(LoadMissionDefFile(kMap), 0);
  }
  GameStateStruct& game_ = GetGameState();
  // Copies just the first allianceMemberCount entries, in list order, so the comparisons below
  // check the order of joining too.
  std::vector<int32_t> Members(int alliance) {
    return std::vector<int32_t>(game_.allianceMembers[alliance],
                                game_.allianceMembers[alliance] + game_.allianceMemberCount[alliance]);
  }
};

TEST_F(MissionDefTest, WithoutPlayerControlEveryPlayerIsPassiveAndPlayer0Local) {
  // Leftovers as an earlier mission could leave them. The definition below names none of these
  // players, so the load itself has to put the defaults back.
  game_.localPlayer = 5;
  game_.AddAllianceMember(1, 4);
  game_.Player(3)->missionFlags = 0x20;
  game_.Player(3)->averageLevelGiven = 1;
  MissionDefFile def;
  def.missionName = "The Strait";
  Load(def);
  EXPECT_EQ(game_.localPlayer, 0);
  for (int p = 0; p < kPlayerCount; ++p) EXPECT_EQ(game_.Player(p)->control, kPlayerEmpty) << p;
  EXPECT_TRUE(Members(0).empty());
  EXPECT_TRUE(Members(1).empty());
  EXPECT_EQ(game_.Player(3)->missionFlags, 0u);
  EXPECT_EQ(game_.Player(3)->averageLevelGiven, 0);
  EXPECT_EQ(game_.Player(7)->minTurnTime, MinimumTurnTime);
  EXPECT_EQ(game_.Player(7)->maxTurnTime, MaximumTurnTime);
  EXPECT_EQ(GetMissionDefinition().multiplayerFlags, kMultiplayerRegular);
  EXPECT_EQ(GetMissionDefinition().displayName, std::optional<std::string>("The Strait"));
  const std::string log = Logged();
  // The path line and the Done line adjoin, which shows that nothing was refused or logged between
  // them.
  EXPECT_NE(log.find("LoadMissionDefFile: data\\scenarios\\m\\m\\mission.def\nLoadMissionDefFile: Done\n\n"),
            std::string::npos)
      << log;
}

TEST_F(MissionDefTest, PlayerControlSetsControlAllianceAndTheLocalPlayer) {
  MissionDefFile def;
  // Control words match whatever their case. "Nobody" is neither word, so player 6 stays
  // kPlayerEmpty, yet the line still puts it into alliance 0, after player 0.
  def.players = {{"Human", 2, 1}, {"COMPUTER", 0, 0}, {"computer", 5, 1}, {"Nobody", 6, 0}};
  Load(def);
  EXPECT_EQ(game_.localPlayer, 2);
  EXPECT_EQ(game_.Player(2)->control, kPlayerHuman);
  EXPECT_EQ(game_.Player(0)->control, kPlayerComputer);
  EXPECT_EQ(game_.Player(5)->control, kPlayerComputer);
  EXPECT_EQ(game_.Player(6)->control, kPlayerEmpty);
  EXPECT_EQ(game_.Player(5)->alliance, 1);
  EXPECT_EQ(Members(0), (std::vector<int32_t>{0, 6}));
  EXPECT_EQ(Members(1), (std::vector<int32_t>{2, 5}));
}

// A player named again moves; it is never in a member list twice, nor in both.
TEST_F(MissionDefTest, ARepeatedPlayerControlMovesThePlayer) {
  MissionDefFile def;
  // Player 3 repeats its own line and must be listed once; player 1 goes from alliance 0 to 1 and
  // must leave the first list.
  def.players = {{"Human", 1, 0}, {"Computer", 3, 0}, {"Computer", 3, 0}, {"Human", 1, 1}};
  Load(def);
  EXPECT_EQ(Members(0), (std::vector<int32_t>{3}));
  EXPECT_EQ(Members(1), (std::vector<int32_t>{1}));
  EXPECT_EQ(game_.Player(1)->alliance, 1);
  // Far more lines than the lists hold.
  def.players.clear();
  // Since 13 is odd, a player's alliance flips each time it comes round: player 0 is named at i =
  // 0, 13, 26 and 39, for alliances 0, 1, 0 and 1. The two lists together still hold 13 members.
  for (int i = 0; i < 40; ++i) def.players.push_back({"Computer", float(i % 13), float(i % 2)});
  Load(def);
  EXPECT_EQ(Members(0).size() + Members(1).size(), 13u);
}

TEST_F(MissionDefTest, PlayersAndAlliancesOutOfRangeAreIgnored) {
  MissionDefFile def;
  // Player 13 is the first past the range. Player 4 is valid, but a bad alliance refuses its whole
  // line, so its control stays kPlayerEmpty as well.
  def.players = {{"Human", 13, 0}, {"Human", -1, 0}, {"Computer", 4, 2}, {"Computer", 4, -1}};
  def.flags = {{"erase_units", 13}, {"erase_all", -2}};
  def.turnTimes = {{20, 1, 2}};
  def.averageLevels = {{13, 2}};
  Load(def);
  EXPECT_EQ(game_.localPlayer, 0);
  EXPECT_EQ(game_.Player(4)->control, kPlayerEmpty);
  EXPECT_TRUE(Members(0).empty() && Members(1).empty());
  const std::string log = Logged();
  EXPECT_NE(log.find("LoadMissionDefFile: player_control of player 13 ignored (players 0..12)\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("LoadMissionDefFile: player_control of player 4 in alliance 2 ignored (alliances 0 and 1)\n"),
            std::string::npos);
  EXPECT_NE(log.find("LoadMissionDefFile: erase_units of player 13 ignored"), std::string::npos);
  EXPECT_NE(log.find("LoadMissionDefFile: turn_time_limit of player 20 ignored"), std::string::npos);
}

TEST_F(MissionDefTest, FlagKeywordsSetTheirBits) {
  // erase_all is the sum of the first three bits, 0x1 + 0x2 + 0x4 = 0x7; it does not include
  // erase_ehq.
  const struct {
    const char* keyword;
    uint32_t bits;
  } cases[] = {
      {"erase_units", 0x1},          {"erase_infrastructure", 0x2}, {"erase_research", 0x4},
      {"initiliaze_game_data", 0x8}, {"move_island_units", 0x10},  {"enable_hq_save", 0x20},
      {"undestroyable_ehq", 0x40},   {"erase_ehq", 0x80},          {"erase_all", 0x7},
  };
  for (const auto& c : cases) {
    MissionDefFile def;
    def.flags = {{c.keyword, 4}};
    Load(def);
    // Compared for equality, so a bit left from the previous keyword's load would fail here.
    EXPECT_EQ(game_.Player(4)->missionFlags, c.bits) << c.keyword;
    EXPECT_EQ(game_.Player(3)->missionFlags, 0u) << c.keyword;
  }
  MissionDefFile def;
  // Lines for the same player add up: 0x7 | 0x80 = 0x87.
  def.flags = {{"erase_all", 0}, {"erase_ehq", 0}};
  Load(def);
  EXPECT_EQ(game_.Player(0)->missionFlags, 0x87u);
}

TEST_F(MissionDefTest, ComputerPlayerSettingsOfPlayers0To6AndTheirFlags) {
  MissionDefFile def;
  // 40.9 is cut to 40, not rounded, and the upper-case keyword is accepted. Player 7 has a row in
  // aiLimits, but settings are taken for players 0 to 6 only.
  def.taiSettings = {{"tai_max_unit_count", 3, 40.9f},
                     {"TAI_MAX_ATTACK_GROUP_SIZE", 6, 8},
                     {"tai_min_eisle_unit_count", 7, 5},
                     {"tai_unknown", 2, 5}};
  def.taiFlags = {"no_eisle_attack", "water_attack_military_hq"};
  Load(def);
  EXPECT_EQ(game_.aiLimits[3][kTaiMaxUnitCount], 40);
  EXPECT_EQ(game_.aiLimits[6][kTaiMaxAttackGroupSize], 8);
  EXPECT_EQ(game_.aiLimits[7][kTaiMinEisleUnitCount], 0);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(game_.aiLimits[2][c], 0);
  // Exact equality: no_eisle_attack leaves no bit of its own beside the other flag's.
  EXPECT_EQ(game_.missionRules, kMissionRuleWaterAttackMilitaryHq);
  EXPECT_NE(Logged().find("LoadMissionDefFile: tai_setting of player 7 ignored (players 0..6)\n"), std::string::npos);
}

TEST_F(MissionDefTest, TimeLimitsNamesAveragesTechnologyAndMultiplayerFlags) {
  MissionDefFile def;
  // Limits are cut to whole numbers, 30.7 to 30, and a negative minimum becomes 0.
  def.turnTimes = {{2, 30.7f, 300}, {3, -5, 60}};
  def.averageLevels = {{1, 2.9f}};
  def.averageUpgrades = {{4, 3}};
  def.techLevel = "tech_low";
  def.multiplayerFlags = {"fast_fight", "no_regular"};
  Load(def);
  EXPECT_EQ(game_.Player(2)->minTurnTime, 30);
  EXPECT_EQ(game_.Player(2)->maxTurnTime, 300);
  EXPECT_EQ(game_.Player(3)->minTurnTime, 0);
  // The given mark is kept apart from the value, and apart for levels and upgrades: player 4 gets
  // an upgrade average while its level mark stays 0.
  EXPECT_EQ(game_.Player(1)->averageLevelGiven, 1);
  EXPECT_EQ(game_.Player(1)->averageLevel, 2);
  EXPECT_EQ(game_.Player(4)->averageUpgradeGiven, 1);
  EXPECT_EQ(game_.Player(4)->averageUpgrade, 3);
  EXPECT_EQ(game_.Player(4)->averageLevelGiven, 0);
  // One name yields two paths, the second with c_ before the file name for the computer players.
  EXPECT_EQ(GetMissionDefinition().techLevelFile, "data\\game\\tech_low");
  EXPECT_EQ(GetMissionDefinition().computerTechLevelFile, "data\\game\\c_tech_low");
  // Regular is on by default, so no_regular has to take it away for fast fight to stand alone.
  EXPECT_EQ(GetMissionDefinition().multiplayerFlags, kMultiplayerFastFight);
}

TEST_F(MissionDefTest, PlayerIconsAreCopiedForPlayers0To7WithPlainNames) {
  Write("data\\textures\\logos\\eagle.tga", "eagle picture");
  // This is where ..\..\secret.tga leads from the logos folder. Because the source exists, a
  // missing player1.tga proves the name was refused, not that the copy failed.
  Write("data\\secret.tga", "not a logo");
  MissionDefFile def;
  def.icons = {{7, "eagle.tga"}, {8, "eagle.tga"}, {1, "..\\..\\secret.tga"}, {2, "missing.tga"}};
  Load(def);
  EXPECT_EQ(Read("data\\temp\\player7.tga"), "eagle picture");
  EXPECT_FALSE(Exists("data\\temp\\player8.tga"));
  EXPECT_FALSE(Exists("data\\temp\\player1.tga"));
  const std::string log = Logged();
  EXPECT_NE(log.find("LoadMissionDefFile: add_player_icon of player 8 ignored (players 0..7)\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("LoadMissionDefFile: player icon \"..\\..\\secret.tga\" refused\n"), std::string::npos);
  EXPECT_NE(log.find("LoadMissionDefFile: cannot copy data\\textures\\logos\\missing.tga to data\\temp\\player2.tga\n"),
            std::string::npos);
}

// The mission's speed-up divides production times through the entity framework's divisor.
TEST_F(MissionDefTest, ATechnologyListOutsideTheGameFolderIsRefusedWithItsLine) {
  // A climb from the start, an absolute path, and a climb hidden behind a subfolder: sub\.. comes
  // back to the start and the next .. leaves it.
  for (const char* name : {"..\\..\\..\\etc\\lists", "/etc/lists", "sub\\..\\..\\x"}) {
    SCOPED_TRACE(name);
    MissionDefFile def;
    def.techLevel = name;
    Load(def);
    EXPECT_EQ(GetMissionDefinition().techLevelFile, "");
    EXPECT_EQ(GetMissionDefinition().computerTechLevelFile, "");
    const std::string log = Logged();
    EXPECT_NE(log.find("LoadMissionDefFile: data\\scenarios\\m\\m\\mission.def line "), std::string::npos) << log;
    EXPECT_NE(log.find(std::string("path \"") + name + "\" refused: "), std::string::npos) << log;
  }
}

// The program's missions answer the entities' time divisor with the loaded definition's.
TEST_F(MissionDefTest, SpeedUpTimeDividesProductionTimes) {
  TimeCost cost;
  cost.Set(600, 3);  // a kind without a multiplayer factor of its own
  MissionDefFile def;
  // Cut to 4 before dividing, so 600 / 4 = 150; dividing by 4.5 would give 133.
  def.speedUpTime = 4.5f;
  Load(def);
  EXPECT_EQ(GetMissionDefinition().speedUpTime, 4);
  EXPECT_EQ(ScaleTimeForMultiplayer(cost), 150u);
  // An empty definition sets the divisor back to 0, which leaves the time undivided.
  Load(MissionDefFile{});
  EXPECT_EQ(ScaleTimeForMultiplayer(cost), 600u);
}

TEST_F(MissionDefTest, ANetworkGameKeepsTheDefaults) {
  {
    struct NetworkServer : test::ServerDouble {
      bool IsNetworkGame() const override { return true; }
    } network;
    MissionDefFile def;
    def.players = {{"Human", 2, 1}};
    def.speedUpTime = 3;
    // Differs from the default on purpose: the load must still reset to player 0 although it takes
    // nothing from the file.
    game_.localPlayer = 4;
    Load(def);
  }
  EXPECT_EQ(game_.localPlayer, 0);
  EXPECT_EQ(game_.Player(2)->control, kPlayerEmpty);
  EXPECT_EQ(GetMissionDefinition().speedUpTime, 0);
}

TEST_F(MissionDefTest, AFileThatDoesNotValidateIsLoggedAndReadsNothing) {
  // The first statement is well formed, but the second fails the file. The speed-up staying 0
  // shows that nothing is applied from a file that fails partway.
  Write(std::string(kMap) + "\\mission.def", "resource { speed_up_time 3; }\nbriefing_cmnd 1;\n");
  EXPECT_EQ(LoadMissionDefFile(kMap), 0);
  EXPECT_EQ(GetMissionDefinition().speedUpTime, 0);
  EXPECT_NE(Logged().find("LoadMissionDefFile: Parser exited with "), std::string::npos);
}

}  // namespace
}  // namespace kvz
