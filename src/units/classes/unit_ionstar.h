// A stationary gun: its own behaviour comes with the unit classes; until then it is
// its base class with its own class name.
#pragma once

#include "units/stationary_unit.h"

namespace kvz {

class UnitIonstar : public StationaryUnit {};

}  // namespace kvz
