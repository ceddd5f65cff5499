// Small shared facts about an entity that sight, attack and cargo read: its footprint's extents,
// its eye, whether it sits in a bunker or flies, and the ground height under a point.
#pragma once

#include <cstdint>

namespace kvz {

class Entity;

// The footprint's half width and half depth (odd sizes lose their last unit) and its height;
// 0 without a footprint.
int32_t HalfWidth(const Entity* e);
int32_t HalfDepth(const Entity* e);
int32_t FootprintHeight(const Entity* e);
// The integer position with the height raised by the footprint height.
void EyeOf(const Entity* e, float out[3]);
// The integer position as floats.
void PositionOf(const Entity* e, float out[3]);
// The ground height of the running world (0 while none runs).
float GroundHeightAt(float x, float z);
// Carried by a pillbox or a Dogster, whose occupants fire and look out from it.
bool IsInsideBunker(const Entity* e);
// The air status: entities that are no aircraft count as airborne.
bool IsAirborneEntity(const Entity* e);
// An aircraft (movement kind 0) in the air.
bool IsFlyingAircraft(const Entity* e);
// The noise of a kind (1 still, 2 moving, 3 attacking) from the template, 0 for other kinds.
int32_t NoiseOf(const Entity* e, int noiseKind);
// The squared distance of float points, counted as 0.5 below 1.0 as the sight tests count it.
float SightDistanceSquared(const float p[3], const float q[3]);

}  // namespace kvz
