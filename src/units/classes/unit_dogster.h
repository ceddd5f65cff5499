// The infantry transport: a moving bunker that takes only foot soldiers aboard; the entity
// framework gives those inside the bunker's range, cost and all-round sight.
#pragma once

#include "units/cargo_rules.h"
#include "units/turret_vehicle.h"

namespace kvz {

class UnitDogster : public TurretVehicle {
 public:
  bool CanLoad(const UnitTemplate* cargo) override { return TakesInfantryCargo(*this, cargo); }
};

}  // namespace kvz
