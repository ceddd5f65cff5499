// The light wheeled rocket vehicle: one launcher "_shot" on a rocket pod "rockets" that turns
// toward the target, wheels that turn as it drives, and a rocket without gravity per shot.
#pragma once

#include <cstdint>

#include "units/turret_vehicle.h"

namespace kvz {

class UnitBuggy : public FixedGunVehicle2 {
 public:
  UnitBuggy() { shotTimePerDistance = 0.02f; }

  void BindModelNodes() override;
  int InitModels() override;
  int Update(float gameTime) override;
  void Fire(float time, EntityID target) override;

  // The world position of the previous frame (-1: none yet) and the wheels' angle.
  float prev_x = -1.0f;
  float prev_z = -1.0f;
  float wheel_angle = 0.0f;
  int32_t shot_node = -1;
  int32_t wheel_nodes[2] = {-1, -1};
  int32_t rockets_node = -1;
};

}  // namespace kvz
