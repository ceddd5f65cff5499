// The radar jammer: see unit_bnr.h.
#include "units/classes/unit_bnr.h"

#include <cmath>

#include "entities/entity_state.h"
#include "render/const_anim.h"
#include "units/fire_blocks.h"

namespace kvz {

// The dish angle is worked out afresh from the game clock at each update, so no angle is stored
// between frames. The node it turns is looked up by name, -1 without a model, before the base
// class binds its own nodes.
void UnitBNR::BindModelNodes() {
  dish_node = state->model ? state->model->find_node("BNR") : -1;
  TurretVehicle::BindModelNodes();
}

int UnitBNR::InitModels() {
  BindModelNodes();
  return TurretVehicle::InitModels();
}

int UnitBNR::Update(float gameTime) {
  // One turn in 6 pi seconds.
  TurnNode(*this, dish_node, 2, std::fmod(gameTime / 3.0f, 6.2831855f));
  return FixedGunVehicle::Update(gameTime);
}

void UnitBNR::BuildActionList() { BuildUnarmedActionList(); }

}  // namespace kvz
