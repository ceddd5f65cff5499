// The gatling gunship: see unit_eid.h.
#include "units/classes/unit_eid.h"

#include <algorithm>
#include <cmath>

#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/unit_actions.h"
#include "entities/unit_template.h"
#include "render/const_anim.h"
#include "units/fire_blocks.h"

namespace kvz {
namespace {

// Sets up the gatling gunship and plays its attack. The constructor installs the death table and
// shot timing, and InitModels binds the two gatling nodes and clears the template's radar flag.
// During an attack, AnimateAttackStep tilts the whole aircraft and then spins the barrels through
// the bound nodes, while Fire finds its muzzles and shell emitters by name. PoseDivingAircraft is
// a free function, so another aircraft class can share the pose.
const DestructionEffect kEidDeathRows[] = {
    {"_death01_explo", "ex_shotdetect_rocket_basic", "06se_detect_01", 0.9f},
};

// The fire phase holds at least this long, and this much longer than the longer flash.
constexpr float kShortestFirePhase = 3.0f;
constexpr float kFlashAfterglow = 1.0f;

}  // namespace

void PoseDivingAircraft(AirUnit& aircraft, const MotionSample& sample) {
  EntityState& s = *aircraft.state;
  // The aim's pitch can have either sign, so its magnitude is taken: -0.5 rad gives a return of
  // 0.5 s.
  s.attack_return_time = std::fabs(s.attack_pitch);
  Quaternion pitch, yaw, q;
  pitch.FromAxisAngle(Vector3(0.0f, 0.0f, -1.0f), sample.pitch);
  yaw.FromAxisAngle(Vector3(0.0f, 1.0f, 0.0f), sample.yaw);
  // Quaternion products depend on their order, so swapping the two would tilt the nose about
  // another axis.
  pitch.Multiply(yaw, q);
  const float rotation[4] = {q.x, q.y, q.z, q.w};
  aircraft.SetRotation(rotation);
  aircraft.RefreshAllModelNodes();
}

UnitEID::UnitEID() {
  shotTimePerDistance = 0.005f;
  destructionEffects = kEidDeathRows;
  destructionEffectCount = 1;
}

void UnitEID::BindModelNodes() {
  const ConstAnim* model = state->model;
  // Without a model both indices are -1.
  gatling_node_1 = model ? model->find_node("GATLING_1") : -1;
  gatling_node_2 = model ? model->find_node("GATLING_2") : -1;
  AirUnit::BindModelNodes();
}

void UnitEID::BuildActionList() {
  ClearActionLists();
  AddCommandAction(kActionMove);
  AddCommandAction(kActionEmptyCell);
  AddSpecialAction(kActionLand);
  AddSpecialAction(kActionTakeOff);
  AddSpecialAction(kActionGetIn);
}

int UnitEID::InitModels() {
  BindModelNodes();
  const int result = AirUnit::InitModels();
  // The template is shared: from now on no unit of it shows on radar.
  if (unitTemplate != nullptr) unitTemplate->flags &= ~static_cast<uint32_t>(kTemplateRadarVisible);
  return result;
}

void UnitEID::Fire(float, EntityID targetId) {
  const Entity* target = GetEntityTable().FindEntity(targetId);
  if (state->model == nullptr || target == nullptr) return;
  EntityState& s = *state;
  const char* const muzzles[2] = {"_shot01", "_shot02"};
  const char* const shells[2] = {"_shell01", "_shell02"};
  for (int gun = 0; gun < 2; ++gun) {
    float point[3];
    if (GetNodePosition(muzzles[gun], point)) {
      // A flash of 2.5 s asks for a fire phase of 3.5 s; one of 1 s asks for 2 s, which the 3 s
      // minimum below then outlasts.
      LengthenFirePhase(*this, SpawnMuzzleEffect(*this, *target, muzzles[gun], point,
                                                 s.attack_target_yaw + s.attack_turret_yaw, s.attack_pitch) +
                                   kFlashAfterglow);
    }
    // The shells fly out of a gun whose flash has no node as well.
    StartNodeEmitter(*this, shells[gun]);
  }
  LengthenFirePhase(*this, kShortestFirePhase);
}

void UnitEID::AnimateAttackStep(float, const MotionSample& sample) {
  // The pose refreshes the model nodes, so the barrels are turned after it.
  PoseDivingAircraft(*this, sample);
  const float spin = BarrelSpinAngle(static_cast<int32_t>(sample.phase), sample.fraction);
  TurnNode(*this, gatling_node_1, 0, spin);
  TurnNode(*this, gatling_node_2, 0, spin);
}

}  // namespace kvz
