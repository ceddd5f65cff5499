// The tube the local player draws with the mouse: the previewed line from the last laid cell to
// the pointer, snapped to the eight straight directions, its cancel, and laying it for its
// energy and steel.
#pragma once

#include <cstdint>

namespace kvz {

// Snaps the end (cx, cz) of a line from (x0, z0) to the nearest of the eight straight
// directions; an axis-parallel or exactly diagonal line stays as it is.
void SnapTubeEnd(int32_t x0, int32_t z0, int32_t cx, int32_t cz, int32_t& ex, int32_t& ez);

// Whether the local player's tube is being drawn.
bool DrawingTube();
// The previewed end at the pointer cell: the first segment ends there, snapped; it is free or
// blocked as the tubes net finds the line; later segments are dropped.
void PreviewDrawnTube(int32_t cellX, int32_t cellZ);
// Drops the drawn segments; drawing ends.
void CancelDrawnTube();
// Whether the first drawn segment is free to lay.
bool DrawnTubeFree();
// Lays the drawn tube when the player has the energy and steel for it; otherwise says so and
// leaves stocks and path as they were.
void LayDrawnTube();

}  // namespace kvz
