// The pumping station: makes water for the tubes net.
#pragma once

#include <cstdint>

#include "buildings/building_base.h"

namespace kvz {

class BPumpingStation : public BuildingBase {
 public:
  void Work(float gameTime) override;
  uint8_t smokeOn = 0;
};

}  // namespace kvz
