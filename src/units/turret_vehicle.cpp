// The turret and fixed-gun vehicle bases: see turret_vehicle.h.
#include "units/turret_vehicle.h"

#include "entities/engine_links.h"
#include "entities/unit_actions.h"
#include "render/const_anim.h"
#include "render/math.h"
#include "units/fire_blocks.h"

namespace kvz {

// Both indices are reset first, so nodes of an earlier model do not survive a change to a model
// without them or to none.
void TurretVehicle::BindModelNodes() {
  tower_node = -1;
  body_node = -1;
  if (const ConstAnim* model = state->model) {
    tower_node = model->find_node("tower");
    body_node = model->find_node("body");
  }
  UnitBase::BindModelNodes();
}

int TurretVehicle::InitModels() {
  // The qualified call binds at this level only; a derived override is not reached from here.
  TurretVehicle::BindModelNodes();
  LandUnit::InitModels();
  return 0;
}

void TurretVehicle::BuildUnarmedActionList() {
  ClearActionLists();
  AddCommandAction(kActionMove);
  AddCommandAction(kActionEmptyCell);
  AddSpecialAction(kActionGetIn);
}

void TurretVehicle::TurnTower(float turretYaw) { TurnNode(*this, tower_node, 2, -turretYaw); }

void TurretVehicle::UpdateMoveStep(float gameTime) {
  // The flag stays set until a send-out succeeds, so a failed one is tried again on the next
  // update.
  if (cargoSendOutPending && SendOutFirstCargo()) cargoSendOutPending = false;
  UpdateDestruction(gameTime, nullptr);
  if (!IsMoving()) return;
  MotionSample pose;
  // A nonzero answer ends the step before the pose is used, and AfterMoveStep is skipped too.
  if (UpdatePathMovement(gameTime, pose) != 0) return;
  if (state->model != nullptr) {
    AlignToTerrain(pose.x, pose.z, pose.yaw, true);
    TurnTower(pose.turret_yaw);
    // Refreshed last, once both the hull and the tower have their new rotation.
    RefreshAllModelNodes();
  } else {
    AlignToTerrain(pose.x, pose.z, 0.0f, false);
  }
  AfterMoveStep(gameTime);
}

int TurretVehicle::Update(float gameTime) {
  UpdateMoveStep(gameTime);
  if (!IsAttacking()) return 0;
  MotionSample pose;
  if (UpdateAttack(gameTime, pose) != 0) return 0;
  // The attack pose supplies only the yaw here; the place is the unit's own float position.
  AlignToTerrain(state->floatPosition[0], state->floatPosition[2], pose.yaw, true);
  if (state->model != nullptr) {
    TurnAttackNodes(pose);
    RefreshAllModelNodes();
  }
  AfterAttackStep(gameTime);
  return 0;
}

// The rotation is built from the yaw alone and replaces the old one, including a tilt left from
// driving. It calls TurnTower directly, so an override of TurnAttackNodes has no effect in this
// update.
int FixedGunVehicle::Update(float gameTime) {
  UpdateMoveStep(gameTime);
  if (!IsAttacking()) return 0;
  MotionSample pose;
  if (UpdateAttack(gameTime, pose) != 0) return 0;
  if (state->model != nullptr) {
    Quaternion q;
    q.FromAxisAngle(Vector3(0.0f, 1.0f, 0.0f), pose.yaw);
    const float rotation[4] = {q.x, q.y, q.z, q.w};
    SetRotation(rotation);
    TurnTower(pose.turret_yaw);
    RefreshAllModelNodes();
  }
  AfterAttackStep(gameTime);
  return 0;
}

}  // namespace kvz
