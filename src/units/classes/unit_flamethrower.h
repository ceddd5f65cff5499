// The flamethrower: a foot soldier with the infantry shot, whose flame takes 0.005 s per unit of
// distance to arrive.
#pragma once

#include "units/infantry_unit.h"

namespace kvz {

class UnitFlamethrower : public InfantryUnit {
 public:
  UnitFlamethrower() { shotTimePerDistance = 0.005f; }
};

}  // namespace kvz
