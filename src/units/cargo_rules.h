// Which units a transport class takes aboard: ground vehicles or infantry that fit into its
// free cargo space. The transport classes answer Entity::CanLoad with these.
#pragma once

#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_state.h"
#include "entities/unit_template.h"

namespace kvz {

// A template whose volume fits into the transport's free cargo space (a volume equal to the
// space fits).
inline bool FitsCargoSpace(const Entity& transport, const UnitTemplate* cargo) {
  return cargo != nullptr && cargo->cargoVolume <= transport.state->freeCargoSpace;
}

// Light and heavy ground units that fit.
inline bool TakesGroundCargo(const Entity& transport, const UnitTemplate* cargo) {
  return FitsCargoSpace(transport, cargo) &&
         (cargo->unitType == kLightGroundUnit || cargo->unitType == kHeavyGroundUnit);
}

// Infantry of the nine infantry classes that fits.
inline bool TakesInfantryCargo(const Entity& transport, const UnitTemplate* cargo) {
  return FitsCargoSpace(transport, cargo) && IsInfantryTypeCode(cargo->typeCode);
}

}  // namespace kvz
