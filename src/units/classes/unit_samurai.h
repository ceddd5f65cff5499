// The heavy tank with a big gatling and a rocket launcher: the gatling fires at everything but
// aircraft, the launcher's rockets at aircraft; it keeps the kind of its target while an attack
// runs to choose between them.
#pragma once

#include <cstdint>

#include "units/turret_vehicle.h"

namespace kvz {

class UnitSamurai : public TurretVehicle {
 public:
  UnitSamurai() { shotTimePerDistance = 0.025f; }

  void BindModelNodes() override;
  int InitModels() override;
  int Update(float gameTime) override;
  void Fire(float time, EntityID target) override;

  int32_t tower2_node = -1;  // "TOWER"
  int32_t launcher_node = -1;
  int32_t gatling_node = -1;
  // The unit type of the running attack's target; -1 when it is gone.
  int32_t target_kind = -1;
};

}  // namespace kvz
