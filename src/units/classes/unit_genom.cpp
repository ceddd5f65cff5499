// The attack helicopter: see unit_genom.h.
#include "units/classes/unit_genom.h"

#include <string>

#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/unit_template.h"
#include "platform/sys.h"
#include "units/classes/unit_eid.h"
#include "units/fire_blocks.h"

namespace kvz {
namespace {

// Arms the attack helicopter with two weapons and picks one by the target's type each time Fire
// runs. Ground targets get both gatlings at once; aircraft get a rocket from a randomly drawn
// mount, whose number selects the muzzle, the launcher and the smoke emitter together. The attack
// pose is borrowed from the gatling gunship.
const DestructionEffect kGenomDeathRows[] = {
    {"_death01", "ex_shotdetect_rocket_basic", "06se_detect_01", 0.5f},
    {"_death03", "ex_shotdetect_rocket_basic", "06se_detect_01", 0.52f},
    {"_death02_explo", "ex_destruction_05", "05dd_death_01", 0.9f},
};

// The model's rocket nodes are numbered 01 to 10; the smoke choice in Fire, which divides by 5,
// relies on this count too.
constexpr int kMounts = 10;
const char* const kGatlings[2] = {"_shot11_gatling", "_shot12_gatling"};

// The name with the mount number written over its two digits at `at`.
std::string MountNode(const char* name, size_t at, int mount) {
  // Two digits must stand at `at`, and the mount must lie in 0..99. "_shot01_rocket" with at = 5
  // and mount 10 becomes "_shot10_rocket".
  std::string node = name;
  node[at] = static_cast<char>('0' + mount / 10);
  node[at + 1] = static_cast<char>('0' + mount % 10);
  return node;
}

}  // namespace

UnitGenom::UnitGenom() {
  shotTimePerDistance = 0.015f;
  destructionEffects = kGenomDeathRows;
  destructionEffectCount = 3;
}

void UnitGenom::BindModelNodes() { AirUnit::BindModelNodes(); }

int UnitGenom::InitModels() {
  BindModelNodes();
  return AirUnit::InitModels();
}

void UnitGenom::Fire(float, EntityID targetId) {
  const Entity* target = GetEntityTable().FindEntity(targetId);
  if (state->model == nullptr || target == nullptr) return;
  const EntityState& s = *state;
  const float yaw = s.attack_target_yaw + s.attack_turret_yaw;
  if (target->UnitTypeOf() != kAirUnit) {
    FireMuzzles(*this, *target, kGatlings, 2, yaw, s.attack_pitch);
    return;
  }
  // The draw runs from 0 to 9 while the nodes count from 1, hence n + 1 below.
  const int n = platform::Rand() % kMounts;
  const std::string muzzle = MountNode("_shot01_rocket", 5, n + 1);
  const std::string launcher = MountNode("_respawn_01_rocket", 9, n + 1);
  float m[3];
  float l[3];
  // Both nodes are looked up before anything is spawned, so a model lacking either shows no flash
  // without a rocket.
  if (!GetNodePosition(muzzle.c_str(), m) || !GetNodePosition(launcher.c_str(), l)) return;
  LengthenFirePhase(*this, SpawnMuzzleEffect(*this, *target, muzzle.c_str(), m, yaw, s.attack_pitch));
  LaunchBasicRocket(*this, l, s.attack_pitch, 2.0f);
  // The left five mounts smoke on one side, the right five on the other.
  char smoke[] = "_normal_smoke01";
  // Index 14 is the last digit of the name: n = 4 gives "_normal_smoke01", n = 5 gives
  // "_normal_smoke02".
  smoke[14] = static_cast<char>('1' + n / 5);
  StartNodeEmitter(*this, smoke);
}

void UnitGenom::AnimateAttackStep(float, const MotionSample& sample) { PoseDivingAircraft(*this, sample); }

}  // namespace kvz
