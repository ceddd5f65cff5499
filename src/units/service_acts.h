// What every unit that serves others does to its target and tells the other computers: energy
// and health raised by an amount but never past their maxima, upgrade levels granted up to the
// highest level with the mission's upgrade event, and the entity command that replays an act
// elsewhere.
#pragma once

#include <cstdint>

#include "entities/entity_id.h"

namespace kvz {

class Entity;

// Raise the target's energy or health by the amount (nothing for 0 or less), stopping at its
// maximum; the amount actually given.
int32_t GiveEnergy(Entity& target, int32_t amount);
int32_t GiveHealth(Entity& target, int32_t amount);
// Raises the target's upgrade level by `levels` (at most to the highest level) and raises the
// mission's upgrade event; the levels actually granted (nothing happens for none).
int32_t GrantUpgradeLevels(Entity& target, int32_t levels);
// In a network game, the acting computer's copy of the server announces the act with the amount
// it applied (-1: the receiver's own rule) to the other computers, which replay exactly that;
// nothing anywhere else.
void AnnounceServiceAct(Entity& server, int32_t command, EntityID target, int32_t amount);
// A service unit's supply warning: the text of the key in the game messages and the voice file
// from the voice folder.
void GiveServiceWarning(const char* key, const char* voice);

}  // namespace kvz
