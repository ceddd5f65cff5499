// The gatling emplacement: its "TURRET" turns, its "ENGINE" elevates and its "GATLING" spins
// while it aims and fires; each shot ejects shells and smoke.
#pragma once

#include <cstdint>

#include "units/stationary_unit.h"

namespace kvz {

class UnitPluton : public StationaryUnit {
 public:
  void BindModelNodes() override;
  int InitModels() override;
  int Update(float gameTime) override;
  void Fire(float time, EntityID target) override;

  int32_t turret_node = -1;
  int32_t engine_node = -1;
  int32_t gatling_node = -1;
};

}  // namespace kvz
