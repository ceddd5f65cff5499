// kvz-mission's options for the computer players: --seed N seeds the program's rand just before
// the mission starts (default 1), --turns N runs ticks until N alliance turns have ended (the
// local player's alliance ends its turn at its first tick, as its end-turn command does; a
// computer alliance when its computer players end it; at most --ticks ticks, default 200000,
// then the line "timeout" and exit 1), and --ai-trace prints the AI trace as it happens.
#pragma once

namespace kvz::mission_tool {

struct AiRunOptions {
  long seed = 1;
  long turns = -1;  // -1: no --turns
  bool trace = false;
};
AiRunOptions& AiRun();

constexpr long kDefaultTurnTicks = 200000;

// Takes the option at argv[i] when it is one of these, moving i past its value: 1 taken, 0 not
// one of these, -1 one of these with a bad value.
int TakeAiRunOption(int argc, char** argv, int& i);
// Before the mission starts: the seed, and the trace printed to stdout when asked.
void StartAiRun();
// Runs `tick` until the asked turns have ended or `maxTicks` ticks ran; false after printing
// "timeout" when the turns did not end.
bool RunTurns(long maxTicks, void (*tick)());
// Removes the trace's sink.
void EndAiRun();

}  // namespace kvz::mission_tool
