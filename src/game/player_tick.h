// The player tick: once per mission frame, after the entity pass, the work of the buildings of
// every player this computer drives (the local player and the computer players), their economy
// step, the stocks kept within the capacities, each player's statistics once a second, the
// local player's resource warnings, the selected building's panel and the resource counters.
#pragma once

#include <cstdint>
#include <vector>

namespace kvz {

class PlayerRecord;

// The ticks after a mission load in which no economy step runs.
constexpr int32_t kEconomyWarmUpTicks = 4;

struct PlayerTickState {
  int32_t warmUp = 0;
  // When each player last sent its statistics (-1.0 none yet): one stamp per player, so that
  // every player this computer drives sends its own once a second and the local player's
  // warnings run whatever the numbers of the computer players.
  float statisticsTime[13] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f,
                              -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
  // Set while the warm-up runs; every economy's first step after it starts its clock anew, and
  // the tick clears it once all have run.
  uint8_t economyResync = 0;
};

PlayerTickState& GetPlayerTickState();
// Every mission load: four ticks of warm-up and no statistics sent yet.
void ResetPlayerTickForMission();

void PlayerTick(float gameTime);
// The warning state of resource k of a player: a stock below 1 is listed as empty (until it
// rises above the low threshold), else one below the low threshold as low (until it rises above
// the clear threshold).
void CheckResourceWarning(PlayerRecord& record, int k, std::vector<int>& low, std::vector<int>& empty);

}  // namespace kvz
