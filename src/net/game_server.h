// The one object through which every change shared by all computers passes, in its three modes:
// a single-player game changes at once; in a network game the server changes and announces, a
// client asks the server and changes when the announcement comes. It answers for the entity
// framework's table (entities found by their EntityID) and reaches the other computers through
// its driver (tests give it a fake one).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "entities/entity_id.h"
#include "entities/entity_table.h"
#include "net/game_messages.h"
#include "net/game_server_services.h"
#include "net/lobby_link.h"
#include "net/loopback_queue.h"
#include "net/move_reservations.h"
#include "net/net_services.h"
#include "net/turn_tracker.h"

namespace kvz {

class Entity;
class Bullet;
class NetContext;
class CNetDriver;
class UnitTemplate;
class FRPath;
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

struct DiscoveredServerEntry;
struct NetEvent;
class NetMessageHistory;

// The network driver as the game server uses it (CNetDriver; tests fake it). A game server
// without a driver plays single player.
class INetDriver {
 public:
  virtual ~INetDriver() = default;
  // This computer hosts the network game.
  virtual bool IsServer() const = 0;
  // The game player of this computer.
  virtual int GetOwnPlayer() const = 0;

  // Sends a new game message to a game player 0-7, 200 (the server's player) or 1000 (every
  // player), with a SafeID appended: the bytes sent, 0 for a null message, -1 when it cannot go.
  virtual int Send(const uint8_t*, int, int) = 0;
  // Sends a message of the histories again as it was recorded, SafeID included.
  virtual int SendStored(const uint8_t*, int, int) = 0;
  // The next received message (its SafeID taken off) into a buffer of at least 1300 bytes, and
  // its sender's game player: its length, or -1 when none is waiting or it was dropped.
  virtual int Receive(uint8_t*, int, int&) = 0;
  // Whether a message waits: on the server from net id `netId` (1001: any; the net id found
  // is written back), on a client at all.
  virtual bool HasMessage(int&) = 0;
  // Makes the endpoint: a server or a client (resetOnly: only resets what a first creation
  // resets). 1 when it was made.
  virtual int Create(bool, bool) = 0;
  // Once per frame: the driver's event (0 nothing) with its record.
  virtual int Update(NetEvent&) = 0;
  // The server sends a client's message on to every other connected player.
  virtual void RelayToOthers(const uint8_t*, int, int) = 0;
  // While set (not -1), new messages carry this SafeID: those that announce a carried-out request.
  virtual void SetPresetSafeID(int32_t) = 0;
  virtual int32_t PresetSafeID() const = 0;
  // While off, sent messages are not recorded.
  virtual void SetHistoryEnabled(bool) = 0;
  virtual const NetMessageHistory* SentHistory() const = 0;
  virtual const NetMessageHistory* ReceivedHistory() const = 0;
  // Index 0-999 of a received SafeID, -1 when it is not held.
  virtual int FindReceivedSafeID(int32_t) const = 0;
  // Whether this computer numbered the SafeID for a message of its own (it counts them from its
  // first net id in steps of 8, so no other computer of the session numbers the same).
  virtual bool NumberedHere(int32_t) const = 0;
  // The SafeID of the message Receive returned last (-1 none).
  virtual int32_t LastReceivedSafeID() const = 0;
  // Whom the message Receive returned last was addressed to by its sender: 1000 every player,
  // else the one game player (on the setup screen the setup number) it went to; -1 none.
  virtual int LastReceivedDestination() const = 0;
  virtual void SetResendPeriod(uint32_t) = 0;
  virtual void ResetSilenceTimers() = 0;
  virtual uint32_t GetServerTime() const = 0;
  virtual bool IsPlayerConnected(int) const = 0;
  virtual int NetIdToPlayer(int) const = 0;
  virtual int PlayerToNetId(int) const = 0;
  virtual const char* GetPlayerName(int) const = 0;
  // The name a net id has in the transport's name table, null when it has none.
  virtual const char* GetNetIdName(int) const = 0;
  virtual int GetClientCount() const = 0;
  virtual int GetPlayerCount() const = 0;
  virtual void SetMaxPlayers(int) = 0;
  virtual void SetClosed(bool) = 0;
  virtual void StartSession(int) = 0;
  // Asks the network for servers (a client): the number that answered; each of them once from
  // GetDiscoveredServers, then null.
  virtual int DiscoverServers() = 0;
  virtual const DiscoveredServerEntry* GetDiscoveredServers() = 0;
  // The endpoint's state (3 running, 8 lingering), -1 without one.
  virtual int GetState() const = 0;
  virtual void Leave() = 0;
  virtual void Linger() = 0;
  virtual void Close() = 0;
  // The game players lost at the server's last event 2 (-1 ends the list).
  virtual const int32_t* LostPlayers() const = 0;
  // The game player of the server, and the one before the last host change.
  virtual int ServerPlayer() const = 0;
  virtual int PreviousServerPlayer() const = 0;
  // Set until the game server has handled the first session-ready event.
  virtual bool FirstCreation() const = 0;
  virtual void ClearFirstCreation() = 0;
  // While the players are still on the setup screen (the transport's first session).
  virtual bool InFirstSession() const = 0;
  // Every entry of both histories freed.
  virtual void ClearHistories() = 0;
  // The game player of a slot 0-7 of the player map, -1 when the slot has no net id; a slot's
  // game player given anew; the server's game player given anew.
  virtual int MapSlotPlayer(int) const = 0;
  virtual void SetMapSlotPlayer(int, int) = 0;
  virtual void SetServerPlayer(int) = 0;
  // Voice (the voice chat): the payload size of the oldest queued voice datagram of a sender
  // net id (-1 none); taking it (its payload copied when `out` is given; its id becomes the last
  // one consumed from that sender); every queue emptied; one packet sent once to a game player
  // (the bytes sent, -1 when it cannot go).
  virtual int PeekVoice(int) const = 0;
  virtual void TakeVoice(int, uint8_t*) = 0;
  virtual void ClearVoiceQueues() = 0;
  virtual int SendVoice(const uint8_t*, int, int) = 0;
};

// A game player's slot of a network game (players 0-7), kept by the network side.
struct NetPlayerSlot {
  uint8_t alliance = 0;
  uint8_t present = 0;  // the player said hello, or the setup's final slot table has him
  uint8_t lost = 0;     // the connection to the player was lost
};
constexpr int kNetPlayerSlotCount = 8;


class GameServer : public GameServerServices {
 public:
  enum class Mode { kSinglePlayer, kServer, kClient };

  GameServer();
  ~GameServer() override;
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  // -------------------------------------------------------------- session
  // Single player while no network game is active.
  Mode GetMode() const;
  // The program-wide network-game byte (NetworkGameFlag) is the one record of a running network
  // game; the game server reads it like every other part of the program.
  bool IsNetworkGame() const override { return NetworkGameFlag() != 0; }
  bool IsNetworkServer() const override { return GetMode() == Mode::kServer; }
  void SetDriver(INetDriver* driver) { driver_ = driver; }
  INetDriver* Driver() const { return driver_; }
  // The program's own driver over the process's sockets, the one in use unless a test sets
  // another.
  INetDriver* OwnDriver() const;
  // The slots of the own driver's context filled again (InstallGameServerDriverCallbacks).
  void InstallDriverCallbacks();
  NetContext& OwnContext() const { return *ownContext_; }
  // The own driver closed and made afresh, and in use again (tests).
  void ResetOwnDriver();

  bool missionRunning = false;
  bool paused = false;
  // 1 whenever the game server is not handling a received message.
  bool idle = true;
  bool gameOver = false;

  // -------------------------------------------------------------- session settings
  // Combat mode 1 normal, 2 combat (a turn start fills the energy); the turn time limit in
  // seconds, -1 none. The network code sets them for a network game.
  int32_t CombatMode() const override { return combatMode_; }
  void SetCombatMode(int32_t mode) { combatMode_ = mode; }
  int32_t TurnTimeLimit() const override { return turnTimeLimit_; }
  void SetTurnTimeLimit(int32_t seconds) { turnTimeLimit_ = seconds; }
  NetPlayerSlot netPlayerSlots[kNetPlayerSlotCount];

  // The players in the game: in a network game the slots 0-7 that are present and not lost,
  // else the players 0-12 whose PlayerControl is not 0. Their count.
  int GetActivePlayers(int32_t* out) const override;

  // -------------------------------------------------------------- statistics
  // Keeps the six values of a player 0-7, truncated, in the record's order.
  void SetPlayerStatistics(int player, const float values[6]) override;
  // In a network game the record of a present slot; in single player those of players 0 and 1.
  const PlayerStatistics* GetPlayerStatistics(int player) const override;
  // Counts a unit by its unit type, or a building, of an owner 0-7; tube pieces do not count.
  void RecordUnitStatistic(Entity* entity, bool created) override;
  // Every record back to zero (a new session).
  void ResetStatistics();
  // The economy values of the players whose statistics this computer keeps (a client its own
  // player, the server also the session's computer players), each with the deposits under
  // its iron ore and aldinium mines, to every other computer.
  void SendStatistics();
  // A received record: its values go to the player's record, its mines to the sender's table.
  void ReceiveStatistics(const StatisticsMessage& m, int sender);
  // The mines a player last reported (sending player 0-7), at most 100.
  const MineRecord* MineTable(int player) const {
    return player >= 0 && player < kNetPlayerSlotCount ? mineTables_[player] : nullptr;
  }
  static constexpr uint32_t kStatisticsPeriodMs = 10000;

  // -------------------------------------------------------------- turns
  // The end of a turn: forced (the turn time ran out) it passes at once; otherwise one player
  // (-1 the local one) has finished. In single player the human's end passes the turn at once,
  // the computer players' ends only when every computer player of the other alliance ended.
  void EndTurn(bool forced, int player) override;
  // The bottom bar's turn timer ran out: logged on the network log, then the turn ends forced.
  void OnTurnTimeExpired() override;
  // The alliance after `endedAlliance` starts its turn with its turn time limit.
  void StartTurn(int endedAlliance, bool quiet);
  // The computer players still in the game whose alliance is not the local player's.
  int CountOtherAlliancePlayers() const;
  bool ownTurnDone = false;  // a network client declared its turn done
  // A network game's turn ended before the server had its tracker (carried out when the session
  // is ready); a client's forced end, carried out should it become the server.
  bool endTurnPending = false;
  bool forcedTurnEndPending = false;
  // The server's turn tracker, made anew from the connected and computer players 0-7 by their
  // slots' alliances.
  void BuildTurnTracker();
  const TurnTracker* Tracker() const { return turnTracker_ ? &*turnTracker_ : nullptr; }
  // The server: once every member of the alliance with the turn declared, the turn passes on
  // every computer.
  void CheckAllianceDone();

  // -------------------------------------------------------------- pause
  // The server pauses every computer (a client asks the server to).
  void RequestPause();
  void PauseAll();
  void ContinueAll();
  // This computer is ready to go on: the server counts it, a client tells the server. Once every
  // computer of the session reported, the game goes on.
  void ReportReady();
  // Every Update of the server while the mission runs: a pause requested more than 5 s ago with
  // no move under way asks every computer whether it is ready.
  void PeriodicChecks();
  static constexpr uint32_t kPauseReadyDelayMs = 5000;
  bool pauseRequested = false;
  uint32_t pauseRequestTime = 0;
  // Single player: the computer players of the other alliance and how many of them ended their
  // turn. The count is taken again at every turn start, so that a defeated player is not
  // waited for.
  int32_t otherAlliancePlayers = 0;
  int32_t endedTurnCount = 0;

  // -------------------------------------------------------------- weather
  // The first weather records of a mission: the schedule filled, the first record applied and
  // the schedule logged. The record count.
  int InitWeather();
  // Every frame: once the game time has passed the second record's time, the first record is
  // dropped and the schedule refilled (a network client waits for the server's records), then
  // applied.
  void GenerateWeather() override;
  // Drops the first record and draws new ones up to the capacity.
  void GenerWeatherFrame();
  // Draws the records from the current count up to the capacity; the schedule starts now when
  // it drew any.
  void GenerateWeatherRecords();
  // A network server's record of the schedule to every other computer.
  void SendWeatherRecord(uint32_t index);
  // A network client's record from the server: a refill of the last index moves the schedule
  // down one record first, an index beyond the count extends it.
  void ReceiveWeatherRecord(const WeatherMessage& m);

  // -------------------------------------------------------------- mission start
  // The one mission start (saveFolder null for a new game): the scenario selected by name when
  // none is current, the mission loaded, the weather started, the players' buffers, move
  // buffers, team masks and sight prepared, the first turn started (or the saved one restored)
  // and the camera placed. A mission that cannot be loaded is logged and the main menu shown
  // again. The loader's result.
  int LoadMissionGame(const char* scenario, const char* mission, const char* saveFolder);
  // A network game's tech-level list for a player's items net: level 1 reads
  // data\game\UpgLevel1.txt, level 2 data\game\UpgLevel2.txt, and applies it; the basic level
  // 0 (and a player without an items net) gets none.
  void ApplyTechLevelList(int player);
  // The two barriers of a network game's start: every computer has loaded the mission, and
  // every computer has started its computer players.
  enum Barrier { kBarrierLoaded = 1, kBarrierShown = 2 };
  // A computer reached the barrier: the server counts its own report, a client tells the
  // server. Once the count reaches the expected count the server tells every computer to go on.
  void ReportBarrier(Barrier barrier);
  // Set when this computer may pass the barrier it waits at; cleared after each barrier.
  bool barrierPassed = false;
  // The barrier a network start waits at (0 none): a lost player counts as its report.
  int waitingBarrier = 0;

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
  // The creations the entities ask for, as records of CreateEntity.
  Entity* CreateScrapHeap(const char* templateName, int owner, int32_t x, int32_t z, int32_t facing,
                          const ScrapResources& amounts) override;
  Entity* CreatePlacedEntity(const char* templateName, int owner, int32_t x, int32_t z, int32_t height,
                             int32_t facing) override;
  Entity* CreateProducedUnit(const char* templateName, int owner, int32_t x, int32_t z, int32_t height,
                             int32_t facing, uint16_t carriedTypeCode, int32_t upgradeLevel) override;
  Entity* CreateDeployedEntity(const char* templateName, int owner, int32_t x, int32_t z, int32_t facing) override;
  Entity* CreatePlacedBuilding(const char* templateName, int owner, int32_t x, int32_t z, int32_t facing,
                               uint8_t creatorsWanted, int32_t upgradeLevel) override;
  Entity* CreateEaiBuilding(const EAIBuildingOrder& order) override;
  // Entity::ApplyNetValue of the entity with that id.
  void SetEntityValue(EntityID id, int32_t key, int32_t value) override;
  // Entity::ApplyNetCommand of the entity; 0 when it is not found.
  int32_t EntityCommand(EntityID id, int32_t command, int32_t argument) override;
  // In a network game, tells every other computer that the server entity served the target with
  // this amount (entity command sub-kind 4 with {target, amount}); nothing in single player,
  // where the act has been applied already.
  void SendServiceAct(EntityID server, int32_t command, EntityID target, int32_t amount) override;
  // The entity dies at once (Entity::Destroy with -1.0); in a network game every other computer
  // is told.
  void DestroyEntity(EntityID id) override;
  // An economy headquarters was deleted by the entity pass.
  void OnKeyEntityLost(Entity* entity) override;
  // An entity (not an explosion or rocket) was deleted by the entity pass.
  void CheckPlayerEliminated(Entity* entity) override;

  // -------------------------------------------------------------- cargo
  // The entity goes into the target (Entity::GoInside): false for a missing entity or target.
  bool GoInside(Entity* entity, EntityID target, bool checkSpace) override;
  // The container sends the carried entity out at an exit point it chooses
  // (Entity::SendEntityOut without an exchange record).
  bool SendEntityOut(Entity* container, EntityID cargo) override;
  // The cargo's id leaves the source's cargo and joins the destination's; nothing when the
  // source does not carry it.
  void TransferCargo(Entity* cargo, Entity* destination, Entity* source) override;
  // Whether the source carries the cargo (in its cargo list, the cargo's transport).
  static bool Carries(const Entity& source, const Entity& cargo);
  // A player's unit speed setting (setting 0) reaches every computer.
  void SendUnitSpeed(int player, int setting, int speed) override;
  // -------------------------------------------------------------- attacks
  // The attacker fires at the target, or explodes without one; the group's record goes with the
  // shot. Nothing (null) unless the attacker has the energy and action points of an attack, and
  // nothing while paused outside message handling. A single-player game fires at once.
  Bullet* AttackUnit(Entity* attacker, Entity* target, std::unique_ptr<AttackRecord> group) override;
  // Makes the shot: at a target it is handed to the attacker's attack sequence and the attacker
  // gains its experience; an explosion without a target is stamped with the game time and put
  // into flight. The shot, which the bullet list owns once it flies.
  Bullet* FireShot(Entity* attacker, Entity* target, std::unique_ptr<AttackRecord> group);
  // KVMSG_Attack of a shot: the attacker, the target (-1 none) and the serialised shot.
  static std::vector<uint8_t> BuildAttackMessage(EntityID attacker, EntityID target, const Bullet& shot);
  // The shot of a received KVMSG_Attack (null when it is refused) with its attacker and target,
  // and the waiting group of this attacker and target, when there is one, into `group`.
  std::unique_ptr<Bullet> ReadAttackMessage(const uint8_t* message, int length, EntityID& attacker, EntityID& target,
                                            std::unique_ptr<AttackRecord>& group);
  // Without a shot (a client's request on the server): the attack when both are found. With
  // one (the server's shot on a client): the attacker plays it at the target, or it explodes
  // where it is when the target is not found.
  void ExecuteAttack(EntityID attacker, EntityID target, std::unique_ptr<Bullet> shot,
                     std::unique_ptr<AttackRecord> group);

  // -------------------------------------------------------------- moves
  // The unit moves along the path (null: no path was found), which the call owns; `enter` is
  // the entity it goes into at the end (-1 none). Nothing while paused outside message handling.
  // A single-player game checks the path against the moves under way and starts it at once:
  // the owner's pending command becomes 5 (accepted) or 6 (refused, which also refreshes the
  // local player's selection).
  void MoveUnit(Entity* unit, FRPath* path, EntityID enter) override;
  // A unit's move has ended (player -1: on this computer); its reservation is released.
  // A network client sends the end to the server; the server counts the reports (player -1:
  // its own) and frees the cells once every computer of the session reported.
  void EndMove(EntityID id, int player) override;
  // A player who left reports no more ends: the moves that waited only for him are done.
  void ForgetMoveReports(int player);
  // The turn tracker is gone and no pause waits (a new session).
  void ClearTurnsAndPause();
  // A client's move sent to the server and not answered yet.
  struct PendingMoveRequest {
    EntityID id = kNoEntity;
    int32_t argument = 0;
    std::unique_ptr<FRPath> path;
  };
  // The server's move under way: the players (bits 0-7) whose end report is still missing.
  struct MoveCompletion {
    EntityID id = kNoEntity;
    uint8_t reporters = 0;
  };
  const std::vector<PendingMoveRequest>& PendingMoves() const { return pendingMoves_; }
  const std::vector<MoveCompletion>& MoveCompletions() const { return moveCompletions_; }
  // No move waits for an answer or an end report, and no group attack for its shot.
  void ClearMoveBookkeeping();

  // -------------------------------------------------------------- move reservations
  // The cell (16 x 16 world units: two grid units) of a world position.
  static void WorldToCell(int32_t x, int32_t z, int32_t& cellX, int32_t& cellZ);
  // The cells the unit passes along the path (runs only; past the end half the unit's length
  // further in the last direction), with its sideways sweep: a reservation of the unit made
  // now, whose first cell is the start cell.
  MoveReservation TracePathCells(const Entity& unit, const FRPath& path) const;
  // Checks the unit's move against the other moves under way. A computer player's move that
  // touches a reserved cell is refused whole; a human player's is cut before the first sub-step
  // that touches one or comes too near (1 cell, 2 for units longer than 21), and refused when
  // not one cell is left (`path` then holds the cut path and `shortened` is set). An accepted
  // move's cells are reserved, in place of any earlier reservation of the unit.
  bool CheckAndAdaptPath(Entity& unit, std::unique_ptr<FRPath>& path, bool& shortened);
  // Every frame: reservations of units that are gone are dropped, and cells the unit has
  // passed by its speed since the move began leave its reservation.
  void PruneReservations();
  // Every reservation of the unit is given up.
  void ReleaseReservation(EntityID id);
  const std::vector<MoveReservation>& Reservations() const { return reservations_; }
  void ClearReservations() { reservations_.clear(); }

  // -------------------------------------------------------------- the web lobby
  // The link to the lobby that started the program (made with the process's sockets).
  LobbyLink& Lobby();
  // The lobby start, run by Update with the frame's driver event while the lobby start is
  // pending: -1 when Update goes on, else the result it ends with.
  int LobbyStart(int driverEvent);
  // The session from the lobby's parameters: the creator listens and makes the setup screen, the
  // others connect to the creator (at most ten attempts in a run). False when no attempt is left.
  bool ConnectFromLobby();

  // -------------------------------------------------------------- session
  // Starts a network session as the menus ask (0, 1, 0 to host, 0, 0, 0 to join): the driver's
  // endpoint is made, the session state starts afresh and the network game is on. 1, or 0 when
  // no endpoint could be made (the menus then say so). Listening, connecting and names are the
  // menus' part.
  int BeginSession(int mode, int asServer, int flags);
  // A driver event of Update (step 6): the reactions of the game. -1 when Update goes on, else
  // the result Update ends with (1: a waiting barrier was released).
  int HandleDriverEvent(int code, const NetEvent& event);
  // A player left or was lost: the server no longer waits for his move ends and turn
  // declaration; the game stops when his alliance has nobody left.
  void OnPlayerLeft(int player);
  // 1 the connection was lost, 2 the session is ready.
  int32_t connectionState = 0;
  // The first session-ready event: every connected player becomes the game player of the
  // island the setup's final slot table gave him (the server's player too), the own alliance and
  // the computer players come from the table, its players' slots are present with their
  // alliances, and the connected players' logos are loaded.
  void AssignPlayersFromSlots();
  // A start table written for the players before they join (kvz-sim's scripts) names its
  // players in the order of their net ids: its first client entry seats the connected client of
  // the lowest net id, and so on, whatever net ids requests that were never answered held. The
  // setup screen's own table names the setup numbers it seated and is taken as it stands.
  void SeatTableInNetIdOrder(bool on) { seatInNetIdOrder_ = on; }
  // A new server after a host change: its sent entity commands, destructions and player settings,
  // and its announcements as the server (those of the change went to nobody), go to all again
  // with the resent byte set, its own requests to the old server are listed for
  // ProcessMessagesForServer, and what it received from the old server goes to all again.
  void SendAllSavedMsg();
  // The listed requests: a turn declaration is counted again, any other request the server does
  // not hold the result of is carried out under its SafeID.
  void ProcessMessagesForServer();
  // A survivor of a host change sends every announcement of the old server it still holds to
  // all again, with its SafeID and the resent byte set.
  void ResendReceivedFromOldServer();
  // A client after a host change: its requests to the old server, and its reports of ended
  // moves, go to the new server again.
  void ResendRequestsToNewServer();
  // A new server's own move request that the old server answered: the move as played here goes
  // to the others (framed `request`, its SafeID).
  void AnnounceOwnAnsweredMove(const std::vector<uint8_t>& request, int32_t safeId);
  // The setup's start was answered by every player: the session's player count is fixed to the
  // human players and the session starts.
  void StartSessionFromSetup(int humans);
  // Leaves a running network game (the driver's leave): false when none runs.
  bool Disconnect();
  // Ends any network session; in every mode the entity table is emptied.
  void ResetSession();
  // Without a player left in the other alliance the game stops (logged, session reset): true.
  bool CheckAllianceEmpty();
  // The driver's status report (code 0-6 with a net id or player): while a mission is shown, a
  // line of the network messages ("GS: Says : %s" in the network log); the losses of a
  // connection go to OnConnectionLost.
  void OnDriverStatus(int code, int value);
  // The connection to a game player was lost while the mission runs: the slot and the player's
  // record are marked lost, the network messages say so and the chat recipients are rebuilt.
  void OnConnectionLost(const char* name, int player);
  // The driver's report of a player gone for good (a net id): that game player is defeated.
  void OnDriverPlayerDefeated(int netId);

  // -------------------------------------------------------------- game messages
  // Sends a game message to a game player, 200 (the server) or 1000 (every other computer); with
  // a loopback target set the message goes into the loopback queue instead, as from that player
  // (the target applies to this one message). The length, or what the driver gives.
  int SendMessage(const uint8_t* message, int length, int destination);
  int SendMessage(const std::vector<uint8_t>& message, int destination) {
    return SendMessage(message.data(), static_cast<int>(message.size()), destination);
  }
  // The next message, from the loopback queue first, then from the driver: its length and its
  // sender's game player, -1 when none waits.
  int ReceiveMessage(uint8_t* buffer, int& sender);
  void SetLoopbackTarget(int player) { loopbackTarget_ = player; }
  LoopbackQueue& Loopback() { return loopback_; }
  // Carries out one received game message of a game player (step 9 of Update, one message).
  // 1 when it passed a mission-start barrier (Update then ends), else 0.
  int HandleMessage(const uint8_t* message, int length, int sender);
  // Receives and carries out messages until none waits (step 9 of Update): 1 when a barrier was
  // passed, else 0.
  int DispatchMessages();
  // The per-frame step: the reservations pruned, a left driver lingering, and in a network game
  // the driver's event handled, the server's periodic checks and the received messages. The
  // idle flag is 1 on every return; 1 tells a barrier loop it was passed.
  int Update();
  // A chat line to a game player, 200 or 1000, in every mode. The bytes sent.
  int32_t SendChat(const char* text, int destination);
  // The own talking state: the server keeps it, a client tells the server.
  void SetTalkState(int32_t state);
  // The voice key: the own transmission stopped when it runs, else started, with a note.
  void ToggleVoiceRecording();
  // The own hello to the server: the own player, alliance and whether voice input is available.
  void SendHello(int destination = kToServerPlayer);
  // The scenario and mission names to a player that said hello.
  void SendMissionInfo(int player);
  // The server hands the hellos it kept on to the other players (not in a two-player session).
  void ForwardHellos();
  // The chat lines received, with their senders (the chat window shows them), the newest
  // kChatLinesKept of them.
  static constexpr size_t kChatLinesKept = 64;
  struct ChatLine {
    std::string text;
    int player = -1;
  };
  std::vector<ChatLine> receivedChat;
  // The network's messages shown in the game messages (the connections lost and made, the new
  // server), newest last: how many were shown, and the last kShownNetMessagesKept of them.
  static constexpr size_t kShownNetMessagesKept = 64;
  uint64_t shownNetMessageCount = 0;
  std::deque<std::string> shownNetMessages;
  int32_t talkStates[kNetPlayerSlotCount] = {};
  int32_t ownTalkState = 0;
  uint8_t voiceFlags[kNetPlayerSlotCount] = {};
  bool voiceInputAvailable = false;
  // The hello exchange: hellos counted against the session's player count.
  int32_t expectedCount = 0;
  int32_t receivedCount = 0;
  // The computer players this server hosts (game players), -1 empty.
  int32_t computerPlayers[7] = {-1, -1, -1, -1, -1, -1, -1};
  bool IsComputerPlayer(int player) const;
  // The own game player of a network game (0 without a driver).
  int OwnPlayer() const;
  // The message side back to its start: queues, hellos, chat, talking states (a new session).
  void ResetMessages();
  // The weather schedule's capacity the messages are checked against.
  int WeatherCapacity() const;

  // -------------------------------------------------------------- tube nodes and their commands
  // A network game's tube node is queued, not created: a client's in its own queue, the
  // server's in the owner's (sent by SendTubeCenters).
  void QueueTubeCenter(const EntityCreateInfo& info);
  // The queued tube nodes of a player (-1 the own one): a client asks the server in parts of at
  // most 63 records; the server creates them and announces the created ones in parts of at most
  // 53. The queue is emptied.
  void SendTubeCenters(int player);
  // Makes one tube node of a player: the server with the id it allocates (written into the
  // record), a client with the id the record carries. The entity, null when none was made.
  Entity* CreateTubeCenter(TubeCenterRecord& record, int player);
  // A tube node's command: at once in single player, else queued for the player's (-1 own)
  // next command batch.
  void ChangeTubeParamsDWORD(EntityID id, int32_t command, int32_t argument, int player);
  // Sends the player's (-1 own) queued tube commands as command batches (to every computer
  // from the server, to the server from a client) unless a received message is being handled;
  // the queue is emptied either way. Nothing in single player.
  void SetLastCHParamFlag(int player);
  // A drawn tube segment of a player (16 octets: x0, y0, x1, y1 as 32-bit cells) for the other
  // computers, where it reaches ApplyRemoteTubePath. A single-player game hands it to
  // ApplyRemoteTubePath at once, which lays only another player's segment.
  void SendTubePathData(int player, const uint8_t* data, int length);

 private:
  int HandleMessageOfType(const uint8_t* message, int length, int sender);
  // The setup screen's step of Update (-1: Update goes on) and its return to the main menu with
  // one of its notices (-1 none), the driver closed and the network game off.
  int SetupScreenStep();
  void CloseSetupToMainMenu(int message);
  void HandleHello(const uint8_t* message, int length, int sender);
  // The template of a received creation, null (logged) for an unknown type code or upgrade level.
  const UnitTemplate* KnownTemplate(const CreateEntityMessage& m, int type, int sender);
  void HandleCommandBatch(const uint8_t* message, int length, int sender);
  void HandleTubeCenters(const uint8_t* message, int length, int sender);
  void HandleMoveMessage(const uint8_t* message, int length, int sender);
  void MoveUnitClient(Entity& unit, std::unique_ptr<FRPath> path, int32_t argument);
  void MoveUnitServer(Entity& unit, std::unique_ptr<FRPath> path, int32_t argument);
  void AddMoveCompletion(EntityID id);
  // The computers of the session as game players (bits 0-7): the own one and each connected
  // human player's.
  uint8_t SessionComputers() const;
  void EndTurnNetwork(bool forced, int player);
  // A computer's ready report (-1: none, only the check); a departed one is no longer awaited.
  void ReadyReportOf(int player);
  void ForgetReadyReport(int player);
  void DropPendingMove(EntityID id);
  // Sends a message that announces a carried-out request with that request's SafeID (-1: a new
  // one).
  int SendAnnouncement(const std::vector<uint8_t>& message, int destination, int32_t safeId);
  // The network mission start (the names are the session's), and the parts both starts share:
  // the players' buffers, team masks and sight, and the end (unit speed, turn, camera).
  int LoadMissionGameNetwork(const char* saveFolder);
  void PrepareMissionPlayers();
  void FinishMissionStart(const char* saveFolder);
  // The server counts a report of the barrier; at the expected count every computer is told to
  // go on and the barrier is passed (1), else 0.
  int CountBarrierReport(Barrier barrier);
  // Runs the game server and the loading screen in turn until the barrier is passed: false when
  // the network game ended meanwhile.
  bool WaitForBarrier(Barrier barrier);
  // The server and client columns of CreateEntity.
  Entity* CreateEntityNetwork(const EntityCreateInfo& info);
  // Logs a refused message at most once a second per sender.
  void LogRefused(int type, int sender, const std::string& reason);

  // The server column of a received message: on the server, unless the message is an
  // announcement of the old server sent again after a host change (the resent byte).
  bool ServerColumn() const { return GetMode() == Mode::kServer && !handlingResent_; }
  bool handlingResent_ = false;
  // How a received message is taken: as its sender's own; as an old server's announcement that
  // the server sends again (a client takes it from the server alone); or, on a new server, as
  // one a survivor sent it right after the host change, which it carries out and passes to all.
  enum class Route { kOwn, kResentByServer, kResentToPass };
  Route RouteOf(const uint8_t* message, int length, int sender) const;
  // The programs a message being handled may speak for, each with whether it spoke as the
  // server: its sender; for an announcement sent again, the server that made it (the old
  // server, or the present one for its own).
  struct Originator {
    int player = -1;
    bool server = false;
  };
  std::array<Originator, 2> originators_{};
  // Whether a player's program commands the entity: a human player of the session commands
  // his own, the server's program the computer players' and everything else.
  bool Commands(const Originator& who, const Entity& entity) const;
  // Whether the message being handled comes from the program that commands the entity.
  bool FromCommanderOf(const Entity& entity) const;
  // A client's request to move an entity (into a transport, out of it, between two) is carried
  // out when the entity is the sender's own: false (logged) for another's or none.
  bool OwnRequest(const Entity* entity, int type, int sender);
  // Why an entity command (sub-kind, command or key, argument) is not carried out from the
  // message being handled; empty when it is.
  std::string CommandRefusal(const Entity& entity, int subKind, int32_t command, int32_t argument) const;
  // The SafeIDs of the messages carried out in this session: a copy that comes again after the
  // driver's history forgot it (an announcement a survivor of a host change sends again, a
  // request sent again to a new server) is carried out no second time. At most kCarriedOutKept,
  // the oldest forgotten first.
  bool CarriedOut(int32_t safeId) const;
  void NoteCarriedOut(int32_t safeId);
  static constexpr size_t kCarriedOutKept = 1u << 20;
  std::unordered_set<int32_t> carriedOut_;
  std::deque<int32_t> carriedOutOrder_;
  // Whom the message being handled was sent to (LastReceivedDestination; every player for the
  // loopback queue's and for the own requests carried out again).
  int currentDestination_ = kToAllPlayers;
  // A message of the types a survivor sends again after a host change, with its resent byte set.
  static bool IsResentAnnouncement(const uint8_t* message, int length);
  // Why a survivor's copy of the old server's announcement is not carried out on this new
  // server: its SafeID is one this computer numbered, and it announces no request this computer
  // sent under it. Empty when it is carried out.
  std::string OwnSafeIdRefusal(const uint8_t* message, int length) const;
  // What this computer's own messages in its sent history change, by SafeID, as the host change
  // that made it the server ended: kept for the whole time it takes the survivors' copies, however
  // old the messages grow in the history meanwhile.
  void NoteOwnSentAtHostChange();
  std::unordered_map<int32_t, std::vector<int64_t>> ownSentAtHostChange_;
  // The sent-history indices of the own requests to the old server (ProcessMessagesForServer).
  std::vector<int> reprocessList_;

  LoopbackQueue loopback_;
  int loopbackTarget_ = -1;
  // The SafeID of the message being handled (-1 for one of the loopback queue).
  int32_t currentSafeId_ = -1;
  std::vector<uint8_t> savedHellos_[kNetPlayerSlotCount];
  // Received command batches, gathered per player until their last part.
  std::vector<EntityCommandRecord> commandQueues_[kNetPlayerSlotCount];
  // Tube commands for the player's next command batch.
  std::vector<EntityCommandRecord> tubeCommandQueues_[kNetPlayerSlotCount];
  // Tube nodes to create: a client's own, the server's per player.
  std::vector<TubeCenterRecord> tubeQueues_[kNetPlayerSlotCount];
  // A client's received created tube nodes, gathered per player until their last part.
  std::vector<TubeCenterRecord> receivedTubes_[kNetPlayerSlotCount];
  uint32_t lastRefusalLog_[kGameMessageTypeCount + 1][kNetPlayerSlotCount + 1] = {};
  // The sender is the server's player (a client's view; the server's own player on the server).
  bool FromServer(int sender) const;
  // Why this computer does not carry out a message of that type from that sender; empty when it
  // does.
  std::string SenderRefusal(int type, int sender) const;
  // After a host change the survivors send the old server's announcements they hold to the new
  // server: for a while after the session-ready event that ended the change it takes them
  // (RouteOf) and passes them to all.
  static constexpr uint32_t kResentFromSurvivorsMs = 20000;
  std::optional<uint32_t> hostChangedAt_;
  bool seatInNetIdOrder_ = false;
  // Gives the start table's client entries to the connected clients in net id order.
  void SeatClientsInNetIdOrder();
  // Shows a network message in the game messages for ten seconds.
  void ShowNetMessage(const char* text);
  // This computer became the server of a session with nobody else: the player is told who is
  // gone.
  void TellPlayersGone();
  Entity* CreateEntityHere(const EntityCreateInfo& info, EntityID id);

  std::unique_ptr<NetContext> ownContext_;
  std::unique_ptr<LobbyLink> lobby_;
  bool lobbySessionBegun_ = false;
  std::unique_ptr<CNetDriver> ownDriver_;
  INetDriver* driver_ = nullptr;
  int32_t combatMode_ = kCombatModeNormal;
  int32_t turnTimeLimit_ = -1;
  PlayerStatistics statistics_[kStatisticsPlayerCount];
  MineRecord mineTables_[kNetPlayerSlotCount][kMaxStatisticsMines];
  // When the statistics went out last (0: the clock starts at the next check).
  uint32_t lastStatisticsSend_ = 0;
  std::vector<MoveReservation> reservations_;
  std::vector<PendingMoveRequest> pendingMoves_;
  std::vector<MoveCompletion> moveCompletions_;
  // A client's group attack waiting for the server's shot (one at a time).
  struct AttackGroupRecord {
    std::unique_ptr<AttackRecord> group;
    EntityID target = kNoEntity;
    EntityID attacker = kNoEntity;
  };
  AttackGroupRecord attackGroup_;
  std::optional<TurnTracker> turnTracker_;
  // The computers whose ready report the pause waits for, and those that reported.
  uint8_t readyExpected_ = 0;
  uint8_t readyReported_ = 0;
};

GameServer& GetGameServer();
// Back to a single-player game server with an empty table (tests).
void ResetGameServer();
// Fills the driver's slots: status and player-lost with the game server's handlers, the player
// names with the multiplayer setup's handler, resends with the logo cache's.
void InstallGameServerDriverCallbacks(NetContext& context);

}  // namespace kvz
