// The iron ore mine: takes iron out of the deposit of its tile into the iron stock, and
// switches itself off when the deposit is used up.
#pragma once

#include <cstdint>
#include <string>

#include "buildings/building_base.h"

namespace kvz {

class BIronOreMine : public BuildingBase {
 public:
  void Work(float gameTime) override;
  // The building's tooltip with the deposit left for its owner.
  bool GetTooltipText(std::string& out) override;
  void UpdatePanel() override;
  // Shows the tile's deposit while it does not work.
  int Update(float gameTime) override;
  int32_t shownDeposit = 0;  // whole units left in the tile
};

}  // namespace kvz
