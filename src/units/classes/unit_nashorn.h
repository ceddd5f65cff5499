// The gun tank: a main gun for ground targets whose shot is drawn as a beam from the muzzle to
// the impact point, and an anti-aircraft gatling in a "TURRET" that turns, elevates and spins
// only while the target is an aircraft.
#pragma once

#include <cstdint>

#include "units/turret_vehicle.h"

namespace kvz {

class UnitNashorn final : public TurretVehicle {
 public:
  // At rest the turret vehicle's update and the unit's order step do nothing.
  bool RestsWhenIdle() const override { return true; }
  UnitNashorn() { shotTimePerDistance = 0.01f; }

  void BindModelNodes() override;
  int InitModels() override;
  int Update(float gameTime) override;
  void Fire(float time, EntityID target) override;

  int32_t turret_node = -1;
  int32_t gatling_node = -1;
  // The unit type of the running attack's target, taken while turning and aiming; -1 when it is
  // gone (the turret and gatling then stay still).
  int32_t target_unit_type = -1;
};

}  // namespace kvz
