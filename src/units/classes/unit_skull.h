// The gun emplacement: its "TURRET" and "CANNONS" follow its attacks, its two cannons flash
// together, and shells and smoke fly at every shot.
#pragma once

#include <cstdint>

#include "units/stationary_unit.h"

namespace kvz {

class UnitSkull : public StationaryUnit {
 public:
  UnitSkull() { shotTimePerDistance = 0.01f; }

  void BindModelNodes() override;
  int InitModels() override;
  int Update(float gameTime) override;
  void Fire(float time, EntityID target) override;

  int32_t turret_node = -1;
  int32_t cannons_node = -1;
};

}  // namespace kvz
