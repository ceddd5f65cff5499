// The weather state: weather.def with its failures and unusable periods, the next-type
// thresholds, forecasts, generated records, and the weather frame's blend, precipitation, day and
// night and its guards. The world grid's part (snow and waves) is in tests/world.
#include "game/weather.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "datakit/weather_writer.h"
#include "entities/entity_world.h"
#include "game/game_state.h"
#include "net/game_server.h"
#include "render/env_light.h"
#include "support/fake_game_clock.h"
#include "support/log_capture.h"

namespace kvz {
namespace {

using datakit::WeatherDef;

class WeatherTest : public ::testing::Test {
 protected:
  WeatherTest() { ResetEnvironmentLight(); }
  ~WeatherTest() override { ResetEnvironmentLight(); }

  // Writes the file into the test's working folder and returns its name.
  std::string Write(const std::string& text, const char* name = "weather.def") {
    log_.dir().Write(name, text);
    return name;
  }
  std::string Write(const WeatherDef& def) { return Write(datakit::WeatherDefText(def)); }

  // A schedule of two records set by hand, with params of a period and change time.
  void TwoRecords(int32_t type0, float start0, int32_t type1, float start1) {
    GameStateStruct& game = GetGameState();
    game.weatherParams.period = 360.0f;
    game.weatherParams.changeTime = 120.0f;
    game.scheduleCapacity = 2;
    game.weatherSchedule.assign(2, WeatherScheduleEntry{});
    game.weatherForecast.assign(2, WeatherScheduleEntry{});
    game.weatherSchedule[0] = {2.0f, 1.0f, 10.0f, type0, start0, {}};
    game.weatherSchedule[1] = {6.0f, 3.0f, 20.0f, type1, start1, {}};
    game.scheduleCount = 2;
    game.scheduleStartTime = 0.0f;
  }

  test::LogCapture log_;
  test::EntityWorld world_;
  test::FakeGameClock clock_;
  GameStateStruct& game_ = GetGameState();
};

TEST_F(WeatherTest, ParamsAreZeroedThenSetByTheFileAndTheArraysSizedByThePeriod) {
  WeatherDef def;
  def.changeTime.reset();
  def.prob = {{"RAINY", {0.1f, 0.2f, 0.3f, 0.4f}}};
  def.temper = {{"snowy", -9.0f, -2.0f}};
  def.wind = {{"cloudy", 1.0f, 2.0f, 0.25f, 0.5f}};
  ASSERT_EQ(game_.LoadWeatherParams(Write(def).c_str()), 0);
  const WeatherParams& p = game_.weatherParams;
  EXPECT_FLOAT_EQ(p.period, 360.0f);
  EXPECT_EQ(game_.scheduleCapacity, 5u);  // 1500 / 360 + 1
  EXPECT_EQ(game_.weatherSchedule.size(), 5u);
  EXPECT_EQ(game_.weatherForecast.size(), 5u);
  EXPECT_EQ(game_.weatherSchedule[4].type, kWeatherUnfilled);
  EXPECT_FLOAT_EQ(game_.weatherSchedule[4].startTime, -1.0f);
  EXPECT_FLOAT_EQ(p.changeTime, 0.0f);
  EXPECT_FLOAT_EQ(p.nextTypeProbability[kWeatherRainy][3], 0.4f);
  EXPECT_FLOAT_EQ(p.nextTypeProbability[kWeatherSunny][0], 0.0f);  // the default 0.5 is gone
  EXPECT_FLOAT_EQ(p.temperature[kWeatherSnowy].min, -9.0f);
  EXPECT_FLOAT_EQ(p.temperature[kWeatherSunny].max, 0.0f);
  EXPECT_FLOAT_EQ(p.windDirectionStep[kWeatherCloudy].max, 0.5f);

  // A second file keeps the arrays of the first.
  def.time = 60.0f;
  ASSERT_EQ(game_.LoadWeatherParams(Write(def).c_str()), 0);
  EXPECT_FLOAT_EQ(game_.weatherParams.period, 60.0f);
  EXPECT_EQ(game_.scheduleCapacity, 5u);
}

TEST_F(WeatherTest, AFileThatCannotBeUsedLeavesTheParamsAsTheyWere) {
  const struct {
    const char* text;
    int result;
  } cases[] = {
      {nullptr, -1},                                                  // no file
      {"weather { time 360 }", -2},                                   // no semicolon
      {"weather { time; }", -2},                                      // a number missing
      {"weather { time 360; } weather { time 60; }", -3},             // two blocks
  };
  for (const auto& c : cases) {
    ResetGameState();
    const std::string path = c.text ? Write(c.text, "bad.def") : "missing.def";
    EXPECT_EQ(game_.LoadWeatherParams(path.c_str()), c.result) << path;
    EXPECT_EQ(game_.LoadWeatherSchedule(path.c_str()), c.result) << path;
    EXPECT_FLOAT_EQ(game_.weatherParams.period, 360.0f);
    EXPECT_FLOAT_EQ(game_.weatherParams.nextTypeProbability[0][0], 0.5f);
    EXPECT_EQ(game_.scheduleCapacity, 0u);
  }
}

// A period that is missing, 0 or negative keeps six minutes; the capacity never drops below the
// two records the frame blends, nor grows past that of a one-second period.
TEST_F(WeatherTest, UnusablePeriodsKeepSixMinutesAndTheCapacityStaysWithinItsBounds) {
  const struct {
    std::optional<float> time;
    float period;
    uint32_t capacity;
    bool logged;
  } cases[] = {
      {std::nullopt, 360.0f, 5, true}, {0.0f, 360.0f, 5, true},         {-30.0f, 360.0f, 5, true},
      {2000.0f, 2000.0f, 2, false},    {1500.0f, 1500.0f, 2, false},     {0.001f, 0.001f, 1501, false},
      {100.0f, 100.0f, 16, false},
  };
  for (const auto& c : cases) {
    ResetGameState();
    WeatherDef def;
    def.time = c.time;
    ASSERT_EQ(game_.LoadWeatherParams(Write(def).c_str()), 0);
    EXPECT_FLOAT_EQ(game_.weatherParams.period, c.period);
    EXPECT_EQ(game_.scheduleCapacity, c.capacity);
  }
  const std::string log = log_.Read("log.log");
  size_t lines = 0;
  for (size_t at = log.find("no positive \"time\""); at != std::string::npos; at = log.find("no positive", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 3u);
}

TEST_F(WeatherTest, TheScheduleTakesTheRecordsAfterEachOtherUpToTheCapacity) {
  WeatherDef def;
  def.time = 500.0f;  // capacity 4
  def.records = {{"snowy", -5.0f, 3.0f, 1.0f, 99.0f},
                 {"Cloudy", 10.0f, 8.0f, 2.0f, 200.0f},
                 {"fog", 12.0f, 1.0f, 0.5f, 50.0f},
                 {"rainy", 9.0f, 4.0f, 0.1f, 25.0f},
                 {"rainy", 8.0f, 4.0f, 0.1f, 25.0f}};
  const std::string path = Write(def);
  clock_.SetGameTime(30.0f);
  game_.scheduleStartTime = 999.0f;  // left from another mission
  ASSERT_EQ(game_.LoadWeatherParams(path.c_str()), 0);
  ASSERT_EQ(game_.LoadWeatherSchedule(path.c_str()), 0);
  ASSERT_EQ(game_.scheduleCount, 4u);
  EXPECT_FLOAT_EQ(game_.scheduleStartTime, 30.0f);  // the schedule begins with its first record
  const struct {
    int32_t type;
    float start;
    float temperature;
  } expected[] = {{kWeatherSnowy, 30.0f, -5.0f}, {kWeatherCloudy, 230.0f, 10.0f}, {kWeatherSunny, 280.0f, 12.0f},
                  {kWeatherRainy, 305.0f, 9.0f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(game_.weatherSchedule[i].type, expected[i].type) << i;
    EXPECT_FLOAT_EQ(game_.weatherSchedule[i].startTime, expected[i].start) << i;
    EXPECT_FLOAT_EQ(game_.weatherSchedule[i].temperature, expected[i].temperature) << i;
    EXPECT_NE(game_.weatherForecast[i].type, kWeatherUnfilled) << i;  // rolled
  }
  // A restored schedule is kept, with its start time.
  game_.weatherSchedule[0].temperature = 1.5f;
  game_.scheduleStartTime = 12.0f;
  ASSERT_EQ(game_.LoadWeatherSchedule(path.c_str()), 0);
  EXPECT_FLOAT_EQ(game_.weatherSchedule[0].temperature, 1.5f);
  EXPECT_FLOAT_EQ(game_.scheduleStartTime, 12.0f);
}

TEST(WeatherTypeTest, NamesAndNextTypeThresholds) {
  EXPECT_EQ(WeatherTypeFromName("SNOWY"), kWeatherSnowy);
  EXPECT_EQ(WeatherTypeFromName("Rainy"), kWeatherRainy);
  EXPECT_EQ(WeatherTypeFromName("cloud"), kWeatherSunny);
  const struct {
    int32_t type;
    float a;
    int32_t next;
  } cases[] = {
      {kWeatherSunny, 0.71f, kWeatherSunny},   {kWeatherSunny, 0.7f, kWeatherCloudy},
      {kWeatherCloudy, 0.86f, kWeatherCloudy}, {kWeatherCloudy, 0.85f, kWeatherRainy},
      {kWeatherCloudy, 0.61f, kWeatherRainy},  {kWeatherCloudy, 0.6f, kWeatherSnowy},
      {kWeatherCloudy, 0.3f, kWeatherSnowy},   {kWeatherCloudy, 0.25f, kWeatherSunny},
      {kWeatherRainy, 0.33f, kWeatherCloudy},  {kWeatherRainy, 0.34f, kWeatherSnowy},
      {kWeatherRainy, 0.66f, kWeatherSnowy},   {kWeatherRainy, 0.67f, kWeatherRainy},
      {kWeatherSnowy, 0.2f, kWeatherCloudy},   {kWeatherSnowy, 0.5f, kWeatherRainy},
      {kWeatherSnowy, 0.9f, kWeatherSnowy},    {kWeatherUnfilled, 0.99f, kWeatherCloudy},
  };
  for (const auto& c : cases) EXPECT_EQ(WeatherTypeAfter(c.type, c.a), c.next) << c.type << " " << c.a;
  const float biases[] = {0.9f, 0.75f, 0.6f, 0.0f, 0.0f};
  for (int n = 0; n < 5; ++n) EXPECT_FLOAT_EQ(GetWeatherRollBias(n), biases[n]);
  EXPECT_EQ(PrecipitationMode(kWeatherCloudy), 4);
  EXPECT_EQ(PrecipitationMode(kWeatherSnowy), 5);
  EXPECT_EQ(PrecipitationMode(kWeatherSunny), 6);
  EXPECT_FLOAT_EQ(Lerp(0.25f, 4.0f, 8.0f), 5.0f);
}

TEST_F(WeatherTest, ForecastsOfASunnyRecordAtChanceNinetyPercentStaySunny) {
  TwoRecords(kWeatherSunny, 0.0f, kWeatherSunny, 360.0f);
  game_.weatherParams.temperature[kWeatherSunny] = {20.0f, 40.0f};
  game_.weatherParams.windStrength[kWeatherSunny] = {0.0f, 10.0f};
  for (int roll = 0; roll < 200; ++roll) {
    game_.RollWeather(0, 0.9f);
    const WeatherScheduleEntry& f = game_.weatherForecast[0];
    ASSERT_EQ(f.type, kWeatherSunny);
    // 0.1 x (20..40) + 0.9 x 10, and 0.1 x (0..10) + 0.9 x 2.
    EXPECT_GE(f.temperature, 11.0f - 1e-4f);
    EXPECT_LE(f.temperature, 13.0f + 1e-4f);
    EXPECT_GE(f.windStrength, 1.8f - 1e-4f);
    EXPECT_LE(f.windStrength, 2.8f + 1e-4f);
  }
  // Beyond the count nothing is rolled.
  game_.weatherForecast[1].type = kWeatherUnfilled;
  game_.scheduleCount = 1;
  game_.RollWeather(1, 0.0f);
  EXPECT_EQ(game_.weatherForecast[1].type, kWeatherUnfilled);
}

TEST_F(WeatherTest, GeneratedRecordsFollowTheProbabilitiesAndTurnTheWind) {
  WeatherParams zero;
  for (auto& row : zero.nextTypeProbability) std::fill(std::begin(row), std::end(row), 0.0f);
  zero.period = 100.0f;
  WeatherScheduleEntry out;
  for (int i = 0; i < 100; ++i) {
    GameStateStruct::GenerateWeatherRecord(out, zero, i % 4);
    ASSERT_EQ(out.type, kWeatherCloudy);
    EXPECT_FLOAT_EQ(out.startTime, 100.0f);
  }
  // A certain row: every record after sunny is snowy, with the snowy ranges.
  WeatherParams params;
  params.nextTypeProbability[kWeatherSunny][0] = 0.0f;
  params.nextTypeProbability[kWeatherSunny][1] = 0.0f;
  params.nextTypeProbability[kWeatherSunny][3] = 1.0f;
  params.temperature[kWeatherSnowy] = {-3.0f, -3.0f};
  params.windStrength[kWeatherSnowy] = {2.5f, 2.5f};
  params.windDirectionStep[kWeatherSnowy] = {1.0f, 1.0f};
  for (int i = 0; i < 50; ++i) {
    out.windDirection = 6.0f;
    GameStateStruct::GenerateWeatherRecord(out, params, kWeatherSunny);
    ASSERT_EQ(out.type, kWeatherSnowy);
    EXPECT_FLOAT_EQ(out.temperature, -3.0f);
    EXPECT_FLOAT_EQ(out.windStrength, 2.5f);
    // 6 + 1 wraps to 7 - 2 pi; 6 - 1 stays.
    EXPECT_TRUE(std::fabs(out.windDirection - 5.0f) < 1e-5f || std::fabs(out.windDirection - 0.7168145f) < 1e-5f)
        << out.windDirection;
  }
  // An unfilled previous record draws from the cloudy row; a direction far off comes back at once.
  params.nextTypeProbability[kWeatherCloudy][0] = 0.0f;
  params.nextTypeProbability[kWeatherCloudy][1] = 0.0f;
  params.nextTypeProbability[kWeatherCloudy][2] = 1.0f;
  out.windDirection = -1.0e30f;
  GameStateStruct::GenerateWeatherRecord(out, params, kWeatherUnfilled);
  EXPECT_EQ(out.type, kWeatherRainy);
  EXPECT_GE(out.windDirection, 0.0f);
  EXPECT_LT(out.windDirection, 6.2831855f);
}

TEST_F(WeatherTest, TheFrameBlendsTheTwoRecordsAndThePrecipitation) {
  TwoRecords(kWeatherSunny, 400.0f, kWeatherRainy, 760.0f);
  game_.scheduleStartTime = 40.0f;
  clock_.SetGameTime(310.0f);  // 270 s into the period of 360 s
  game_.weather_frame();
  EXPECT_FLOAT_EQ(game_.temperature, 10.0f + 10.0f * 0.75f);
  EXPECT_FLOAT_EQ(game_.windStrength, 2.0f + 4.0f * 0.75f);
  EXPECT_FLOAT_EQ(game_.windDirection, 1.0f + 2.0f * 0.75f);
  EXPECT_EQ(game_.weatherType, kWeatherSunny);
  EXPECT_EQ(game_.precipitationModeNow, 6);
  EXPECT_EQ(game_.precipitationModeNext, 5);
  EXPECT_FLOAT_EQ(game_.precipitationBlend, (270.0f - 240.0f) / 120.0f);
  const WeatherState state = game_.GetWeatherState();
  EXPECT_FLOAT_EQ(state.temperature, game_.temperature);
  EXPECT_EQ(state.precipitationModeNext, 5);
  EXPECT_EQ(game_.GetWeatherTo(), &game_.weatherSchedule[1]);

  // Equal modes do not blend.
  game_.weatherSchedule[1].type = kWeatherSnowy;
  game_.weatherSchedule[0].type = kWeatherRainy;
  game_.weather_frame();
  EXPECT_EQ(game_.precipitationModeNow, 5);
  EXPECT_FLOAT_EQ(game_.precipitationBlend, 0.0f);
}

TEST_F(WeatherTest, ATimePastTheSecondRecordLosesTheSyncAndHoldsTheSecondRecord) {
  TwoRecords(kWeatherCloudy, 200.0f, kWeatherRainy, 300.0f);
  clock_.SetGameTime(150.0f);  // f = 1.5, and the second record is not reached yet
  game_.weather_frame();
  EXPECT_FLOAT_EQ(game_.temperature, 20.0f);
  EXPECT_FLOAT_EQ(game_.windStrength, 6.0f);
  EXPECT_EQ(game_.scheduleCount, 2u);
  EXPECT_NE(log_.Read("log.log").find("GameStateStruct::weather_frame: weather sync lost\n"), std::string::npos);
}

// The guards of a schedule that cannot be blended: too short, two records at one time, no
// change time.
TEST_F(WeatherTest, ASpanOfZeroAShortScheduleAndNoChangeTimeNeitherCrashNorDivideByZero) {
  TwoRecords(kWeatherCloudy, 200.0f, kWeatherRainy, 200.0f);
  clock_.SetGameTime(100.0f);
  game_.weather_frame();
  EXPECT_FLOAT_EQ(game_.temperature, 20.0f);
  EXPECT_TRUE(std::isfinite(game_.precipitationBlend));

  game_.weatherSchedule[1].startTime = 560.0f;
  game_.weatherParams.changeTime = 0.0f;
  game_.weather_frame();
  EXPECT_FLOAT_EQ(game_.precipitationBlend, 0.0f);  // the change comes at the period's end
  game_.weatherParams.period = 50.0f;
  game_.weather_frame();
  EXPECT_FLOAT_EQ(game_.precipitationBlend, 1.0f);

  game_.scheduleCount = 1;
  game_.temperature = -77.0f;
  game_.weather_frame();
  EXPECT_FLOAT_EQ(game_.temperature, -77.0f);
  EXPECT_EQ(game_.GetWeatherTo(), nullptr);
  ResetGameState();
  game_.weather_frame();  // no arrays at all
  EXPECT_EQ(game_.GetWeatherFrom(), nullptr);
  EXPECT_EQ(log_.Read("log.log").find("sync lost"), std::string::npos);
}

// The demo mission's weather.def schedules sunny from the start, cloudy after 300 s and rainy
// after 600 s: the frame shows each record for its whole period, the first one too.
TEST_F(WeatherTest, TheDemoMissionShowsEachScheduledRecordForItsWholePeriod) {
  const std::string path = Write(datakit::DemoWeather());
  clock_.SetGameTime(0.0f);
  ASSERT_EQ(game_.LoadWeatherParams(path.c_str()), 0);
  ASSERT_EQ(game_.LoadWeatherSchedule(path.c_str()), 0);
  GetGameServer().InitWeather();
  const struct {
    float time;
    int32_t type;
    float start;
  } inForce[] = {{0.0f, kWeatherSunny, 0.0f},     {150.0f, kWeatherSunny, 0.0f},    {299.5f, kWeatherSunny, 0.0f},
                 {300.5f, kWeatherCloudy, 300.0f}, {450.0f, kWeatherCloudy, 300.0f}, {600.5f, kWeatherRainy, 600.0f}};
  float t = 0.0f;
  for (const auto& c : inForce) {
    // Frames every half second up to the time, as the mission frame runs them.
    for (; t < c.time; t = std::min(t + 0.5f, c.time)) {
      clock_.SetGameTime(t);
      game_.weather_frame();
    }
    clock_.SetGameTime(c.time);
    game_.weather_frame();
    EXPECT_EQ(game_.weatherType, c.type) << c.time;
    ASSERT_NE(game_.GetWeatherFrom(), nullptr);
    EXPECT_FLOAT_EQ(game_.GetWeatherFrom()->startTime, c.start) << c.time;
  }
  EXPECT_EQ(log_.Read("log.log").find("sync lost"), std::string::npos);
}

TEST_F(WeatherTest, DayBeginsAndEndsAtTheMiddleOfSunriseAndSunset) {
  TwoRecords(kWeatherCloudy, 900.0f, kWeatherCloudy, 1260.0f);
  EnvironmentLight& light = GetEnvironmentLight();
  light.times[0] = 100.0f;
  light.times[1] = 200.0f;
  light.times[2] = 1000.0f;
  light.times[3] = 1200.0f;
  const struct {
    float timeOfDay;
    bool day;
  } cases[] = {{149.9f, false}, {150.0f, true}, {1099.9f, true}, {1100.0f, false}, {20.0f, false}};
  for (const auto& c : cases) {
    light.timeOfDay = c.timeOfDay;
    game_.weather_frame();
    EXPECT_EQ(game_.isDay, c.day) << c.timeOfDay;
  }
}

}  // namespace
}  // namespace kvz
