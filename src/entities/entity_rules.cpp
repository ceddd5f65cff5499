// Shared facts about an entity for sight, attack and cargo: see entity_rules.h.
#include "entities/entity_rules.h"

#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_hooks.h"
#include "entities/entity_table.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "render/world_services.h"

namespace kvz {
namespace {

const UnitProjection* FootprintOf(const Entity* e) {
  return e->unitTemplate ? e->unitTemplate->footprint.get() : nullptr;
}

}  // namespace

int32_t HalfWidth(const Entity* e) {
  const UnitProjection* p = FootprintOf(e);
  return p ? p->width / 2 : 0;
}

int32_t HalfDepth(const Entity* e) {
  const UnitProjection* p = FootprintOf(e);
  return p ? p->depth / 2 : 0;
}

int32_t FootprintHeight(const Entity* e) {
  const UnitProjection* p = FootprintOf(e);
  return p ? p->height : 0;
}

void PositionOf(const Entity* e, float out[3]) {
  const int32_t* p = e->state->position;
  out[0] = static_cast<float>(p[0]);
  out[1] = static_cast<float>(p[1]);
  out[2] = static_cast<float>(p[2]);
}

void EyeOf(const Entity* e, float out[3]) {
  PositionOf(e, out);
  out[1] = static_cast<float>(e->state->position[1] + FootprintHeight(e));
}

float GroundHeightAt(float x, float z) {
  GridServices* grid = RunningGrid();
  return grid ? grid->get_ground_height(x, z) : 0.0f;
}

bool IsInsideBunker(const Entity* e) {
  if (e->state->transpId == kNoEntity) return false;
  const Entity* transport = GetEntityTable().FindRegisteredEntity(e->state->transpId);
  if (transport == nullptr) return false;
  const int32_t type = transport->TypeCode();
  return type == kTypePillbox || type == kTypeDogster;
}

bool IsAirborneEntity(const Entity* e) {
  const EntityHooks& hooks = GetEntityHooks();
  return hooks.isAirborne ? hooks.isAirborne(e) : true;
}

bool IsFlyingAircraft(const Entity* e) {
  return e->unitTemplate != nullptr && e->unitTemplate->movementKind == 0 && IsAirborneEntity(e);
}

int32_t NoiseOf(const Entity* e, int noiseKind) {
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

float SightDistanceSquared(const float p[3], const float q[3]) {
  const float d2 = DistanceSquared3(p, q);
  return d2 < 1.0f ? 0.5f : d2;
}

}  // namespace kvz
