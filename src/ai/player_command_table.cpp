// The player command table: see player_command_table.h.
#include "ai/player_command_table.h"


namespace kvz {
namespace {

bool InTable(int player) { return player >= 0 && player < kPlayerCount; }

// The commands of a remote human come from his own computer and are never stored here.
bool Stores(int player) {
  // The range check comes first, so the record lookup and the later array writes only see an index
  // from 0 to kPlayerCount - 1.
  if (!InTable(player)) return false;
  const PlayerRecord* record = GetGameState().Player(player);
  // A player without a record still gets his commands stored; only a record under human control
  // blocks the write.
  return record == nullptr || record->control != kPlayerHuman;
}

}  // namespace

PlayerCommandTable& GetPlayerCommandTable() {
  // Built on the first call with zeroed arrays; every later call answers the same table.
  static PlayerCommandTable table;
  return table;
}

void ResetPlayerCommandTable() { GetPlayerCommandTable().Reset(); }

int32_t PlayerCommandTable::GetCommand(int player) const { return InTable(player) ? command_[player] : 0; }

int32_t PlayerCommandTable::GetTarget(int player) const { return InTable(player) ? target_[player] : 0; }

void PlayerCommandTable::SetCommand(int player, int32_t command) {
  // The target word keeps its old value: SetCommandWithTarget(2, 5, 9) and then SetCommand(2, 6)
  // leave command 6 beside target 9.
  if (Stores(player)) command_[player] = command;
}

void PlayerCommandTable::SetCommandWithTarget(int player, int32_t command, int32_t target) {
  if (!Stores(player)) return;
  command_[player] = command;
  target_[player] = target;
}

void PlayerCommandTable::ClearCommand(int player) {
  // Only the range is checked here, not Stores, so a human player's entry can be cleared too.
  if (!InTable(player)) return;
  command_[player] = 0;
  target_[player] = 0;
}

void PlayerCommandTable::Reset() {
  for (int p = 0; p < kPlayerCount; ++p) command_[p] = target_[p] = 0;
}

}  // namespace kvz
