// The spy: an infantry man like the others, with its own class and type code (which counts among
// the infantry wherever the program singles infantry out).
#pragma once

#include "units/infantry_unit.h"

namespace kvz {

class UnitSpy : public InfantryUnit {};

}  // namespace kvz
