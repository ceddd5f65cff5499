// What the game core and the entity framework ask of the computer players: the tactical AI's
// start and end of its alliance's turn with its run flag, its real-time work of a frame, the
// player command table, and the per-player tactical-AI records an entity has while a computer
// player keeps one. The computer players implement it; until then a stand-in (ai_standin.cpp)
// stands for a game without them.
#pragma once

#include <cstdint>

namespace kvz {

class Entity;

class ComputerPlayerServices {
 public:
  virtual ~ComputerPlayerServices() = default;

  // ------------------------------------------------------------ the tactical AI of a player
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

  // ------------------------------------------------------------ commands
  // PlayerCommandTable::SetCommandWithTarget: a player's pending unit command with a target
  // value for the computer player (ignored for human players).
  virtual void SetCommandWithTarget(int player, int32_t command, int32_t target) = 0;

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
};

ComputerPlayerServices& ComputerPlayers();
// Installs the computer players (not owned); null puts the stand-in back.
void InstallComputerPlayers(ComputerPlayerServices* players);

}  // namespace kvz
