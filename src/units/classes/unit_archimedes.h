// The rocket launcher on tracks: four tubes on a "LAUNCHER" that turns toward the target during
// the attack (its "tower" stays), each shot a rocket that arrives with the shot.
#pragma once

#include <cstdint>

#include "units/turret_vehicle.h"

namespace kvz {

class UnitArchimedes : public TurretVehicle {
 public:
  UnitArchimedes() { shotTimePerDistance = 0.01f; }

  void BindModelNodes() override;
  int InitModels() override;
  int Update(float gameTime) override;
  void Fire(float time, EntityID target) override;

  int32_t launcher_node = -1;
};

}  // namespace kvz
