// The commander: a soldier who gives the units near him the commander bonus (the game core
// reckons it from his type code); otherwise a foot soldier with the infantry shot.
#pragma once

#include "units/infantry_unit.h"

namespace kvz {

class UnitCommander : public InfantryUnit {};

}  // namespace kvz
