// The local player's selection as the interface changes it (emptying it is the interface
// service's DeselectAll).
#pragma once

#include <cstdint>

namespace kvz {

class Entity;

// Selects the entity, or the target under the pointer when it is null; with Ctrl held it is
// toggled in the selection instead. An entity that cannot be selected or is not the local
// player's empties the selection.
void SelectEntity(bool centreCamera, Entity* entity);
// The one selected unit ordered to the ground point under the pointer with the direction the
// move grid suggests, or with `useDirectionDrag` to the dragged point with the dragged direction.
// A failed path search still reaches the game server, without a path; the marker shows where.
void OrderMoveSelected(bool useDirectionDrag);
// One group move of the whole selection to the point, appended to the command orders with the
// commands-pending flag set (its units leave every other order); true when it was given.
bool OrderGroupMove(float x, float z);
// The arrival direction 0..7 that a drag by (dx, dz) on the ground chooses.
int DragDirection(float dx, float dz);
// The marker of a move's destination.
void SpawnMoveTarget(int32_t x, int32_t z);

}  // namespace kvz
