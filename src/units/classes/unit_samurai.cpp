// The heavy tank with a big gatling and a rocket launcher: see unit_samurai.h.
#include "units/classes/unit_samurai.h"

#include <algorithm>

#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/unit_template.h"
#include "platform/sys.h"
#include "render/const_anim.h"
#include "units/fire_blocks.h"

namespace kvz {

void UnitSamurai::BindModelNodes() {
  const ConstAnim* model = state->model;
  // With no model all three indices become -1, so none from an earlier model is left behind.
  tower2_node = model ? model->find_node("TOWER") : -1;
  launcher_node = model ? model->find_node("LAUNCHER") : -1;
  gatling_node = model ? model->find_node("BIG_GATLING") : -1;
}

int UnitSamurai::InitModels() {
  BindModelNodes();
  state->flags &= ~static_cast<uint32_t>(kStateFacingSectorFire);
  return TurretVehicle::InitModels();
}

int UnitSamurai::Update(float gameTime) {
  MotionSample pose;
  // When UpdateAttack answers anything but 0, the turret vehicle's update takes the frame and the
  // nodes below are left alone.
  if (!IsAttacking() || UpdateAttack(gameTime, pose) != 0) return TurretVehicle::Update(gameTime);
  // The target's kind is taken while turning and aiming; a target gone ends it.
  const Entity* target = GetEntityTable().FindEntity(state->attack_target_id);
  if (target == nullptr) {
    target_kind = -1;
  } else if (pose.phase == 1.0f || pose.phase == 2.0f) {
    // Later phases keep the kind taken here, and Fire reads it too, so the part that moves and the
    // weapon that shoots agree through the whole shot.
    target_kind = target->UnitTypeOf();
  }
  AlignToTerrain(state->floatPosition[0], state->floatPosition[2], pose.yaw, true);
  TurnNode(*this, tower2_node, 2, -pose.turret_yaw);
  if (target_kind == kAirUnit) {
    TurnNode(*this, launcher_node, 1, pose.pitch);
  } else {
    TurnNode(*this, gatling_node, 0, BarrelSpinAngle(static_cast<int32_t>(pose.phase), pose.fraction));
  }
  AfterAttackStep(gameTime);
  return 0;
}

void UnitSamurai::Fire(float, EntityID targetId) {
  const Entity* target = GetEntityTable().FindEntity(targetId);
  if (state->model == nullptr || target == nullptr) return;
  const EntityState& s = *state;
  const float yaw = s.attack_target_yaw + s.attack_turret_yaw;
  if (target_kind != kAirUnit) {
    float point[3];
    if (!GetNodePosition("_shot01_biggatling", point)) return;
    LengthenFirePhase(*this, SpawnMuzzleEffect(*this, *target, "_shot01_biggatling", point, yaw, 0.0f));
    return;
  }
  // One of four tubes, picked at random: n = 2 writes '5' into both names, giving "_shot05_rocket"
  // and "_respawn_05_rocket", so flash and rocket belong to the same tube. Indices 6 and 10 are
  // the places of the last digit and must follow any change of the names.
  const int n = platform::Rand() % 4;
  char muzzle[] = "_shot01_rocket";
  char launcher[] = "_respawn_01_rocket";
  muzzle[6] = static_cast<char>('3' + n);
  launcher[10] = static_cast<char>('3' + n);
  float m[3];
  float l[3];
  if (!GetNodePosition(muzzle, m) || !GetNodePosition(launcher, l)) return;
  LengthenFirePhase(*this, SpawnMuzzleEffect(*this, *target, muzzle, m, yaw, s.attack_pitch));
  LaunchBasicRocket(*this, l, s.attack_pitch, 2.0f);
  char smoke[] = "_normal_smoke02";
  // Two tubes share an emitter: n of 0 or 1 gives "_normal_smoke02", 2 or 3 gives
  // "_normal_smoke03".
  smoke[14] = static_cast<char>('2' + n / 2);
  StartNodeEmitter(*this, smoke);
}

}  // namespace kvz
