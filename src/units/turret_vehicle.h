// The bases of the ground vehicles that put the unit's pose on their model every frame: the
// turret vehicle turns its "tower" node by the pose's turret angle and tilts its hull to the
// terrain; the fixed-gun vehicles turn the whole vehicle while they attack.
#pragma once

#include <cstdint>

#include "units/land_unit.h"

namespace kvz {

class TurretVehicle : public LandUnit {
 public:
  void BindModelNodes() override;
  int InitModels() override;
  int Update(float gameTime) override;

  // The model nodes "tower" and "body", -1 where the model has none.
  int32_t tower_node = -1;
  int32_t body_node = -1;

 protected:
  // The cargo send-out, the destruction and the movement step every ground vehicle runs first.
  void UpdateMoveStep(float gameTime);
  // The tower node turned by the turret angle about its rest vertical axis.
  void TurnTower(float turretYaw);
  // The nodes an attack frame turns from its pose: the tower; classes add their own.
  virtual void TurnAttackNodes(const MotionSample& pose) { TurnTower(pose.turret_yaw); }
  // The panel of a vehicle without a weapon: move, an empty cell where others show attack, and
  // get in.
  void BuildUnarmedActionList();
};

// Vehicles whose gun is fixed in the hull: while they attack, the whole vehicle turns about the
// world's vertical axis, without a new tilt to the terrain.
class FixedGunVehicle : public TurretVehicle {
 public:
  int Update(float gameTime) override;
};

// A second base of the same behaviour, for its own classes.
class FixedGunVehicle2 : public FixedGunVehicle {};

}  // namespace kvz
