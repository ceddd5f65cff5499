// The beam tank: a turret vehicle whose shot is a flash at "_shot01" and a beam from there to the
// impact point that lasts as long as the shot flies.
#pragma once

#include "units/turret_vehicle.h"

namespace kvz {

class UnitVulture final : public TurretVehicle {
 public:
  // At rest the turret vehicle's update and the unit's order step do nothing.
  bool RestsWhenIdle() const override { return true; }
  // The shortest life of its beam: a beam without a lifetime would never go away.
  static constexpr float kMinBeamLifetime = 0.05f;

  UnitVulture() { shotTimePerDistance = 0.01f; }

  void Fire(float time, EntityID target) override;
};

}  // namespace kvz
