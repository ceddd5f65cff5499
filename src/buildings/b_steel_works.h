// The steel works: turns iron from the stock into steel, its fires and smoke burning while it
// works.
#pragma once

#include <cstdint>

#include "buildings/building_base.h"

namespace kvz {

class BSteelWorks : public BuildingBase {
 public:
  BSteelWorks();
  void Work(float gameTime) override;
  // Finds its fire and smoke nodes in the current model, then the building base's.
  void BindModelNodes() override;
  int32_t fireNodes[4] = {-1, -1, -1, -1};  // "fire01", "fire02", "smoke", "smoke01"
};

}  // namespace kvz
