// The air transport: it carries light and heavy ground units, and takes them aboard only while
// it stands on the ground (or is itself carried). It falls apart in three explosions.
#pragma once

#include "units/air_unit.h"

namespace kvz {

class UnitCrux : public AirUnit {
 public:
  UnitCrux();

  void BindModelNodes() override;
  void BuildActionList() override;
  int InitModels() override;
  bool CanLoad(const UnitTemplate* cargo) override;
};

}  // namespace kvz
