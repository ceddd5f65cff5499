// Who stands with and against a player: the allies and enemies of a player read from the two
// alliance tables of the game state, in table order.
#pragma once

#include <cstdint>

#include "entities/entity.h"
#include "game/game_state.h"

namespace kvz {

// A short list of player numbers in alliance-table order.
struct PlayerSet {
  int32_t count = 0;
  int32_t players[kPlayerCount] = {};

  const int32_t* begin() const { return players; }
  const int32_t* end() const { return players + count; }
  bool Contains(int32_t player) const;
};

// The alliance of a player's record (0 or 1), -1 without a record or for any other value.
int32_t AllianceOfPlayer(int32_t player);
// The members of the player's alliance other than the player.
PlayerSet AlliesOf(int32_t player);
// The members of every alliance other than the player's.
PlayerSet EnemiesOf(int32_t player);
// The player's team mask from its record (0 without one).
uint32_t TeamMaskOf(int32_t player);
// The bits of the player's enemies (EnemiesOf), as the detection masks hold players.
uint32_t EnemyMaskOf(int32_t player);

// Calls fn(entity) for every entity of the player, in list order. The callback must not delete
// entities.
template <typename Fn>
void ForEachEntityOf(int32_t player, Fn&& fn) {
  PlayerRecord* record = GetGameState().Player(player);
  if (record == nullptr) return;
  for (Entity* e = record->entityList; e != nullptr; e = e->nextOfOwner) fn(e);
}

}  // namespace kvz
