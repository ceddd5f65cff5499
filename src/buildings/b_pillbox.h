// The pillbox: its own behaviour comes with the building classes; until then it is the building
// base with its own class name and the bunker's cargo rule (foot soldiers that fit).
#pragma once

#include "buildings/building_base.h"
#include "units/cargo_rules.h"

namespace kvz {

class BPillbox : public BuildingBase {
 public:
  bool CanLoad(const UnitTemplate* cargo) override { return TakesInfantryCargo(*this, cargo); }
};

}  // namespace kvz
