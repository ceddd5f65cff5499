// kvz-mission's seed, turns and AI trace: see ai_run.h.
#include "kvz-mission/ai_run.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ai/tai_trace.h"
#include "game/commands.h"
#include "game/game_state.h"
#include "net/game_server.h"
#include "platform/sys.h"

namespace kvz::mission_tool {
namespace {

bool ParseCount(const char* text, long low, long high, long& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && errno == 0 && out >= low && out <= high;
}

bool LocalAllianceHasTurn() {
  GameStateStruct& game = GetGameState();
  const PlayerRecord* local = game.Player(game.localPlayer);
  return local != nullptr && local->alliance == game.allianceWithTurn;
}

}  // namespace

AiRunOptions& AiRun() {
  static AiRunOptions options;
  return options;
}

int TakeAiRunOption(int argc, char** argv, int& i) {
  const std::string option = argv[i];
  if (option == "--ai-trace") {
    AiRun().trace = true;
    return 1;
  }
  if (option != "--seed" && option != "--turns") return 0;
  long value = 0;
  if (i + 1 >= argc || !ParseCount(argv[i + 1], 0, 2147483647L, value)) return -1;
  ++i;
  (option == "--seed" ? AiRun().seed : AiRun().turns) = value;
  return 1;
}

void StartAiRun() {
  if (AiRun().trace) SetTaiTraceSink([](const std::string& line) { std::printf("%s\n", line.c_str()); });
  // A headless run has nobody to resume a paused game: the local turn's start does not pause.
  if (AiRun().turns >= 0) GetGameOptions().autoPause = false;
  platform::SRand(static_cast<uint32_t>(AiRun().seed));
}

bool RunTurns(long maxTicks, void (*tick)()) {
  GameStateStruct& game = GetGameState();
  long ended = 0;
  uint16_t alliance = game.allianceWithTurn;
  auto count = [&] {
    if (game.allianceWithTurn != alliance) {
      ++ended;
      alliance = game.allianceWithTurn;
    }
  };
  for (long n = 0; n < maxTicks && ended < AiRun().turns; ++n) {
    tick();
    count();
    if (ended < AiRun().turns && LocalAllianceHasTurn()) {
      // The local player presses end turn; where the mission's command restriction refuses the
      // button, the turn ends as the command would end it.
      if (EndTurnCommand() == 0) GetGameServer().EndTurn(false, -1);
      count();
    }
  }
  if (ended >= AiRun().turns) return true;
  std::printf("timeout\n");
  return false;
}

void EndAiRun() {
  if (AiRun().trace) SetTaiTraceSink(nullptr);
}

}  // namespace kvz::mission_tool
