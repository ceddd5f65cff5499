// The ground vehicle transporter: it takes light and heavy ground units aboard, but not another
// of its own kind.
#pragma once

#include "units/cargo_rules.h"
#include "units/turret_vehicle.h"

namespace kvz {

class UnitXodom final : public TurretVehicle {
 public:
  // At rest the turret vehicle's update and the unit's order step do nothing.
  bool RestsWhenIdle() const override { return true; }
  bool CanLoad(const UnitTemplate* cargo) override {
    return cargo != unitTemplate && TakesGroundCargo(*this, cargo);
  }
};

}  // namespace kvz
