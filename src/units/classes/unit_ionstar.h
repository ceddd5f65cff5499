// The cannon emplacement: it fires over obstacles and its shot arrives at once; its "TOWER"
// turns and its "CANNON" elevates toward the target, and every shot holds the fire phase for at
// least 2 s with a shell and smoke.
#pragma once

#include <cstdint>

#include "units/stationary_unit.h"

namespace kvz {

class UnitIonstar : public StationaryUnit {
 public:
  void BindModelNodes() override;
  int InitModels() override;
  int Update(float gameTime) override;
  void Fire(float time, EntityID target) override;

  int32_t tower_node = -1;
  int32_t cannon_node = -1;
};

}  // namespace kvz
