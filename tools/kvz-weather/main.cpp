// kvz-weather [--seed N] [--until T] WEATHERDEF: loads a weather.def as the mission loader does
// (its parameters, then its schedule, at game time 0), fills the schedule as a single-player
// game server does at mission start and prints the game server's weather log lines. With
// --until T it then runs the weather frame every 0.1 s of game time up to T and prints the lines
// of the schedule's refill and of the frame as they come. In a game folder the archive is
// mounted, so that a mission's weather.def is found as the game finds it.
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "net/game_server.h"
#include "platform/sys.h"

namespace {

using namespace kvz;

int Usage() {
  std::fprintf(stderr, "usage: kvz-weather [--seed N] [--until T] WEATHERDEF\n");
  return 2;
}

bool ParseNumber(const char* text, double& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtod(text, &end);
  return end != text && *end == '\0' && errno == 0 && std::isfinite(out);
}

// The game's log channels in a scratch folder of their own; the lines of the channels that are
// switched on go to standard output instead of their files.
class LogsToStdout {
 public:
  LogsToStdout() {
    std::error_code ec;
    home_ = std::filesystem::current_path(ec);
    char pattern[] = "/tmp/kvz-weather-XXXXXX";
    if (mkdtemp(pattern) != nullptr) {
      scratch_ = pattern;
      std::filesystem::current_path(scratch_, ec);
    }
    LogManager().OpenGameLogs();
    for (int slot = 0; slot < CLogManager::kSlotCount; ++slot) {
      LogManager().SetToFile(slot, false);
      LogManager().SetToDebugger(slot, false);
    }
    platform::SetDebugOutputSink([](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); });
  }
  ~LogsToStdout() {
    // The channels' closing lines stay out of the output.
    platform::SetDebugOutputSink([](std::string_view) {});
    LogManager().CloseAll();
    platform::SetDebugOutputSink(nullptr);
    std::error_code ec;
    std::filesystem::current_path(home_, ec);
    if (!scratch_.empty()) std::filesystem::remove_all(scratch_, ec);
  }
  LogsToStdout(const LogsToStdout&) = delete;
  LogsToStdout& operator=(const LogsToStdout&) = delete;

  static void Show(int slot) { LogManager().SetToDebugger(slot, true); }

 private:
  std::filesystem::path home_;
  std::filesystem::path scratch_;
};

}  // namespace

int main(int argc, char** argv) {
  double seed = -1.0;
  double until = -1.0;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--seed" && i + 1 < argc) {
      if (!ParseNumber(argv[++i], seed) || seed < 0.0 || seed > 4294967295.0) return Usage();
    } else if (arg == "--until" && i + 1 < argc) {
      if (!ParseNumber(argv[++i], until) || until < 0.0 || until > 1.0e6) return Usage();
    } else if (path == nullptr && !arg.empty() && arg[0] != '-') {
      path = argv[i];
    } else {
      return Usage();
    }
  }
  if (path == nullptr) return Usage();
  if (platform::FileExists("data\\system.fs")) FileSystem().Mount("data\\system.fs", 0);
  std::string bytes;
  const bool readable = FileSystem().ReadWholeFile(path, bytes) == PackedFileSystem::WholeRead::kRead;

  // A game clock that stands still until the loop moves it, from game time 0.
  static uint32_t tick = 1000;
  platform::SetTickCountSource([] { return tick; });
  FrameState& frame = GetFrameState();
  frame.StartGameClock(0.0f);
  frame.ReadFrameClocks();
  if (seed >= 0.0) platform::SRand(static_cast<uint32_t>(seed));

  // The logs go into a scratch folder, where the loader reads a copy of the file.
  LogsToStdout logs;
  const char* file = readable && platform::WriteFileAtomic("weather.def", bytes) ? "weather.def" : "missing.def";
  GameStateStruct& game = GetGameState();
  game.AllocatePlayerTable();
  int result = game.LoadWeatherParams(file);
  if (result == 0) result = game.LoadWeatherSchedule(file);
  if (result != 0) {
    std::printf("FATAL: cannot read weather params (%s)\n", path);
    return 1;
  }

  LogsToStdout::Show(kLogNet);
  GetGameServer().InitWeather();
  if (until >= 0.0) {
    LogsToStdout::Show(kLogGeneral);
    const uint32_t last = static_cast<uint32_t>(std::llround(until * 1000.0));
    for (uint32_t ms = 100; ms <= last; ms += 100) {
      tick = 1000 + ms;
      frame.ReadFrameClocks();
      game.weather_frame();
    }
  }
  std::fflush(stdout);
  game.FreePlayerTable();
  return 0;
}
