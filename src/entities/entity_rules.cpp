// Shared facts about an entity for sight, attack and cargo: see entity_rules.h.
#include "entities/entity_rules.h"

#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_table.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "units/group_unit_services.h"
#include "world/ground_services.h"

namespace kvz {

float GroundHeightAt(float x, float z) {
  GroundServices* grid = RunningGround();
  return grid ? grid->get_ground_height(x, z) : 0.0f;
}

bool IsInsideBunker(const Entity* e) {
  // An entity that nobody carries needs no table lookup.
  if (e->state->transpId == kNoEntity) return false;
  const Entity* transport = GetEntityTable().FindRegisteredEntity(e->state->transpId);
  // A carrier id that is no longer registered counts as not being in a bunker.
  if (transport == nullptr) return false;
  const int32_t type = transport->TypeCode();
  return type == kTypePillbox || type == kTypeDogster;
}

bool IsAirborneEntity(const Entity* e) {
  return GroupUnits().IsAirborne(*e);
}

bool IsFlyingAircraft(const Entity* e) {
  // The movement kind must be tested as well, since IsAirborneEntity also holds for entities that
  // are no aircraft; a missing template gives false.
  return e->unitTemplate != nullptr && e->unitTemplate->movementKind == 0 && IsAirborneEntity(e);
}

}  // namespace kvz
