// The destroyer: see unit_wrecker.h.
#include "units/classes/unit_wrecker.h"

#include <cmath>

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

// Chooses between guns and torpedoes by the kind of the attack's target and animates the ship to
// match. Update has KeepTargetKind store the kind in target_kind, which decides whether the towers
// turn and which weapon Fire uses later. Against ships FireTorpedo picks a tube on the side facing
// the target; against anything else the muzzles of the front or rear tower fire. The radar turns
// on every update, attack or not.
const DestructionEffect kWreckerDeathRows[] = {
    {"_death01", "ex_destruction_06", "06dd_death_01", 0.10f},
    {"_death03", "ex_destruction_06", "06dd_death_01", 0.11f},
    {"_death02_explo", "ex_destruction_03", "03dd_death_01", 0.15f},
};
// The closing nullptr marks the end, as spray_nodes is set without a count.
const char* const kSprayNodes[] = {"_spume01",    "_spume_r03", "_spume_l02", "_spume_l01",
                                   "_spume_l03", "_spume_r02", "_spume_r01", nullptr};
// Indexed by the side TorpedoSide returns: 60, 180, 180 and 300 degrees from the hull.
const float kTubeAngles[4] = {kPi / 3.0f, kPi, kPi, 5.0f * kPi / 3.0f};
// The two-digit numbers of each side's torpedo tubes, one chosen at random.
const char* const kTubeNumbers[4][4] = {
    {"01", "04", "05", "08"}, {"25", "25", "25", "25"}, {"26", "26", "26", "26"}, {"13", "16", "17", "19"}};
const char* const kWreckerFrontMuzzles[] = {"_shot01_tower1", "_shot02_tower1", "_shot03_tower1"};
const char* const kWreckerRearMuzzles[] = {"_shot04_tower2", "_shot05_tower2"};

}  // namespace

UnitWrecker::UnitWrecker() {
  destructionEffects = kWreckerDeathRows;
  // Must equal the number of rows in kWreckerDeathRows.
  destructionEffectCount = 3;
  spray_nodes = kSprayNodes;
  shotTimePerDistance = 0.01f;
}

void UnitWrecker::BindModelNodes() {
  const ConstAnim* model = state->model;
  tower1_node = model ? model->find_node("TOWER_1") : -1;
  tower2_node = model ? model->find_node("TOWER_2") : -1;
  radar_node = model ? model->find_node("RADAR") : -1;
}

int UnitWrecker::InitModels() {
  BindModelNodes();
  state->flags &= ~static_cast<uint32_t>(kStateFacingSectorFire);
  if (unitTemplate != nullptr) unitTemplate->flags |= kTemplateIndirectFire;
  return WaterUnit::InitModels();
}

int UnitWrecker::Update(float t) {
  // Stands before the early return so that the dish turns in both branches; one turn takes 6 pi,
  // about 19 s.
  TurnNode(*this, radar_node, 2, std::fmod(t / 3.0f, kTwoPi));
  MotionSample pose;
  if (!IsAttacking() || UpdateAttack(t, pose) != 0) return WaterUnit::Update(t);
  // Has to come before the test below, which would otherwise use the kind left by the previous
  // attack.
  KeepTargetKind(*this, pose, target_kind);
  // Ships are the torpedoes' targets: the towers stay as they are.
  if (target_kind != kWaterUnit && target_kind != kDeepWaterUnit) {
    const bool rear = pose.rear != 0.0f;
    // The tower that is not chosen goes back to its rest angle of 0.
    TurnNode(*this, tower1_node, 2, rear ? 0.0f : -pose.turret_yaw);
    TurnNode(*this, tower2_node, 2, rear ? -pose.turret_yaw : 0.0f);
  }
  RideWaves(t);
  AfterAttackStep(t);
  return 0;
}

// Expects a bearing within -pi to pi. In degrees, 90 gives side 0, 150 side 1, -150 side 2 and -90
// side 3; exactly 0 falls to side 3.
int32_t UnitWrecker::TorpedoSide(float v) {
  if (v > 2.0f * kPi / 3.0f) return 1;
  if (v > 0.0f) return 0;
  if (v >= -2.0f * kPi / 3.0f) return 3;
  return 2;
}

// The mask keeps the index inside the four entries.
float UnitWrecker::TubeAngle(int32_t side) { return kTubeAngles[side & 3]; }

void UnitWrecker::Fire(float, EntityID targetId) {
  const Entity* target = GetEntityTable().FindEntity(targetId);
  if (state->model == nullptr || target == nullptr) return;
  if (target_kind == kWaterUnit || target_kind == kDeepWaterUnit) {
    FireTorpedo(*target);
    return;
  }
  const EntityState& s = *state;
  const float yaw = s.attack_target_yaw + s.attack_turret_yaw;
  if (s.attack_rear == 0) {
    FireMuzzles(*this, *target, kWreckerFrontMuzzles, 3, yaw, 0.0f);
  } else {
    // For the rear mount the turret yaw counts from the stern, so half a turn brings it back to a
    // bearing from the bow.
    FireMuzzles(*this, *target, kWreckerRearMuzzles, 2, yaw - kPi, 0.0f);
  }
}

void UnitWrecker::FireTorpedo(const Entity& target) {
  const EntityState& s = *state;
  // The bearing from the bow, also when the attack chose the rear tower.
  float bearing = s.attack_turret_yaw;
  // The sign is chosen to keep the result within -pi to pi, as TorpedoSide expects: -0.5 becomes
  // about 2.64 (side 1), 0.5 about -2.64 (side 2).
  if (s.attack_rear != 0) bearing += bearing < 0.0f ? kPi : -kPi;
  const int32_t side = TorpedoSide(bearing);
  // A writable copy of the name, whose characters 9 and 10 are the tube's two digits.
  char node[] = "_respawn_13_torpedo";
  const char* number = kTubeNumbers[side][platform::Rand() % 4];
  node[9] = number[0];
  node[10] = number[1];
  float point[3];
  if (!GetNodePosition(node, point)) return;
  // The torpedo leaves along its tube's angle, not along the bearing to the target; the shot's
  // impact point is given to it at launch.
  const float yaw = s.attack_target_yaw + TubeAngle(side);
  LengthenFirePhase(*this, SpawnMuzzleEffect(*this, target, node, point, yaw, 0.0f));
  LaunchShotRocket(*this, "_torpedo", point, AimedDirection(yaw, 0.0f), kTorpedoProfile);
}

}  // namespace kvz
