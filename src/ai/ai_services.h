// What the game core, the entity framework and the units ask of the computer players: the
// tactical AI's start and end of its alliance's turn with its run flag, its real-time work of a
// frame, the per-player tactical-AI records an entity has while a computer player keeps one,
// and the groups an entity leaves and whose own units its fight routines read;
// the computer players implement it over each player record's tactical AI (ai_services.cpp); a
// player without one answers as a player with nothing to do. The player command table, through which the engine tells the computer players
// what a player's last unit command did, is ai/player_command_table.h, made at start-up.
#pragma once

#include <cstdint>
#include <memory>

#include "base/service_seam.h"

namespace kvz {

class EAIPlan;
class Entity;
class PlayerRecord;
class TAIGroup;
class TAIUnitList;
class TubePathfinder;

class ComputerPlayerServices {
 public:
  virtual ~ComputerPlayerServices() = default;

  // ------------------------------------------------------------ the tactical AI of a player
  // A new tactical AI of the player, which the record owns from now on (its tacticalAi and
  // tacticalAiPart); the template loading asks it for each record of the player table it makes.
  virtual void MakeTacticalAi(PlayerRecord& record) = 0;
  // AIT::NewGroupCommand: the AI plans its alliance's turn.
  virtual void NewGroupCommand(int player) = 0;
  // AIT::CloseTurn: the end of its turn.
  virtual void CloseTurn(int player) = 0;
  // The AI run flag of the player's AIT: set after its turn planning, cleared before its turn
  // ends.
  virtual void SetRunFlag(int player, bool run) = 0;
  virtual bool RunFlag(int player) = 0;
  // AIT::IsWorking: the player's AI has a work state; AIT::RunRealTime: its real-time work of
  // one mission frame.
  virtual bool IsWorking(int player) = 0;
  virtual void RunRealTime(int player) = 0;


  // ------------------------------------------------------------ the economic AI's parts
  // What a player's economy makes of the economic AI: its building plan, and a pathfinder for
  // one tube-route search; null where the computer players make none.
  virtual std::unique_ptr<EAIPlan> MakeEaiPlan() = 0;
  virtual std::unique_ptr<TubePathfinder> MakeTubePathfinder() = 0;

  // ------------------------------------------------------------ tactical-AI records
  // The record that computer player `player` keeps of an entity. Each operation does nothing
  // where the player keeps none.
  // Whether there is one.
  virtual bool HasRecord(Entity* entity, int player) = 0;
  // A new sighting clears its "marked" flag.
  virtual void ClearMarked(Entity* entity, int player) = 0;
  // Adds to its damage-dealt sum.
  virtual void AddDamageDealt(Entity* entity, int player, int32_t damage) = 0;
  // Sets its was-hit flag (bit 0 of its flag word), adds to its damage-taken sum and, while it
  // has no first attacker, makes the attacker's record of player `attackerRecordPlayer` its
  // first attacker.
  virtual void RecordHitTaken(Entity* entity, int player, int32_t damage, Entity* attacker,
                              int attackerRecordPlayer) = 0;

  // ------------------------------------------------------------ the groups of a computer player
  // The entity leaves the group (a null group: nothing), as when it dies or changes owner.
  virtual void RemoveFromTaiGroup(TAIGroup* group, Entity* entity) = 0;
  // The own units of the group (null: none), which the fight routines of its units read.
  virtual const TAIUnitList* TaiGroupUnits(const TAIGroup* group) = 0;
};

inline ComputerPlayerServices& ComputerPlayers() { return ServiceSeam<ComputerPlayerServices>::Get(); }
// Installs another implementation in place of the program's own (not owned; tests); null gives
// the program's own back.
inline void InstallComputerPlayers(ComputerPlayerServices* players) {
  ServiceSeam<ComputerPlayerServices>::Install(players);
}
// The program's own computer players, which the program's start-up installs.
ComputerPlayerServices& ProgramComputerPlayers();
// Mission start: every computer player's AI takes its player index and starts; on a fresh start
// the computer players of the first turn's alliance (0) then plan that turn.
void InitComputerPlayers(bool freshStart);
// A loaded game: the computer players of the alliance with the turn plan it and run.
void ResumeComputerPlayers(int alliance);
// A network mission once every computer has loaded it: the server starts its computer players'
// AIs (player index and start; the turn change plans their turns), and every computer's local
// player's AI analyses the terrain, whose tile bits the route planner reads.
void StartNetworkComputerPlayers(bool server, int localPlayer);

// A player's pending unit command, as the engine writes it and the unit routines read it.
enum PlayerCommand : int32_t {
  kCommandNothing = 0,      // none; also cleared once an action has ended
  kCommandStartAttack = 1,  // an attack was carried out; the target word holds the shot's id
  kCommandUnnamed = 2,      // read only
  kCommandWorkAction = 3,   // a special action was started
  kCommandStartMove = 4,    // read only
  kCommandRunMove = 5,      // a move was carried out
  kCommandMoveRefused = 6,  // a move was refused (no path)
};

// The player command table: one pending command and its target word per player 0-12.
class PlayerCommandServices {
 public:
  virtual ~PlayerCommandServices() = default;
  // The player's command; 0 for a number outside 0..12.
  virtual int32_t GetCommand(int player) const = 0;
  // Stores the command (and its target) unless the player is a remote human, whose commands
  // are never stored; a number outside 0..12 is ignored.
  virtual void SetCommand(int player, int32_t command) = 0;
  virtual void SetCommandWithTarget(int player, int32_t command, int32_t target) = 0;
  // Command and target to 0, whoever controls the player.
  virtual void ClearCommand(int player) = 0;
};

// The program's one table (made at start-up, all zero).
inline PlayerCommandServices& PlayerCommands() { return ServiceSeam<PlayerCommandServices>::Get(); }

}  // namespace kvz
