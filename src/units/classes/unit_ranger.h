// The wheeled gatling vehicle: two gatlings "GATLING_1" and "GATLING_2" that spin and fire
// together, each ejecting its shells, and wheels that turn as it drives.
#pragma once

#include <cstdint>

#include "units/turret_vehicle.h"

namespace kvz {

class UnitRanger : public FixedGunVehicle2 {
 public:
  void BindModelNodes() override;
  int InitModels() override;
  int Update(float gameTime) override;
  void Fire(float time, EntityID target) override;

  // The world position of the previous frame (-1: none yet) and the wheels' angle.
  float prev_x = -1.0f;
  float prev_z = -1.0f;
  float wheel_angle = 0.0f;
  int32_t gatling_nodes[2] = {-1, -1};
  int32_t wheel_nodes[2] = {-1, -1};
};

}  // namespace kvz
