// The rocket emplacement: see unit_medusa.h.
#include "units/classes/unit_medusa.h"

#include "entities/entity_state.h"
#include "render/const_anim.h"
#include "units/fire_blocks.h"

namespace kvz {

void UnitMedusa::BindModelNodes() {
  turret_node = state->model ? state->model->find_node("TURRET") : -1;
  SetNodeEmitterByName("_target", true);
}

int UnitMedusa::InitModels() {
  BindModelNodes();
  // The turret turns freely toward the target.
  state->flags &= ~static_cast<uint32_t>(kStateFacingSectorFire);
  return StationaryUnit::InitModels();
}

int UnitMedusa::Update(float gameTime) { return UpdateGunNodes(gameTime, turret_node, -1); }

// The six-tube launcher's shot, its tubes named "_shot0N" and "_respawn_0N".
void UnitMedusa::Fire(float, EntityID target) { FireRocketTubes(*this, target, 6, "_shot01", "_respawn_01"); }

}  // namespace kvz
