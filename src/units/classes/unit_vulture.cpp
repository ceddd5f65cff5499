// The beam tank: see unit_vulture.h.
#include "units/classes/unit_vulture.h"

#include <algorithm>

#include "entities/bullet.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "units/fire_blocks.h"

namespace kvz {

void UnitVulture::Fire(float, EntityID targetId) {
  const Entity* target = GetEntityTable().FindEntity(targetId);
  float muzzle[3];
  if (target == nullptr || !GetNodePosition("_shot01", muzzle)) return;
  EntityState& s = *state;
  const float length = SpawnMuzzleEffect(*this, *target, "_shot01", muzzle, s.attack_target_yaw + s.attack_turret_yaw, 0.0f);
  s.attack_fire_time = std::max(s.attack_fire_time, length + 0.5f);
  const Bullet* shot = s.attack_shot;
  if (shot == nullptr) return;
  // From where the muzzle is now to the impact point, both ends fixed.
  RayEnd from;
  std::copy(muzzle, muzzle + 3, from.point);
  RayEnd to;
  std::copy(shot->GetImpactPoint(), shot->GetImpactPoint() + 3, to.point);
  DrawFireRay(from, to, 12, 0xFFFF70D0u, std::max(kMinBeamLifetime, shot->GetFlightTime()), 0.0f, 1.0f, 1.0f);
}

}  // namespace kvz
