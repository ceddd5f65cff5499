// The vehicle with the turning turret: see unit_orion.h.
#include "units/classes/unit_orion.h"

#include <cmath>

#include "entities/entity_state.h"
#include "render/const_anim.h"
#include "units/fire_blocks.h"

namespace kvz {

void UnitOrion::BindModelNodes() {
  turret_node = state->model ? state->model->find_node("TURRET") : -1;
  TurretVehicle::BindModelNodes();
}

int UnitOrion::InitModels() {
  BindModelNodes();
  return TurretVehicle::InitModels();
}

int UnitOrion::Update(float gameTime) {
  // One turn in 8 pi seconds.
  TurnNode(*this, turret_node, 2, std::fmod(gameTime / 4.0f, 6.2831855f));
  return TurretVehicle::Update(gameTime);
}

void UnitOrion::BuildActionList() { BuildUnarmedActionList(); }

}  // namespace kvz
