// The general: a soldier who gives the units near him the general's commander bonus (the game
// core reckons it from his type code); otherwise a foot soldier with the infantry shot.
#pragma once

#include "units/infantry_unit.h"

namespace kvz {

class UnitGeneralHarkon : public InfantryUnit {};

}  // namespace kvz
