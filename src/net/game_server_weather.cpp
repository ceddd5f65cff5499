// The game server's weather: the schedule filled at mission start and refilled once the game
// has reached its second record; in a network game the server sends every record it makes and
// the clients keep the schedule from its messages alone. See game_server.h.
#include <algorithm>
#include <cstdint>

#include "base/log_manager.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "game/weather.h"
#include "mission/game_data_file.h"
#include "net/game_messages.h"
#include "net/game_server.h"
#include "platform/sys.h"

namespace kvz {
namespace {

uint32_t ScheduleCapacity(const GameStateStruct& game) {
  return std::min<uint32_t>(game.scheduleCapacity, static_cast<uint32_t>(game.weatherSchedule.size()));
}

// Draws the records from the current count up to the capacity, each after the type of the one
// before it (5 for the first) and starting a period after it. A record drawn into an empty
// schedule starts now, not a period from now: it is the weather in force, and a first record
// that began only after a whole period would leave the game without weather until then and put
// every later record a period late.
void FillSchedule(GameStateStruct& game, float now, bool logEach) {
  const uint32_t capacity = ScheduleCapacity(game);
  while (game.scheduleCount < capacity) {
    const uint32_t i = game.scheduleCount;
    WeatherScheduleEntry& record = game.weatherSchedule[i];
    const WeatherScheduleEntry* previous = i > 0 ? &game.weatherSchedule[i - 1] : nullptr;
    GameStateStruct::GenerateWeatherRecord(record, game.weatherParams, previous ? previous->type : kWeatherUnfilled);
    record.startTime = previous ? previous->startTime + record.startTime : now;
    if (logEach) LogNet("GameServer::GenerWeatherFrame: generated weather, time = %5.1f\n", record.startTime);
    game.scheduleCount = i + 1;
    game.RollWeather(i, GetWeatherRollBias(static_cast<int>(i)));
  }
}

}  // namespace

void GameServer::GenerateWeatherRecords() {
  if (GetMode() == Mode::kClient) return;
  GameStateStruct& game = GetGameState();
  const float now = GetFrameState().GameTime();
  const uint32_t before = game.scheduleCount;
  FillSchedule(game, now, false);
  // A loaded game's schedule keeps the start its save read back, and so does one that needed
  // nothing drawn (a mission's that schedules every record): taking the load's time threw the
  // saved blend away, so that a loaded game's weather jumped back to its first record.
  if (!GetLoadedTurn().weatherStartLoaded && game.scheduleCount != before) game.scheduleStartTime = now;
}

void GameServer::SendWeatherRecord(uint32_t index) {
  const GameStateStruct& game = GetGameState();
  if (index >= game.weatherSchedule.size()) return;
  const WeatherScheduleEntry& record = game.weatherSchedule[index];
  SendMessage(WriteChangeWeather({record.windStrength, record.windDirection, record.temperature, record.type,
                                  record.startTime, static_cast<uint8_t>(index)}),
              kToAllPlayers);
}

void GameServer::ReceiveWeatherRecord(const WeatherMessage& m) {
  GameStateStruct& game = GetGameState();
  game.scheduleStartTime = GetFrameState().GameTime();
  const uint32_t capacity = ScheduleCapacity(game);
  const uint32_t index = m.index;
  if (index >= capacity) return;
  if (index == capacity - 1 && game.scheduleCount >= capacity) {
    // The server's refill: the passed first record goes.
    std::copy(game.weatherSchedule.begin() + 1, game.weatherSchedule.begin() + capacity, game.weatherSchedule.begin());
    std::copy(game.weatherForecast.begin() + 1, game.weatherForecast.begin() + capacity, game.weatherForecast.begin());
  }
  if (index >= game.scheduleCount) game.scheduleCount = index + 1;
  WeatherScheduleEntry& record = game.weatherSchedule[index];
  record.windStrength = m.windStrength;
  record.windDirection = m.windDirection;
  record.temperature = m.temperature;
  record.type = m.type;
  record.startTime = m.time;
  // Rolled as the server rolled it: with the chance value of its own index.
  game.RollWeather(index, GetWeatherRollBias(static_cast<int>(index)));
  LogNet("\n Received KVMSG_ChangeWeather: weather rec index %d, time %d, game time = %f\n", static_cast<int>(index),
         static_cast<int>(platform::GetTickCount()), m.time);
}

int GameServer::InitWeather() {
  GameStateStruct& game = GetGameState();
  GenerateWeatherRecords();
  if (GetMode() == Mode::kServer)
    for (uint32_t i = 0; i < game.scheduleCount; ++i) SendWeatherRecord(i);
  game.ApplyWeatherChange();
  LogNet("\n\tWeathers: (count is %d)\n\n", static_cast<int>(game.scheduleCount));
  for (uint32_t i = 0; i < game.scheduleCount && i < game.weatherSchedule.size(); ++i) {
    const WeatherScheduleEntry& record = game.weatherSchedule[i];
    LogNet("\n\n\tTemperature %f", record.temperature);
    LogNet("\n\tTime %f", record.startTime);
    LogNet("\n\tType %d", record.type);
    LogNet("\n\tWind direction %f", record.windDirection);
    LogNet("\n\tWind strength  %f", record.windStrength);
  }
  return static_cast<int>(game.scheduleCount);
}

void GameServer::GenerateWeather() {
  GameStateStruct& game = GetGameState();
  // The first record is the weather in force until the game reaches the second one, towards
  // which the frame blends; dropping it once its own start had passed threw the mission's first
  // weather away on the first frame and ran every later record one period early.
  const WeatherScheduleEntry* next = game.GetWeatherTo();
  if (next == nullptr || !(GetFrameState().GameTime() > next->startTime)) return;
  const Mode mode = GetMode();
  if (mode != Mode::kClient) GenerWeatherFrame();
  if (mode == Mode::kServer) {
    LogNet("\n\nGenerated new weather ! Time = %d , game time = %5.1f, maxcount = %d",
           static_cast<int>(platform::GetTickCount()), GetFrameState().GameTime(), static_cast<int>(game.scheduleCapacity));
    if (game.scheduleCount > 0) SendWeatherRecord(game.scheduleCount - 1);
  }
  game.ApplyWeatherChange();
}

void GameServer::GenerWeatherFrame() {
  GameStateStruct& game = GetGameState();
  game.scheduleStartTime = GetFrameState().GameTime();
  const uint32_t capacity = ScheduleCapacity(game);
  if (game.scheduleCount == 0 || capacity == 0) return;
  // Both arrays move down one record; the last slot keeps its old record, from whose wind
  // direction the next one turns.
  const uint32_t count = std::min(game.scheduleCount, capacity);
  std::copy(game.weatherSchedule.begin() + 1, game.weatherSchedule.begin() + count, game.weatherSchedule.begin());
  std::copy(game.weatherForecast.begin() + 1, game.weatherForecast.begin() + count, game.weatherForecast.begin());
  game.scheduleCount = count - 1;
  if (GetMode() == Mode::kClient) return;
  FillSchedule(game, game.scheduleStartTime, true);
}

}  // namespace kvz
