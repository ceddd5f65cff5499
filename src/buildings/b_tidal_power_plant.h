// The tidal power plant: energy from the tide and the waves.
#pragma once

#include <cstdint>

#include "buildings/building_base.h"

namespace kvz {

class BTidalPowerPlant : public BuildingBase {
 public:
  bool CanSwitchOff() override { return false; }
  void Work(float gameTime) override;
  // The environment's tidal power (0.2 .. 1.0); the day and night light sets it once it is built,
  // until then the tide is always full.
  static float& TidalPower();
};

}  // namespace kvz
