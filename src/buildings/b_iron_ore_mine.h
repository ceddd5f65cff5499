// The iron ore mine: takes iron out of the deposit of its tile into the iron stock, and
// switches itself off when the deposit is used up.
#pragma once

#include <cstdint>

#include "buildings/building_base.h"

namespace kvz {

class BIronOreMine : public BuildingBase {
 public:
  void Work(float gameTime) override;
  int32_t shownDeposit = 0;  // whole units left in the tile
};

}  // namespace kvz
