// The transformer: its own behaviour comes with the unit classes; until then it is
// its base class with its own class name.
#pragma once

#include <cstdint>

#include "units/unit_base.h"

namespace kvz {

class UnitKlaywor : public TurretVehicle {
 public:
  // The type code of the building or emplacement it carries (79 when none is given).
  void SetEntityInside(int32_t typeCode) { carriedTypeCode = typeCode; }
  int32_t carriedTypeCode = 79;
};

}  // namespace kvz
