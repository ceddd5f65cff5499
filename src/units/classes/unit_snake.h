// The infantry carrier with a cannon: it takes infantry aboard only; in an attack its "CANNON"
// follows the target (its tower stays), and each shot holds the attack for 1.9 s past the flash.
#pragma once

#include <cstdint>

#include "units/cargo_rules.h"
#include "units/turret_vehicle.h"

namespace kvz {

class UnitSnake final : public TurretVehicle {
 public:
  // At rest the turret vehicle's update and the unit's order step do nothing.
  bool RestsWhenIdle() const override { return true; }
  bool CanLoad(const UnitTemplate* cargo) override { return TakesInfantryCargo(*this, cargo); }
  void BindModelNodes() override;
  int InitModels() override;
  void Fire(float time, EntityID target) override;

  int32_t cannon_node = -1;

 protected:
  void TurnAttackNodes(const MotionSample& pose) override;
};

}  // namespace kvz
