// The object2 block of save games and mission object files as the object loader reads it: the
// entity is created with the block's id, the placement commands (position, direction,
// anim_position) are taken by the loader and every other command goes to Entity::LoadKey; then
// the entity is placed and its parameters recalculated.
#pragma once

#include <cstdint>

namespace kvz {

class Entity;
struct DefBlock;

// What the loader takes from a block itself.
struct ObjectPlacement {
  int32_t position[3] = {};  // x, height, z
  int32_t facing = 0;
  float animPosition[3] = {};
  bool hasAnimPosition = false;
};

// Reads the placement commands of the block into `placement` and hands every other command, in
// file order, to the entity's LoadKey.
void ApplyObjectBlock(Entity& entity, const DefBlock& block, ObjectPlacement& placement);
// Places a loaded entity: position (the saved float position kept when one was given), facing,
// InitUnit, recalculated parameters; health, energy and action points cut to their maxima, or
// filled when `refill` is set.
void PlaceLoadedEntity(Entity& entity, const ObjectPlacement& placement, bool refill);
// An object or object2 block of a player's object file: the created, loaded and placed entity,
// or null (logged) when its template cannot be created.
Entity* LoadObjectBlock(const DefBlock& block, int player, bool refill);

}  // namespace kvz
