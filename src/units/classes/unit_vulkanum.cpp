// The self-propelled gun with a spinning cannon: see unit_vulkanum.h.
#include "units/classes/unit_vulkanum.h"

#include <algorithm>

#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "render/const_anim.h"
#include "units/fire_blocks.h"

namespace kvz {

// Poses a vehicle's turret, elevating part and spinning cannon during an attack and plays its
// shots. The node indices bound here, -1 when there is no model, are what Update turns with the
// pose that UpdateAttack fills. Outside an attack, or when UpdateAttack returns nonzero,
// FixedGunVehicle::Update runs instead. Fire starts the muzzle effect and the shell emitter and
// may lengthen the fire phase.
void UnitVulkanum::BindModelNodes() {
  const ConstAnim* model = state->model;
  tower2_node = model ? model->find_node("TOWER") : -1;
  engine_node = model ? model->find_node("ENGINE") : -1;
  cannon_node = model ? model->find_node("CANNON") : -1;
}

int UnitVulkanum::InitModels() {
  BindModelNodes();
  state->flags &= ~static_cast<uint32_t>(kStateFacingSectorFire);
  return TurretVehicle::InitModels();
}

int UnitVulkanum::Update(float gameTime) {
  MotionSample pose;
  if (!IsAttacking() || UpdateAttack(gameTime, pose) != 0) return FixedGunVehicle::Update(gameTime);
  AlignToTerrain(state->floatPosition[0], state->floatPosition[2], pose.yaw, true);
  TurnNode(*this, tower2_node, 2, -pose.turret_yaw);
  TurnNode(*this, engine_node, 1, pose.pitch);
  // BarrelSpinAngle ends each phase on whole turns, so the cannon does not jump when the phase
  // changes.
  TurnNode(*this, cannon_node, 0, BarrelSpinAngle(static_cast<int32_t>(pose.phase), pose.fraction));
  AfterAttackStep(gameTime);
  return 0;
}

void UnitVulkanum::Fire(float, EntityID targetId) {
  const Entity* target = GetEntityTable().FindEntity(targetId);
  float point[3];
  if (state->model == nullptr || target == nullptr || !GetNodePosition("_shot01", point)) return;
  EntityState& s = *state;
  const float length = SpawnMuzzleEffect(*this, *target, "_shot01", point, s.attack_target_yaw + s.attack_turret_yaw,
                                         s.attack_pitch);
  // Only ever lengthens the phase: an effect of 2.5 s needs at least 3.5 s, and with no effect the
  // minimum is 1 s.
  s.attack_fire_time = std::max(s.attack_fire_time, length + 1.0f);
  StartNodeEmitter(*this, "_shell01");
}

}  // namespace kvz
