// The rune: see unit_rune.h.
#include "units/classes/unit_rune.h"

#include <cmath>

#include "base/float_pi.h"
#include "entities/entity_panels.h"
#include "entities/entity_state.h"
#include "platform/sys.h"
#include "render/const_anim.h"
#include "render/math.h"
#include "ui/ui_services.h"
#include "units/fire_blocks.h"

namespace kvz {
namespace {

constexpr float kTurnPerSecond = 0.4f;

}  // namespace

// Runes made together start at different angles.
UnitRune::UnitRune() { turret_angle = static_cast<float>(platform::Rand() % 200) / 100.0f; }

void UnitRune::BindModelNodes() {
  turret_node = state->model ? state->model->find_node("TURRET") : -1;
  UnitBase::BindModelNodes();
}

void UnitRune::BuildActionList() { ClearActionLists(); }

void UnitRune::OpenActionPanel() {
  // Selecting a rune closes the panel instead of opening one.
  Ui().CloseActionPanel();
}

int UnitRune::InitModels() {
  BindModelNodes();
  return StationaryUnit::InitModels();
}

int UnitRune::Update(float t) {
  EntityState& s = *state;
  if (s.model != nullptr && turret_node >= 0 && last_update > 0.0f) {
    TurnNodeAbout(*this, turret_node, Vector3(0.0f, 0.0f, 1.0f), turret_angle);
    turret_angle = std::fmod(turret_angle - kTurnPerSecond * (t - last_update), kTwoPi);
  }
  last_update = t;
  return StationaryUnit::Update(t);
}

}  // namespace kvz
