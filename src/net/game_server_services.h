// What the game core, the entity framework and the units ask of the game server beyond its
// entity table: the session settings a turn reads, the players still in the game, the
// per-player statistics records, the weather schedule's refill, the end of a turn, the moves
// of units, and every change to the entities that all computers of a network game share (the
// creations, deaths, cargo moves, attacks and values). The game server (net/game_server.h)
// implements it.
#pragma once

#include <cstdint>
#include <memory>

#include "base/service_seam.h"
#include "entities/entity_id.h"

namespace kvz {

class Bullet;
class Entity;
class FRPath;
struct AttackRecord;
struct EAIBuildingOrder;
struct ScrapResources;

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
  // A player's unit speed setting (setting 0; game message type 22) reaches every computer.
  virtual void SendUnitSpeed(int player, int setting, int speed) = 0;
  // GameServer::EntityCommand: Entity::ApplyNetCommand of the entity on every computer (at once
  // in a single-player game); 0 when it is not found.
  virtual int32_t EntityCommand(EntityID id, int32_t command, int32_t argument) = 0;

  // ------------------------------------------------------------ the entities' shared changes
  // A network game runs; this computer hosts it.
  virtual bool IsNetworkGame() const = 0;
  virtual bool IsNetworkServer() const = 0;
  // The entity pass deleted an economy headquarters (OnKeyEntityLost), or an entity that counts
  // for the elimination check (CheckPlayerEliminated).
  virtual void OnKeyEntityLost(Entity* entity) = 0;
  virtual void CheckPlayerEliminated(Entity* entity) = 0;
  // The shared cargo changes: an entity goes into a transport (false for a missing entity or
  // transport); a transport sends a carried entity out; the cargo goes from the source
  // transport into the destination (nothing when the source does not carry it).
  virtual bool GoInside(Entity* entity, EntityID transport, bool checkSpace) = 0;
  virtual bool SendEntityOut(Entity* transport, EntityID cargo) = 0;
  virtual void TransferCargo(Entity* cargo, Entity* destination, Entity* source) = 0;
  // The attacker fires at the target (explodes without one), the group record going with the
  // shot; the shot made, or null.
  virtual Bullet* AttackUnit(Entity* attacker, Entity* target, std::unique_ptr<AttackRecord> group) = 0;
  // Entity::ApplyNetValue of the entity on every computer.
  virtual void SetEntityValue(EntityID id, int32_t key, int32_t value) = 0;
  // A service act (commands 11-26) of the server entity on the target, with the amount this
  // computer applied, replayed exactly on every other computer.
  virtual void SendServiceAct(EntityID server, int32_t command, EntityID target, int32_t amount) = 0;
  // The entity dies at once here and on every computer.
  virtual void DestroyEntity(EntityID id) = 0;
  // The creations, each the entity made or null (also where another computer creates it); a
  // height of -1 is the surface, a facing one of the eight directions:
  // a scrap heap of the template for a player at (x, z) with its amounts, on the surface;
  virtual Entity* CreateScrapHeap(const char* templateName, int owner, int32_t x, int32_t z, int32_t facing,
                                  const ScrapResources& amounts) = 0;
  // an entity of the template for a player at (x, z, height) (the headquarters' builder drones,
  // a rocket's impact, a grenade's mine);
  virtual Entity* CreatePlacedEntity(const char* templateName, int owner, int32_t x, int32_t z, int32_t height,
                                     int32_t facing) = 0;
  // a unit a factory made, with the type code of the structure a Klaywor carries (79 for none)
  // and the unit's upgrade level;
  virtual Entity* CreateProducedUnit(const char* templateName, int owner, int32_t x, int32_t z, int32_t height,
                                     int32_t facing, uint16_t carriedTypeCode, int32_t upgradeLevel) = 0;
  // the building or emplacement a Klaywor turns into: placed (a building is laid out, an
  // emplacement plays its build animation), on the surface;
  virtual Entity* CreateDeployedEntity(const char* templateName, int owner, int32_t x, int32_t z,
                                       int32_t facing) = 0;
  // a building placed from the headquarters' menu: a construction site on the surface asking for
  // that many drones (255: all free ones), at an upgrade level.
  virtual Entity* CreatePlacedBuilding(const char* templateName, int owner, int32_t x, int32_t z, int32_t facing,
                                       uint8_t creatorsWanted, int32_t upgradeLevel) = 0;
  // a building the economic AI puts up: a construction site as the order sets it out (placed,
  // carrying nothing), the order's builder drones asked for.
  virtual Entity* CreateEaiBuilding(const EAIBuildingOrder& order) = 0;
};

// The program's game server.
inline GameServerServices& Server() { return ServiceSeam<GameServerServices>::Get(); }
// Installs another implementation in place of the program's own (not owned; tests); null gives
// the program's own back.
inline void InstallServer(GameServerServices* server) { ServiceSeam<GameServerServices>::Install(server); }
// Whether a network game runs, and whether this computer is one of its clients.
inline bool IsNetworkGameRunning() { return Server().IsNetworkGame(); }
inline bool IsNetworkClient() { return Server().IsNetworkGame() && !Server().IsNetworkServer(); }

}  // namespace kvz
