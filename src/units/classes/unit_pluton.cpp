// The gatling emplacement: see unit_pluton.h.
#include "units/classes/unit_pluton.h"

#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "render/const_anim.h"
#include "units/fire_blocks.h"

namespace kvz {

// Without a model every node index becomes -1, so an index from an earlier model never outlives
// it. The "_target" emitter is switched on at each binding.
void UnitPluton::BindModelNodes() {
  const ConstAnim* model = state->model;
  turret_node = model ? model->find_node("TURRET") : -1;
  engine_node = model ? model->find_node("ENGINE") : -1;
  gatling_node = model ? model->find_node("GATLING") : -1;
  SetNodeEmitterByName("_target", true);
}

// The sector flag is cleared and the nodes are bound before the base class sets up its own part.
int UnitPluton::InitModels() {
  // The gatling turns freely toward the target.
  state->flags &= ~static_cast<uint32_t>(kStateFacingSectorFire);
  BindModelNodes();
  return StationaryUnit::InitModels();
}

int UnitPluton::Update(float gameTime) { return UpdateGunNodes(gameTime, turret_node, engine_node, gatling_node); }

// The muzzle position and the target are both looked up before anything is spawned, so a shot that
// lacks either leaves no effect, shells or smoke.
void UnitPluton::Fire(float, EntityID targetId) {
  float point[3];
  if (!GetNodePosition("_shot01", point)) return;
  const Entity* target = GetEntityTable().FindEntity(targetId);
  if (target == nullptr) return;
  const EntityState& s = *state;
  // The muzzle effect is turned by the sum of the two attack yaws, and the length it returns
  // stretches the fire phase.
  LengthenFirePhase(*this, SpawnMuzzleEffect(*this, *target, "_shot01", point, s.attack_target_yaw + s.attack_turret_yaw,
                                             s.attack_pitch));
  for (const char* node : {"_shell01", "_smokepost01", "_smokepost02", "_smokepost03", "_smokepost04"}) {
    StartNodeEmitter(*this, node);
  }
}

}  // namespace kvz
