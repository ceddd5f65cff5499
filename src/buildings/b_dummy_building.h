// The dummy building: the plain building base with its own class, a placeholder structure of
// the maps.
#pragma once

#include "buildings/building_base.h"

namespace kvz {

class BDummyBuilding : public BuildingBase {
 public:
  ~BDummyBuilding() override;
};

}  // namespace kvz
