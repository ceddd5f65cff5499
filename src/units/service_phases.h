// The four phases of a service unit's work on a target (the service vehicle's service and the
// scrap collector's take): the tower turns toward the target, reaches it, works and turns back.
// One transfer happens at the end of the reach phase. The durations are set by the unit.
#pragma once

#include <cstdint>

#include "units/unit_base.h"

namespace kvz {

struct ServicePhases {
  int32_t phase = 0;  // 0 not started, 1 turn, 2 reach, 3 work, 4 return, 5 done
  float phaseStart = 0.0f;
  float durations[4] = {};  // turn, reach, work, return
  float startHeading = 0.0f;
  float elevation = 0.0f;
  float towerYaw = 0.0f;
  int32_t startFacing = 0;

  // The angles toward the target point from the unit's float position, its facing kept, and
  // phase 0; returns h = max(|tower yaw|, |elevation|) / pi, the share of a half turn the
  // tower makes.
  float Aim(const Entity& unit, const float target[3]);
  // One call of the running action at `now`: phase 0 starts phase 1; every phase whose time ran
  // out ends (`onReachEnd` at the end of phase 2); the sample of the phase that holds. Returns
  // true when phase 4 ended with this call (phase 5).
  template <typename OnReachEnd>
  bool Step(float now, MotionSample& sample, OnReachEnd&& onReachEnd);

 private:
  void Sample(float t, MotionSample& sample) const;
};

template <typename OnReachEnd>
bool ServicePhases::Step(float now, MotionSample& sample, OnReachEnd&& onReachEnd) {
  if (phase == 0) {
    phase = 1;
    phaseStart = now;
  }
  while (phase >= 1 && phase <= 4 && now - phaseStart > durations[phase - 1]) {
    phaseStart += durations[phase - 1];
    if (phase == 2) onReachEnd();
    ++phase;
  }
  if (phase == 5) {
    Sample(1.0f, sample);
    sample.turret_yaw = 0.0f;
    return true;
  }
  const float d = durations[phase - 1];
  Sample(d <= 0.0f ? 1.0f : (now - phaseStart) / d, sample);
  return false;
}

}  // namespace kvz
