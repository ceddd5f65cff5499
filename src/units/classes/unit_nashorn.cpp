// The gun tank: see unit_nashorn.h.
#include "units/classes/unit_nashorn.h"

#include "entities/bullet.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/unit_template.h"
#include "render/const_anim.h"
#include "units/fire_blocks.h"

namespace kvz {
namespace {

// The main gun's beam: style, colour, and how much longer than the shot's flight it shows.
constexpr int32_t kBeamStyle = 11;
constexpr uint32_t kBeamColour = 0xff8040ffu;
constexpr float kBeamAfterglow = 2.0f;

}  // namespace

// A missing model or node gives -1, which Update checks before it touches the gatling.
void UnitNashorn::BindModelNodes() {
  const ConstAnim* model = state->model;
  turret_node = model ? model->find_node("TURRET") : -1;
  gatling_node = model ? model->find_node("GATLING") : -1;
  TurretVehicle::BindModelNodes();
}

int UnitNashorn::InitModels() {
  BindModelNodes();
  return TurretVehicle::InitModels();
}

int UnitNashorn::Update(float gameTime) {
  MotionSample pose;
  // A nonzero result from UpdateAttack hands the frame to the base update, just as when no attack
  // runs.
  if (!IsAttacking() || UpdateAttack(gameTime, pose) != 0) return TurretVehicle::Update(gameTime);
  const Entity* target = GetEntityTable().FindEntity(state->attack_target_id);
  if (target == nullptr) {
    target_unit_type = -1;
  } else if (pose.phase == 1.0f || pose.phase == 2.0f) {
    // The type is recorded in phases 1 and 2 and then kept, so later phases go on with the same
    // choice of weapon pose.
    target_unit_type = target->UnitTypeOf();
  }
  AlignToTerrain(state->floatPosition[0], state->floatPosition[2], pose.yaw, true);
  if (target_unit_type == kAirUnit) {
    TurnNode(*this, turret_node, 2, -pose.turret_yaw);
    const ConstAnim* model = state->model;
    // The index is checked against the current model, because rest_axis is read with it below.
    if (model != nullptr && gatling_node >= 0 && gatling_node < model->node_count()) {
      // The gatling spins about its barrels' axis and elevates about its trunnion.
      Quaternion spin;
      spin.FromAxisAngle(model->rest_axis(gatling_node, 0),
                         BarrelSpinAngle(static_cast<int32_t>(pose.phase), pose.fraction));
      Quaternion elevation;
      elevation.FromAxisAngle(model->rest_axis(gatling_node, 1), pose.pitch);
      Matrix4 m;
      (spin * elevation).ToMatrix(m);
      SetNodeMatrix(*this, gatling_node, m);
    }
  }
  // Reached for ground targets and lost targets too, since just the turret and gatling posing
  // depends on an aircraft.
  AfterAttackStep(gameTime);
  return 0;
}

void UnitNashorn::Fire(float, EntityID targetId) {
  const Entity* target = GetEntityTable().FindEntity(targetId);
  if (state->model == nullptr || target == nullptr) return;
  EntityState& s = *state;
  // The two yaws add up to the firing direction: 1.0 for the target yaw and 0.5 for the turret yaw
  // give 1.5.
  const float yaw = s.attack_target_yaw + s.attack_turret_yaw;
  float point[3];
  if (target->UnitTypeOf() == kAirUnit) {
    // Aircraft, in the air or landed, get the gatling.
    if (!GetNodePosition("_shot02", point)) return;
    LengthenFirePhase(*this, SpawnMuzzleEffect(*this, *target, "_shot02", point, yaw, s.attack_pitch));
    return;
  }
  if (!GetNodePosition("_shot01", point)) return;
  // The main gun fires level, with pitch 0, and its fire phase gets one unit more than the muzzle
  // effect's time: 0.5 becomes 1.5.
  LengthenFirePhase(*this, SpawnMuzzleEffect(*this, *target, "_shot01", point, yaw, 0.0f) + 1.0f);
  // Without a shot there is no impact point or flight time, so no beam is drawn. A flight of 1.2
  // shows the beam for 3.2.
  if (const Bullet* shot = s.attack_shot) {
    AddShotBeam(point, shot->GetImpactPoint(), kBeamStyle, kBeamColour, shot->GetFlightTime() + kBeamAfterglow, 0.0f,
                0.5f, 1.0f);
  }
}

}  // namespace kvz
