// The submarine: its own behaviour comes with the unit classes; until then it is
// its base class with its own class name, and diving only records whether it is under water.
#pragma once

#include <cstdint>

#include "units/water_unit.h"

namespace kvz {

class UnitOrca : public WaterUnit {
 public:
  // Network command 9: submerge (non-zero) or emerge.
  void ApplyClassNetCommand(int32_t command, int32_t argument) override {
    if (command != 9) {
      WaterUnit::ApplyClassNetCommand(command, argument);
    } else if (argument != 0) {
      StartSubmerge();
    } else {
      StartEmerge();
    }
  }
  virtual void StartSubmerge() { submerged = true; }
  virtual void StartEmerge() { submerged = false; }
  bool IsSubmerged() override { return submerged; }

  bool submerged = false;
};

}  // namespace kvz
