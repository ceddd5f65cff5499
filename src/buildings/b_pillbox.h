// The pillbox: a small bunker that builds itself without drones and takes foot soldiers that
// fit into its free space; it is not joined by tubes and cannot be switched off.
#pragma once

#include "buildings/building_base.h"

namespace kvz {

class BPillbox : public BuildingBase {
 public:
  BPillbox();
  ~BPillbox() override;
  bool CanSwitchOff() override { return false; }
  // Infantry of the nine infantry classes whose volume fits into the free cargo space.
  bool CanLoad(const UnitTemplate* cargo) override;
};

}  // namespace kvz
