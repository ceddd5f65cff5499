// The beam bomber: see unit_exterminator.h.
#include "units/classes/unit_exterminator.h"

#include <cmath>

#include "base/float_pi.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "units/fire_blocks.h"
#include "world/grid.h"
#include "world/grid_rays.h"

namespace kvz {
namespace {

// Runs the beam bomber's attack: a climb, a vertical muzzle flash and a beam to the ground.
// InitModels clears the facing-sector flag. Fire takes its yaw from the aim but fixes the pitch
// straight down, and AnimateAttackStep rewrites the phase lengths and the flying height at each
// step from the AttackLift curve.
const DestructionEffect kExterminatorDeathRows[] = {
    {"_death01", "ex_shotdetect_rocket_basic", "06se_detect_01", 0.4f},
    {"_death05", "ex_shotdetect_rocket_basic", "06se_detect_01", 0.43f},
    {"_death02", "ex_shotdetect_rocket_basic", "06se_detect_01", 0.6f},
    {"_death04", "ex_shotdetect_rocket_basic", "06se_detect_01", 0.63f},
    {"_death03_explo", "ex_destruction_05", "05dd_death_01", 0.9f},
};

// Seconds; AttackLift's curve is stretched over these two lengths, so changing one changes how
// fast the bomber climbs or sinks.
constexpr float kAimTime = 3.0f;
constexpr float kFireTime = 7.0f;
constexpr float kClimb = 50.0f;
// The beam from the weapon to the ground.
constexpr int32_t kBeamStyle = 10;
constexpr uint32_t kBeamColour = 0x80FFC0E0u;
constexpr float kBeamLifetime = 1.0f;

}  // namespace

UnitExterminator::UnitExterminator() {
  destructionEffects = kExterminatorDeathRows;
  destructionEffectCount = 5;
}

void UnitExterminator::BindModelNodes() { AirUnit::BindModelNodes(); }

int UnitExterminator::InitModels() {
  BindModelNodes();
  // The weapon turns freely, so the attack gives it a turret angle.
  state->flags &= ~static_cast<uint32_t>(kStateFacingSectorFire);
  return AirUnit::InitModels();
}

void UnitExterminator::Fire(float, EntityID targetId) {
  const Entity* target = GetEntityTable().FindEntity(targetId);
  float point[3];
  if (state->model == nullptr || target == nullptr || !GetNodePosition("_shot01", point)) return;
  const EntityState& s = *state;
  LengthenFirePhase(*this, SpawnMuzzleEffect(*this, *target, "_shot01", point,
                                             s.attack_target_yaw + s.attack_turret_yaw, -kPi / 2.0f));
  RayEnd ground;
  ground.point[0] = point[0];
  ground.point[1] = 0.0f;
  ground.point[2] = point[2];
  // The beam ends directly below the muzzle, not at the target; without a running grid it ends at
  // height 0.
  if (Grid* grid = RunningWorldGrid()) ground.point[1] = grid->get_surface_height(point[0], point[2]);
  DrawFireRay(NodeRayEnd(*this, "_shot01"), ground, kBeamStyle, kBeamColour, kBeamLifetime, 0.0f, 1.0f, 1.0f);
}

// The square roots make the climb fast at first and the descent slow at first. In phase 2 a
// fraction of 0.25 gives 0.5, or 25 units up. In phase 3 the lift stays 1 up to the half, where
// the root also gives 1, so there is no jump; 0.75 gives about 0.71 and 1 gives 0.
float UnitExterminator::AttackLift(int32_t phase, float fraction) {
  if (phase == 2) return std::sqrt(fraction);
  if (phase == 3) return fraction < 0.5f ? 1.0f : std::sqrt(2.0f * (1.0f - fraction));
  return 0.0f;
}

void UnitExterminator::AnimateAttackStep(float time, const MotionSample& sample) {
  EntityState& s = *state;
  // Whatever the attack start and the flash set, the aim and the fire phase keep their length.
  s.attack_aim_time = kAimTime;
  s.attack_fire_time = kFireTime;
  const float lift = AttackLift(static_cast<int32_t>(sample.phase), sample.fraction);
  // The height is rebuilt from the stored position, so the lift never adds up from step to step.
  // The sine bobs it by at most one unit, and the fmod keeps its argument within one turn.
  s.floatPosition[1] = static_cast<float>(s.position[1]) + kClimb * lift +
                       std::sin(std::fmod(static_cast<float>(HoverPhase()) + time, kTwoPi));
}

}  // namespace kvz
