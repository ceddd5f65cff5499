// The armed transport ship: it carries light and heavy ground units across the water and fires
// one gun from "_shot01"; its hull sprays while it moves, and it sinks with one explosion.
#pragma once

#include "units/cargo_rules.h"
#include "units/water_unit.h"

namespace kvz {

class UnitAlligator : public WaterUnit {
 public:
  UnitAlligator();

  bool CanLoad(const UnitTemplate* cargo) override { return TakesGroundCargo(*this, cargo); }
  void Fire(float time, EntityID target) override;
};

}  // namespace kvz
