// The scrap collector: its own behaviour comes with the unit classes; until then it is
// its base class with its own class name.
#pragma once

#include <cstdint>

#include "units/unit_base.h"

namespace kvz {

class UnitMagpie : public TurretVehicle {
 public:
  // Starts taking scrap from that heap (network command 10).
  void StartTakeScrap(EntityID heap) { scrapTarget = heap; }
  EntityID scrapTarget = kNoEntity;
};

}  // namespace kvz
