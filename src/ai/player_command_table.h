// The player command table: what each player's last unit command did (a move carried out or
// refused, an attack, a special action), written by the game server and the units and read by
// the computer players' unit routines while they wait for their commands to start and end.
#pragma once

#include <cstdint>

#include "ai/ai_services.h"
#include "game/game_state.h"

namespace kvz {

class PlayerCommandTable final : public PlayerCommandServices {
 public:
  int32_t GetCommand(int player) const override;
  void SetCommand(int player, int32_t command) override;
  void SetCommandWithTarget(int player, int32_t command, int32_t target) override;
  void ClearCommand(int player) override;
  // The target word of a player (nothing in the game reads it; tests do).
  int32_t GetTarget(int player) const;
  // Every command and target back to 0 (tests).
  void Reset();

 private:
  int32_t command_[kPlayerCount] = {};
  int32_t target_[kPlayerCount] = {};
};

PlayerCommandTable& GetPlayerCommandTable();
// Back to the table the program starts with (tests).
void ResetPlayerCommandTable();

}  // namespace kvz
