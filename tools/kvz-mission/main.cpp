// kvz-mission: loads a mission of a game folder without window, sound or network, as the game
// starts it from the menu, or a save slot (--from) as the game's next tick loads it, without
// playing that tick; runs game ticks, saves when asked and prints what stands in the state
// report, which the game's input-script command `dump` also writes (mission/state_report.h),
// one line each:
//   mission M map FOLDER state FOLDER tileset T
//   player P control C alliance A flags 0xFF isle FOLDER stocks IRON ALDINIUM STEEL HGSTEEL ENERGY WATER
//   entity 0xID player P template T pos X Y Z facing F health H upgrade U
//          [building STATE connected 0|1 enet 0|1] energy N ap N transport 0xID   (id order; no
//          transport 0x00000000), each followed, where it has them, by
//     cargo 0xID 0xCARGO...                       its cargo in loading order
//     construction 0xID progress P levelled N creators WORKING MOVING first 0xID   an unfinished
//                                                 building
//     queue 0xID TEMPLATE COUNT... made WATER ENERGY STEEL HGSTEEL FIFTH SIXTH SECONDS
//                                                 its production or research queue and what
//                                                 the head has cost and taken so far
//   tube player P template T ...                  a tube piece: an entity line without its id,
//                                                 sorted (a load makes the pieces anew, new ids)
//   ehq 0xID first 0|1 per N free 0xID... working 0xID... requests 0xBUILDING/SERIAL/WANTED/SENT...
//                                                 an economy headquarters: first drones made,
//                                                 drones per building, its drones and requests
//   spawn NAME player P pos X Z ground|water count MIN MAX active A delay BASE RANGE next SECONDS units T...
//   weather start T records N, then weather I type T start S wind STRENGTH DIRECTION
//          temperature T values 0xW 0xW 0xW         the weather schedule
//   event I "NAME" flags 0xFF, each followed by
//     condition I activation|start J kind K met 0xW [left N]   (left: objects still to create)
//   scenario "NAME" cur_command I stack I... exec E strings "S"...   (scenario - without one)
//   pathgroup I 0xID...                           the user paths' groups and their units
//   path I point X Z RADIUS flags 0xF target 0xID, path I groups|rgroups GROUP...
//   goal I "NAME" DONE
//   clock game T turn N alliance A                always the last line
// Each tick moves the frame clocks on by 100 ms, or by --step MS (a game's frame after a load,
// say, played again with that frame's own step). The report comes after the last tick, its
// player tick included; a slot loaded without --ticks
// reports the state its save held, so a save and its load print the same report but for the
// state folder of the first line.
// --start runs the mission events' start as a new mission's first frame does (without briefing
// or autosave); --hook raises a mission event hook after it (turn N, button ID, enter, space, in
// the order given). Each action is printed as it runs ("action I KIND", I the event's index).
// A new mission's first tick starts its briefing, as the first frame does in a game of one
// computer; while it plays, the economy and the entities' work stand still, so timed checks
// count their ticks after its end. When a briefing played during the ticks, a line before the
// report tells the tick that saw it stop ("briefing stopped tick N", ticks counted from 1), or
// "briefing running" when it still plays after the last tick.
//
//   kvz-mission check GAMEDIR MISSION [--scenario NAME] [--from SLOT] [--ticks N] [--step MS] [--save SLOT]
//                     [--start] [--hook turn N | --hook button ID | --hook enter | --hook space]...
//                     [--ai-map P] [--seed N] [--turns N] [--ai-trace] [--eai]
//                     [--site P TEMPLATE [X,Z]]... [--relay P AX,AZ BX,BZ]...
// (--ai-map: ai_map.h; --seed, --turns, --ai-trace: ai_run.h; --site, --relay: site_check.h)
// --eai starts the mission as the game constant EAI_IsActive 1 does: every computer player's
// economic AI runs from the start.
//
// Exit 0 when the mission loaded and any asked save succeeded, else 1 with the reason on stderr.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ai_map.h"
#include "app/game_app.h"
#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "base/text_database.h"
#include "economy/economy_services.h"
#include "kvz-mission/ai_run.h"
#include "kvz-mission/site_check.h"
#include "entities/entity_table.h"
#include "entities/template_loading.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "game/game_tick.h"
#include "mission/briefing_player.h"
#include "mission/mission_events.h"
#include "mission/mission_loader.h"
#include "mission/mission_services.h"
#include "mission/save_game.h"
#include "mission/state_report.h"
#include "net/game_server.h"
#include "platform/sys.h"
#include "render/headless_renderer.h"
#include "render/renderer.h"

namespace {

struct Options {
  std::string gameDir;
  std::string mission;
  std::string scenario;
  std::string from;
  std::string save;
  long ticks = -1;  // -1: not given
  long stepMs = 100;  // --step MS: the frame clock's step of every tick
  bool start = false;
  struct Hook {
    std::string kind;
    long value = 0;
  };
  std::vector<Hook> hooks;
  bool events = false;  // print the actions and events
  long aiMap = -1;      // --ai-map P: player P's squares and tiles after its AI's start
  bool eai = false;     // --eai: the computer players' economic AI runs
};

bool ParseNumber(const std::string& text, long low, long high, long& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtol(text.c_str(), &end, 0);
  return end != text.c_str() && *end == '\0' && errno == 0 && out >= low && out <= high;
}

int Usage() {
  std::fprintf(stderr,
               "usage: kvz-mission check GAMEDIR MISSION [--scenario NAME] [--from SLOT] [--ticks N] [--step MS]\n"
               "                         [--save SLOT]\n"
               "                         [--start] [--hook turn N|button ID|enter|space]... [--ai-map P]\n"
               "                         [--seed N] [--turns N] [--ai-trace] [--eai] [--site P TEMPLATE [X,Z]]...\n"
               "                         [--relay P AX,AZ BX,BZ]...\n");
  return 2;
}

bool ParseArguments(int argc, char** argv, Options& o) {
  if (argc < 4 || std::string(argv[1]) != "check") return false;
  o.gameDir = argv[2];
  o.mission = argv[3];
  for (int i = 4; i < argc; ++i) {
    const std::string option = argv[i];
    if (const int taken = kvz::mission_tool::TakeAiRunOption(argc, argv, i)) {
      if (taken < 0) return false;
      continue;
    }
    if (const int taken = kvz::mission_tool::TakeSiteOption(argc, argv, i)) {
      if (taken < 0) return false;
      continue;
    }
    if (option == "--start") {
      o.start = o.events = true;
      continue;
    }
    if (option == "--eai") {
      o.eai = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    if (option == "--hook") {
      Options::Hook hook{argv[++i], 0};
      o.events = true;
      if (hook.kind == "turn" || hook.kind == "button") {
        if (i + 1 >= argc || !ParseNumber(argv[++i], -2147483647L, 2147483647L, hook.value)) return false;
      } else if (hook.kind != "enter" && hook.kind != "space") {
        return false;
      }
      o.hooks.push_back(hook);
      continue;
    }
    const std::string value = argv[++i];
    if (option == "--scenario") {
      o.scenario = value;
    } else if (option == "--from") {
      o.from = value;
    } else if (option == "--save") {
      o.save = value;
    } else if (option == "--ai-map") {
      if (!ParseNumber(value, 0, 12, o.aiMap)) return false;
    } else if (option == "--step") {
      if (!ParseNumber(value, 0, 60000, o.stepMs)) return false;
    } else if (option == "--ticks") {
      char* end = nullptr;
      errno = 0;
      o.ticks = std::strtol(value.c_str(), &end, 10);
      if (end == value.c_str() || *end != '\0' || errno != 0 || o.ticks < 0 || o.ticks > 1000000) return false;
    } else {
      return false;
    }
  }
  return true;
}

// The frame clock: game ticks of 100 ms each, or of the step --step gives.
uint32_t& Tick() {
  static uint32_t tick = 1000;
  return tick;
}

uint32_t& TickStep() {
  static uint32_t step = 100;
  return step;
}

void RunTick() {
  Tick() += TickStep();
  kvz::GameTick();
}

const char* SaveFailure(int result) {
  switch (result) {
    case kvz::kSaveGameNothing: return "no mission is loaded";
    case kvz::kSaveGameWriteFailed: return "a file of save\\work could not be written";
    case kvz::kSaveGameCopyFailed: return "save\\work could not be put into the slot";
    default: return "unknown failure";
  }
}

// Prints each action as it runs: "action EVENT KIND".
class ActionPrinter final : public kvz::MissionEventList::ActionWatcher {
 public:
  void ActionRuns(int32_t event, int32_t /*action*/, int32_t kind) override { std::printf("action %d %d\n", event, kind); }
};

// The first frame's start of the events and the asked hooks, each action printed as it runs.
void RunEvents(const Options& options) {
  kvz::MissionEventList& events = kvz::GetMissionEvents();
  ActionPrinter printer;
  events.actionWatcher = &printer;
  if (options.start) {
    kvz::GetGameState().firstFrameDone = true;
    events.Start();
  }
  for (const Options::Hook& hook : options.hooks) {
    if (hook.kind == "turn") {
      events.OnTurn(static_cast<int32_t>(hook.value));
    } else if (hook.kind == "button") {
      events.OnButtonPressed(static_cast<int32_t>(hook.value));
    } else if (hook.kind == "enter") {
      events.OnEnterPressed();
    } else {
      events.OnSpacePressed();
    }
  }
  events.actionWatcher = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseArguments(argc, argv, options)) return Usage();
  TickStep() = static_cast<uint32_t>(options.stepMs);
  if (!kvz::platform::SetWorkingDirectory(options.gameDir)) {
    std::fprintf(stderr, "kvz-mission: no game folder %s\n", options.gameDir.c_str());
    return 1;
  }
  kvz::platform::SetTickCountSource([] { return Tick(); });
  kvz::LogManager().OpenGameLogs();
  if (kvz::platform::FileExists("data\\system.fs")) kvz::FileSystem().Mount("data\\system.fs", 0);
  kvz::LoadGameConstants();
  if (options.eai) kvz::EAI_IsActive = 1;
  kvz::LoadTextDatabase();
  if (!kvz::StartHeadlessRenderer(640, 480)) {
    std::fprintf(stderr, "kvz-mission: cannot start the renderer\n");
    return 1;
  }
  kvz::ConnectSubsystems();
  kvz::Prepare();
  kvz::platform::CreateDirectory("save");
  kvz::platform::CreateDirectory("save\\work");

  std::string failure;
  kvz::mission_tool::StartAiRun();
  if (options.from.empty()) {
    // As the menu starts a mission.
    kvz::PrepareFreshStart();
    const int loaded = kvz::GetGameServer().LoadMissionGame(options.scenario.c_str(), options.mission.c_str(), nullptr);
    if (loaded != kvz::kLoadMissionOk) failure = "the mission could not be loaded";
  } else {
    if (kvz::LoadGame(options.from.c_str()) != kvz::kLoadGameFiled) {
      failure = "slot " + options.from + " was refused";
    } else {
      // As the next tick starts it, without that tick's frame: the report of a slot loaded
      // without --ticks is the state its save held.
      kvz::RunPendingLoad();
      if (kvz::GetGameState().appMode != kvz::AppMode::Mission) failure = "the saved mission could not be loaded";
    }
  }
  int result = failure.empty() ? 0 : 1;
  if (result == 0 && options.aiMap >= 0) kvz_mission::PrintAiMap(static_cast<int>(options.aiMap));
  if (result == 0 && options.events) RunEvents(options);
  if (result == 0 && !kvz::mission_tool::RunSiteChecks()) result = 1;
  if (result == 0) {
    long briefingStopped = 0;
    bool briefingSeen = false;
    if (kvz::mission_tool::AiRun().turns >= 0) {
      const long most = options.ticks >= 0 ? options.ticks : kvz::mission_tool::kDefaultTurnTicks;
      if (!kvz::mission_tool::RunTurns(most, RunTick)) result = 1;
    }
    for (long i = 0; kvz::mission_tool::AiRun().turns < 0 && i < options.ticks; ++i) {
      RunTick();
      if (kvz::GetBriefingPlayer().IsRunning()) {
        briefingSeen = true;
      } else if (briefingSeen && briefingStopped == 0) {
        briefingStopped = i + 1;
      }
    }
    if (briefingStopped > 0) {
      std::printf("briefing stopped tick %ld\n", briefingStopped);
    } else if (briefingSeen) {
      std::printf("briefing running\n");
    }
    kvz::WriteStateReport(stdout);
    if (!options.save.empty()) {
      const int saved = kvz::SaveGame(options.save.c_str(), false);
      if (saved == kvz::kSaveGameOk) {
        std::printf("saved %s\n", options.save.c_str());
      } else {
        std::printf("save failed: %s\n", SaveFailure(saved));
        failure = std::string("save failed: ") + SaveFailure(saved);
        result = 1;
      }
    }
  }
  if (!failure.empty()) std::fprintf(stderr, "kvz-mission: %s\n", failure.c_str());
  std::fflush(stdout);
  kvz::mission_tool::EndAiRun();
  kvz::UnloadMission();
  kvz::crShutdown();
  kvz::LogManager().CloseAll();
  return result;
}
