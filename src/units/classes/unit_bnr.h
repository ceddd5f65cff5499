// The radar jammer: no weapon of its own (no attack in its panel), a dish "BNR" that turns all
// the time.
#pragma once

#include <cstdint>

#include "units/turret_vehicle.h"

namespace kvz {

class UnitBNR : public FixedGunVehicle {
 public:
  void BindModelNodes() override;
  int InitModels() override;
  int Update(float gameTime) override;
  void BuildActionList() override;
  bool IsRadarJammer() override { return true; }

  int32_t dish_node = -1;
};

}  // namespace kvz
