// A wall segment: a passive building that builds itself without drones, offers no tube start,
// cannot be switched off and cannot be selected.
#pragma once

#include "buildings/building_base.h"

namespace kvz {

class BWallSegment : public BuildingBase {
 public:
  BWallSegment() { buildingFlags |= kBuildingNoTubes | kBuildingPreBuilt; }
  bool CanSwitchOff() override { return false; }
  int InitModels() override {
    state->flags &= ~static_cast<uint32_t>(kStateSelectable);
    return BuildingBase::InitModels();
  }
};

}  // namespace kvz
