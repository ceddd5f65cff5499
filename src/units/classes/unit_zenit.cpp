// The cruiser: see unit_zenit.h.
#include "units/classes/unit_zenit.h"

#include "base/float_pi.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/unit_template.h"
#include "platform/sys.h"
#include "render/const_anim.h"
#include "units/classes/warship.h"
#include "units/fire_blocks.h"

namespace kvz {
namespace {

// Fires guns at ships and upright rockets at aircraft and at everything on land. Update stores the
// target's kind in target_kind and folds land units into -1, the value buildings already have;
// both the tower turning and Fire then depend on it. FireMuzzles serves the six barrels of the
// chosen mount, while FireRocket picks one launcher at random and starts its flash, rocket and
// smoke.
const DestructionEffect kZenitDeathRows[] = {
    {"_death01", "ex_destruction_06", "06dd_death_01", 0.10f},
    {"_death05", "ex_destruction_06", "06dd_death_01", 0.11f},
    {"_death02", "ex_destruction_06", "06dd_death_01", 0.17f},
    {"_death04", "ex_destruction_06", "06dd_death_01", 0.18f},
    {"_death03_explo", "ex_destruction_03", "03dd_death_01", 0.21f},
};
const char* const kTowerNames[4] = {"TOWER_1", "TOWER_2", "TOWER_3", "TOWER_4"};
const char* const kZenitFrontMuzzles[] = {"_shot01_tower_1", "_shot02_tower_1", "_shot03_tower_1",
                                     "_shot04_tower_2", "_shot05_tower_2", "_shot06_tower_2"};
const char* const kZenitRearMuzzles[] = {"_shot07_tower_3", "_shot08_tower_3", "_shot09_tower_3",
                                    "_shot10_tower_4", "_shot11_tower_4", "_shot12_tower_4"};

}  // namespace

UnitZenit::UnitZenit() {
  destructionEffects = kZenitDeathRows;
  // Must equal the number of rows in kZenitDeathRows.
  destructionEffectCount = 5;
  shotTimePerDistance = 0.02f;
}

void UnitZenit::BindModelNodes() {
  const ConstAnim* model = state->model;
  // The order of kTowerNames matters: Update takes indices 0 and 1 as the front mount, 2 and 3 as
  // the rear.
  for (int i = 0; i < 4; ++i) tower_nodes[i] = model ? model->find_node(kTowerNames[i]) : -1;
}

int UnitZenit::InitModels() {
  BindModelNodes();
  state->flags &= ~static_cast<uint32_t>(kStateFacingSectorFire);
  if (unitTemplate != nullptr) unitTemplate->flags |= kTemplateIndirectFire;
  return WaterUnit::InitModels();
}

int UnitZenit::Update(float t) {
  MotionSample pose;
  if (!IsAttacking() || UpdateAttack(t, pose) != 0) return WaterUnit::Update(t);
  KeepTargetKind(*this, pose, target_kind);
  // Must follow KeepTargetKind directly, because that writes the plain unit type again in each
  // turning or aiming frame. Without the folding, ground units would pass the test below and be
  // fired at with the guns.
  if (target_kind == kLightGroundUnit || target_kind == kHeavyGroundUnit || target_kind == kStaticUnit) {
    target_kind = -1;
  }
  // Only the guns fire at ships: the towers of the attack's mount follow them.
  if (target_kind != kAirUnit && target_kind != -1) {
    const bool rear = pose.rear != 0.0f;
    // The comparison picks the chosen mount's pair: with rear false, towers 0 and 1 follow the
    // target while 2 and 3 return to 0; with rear true it is the other way round.
    for (int i = 0; i < 4; ++i) TurnNode(*this, tower_nodes[i], 2, (i >= 2) == rear ? -pose.turret_yaw : 0.0f);
  }
  RideWaves(t);
  AfterAttackStep(t);
  return 0;
}

void UnitZenit::Fire(float, EntityID targetId) {
  const Entity* target = GetEntityTable().FindEntity(targetId);
  if (state->model == nullptr || target == nullptr) return;
  if (target_kind == kAirUnit || target_kind == -1) {
    FireRocket(*target);
    return;
  }
  const EntityState& s = *state;
  const float yaw = s.attack_target_yaw + s.attack_turret_yaw;
  if (s.attack_rear == 0) {
    FireMuzzles(*this, *target, kZenitFrontMuzzles, 6, yaw, 0.0f);
  } else {
    // As the rear mount's yaw counts from the stern, half a turn is taken off.
    FireMuzzles(*this, *target, kZenitRearMuzzles, 6, yaw - kPi, 0.0f);
  }
}

void UnitZenit::FireRocket(const Entity& target) {
  const bool air = target_kind == kAirUnit;
  // Aircraft get launcher 3 or 5, land targets 4 or 6: the random part adds 0 or 2, the kind of
  // target 0 or 1.
  const char digit = static_cast<char>('3' + 2 * (platform::Rand() % 2) + (air ? 0 : 1));
  char muzzle[] = "_shot13_rocket";
  char launcher[] = "_respawn_13";
  char smoke[] = "_normal_smoke13";
  // The same digit goes into all three names, so that flash, rocket and smoke belong to one
  // launcher.
  muzzle[6] = digit;
  launcher[10] = digit;
  smoke[14] = digit;
  float m[3];
  float l[3];
  // Both positions are needed, the muzzle for the flash and the launcher for the rocket's start;
  // if either is missing, nothing is fired.
  if (!GetNodePosition(muzzle, m) || !GetNodePosition(launcher, l)) return;
  const EntityState& s = *state;
  const float yaw = s.attack_target_yaw + s.attack_turret_yaw;
  LengthenFirePhase(*this, SpawnMuzzleEffect(*this, target, muzzle, m, yaw, s.attack_pitch));
  // Straight up, then down onto the target.
  LaunchShotRocket(*this, air ? "_rocket_airattack" : "_rocket_bighead", l, AimedDirection(yaw, kPi / 2.0f),
                   air ? kAirAttackProfile : kBigheadProfile);
  StartNodeEmitter(*this, smoke);
}

}  // namespace kvz
