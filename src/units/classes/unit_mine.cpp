// The land mine: see unit_mine.h.
#include "units/classes/unit_mine.h"

#include "entities/entity_state.h"
#include "render/const_anim.h"
#include "units/move_grid.h"

namespace kvz {
namespace {

// More than any health: the mine's own attack is its end.
constexpr int32_t kSelfDestructDamage = 123456789;

}  // namespace

UnitMine::UnitMine() {
  // The mine watches in every direction.
  state->viewAngle = 3.14159265358979f;
  state->viewCosine = -1.0f;
}

int UnitMine::InitModels() {
  state->flags &= ~static_cast<uint32_t>(kStateFacingSectorFire | kStateSelectable);
  mine_node = state->model ? state->model->find_node("_mine") : -1;
  LandUnit::InitModels();
  return 0;
}

int UnitMine::Update(float gameTime) {
  if (IsAttacking()) {
    MotionSample sample;
    UpdateAttack(gameTime, sample);
  }
  // The marker shows only to the side that knows the mine, on this computer.
  SetNodeEmitter(mine_node, PerceivedByLocalTeam(this), -1.0f);
  return LandUnit::Update(gameTime);
}

void UnitMine::Fire(float, EntityID) { TakeDamage(kSelfDestructDamage, nullptr); }

}  // namespace kvz
