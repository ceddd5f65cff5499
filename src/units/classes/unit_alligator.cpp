// The armed transport ship: see unit_alligator.h.
#include "units/classes/unit_alligator.h"

#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "units/fire_blocks.h"

namespace kvz {
namespace {

// Fires the ship's one gun: the constructor hands static tables to inherited fields, and Fire
// lengthens the fire phase by what the muzzle effect returns.
const DestructionEffect kDeathRow[] = {{"_death01", "ex_destruction_06", "06dd_death_01", 0.1f}};
// The null ends the list, since the constructor passes no count with it.
const char* const kSprayNodes[] = {"_spume01", "_spume_l01", "_spume_l02", "_spume_r01", "_spume_r02", nullptr};

}  // namespace

UnitAlligator::UnitAlligator() {
  shotTimePerDistance = 0.001f;
  destructionEffects = kDeathRow;
  destructionEffectCount = 1;
  spray_nodes = kSprayNodes;
}

void UnitAlligator::Fire(float, EntityID targetId) {
  float point[3];
  // Without the node or the target no effect is spawned and the phase stays unchanged.
  if (!GetNodePosition("_shot01", point)) return;
  const Entity* target = GetEntityTable().FindEntity(targetId);
  if (target == nullptr) return;
  const EntityState& s = *state;
  LengthenFirePhase(*this, SpawnMuzzleEffect(*this, *target, "_shot01", point,
                                             s.attack_target_yaw + s.attack_turret_yaw, 0.0f));
}

}  // namespace kvz
