// The hidden cheat mode: a phrase typed anywhere switches it, and while it is on four keys held
// with Alt weaken player 1, reveal every unit, speed up times or win the mission. Never in a
// network game.
#pragma once

#include <cstdint>

namespace kvz {

struct CheatState {
  char ring[16] = {};  // the last typed characters
  unsigned index = 0;  // where the next one goes
  bool cheatMode = false;
  bool revealAllUnits = false;  // the visibility pass treats every unit as visible
  int32_t fakeTimeFactor = 0;   // above 0 divides construction, production and research times
};
CheatState& GetCheatState();
void ResetCheatState();

// Whether the `size` characters of the ring ending before `end` end with the phrase, compared
// without regard to ASCII case; an empty phrase matches.
bool RingBufferEndsWith(const char* ring, unsigned size, unsigned end, const char* phrase);
// 1 when the character completed the phrase (and toggled the mode): it is consumed.
int FeedCheatPhrase(unsigned ch);
// 1 when the key was a cheat key and acted.
int OnCheatKey(unsigned code, int pressed, const bool* keyState);

// Read by the economy and the visibility pass.
int32_t FakeTimeFactor();
bool RevealAllUnits();

}  // namespace kvz
