// kvz-script: runs a scenario script of a game folder without playing its videos or missions.
// Every command is printed as it is interpreted ("set NAME", "set_skin NAME", "play PATH" with
// the resolved video path, "map MISSION"); at each yield the next OUTCOME goes on with the
// script as the game tick does: "end" for a finished video, "won" or "lost" for a mission.
// "menu" is printed when the script ends in the main menu, "stopped" after "lost" and "waiting"
// when the outcomes run out at a yield.
//
//   kvz-script scenario GAMEDIR NAME [--strings A,B,...] [--from-pos FILE] [--pos-after K FILE]
//                       [OUTCOME...]
//
// --strings sets scenario strings before the selection; --from-pos reads a scenario_pos file
// after it (the script then waits for an outcome unless the file's exec flag is set);
// --pos-after writes the scenario_pos file after the K-th yield. Files are paths of the game
// folder. Exit 0 when the scenario ran, 1 when it could not, 2 for wrong arguments.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/packed_file_system.h"
#include "entities/object_creation.h"
#include "entities/template_loading.h"
#include "game/game_state.h"
#include "game/scenario_strings.h"
#include "mission/object_files.h"
#include "mission/scenario_script.h"
#include "platform/sys.h"

namespace {

struct Options {
  std::string gameDir;
  std::string name;
  std::vector<std::string> strings;
  std::string fromPos;
  long posAfter = -1;
  std::string posFile;
  std::vector<std::string> outcomes;
};

int Usage() {
  std::fprintf(stderr,
               "usage: kvz-script scenario GAMEDIR NAME [--strings A,B,...] [--from-pos FILE] [--pos-after K FILE]\n"
               "                           [end|won|lost]...\n");
  return 2;
}

bool ParseArguments(int argc, char** argv, Options& o) {
  if (argc < 4 || std::string(argv[1]) != "scenario") return false;
  o.gameDir = argv[2];
  o.name = argv[3];
  for (int i = 4; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--strings" && i + 1 < argc) {
      std::string list = argv[++i];
      size_t start = 0;
      while (start <= list.size()) {
        const size_t comma = list.find(',', start);
        const std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!name.empty()) o.strings.push_back(name);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    } else if (argument == "--from-pos" && i + 1 < argc) {
      o.fromPos = argv[++i];
    } else if (argument == "--pos-after" && i + 2 < argc) {
      char* end = nullptr;
      errno = 0;
      o.posAfter = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || errno != 0 || o.posAfter < 1) return false;
      o.posFile = argv[++i];
    } else if (argument == "end" || argument == "won" || argument == "lost") {
      o.outcomes.push_back(argument);
    } else {
      return false;
    }
  }
  return true;
}

// The traced commands, in place of the program's videos, missions, skins and main menu.
bool& Ended() {
  static bool ended = false;
  return ended;
}

class TraceActions final : public kvz::ScenarioActions {
 public:
  void UnloadMission() override {}
  void PlayVideo(const char* path) override { std::printf("play %s\n", path); }
  void StartMission(const char*, const char* mission) override { std::printf("map %s\n", mission); }
  void SetString(const char* name) override {
    std::printf("set %s\n", name);
    kvz::SetScenarioString(name);
  }
  void SelectSkin(const char* name) override { std::printf("set_skin %s\n", name); }
  void EndScript() override {
    std::printf("menu\n");
    Ended() = true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseArguments(argc, argv, options)) return Usage();
  if (!kvz::platform::SetWorkingDirectory(options.gameDir)) {
    std::fprintf(stderr, "kvz-script: no game folder %s\n", options.gameDir.c_str());
    return 1;
  }
  if (kvz::platform::FileExists("data\\system.fs")) kvz::FileSystem().Mount("data\\system.fs", 0);
  // The mission code reads the scenarios' conditions and command trees.
  kvz::InstallObjectCreation(&kvz::ProgramObjectCreation());
  kvz::LoadScenarioList("data\\scenarios");
  static TraceActions trace;
  kvz::SetScenarioActions(&trace);
  for (const std::string& name : options.strings) kvz::SetScenarioString(name.c_str());

  kvz::ScenarioState& runtime = kvz::GetGameState().scenario;
  if (kvz::SelectScenario(options.name.c_str(), false) != 0) {
    std::fprintf(stderr, "kvz-script: no scenario %s\n", options.name.c_str());
    return 1;
  }
  if (!options.fromPos.empty()) {
    const int loaded = kvz::LoadScenarioPos(options.fromPos.c_str());
    if (loaded != 0) {
      std::fprintf(stderr, "kvz-script: %s refused (%d)\n", options.fromPos.c_str(), loaded);
      return 1;
    }
  }

  size_t next = 0;
  long yields = 0;
  for (;;) {
    if (runtime.exec) {
      kvz::RunScenario();
      if (Ended()) break;
      ++yields;
      if (yields == options.posAfter && kvz::SaveScenarioPos(options.posFile.c_str()) != 0) {
        std::fprintf(stderr, "kvz-script: %s not written\n", options.posFile.c_str());
        return 1;
      }
    }
    if (runtime.current == nullptr) {
      std::printf("stopped\n");
      break;
    }
    if (next >= options.outcomes.size()) {
      std::printf("waiting\n");
      break;
    }
    const std::string& outcome = options.outcomes[next++];
    if (outcome == "lost") {
      // The game tick unloads a lost mission and shows the main menu; the script does not go on.
      std::printf("stopped\n");
      break;
    }
    runtime.exec = true;
  }
  kvz::FreeScenarioList();
  return 0;
}
