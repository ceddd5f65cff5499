// The transport ship: its own behaviour comes with the unit classes; until then it is
// its base class with its own class name.
#pragma once

#include "units/water_unit.h"

namespace kvz {

class UnitAlligator : public WaterUnit {};

}  // namespace kvz
