// The tactical AI's distance between two entities: the squared horizontal distance of their
// integer positions, scaled down for aircraft and ships so that one threshold serves all kinds.
#pragma once

#include <cstdint>

namespace kvz {

class Entity;

// What a distance to a missing entity (or a group without a first member) counts as.
constexpr int32_t kMissingScaledDistance = 10000000;
// Scaled distance below which a unit or group is near another (it joins it, they are together).
constexpr int32_t kNearScaledDistance = 8100;

// (dx^2 + dz^2) / s, s = 1, 6 or 9 by the larger placement step of the two steps (3 ground,
// 6 air, 9 water). The square is taken in 64 bits and the result saturates at INT32_MAX, so far
// ends of a large map never wrap into a small distance.
int32_t ScaledDistance2(int32_t ax, int32_t az, int32_t bx, int32_t bz, int32_t stepA, int32_t stepB);
// The same for two entities, by their templates' placement steps (3 without a template).
int32_t ScaledDistance2(const Entity& a, const Entity& b);
// kMissingScaledDistance when either is null.
int32_t ScaledDistance2(const Entity* a, const Entity* b);

}  // namespace kvz
