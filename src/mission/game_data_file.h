// game_data.def: the running state of a mission that has no other home (the clocks, the local
// player's resources and statistics, the weather schedule, whose turn it is and the turn
// counter), written into every save and read back when a mission loads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kvz {

struct DefNode;

// Writes game_data.def into a folder: 0, or -1 when it cannot be written. A carry-over save (the
// next mission of a scenario starts from it) leaves out the clocks, the weather and the turn.
int SaveEngineAndGameData(std::string_view folder, bool carryOver);

// Reads game_data.def of save\work when it is there, else of the state folder, then starts the
// real and the game clock at the values read and stops the game clock until the mission starts.
// While a mission starts afresh its turn, turn start, weather start and statistics stay the
// mission's own. Always 0: a missing or unreadable file leaves the defaults.
int LoadEngineAndGameData(std::string_view stateFolder);

// Why a line of game_data.def holds a value that no game reaches (a clock past four months, a
// stock past 1e9, a turn time or count out of range, a number that is none), or "" for a line
// within range. The reader leaves such a line out and the save check refuses the file.
std::string GameDataLineFault(const DefNode& node);

// The turn the mission start begins with: the alliance that has it and its remaining seconds.
struct LoadedTurn {
  int32_t alliance = 0;
  int32_t remainingSeconds = 4;
  // A saved game's weather schedule came with its start time, which the mission start keeps.
  bool weatherStartLoaded = false;
};
LoadedTurn& GetLoadedTurn();

}  // namespace kvz
