// An aircraft: its own behaviour comes with the unit classes; until then it is
// its base class with its own class name.
#pragma once

#include "units/air_unit.h"

namespace kvz {

class UnitGenom : public AirUnit {};

}  // namespace kvz
