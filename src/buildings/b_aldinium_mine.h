// The aldinium mine: takes aldinium out of the deposit of its tile into the aldinium stock;
// on a used-up tile it keeps making a little.
#pragma once

#include <cstdint>

#include "buildings/building_base.h"

namespace kvz {

class BAldiniumMine : public BuildingBase {
 public:
  void Work(float gameTime) override;
  int32_t shownDeposit = 0;  // whole units left in the tile
  int32_t smokeNodes[2] = {-1, -1};
};

}  // namespace kvz
