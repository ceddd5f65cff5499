// Who knows of whom: the program-wide recompute of the per-player detection masks (seen, radar,
// jammed, heard) of every entity from the sighting lists the entities fill, for the local
// player, after a hit, and for a computer player's view of its enemies.
#pragma once

#include <cstdint>

namespace kvz {

class Entity;
class TAIUnitList;
struct PlayerSet;

// Kinds of a detection-list entry (its value).
enum DetectionKind : int32_t {
  kDetectedBySight = 1,
  kDetectedByRadar = 2,
  kDetectedAsJammer = 3,
};

class PlayerVisibility {
 public:
  // Sets the player's bit in the mask each entry's kind names (1 seen, 2 radar), or for a jammer's
  // entry (3) the bits of the player's enemies in the jammed mask; an entry other than a jammer
  // entry also clears the "marked" flag of the entity's per-player tactical-AI records.
  void MarkDetected(const TAIUnitList& list, int32_t player);
  // Sets the player's heard bit of every entry of kind 1.
  void MarkSeenThisPass(const TAIUnitList& list, int32_t player);

  // The local player's alliance and its enemies: masks reset, every entity re-sighted, the
  // radar jammers told.
  void RecomputeLocal();
  // The sight step of RecomputeLocal: the local player, its allies and its enemies sight and mark.
  void MergeAllianceSightings();
  // Every radar jammer of the local player, its allies and its enemies lists its friends within
  // radar range, which are then jammed for the jammer's enemies.
  void NotifyLocalEntities();
  // After damage to an entity of the player: nothing for the neutral player or a player of the
  // alliance whose turn runs; otherwise the masks of its enemies' entities are rebuilt.
  void RecomputeForPlayer(int32_t player);
  // What the enemies of a computer player see (its tactical AI asks).
  void RecomputeForAiPlayer(int32_t player);

  // The player of the current (or last) pass.
  int32_t passPlayer = 0;

 private:
  friend class ComputerPlayersOfPass;
  // The computer players while a recompute runs (null otherwise): found once for the pass, not
  // for each of the thousands of lists it marks.
  const PlayerSet* passKeepers_ = nullptr;
};

PlayerVisibility& GetPlayerVisibility();
// Back to the program's start (tests).
void ResetPlayerVisibility();

}  // namespace kvz
