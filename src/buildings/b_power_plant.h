// The power plant: burns aldinium from the stock into energy for the energy net.
#pragma once

#include <cstdint>

#include "buildings/building_base.h"

namespace kvz {

class BPowerPlant : public BuildingBase {
 public:
  void Work(float gameTime) override;
  uint8_t beamsOn = 0;
};

}  // namespace kvz
