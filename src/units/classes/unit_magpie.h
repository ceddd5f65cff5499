// The scrap collector: its own behaviour comes with the unit classes; until then it is
// its base class with its own class name.
#pragma once

#include <cstdint>

#include "units/turret_vehicle.h"

namespace kvz {

class UnitMagpie : public TurretVehicle {
 public:
  void ApplyClassNetCommand(int32_t command, int32_t argument) override {
    if (command == 10) {
      StartTakeScrap(static_cast<EntityID>(argument));
    } else {
      TurretVehicle::ApplyClassNetCommand(command, argument);
    }
  }
  // Starts taking scrap from that heap (network command 10).
  void StartTakeScrap(EntityID heap) { scrapTarget = heap; }
  EntityID scrapTarget = kNoEntity;
};

}  // namespace kvz
