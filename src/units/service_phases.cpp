// The service phases: see service_phases.h.
#include "units/service_phases.h"

#include <algorithm>
#include <cmath>

#include "base/float_pi.h"
#include "entities/entity_state.h"

namespace kvz {

// The facing counts eighths of a turn, and the tower yaw is measured from that heading. Facing 7
// is 315 degrees; a target at 0 degrees gives -315, wrapped to +45, so the tower takes the short
// way round.
float ServicePhases::Aim(const Entity& unit, const float target[3]) {
  const EntityState& s = *unit.state;
  startFacing = s.facing;
  startHeading = static_cast<float>(s.facing) * kPi / 4.0f;
  const float dx = target[0] - s.floatPosition[0];
  const float dy = target[1] - s.floatPosition[1];
  const float dz = target[2] - s.floatPosition[2];
  towerYaw = NormalizeAngle(std::atan2(dz, dx)) - startHeading;
  if (towerYaw > kPi) towerYaw -= 2.0f * kPi;
  if (towerYaw < -kPi) towerYaw += 2.0f * kPi;
  elevation = std::atan2(dy, std::sqrt(dx * dx + dz * dz));
  phase = 0;
  return std::max(std::fabs(towerYaw), std::fabs(elevation)) / kPi;
}

// Eases t from 0 to 1 with flat ends. The share of the aim angles grows in phase 1, stays full in
// 2 and 3 and shrinks from phase 4; phase 5 arrives with t = 1 and so gives 0.
void ServicePhases::Sample(float t, MotionSample& sample) const {
  const float s = t * t * (3.0f - 2.0f * t);
  float share = 1.0f;
  if (phase == 1) share = s;
  if (phase >= 4) share = 1.0f - s;
  sample = MotionSample{};
  sample.yaw = NormalizeAngle(startHeading);
  sample.turret_yaw = towerYaw * share;
  sample.pitch = elevation * share;
  sample.phase = static_cast<float>(phase);
  sample.fraction = t;
  sample.smooth = s;
}

}  // namespace kvz
