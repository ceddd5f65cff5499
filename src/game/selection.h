// The selection of the local player's units: the drag box that selects the units inside a
// screen rectangle, the small operations on the selection chain, and the marks of the units
// that travel with a group order.
#pragma once

#include "render/math.h"

namespace kvz {

class Entity;

// The drag box of the left mouse button, in screen fractions (0..1 of the screen's width and
// height). The mouse handler stores the first corner and the press on the ground; the camera
// routine starts the box, moves its other corner and ends it.
// The drag selection: shape 0 (screen rectangle) keeps pointer fractions of the screen (x, y),
// shapes 1 (ground circle) and 2 (ground rectangle) ground points (x, y, z).
struct DragBox {
  bool active = false;
  bool leftDownOnGround = false;  // the left button went down over the ground
  int32_t shape = 0;
  float first[3] = {0.0f, 0.0f, 0.0f};
  float moving[3] = {0.0f, 0.0f, 0.0f};
};
DragBox& GetDragBox();
// Forgets a press on the ground and a box under way.
void ResetMouseDrag();

// Selects the local player's units inside the box from the eye through the rectangle of the two
// corners; with a Ctrl key held the old selection stays and the new units are added.
void BoxSelect();
// Adds the local player's selectable units standing in front of all four planes to the
// selection (with `add`, only those not selected yet); each drops its pending commands and
// leaves every group order.
void SelectInsidePlanes(const Plane planes[4], bool add);
// Adds one of the local player's selectable units outside a transporter to the selection (with
// `add`, only when it is not selected yet); it drops its pending commands and group orders.
void SelectUnit(Entity* e, bool add);
// Marks the units of the orders travelling user paths (and only them, among the local player's
// entities); the number of those orders.
int MarkGroupOrderMembers();

// Whether the entity is in the selection chain.
bool IsSelected(const Entity* entity);
// Makes the entity the whole selection (null empties it).
void SelectOnly(Entity* entity);
// The number of selected entities.
int SelectionCount();

// Ctrl, Shift and Alt, either key, from the frame's key table.
bool CtrlHeld();
bool ShiftHeld();
bool AltHeld();

}  // namespace kvz
