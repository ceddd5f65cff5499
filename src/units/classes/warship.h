// What the two warships share: the kind of the running attack's target, taken while they turn
// and aim, which chooses their weapons and the towers that follow the target.
#pragma once

#include <cstdint>

#include "units/unit_base.h"

namespace kvz {

// In the turning and aiming phases of the pose, `kind` becomes the unit type of the ship's
// attack target, -1 for a building; in the other phases, or with the target gone, it stays.
void KeepTargetKind(const Entity& ship, const MotionSample& pose, int32_t& kind);

}  // namespace kvz
