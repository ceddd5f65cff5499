// The attack helicopter: at aircraft one rocket from a random one of its ten mounts, at
// everything else its two gatlings; it noses down toward its target while attacking.
#pragma once

#include "units/air_unit.h"

namespace kvz {

class UnitGenom : public AirUnit {
 public:
  UnitGenom();

  void BindModelNodes() override;
  int InitModels() override;
  void Fire(float time, EntityID target) override;
  void AnimateAttackStep(float time, const MotionSample& sample) override;
  int32_t GetFlightHeight() override { return 48; }
};

}  // namespace kvz
