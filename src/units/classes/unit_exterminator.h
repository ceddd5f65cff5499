// The beam bomber: its weapon turns freely and fires straight down from "_shot01" with a beam to
// the ground below; over an attack it climbs 50 units during the 3 s aim, holds for the first half
// of the 7 s fire phase and sinks back in the second.
#pragma once

#include "units/air_unit.h"

namespace kvz {

class UnitExterminator : public AirUnit {
 public:
  UnitExterminator();

  void BindModelNodes() override;
  int InitModels() override;
  void Fire(float time, EntityID target) override;
  void AnimateAttackStep(float time, const MotionSample& sample) override;

  // The climb of the attack (0..1 of its 50 units) in an attack phase at a fraction of it.
  static float AttackLift(int32_t phase, float fraction);
};

}  // namespace kvz
