// The infantry transport: a moving bunker that takes only foot soldiers aboard; the entity
// framework gives those inside the bunker's range, cost and all-round sight.
#pragma once

#include "units/cargo_rules.h"
#include "units/turret_vehicle.h"

namespace kvz {

class UnitDogster final : public TurretVehicle {
 public:
  // At rest the turret vehicle's update and the unit's order step do nothing.
  bool RestsWhenIdle() const override { return true; }
  bool CanLoad(const UnitTemplate* cargo) override { return TakesInfantryCargo(*this, cargo); }
};

}  // namespace kvz
