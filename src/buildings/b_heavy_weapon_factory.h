// The heavy weapon factory: its own behaviour comes with the building classes; until then it is
// the building base with its own class name.
#pragma once

#include "buildings/building_base.h"

namespace kvz {

class BHeavyWeaponFactory : public BuildingBase {};

}  // namespace kvz
