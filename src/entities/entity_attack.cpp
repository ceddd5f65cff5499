// The root's target lists: the targets a unit can fire at now from a place, its hit weight on a
// target, whether an enemy would notice it at a place, and the enemies that could fire at it
// there with their hit weights.
#include "base/log_manager.h"
#include "entities/boxed_enemies.h"
#include "entities/combat_math.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_rules.h"
#include "entities/tai_unit_list.h"
#include "entities/unit_template.h"
#include "game/alliance_players.h"

namespace kvz {
namespace {

// The player that owns the scrap heaps.
constexpr int32_t kScrapPlayer = 11;

bool IndirectFire(const Entity* e) {
  return e->unitTemplate != nullptr && (e->unitTemplate->flags & kTemplateIndirectFire) != 0;
}

// The entities of an enemy that the attackable list considers (builder drones and inactive
// entities are never fired at), and the scrap heaps of their owner that it considers.
bool IsEnemyTarget(const Entity& t) { return t.TypeCode() != kTypeCreator && (t.state->flags & kStateActive) != 0; }
bool IsScrapTarget(const Entity& t) { return t.TypeCode() == kTypeScrap; }

// What the attackable list's range bound adds to a target's distance for float rounding: the
// footprint distances are worked out in floats from places up to 2^17 units apart (a rounding
// well below one unit).
constexpr double kOutOfRangeMargin = 4.0;

// The arc bit of a shooter's facing for the firing tests of the tactical routines.
int32_t FacingArcBit(const Entity* e) { return 1 << ((8 - e->state->facing) % 4); }

}  // namespace

// ---------------------------------------------------------------- target lists

bool Entity::FirePointAt(int32_t x, int32_t z, float point[3]) {
  point[0] = static_cast<float>(x);
  point[2] = static_cast<float>(z);
  point[1] = GroundHeightAt(point[0], point[2]) + static_cast<float>(FootprintHeight(this));
  if (unitTemplate != nullptr && unitTemplate->movementKind == 0) {
    if (!IsAirborneEntity(this)) return false;
    point[1] += static_cast<float>(GetFlightHeight());
  }
  return true;
}

void Entity::BuildAttackableListAt(int32_t x, int32_t, int32_t z, uint8_t arcWord, int facing, int32_t actionPoints,
                                   int32_t energy) {
  float point[3];
  TAIUnitList& list = *state->attackable;
  list.clear();
  if (!FirePointAt(x, z, point)) return;
  CombatMath& combat = GetCombatMath();
  // A target is out of range when its footprint lies further from the point than the largest
  // range: its FootprintDistance is at least its place's distance across the ground less its
  // footprint's reach, so a target whose place lies beyond the range, its reach and a margin for
  // the float rounding of those distances is turned down before the firing tests (a large battle
  // holds hundreds of enemies, most of them far away; the list is the same).
  const double reachLimit = static_cast<double>(state->rangeMax) + kOutOfRangeMargin;
  auto consider = [&](Entity* target) {
    const double limit = reachLimit + static_cast<double>(target->FootprintReach());
    const double dx = static_cast<double>(target->state->position[0]) - static_cast<double>(point[0]);
    const double dz = static_cast<double>(target->state->position[2]) - static_cast<double>(point[2]);
    if (limit < 0.0 || dx * dx + dz * dz > limit * limit) return;
    if (combat.CanFireFromPos(*this, point, facing, actionPoints, energy, *target, arcWord)) list.add(target);
  };
  for (int32_t enemy : EnemiesOf(state->owner)) {
    ForEachEntityOf(enemy, [&](Entity* target) {
      if (IsEnemyTarget(*target)) consider(target);
    });
  }
  ForEachEntityOf(kScrapPlayer, [&](Entity* target) {
    if (IsScrapTarget(*target)) consider(target);
  });
}

void Entity::RefreshAttackableList() {
  BuildAttackableListAt(state->position[0], 0, state->position[2], state->arcWord, (8 - state->facing) % 8,
                        state->actionPoints, state->energy);
}

FireRefusal Entity::AttackRefusal(Entity& target) {
  // The tests of the list that RefreshAttackableList builds, for this one target.
  float point[3];
  const bool listed = (EnemiesOf(state->owner).Contains(target.Owner()) && IsEnemyTarget(target)) ||
                      (target.Owner() == kScrapPlayer && IsScrapTarget(target));
  if (!listed) return FireRefusal::kNotATarget;
  if (!FirePointAt(state->position[0], state->position[2], point)) return FireRefusal::kLanded;
  return GetCombatMath().FireTestFromPos(*this, point, (8 - state->facing) % 8, state->actionPoints, state->energy,
                                         target, state->arcWord);
}

bool Entity::IsAttackable(Entity* target) { return target && state->attackable->contains(target); }

uint16_t Entity::GetHitWeightAt(Entity* target, const float point[3], int facing) {
  const int32_t shots = GetShotsAvailable();
  if (shots == 0 || target == nullptr) return 0;
  if ((state->flags & kStateCanFire) == 0 || IndirectFire(this)) return 0;
  CombatMath& combat = GetCombatMath();
  if (!combat.CanFireAt(*this, *target, point, facing, FacingArcBit(this), nullptr)) return 0;
  return static_cast<uint16_t>(shots * CombatMath::HitWeight(combat.DamageAtFacing(*this, *target, point, facing)));
}

bool Entity::CanEngageAnyEnemy(const float point[3], int facing) {
  bool found = false;
  for (int32_t enemy : EnemiesOf(state->owner)) {
    ForEachEntityOf(enemy, [&](Entity* e) {
      if (!found) found = CanDetectAt(e, this, point, 1) == 1 || TestSightFrom(e, this, point, facing, false);
    });
    if (found) break;
  }
  return found;
}

namespace {

// CollectAttackersAt over the enemies `forEachEnemy(fn)` visits.
template <typename ForEachEnemy>
int CollectAttackers(Entity& unit, const float point[3], int facing, int noiseKind, uint32_t& outMask,
                     ForEachEnemy&& forEachEnemy) {
  EntityState* const state = unit.state.get();
  const uint32_t own = state->owner >= 0 && state->owner < 32 ? 1u << state->owner : 0u;
  outMask = own;
  const PlayerSet enemies = EnemiesOf(state->owner);
  if (enemies.count == 0) return 0;
  TAIUnitList& attackers = *state->attackers;
  attackers.clear();
  const uint32_t team = TeamMaskOf(enemies.players[0]);
  if (!state->VisibleToTeam(team)) {
    bool detected = false;
    forEachEnemy([&](Entity* e) {
      if (detected) return;
      if (unit.CanDetectAt(e, &unit, point, noiseKind) == 1 || unit.TestSightFrom(e, &unit, point, facing, true)) {
        const uint32_t bit = 1u << e->state->owner;
        outMask |= bit;
        detected = (bit & team) != 0;
      }
    });
    if (!detected) {
      outMask = own;
      return 0;
    }
  }
  CombatMath& combat = GetCombatMath();
  int result = 0;
  forEachEnemy([&](Entity* e) {
    if (e->Category() != kCategoryUnit || e->IsBeingDestroyed()) return;
    const int32_t kind = e->unitTemplate ? e->unitTemplate->movementKind : -1;
    if (kind == 5 || kind == 6) return;
    if (e->state->transpId != kNoEntity && !IsInsideBunker(e)) return;
    if ((e->state->flags & kStateCanFire) == 0 || IndirectFire(e) || e->GetShotsAvailable() <= 0) return;
    if (!combat.CanFireAt(*e, unit, point, facing, FacingArcBit(e), nullptr)) return;
    attackers.add_with_value(e, CombatMath::HitWeight(combat.BasicDamage(*e, unit)));
    result = 5;
    LogTai("\n opponent : %s %d", e->TemplateName(), e->Id());
  });
  attackers.sort_by_value_desc();
  for (uint16_t i = 0; i < attackers.count(); ++i) {
    const Entity* e = attackers.get(i);
    LogTai("\n attacking units : %s %d", e ? e->TemplateName() : "", attackers.get_value(i));
  }
  return result;
}

}  // namespace

int Entity::CollectAttackersAt(const float point[3], int facing, int noiseKind, uint32_t& outMask) {
  if (BoxedEnemies* box = BoxedEnemies::For(*this, point, noiseKind)) return box->CollectAttackersAt(point, facing, outMask);
  return CollectAttackers(*this, point, facing, noiseKind, outMask, [this](auto&& fn) {
    for (int32_t enemy : EnemiesOf(state->owner)) ForEachEntityOf(enemy, fn);
  });
}

int BoxedEnemies::CollectAttackersAt(const float point[3], int facing, uint32_t& outMask) {
  return CollectAttackers(unit_, point, facing, noiseKind_, outMask, [this](auto&& fn) {
    for (Entity* e : enemies_) fn(e);
  });
}

}  // namespace kvz
