// The one object through which every change shared by all computers passes. This part holds the
// entity operations in a single-player game and answers for the entity framework's table
// (entities found by their EntityID); the network side (server and client columns) stands
// behind the driver seam and is installed by the network code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "entities/entity_id.h"
#include "entities/entity_table.h"
#include "net/net_services.h"

namespace kvz {

class Entity;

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

struct NetEvent;
class NetMessageHistory;

// The network driver as the game server uses it (CNetDriver; tests fake it). A game server
// without a driver plays single player. Besides the two questions every driver answers, the
// operations default to a driver that carries nothing: nothing is sent, received or connected.
class INetDriver {
 public:
  virtual ~INetDriver() = default;
  // This computer hosts the network game.
  virtual bool IsServer() const = 0;
  // The game player of this computer.
  virtual int GetOwnPlayer() const = 0;

  // Sends a new game message to a game player 0-7, 200 (the server's player) or 1000 (every
  // player), with a SafeID appended: the bytes sent, 0 for a null message, -1 when it cannot go.
  virtual int Send(const uint8_t*, int, int) { return -1; }
  // Sends a message of the histories again as it was recorded, SafeID included.
  virtual int SendStored(const uint8_t*, int, int) { return -1; }
  // The next received message (its SafeID taken off) into a buffer of at least 1300 bytes, and
  // its sender's game player: its length, or -1 when none is waiting or it was dropped.
  virtual int Receive(uint8_t*, int, int&) { return -1; }
  // Whether a message waits: on the server from net id `netId` (1001: any; the net id found
  // is written back), on a client at all.
  virtual bool HasMessage(int&) { return false; }
  // Makes the endpoint: a server or a client (resetOnly: only resets what a first creation
  // resets). 1 when it was made.
  virtual int Create(bool, bool) { return 0; }
  // Once per frame: the driver's event (0 nothing) with its record.
  virtual int Update(NetEvent&) { return 0; }
  // The server sends a client's message on to every other connected player.
  virtual void RelayToOthers(const uint8_t*, int, int) {}
  // While set (not -1), new messages carry this SafeID: those that announce a carried-out request.
  virtual void SetPresetSafeID(int32_t) {}
  virtual int32_t PresetSafeID() const { return -1; }
  // While off, sent messages are not recorded.
  virtual void SetHistoryEnabled(bool) {}
  virtual const NetMessageHistory* SentHistory() const { return nullptr; }
  virtual const NetMessageHistory* ReceivedHistory() const { return nullptr; }
  // Index 0-999 of a received SafeID, -1 when it is not held.
  virtual int FindReceivedSafeID(int32_t) const { return -1; }
  virtual void SetResendPeriod(uint32_t) {}
  virtual void ResetSilenceTimers() {}
  virtual uint32_t GetServerTime() const { return 0; }
  virtual bool IsPlayerConnected(int) const { return false; }
  virtual int NetIdToPlayer(int) const { return -1; }
  virtual int PlayerToNetId(int) const { return -1; }
  virtual const char* GetPlayerName(int) const { return nullptr; }
  virtual int GetClientCount() const { return 0; }
  virtual int GetPlayerCount() const { return 0; }
  virtual void SetMaxPlayers(int) {}
  virtual void SetClosed(bool) {}
  virtual void StartSession(int) {}
  // The endpoint's state (3 running, 8 lingering), -1 without one.
  virtual int GetState() const { return -1; }
  virtual void Leave() {}
  virtual void Linger() {}
  virtual void Close() {}
  // The game player of the server, and the one before the last host change.
  virtual int ServerPlayer() const { return -1; }
  virtual int PreviousServerPlayer() const { return -1; }
  // Set until the game server has handled the first session-ready event.
  virtual bool FirstCreation() const { return false; }
  virtual void ClearFirstCreation() {}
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
