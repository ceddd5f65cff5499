// game_data.def: the text a save writes, what a carry-over save and erased infrastructure leave
// out, the values read back with the fresh-start rule, the folder it is read from, and the
// refused weather indices, types and alliances.
#include "mission/game_data_file.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "datakit/mission_writer.h"
#include "game/weather.h"
#include "mission/mission_fixture.h"
#include "support/fake_game_clock.h"

namespace kvz {
namespace {

constexpr const char* kHeader = "#\n# File generated with fast script technology. Do not edit.\n#\n\n";

class GameDataTest : public test::MissionTest {
 protected:
  GameDataTest() {
    GetFrameState().StartRealClock(12.5f);
    GetFrameState().StartGameClock(50.0f);
    PlayerRecord& local = *game_.Player(0);
    for (int r = 0; r < kResourceCount; ++r) {
      local.stocks[r] = float(r + 1);
      local.productionRates[r] = 0.5f * float(r);
    }
    Schedule(3);
    game_.weatherSchedule[0] = {3.5f, 1.25f, 20.0f, kWeatherCloudy, 0.0f, {}};
    game_.weatherSchedule[1] = {6.0f, 0.5f, -4.0f, kWeatherSnowy, 360.0f, {0, 7, -1}};
    game_.scheduleCount = 2;
    game_.scheduleStartTime = 10.0f;
    game_.allianceWithTurn = 1;
    game_.turnCounter = 7;
  }
  void Schedule(uint32_t capacity) {
    game_.scheduleCapacity = capacity;
    game_.weatherSchedule.assign(capacity, WeatherScheduleEntry{});
    game_.weatherForecast.assign(capacity, WeatherScheduleEntry{});
    game_.scheduleCount = 0;
  }
  std::string Saved(bool carryOver) {
    EXPECT_EQ(SaveEngineAndGameData("save\\work", carryOver), 0);
    return Read("save\\work\\game_data.def");
  }

  test::FakeGameClock clock_;
  GameStateStruct& game_ = GetGameState();
};

TEST_F(GameDataTest, ASaveWritesEveryLineInTheGamesFormats) {
  ui_.bottomBar = true;
  ui_.remaining = 45;
  EXPECT_EQ(Saved(false), std::string(kHeader) +
                              "resource {\n"
                              "\tgame_time 12.500000 50.000000;\n"
                              "\tresources_cur 1.000000 2.000000 3.000000 4.000000 5.000000 6.000000;\n"
                              "\tresources_stats 0.000000 0.500000 1.000000 1.500000 2.000000 2.500000;\n"
                              "\tweather_data 0x0 3.500000 1.250000 20.000000 0x01 0.000000 0.000000 0x00000000 "
                              "0x00000000;\n"
                              "\tweather_data 0x1 6.000000 0.500000 -4.000000 0x03 360.000000 0.000000 0x00000007 "
                              "0xffffffff;\n"
                              "\tweather_start_time 10.000000;\n"
                              "\talliance_turn 0x01 0x0000002d;\n"
                              "\tturn 0x00000007;\n"
                              "}\n");
  // Without a bottom bar there is no turn timer: 4 seconds are saved.
  ui_.bottomBar = false;
  EXPECT_NE(Saved(false).find("\talliance_turn 0x01 0x00000004;\n"), std::string::npos);
}

// A save made after its frame (the quick save's key, the menu's button) writes the clocks of the
// frame whose entities it writes, not what the clocks read by then: a quick save's clock was once
// up to 4.8 s later than its entities, and everything that runs by the game clock came that much
// early after its load.
TEST_F(GameDataTest, TheSaveWritesTheClocksOfTheFrameWhoseEntitiesItWrites) {
  test::FakeGameClock::Tick() += 4800;
  EXPECT_NE(Saved(false).find("\tgame_time 12.500000 50.000000;\n"), std::string::npos);
  GetFrameState().ReadFrameClocks();
  EXPECT_NE(Saved(false).find("\tgame_time 17.299999 54.799999;\n"), std::string::npos) << Saved(false);
}

TEST_F(GameDataTest, ACarryOverSaveKeepsOnlyResourcesAndErasedInfrastructureNoStocks) {
  EXPECT_EQ(Saved(true), std::string(kHeader) +
                             "resource {\n"
                             "\tresources_cur 1.000000 2.000000 3.000000 4.000000 5.000000 6.000000;\n"
                             "\tresources_stats 0.000000 0.500000 1.000000 1.500000 2.000000 2.500000;\n"
                             "}\n");
  game_.Player(0)->missionFlags = kPlayerEraseInfrastructure;
  EXPECT_EQ(Saved(true), std::string(kHeader) +
                             "resource {\n"
                             "\tresources_stats 0.000000 0.500000 1.000000 1.500000 2.000000 2.500000;\n"
                             "}\n");
}

TEST_F(GameDataTest, ASavedGameReadsBackItsValuesAndStartsTheClocksStopped) {
  ui_.remaining = 45;
  ui_.bottomBar = true;
  std::filesystem::create_directories(log_.dir().Path("save/slot"));
  ASSERT_EQ(SaveEngineAndGameData("save\\slot", false), 0);
  const WeatherScheduleEntry saved = game_.weatherSchedule[1];
  ResetGameState();
  game_.AllocatePlayerTable();
  Schedule(3);
  EXPECT_EQ(LoadEngineAndGameData("save\\slot"), 0);
  for (int r = 0; r < kResourceCount; ++r) {
    EXPECT_FLOAT_EQ(game_.Player(0)->stocks[r], float(r + 1));
    EXPECT_FLOAT_EQ(game_.Player(0)->productionRates[r], 0.5f * float(r));
  }
  EXPECT_EQ(game_.scheduleCount, 2u);
  const WeatherScheduleEntry& entry = game_.weatherSchedule[1];
  EXPECT_FLOAT_EQ(entry.windStrength, saved.windStrength);
  EXPECT_FLOAT_EQ(entry.temperature, -4.0f);
  EXPECT_EQ(entry.type, kWeatherSnowy);
  EXPECT_FLOAT_EQ(entry.startTime, 360.0f);
  EXPECT_EQ(entry.reserved[1], 7);
  EXPECT_EQ(entry.reserved[2], -1);
  EXPECT_EQ(game_.weatherForecast[1].type == kWeatherUnfilled, false);  // rolled
  EXPECT_FLOAT_EQ(game_.scheduleStartTime, 10.0f);
  EXPECT_EQ(game_.turnCounter, 7);
  EXPECT_EQ(GetLoadedTurn().alliance, 1);
  EXPECT_EQ(GetLoadedTurn().remainingSeconds, 45);
  EXPECT_FLOAT_EQ(ReadRealClock(), 12.5f);
  EXPECT_FLOAT_EQ(ReadGameClock(), 50.0f);
  EXPECT_FLOAT_EQ(GetFrameState().GetGameSpeed(), 0.0f);
  EXPECT_FLOAT_EQ(GetEditorState().halfDay, GetEnvironmentLight().dayLength / 2.0f);
  EXPECT_NE(Logged().find("LoadEngineAndGameData: save\\slot\\game_data.def\nLoadEngineAndGameData: Done\n\n"),
            std::string::npos);
}

// A mission started afresh keeps its own turn, turn start, weather start and statistics.
TEST_F(GameDataTest, AFreshStartTakesOnlyTheResourcesClocksAndWeather) {
  ASSERT_EQ(SaveEngineAndGameData("save\\work", false), 0);
  game_.Player(0)->Reset();
  game_.turnCounter = 0;
  game_.scheduleStartTime = 0.0f;
  Schedule(3);
  FreshStartFlag() = 1;
  EXPECT_EQ(LoadEngineAndGameData("data\\scenarios\\m\\m"), 0);
  EXPECT_FLOAT_EQ(game_.Player(0)->stocks[kResourceWater], 6.0f);
  EXPECT_FLOAT_EQ(game_.Player(0)->productionRates[kResourceWater], 0.0f);
  EXPECT_EQ(game_.turnCounter, 0);
  EXPECT_FLOAT_EQ(game_.scheduleStartTime, 0.0f);
  EXPECT_EQ(GetLoadedTurn().alliance, 0);
  EXPECT_EQ(GetLoadedTurn().remainingSeconds, 4);
  EXPECT_EQ(game_.scheduleCount, 2u);
  EXPECT_FLOAT_EQ(ReadRealClock(), 12.5f);
}

TEST_F(GameDataTest, SaveWorkIsReadBeforeTheStateFolderAndAMissingFileLeavesTheDefaults) {
  datakit::GameDataFile work;
  work.turn = 3;
  datakit::GameDataFile state;
  state.turn = 9;
  Write("save\\work\\game_data.def", datakit::GameDataFileText(work));
  Write("save\\slot\\game_data.def", datakit::GameDataFileText(state));
  LoadEngineAndGameData("save\\slot");
  EXPECT_EQ(game_.turnCounter, 3);
  std::remove((log_.dir().path() + "/save/work/game_data.def").c_str());
  LoadEngineAndGameData("save\\slot");
  EXPECT_EQ(game_.turnCounter, 9);

  GetFrameState().StartRealClock(99.0f);
  game_.turnCounter = 5;
  LoadEngineAndGameData("save\\none");
  EXPECT_EQ(game_.turnCounter, 5);
  EXPECT_FLOAT_EQ(ReadRealClock(), 0.0f);
  EXPECT_FLOAT_EQ(GetFrameState().GetGameSpeed(), 0.0f);
}

TEST_F(GameDataTest, WeatherIndicesBeyondTheScheduleAndUnknownTypesAreIgnored) {
  datakit::GameDataFile data;
  data.weather = {{0xffffffffu, 1, 1, 1, 0, 0, 0, 0, 0},
                  {3, 1, 1, 1, 0, 0, 0, 0, 0},
                  {1, 2, 2, 2, 9, 0, 0, 0, 0},
                  {2, 5, 0.5f, 9, 2, 720, 0, 0, 0}};
  data.allianceTurn = {{2, 30}};
  Write("save\\work\\game_data.def", datakit::GameDataFileText(data));
  Schedule(3);
  LoadEngineAndGameData("save\\work");
  EXPECT_EQ(game_.scheduleCount, 3u);
  EXPECT_EQ(game_.weatherSchedule[1].type, kWeatherUnfilled);
  EXPECT_EQ(game_.weatherSchedule[2].type, kWeatherRainy);
  EXPECT_FLOAT_EQ(game_.weatherSchedule[2].startTime, 720.0f);
  EXPECT_EQ(GetLoadedTurn().alliance, 0);
  const std::string log = Logged();
  EXPECT_NE(log.find("LoadEngineAndGameData: weather_data 4294967295 ignored (schedule of 3)\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("LoadEngineAndGameData: weather_data 3 ignored"), std::string::npos);
  EXPECT_NE(log.find("LoadEngineAndGameData: weather_data 1 ignored (weather type 9"), std::string::npos);
  EXPECT_NE(log.find("LoadEngineAndGameData: alliance_turn of alliance 2 ignored\n"), std::string::npos);
}

// Every player that takes part keeps its stocks in a saved game: the computer players' (which
// the map would give again), and the local player's when erased infrastructure leaves
// resources_cur out. A carry-over save leaves them out and a new mission starts from its own.
TEST_F(GameDataTest, EveryPlayersStocksComeBackWithASavedGameOnly) {
  game_.Player(0)->control = kPlayerHuman;
  game_.Player(0)->missionFlags = kPlayerEraseInfrastructure;
  game_.Player(3)->control = kPlayerComputer;
  for (int r = 0; r < kResourceCount; ++r) game_.Player(3)->stocks[r] = 100.25f + float(r);
  game_.Player(5)->stocks[0] = 9.0f;  // passive: nothing of it is saved
  const std::string text = Saved(false);
  EXPECT_EQ(text.find("resources_cur"), std::string::npos);
  EXPECT_NE(text.find("\tresources_stats 0.000000 0.500000 1.000000 1.500000 2.000000 2.500000;\n"
                      "\tplayer_resources 0x0 1.000000 2.000000 3.000000 4.000000 5.000000 6.000000;\n"
                      "\tplayer_resources 0x3 100.250000 101.250000 102.250000 103.250000 104.250000 105.250000;\n"
                      "\tweather_data 0x0 "),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("player_resources 0x5"), std::string::npos);
  EXPECT_EQ(Saved(true).find("player_resources"), std::string::npos);

  Saved(false);
  struct Case {
    bool fresh;
    float local;     // the local player's water after the load
    float computer;  // player 3's water
  };
  for (const Case c : {Case{false, 6.0f, 105.25f}, Case{true, 0.0f, 0.0f}}) {
    for (int p : {0, 3}) std::fill(std::begin(game_.Player(p)->stocks), std::end(game_.Player(p)->stocks), 0.0f);
    FreshStartFlag() = c.fresh ? 1 : 0;
    LoadEngineAndGameData("save\\work");
    EXPECT_FLOAT_EQ(game_.Player(0)->stocks[kResourceWater], c.local) << c.fresh;
    EXPECT_FLOAT_EQ(game_.Player(3)->stocks[kResourceWater], c.computer) << c.fresh;
    EXPECT_FLOAT_EQ(game_.Player(3)->stocks[kResourceIron], c.fresh ? 0.0f : 100.25f) << c.fresh;
  }
  FreshStartFlag() = 0;

  // A line naming no player, or with a value that is no number, changes nothing.
  Write("save\\work\\game_data.def",
        "resource {\n\tplayer_resources 0xd 1.0 1.0 1.0 1.0 1.0 1.0;\n"
        "\tplayer_resources 0x3 1.0 1.0 1.0 1.0 0x7fc00000 1.0;\n}\n");
  game_.Player(3)->stocks[kResourceIron] = 7.0f;
  LoadEngineAndGameData("save\\work");
  EXPECT_FLOAT_EQ(game_.Player(3)->stocks[kResourceIron], 7.0f);
  const std::string log = Logged();
  EXPECT_NE(log.find("LoadEngineAndGameData: player_resources of player 13 ignored\n"), std::string::npos) << log;
  EXPECT_NE(log.find("LoadEngineAndGameData: player_resources of player 3 ignored\n"), std::string::npos) << log;
}

TEST_F(GameDataTest, AFileThatDoesNotReadIsLogged) {
  Write("save\\work\\game_data.def", "resource { turn 0x5; ");
  game_.turnCounter = 2;
  LoadEngineAndGameData("save\\work");
  EXPECT_EQ(game_.turnCounter, 2);
  EXPECT_NE(Logged().find("LoadEngineAndGameData: Parser exited with lexical error: "), std::string::npos);
}

}  // namespace
}  // namespace kvz
