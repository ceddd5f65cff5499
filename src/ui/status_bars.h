// The status bars a mission frame draws above every drawn unit and building: health, action
// points, energy, shots, upgrade and rank strips, the name label and the state icons, each
// leaving its screen marks (render/screen_marks.h).
#pragma once

#include <cstdint>

#include "render/math.h"

namespace kvz {

class Entity;

// The unit-names switch of the mission keys: labels above the players' entities.
bool& UnitNamesShown();

// The bar widths of a value against its maximum in a bar `full` pixels long: trunc(full x
// value / maximum), 0 for a maximum of 0 or less.
int32_t StatusBarWidth(int32_t full, int32_t value, int32_t maximum);

// The state icons of a building of the local player, in drawing order (each 0 not shown, 1 or
// 2), as the bars show them.
struct BuildingStatusStates {
  uint8_t states[10] = {};
  int Count() const {
    int n = 0;
    for (uint8_t s : states) n += s != 0 ? 1 : 0;
    return n;
  }
};
BuildingStatusStates BuildingStatusOf(Entity& building);

// The bars, name and icons of one entity; expects matrix slot 0 to hold the world-to-screen
// transform (the mission frame sets it).
void DrawStatusBars(Entity& entity);

// The status bars of many entities, drawn by DrawStatusBars between these two calls: the bar
// pieces of consecutive entities share one draw until anything else is drawn between them (a
// name, an icon). The same triangles are drawn in the same order with the same state as entity
// by entity, and the same texture is bound at the end.
void BeginStatusBarRun();
void EndStatusBarRun();

}  // namespace kvz
