// The self-propelled gun with a spinning cannon: in an attack its "TOWER" turns, its "ENGINE"
// elevates and its "CANNON" spins; each shot ejects a shell.
#pragma once

#include <cstdint>

#include "units/turret_vehicle.h"

namespace kvz {

class UnitVulkanum : public FixedGunVehicle {
 public:
  void BindModelNodes() override;
  int InitModels() override;
  int Update(float gameTime) override;
  void Fire(float time, EntityID target) override;

  int32_t tower2_node = -1;  // "TOWER"
  int32_t engine_node = -1;
  int32_t cannon_node = -1;
};

}  // namespace kvz
