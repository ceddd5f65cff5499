// Fuzz target of the mission resource readers: the first byte chooses the file (res, sounds,
// mission.def, game_data.def or goals.def; its top bit a fresh start), the rest is the file. Any
// file leaves at most 32 cloud layers, isle folders only in records 0..12, alliance lists of
// distinct players 0..12 with each player in one of them, a local player 0..12, a weather
// schedule within its room with known types, a turn alliance of 0 or 1, and no more goals than
// its text can hold; every isle folder and technology list it names lies inside the game folder,
// and a turn counter stays within what a game reaches.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "game/game_state.h"
#include "mission/game_data_file.h"
#include "mission/goal_list.h"
#include "mission/mission_def_file.h"
#include "mission/mission_resource_files.h"
#include "mission/mission_services.h"
#include "mission_quiet.h"
#include "platform/sys.h"
#include "render/env_light.h"
#include "scratch_file.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

const kvz::fuzz::ScratchFile& Folder() {
  static const kvz::fuzz::ScratchFile folder("kvz-fuzz-mission", "");
  return folder;
}

void CheckAlliances() {
  const kvz::GameStateStruct& game = kvz::GetGameState();
  bool seen[kvz::kPlayerCount] = {};
  for (int a = 0; a < 2; ++a) {
    Check(game.allianceMemberCount[a] <= static_cast<uint32_t>(kvz::kPlayerCount));
    for (uint32_t i = 0; i < game.allianceMemberCount[a]; ++i) {
      const int32_t p = game.allianceMembers[a][i];
      Check(p >= 0 && p < kvz::kPlayerCount && !seen[p]);
      seen[p] = true;
    }
  }
  Check(game.localPlayer >= 0 && game.localPlayer < kvz::kPlayerCount);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvz;
  if (size == 0) return 0;
  static const bool ready = [] {
    fuzz::InstallQuietServices();
    return true;
  }();
  (void)ready;
  static const char* const kFiles[5] = {"res", "sounds", "mission.def", "game_data.def", "goals.def"};
  const int kind = (data[0] & 0x7F) % 5;
  const std::string& folder = Folder().folder();
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  Check(platform::WriteFileAtomic(folder + "/" + kFiles[kind], text));

  ResetGameState();
  GameStateStruct& game = GetGameState();
  game.AllocatePlayerTable();
  ResetEnvironmentLight();
  FreshStartFlag() = (data[0] & 0x80) ? 1 : 0;
  switch (kind) {
    case 0: {
      std::string tileset;
      LoadResFile(folder, "m", tileset, 0.12f);
      const EnvironmentLight& light = GetEnvironmentLight();
      Check(light.cloudLayerCount >= 0 && light.cloudLayerCount <= kMaxCloudLayers);
      Check(!tileset.empty() || text.find("tileset") != std::string_view::npos);
      Check(tileset == "default" || platform::IsGameFolderPath(tileset));
      for (int p = 0; p < kPlayerCount; ++p) {
        const std::string& isle = game.Player(p)->isleFolder;
        Check(isle.empty() || platform::IsGameFolderPath(isle));
      }
      break;
    }
    case 1:
      LoadSounds(folder);
      break;
    case 2:
      LoadMissionDefFile(folder);
      CheckAlliances();
      Check(GetMissionDefinition().techLevelFile.empty() || platform::IsGameFolderPath(GetMissionDefinition().techLevelFile));
      break;
    case 3:
      game.scheduleCapacity = 4;
      game.weatherSchedule.assign(4, WeatherScheduleEntry{});
      game.weatherForecast.assign(4, WeatherScheduleEntry{});
      LoadEngineAndGameData(folder);
      Check(game.scheduleCount <= game.scheduleCapacity);
      for (uint32_t i = 0; i < game.scheduleCount; ++i) {
        const int32_t type = game.weatherSchedule[i].type;
        Check((type >= 0 && type < kWeatherTypeCount) || type == kWeatherUnfilled);
      }
      Check(GetLoadedTurn().alliance == 0 || GetLoadedTurn().alliance == 1);
      Check(game.turnCounter >= 0 && game.turnCounter <= 10000000);
      break;
    default: {
      LoadGoals(folder, "goals.def");
      // A goal line is at least "add_goal "" 0;".
      Check(static_cast<size_t>(GetGoalList().Count()) <= text.size() / 10 + 1);
      break;
    }
  }
  ResetGameState();
  return 0;
}
