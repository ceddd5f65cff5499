// The academy: its own behaviour comes with the building classes; until then it is
// the building base with its own class name.
#pragma once

#include <cstdint>

#include "buildings/building_base.h"

namespace kvz {

class BAcademy : public BuildingBase {
 public:
  // The refresh of an academy after a game was loaded.
  void OnGameLoaded() override { ++gameLoadedCount; }
  int32_t gameLoadedCount = 0;
};

}  // namespace kvz
