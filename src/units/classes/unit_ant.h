// The service vehicle: its own behaviour comes with the unit classes; until then it is
// its base class with its own class name.
#pragma once

#include <cstdint>

#include "units/turret_vehicle.h"

namespace kvz {

class UnitAnt : public TurretVehicle {
 public:
  void ApplyClassNetCommand(int32_t command, int32_t argument) override {
    if (command == 14) {
      CompleteService(static_cast<EntityID>(argument));
    } else {
      TurretVehicle::ApplyClassNetCommand(command, argument);
    }
  }
  // Starts the service that fills up the target's energy (network command 14).
  void CompleteService(EntityID target) { serviceTarget = target; }
  EntityID serviceTarget = kNoEntity;
  // Non-zero when the ant refills its own energy from its owner's stock at turn start.
  uint8_t selfRecharge = 0;
  bool SelfRecharges() const override { return selfRecharge != 0; }
};

}  // namespace kvz
