// The rocket emplacement: six tubes on a "TURRET" that turns toward the target, each shot a
// rocket from one of them at a fixed elevation that arrives with the shot.
#pragma once

#include <cstdint>

#include "units/stationary_unit.h"

namespace kvz {

class UnitMedusa : public StationaryUnit {
 public:
  UnitMedusa() { shotTimePerDistance = 0.01f; }

  void BindModelNodes() override;
  int InitModels() override;
  int Update(float gameTime) override;
  void Fire(float time, EntityID target) override;

  int32_t turret_node = -1;
};

}  // namespace kvz
