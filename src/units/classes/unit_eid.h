// The gatling gunship: two gatlings that spin up over the aim and fire from "_shot01" and
// "_shot02" while the whole aircraft noses down toward its target. It never shows on radar.
#pragma once

#include <cstdint>

#include "units/air_unit.h"

namespace kvz {

class UnitEID : public AirUnit {
 public:
  UnitEID();

  void BindModelNodes() override;
  void BuildActionList() override;
  int InitModels() override;
  void Fire(float time, EntityID target) override;
  void AnimateAttackStep(float time, const MotionSample& sample) override;
  int32_t GetFlightHeight() override { return 40; }

  int32_t gatling_node_1 = -1;
  int32_t gatling_node_2 = -1;
};

// The attack pose of the aircraft that dive at their target: the return phase lasts one second
// per radian of the aim's pitch, and the aircraft is turned nose down by the step's pitch.
void PoseDivingAircraft(AirUnit& aircraft, const MotionSample& sample);

}  // namespace kvz
