// The tactical AI's scaled distance between two entities.
#include "ai/tai_distance.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "entities/combat_math.h"
#include "entities/entity.h"
#include "entities/entity_state.h"
#include "entities/unit_template.h"

namespace kvz {
namespace {

constexpr int32_t kGroundStep = 3;

int32_t StepOf(const Entity& e) {
  return e.unitTemplate != nullptr ? CombatMath::PlacementStepForTemplate(*e.unitTemplate) : kGroundStep;
}

}  // namespace

// A step of 0 or less still gives divisor 1, so the division below cannot fail. For deltas 90 and
// 0, two ground units get 8100 / 1 = 8100, while a pair with an aircraft in it gets 8100 / 6 =
// 1350.
int32_t ScaledDistance2(int32_t ax, int32_t az, int32_t bx, int32_t bz, int32_t stepA, int32_t stepB) {
  const int32_t m = std::max(stepA, stepB);
  const int64_t s = m <= kGroundStep ? std::max<int64_t>(1, m / 3) : m;
  // Any delta beyond 2^30 already saturates the result; capping it keeps the sum inside 64 bits.
  constexpr int64_t kCap = int64_t{1} << 30;
  // One operand is widened before the subtraction, because the difference of two far apart 32 bit
  // coordinates may not fit in 32 bits.
  const int64_t dx = std::min(kCap, std::abs(static_cast<int64_t>(ax) - bx));
  const int64_t dz = std::min(kCap, std::abs(static_cast<int64_t>(az) - bz));
  const int64_t d = (dx * dx + dz * dz) / s;
  return static_cast<int32_t>(std::min<int64_t>(d, std::numeric_limits<int32_t>::max()));
}

// Height, position[1], is left out, unlike in the group distances of TAIGroup, which count it.
int32_t ScaledDistance2(const Entity& a, const Entity& b) {
  return ScaledDistance2(a.state->position[0], a.state->position[2], b.state->position[0], b.state->position[2],
                         StepOf(a), StepOf(b));
}

int32_t ScaledDistance2(const Entity* a, const Entity* b) {
  return a != nullptr && b != nullptr ? ScaledDistance2(*a, *b) : kMissingScaledDistance;
}

}  // namespace kvz
