// A vehicle without a weapon of its own (no attack in its panel) whose "TURRET" turns all the
// time.
#pragma once

#include <cstdint>

#include "units/turret_vehicle.h"

namespace kvz {

class UnitOrion : public TurretVehicle {
 public:
  void BindModelNodes() override;
  int InitModels() override;
  int Update(float gameTime) override;
  void BuildActionList() override;

  int32_t turret_node = -1;
};

}  // namespace kvz
