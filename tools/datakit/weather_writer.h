// weather.def text for fixtures and the demo mission: the parameters and the scheduled records,
// each command written only when it is given.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace kvz::datakit {

struct WeatherDef {
  std::optional<float> time = 360.0f;
  std::optional<float> changeTime = 120.0f;
  struct Prob {
    std::string type;
    std::array<float, 4> next;  // sunny, cloudy, rainy, snowy
  };
  std::vector<Prob> prob;
  struct Range {
    std::string type;
    float min;
    float max;
  };
  std::vector<Range> temper;
  struct Wind {
    std::string type;
    float strengthMin;
    float strengthMax;
    float stepMin;
    float stepMax;
  };
  std::vector<Wind> wind;
  std::optional<float> temperNight;
  struct Record {
    std::string type;
    float temperature;
    float windStrength;
    float windDirection;
    float delay;  // after the previous record
  };
  std::vector<Record> records;
};

// The file: one "weather" block with the commands in the order time, change_time, prob, temper,
// temper_night, wind, add_weather.
std::string WeatherDefText(const WeatherDef& def);

// The demo mission's weather: every type reachable, a sunny start turning cloudy and rainy.
WeatherDef DemoWeather();

}  // namespace kvz::datakit
