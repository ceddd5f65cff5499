// The artillery piece: see unit_pulsar.h.
#include "units/classes/unit_pulsar.h"

#include <algorithm>
#include <cmath>

#include "base/float_pi.h"
#include "entities/bullet.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/unit_template.h"
#include "render/const_anim.h"
#include "units/fire_blocks.h"

namespace kvz {
namespace {

// Distance over which the barrel's raise grows by one radian of tangent argument.
constexpr float kElevationDistance = 500.0f;
// tan(1.52) is about 20: the steepest raise.
constexpr float kMaxElevationArgument = 1.52f;
// The radar turns once in 6 pi seconds.
constexpr float kRadarSecondsPerRadian = 3.0f;
// How far the barrel recoils at the shot.
constexpr float kRecoil = 3.0f;
// The fire phase lasts this much longer than the gun's default.
constexpr float kExtraFireTime = 2.0f;

}  // namespace

float UnitPulsar::RangeElevation(float distance) {
  return std::tan(std::min(distance / kElevationDistance, kMaxElevationArgument));
}

void UnitPulsar::BindModelNodes() {
  gun_tower_node = cannon_node = cannon2_node = radar_node = -1;
  pillar_nodes[0] = pillar_nodes[1] = pillar_nodes[2] = -1;
  if (const ConstAnim* model = state->model) {
    gun_tower_node = model->find_node("tower");
    cannon_node = model->find_node("cannon");
    cannon2_node = model->find_node("cannon2");
    pillar_nodes[0] = model->find_node("pillar");
    pillar_nodes[1] = model->find_node("Pillar2");
    pillar_nodes[2] = model->find_node("Pillar3");
    radar_node = model->find_node("radar");
  }
  TurretVehicle::BindModelNodes();
}

int UnitPulsar::InitModels() {
  BindModelNodes();
  // The gun turns freely and fires over obstacles (every Pulsar of the template does).
  state->flags &= ~static_cast<uint32_t>(kStateFacingSectorFire);
  if (unitTemplate != nullptr) unitTemplate->flags |= kTemplateIndirectFire;
  return TurretVehicle::InitModels();
}

int UnitPulsar::Update(float gameTime) {
  TurnNode(*this, radar_node, 2, std::fmod(gameTime / kRadarSecondsPerRadian, kTwoPi));
  MotionSample pose;
  if (!IsAttacking() || UpdateAttack(gameTime, pose) != 0) return TurretVehicle::Update(gameTime);
  EntityState& s = *state;
  const int32_t phase = static_cast<int32_t>(pose.phase);
  const float p = pose.fraction;
  if (pitch_raised == 0 && phase == 1) {
    const float* impact = s.attack_shot->GetImpactPoint();
    const float dx = impact[0] - s.floatPosition[0];
    const float dy = impact[1] - s.floatPosition[1];
    const float dz = impact[2] - s.floatPosition[2];
    s.attack_pitch += RangeElevation(std::sqrt(dx * dx + dy * dy + dz * dz));
    pitch_raised = 1;
  } else if (pitch_raised != 0 && phase == 3) {
    pitch_raised = 0;
  }
  AlignToTerrain(s.floatPosition[0], s.floatPosition[2], pose.yaw, true);
  TurnNode(*this, gun_tower_node, 2, -pose.turret_yaw);
  TurnNode(*this, cannon_node, 1, pose.pitch);
  SetNodeMatrix(*this, cannon2_node, ShiftedMatrix(phase == 3 ? -kRecoil * (1.0f - p) : 0.0f, 0.0f));
  // The pillars go down as the aim completes, stay down through the first half of the fire
  // phase and come back up in its second half.
  float v = 0.0f;
  if (phase == 2 && p > 0.5f) {
    v = 1.0f - 2.0f * p;
  } else if (phase == 3) {
    v = p > 0.5f ? -2.0f * (1.0f - p) : -1.0f;
  }
  SetNodeMatrix(*this, pillar_nodes[0], ShiftedMatrix(v, v));
  SetNodeMatrix(*this, pillar_nodes[1], ShiftedMatrix(-2.0f * v, v));
  SetNodeMatrix(*this, pillar_nodes[2], ShiftedMatrix(-2.0f * v, v));
  AfterAttackStep(gameTime);
  return 0;
}

void UnitPulsar::Fire(float, EntityID targetId) {
  const Entity* target = GetEntityTable().FindEntity(targetId);
  float point[3];
  if (state->model == nullptr || target == nullptr || !GetNodePosition("_shot", point)) return;
  EntityState& s = *state;
  const float length =
      SpawnMuzzleEffect(*this, *target, "_shot", point, s.attack_target_yaw + s.attack_turret_yaw, s.attack_pitch);
  s.attack_fire_time = std::max(s.attack_fire_time + kExtraFireTime, length);
}

}  // namespace kvz
