// The attack sequence of a unit: the shot is made before it starts; the unit then turns toward
// the target (hull, or hull and turret), aims, fires (the shot goes into flight) and turns back,
// in five phases whose lengths depend on its class, paying the attack's costs at the start.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>

#include "ai/ai_services.h"
#include "base/float_pi.h"
#include "entities/bullet.h"
#include "entities/entity_class_table.h"
#include "entities/entity_table.h"
#include "entities/unit_template.h"
#include "entities/weapon_effects.h"
#include "game/game_state.h"
#include "game/shared_constants.h"
#include "mission/mission_services.h"
#include "render/const_anim.h"
#include "units/air_unit.h"
#include "units/unit_base.h"

namespace kvz {
namespace {

bool InList(int32_t typeCode, std::initializer_list<int32_t> list) {
  return std::find(list.begin(), list.end(), typeCode) != list.end();
}

// The classes whose turret turns toward the target (phases 1 and 4).
bool TurnsTurret(int32_t t) {
  return InList(t, {kTypeAnt, kTypeArchimedes, kTypeBNR, kTypeBuggy, kTypeComet, kTypeIonstar, kTypeMagpie,
                    kTypeMedusa, kTypeNashorn, kTypePluton, kTypePulsar, kTypeSamurai, kTypeSkull, kTypeSnake,
                    kTypeTrogos, kTypeVulkanum, kTypeWrecker, kTypeZenit});
}

// The classes that aim for a second before they fire.
bool AimsOneSecond(int32_t t) {
  return InList(t, {kTypeAnt, kTypeCommander, kTypeCommando, kTypeExterminator, kTypeFlamethrower,
                    kTypeGeneralHarkon, kTypeGenom, kTypeGhost, kTypeGrenadeLauncher, kTypeHeavyInfantry,
                    kTypeLightInfantry, kTypeMajorVelsing, kTypePluton, kTypePulsar, kTypeSamurai, kTypeTrogos,
                    kTypeSpy});
}

// The classes whose firing lasts at least a second.
bool FiresOneSecond(int32_t t) {
  return InList(t, {kTypeAnt, kTypeArchimedes, kTypeBuggy, kTypeComet, kTypeEID, kTypeExterminator, kTypeGenom,
                    kTypeGhost, kTypeIonstar, kTypeMagpie, kTypeMedusa, kTypeNashorn, kTypePluton, kTypePulsar,
                    kTypeRanger, kTypeSamurai, kTypeSkull, kTypeTrogos, kTypeVulkanum, kTypeVulture,
                    kTypeWrecker, kTypeZenit});
}

// The warships whose weapon fires over the stern.
bool FiresToTheRear(int32_t t) { return t == kTypeWrecker || t == kTypeZenit; }

// Stationary guns that keep their pose when the attack turns them.
bool KeepsPoseAfterTurning(int32_t t) {
  return InList(t, {kTypeIonstar, kTypeMedusa, kTypePluton, kTypeRune, kTypeSkull});
}

// An aircraft in the air: the only target a Nashorn aims at with its turret.
bool IsAirborneAircraft(const Entity& e) {
  const auto* air = dynamic_cast<const AirUnit*>(&e);
  return air != nullptr && e.unitTemplate != nullptr && e.unitTemplate->movementKind == 0 &&
         air->air_status == kAirAirborne;
}

// The eased progress of a phase: f is (t - start) / duration, 1 for a phase without length.
float Fraction(float elapsed, float duration) { return duration > 0.0f ? elapsed / duration : 1.0f; }
float Ease(float f) { return f * f * (3.0f - 2.0f * f); }

// The heading between a and b the short way, eased by s.
float TurnBetween(float a, float b, float s) {
  float delta = b - a;
  while (delta > kPi) delta -= kTwoPi;
  while (delta < -kPi) delta += kTwoPi;
  return NormalizeAngle(a + delta * s);
}

}  // namespace

void UnitBase::StartAttack(Bullet* shot, Entity* target) {
  if (shot == nullptr) return;
  EntityState& s = *state;
  float dx = 0.0f, dy = 0.0f, dz = 0.0f;
  const float* aim = target ? target->state->floatPosition : shot->GetImpactPoint();
  dx = aim[0] - s.floatPosition[0];
  dy = aim[1] - s.floatPosition[1];
  dz = aim[2] - s.floatPosition[2];
  s.attack_target_id = target ? target->Id() : kNoEntity;
  s.flags |= kStateBusy;

  s.attack_fire_direction = shot->GetFireDirection() & 7;
  s.attack_start_yaw = static_cast<float>(s.facing) * kPi / 4.0f;
  s.attack_target_yaw = std::atan2(dz, dx);
  if (s.attack_target_yaw < 0.0f) s.attack_target_yaw += kTwoPi;
  s.attack_pitch = std::atan2(dy, std::sqrt(dx * dx + dz * dz));

  const int32_t type = TypeCode();
  const float fireYaw = static_cast<float>(s.attack_fire_direction) * kPi / 4.0f;
  if ((s.flags & kStateFacingSectorFire) == 0 || (type == kTypeNashorn && target && IsAirborneAircraft(*target))) {
    // The hull turns to the nearest facing, the turret takes the rest.
    s.attack_turret_yaw = s.attack_target_yaw - fireYaw;
    s.attack_target_yaw = fireYaw;
  } else {
    s.attack_turret_yaw = 0.0f;
  }
  if (s.attack_turret_yaw > kPi) s.attack_turret_yaw -= kTwoPi;
  if (s.attack_turret_yaw < -kPi) s.attack_turret_yaw += kTwoPi;

  s.attack_phase = 0;
  // A shot that never fired is the unit's: a new attack replaces it.
  s.attack_shot_held.reset(shot);
  s.attack_shot = shot;
  moveOrShotStarted = true;
  s.attack_shot_id = shot->GetShotId();

  s.actionPoints = std::max(0, s.actionPoints - s.actionPointsPerAttack);
  s.energy = std::max(0, s.energy - s.energyPerAttack);

  float d = std::fabs(s.attack_start_yaw - s.attack_target_yaw);
  if (d > kPi) d = kTwoPi - d;
  const float hullTurn = IsInfantryTypeCode(type) ? 0.0f : 2.0f * d / kPi;
  s.attack_rear = 0;
  if (FiresToTheRear(type) && std::fabs(s.attack_turret_yaw) > kPi / 2.0f) {
    s.attack_turret_yaw += s.attack_turret_yaw > 0.0f ? -kPi : kPi;
    s.attack_rear = 1;
  }
  const float turretTurn =
      TurnsTurret(type) ? std::max(std::fabs(s.attack_turret_yaw), std::fabs(s.attack_pitch)) / kPi : 0.0f;
  s.attack_turn_time = std::max(hullTurn, turretTurn);
  s.attack_aim_time = AimsOneSecond(type) ? 1.0f : 0.0f;
  s.attack_fire_time = FiresOneSecond(type) ? 1.0f : 0.0f;
  s.attack_return_time = turretTurn;
}

int UnitBase::UpdateAttack(float t, MotionSample& sample) {
  EntityState& s = *state;
  if (s.attack_shot == nullptr || s.attack_phase >= 5) return -1;
  const int32_t type = TypeCode();
  if (s.attack_phase == 0) {
    s.flags |= kStateBusy;
    s.attack_phase = 1;
    s.attack_phase_start = t;
  }
  sample = MotionSample{};
  sample.x = s.floatPosition[0];
  sample.z = s.floatPosition[2];
  sample.rear = static_cast<float>(s.attack_rear);
  auto fill = [&](float f) {
    sample.phase = static_cast<float>(s.attack_phase);
    sample.fraction = f;
    sample.smooth = Ease(f);
    return sample.smooth;
  };
  // Each phase ends in a later update than the one it began in; the next phase is then looked at
  // in the same update with no time elapsed.
  float elapsed = t - s.attack_phase_start;
  if (s.attack_phase == 1) {
    if (!(elapsed > s.attack_turn_time)) {
      const float e = fill(Fraction(elapsed, s.attack_turn_time));
      sample.yaw = TurnBetween(s.attack_start_yaw, s.attack_target_yaw, e);
      sample.turret_yaw = e * s.attack_turret_yaw;
      sample.pitch = e * s.attack_pitch;
      return 0;
    }
    s.attack_phase = 2;
    s.attack_phase_start += s.attack_turn_time;
    elapsed = 0.0f;
    SetFacing(s.attack_fire_direction, true);
    if (s.nodeMatrixOverrides) s.nodeMatrixOverrides->clear_all();
    const int32_t unitType = UnitTypeOf();
    const bool stays = IsInfantryTypeCode(type) || unitType == kAirUnit || unitType == kWaterUnit ||
                       unitType == kDeepWaterUnit || KeepsPoseAfterTurning(type);
    if (!stays) {
      AlignToTerrain(s.floatPosition[0], s.floatPosition[2], static_cast<float>(s.attack_fire_direction) * kPi / 4.0f,
                     true);
    }
  }
  if (s.attack_phase == 2) {
    if (!(elapsed > s.attack_aim_time)) {
      fill(Fraction(elapsed, s.attack_aim_time));
      sample.yaw = s.attack_target_yaw;
      sample.turret_yaw = s.attack_turret_yaw;
      sample.pitch = s.attack_pitch;
      return 0;
    }
    s.attack_phase = 3;
    s.attack_phase_start = t;
    elapsed = 0.0f;
    Fire(t, s.attack_target_id);
    PlayerCommands().SetCommandWithTarget(s.owner, kCommandStartAttack, s.attack_shot_id);
    if (s.attack_shot_held) {
      s.attack_shot_held->SetStartTime(t);
      GetBulletList().Add(std::move(s.attack_shot_held));
    }
  }
  if (s.attack_phase == 3) {
    Missions().OnUnitAction(1, this);
    if (!(elapsed > s.attack_fire_time)) {
      fill(Fraction(elapsed, s.attack_fire_time));
      sample.yaw = s.attack_target_yaw;
      sample.turret_yaw = s.attack_turret_yaw;
      sample.pitch = s.attack_pitch;
      return 0;
    }
    s.attack_phase = 4;
    s.attack_phase_start = t;
    elapsed = 0.0f;
  }
  float f = Fraction(elapsed, s.attack_return_time);
  if (elapsed > s.attack_return_time) {
    s.attack_phase = 5;
    s.attack_phase_start += s.attack_return_time;
    f = 1.0f;
    if (!GetBulletList().ContainsShot(s.attack_shot_id)) {
      s.flags &= ~static_cast<uint32_t>(kStateBusy);
      GetGameState().frameFlags |= kFrameFlagRefreshSelection;
    }
    s.attack_shot = nullptr;
    s.attack_shot_id = -1;
  }
  sample.phase = 4.0f;
  sample.fraction = f;
  sample.smooth = Ease(f);
  const float e = sample.smooth;
  sample.yaw = TurnBetween(s.attack_target_yaw, static_cast<float>(s.attack_fire_direction) * kPi / 4.0f, e);
  sample.turret_yaw = (1.0f - e) * s.attack_turret_yaw;
  sample.pitch = (1.0f - e) * s.attack_pitch;
  return 0;
}

void UnitBase::Fire(float, EntityID targetId) {
  Entity* target = GetEntityTable().FindEntity(targetId);
  if (target == nullptr || unitTemplate == nullptr) return;
  const int32_t kind = target->UnitTypeOf();
  if (kind < 0 || kind >= kWeaponSlots) return;
  const float* p = state->floatPosition;
  const float length = Weapons().SpawnShotEffect(unitTemplate->weapons[kind], p[0], p[1], p[2], state->facing, true);
  state->attack_fire_time = std::max(state->attack_fire_time, length);
}

}  // namespace kvz
