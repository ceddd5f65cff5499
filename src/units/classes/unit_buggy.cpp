// The light wheeled rocket vehicle: see unit_buggy.h.
#include "units/classes/unit_buggy.h"

#include <cmath>

#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "render/const_anim.h"
#include "units/fire_blocks.h"

namespace kvz {
// Runs the frame in one of two ways: while an attack step is under way the rocket pod takes the
// attack's turret angle, otherwise the base update moves the vehicle and the wheels roll by the
// ground covered since the last frame. Both ways store the position, so the first drive after an
// attack causes no jump in the wheels. Firing starts the rocket at the world position of the shot
// node.
void UnitBuggy::BindModelNodes() {
  shot_node = wheel_nodes[0] = wheel_nodes[1] = rockets_node = -1;
  if (const ConstAnim* model = state->model) {
    shot_node = model->find_node("_shot");
    wheel_nodes[0] = model->find_node("WHEEL1");
    wheel_nodes[1] = model->find_node("WHEEL2");
    rockets_node = model->find_node("rockets");
  }
  TurretVehicle::BindModelNodes();
}

int UnitBuggy::InitModels() {
  BindModelNodes();
  // The rocket pod turns freely toward the target, so the attack gives it a turret angle.
  state->flags &= ~static_cast<uint32_t>(kStateFacingSectorFire);
  return TurretVehicle::InitModels();
}

int UnitBuggy::Update(float gameTime) {
  EntityState& s = *state;
  MotionSample pose;
  if (IsAttacking() && UpdateAttack(gameTime, pose) == 0) {
    AlignToTerrain(s.floatPosition[0], s.floatPosition[2], pose.yaw, true);
    TurnNode(*this, rockets_node, 2, -pose.turret_yaw);
    AfterAttackStep(gameTime);
    prev_x = s.floatPosition[0];
    prev_z = s.floatPosition[2];
    return 0;
  }
  const bool moving = IsMoving();
  const int result = FixedGunVehicle2::Update(gameTime);
  // Movement was read before the base update, so a frame in which the drive ends still rolls the
  // wheels. Both coordinates at -1 mean there is no earlier position to measure from.
  if (moving && (prev_x != -1.0f || prev_z != -1.0f)) {
    const float dx = s.floatPosition[0] - prev_x;
    const float dz = s.floatPosition[2] - prev_z;
    wheel_angle = RolledWheelAngle(wheel_angle, std::sqrt(dx * dx + dz * dz));
    for (int32_t node : wheel_nodes) TurnNodeAbout(*this, node, Vector3(0.0f, 1.0f, 0.0f), wheel_angle);
  }
  prev_x = s.floatPosition[0];
  prev_z = s.floatPosition[2];
  return result;
}

void UnitBuggy::Fire(float, EntityID targetId) {
  float point[3];
  // Without a position for the shot node nothing is launched; a target that is gone only costs the
  // muzzle effect.
  if (!GetNodePosition("_shot", point)) return;
  if (const Entity* target = GetEntityTable().FindEntity(targetId)) {
    const EntityState& s = *state;
    LengthenFirePhase(*this, SpawnMuzzleEffect(*this, *target, "_shot", point,
                                               s.attack_target_yaw + s.attack_turret_yaw, kRocketTubePitch));
  }
  // The buggy's rocket flies without gravity.
  LaunchBasicRocket(*this, point, kRocketTubePitch, 0.0f);
}

}  // namespace kvz
