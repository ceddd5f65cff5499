// What the two warships share: see warship.h.
#include "units/classes/warship.h"

#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/unit_template.h"

namespace kvz {

// Refreshes the caller's stored target kind only in phases 1 and 2, so that the weapon chosen
// while aiming still holds when the shot is fired.
void KeepTargetKind(const Entity& ship, const MotionSample& pose, int32_t& kind) {
  if (pose.phase != 1.0f && pose.phase != 2.0f) return;
  const Entity* target = GetEntityTable().FindEntity(ship.state->attack_target_id);
  if (target == nullptr) return;
  kind = target->Category() == kCategoryBuilding ? -1 : target->UnitTypeOf();
}

}  // namespace kvz
