// The charge tank: see unit_trogos.h.
#include "units/classes/unit_trogos.h"

#include <cmath>

#include "base/float_pi.h"
#include "entities/bullet.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/unit_template.h"
#include "render/const_anim.h"
#include "units/fire_blocks.h"

namespace kvz {
namespace {

// The rotor makes six extra turns over a whole spin.
constexpr float kRotorTurnPerSpin = 12.0f * kPi / 9.625f;
// The full tilt, 30 degrees, which Update scales by the 0 to 1 that Tilt returns.
constexpr float kArmTilt = kPi / 6.0f;
const char* const kArmNames[4] = {"KATODA_1", "KATODA_2", "KATODA_3", "KATODA_4"};
// Parallel to kArmNames: axis i belongs to the arm bound in katoda_nodes[i], so the two lists must
// keep the same order.
const Vector3 kArmAxes[4] = {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
const char* const kArmEnds[4] = {"_minus01", "_minus02", "_minus03", "_minus04"};

}  // namespace

// A node stays -1 without a model; Update reads a negative index as a missing part.
void UnitTrogos::BindModelNodes() {
  const ConstAnim* model = state->model;
  rotor_node = model ? model->find_node("ROTOR") : -1;
  for (int i = 0; i < 4; ++i) katoda_nodes[i] = model ? model->find_node(kArmNames[i]) : -1;
}

int UnitTrogos::InitModels() {
  BindModelNodes();
  beams_started = 0;
  // The charge is fired over obstacles; the firing arc stays the hull's.
  if (unitTemplate != nullptr) unitTemplate->flags |= kTemplateIndirectFire;
  return TurretVehicle::InitModels();
}

// The pieces meet without a jump: the aim phase reaches 1.475 at a third and 7.375 at its end,
// where the fire phase takes over, passing 8.875 at its half and slowing to a stop at 9.625. Times
// kRotorTurnPerSpin that is exactly six turns, so falling back to 0 after the attack does not
// show. Changing one constant means matching the others.
float UnitTrogos::Spin(int32_t phase, float g) {
  if (phase == 2) return g < 1.0f / 3.0f ? 13.275f * g * g : 8.85f * g - 1.475f;
  if (phase == 3) return g < 0.5f ? 3.0f * g + 7.375f : g * (6.0f - 3.0f * g) + 6.625f;
  return 0.0f;
}

// The arms stay down for the first third of the aim phase, then rise to 1 at its end (1.5 - 0.5).
// They hold there for half the fire phase and are back at 0 when it ends.
float UnitTrogos::Tilt(int32_t phase, float g) {
  if (phase == 2) return g < 1.0f / 3.0f ? 0.0f : 1.5f * g - 0.5f;
  if (phase == 3) return g < 0.5f ? 1.0f : 2.0f * (1.0f - g);
  return 0.0f;
}

int UnitTrogos::Update(float t) {
  float spin = 0.0f;
  int result = 0;
  MotionSample pose;
  // A nonzero result from UpdateAttack hands the frame to the base class, just as when there is no
  // attack.
  if (!IsAttacking() || UpdateAttack(t, pose) != 0) {
    result = TurretVehicle::Update(t);
  } else {
    EntityState& s = *state;
    // Written every attack frame: they govern the phases still to come.
    s.attack_aim_time = kAimPhase;
    s.attack_fire_time = kFirePhase;
    AlignToTerrain(s.floatPosition[0], s.floatPosition[2], pose.yaw, true);
    const auto phase = static_cast<int32_t>(pose.phase);
    // A new attack charges again, even when the last one was cut short before it cleared this.
    if (phase == 1) beams_started = 0;
    // All or nothing: with one node missing, the arms stay untouched, no charge starts and the
    // rotor keeps only its steady turn.
    const bool complete = rotor_node >= 0 && katoda_nodes[0] >= 0 && katoda_nodes[1] >= 0 && katoda_nodes[2] >= 0 &&
                          katoda_nodes[3] >= 0;
    if (complete) {
      const float g = pose.fraction;
      // The condition holds for the last two thirds of the aim phase, from 2.95 s of 8.85 s on;
      // beams_started makes StartCharge run in only one of those frames.
      if (phase == 2 && g >= 1.0f / 3.0f && beams_started == 0) {
        StartCharge();
        beams_started = 1;
      }
      if (phase == 3 && g >= 0.5f) beams_started = 0;
      spin = Spin(phase, g);
      const float tilt = Tilt(phase, g);
      for (int i = 0; i < 4; ++i) TurnNodeAbout(*this, katoda_nodes[i], kArmAxes[i], tilt * kArmTilt);
    }
    AfterAttackStep(t);
  }
  // Runs with or without an attack, so the rotor never stops. The angle comes from the game time
  // rather than from a running sum, and a rotor node of -1 is ignored by TurnNodeAbout.
  TurnNodeAbout(*this, rotor_node, Vector3(0.0f, 1.0f, 0.0f), std::fmod(t / 2.0f + spin * kRotorTurnPerSpin, kTwoPi));
  return result;
}

void UnitTrogos::StartCharge() {
  float muzzle[3];
  const Entity* target = GetEntityTable().FindEntity(state->attack_target_id);
  // Only the muzzle effect needs a target and a muzzle position; the four beams below are drawn
  // without either check.
  if (GetNodePosition("_shot01", muzzle) && target != nullptr) {
    SpawnMuzzleEffect(*this, *target, "_shot01", muzzle, static_cast<float>(state->facing) * kPi / 4.0f, kPi / 3.0f);
  }
  const RayEnd from = NodeRayEnd(*this, "_shot01");
  for (const char* arm : kArmEnds) DrawFireRay(from, NodeRayEnd(*this, arm), 7, 0x80FF80C0u, 8.4f, 0.0f, 1.0f, 1.0f);
}

void UnitTrogos::Fire(float, EntityID targetId) {
  float muzzle[3];
  const Bullet* shot = state->attack_shot;
  // The shot supplies the impact point, so without it there is nothing to aim the beam at.
  if (GetEntityTable().FindEntity(targetId) == nullptr || !GetNodePosition("_shot01", muzzle) || shot == nullptr) return;
  RayEnd from = NodeRayEnd(*this, "_shot01");
  from.nextRefresh = -2.0f;
  from.flags = kRayEndFollow | kRayEndRefreshOnce;
  RayEnd to;
  const float* impact = shot->GetImpactPoint();
  to.point[0] = impact[0];
  to.point[1] = impact[1];
  to.point[2] = impact[2];
  DrawFireRay(from, to, 9, 0x80FFC0E0u, 2.5f, 511.0f, 4.0f, 1.0f);
}

}  // namespace kvz
