// The pumping station: makes water for the tubes net.
#pragma once

#include <cstdint>

#include "buildings/building_base.h"

namespace kvz {

class BPumpingStation : public BuildingBase {
 public:
  void Work(float gameTime) override;
  // Finds "Smoke1" and "Smoke02", then the building base's nodes.
  void BindModelNodes() override;
  // Smokes while it works.
  int Update(float gameTime) override;
  uint8_t smokeOn = 0;
  int32_t smokeNodes[2] = {-1, -1};
};

}  // namespace kvz
