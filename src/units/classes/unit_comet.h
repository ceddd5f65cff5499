// The six-tube rocket vehicle: its "TURRET" turns with the "tower" during the attack; each shot
// a rocket that arrives with the shot.
#pragma once

#include <cstdint>

#include "units/turret_vehicle.h"

namespace kvz {

class UnitComet final : public TurretVehicle {
 public:
  // At rest the turret vehicle's update and the unit's order step do nothing.
  bool RestsWhenIdle() const override { return true; }
  UnitComet() { shotTimePerDistance = 0.01f; }

  void BindModelNodes() override;
  int InitModels() override;
  void TurnAttackNodes(const MotionSample& pose) override;
  void Fire(float time, EntityID target) override;

  int32_t turret_node = -1;
};

}  // namespace kvz
