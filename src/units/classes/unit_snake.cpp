// The infantry carrier with a cannon: see unit_snake.h.
#include "units/classes/unit_snake.h"

#include <algorithm>

#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "render/const_anim.h"
#include "units/fire_blocks.h"

namespace kvz {

void UnitSnake::BindModelNodes() { cannon_node = state->model ? state->model->find_node("CANNON") : -1; }

int UnitSnake::InitModels() {
  BindModelNodes();
  // The cannon turns freely toward the target, so the attack gives it a turret angle.
  state->flags &= ~static_cast<uint32_t>(kStateFacingSectorFire);
  return TurretVehicle::InitModels();
}

// The cannon follows the target; the tower stays.
void UnitSnake::TurnAttackNodes(const MotionSample& pose) { TurnNode(*this, cannon_node, 2, -pose.turret_yaw); }

void UnitSnake::Fire(float, EntityID targetId) {
  const Entity* target = GetEntityTable().FindEntity(targetId);
  float point[3];
  if (state->model == nullptr || target == nullptr || !GetNodePosition("_shot01", point)) return;
  EntityState& s = *state;
  const float length =
      SpawnMuzzleEffect(*this, *target, "_shot01", point, s.attack_target_yaw + s.attack_turret_yaw, 0.0f);
  s.attack_fire_time = std::max(1.9f, length + 1.9f);
}

}  // namespace kvz
