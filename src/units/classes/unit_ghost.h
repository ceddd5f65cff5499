// The bomber: it drops the bomb "_littleboy" from "_bomb" on everything but aircraft, which see
// only its flash.
#pragma once

#include "units/air_unit.h"

namespace kvz {

class UnitGhost : public AirUnit {
 public:
  UnitGhost();

  void BindModelNodes() override;
  int InitModels() override;
  void Fire(float time, EntityID target) override;
  int32_t GetFlightHeight() override { return 48; }
};

}  // namespace kvz
