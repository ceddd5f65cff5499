// The six-tube rocket vehicle: see unit_comet.h.
#include "units/classes/unit_comet.h"

#include "entities/entity_state.h"
#include "render/const_anim.h"
#include "units/fire_blocks.h"

namespace kvz {

void UnitComet::BindModelNodes() {
  turret_node = state->model ? state->model->find_node("TURRET") : -1;
  TurretVehicle::BindModelNodes();
}

int UnitComet::InitModels() {
  BindModelNodes();
  // The turret turns freely toward the target, so the attack gives it a turret angle.
  state->flags &= ~static_cast<uint32_t>(kStateFacingSectorFire);
  return TurretVehicle::InitModels();
}

void UnitComet::TurnAttackNodes(const MotionSample& pose) {
  TurnNode(*this, turret_node, 2, -pose.turret_yaw);
  TurretVehicle::TurnAttackNodes(pose);
}

void UnitComet::Fire(float, EntityID target) { FireRocketTubes(*this, target, 6); }

}  // namespace kvz
