// The game server's part of the rules of play in a single-player game: the end and start of a
// turn, the weather schedule filled at mission start and refilled as records pass, the active
// players and the statistics records.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "game/frame_state.h"
#include "game/rules_fixture.h"
#include "game/weather.h"
#include "mission/game_data_file.h"
#include "net/fake_driver.h"
#include "net/game_messages.h"
#include "net/game_server.h"

namespace kvz::test {
namespace {

class GameServerTurnTest : public RulesTest {
 protected:
  GameServerTurnTest() {
    ui_.bottomBar = false;  // only the alliance with the turn matters here
    GetGameState().localPlayer = 0;
  }
  GameServer& server_ = GetGameServer();
  GameStateStruct& game_ = GetGameState();
};

TEST_F(GameServerTurnTest, TheHumansEndPassesAtOnceTheComputersOnlyWhenAllOfThemEnded) {
  Player(0, kPlayerHuman, 0);
  Player(1, kPlayerComputer, 1);
  Player(2, kPlayerComputer, 1);
  Player(3, kPlayerComputer, 0);
  game_.allianceWithTurn = 0;
  server_.EndTurn(false, 3);  // an ally of the human during his turn: nothing
  EXPECT_EQ(game_.allianceWithTurn, 0);
  server_.EndTurn(false, -1);
  EXPECT_EQ(game_.allianceWithTurn, 1);
  EXPECT_EQ(server_.otherAlliancePlayers, 2);
  server_.EndTurn(false, 1);
  EXPECT_EQ(game_.allianceWithTurn, 1);
  server_.EndTurn(false, 2);
  EXPECT_EQ(game_.allianceWithTurn, 0);
  EXPECT_EQ(server_.endedTurnCount, 0);
  server_.EndTurn(false, 0);  // the human by number
  EXPECT_EQ(game_.allianceWithTurn, 1);
  server_.EndTurn(true, 1);  // the turn clock ran out
  EXPECT_EQ(game_.allianceWithTurn, 0);
}

// Empty slots and defeated players never end a turn, so they are not waited for; this holds
// when the human plays in alliance 1, where the empty slots sit in the other alliance.
TEST_F(GameServerTurnTest, EmptySlotsAndDefeatedPlayersAreNotWaitedFor) {
  Player(0, kPlayerHuman, 1);
  Player(1, kPlayerComputer, 0);
  Player(2, kPlayerComputer, 0);
  game_.allianceWithTurn = 1;
  server_.StartTurn(1, true);
  EXPECT_EQ(game_.allianceWithTurn, 0);
  EXPECT_EQ(server_.otherAlliancePlayers, 2);
  game_.Player(2)->lost = true;
  server_.StartTurn(1, true);
  EXPECT_EQ(server_.otherAlliancePlayers, 1);
  server_.EndTurn(false, 1);
  EXPECT_EQ(game_.allianceWithTurn, 1);
}

TEST_F(GameServerTurnTest, StartTurnGivesTheNextAllianceItsTurnTimeAndLogsIt) {
  ui_.bottomBar = true;
  Player(0, kPlayerHuman, 0).SetTurnTimeLimit(90, 600);
  Player(1, kPlayerComputer, 1).SetTurnTimeLimit(45, 600);
  server_.ownTurnDone = true;
  server_.StartTurn(1, true);
  EXPECT_FALSE(server_.ownTurnDone);
  EXPECT_EQ(game_.allianceWithTurn, 0);
  EXPECT_TRUE(Called("timer start 90"));
  server_.StartTurn(0, false);
  EXPECT_TRUE(Called("timer start 45"));
  server_.StartTurn(7, false);  // no such alliance
  EXPECT_EQ(game_.allianceWithTurn, 1);
  const std::string log = log_.Read("net.log");
  EXPECT_NE(log.find("\nStart new turn with alliance 0 for 90"), std::string::npos);
  EXPECT_NE(log.find("\nStart new turn with alliance 1 for 45"), std::string::npos);
}

TEST_F(GameServerTurnTest, APausedGameEndsNoTurnUnlessAMessageIsHandled) {
  Player(0, kPlayerHuman, 0);
  server_.paused = true;
  server_.EndTurn(true, -1);
  EXPECT_EQ(game_.allianceWithTurn, 0);
  server_.idle = false;
  server_.EndTurn(true, -1);
  EXPECT_EQ(game_.allianceWithTurn, 1);
}

class GameServerWeatherTest : public RulesTest {
 protected:
  // A schedule of four records a period of 100 apart; the rows make every type certain:
  // cloudy (and unfilled) -> snowy -> rainy -> sunny -> cloudy, each type at one temperature.
  GameServerWeatherTest() {
    WeatherParams& p = game_.weatherParams;
    for (auto& row : p.nextTypeProbability) std::fill(std::begin(row), std::end(row), 0.0f);
    p.nextTypeProbability[kWeatherCloudy][kWeatherSnowy] = 1.0f;
    p.nextTypeProbability[kWeatherSnowy][kWeatherRainy] = 1.0f;
    p.nextTypeProbability[kWeatherRainy][kWeatherSunny] = 1.0f;
    p.nextTypeProbability[kWeatherSunny][kWeatherCloudy] = 1.0f;
    for (int t = 0; t < 4; ++t) {
      p.temperature[t] = {10.0f * static_cast<float>(t), 10.0f * static_cast<float>(t)};
      p.windStrength[t] = {2.0f, 2.0f};
      p.windDirectionStep[t] = {0.0f, 0.0f};
    }
    p.period = 100.0f;
    game_.scheduleCapacity = 4;
    game_.weatherSchedule.assign(4, WeatherScheduleEntry{});
    game_.weatherForecast.assign(4, WeatherScheduleEntry{});
  }
  static std::string Record(float temperature, float time, int type) {
    char text[256];
    std::snprintf(text, sizeof text, "\n\n\tTemperature %f\n\tTime %f\n\tType %d\n\tWind direction %f\n\tWind strength  %f",
                  temperature, time, type, 0.0, 2.0);
    return text;
  }
  GameServer& server_ = GetGameServer();
  GameStateStruct& game_ = GetGameState();
};

// The first record drawn into the empty schedule is the weather in force from now on; the
// others follow a period apart.
TEST_F(GameServerWeatherTest, InitWeatherFillsTheScheduleFromNowAfterTypeFiveAndLogsEveryRecord) {
  clock_.SetGameTime(50.0f);
  EXPECT_EQ(server_.InitWeather(), 4);
  const int types[4] = {kWeatherSnowy, kWeatherRainy, kWeatherSunny, kWeatherCloudy};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(game_.weatherSchedule[i].type, types[i]) << i;
    EXPECT_FLOAT_EQ(game_.weatherSchedule[i].startTime, 50.0f + 100.0f * static_cast<float>(i)) << i;
    EXPECT_NE(game_.weatherForecast[i].type, kWeatherUnfilled) << i;
  }
  EXPECT_FLOAT_EQ(game_.scheduleStartTime, 50.0f);
  std::string expected = "\n\tWeathers: (count is 4)\n\n";
  for (int i = 0; i < 4; ++i) expected += Record(10.0f * static_cast<float>(types[i]), 50.0f + 100.0f * i, types[i]);
  EXPECT_EQ(log_.Read("net.log").find(expected) != std::string::npos, true) << expected;
}

// A loaded game's schedule keeps the start its game_data.def gave back, also where records are
// drawn to fill it: the record in force began then, not at the load. A new mission's schedule
// drawn from empty starts at the mission start.
TEST_F(GameServerWeatherTest, ALoadedScheduleKeepsItsStartTime) {
  struct Case {
    bool loaded;
    uint32_t count;
    float start;
  };
  for (const Case c : {Case{true, 4, 20.0f}, Case{true, 2, 20.0f}, Case{false, 0, 50.0f}}) {
    SCOPED_TRACE(testing::Message() << c.loaded << " " << c.count);
    game_.scheduleCount = c.count;
    game_.scheduleStartTime = 20.0f;
    GetLoadedTurn() = LoadedTurn{};
    GetLoadedTurn().weatherStartLoaded = c.loaded;
    clock_.SetGameTime(50.0f);
    server_.InitWeather();
    EXPECT_FLOAT_EQ(game_.scheduleStartTime, c.start);
  }
  GetLoadedTurn() = LoadedTurn{};
}

// The first record stays in force, also once its own start has passed, until the game passes
// the second record's start.
TEST_F(GameServerWeatherTest, PassingTheSecondRecordDropsTheFirstAndAppendsOneNewRecord) {
  clock_.SetGameTime(50.0f);
  server_.InitWeather();
  for (float t : {50.5f, 100.0f, 150.0f}) {  // the second record is reached at 150, not passed
    clock_.SetGameTime(t);
    server_.GenerateWeather();
    EXPECT_EQ(game_.weatherSchedule[0].type, kWeatherSnowy) << t;
  }
  clock_.SetGameTime(150.5f);
  server_.GenerateWeather();
  EXPECT_EQ(game_.scheduleCount, 4u);
  EXPECT_EQ(game_.weatherSchedule[0].type, kWeatherRainy);
  EXPECT_FLOAT_EQ(game_.weatherSchedule[0].startTime, 150.0f);
  EXPECT_EQ(game_.weatherSchedule[3].type, kWeatherSnowy);
  EXPECT_FLOAT_EQ(game_.weatherSchedule[3].startTime, 450.0f);
  EXPECT_FLOAT_EQ(game_.scheduleStartTime, 150.5f);
  // The frame then blends from the new first record: within 1 until the next drop.
  for (float t : {200.0f, 249.5f, 250.0f}) {
    clock_.SetGameTime(t);
    game_.weather_frame();
    EXPECT_LE((t - game_.scheduleStartTime) / 100.0f, 1.0f);
  }
  const std::string log = log_.Read("net.log");
  EXPECT_NE(log.find("GameServer::GenerWeatherFrame: generated weather, time = 450.0\n"), std::string::npos);
  EXPECT_EQ(log.find("sync lost"), std::string::npos);
}

// A loaded game's schedule comes back whole with its start time: the weather goes on blending
// from where it was saved, instead of back from its first record.
TEST_F(GameServerWeatherTest, AFullScheduleKeepsItsStartTimeAndItsBlend) {
  clock_.SetGameTime(50.0f);
  server_.InitWeather();
  clock_.SetGameTime(120.0f);  // saved and loaded again at 120
  EXPECT_EQ(server_.InitWeather(), 4);
  EXPECT_FLOAT_EQ(game_.scheduleStartTime, 50.0f);
  game_.weather_frame();
  EXPECT_FLOAT_EQ(game_.temperature, 30.0f + (20.0f - 30.0f) * 0.7f);  // snowy towards rainy
}

TEST_F(GameServerWeatherTest, AScheduledRecordIsFollowedByGeneratedOnes) {
  game_.weatherSchedule[0] = {3.0f, 0.0f, -4.0f, kWeatherSunny, 20.0f, {}};
  game_.scheduleCount = 1;
  clock_.SetGameTime(20.0f);
  server_.InitWeather();
  EXPECT_EQ(game_.weatherSchedule[0].type, kWeatherSunny);
  EXPECT_EQ(game_.weatherSchedule[1].type, kWeatherCloudy);
  EXPECT_FLOAT_EQ(game_.weatherSchedule[1].startTime, 120.0f);
}

TEST_F(GameServerWeatherTest, ANetworkClientGeneratesNothingAndItsRefillOnlyDropsTheFirstRecord) {
  struct Client final : INetDriver {
    bool IsServer() const override { return false; }
    int GetOwnPlayer() const override { return 1; }
    int LastReceivedDestination() const override { return -1; }
  } client;
  server_.SetDriver(&client);
  NetworkGameFlag() = 1;
  clock_.SetGameTime(10.0f);
  EXPECT_EQ(server_.InitWeather(), 0);
  for (uint32_t i = 0; i < 4; ++i) game_.weatherSchedule[i].startTime = 100.0f * static_cast<float>(i + 1);
  game_.scheduleCount = 4;
  clock_.SetGameTime(100.5f);
  server_.GenerateWeather();  // the server's record will come
  EXPECT_EQ(game_.scheduleCount, 4u);
  server_.GenerWeatherFrame();
  EXPECT_EQ(game_.scheduleCount, 3u);
  EXPECT_FLOAT_EQ(game_.weatherSchedule[0].startTime, 200.0f);
  NetworkGameFlag() = 0;
  server_.SetDriver(nullptr);
}

// The server sends its four records at the start and the new last one per refill; a client
// keeps the same schedule from them alone (each computer rolls its own forecast of it).
TEST_F(GameServerWeatherTest, TheServersRecordsMakeTheClientsSchedule) {
  FakeDriver driver;
  driver.server = true;
  server_.SetDriver(&driver);
  NetworkGameFlag() = 1;
  clock_.SetGameTime(50.0f);
  server_.InitWeather();
  ASSERT_EQ(driver.sent.size(), 4u);
  for (uint8_t i = 0; i < 4; ++i) {
    EXPECT_EQ(driver.sent[i].bytes[24], i);
    EXPECT_EQ(driver.sent[i].destination, 1000);
  }
  clock_.SetGameTime(150.5f);
  server_.GenerateWeather();
  ASSERT_EQ(driver.sent.size(), 5u);
  EXPECT_EQ(driver.sent[4].bytes[24], 3);
  const std::vector<WeatherScheduleEntry> serverSchedule = game_.weatherSchedule;

  // The client: an empty schedule that the messages fill and the refill moves down once.
  driver.server = false;
  driver.own = 1;
  game_.weatherSchedule.assign(4, WeatherScheduleEntry{});
  game_.weatherForecast.assign(4, WeatherScheduleEntry{});
  game_.scheduleCount = 0;
  clock_.SetGameTime(50.0f);
  EXPECT_EQ(server_.InitWeather(), 0);
  for (size_t i = 0; i < 4; ++i) driver.Put(driver.sent[i].bytes, 0);
  server_.Update();
  EXPECT_EQ(game_.scheduleCount, 4u);
  EXPECT_FLOAT_EQ(game_.weatherSchedule[3].startTime, 350.0f);
  clock_.SetGameTime(150.5f);
  server_.GenerateWeather();
  driver.Put(driver.sent[4].bytes, 0);
  server_.Update();
  ASSERT_EQ(game_.scheduleCount, 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(game_.weatherSchedule[i].type, serverSchedule[i].type) << i;
    EXPECT_FLOAT_EQ(game_.weatherSchedule[i].startTime, serverSchedule[i].startTime) << i;
    EXPECT_NE(game_.weatherForecast[i].type, kWeatherUnfilled) << i;  // rolled here
  }
  // An index beyond the count extends the schedule.
  game_.scheduleCount = 1;
  driver.Put(driver.sent[2].bytes, 0);
  server_.Update();
  EXPECT_EQ(game_.scheduleCount, 3u);
  NetworkGameFlag() = 0;
  server_.SetDriver(nullptr);
}

TEST_F(GameServerWeatherTest, AnEmptyScheduleIsLeftAlone) {
  game_.scheduleCapacity = 0;
  game_.weatherSchedule.clear();
  game_.weatherForecast.clear();
  EXPECT_EQ(server_.InitWeather(), 0);
  server_.GenerWeatherFrame();
  server_.GenerateWeather();
  EXPECT_EQ(game_.scheduleCount, 0u);
}

class GameServerStatisticsTest : public RulesTest {
 protected:
  GameServer& server_ = GetGameServer();
};

TEST_F(GameServerStatisticsTest, TheRecordsCountUnitsByTypeAndBuildingsOfPlayersBelowEight) {
  UnitTemplate* ship = EntityWorld::Template("ship", "UnitNashorn", kCategoryUnit);
  ship->unitType = 3;
  EntityWorld::Template("mine", "BIronOreMine", kCategoryBuilding);
  EntityWorld::Template("tube", "BTubeCenter", kCategoryBuilding);
  Entity* a = EntityWorld::Spawn("ship", 1);
  Entity* mine = EntityWorld::Spawn("mine", 1);
  Entity* tube = EntityWorld::Spawn("tube", 1);
  Entity* neutral = EntityWorld::Spawn("ship", 10);
  // Creation counts by itself; from here on only what follows counts.
  EXPECT_EQ(server_.GetPlayerStatistics(1)->unitsCreated[3], 1);
  server_.ResetStatistics();
  server_.RecordUnitStatistic(a, true);
  server_.RecordUnitStatistic(a, true);
  server_.RecordUnitStatistic(a, false);
  server_.RecordUnitStatistic(mine, false);
  server_.RecordUnitStatistic(tube, true);
  server_.RecordUnitStatistic(neutral, true);
  server_.RecordUnitStatistic(nullptr, true);
  const PlayerStatistics* record = server_.GetPlayerStatistics(1);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->unitsCreated[3], 2);
  EXPECT_EQ(record->unitsDestroyed[3], 1);
  EXPECT_EQ(record->buildingsDestroyed, 1);
  EXPECT_EQ(record->buildingsCreated, 0);
  // Single player keeps the records of players 0 and 1 only.
  EXPECT_EQ(server_.GetPlayerStatistics(2), nullptr);
  EXPECT_EQ(server_.GetPlayerStatistics(-1), nullptr);
  const float values[6] = {1.9f, -2.9f, 3.5f, 4.0f, 5.0f, 1.0e20f};
  server_.SetPlayerStatistics(0, values);
  server_.SetPlayerStatistics(9, values);  // no record: nothing
  const int32_t expected[6] = {1, 3, 4, -2, 5, 2147483647};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(server_.GetPlayerStatistics(0)->economy[i], expected[i]) << i;
}

// The server sends its own player's and its computer players' values with their mines; a
// receiver keeps the values in the player's record and the mines in the sender's table.
TEST_F(GameServerStatisticsTest, TheStatisticsOfTheOwnedPlayersGoToAllWithTheirMines) {
  EntityWorld::Template("mine", "BIronOreMine", kCategoryBuilding);
  EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
  Entity* mine = EntityWorld::Spawn("mine", 0);
  EntityWorld::Spawn("tank", 0);
  EntityWorld::Spawn("mine", 3);  // a human player's: his own computer sends it
  FakeDriver driver;
  driver.server = true;
  driver.players = 4;
  server_.SetDriver(&driver);
  NetworkGameFlag() = 1;
  server_.computerPlayers[0] = 2;
  server_.netPlayerSlots[0].present = 1;
  const float values[6] = {1.9f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f};
  server_.SetPlayerStatistics(0, values);
  server_.SendStatistics();
  ASSERT_EQ(driver.sent.size(), 2u);
  StatisticsMessage own, computer;
  std::string why;
  ASSERT_TRUE(ReadStatistics(driver.sent[0].bytes.data(), driver.sent[0].bytes.size(), own, why)) << why;
  ASSERT_TRUE(ReadStatistics(driver.sent[1].bytes.data(), driver.sent[1].bytes.size(), computer, why)) << why;
  EXPECT_EQ(driver.sent[0].destination, 1000);
  EXPECT_EQ(own.player, 0);
  EXPECT_EQ(driver.sent[0].bytes.size(), 88u + 12u);
  ASSERT_EQ(own.mines.size(), 1u);
  EXPECT_EQ(own.mines[0].id, mine->Id());
  ASSERT_NE(server_.GetPlayerStatistics(0), nullptr);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(own.values[i], server_.GetPlayerStatistics(0)->economy[i]) << i;
  EXPECT_EQ(computer.player, 2);
  EXPECT_EQ(driver.sent[1].bytes.size(), 88u);  // no mines

  // A client keeps what the server sent; a record of another human player is refused.
  driver.server = false;
  driver.own = 1;
  own.values[3] = -7;
  driver.Put(WriteStatistics(own), 0);
  StatisticsMessage foreign = own;
  foreign.player = 3;
  driver.Put(WriteStatistics(foreign), 0);
  server_.Update();
  EXPECT_EQ(server_.GetPlayerStatistics(0)->economy[3], -7);
  EXPECT_EQ(server_.MineTable(0)[0].id, mine->Id());
  EXPECT_EQ(server_.MineTable(0)[1].id, kNoEntity);
  server_.netPlayerSlots[3].present = 1;
  EXPECT_EQ(server_.GetPlayerStatistics(3)->economy[3], 0);
  ResetGameServer();
}

TEST_F(GameServerStatisticsTest, TheActivePlayersAreTheSlotsInUseOrThePresentSlotsOfANetworkGame) {
  Player(0, kPlayerHuman, 0);
  Player(4, kPlayerComputer, 1);
  Player(10, kPlayerComputer, 0);
  int32_t out[kPlayerCount] = {};
  ASSERT_EQ(server_.GetActivePlayers(out), 3);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 4);
  EXPECT_EQ(out[2], 10);
  NetworkGameFlag() = 1;
  server_.netPlayerSlots[2].present = 1;
  server_.netPlayerSlots[5].present = 1;
  server_.netPlayerSlots[5].lost = 1;
  ASSERT_EQ(server_.GetActivePlayers(out), 1);
  EXPECT_EQ(out[0], 2);
  EXPECT_NE(server_.GetPlayerStatistics(2), nullptr);
  EXPECT_EQ(server_.GetPlayerStatistics(1), nullptr);
  NetworkGameFlag() = 0;
}

}  // namespace
}  // namespace kvz::test
