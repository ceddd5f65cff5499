// weather.def text: see weather_writer.h.
#include "datakit/weather_writer.h"

#include "datakit/def_writer.h"

namespace kvz::datakit {

// Turns a WeatherDef into the text of one weather block, and supplies the demo mission's values
// for it. Each optional value or list entry that is present becomes one command, collected in a
// fixed order and then written out together. An empty definition still gives the block, with no
// commands in it.
std::string WeatherDefText(const WeatherDef& def) {
  using V = DefValue;
  std::vector<DefNodeText> commands;
  // A default WeatherDef already holds a time and a change time, so leaving these commands out
  // means resetting the fields.
  if (def.time) commands.push_back(DefCmd("time", {V::Float(*def.time)}));
  if (def.changeTime) commands.push_back(DefCmd("change_time", {V::Float(*def.changeTime)}));
  for (const WeatherDef::Prob& p : def.prob) {
    commands.push_back(DefCmd("prob", {V::Str(p.type), V::Float(p.next[0]), V::Float(p.next[1]), V::Float(p.next[2]),
                                       V::Float(p.next[3])}));
  }
  for (const WeatherDef::Range& r : def.temper) {
    commands.push_back(DefCmd("temper", {V::Str(r.type), V::Float(r.min), V::Float(r.max)}));
  }
  if (def.temperNight) commands.push_back(DefCmd("temper_night", {V::Float(*def.temperNight)}));
  for (const WeatherDef::Wind& w : def.wind) {
    commands.push_back(DefCmd("wind", {V::Str(w.type), V::Float(w.strengthMin), V::Float(w.strengthMax),
                                       V::Float(w.stepMin), V::Float(w.stepMax)}));
  }
  // Each delay counts from the record before, so the list's order is the timeline and must be
  // kept.
  for (const WeatherDef::Record& r : def.records) {
    commands.push_back(DefCmd("add_weather", {V::Str(r.type), V::Float(r.temperature), V::Float(r.windStrength),
                                              V::Float(r.windDirection), V::Float(r.delay)}));
  }
  return DefFileText({DefBlk("weather", {}, commands)});
}

WeatherDef DemoWeather() {
  WeatherDef def;
  def.time = 300.0f;
  def.changeTime = 90.0f;
  // Each row adds up to 1. Snowy has a share only in the cloudy row and its own.
  def.prob = {
      {"sunny", {0.5f, 0.4f, 0.1f, 0.0f}},
      {"cloudy", {0.3f, 0.3f, 0.3f, 0.1f}},
      {"rainy", {0.1f, 0.5f, 0.4f, 0.0f}},
      {"snowy", {0.0f, 0.6f, 0.0f, 0.4f}},
  };
  def.temper = {{"sunny", 18.0f, 32.0f}, {"cloudy", 8.0f, 20.0f}, {"rainy", 6.0f, 16.0f}, {"snowy", -12.0f, 0.0f}};
  def.temperNight = 5.0f;
  def.wind = {
      {"sunny", 0.0f, 6.0f, 0.1f, 0.4f},
      {"cloudy", 2.0f, 9.0f, 0.3f, 1.5f},
      {"rainy", 3.0f, 8.0f, 0.1f, 0.3f},
      {"snowy", 1.0f, 4.0f, 0.5f, 1.2f},
  };
  // Delays of 0, 300 and 300 put cloudy at 300 and rainy at 600 after the first record.
  def.records = {
      {"sunny", 24.0f, 3.0f, 0.5f, 0.0f},
      {"cloudy", 15.0f, 6.0f, 1.2f, 300.0f},
      {"rainy", 11.0f, 7.0f, 1.4f, 300.0f},
  };
  return def;
}

}  // namespace kvz::datakit
