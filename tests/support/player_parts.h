// The players' economies and tactical AIs of the program for a test's player table: every record
// of it gets the program's, as the template loading makes them for a new table.
#pragma once

#include "ai/ai_services.h"
#include "economy/economy_install.h"
#include "game/game_state.h"

namespace kvz::test {

inline void MakeProgramEconomies() {
  for (int p = 0; p < kPlayerCount; ++p) {
    if (PlayerRecord* record = GetGameState().Player(p); record != nullptr && record->economy == nullptr) {
      ProgramEconomy().MakePlayerEconomy(*record);
    }
  }
}

inline void MakeProgramTacticalAis() {
  for (int p = 0; p < kPlayerCount; ++p) {
    if (PlayerRecord* record = GetGameState().Player(p); record != nullptr && record->tacticalAi == nullptr) {
      ProgramComputerPlayers().MakeTacticalAi(*record);
    }
  }
}

}  // namespace kvz::test
