// The weather state of the game: weather.def, the record operations and the weather frame; see
// weather.h.
#include "game/weather.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "base/def_grammars.h"
#include "base/def_reader.h"
#include "base/float_pi.h"
#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "entities/entity.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "game/player_visibility.h"
#include "net/game_server_services.h"
#include "platform/sys.h"
#include "render/env_light.h"
#include "render/particle.h"
#include "world/grid.h"

namespace kvz {
namespace {

// Amplitudes s and s / 2 of the two wave trains from the wind strength s, together at most 10.
constexpr float kMaxWaveAmplitude = 10.0f;
// Each entry pairs with the wave train of the same index: weather_frame copies them into the
// grid's wave parameters next to amplitude[0] and amplitude[1].
constexpr float kWaveSpatial[2] = {0.02f, 0.037f};
constexpr float kWaveTemporal[2] = {1.0f, 0.3f};

// Visits the entities through each player's own list and passes over player slots without a
// record. The link to the next entity is read after f returns, so f must not destroy the entity or
// move it to another list.
template <typename F>
void ForEveryEntity(F&& f) {
  GameStateStruct& game = GetGameState();
  for (int p = 0; p < kPlayerCount; ++p) {
    PlayerRecord* record = game.Player(p);
    if (record == nullptr) continue;
    for (Entity* e = record->entityList; e != nullptr; e = e->nextOfOwner) f(e);
  }
}

// The type index of a row of per-type values; anything but 0..3 reads as the given fallback.
int32_t TypeRow(int32_t type, int32_t fallback) { return type >= 0 && type < kWeatherTypeCount ? type : fallback; }

// Reads weather.def through the packed file system: 0 and the one block, or the load result.
int ReadWeatherFile(const char* path, DefReader& reader, const DefBlock*& block) {
  // The results keep the causes apart: -1 for a file that is absent or unreadable, -2 for one that
  // fails to load or validate, -3 for anything but exactly one block. The grammar is set before
  // Load and Validate, which work on the reader it was set on.
  if (path == nullptr || FileSystem().Exists(path) == 0) return -1;
  reader.SetWeatherGrammar();
  const int loaded = reader.Load(path);
  if (loaded == -2) return -1;  // it exists but cannot be read
  if (loaded != 0 || reader.Validate() != 0) return -2;
  if (reader.GetBlockCount() != 1) return -3;
  // The block comes from the caller's reader, so callers keep that reader alive until they have
  // walked the block's children.
  block = reader.GetBlock(0);
  return block ? 0 : -3;
}

WeatherParams ZeroWeatherParams() {
  WeatherParams p;
  for (auto& row : p.nextTypeProbability) std::fill(std::begin(row), std::end(row), 0.0f);
  p.period = 0.0f;
  p.changeTime = 0.0f;
  for (int t = 0; t < kWeatherTypeCount; ++t) {
    p.temperature[t] = {0.0f, 0.0f};
    p.windStrength[t] = {0.0f, 0.0f};
    p.windDirectionStep[t] = {0.0f, 0.0f};
  }
  p.nightTemperature = 0.0f;
  return p;
}

// A period of 360 gives 1500 / 360 + 1 = 5.17, cut to 5 records; a period of 2000 gives 1.75, cut
// to 1 and raised to the minimum of 2.
uint32_t WeatherCapacity(float period) {
  const double records = 1500.0 / static_cast<double>(period) + 1.0;
  // The limit is tested on the double, before the cast, because converting a value too large for
  // uint32_t is undefined. Written as a negated comparison, it also sends NaN to the maximum.
  if (!(records < static_cast<double>(kMaxWeatherCapacity))) return kMaxWeatherCapacity;
  return std::max(kMinWeatherCapacity, static_cast<uint32_t>(records));
}

}  // namespace

// ---------------------------------------------------------------- small helpers

int32_t WeatherTypeFromName(std::string_view name) {
  // The position in this array is the returned type, so the order must match the WeatherType
  // values.
  static constexpr const char* kNames[kWeatherTypeCount] = {"sunny", "cloudy", "rainy", "snowy"};
  for (int32_t t = 0; t < kWeatherTypeCount; ++t) {
    if (platform::EqualsI(name, kNames[t])) return t;
  }
  return kWeatherSunny;
}

float GetWeatherRollBias(int n) {
  switch (n) {
    case 0: return 0.9f;
    case 1: return 0.75f;
    case 2: return 0.6f;
    default: return 0.0f;
  }
}

// The thresholds cut 0..1 into one band per possible successor. From cloudy, a draw of 0.9 stays
// cloudy, 0.7 turns rainy, 0.5 snowy and 0.1 sunny. RollWeather raises the lower end of the draw
// to make a change less likely.
int32_t WeatherTypeAfter(int32_t type, float a) {
  switch (type) {
    case kWeatherSunny:
      return a > 0.7f ? kWeatherSunny : kWeatherCloudy;
    case kWeatherCloudy:
      if (a > 0.85f) return kWeatherCloudy;
      if (a > 0.6f) return kWeatherRainy;
      if (a > 0.25f) return kWeatherSnowy;
      return kWeatherSunny;
    case kWeatherRainy:
      if (a <= 0.33f) return kWeatherCloudy;
      return a <= 0.66f ? kWeatherSnowy : kWeatherRainy;
    case kWeatherSnowy:
      if (a <= 0.33f) return kWeatherCloudy;
      return a <= 0.66f ? kWeatherRainy : kWeatherSnowy;
    default:
      return kWeatherCloudy;
  }
}

// Rain and snow share one mode, so a change from rainy to snowy counts as no change of
// precipitation in weather_frame and its blend stays 0.
int32_t PrecipitationMode(int32_t type) {
  if (type == kWeatherCloudy) return kPrecipitationCloudy;
  if (type == kWeatherRainy || type == kWeatherSnowy) return kPrecipitationFalling;
  return kPrecipitationNone;
}

// Both ends can occur: a draw of 32767 gives 1, so code that picks an interval by this value needs
// an answer for exactly 1.
float Random01() { return static_cast<float>(platform::Rand()) * (1.0f / 32767.0f); }
float RandomBetween(float a, float b) { return a + (b - a) * Random01(); }
// The factor comes first and is not clamped; a t outside 0..1 extrapolates beyond a or b.
float Lerp(float t, float a, float b) { return a + (b - a) * t; }

// ---------------------------------------------------------------- weather.def

int GameStateStruct::LoadWeatherParams(const char* path) {
  DefReader reader;
  const DefBlock* block = nullptr;
  // A failed read returns before weatherParams is touched, so the values from before stay in
  // force.
  if (int result = ReadWeatherFile(path, reader, block); result != 0) return result;

  // Parameters the file does not give are 0, not their defaults.
  WeatherParams& p = weatherParams;
  p = ZeroWeatherParams();
  for (const DefNode* node : block->children) {
    if (node == nullptr || !node->IsCommand()) continue;
    switch (node->KeywordIndex()) {
      case defkw::weather::kTime:
        p.period = node->Param(0).AsFloat();
        break;
      case defkw::weather::kChangeTime:
        p.changeTime = node->Param(0).AsFloat();
        break;
      case defkw::weather::kProb: {
        const int32_t row = WeatherTypeFromName(node->Param(0).Text());
        // Parameters 1 to 4 are the chances of the next type in WeatherType order: sunny, cloudy,
        // rainy, snowy. A row the file leaves out stays at 0, and GenerateWeatherRecord then falls
        // back to cloudy.
        for (int i = 0; i < kWeatherTypeCount; ++i) p.nextTypeProbability[row][i] = node->Param(1 + i).AsFloat();
        break;
      }
      case defkw::weather::kTemper: {
        const int32_t row = WeatherTypeFromName(node->Param(0).Text());
        p.temperature[row] = {node->Param(1).AsFloat(), node->Param(2).AsFloat()};
        break;
      }
      case defkw::weather::kTemperNight:
        p.nightTemperature = node->Param(0).AsFloat();
        break;
      case defkw::weather::kWind: {
        const int32_t row = WeatherTypeFromName(node->Param(0).Text());
        p.windStrength[row] = {node->Param(1).AsFloat(), node->Param(2).AsFloat()};
        p.windDirectionStep[row] = {node->Param(3).AsFloat(), node->Param(4).AsFloat()};
        break;
      }
      default:
        break;
    }
  }
  // A period of 0 would divide the schedule into nothing and a negative one has no meaning: the
  // records keep lasting the usual six minutes.
  if (!(p.period > 0.0f)) {
    LogGeneral("GameStateStruct::LoadWeatherParams: no positive \"time\" in %s, keeping %.0f seconds\n", path,
               kDefaultWeatherPeriod);
    p.period = kDefaultWeatherPeriod;
  }
  // The capacity is fixed by the first successful load. A later load replaces the parameters but
  // neither resizes the two arrays nor wipes the records already in them. Both get the same size
  // because they share their index.
  if (scheduleCapacity == 0) {
    scheduleCapacity = WeatherCapacity(p.period);
    weatherSchedule.assign(scheduleCapacity, WeatherScheduleEntry{});
    weatherForecast.assign(scheduleCapacity, WeatherScheduleEntry{});
  }
  return 0;
}

int GameStateStruct::LoadWeatherSchedule(const char* path) {
  DefReader reader;
  const DefBlock* block = nullptr;
  // The parameters must have been loaded first: with a capacity of 0 the loop below stops at its
  // first record. The file is read even when a schedule was restored, so its errors are still
  // returned.
  if (int result = ReadWeatherFile(path, reader, block); result != 0) return result;
  if (scheduleCount > 0) return 0;  // a saved schedule was restored
  for (const DefNode* node : block->children) {
    if (node == nullptr || !node->IsCommand() || node->KeywordIndex() != defkw::weather::kAddWeather) continue;
    // Records beyond the capacity are dropped without an error; a 360 second period, for instance,
    // takes the first 5.
    if (scheduleCount >= scheduleCapacity || scheduleCount >= weatherSchedule.size()) break;
    WeatherScheduleEntry& entry = weatherSchedule[scheduleCount];
    entry.type = WeatherTypeFromName(node->Param(0).Text());
    entry.temperature = node->Param(1).AsFloat();
    entry.windStrength = node->Param(2).AsFloat();
    entry.windDirection = node->Param(3).AsFloat();
    // The first record starts at the current game time and its parameter 4 is ignored; each later
    // one starts that many seconds after its predecessor. At game time 10, offsets of 300 and 360
    // on the second and third records give starts of 10, 310 and 670.
    entry.startTime = scheduleCount == 0 ? GetFrameState().GameTime()
                                         : weatherSchedule[scheduleCount - 1].startTime + node->Param(4).AsFloat();
    // The schedule begins with its first record.
    if (scheduleCount == 0) scheduleStartTime = entry.startTime;
    // The count goes up before the roll because RollWeather rejects an index that is not below
    // scheduleCount.
    ++scheduleCount;
    RollWeather(scheduleCount - 1, GetWeatherRollBias(static_cast<int>(scheduleCount - 1)));
  }
  return 0;
}

// ---------------------------------------------------------------- records

void GameStateStruct::RollWeather(uint32_t index, float chance) {
  if (index >= scheduleCount || index >= weatherSchedule.size() || index >= weatherForecast.size()) return;
  const WeatherScheduleEntry& scheduled = weatherSchedule[index];
  WeatherScheduleEntry& forecast = weatherForecast[index];
  // The draw is squeezed into chance..1. With 0.9 it lies above every threshold that keeps a type,
  // so the forecast type equals the scheduled one; with 0.75 a cloudy record can still be forecast
  // as rainy, by a draw up to 0.85.
  forecast.type = WeatherTypeAfter(scheduled.type, chance + (1.0f - chance) * Random01());
  const WeatherRange& temperatureRange = weatherParams.temperature[forecast.type];
  float r = Random01();
  // A random value from the forecast type's range is mixed with the scheduled one, weighted by
  // chance. With chance 0.75, a drawn 10 and a scheduled 20 give 0.25 * 10 + 0.75 * 20 = 17.5. At
  // chance 0 the schedule has no influence.
  forecast.temperature = (1.0f - chance) * ((1.0f - r) * temperatureRange.min + r * temperatureRange.max) +
                         chance * scheduled.temperature;
  const WeatherRange& windRange = weatherParams.windStrength[forecast.type];
  r = Random01();
  forecast.windStrength =
      std::fabs((1.0f - chance) * ((1.0f - r) * windRange.min + r * windRange.max) + chance * scheduled.windStrength);
}

// The record is input as well as output: its windDirection must hold the direction to turn from
// when this is called. The startTime it gets is the bare period, not a point in game time.
void GameStateStruct::GenerateWeatherRecord(WeatherScheduleEntry& out, const WeatherParams& params,
                                            int32_t previousType) {
  const int32_t row = TypeRow(previousType, kWeatherCloudy);
  const float r = Random01();
  int32_t type = kWeatherCloudy;
  float sum = 0.0f;
  for (int32_t t = 0; t < kWeatherTypeCount; ++t) {
    const float p = params.nextTypeProbability[row][t];
    // The chances are laid end to end and the type whose stretch holds r wins. For a row of 0.5,
    // 0.3, 0.2, 0 a draw of 0.6 falls in 0.5..0.8, which is cloudy. If the row sums to r or less,
    // as with r = 1 here, the preset cloudy stays.
    if (sum <= r && r < sum + p) {
      type = t;
      break;
    }
    sum += p;
  }
  out.type = type;
  out.startTime = params.period;
  out.temperature = RandomBetween(params.temperature[type].min, params.temperature[type].max);
  const float sign = Random01() > 0.5f ? 1.0f : -1.0f;
  float direction =
      out.windDirection + sign * RandomBetween(params.windDirectionStep[type].min, params.windDirectionStep[type].max);
  // Into 0..2 pi; a direction many turns off comes back in one step, not turn by turn.
  direction = std::fmod(direction, kTwoPi);
  // fmod keeps the sign of its input, so -1 becomes about 5.28 here. A tiny negative value can
  // round up to exactly 2 pi in this sum, which the second fmod turns into 0.
  if (direction < 0.0f) direction += kTwoPi;
  out.windDirection = std::fmod(direction, kTwoPi);
  out.windStrength = RandomBetween(params.windStrength[type].min, params.windStrength[type].max);
}

// Hands the record in force to the systems that do not read the frame's blended values: particle
// wind, sight ranges, the selection and the snow textures. It reads entry 0, so the schedule must
// already have been moved on when it is called.
void GameStateStruct::ApplyWeatherChange() {
  if (scheduleCount == 0 || weatherSchedule.empty()) return;
  const WeatherScheduleEntry& now = weatherSchedule[0];
  SetParticleWind(Vector3(std::cos(now.windDirection), 0.0f, std::sin(now.windDirection)), now.windStrength);
  ForEveryEntity([](Entity* e) { e->UpdateSightRangeByWeather(); });
  frameFlags |= kFrameFlagRefreshSelection;
  if (Grid* grid = RunningWorldGrid()) {
    const bool snowy = now.type == kWeatherSnowy;
    // The setter is called just when the textures differ from what the type needs, and not at all
    // without a running world grid.
    if (grid->get_snow_textures() != 0 && !snowy) {
      grid->set_snow_textures(0);
    } else if (grid->get_snow_textures() == 0 && snowy) {
      grid->set_snow_textures(1);
    }
  }
}

// ---------------------------------------------------------------- the frame

void GameStateStruct::weather_frame() {
  // The blend needs the record in force and the next one.
  if (scheduleCount < 2 || weatherSchedule.size() < 2) return;
  // The server may change the schedule in this call, so the size is tested again and references to
  // its entries are taken afterwards.
  Server().GenerateWeather();
  if (scheduleCount < 2 || weatherSchedule.size() < 2) return;

  const WeatherScheduleEntry& from = weatherSchedule[0];
  const WeatherScheduleEntry& to = weatherSchedule[1];
  const float t = GetFrameState().GameTime();
  // With a start at 100, a next record at 460 and a game time of 190, f is 90 / 360 = 0.25, and
  // temperatures of 10 and 20 blend to 12.5.
  const float elapsed = t - scheduleStartTime;
  const float span = to.startTime - from.startTime;
  // Two records starting together: the second is already reached.
  float f = span > 0.0f ? elapsed / span : 1.0f;
  if (f > 1.0f) {
    LogGeneral("GameStateStruct::weather_frame: weather sync lost\n");
    f = 1.0f;
  }
  temperature = Lerp(f, from.temperature, to.temperature);
  windDirection = Lerp(f, from.windDirection, to.windDirection);
  windStrength = Lerp(f, from.windStrength, to.windStrength);
  weatherType = from.type;

  const int32_t modeFrom = PrecipitationMode(from.type);
  const int32_t modeTo = PrecipitationMode(to.type);
  if (modeFrom == modeTo) {
    precipitationModeNow = modeTo;
    precipitationBlend = 0.0f;
  } else {
    const float period = weatherParams.period;
    const float change = weatherParams.changeTime;
    if (change > 0.0f) {
      // The blend stays 0 until the last changeTime seconds of the period. With a period of 360
      // and a change of 60 it starts at 300 and reaches 0.5 at 330.
      precipitationBlend = std::max(0.0f, (elapsed - (period - change)) / change);
    } else {
      // Without a change time the precipitation changes at once, at the end of the period.
      precipitationBlend = elapsed >= period ? 1.0f : 0.0f;
    }
    precipitationModeNow = modeFrom;
  }
  precipitationModeNext = modeTo;

  if (Grid* grid = RunningWorldGrid()) {
    WaveParams& waves = grid->wave_params();
    float a0 = windStrength;
    float a1 = windStrength / 2.0f;
    if (a0 + a1 > kMaxWaveAmplitude) {
      // The sum of the amplitudes is 1.5 times the strength, so this scale brings it to the limit
      // and keeps the 2 to 1 ratio. A strength of 8 gives 8 + 4 = 12, scaled to 6.67 and 3.33. The
      // divisor cannot be 0, since the test above needs a sum over 10.
      const float scale = kMaxWaveAmplitude / (1.5f * windStrength);
      a0 *= scale;
      a1 *= scale;
    }
    waves.amplitude[0] = a0;
    waves.amplitude[1] = a1;
    waves.spatial[0] = kWaveSpatial[0];
    waves.spatial[1] = kWaveSpatial[1];
    waves.temporal[0] = kWaveTemporal[0];
    waves.temporal[1] = kWaveTemporal[1];
  }

  const EnvironmentLight& light = GetEnvironmentLight();
  // Day runs from the middle of the first pair of times up to, but excluding, the middle of the
  // second. Times of 5, 7, 19 and 21 would make it 6 to 20.
  const float dayBegins = (light.times[0] + light.times[1]) / 2.0f;
  const float dayEnds = (light.times[2] + light.times[3]) / 2.0f;
  const bool day = light.timeOfDay >= dayBegins && light.timeOfDay < dayEnds;
  if (day != isDay) {
    // The flag is stored before the entities recompute their sight, so anything that reads isDay
    // during those calls finds the new phase. Sight ranges are updated at the change alone, not in
    // every frame.
    isDay = day;
    ForEveryEntity([](Entity* e) { e->UpdateSightRange(); });
    if (day) GetPlayerVisibility().RecomputeLocal();
  }
}

WeatherState GameStateStruct::GetWeatherState() const {
  WeatherState out;
  out.windStrength = windStrength;
  out.windDirection = windDirection;
  out.temperature = temperature;
  out.type = weatherType;
  out.precipitationBlend = precipitationBlend;
  out.precipitationModeNow = precipitationModeNow;
  out.precipitationModeNext = precipitationModeNext;
  return out;
}

// The pointer leads into weatherSchedule itself: writes change the live record, and reassigning or
// resizing the array invalidates it.
WeatherScheduleEntry* GameStateStruct::GetWeatherFrom() {
  return scheduleCount >= 1 && !weatherSchedule.empty() ? &weatherSchedule[0] : nullptr;
}

WeatherScheduleEntry* GameStateStruct::GetWeatherTo() {
  return scheduleCount >= 2 && weatherSchedule.size() >= 2 ? &weatherSchedule[1] : nullptr;
}

}  // namespace kvz
