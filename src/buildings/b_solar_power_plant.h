// The solar power plant: energy by daylight, weather and temperature.
#pragma once

#include <cstdint>

#include "buildings/building_base.h"

namespace kvz {

class BSolarPowerPlant : public BuildingBase {
 public:
  void Work(float gameTime) override;
  float lastPanelTurn = 0.0f;
};

}  // namespace kvz
