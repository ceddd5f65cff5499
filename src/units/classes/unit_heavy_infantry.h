// The heavy infantry: a foot soldier who fires a small rocket from his "_shot" instead of the
// infantry shot; it arrives with the shot, 0.015 s per unit of distance.
#pragma once

#include "units/infantry_unit.h"

namespace kvz {

class UnitHeavyInfantry : public InfantryUnit {
 public:
  UnitHeavyInfantry() { shotTimePerDistance = 0.015f; }

  void Fire(float time, EntityID target) override;
};

}  // namespace kvz
