// The record in force publishes its wind to the particles (a file of its own: the particle
// parameters and the unit parameters share names).
#include <gtest/gtest.h>

#include "game/game_state.h"
#include "game/weather.h"
#include "render/particle.h"

namespace kvz {
namespace {

TEST(WeatherWindTest, TheRecordInForcePublishesItsWindAndAsksForASelectionRefresh) {
  ResetGameState();
  GameStateStruct& game = GetGameState();
  game.weatherSchedule.assign(2, WeatherScheduleEntry{});
  game.weatherForecast.assign(2, WeatherScheduleEntry{});
  game.scheduleCapacity = 2;
  game.scheduleCount = 1;
  game.weatherSchedule[0].type = kWeatherRainy;
  game.weatherSchedule[0].windDirection = 1.5707964f;
  game.weatherSchedule[0].windStrength = 7.0f;
  game.ApplyWeatherChange();
  EXPECT_NEAR(ParticleWind().direction.x, 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(ParticleWind().direction.z, 1.0f);
  EXPECT_FLOAT_EQ(ParticleWind().speed, 7.0f);
  EXPECT_EQ(game.frameFlags & kFrameFlagRefreshSelection, kFrameFlagRefreshSelection);

  // Without a record nothing changes.
  game.scheduleCount = 0;
  game.frameFlags = 0;
  game.ApplyWeatherChange();
  EXPECT_EQ(game.frameFlags, 0u);
  SetParticleWind(Vector3(1.0f, 0.0f, 0.0f), 0.0f);
  ResetGameState();
}

}  // namespace
}  // namespace kvz
