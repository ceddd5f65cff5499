// Small shared facts about an entity that sight, attack and cargo read: its footprint's extents,
// its eye, whether it sits in a bunker or flies, and the ground height under a point. The small
// ones are inline: a sight pass asks them for every pair of observer and target.
#pragma once

#include <cstdint>

#include "entities/entity.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"

namespace kvz {

// The footprint of the entity's template, null without one.
inline const UnitProjection* TemplateFootprint(const Entity* e) {
  return e->unitTemplate ? e->unitTemplate->footprint.get() : nullptr;
}

// The footprint's half width and half depth (odd sizes lose their last unit) and its height;
// 0 without a footprint.
inline int32_t HalfWidth(const Entity* e) {
  const UnitProjection* p = TemplateFootprint(e);
  return p ? p->width / 2 : 0;
}
inline int32_t HalfDepth(const Entity* e) {
  const UnitProjection* p = TemplateFootprint(e);
  return p ? p->depth / 2 : 0;
}
inline int32_t FootprintHeight(const Entity* e) {
  const UnitProjection* p = TemplateFootprint(e);
  return p ? p->height : 0;
}
// The integer position as floats.
inline void PositionOf(const Entity* e, float out[3]) {
  const int32_t* p = e->state->position;
  out[0] = static_cast<float>(p[0]);
  out[1] = static_cast<float>(p[1]);
  out[2] = static_cast<float>(p[2]);
}
// The integer position with the height raised by the footprint height.
inline void EyeOf(const Entity* e, float out[3]) {
  PositionOf(e, out);
  out[1] = static_cast<float>(e->state->position[1] + FootprintHeight(e));
}
// The ground height of the running world (0 while none runs).
float GroundHeightAt(float x, float z);
// Carried by a pillbox or a Dogster, whose occupants fire and look out from it.
bool IsInsideBunker(const Entity* e);
// The air status: entities that are no aircraft count as airborne.
bool IsAirborneEntity(const Entity* e);
// An aircraft (movement kind 0) in the air.
bool IsFlyingAircraft(const Entity* e);
// The noise of a kind (1 still, 2 moving, 3 attacking) from the template, 0 for other kinds.
inline int32_t NoiseOf(const Entity* e, int noiseKind) {
  const UnitTemplate* t = e->unitTemplate;
  if (t == nullptr) return 0;
  switch (noiseKind) {
    case 1:
      return t->noiseStill;
    case 2:
      return t->noiseMove;
    case 3:
      return t->noiseAttack;
    default:
      return 0;
  }
}
// The squared distance of float points, counted as 0.5 below 1.0 as the sight tests count it.
inline float SightDistanceSquared(const float p[3], const float q[3]) {
  const float d2 = DistanceSquared3(p, q);
  return d2 < 1.0f ? 0.5f : d2;
}

}  // namespace kvz
