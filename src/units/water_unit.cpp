// The water unit class: construction, actions, the waterline and the wave-riding update. See
// water_unit.h; the grids are water_range.cpp.
#include "units/water_unit.h"

#include <numbers>

#include "entities/entity_services.h"
#include "entities/unit_actions.h"
#include "entities/unit_template.h"
#include "render/math.h"

namespace kvz {
namespace {

// The hull heels by a fifth of the turning measure while it turns.
constexpr float kHeelPerTurn = 0.2f;
constexpr uint32_t kStateRestrictedArc = 0x100;

}  // namespace

WaterUnit::WaterUnit() {
  EntityState& s = *state;
  s.viewAngle = std::numbers::pi_v<float>;
  s.viewCosine = -1.0f;
  // A ship lives in the world grid's free-entity list and turns its weapons all round.
  s.SetGridMode(1);
  s.flags &= ~kStateRestrictedArc;
  min_ap_fraction = kMinApFraction;
}

void WaterUnit::BuildActionList() {
  ClearActionLists();
  AddCommandAction(kActionMove);
  AddCommandAction(kActionAttack);
}

int WaterUnit::InitModels() {
  UnitBase::InitModels();
  // Ships show on radar (the flag is the template's, so every ship of the type has it).
  if (unitTemplate != nullptr) unitTemplate->flags |= kTemplateRadarVisible;
  return 0;
}

void WaterUnit::SetPosition(int32_t x, int32_t z, int32_t, bool setFloatPosition, bool regrid) {
  UnitBase::SetPosition(x, z, kWaterline, setFloatPosition, regrid);
}

void WaterUnit::GetPosition(int32_t& x, int32_t& z, int32_t& height) {
  x = state->position[0];
  z = state->position[2];
  height = kWaterline;
}

int WaterUnit::Update(float gameTime) {
  EntityState& s = *state;
  if (IsMoving()) {
    MotionSample sample;
    if (UpdatePathMovement(gameTime, sample) == 0) {
      AlignToTerrain(sample.x, sample.z, 0.0f, false);
      for (const char* const* node = spray_nodes; node != nullptr && *node != nullptr; ++node) {
        SetNodeEmitterByName(*node, true);
      }
      if (s.model != nullptr) {
        Quaternion heel, heading, rotation;
        heel.FromAxisAngle(Vector3(1.0f, 0.0f, 0.0f), sample.turn_rate * kHeelPerTurn);
        heading.FromAxisAngle(Vector3(0.0f, 1.0f, 0.0f), sample.yaw);
        heel.Multiply(heading, rotation);
        const float q[4] = {rotation.x, rotation.y, rotation.z, rotation.w};
        SetRotation(q);
      }
      AfterMoveStep(gameTime);
    }
  }
  if (IsAttacking()) {
    MotionSample sample;
    if (UpdateAttack(gameTime, sample) == 0) {
      if (s.model != nullptr) {
        Quaternion heading;
        heading.FromAxisAngle(Vector3(0.0f, 1.0f, 0.0f), sample.yaw);
        const float q[4] = {heading.x, heading.y, heading.z, heading.w};
        SetRotation(q);
        RefreshAllModelNodes();
      }
      AfterAttackStep(gameTime);
    }
  }
  RideWaves(gameTime);
  if (cargoSendOutPending && SendOutFirstCargo()) cargoSendOutPending = false;
  DestructionProgress progress;
  UpdateDestruction(gameTime, &progress);
  return 0;
}

void WaterUnit::RideWaves(float gameTime) {
  EntityState& s = *state;
  s.floatPosition[1] = GetEntityServices().GetWaveHeight(static_cast<float>(s.position[0]),
                                                         static_cast<float>(s.position[2]), gameTime) *
                           0.5f +
                       static_cast<float>(kWaterline);
}

}  // namespace kvz
