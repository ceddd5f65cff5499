// The computer players' look-up of an entity by id.
#pragma once

#include "entities/entity.h"
#include "entities/entity_id.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/unit_template.h"

namespace kvz {

// The living entity of an id, nullptr when there is none. The computer players' own records
// (group members, partners, carriers) hold 0 where they name no entity, so 0 finds nothing here.
inline Entity* FindAiEntity(EntityID id) { return id == 0 ? nullptr : GetEntityTable().FindEntity(id); }

// Whether the entity rides in a carrier (0 and kNoEntity both name none).
inline bool IsInsideCarrier(const Entity* e) { return e->state->transpId != kNoEntity && e->state->transpId != 0; }

// The movement kind of an entity's template, -1 without one.
inline int32_t AiMovementKindOf(const Entity* e) { return e->unitTemplate != nullptr ? e->unitTemplate->movementKind : -1; }

}  // namespace kvz
