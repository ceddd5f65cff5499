// The special steel works: its own behaviour comes with the building classes; until then it is
// the building base with its own class name.
#pragma once

#include "buildings/building_base.h"

namespace kvz {

class BSpecialSteelWorks : public BuildingBase {};

}  // namespace kvz
