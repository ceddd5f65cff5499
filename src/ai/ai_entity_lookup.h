// The computer players' look-up of an entity by id.
#pragma once

#include "entities/entity_id.h"
#include "entities/entity_table.h"

namespace kvz {

class Entity;

// The living entity of an id, nullptr when there is none. The computer players' own records
// (group members, partners, carriers) hold 0 where they name no entity, so 0 finds nothing here.
inline Entity* FindAiEntity(EntityID id) { return id == 0 ? nullptr : GetEntityTable().FindEntity(id); }

}  // namespace kvz
