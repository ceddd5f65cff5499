// The weather of a mission: the schedule of weather records with their forecasts, drawn from the
// mission's weather.def, and the frame that blends the record in force towards the next one.
// The record operations are members of GameStateStruct (game/game_state.h); the game server
// keeps the schedule filled.
#pragma once

#include <cstdint>
#include <string_view>

namespace kvz {

enum WeatherType : int32_t {
  kWeatherSunny = 0,
  kWeatherCloudy = 1,
  kWeatherRainy = 2,
  kWeatherSnowy = 3,
};

// Precipitation modes of a weather type.
constexpr int32_t kPrecipitationCloudy = 4;
constexpr int32_t kPrecipitationFalling = 5;  // rain or snow
constexpr int32_t kPrecipitationNone = 6;

// The period a weather.def without a usable "time" keeps.
constexpr float kDefaultWeatherPeriod = 360.0f;
// The schedule's capacity is 1500 / period + 1, never below 2 records (the frame blends two) and
// never above the capacity of a one-second period.
constexpr uint32_t kMinWeatherCapacity = 2;
constexpr uint32_t kMaxWeatherCapacity = 1501;

// "sunny", "cloudy", "rainy", "snowy" in any case; any other name is sunny.
int32_t WeatherTypeFromName(std::string_view name);
// The chance of a forecast being right by its distance from the record in force: 0.9, 0.75,
// 0.6, then 0.
float GetWeatherRollBias(int n);
// The next type after `type` for a draw a in 0..1 (a near 1 keeps the type).
int32_t WeatherTypeAfter(int32_t type, float a);
// The precipitation mode of a type: 4 cloudy, 5 rainy or snowy, 6 any other.
int32_t PrecipitationMode(int32_t type);

// rand() x (1 / 32767), with the program's 15-bit generator.
float Random01();
float RandomBetween(float a, float b);
float Lerp(float t, float a, float b);

}  // namespace kvz
