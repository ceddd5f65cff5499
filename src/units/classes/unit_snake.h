// The infantry carrier with a cannon: it takes infantry aboard only.
#pragma once

#include "units/cargo_rules.h"
#include "units/turret_vehicle.h"

namespace kvz {

class UnitSnake : public TurretVehicle {
 public:
  bool CanLoad(const UnitTemplate* cargo) override { return TakesInfantryCargo(*this, cargo); }
};

}  // namespace kvz
