// A mine: its own behaviour comes with the unit classes; until then it is
// its base class with its own class name.
#pragma once

#include "units/land_unit.h"

namespace kvz {

class UnitMine : public LandUnit {};

}  // namespace kvz
