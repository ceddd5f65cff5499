// The cannon emplacement: see unit_ionstar.h.
#include "units/classes/unit_ionstar.h"

#include <algorithm>

#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/unit_template.h"
#include "render/const_anim.h"
#include "units/fire_blocks.h"

namespace kvz {
namespace {

constexpr float kShortestFirePhase = 2.0f;

}  // namespace

void UnitIonstar::BindModelNodes() {
  const ConstAnim* model = state->model;
  tower_node = model ? model->find_node("TOWER") : -1;
  cannon_node = model ? model->find_node("CANNON") : -1;
  SetNodeEmitterByName("_target", true);
}

int UnitIonstar::InitModels() {
  // The emplacement fires all round and over obstacles (every Ionstar of the template does).
  state->flags &= ~static_cast<uint32_t>(kStateFacingSectorFire);
  if (unitTemplate != nullptr) unitTemplate->flags |= kTemplateIndirectFire;
  BindModelNodes();
  return StationaryUnit::InitModels();
}

int UnitIonstar::Update(float gameTime) { return UpdateGunNodes(gameTime, tower_node, cannon_node); }

void UnitIonstar::Fire(float, EntityID targetId) {
  float point[3];
  if (!GetNodePosition("_shot01", point)) return;
  const Entity* target = GetEntityTable().FindEntity(targetId);
  if (target == nullptr) return;
  EntityState& s = *state;
  const float length =
      SpawnMuzzleEffect(*this, *target, "_shot01", point, s.attack_target_yaw + s.attack_turret_yaw, 0.0f);
  // Set from these two alone, whatever the phase held before.
  s.attack_fire_time = std::max(kShortestFirePhase, length);
  for (const char* node : {"_shell01", "_smokepost01", "_smokepost02", "_smokepost03", "_smokepost04"}) {
    StartNodeEmitter(*this, node);
  }
}

}  // namespace kvz
