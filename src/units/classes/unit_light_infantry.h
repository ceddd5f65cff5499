// The light infantry: a foot soldier with the infantry shot.
#pragma once

#include "units/infantry_unit.h"

namespace kvz {

class UnitLightInfantry : public InfantryUnit {};

}  // namespace kvz
