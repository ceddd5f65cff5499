// Allies and enemies of a player from the alliance tables: see alliance_players.h.
#include "game/alliance_players.h"

#include <algorithm>

namespace kvz {
namespace {

// Appends the members of one alliance table, leaving out `except`.
void AddMembers(PlayerSet& set, int32_t alliance, int32_t except) {
  const GameStateStruct& game = GetGameState();
  // Caps the walk at kPlayerCount entries, whatever count the game state holds.
  const uint32_t count = std::min<uint32_t>(game.allianceMemberCount[alliance], kPlayerCount);
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t member = game.allianceMembers[alliance][i];
    if (member != except && set.count < kPlayerCount) set.players[set.count++] = member;
  }
}

}  // namespace

bool PlayerSet::Contains(int32_t player) const { return std::find(begin(), end(), player) != end(); }

int32_t AllianceOfPlayer(int32_t player) {
  const PlayerRecord* record = GetGameState().Player(player);
  // Only 0 and 1 index the two tables. The -1 for other values makes AlliesOf and EnemiesOf return
  // an empty set.
  if (record == nullptr || record->alliance < 0 || record->alliance > 1) return -1;
  return record->alliance;
}

PlayerSet AlliesOf(int32_t player) {
  PlayerSet set;
  const int32_t alliance = AllianceOfPlayer(player);
  if (alliance >= 0) AddMembers(set, alliance, player);
  return set;
}

PlayerSet EnemiesOf(int32_t player) {
  PlayerSet set;
  const int32_t alliance = AllianceOfPlayer(player);
  // Without this exit, -1 would differ from both table numbers and the members of both alliances
  // would be listed as enemies.
  if (alliance < 0) return set;
  for (int32_t other = 0; other < 2; ++other) {
    if (other != alliance) AddMembers(set, other, player);
  }
  return set;
}

uint32_t EnemyMaskOf(int32_t player) {
  uint32_t mask = 0;
  for (int32_t enemy : EnemiesOf(player)) {
    // Shifting a 32-bit value by a negative count or by 32 and more is undefined, so such numbers
    // are left out. Enemies 1 and 3 give 2 | 8 = 10.
    if (enemy >= 0 && enemy < 32) mask |= 1u << enemy;
  }
  return mask;
}

uint32_t TeamMaskOf(int32_t player) {
  const PlayerRecord* record = GetGameState().Player(player);
  return record ? static_cast<uint32_t>(record->teamMask) : 0u;
}

}  // namespace kvz
