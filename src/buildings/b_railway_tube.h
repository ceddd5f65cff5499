// The railway tube: a passive building that offers no tube start and cannot be switched off;
// the rest lies in its template and models.
#pragma once

#include "buildings/building_base.h"

namespace kvz {

class BRailwayTube : public BuildingBase {
 public:
  BRailwayTube() { buildingFlags |= kBuildingNoTubes; }
  bool CanSwitchOff() override { return false; }
};

}  // namespace kvz
