// The weather on the running world grid: a snowy record switches its snow textures on and a
// cloudy one off again, and the wind sets its waves.
#include <gtest/gtest.h>

#include "game/game_state.h"
#include "game/weather.h"
#include "grid_fixture.h"
#include "support/fake_game_clock.h"

namespace kvz::test {
namespace {

class WeatherGridTest : public GridTest {
 protected:
  // Two records of the given types; the first is in force.
  void Records(int32_t first, int32_t second, float wind) {
    GameStateStruct& game = GetGameState();
    game.scheduleCapacity = 2;
    game.weatherSchedule.assign(2, WeatherScheduleEntry{});
    game.weatherForecast.assign(2, WeatherScheduleEntry{});
    game.weatherSchedule[0] = {wind, 0.0f, 0.0f, first, 500.0f, {}};
    game.weatherSchedule[1] = {wind, 0.0f, 0.0f, second, 860.0f, {}};
    game.scheduleCount = 2;
  }
};

TEST_F(WeatherGridTest, SnowyWeatherShowsSnowTexturesAndCloudyWeatherTakesThemAway) {
  Grid& grid = Build();
  Records(kWeatherSnowy, kWeatherCloudy, 1.0f);
  GetGameState().ApplyWeatherChange();
  EXPECT_EQ(grid.get_snow_textures(), 1);
  EXPECT_EQ(crTGetTexture(grid.pack_texture(0))->name, "Pack0_s");
  GetGameState().ApplyWeatherChange();  // still snowy: nothing to switch
  EXPECT_EQ(grid.get_snow_textures(), 1);
  GetGameState().weatherSchedule[0].type = kWeatherCloudy;
  GetGameState().ApplyWeatherChange();
  EXPECT_EQ(grid.get_snow_textures(), 0);
  EXPECT_EQ(crTGetTexture(grid.pack_texture(0))->name, "Pack0");
}

TEST_F(WeatherGridTest, TheWindSetsTheWavesAndStrongWindIsCappedAtTen) {
  Grid& grid = Build();
  FakeGameClock clock;
  const struct {
    float wind;
    float a0;
    float a1;
  } cases[] = {{8.0f, 6.6666665f, 3.3333333f}, {6.0f, 6.0f, 3.0f}, {0.0f, 0.0f, 0.0f}, {20.0f, 6.6666665f, 3.3333333f}};
  for (const auto& c : cases) {
    Records(kWeatherCloudy, kWeatherCloudy, c.wind);
    GetGameState().weather_frame();
    const WaveParams waves = grid.get_wave_params();
    EXPECT_NEAR(waves.amplitude[0], c.a0, 1e-5f) << c.wind;
    EXPECT_NEAR(waves.amplitude[1], c.a1, 1e-5f) << c.wind;
    EXPECT_FLOAT_EQ(waves.spatial[0], 0.02f);
    EXPECT_FLOAT_EQ(waves.spatial[1], 0.037f);
    EXPECT_FLOAT_EQ(waves.temporal[0], 1.0f);
    EXPECT_FLOAT_EQ(waves.temporal[1], 0.3f);
  }
}

}  // namespace
}  // namespace kvz::test
