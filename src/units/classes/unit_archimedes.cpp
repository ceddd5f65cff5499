// The four-tube rocket launcher: see unit_archimedes.h.
#include "units/classes/unit_archimedes.h"

#include "entities/entity_state.h"
#include "render/const_anim.h"
#include "units/fire_blocks.h"

namespace kvz {

void UnitArchimedes::BindModelNodes() {
  launcher_node = state->model ? state->model->find_node("LAUNCHER") : -1;
  TurretVehicle::BindModelNodes();
}

int UnitArchimedes::InitModels() {
  BindModelNodes();
  // The launcher turns freely toward the target, so the attack gives it a turret angle.
  state->flags &= ~static_cast<uint32_t>(kStateFacingSectorFire);
  return TurretVehicle::InitModels();
}

int UnitArchimedes::Update(float gameTime) {
  MotionSample pose;
  if (IsAttacking() && UpdateAttack(gameTime, pose) == 0) {
    // The attack frame turns the launcher, not the tower.
    AlignToTerrain(state->floatPosition[0], state->floatPosition[2], pose.yaw, true);
    TurnNode(*this, launcher_node, 2, -pose.turret_yaw);
    AfterAttackStep(gameTime);
    return 0;
  }
  return TurretVehicle::Update(gameTime);
}

void UnitArchimedes::Fire(float, EntityID target) { FireRocketTubes(*this, target, 4); }

}  // namespace kvz
