// The tidal power plant: energy from the tide and the waves.
#pragma once

#include <cstdint>

#include "buildings/building_base.h"

namespace kvz {

class BTidalPowerPlant : public BuildingBase {
 public:
  bool CanSwitchOff() override { return false; }
  // Energy from the day and night light's tidal power and the grid's two wave amplitudes.
  void Work(float gameTime) override;
  // Floats on the waves.
  int Update(float gameTime) override;
};

}  // namespace kvz
