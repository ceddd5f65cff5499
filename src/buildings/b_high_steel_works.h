// The special steel works: turns steel from the stock into high-grade steel, smoking while it
// works.
#pragma once

#include <cstdint>

#include "buildings/building_base.h"

namespace kvz {

class BSpecialSteelWorks : public BuildingBase {
 public:
  BSpecialSteelWorks();
  void Work(float gameTime) override;
  // Finds its fire and smoke nodes in the current model, then the building base's.
  void BindModelNodes() override;
  int32_t smokeNodes[6] = {-1, -1, -1, -1, -1, -1};  // "smoke" .. "smoke05"
};

}  // namespace kvz
