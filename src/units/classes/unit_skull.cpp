// The gun emplacement: see unit_skull.h.
#include "units/classes/unit_skull.h"

#include <algorithm>

#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/unit_template.h"
#include "render/const_anim.h"
#include "units/fire_blocks.h"

namespace kvz {

void UnitSkull::BindModelNodes() {
  const ConstAnim* model = state->model;
  turret_node = model ? model->find_node("TURRET") : -1;
  cannons_node = model ? model->find_node("CANNONS") : -1;
  SetNodeEmitterByName("_target", true);
}

int UnitSkull::InitModels() {
  // The emplacement fires all round and over obstacles.
  state->flags &= ~static_cast<uint32_t>(kStateFacingSectorFire);
  // This changes the template, not this unit's own state, so it holds for whatever else uses the
  // same template. Setting the bit again changes nothing.
  if (unitTemplate != nullptr) unitTemplate->flags |= kTemplateIndirectFire;
  BindModelNodes();
  return StationaryUnit::InitModels();
}

int UnitSkull::Update(float gameTime) { return UpdateGunNodes(gameTime, turret_node, cannons_node); }

void UnitSkull::Fire(float, EntityID targetId) {
  const Entity* target = GetEntityTable().FindEntity(targetId);
  if (target == nullptr) return;
  EntityState& s = *state;
  for (const char* node : {"_shot01", "_shot02"}) {
    float point[3];
    // A muzzle whose position cannot be had is skipped, and the loop still goes on to the other.
    if (!GetNodePosition(node, point)) continue;
    const float length = SpawnMuzzleEffect(*this, *target, node, point, s.attack_target_yaw + s.attack_turret_yaw, 0.0f);
    // The fire time is at least 1.3: a flash of 0.8 gives 1.3, one of 2.0 gives 2.0. If neither
    // muzzle is found, the old value stays.
    s.attack_fire_time = std::max(1.3f, length);
  }
  for (const char* node : {"_shell01", "_shell02", "_smokepost01", "_smokepost02", "_smokepost03", "_smokepost04"}) {
    StartNodeEmitter(*this, node);
  }
}

}  // namespace kvz
