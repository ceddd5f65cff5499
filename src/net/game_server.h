// The one object through which every change shared by all computers passes. This part holds the
// entity operations in a single-player game and answers for the entity framework's table
// (entities found by their EntityID); the network side (server and client columns) stands
// behind the driver seam and is installed by the network code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "entities/entity_id.h"
#include "entities/entity_table.h"
#include "net/net_services.h"

namespace kvz {

class Entity;
class Bullet;
struct AttackRecord;

// What GameServer::CreateEntity is asked to create, filled by its callers.
struct EntityCreateInfo {
  int32_t scrap[4] = {};   // water, energy, steel, high-grade steel of a scrap heap
  int32_t unused[2] = {};
  const char* templateName = nullptr;
  int32_t owner = 0;
  int32_t x = 0;
  int32_t z = 0;
  int32_t height = -1;     // -1: the surface height at (x, z)
  uint8_t facing = 0;      // 0..7
  int16_t placement = -1;  // >= 0: buildings are placed, stationary guns build up
  EntityID transport = kNoEntity;
  int16_t tubeNodeValue = 0;
  int32_t tubeNodeValue2 = 0;
  uint8_t creatorsWanted = 0;  // 255: as many as are free
  uint16_t carriedTypeCode = 79;
  int32_t upgradeLevel = 0;
};

// The network driver as the game server uses it. The network code implements it; a game server
// without a driver plays single player.
class INetDriver {
 public:
  virtual ~INetDriver() = default;
  // This computer hosts the network game.
  virtual bool IsServer() const = 0;
  // The game player of this computer.
  virtual int GetOwnPlayer() const = 0;
};

// The server and client columns of the entity operations. The network code installs them; a
// network game without them changes nothing and logs why.
class GameServerNetwork {
 public:
  virtual ~GameServerNetwork() = default;
  virtual Entity* CreateEntity(const EntityCreateInfo& info) = 0;
  virtual void SetEntityValue(EntityID id, int32_t key, int32_t value) = 0;
  virtual int32_t EntityCommand(EntityID id, int32_t command, int32_t argument) = 0;
  // A deleted entity of a player in a network game: the elimination check.
  virtual void CheckPlayerEliminated(Entity* entity) = 0;
  // The economy HQ of a player was lost in a network game.
  virtual void OnKeyEntityLost(Entity* entity) = 0;
  // The shared cargo changes of a network game. A network side that does not carry them changes
  // nothing: an entity stays where it is.
  virtual bool GoInside(Entity* entity, EntityID target, bool checkSpace) {
    (void)entity;
    (void)target;
    (void)checkSpace;
    return false;
  }
  virtual bool SendEntityOut(Entity* container, EntityID cargo) {
    (void)container;
    (void)cargo;
    return false;
  }
  virtual void TransferCargo(Entity* cargo, Entity* destination, Entity* source) {
    (void)cargo;
    (void)destination;
    (void)source;
  }
  virtual void SendUnitSpeed(int player, int setting, int speed) {
    (void)player;
    (void)setting;
    (void)speed;
  }
  // An attack in a network game: the server fires and sends the shot, a client asks the server.
  // Without the network side nothing is fired.
  virtual Bullet* AttackUnit(Entity* attacker, Entity* target, std::unique_ptr<AttackRecord> group);
};

// Game reactions the game server triggers; installed by the game code.
struct GameServerHooks {
  void (*onLocalPlayerDefeated)() = nullptr;
  void (*onPlayerDefeated)(int player) = nullptr;
};

class GameServer {
 public:
  enum class Mode { kSinglePlayer, kServer, kClient };

  GameServer() = default;
  ~GameServer() = default;
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  // -------------------------------------------------------------- session
  // Single player while no network game is active.
  Mode GetMode() const;
  // The program-wide network-game byte (NetworkGameFlag) is the one record of a running network
  // game; the game server reads it like every other part of the program.
  bool IsNetworkGame() const { return NetworkGameFlag() != 0; }
  void SetDriver(INetDriver* driver) { driver_ = driver; }
  INetDriver* Driver() const { return driver_; }
  void SetNetwork(GameServerNetwork* network) { network_ = network; }
  GameServerHooks& Hooks() { return hooks_; }

  bool missionRunning = false;
  bool paused = false;
  // 1 whenever the game server is not handling a received message.
  bool idle = true;
  bool gameOver = false;

  // -------------------------------------------------------------- the entity table
  // The entity framework's table under the game server's names (see entity_table.h).
  EntityID AllocateEntityID(int player) { return GetEntityTable().AllocateEntityID(player); }
  Entity* FindEntity(EntityID id) const { return GetEntityTable().FindEntity(id); }
  Entity* FindRegisteredEntity(EntityID id) const { return GetEntityTable().FindRegisteredEntity(id); }
  void RegisterEntity(EntityID id, Entity* entity) { GetEntityTable().RegisterEntity(id, entity); }
  void UnregisterEntity(EntityID id) { GetEntityTable().UnregisterEntity(id); }
  void ClearEntityTable() { GetEntityTable().ClearEntityTable(); }
  size_t RegisteredCount() const { return GetEntityTable().RegisteredCount(); }

  // -------------------------------------------------------------- entity operations
  // Creates an entity where and as the record says; null while paused outside message
  // handling, or when it cannot be created.
  Entity* CreateEntity(const EntityCreateInfo& info);
  // Entity::ApplyNetValue of the entity with that id.
  void SetEntityValue(EntityID id, int32_t key, int32_t value);
  // Entity::ApplyNetCommand of the entity; 0 when it is not found.
  int32_t EntityCommand(EntityID id, int32_t command, int32_t argument);
  // An economy headquarters was deleted by the entity pass.
  void OnKeyEntityLost(Entity* entity);
  // An entity (not an explosion or rocket) was deleted by the entity pass.
  void CheckPlayerEliminated(Entity* entity);

  // -------------------------------------------------------------- cargo
  // The entity goes into the target (Entity::GoInside): false for a missing entity or target.
  bool GoInside(Entity* entity, EntityID target, bool checkSpace);
  // The container sends the carried entity out at an exit point it chooses
  // (Entity::SendEntityOut without an exchange record).
  bool SendEntityOut(Entity* container, EntityID cargo);
  // The cargo's id leaves the source's cargo and joins the destination's.
  void TransferCargo(Entity* cargo, Entity* destination, Entity* source);
  // A player's unit speed setting (setting 0) reaches every computer.
  void SendUnitSpeed(int player, int setting, int speed);
  // -------------------------------------------------------------- attacks
  // The attacker fires at the target, or explodes without one; the group's record goes with the
  // shot. Nothing (null) unless the attacker has the energy and action points of an attack, and
  // nothing while paused outside message handling. A single-player game fires at once.
  Bullet* AttackUnit(Entity* attacker, Entity* target, std::unique_ptr<AttackRecord> group);
  // Makes the shot: at a target it is handed to the attacker's attack sequence and the attacker
  // gains its experience; an explosion without a target is stamped with the game time and put
  // into flight. The shot, which the bullet list owns once it flies.
  Bullet* FireShot(Entity* attacker, Entity* target, std::unique_ptr<AttackRecord> group);

 private:
  Entity* CreateEntityHere(const EntityCreateInfo& info, EntityID id);

  INetDriver* driver_ = nullptr;
  GameServerNetwork* network_ = nullptr;
  GameServerHooks hooks_;
};

GameServer& GetGameServer();
// Back to a single-player game server with an empty table (tests).
void ResetGameServer();
// Gives the entity framework the game server's answers: whether a network game runs and this
// computer hosts it, and the reports of the entity pass (a lost economy headquarters, a deleted
// entity for the elimination check). Done at program start.
void InstallGameServerEntityHooks();

}  // namespace kvz
