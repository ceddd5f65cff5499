// The aids drawn over the world in a mission frame: brackets around a selected building, the
// drag-selection outline, the ranges of the selected and the hovered entity with lines to their
// targets, the ring of direction arrows around a move target and the user paths with their
// travelling dots.
#pragma once

#include <cstdint>

#include "game/selection.h"
#include "render/math.h"

namespace kvz {

class Entity;
class UserPath;


// Segment counts of the circles: n = base + trunc(2 pi r / step), clamped into [12, 100] for
// the range circles (base 0 or 6, step 8) and at most 100 for the drag circle (base 10, step 4).
int32_t RangeCircleSegments(float radius, int32_t base);
int32_t DragCircleSegments(float radius);

void DrawSelectionMarker(float scale, Entity& building, ArgbColor colour);
void DrawDragSelection(const DragBox& drag);
// The ranges and target lines of one entity (nothing for null).
void DrawRangeOverlay(Entity* entity);
void DrawMoveDirectionRing();
void DrawUserPaths();
void DrawUserPath(const UserPath& path, float spacing, float speed, bool beingDrawn);

}  // namespace kvz
