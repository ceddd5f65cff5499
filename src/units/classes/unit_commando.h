// The commando: its own behaviour comes with the unit classes; until then it is
// its base class with its own class name.
#pragma once

#include "units/infantry_unit.h"

namespace kvz {

class UnitCommando : public InfantryUnit {};

}  // namespace kvz
