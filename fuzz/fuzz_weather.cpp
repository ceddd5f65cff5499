// Fuzz target of the weather.def loader: any file is read as a mission reads it (parameters,
// then the scheduled records), the schedule filled as a single-player game starts it and run
// through a few weather frames; the schedule always has room for the two records the frame
// blends, never more records than room, and a positive period.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "game/frame_state.h"
#include "game/game_state.h"
#include "net/game_server.h"
#include "platform/sys.h"
#include "scratch_file.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// The file, in a folder of its own.
const std::string& WeatherFilePath() {
  static const kvz::fuzz::ScratchFile file("kvz-fuzz-weather", "weather.def");
  return file.path();
}

uint32_t& Tick() {
  static uint32_t tick = 1000;
  return tick;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvz;
  const std::string& path = WeatherFilePath();
  if (!platform::WriteFileAtomic(path, std::string_view(reinterpret_cast<const char*>(data), size))) {
    std::abort();
  }
  ResetGameState();
  ResetGameServer();
  platform::SetTickCountSource([] { return Tick(); });
  Tick() = 1000;
  FrameState& frame = GetFrameState();
  frame.StartGameClock(0.0f);
  frame.ReadFrameClocks();
  platform::SRand(1);

  GameStateStruct& game = GetGameState();
  int result = game.LoadWeatherParams(path.c_str());
  if (result == 0) result = game.LoadWeatherSchedule(path.c_str());
  Check(result >= -3 && result <= 0);
  if (result == 0) {
    Check(game.weatherParams.period > 0.0f);
    Check(game.scheduleCapacity >= 2 && game.scheduleCapacity <= 1501);
    Check(game.weatherSchedule.size() == game.scheduleCapacity);
    Check(game.scheduleCount <= game.scheduleCapacity);
    GetGameServer().InitWeather();
    Check(game.scheduleCount == game.scheduleCapacity);
    for (uint32_t ms : {100u, 60000u, 400000u, 2000000u}) {
      Tick() = 1000 + ms;
      frame.ReadFrameClocks();
      game.weather_frame();
      Check(game.scheduleCount == game.scheduleCapacity);
    }
  }
  platform::SetTickCountSource(nullptr);
  ResetGameState();
  return 0;
}
