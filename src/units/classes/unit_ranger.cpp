// The wheeled gatling vehicle: see unit_ranger.h.
#include "units/classes/unit_ranger.h"

#include <cmath>

#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "render/const_anim.h"
#include "units/fire_blocks.h"

namespace kvz {

// Gatlings and wheels that the model lacks stay at -1, as do all four without a model.
void UnitRanger::BindModelNodes() {
  const ConstAnim* model = state->model;
  gatling_nodes[0] = model ? model->find_node("GATLING_1") : -1;
  gatling_nodes[1] = model ? model->find_node("GATLING_2") : -1;
  wheel_nodes[0] = model ? model->find_node("wheel1") : -1;
  wheel_nodes[1] = model ? model->find_node("wheel2") : -1;
  TurretVehicle::BindModelNodes();
}

int UnitRanger::InitModels() {
  BindModelNodes();
  return TurretVehicle::InitModels();
}

// The wheels roll first, by the ground covered since the last frame, whether or not an attack
// runs. Then a running attack poses the hull and the gatlings here; with no attack, or when
// UpdateAttack returns nonzero, the base class does the frame.
int UnitRanger::Update(float gameTime) {
  EntityState& s = *state;
  if (IsMoving() && (prev_x != -1.0f || prev_z != -1.0f)) {
    // Height is left out: a step of 3 in x and 4 in z rolls the wheels by a distance of 5.
    const float dx = s.floatPosition[0] - prev_x;
    const float dz = s.floatPosition[2] - prev_z;
    wheel_angle = RolledWheelAngle(wheel_angle, std::sqrt(dx * dx + dz * dz));
    for (int32_t node : wheel_nodes) TurnNodeAbout(*this, node, Vector3(-1.0f, 0.0f, 0.0f), wheel_angle);
  }
  // The position is noted in standing frames too, so the first moving frame measures one frame's
  // step and not the way from an older place.
  prev_x = s.floatPosition[0];
  prev_z = s.floatPosition[2];
  MotionSample pose;
  if (!IsAttacking() || UpdateAttack(gameTime, pose) != 0) return FixedGunVehicle2::Update(gameTime);
  AlignToTerrain(s.floatPosition[0], s.floatPosition[2], pose.yaw, true);
  const float spin = BarrelSpinAngle(static_cast<int32_t>(pose.phase), pose.fraction);
  for (int32_t node : gatling_nodes) TurnNode(*this, node, 0, spin);
  AfterAttackStep(gameTime);
  return 0;
}

void UnitRanger::Fire(float, EntityID targetId) {
  const Entity* target = GetEntityTable().FindEntity(targetId);
  if (state->model == nullptr || target == nullptr) return;
  const EntityState& s = *state;
  // The two guns fire on their own: a gun whose muzzle is missing is skipped.
  constexpr const char* kMuzzles[2] = {"_shot01", "_shot02"};
  constexpr const char* kShells[2] = {"_shell01", "_shell02"};
  for (int gun = 0; gun < 2; ++gun) {
    float point[3];
    if (!GetNodePosition(kMuzzles[gun], point)) continue;
    // Each gun asks for its effect's length plus 2, so an effect of 1.5 asks for 3.5. The pitch
    // passed is zero: these muzzle effects are not elevated.
    LengthenFirePhase(
        *this, SpawnMuzzleEffect(*this, *target, kMuzzles[gun], point, s.attack_target_yaw + s.attack_turret_yaw, 0.0f) +
                   2.0f);
    StartNodeEmitter(*this, kShells[gun]);
  }
}

}  // namespace kvz
