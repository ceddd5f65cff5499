// The aldinium mine: takes aldinium out of the deposit of its tile into the aldinium stock;
// on a used-up tile it keeps making a little.
#pragma once

#include <cstdint>
#include <string>

#include "buildings/building_base.h"

namespace kvz {

class BAldiniumMine : public BuildingBase {
 public:
  void Work(float gameTime) override;
  // The building's tooltip with the deposit left for its owner.
  bool GetTooltipText(std::string& out) override;
  void UpdatePanel() override;
  // Finds "Smoke01" and "Smoke02", then the building base's nodes.
  void BindModelNodes() override;
  // Smokes while it works, and shows the tile's deposit while it does not.
  int Update(float gameTime) override;
  int32_t shownDeposit = 0;  // whole units left in the tile
  int32_t smokeNodes[2] = {-1, -1};
};

}  // namespace kvz
