// The bomber: see unit_ghost.h.
#include "units/classes/unit_ghost.h"

#include "base/float_pi.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/unit_template.h"
#include "units/fire_blocks.h"

namespace kvz {
namespace {

// Sets up the bomber and drops its bomb. Fire uses the "_bomb" node both for the flash and as the
// bomb's starting point, and lets the movement kind of the target's template decide whether a bomb
// follows the flash.
const DestructionEffect kGhostDeathRows[] = {
    {"_death01", "ex_shotdetect_rocket_basic", "06se_detect_01", 0.5f},
    {"_death03", "ex_shotdetect_rocket_basic", "06se_detect_01", 0.55f},
    {"_death02_explo", "ex_destruction_05", "05dd_death_01", 0.9f},
};

// The movement kind of aircraft.
constexpr int32_t kAirMovementKind = 0;
// The bomb falls from the bay along the world's x axis, whichever way the bomber faces.
constexpr LaunchProfile kBombProfile{15.0f, 0.5f, 1.0f, 0.0f, 20.0f, 0.0f, 20.0f};

}  // namespace

UnitGhost::UnitGhost() {
  // Seconds per unit of distance: a target 100 units away is hit after 2 s.
  shotTimePerDistance = 0.02f;
  destructionEffects = kGhostDeathRows;
  destructionEffectCount = 3;
}

void UnitGhost::BindModelNodes() { AirUnit::BindModelNodes(); }

int UnitGhost::InitModels() {
  BindModelNodes();
  return AirUnit::InitModels();
}

void UnitGhost::Fire(float, EntityID targetId) {
  const Entity* target = GetEntityTable().FindEntity(targetId);
  float point[3];
  // Without a model, a target or the bay node nothing is shown or dropped, and the fire phase
  // keeps its length.
  if (state->model == nullptr || target == nullptr || !GetNodePosition("_bomb", point)) return;
  const EntityState& s = *state;
  LengthenFirePhase(*this, SpawnMuzzleEffect(*this, *target, "_bomb", point,
                                             s.attack_target_yaw + s.attack_turret_yaw, -kPi / 2.0f));
  // The test comes after the flash, so aircraft still get that. A target without a template counts
  // as a ground target and is bombed.
  if (target->unitTemplate != nullptr && target->unitTemplate->movementKind == kAirMovementKind) return;
  LaunchShotRocket(*this, "_littleboy", point, Vector3(1.0f, 0.0f, 0.0f), kBombProfile);
}

}  // namespace kvz
