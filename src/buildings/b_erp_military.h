// The military energy relay post: builds itself without drones, is not joined by tubes and
// cannot be switched off.
#pragma once

#include "buildings/building_base.h"

namespace kvz {

class BERPMilitary : public BuildingBase {
 public:
  BERPMilitary();
  ~BERPMilitary() override;
  bool CanSwitchOff() override { return false; }
};

}  // namespace kvz
