// The heavy infantry: see unit_heavy_infantry.h.
#include "units/classes/unit_heavy_infantry.h"

#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "units/fire_blocks.h"

namespace kvz {

// Fires the soldier's small rocket: the muzzle flash and the rocket share the "_shot" node and the
// aim's pitch, and the fire phase is stretched to the flash. Without a model, target or node
// nothing happens.
void UnitHeavyInfantry::Fire(float, EntityID targetId) {
  const Entity* target = GetEntityTable().FindEntity(targetId);
  float point[3];
  if (state->model == nullptr || target == nullptr || !GetNodePosition("_shot", point)) return;
  const EntityState& s = *state;
  LengthenFirePhase(*this, SpawnMuzzleEffect(*this, *target, "_shot", point, s.attack_target_yaw + s.attack_turret_yaw,
                                             s.attack_pitch));
  LaunchBasicRocket(*this, point, s.attack_pitch, 2.0f, "_rocket_small");
}

}  // namespace kvz
