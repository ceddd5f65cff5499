// The local player's selection as the interface changes it (emptying it is the interface
// service's DeselectAll).
#pragma once

namespace kvz {

class Entity;

// Selects the entity, or the target under the pointer when it is null; with Ctrl held it is
// toggled in the selection instead. An entity that cannot be selected or is not the local
// player's empties the selection.
void SelectEntity(bool centreCamera, Entity* entity);

}  // namespace kvz
