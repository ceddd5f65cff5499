// The heap of scrap a destroyed unit or building leaves: four resource amounts a collector can
// take, never selected, with a tooltip that lists what it holds.
#pragma once

#include <string>

#include "units/stationary_unit.h"

namespace kvz {

class UnitScrap : public StationaryUnit {
 public:
  // A heap made without amounts of its own holds 100 steel and 15 high-grade steel.
  UnitScrap() { scrap = ScrapResources{0, 0, 100, 15}; }

  bool GetTooltipText(std::string& out) override;
  int InitModels() override;
};

}  // namespace kvz
