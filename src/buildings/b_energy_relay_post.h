// The energy relay post: extends the energy net; it is not joined by tubes and cannot be
// switched off.
#pragma once

#include "buildings/building_base.h"

namespace kvz {

class BEnergyRelayPost : public BuildingBase {
 public:
  BEnergyRelayPost();
  ~BEnergyRelayPost() override;
  bool CanSwitchOff() override { return false; }
};

}  // namespace kvz
