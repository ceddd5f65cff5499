// Searches of a unit for places and partners: the shipyard a ship can go to.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "entities/entity_class_table.h"
#include "entities/entity_state.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "units/unit_base.h"

namespace kvz {
namespace {

// The larger side of an entity's footprint, 0 without one.
int64_t LargerSide(const Entity* entity) {
  const UnitTemplate* t = entity->unitTemplate;
  if (t == nullptr || !t->footprint) return 0;
  return std::max(t->footprint->width, t->footprint->depth);
}

// Movement kinds of ships.
bool IsShip(const Entity* entity) {
  return entity->unitTemplate != nullptr &&
         (entity->unitTemplate->movementKind == 5 || entity->unitTemplate->movementKind == 6);
}

}  // namespace

Entity* UnitBase::FindNearestShipyard() {
  if (!IsShip(this)) return nullptr;
  const PlayerRecord* owner = GetGameState().Player(Owner());
  if (owner == nullptr) return nullptr;
  Entity* nearest = nullptr;
  int64_t nearestDistance = std::numeric_limits<int64_t>::max();
  for (Entity* e = owner->entityList; e != nullptr; e = e->nextOfOwner) {
    if (e->TypeCode() != kTypeShipyard || e->state->destructionTime >= 0.0f) continue;
    const int64_t dx = static_cast<int64_t>(e->state->position[0]) - state->position[0];
    const int64_t dz = static_cast<int64_t>(e->state->position[2]) - state->position[2];
    const int64_t distance = dx * dx + dz * dz;
    if (distance < nearestDistance) {
      nearest = e;
      nearestDistance = distance;
    }
  }
  if (nearest == nullptr) return nullptr;
  // Near enough when the two footprints, with a tenth to spare, reach each other.
  const int64_t reach = LargerSide(nearest) + LargerSide(this);
  const auto limit = static_cast<int64_t>(static_cast<double>(reach * reach) * 1.1);
  return nearestDistance < limit ? nearest : nullptr;
}

}  // namespace kvz
