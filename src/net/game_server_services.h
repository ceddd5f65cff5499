// What the game core, the entity framework and the units ask of the game server beyond its
// entity table: the session settings a turn reads, the players still in the game, the
// per-player statistics records, the weather schedule's refill, the end of a turn, and the moves
// of units. The game server (net/game_server.h) implements it.
#pragma once

#include <cstdint>

#include "base/service_seam.h"
#include "entities/entity_id.h"

namespace kvz {

class Entity;
class FRPath;

// Players 0-7 have a statistics record.
constexpr int kStatisticsPlayerCount = 8;
// Unit kinds of the statistics counts: a template's unit type 0..5.
constexpr int kStatisticsUnitKinds = 6;

// Combat modes of a network game.
constexpr int32_t kCombatModeNormal = 1;
constexpr int32_t kCombatModeCombat = 2;  // a turn start fills every unit's energy

// One player's statistics, kept by the game server.
struct PlayerStatistics {
  // The player's six statistics values truncated to integers, in the order of the record's
  // values 0, 2, 3, 1, 4, 5: iron, steel, high-grade steel, aldinium, energy, water.
  int32_t economy[6] = {};
  int32_t unitsCreated[kStatisticsUnitKinds] = {};
  int32_t unitsDestroyed[kStatisticsUnitKinds] = {};
  int32_t buildingsCreated = 0;
  int32_t buildingsDestroyed = 0;
};

class GameServerServices {
 public:
  virtual ~GameServerServices() = default;

  // The session settings: combat mode (1 normal, 2 combat) and the turn time limit in seconds
  // (-1 none).
  virtual int32_t CombatMode() const = 0;
  virtual int32_t TurnTimeLimit() const = 0;
  // The players present in the game into `out` (room for 13); their count.
  virtual int GetActivePlayers(int32_t* out) const = 0;
  // A player's six statistics values (the PlayerRecord's production values, in ResourceKind
  // order), stored truncated.
  virtual void SetPlayerStatistics(int player, const float values[6]) = 0;
  // The statistics record of a player, or null when the game keeps none for it.
  virtual const PlayerStatistics* GetPlayerStatistics(int player) const = 0;
  // A unit or building of the entity's owner was created (true) or destroyed (false).
  virtual void RecordUnitStatistic(Entity* entity, bool created) = 0;
  // Called first by every weather frame: refills the weather schedule once the game has reached
  // its second record, and applies the record then in force.
  virtual void GenerateWeather() = 0;
  // The end of a turn: forced it passes at once; otherwise one player (-1 the local one) has
  // finished.
  virtual void EndTurn(bool forced, int player) = 0;
  // The turn timer's expiry: the turn of the alliance that has it ends, forced.
  virtual void OnTurnTimeExpired() = 0;
  // GameServer::MoveUnit: the unit moves along the path, which the call owns from here on (null
  // means no path was found: the move is refused); `enter` is the entity the unit goes into at
  // the end, -1 none.
  virtual void MoveUnit(Entity* unit, FRPath* path, EntityID enter) = 0;
  // GameServer::EndMove: the unit's move has ended (player -1: reported on this computer).
  virtual void EndMove(EntityID id, int player) = 0;
  // GameServer::EntityCommand: Entity::ApplyNetCommand of the entity on every computer (at once
  // in a single-player game); 0 when it is not found.
  virtual int32_t EntityCommand(EntityID id, int32_t command, int32_t argument) = 0;
};

// The program's game server.
inline GameServerServices& Server() { return ServiceSeam<GameServerServices>::Get(); }

}  // namespace kvz
