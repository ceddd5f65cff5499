// The combat arithmetic: see combat_math.h.
#include "entities/combat_math.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/log_manager.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_rules.h"
#include "entities/entity_table.h"
#include "entities/tai_unit_list.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "game/movement_cost.h"
#include "net/game_server_services.h"
#include "units/unit_services.h"
#include "world/grid.h"

namespace kvz {
namespace {

// Added to the negative angles of atan2 in HeadingOf, and used again in NearestDirection, where
// facing 0 lies at both ends of the circle.
constexpr float kTwoPiF = 6.2831855f;
constexpr float kQuarterPiF = 3.1415927f / 4.0f;
// Facing i points along (cos i x 45 degrees, sin i x 45 degrees) in the (x, z) plane.
constexpr float kFacingX[8] = {1.0f, kCos45, 0.0f, -kCos45, -1.0f, -kCos45, 0.0f, kCos45};
constexpr float kFacingZ[8] = {0.0f, kCos45, 1.0f, kCos45, 0.0f, -kCos45, -1.0f, -kCos45};

constexpr int kAirMovementKind = 0;

float PositionX(const Entity& e) { return static_cast<float>(e.state->position[0]); }
float PositionZ(const Entity& e) { return static_cast<float>(e.state->position[2]); }

// The cosine between a facing and the direction (dx, dz).
float CosineOfFacing(int facing, float dx, float dz) {
  // Keeps the low three bits, so 8 wraps to 0 and -1 to 7, and callers may pass a facing that has
  // run past either end.
  const int f = facing & 7;
  // The facing vectors have length 1, so dividing by the length of (dx, dz) leaves the pure
  // cosine. Two equal positions give 0 / 0, a NaN, which AttackSideFromCosine sorts under the side
  // because both of its comparisons fail.
  return (dz * kFacingZ[f] + dx * kFacingX[f]) / std::sqrt(dx * dx + dz * dz);
}

// An aircraft in the air: the air family with the air status "airborne". Every other entity has
// no air status and is on the ground.
bool InTheAir(const Entity& e) {
  if (e.unitTemplate == nullptr || e.Category() != kCategoryUnit || e.unitTemplate->movementKind != kAirMovementKind) {
    return false;
  }
  return IsAirborneEntity(&e);
}

// Without a template or a footprint the height is 0, so the line of fire then starts or ends at
// the entity's own position height.
int32_t FootprintHeight(const Entity& e) {
  return e.unitTemplate && e.unitTemplate->footprint ? e.unitTemplate->footprint->height : 0;
}

// trunc(armour of the side x base armour x 0.01), in floating point.
int32_t ArmourShare(const Entity& t, int side, int32_t baseArmour) {
  // The armour of a side acts as a percentage of the base armour: 50 on a base of 7 gives 3.5, cut
  // to 3.
  return static_cast<int32_t>(static_cast<double>(t.GetArmourValue(side)) * baseArmour * 0.01);
}

// An unknown kind or a missing template gives 0. ShotDamage adds 1 to the result, so even a radius
// of 0 still reaches entities less than one unit from the point.
int32_t BlastRadius(const Entity& a, int kind) {
  if (a.unitTemplate == nullptr || kind < 0 || kind >= kUnitTypeCount) return 0;
  return a.unitTemplate->blastRadius[kind];
}

// A player without a record counts as an empty slot, so neither difficulty case of
// DamageWithDifficulty applies to its entities.
PlayerControl ControlOf(int player) {
  PlayerRecord* record = GetGameState().Player(player);
  return record ? record->control : kPlayerEmpty;
}

// The shots a unit can fire with its energy and action points (0 when either cost is 0).
int32_t ShotCount(const Entity& u) {
  const EntityState& s = *u.state;
  // Guards the two integer divisions below. With energy 10 at 3 a shot and 5 action points at 2 a
  // shot, they give 3 and 2, and the scarcer supply decides: 2 shots.
  if (s.energyPerAttack == 0 || s.actionPointsPerAttack == 0) return 0;
  return std::min(s.energy / s.energyPerAttack, s.actionPoints / s.actionPointsPerAttack);
}

bool CanPayAttack(const Entity& u) {
  return u.state->actionPoints >= u.state->actionPointsPerAttack && u.state->energy >= u.state->energyPerAttack;
}

// ArcAllows lets this pairing through before it looks at the arc or the turn cost, so such a shot
// is neither refused for its direction nor charged for turning.
bool IsNashornAtAircraft(const Entity& a, const Entity& t) {
  return a.TypeCode() == kTypeNashorn && t.unitTemplate && t.unitTemplate->movementKind == kAirMovementKind &&
         InTheAir(t);
}

// The arc rule of a shot in direction column r from facing row f: a unit firing in a restricted
// arc needs every arc bit of the cell in its mask; any other unit pays the turn.
bool ArcAllows(const Entity& a, const Entity& t, int f, int r, uint8_t mask, int32_t& actionPoints, int32_t& energy) {
  f &= 7;
  r &= 7;
  if (IsNashornAtAircraft(a, t)) return true;
  if ((a.state->flags & kStateFacingSectorFire) != 0) {
    // The cell must be a subset of the mask. A cell of 0x3 against a mask of 0x1 leaves 0x2 and
    // refuses the shot; a mask of 0x3 leaves nothing and allows it.
    return (CombatMath::kArcMask[f][r] & ~mask) == 0;
  }
  // The references are to the caller's working copies, not to the entity's state. They may drop
  // below zero here and the result is still true; the caller has to compare what is left with the
  // price of the attack afterwards.
  actionPoints -= CombatMath::kTurnCost[f][r];
  energy -= CombatMath::kTurnCost[f][r];
  return true;
}

// Both limits are included: with a range of 2 to 10, distances of exactly 2 and exactly 10 pass.
bool InRange(const Entity& a, float distance) {
  return !(distance > static_cast<float>(a.state->rangeMax) || distance < static_cast<float>(a.state->rangeMin));
}

}  // namespace

// ---------------------------------------------------------------- records

AttackRecord::AttackRecord() : attackers(std::make_unique<TAIUnitList>(false)) {}
// Defined here, where tai_unit_list.h is included, because destroying the attacker list needs the
// complete type.
AttackRecord::~AttackRecord() = default;

CombatMath& GetCombatMath() {
  static CombatMath combat;
  return combat;
}

// The exit grid is the working state that ComputeExitsForTemplate fills and FindPlacementNear
// reads back.
void ResetCombatMath() { ResetExitGrid(); }

// ---------------------------------------------------------------- tables

const uint16_t CombatMath::kTurnCost[8][8] = {
    {0, 1, 2, 3, 4, 3, 2, 1}, {1, 0, 1, 2, 3, 4, 3, 2}, {2, 1, 0, 1, 2, 3, 4, 3}, {3, 2, 1, 0, 1, 2, 3, 4},
    {4, 3, 2, 1, 0, 1, 2, 3}, {3, 4, 3, 2, 1, 0, 1, 2}, {2, 3, 4, 3, 2, 1, 0, 1}, {1, 2, 3, 4, 3, 2, 1, 0},
};

// Row and column are the f and r of ArcAllows, both reduced to 0..7 there. A cell is compared with
// the arc mask of the firing unit and has no bearing on the turn cost.
const uint8_t CombatMath::kArcMask[8][8] = {
    {0x1, 0x3, 0x7, 0xf, 0xf, 0xf, 0xd, 0x9}, {0x3, 0x2, 0x6, 0xe, 0xf, 0xf, 0xf, 0xb},
    {0x7, 0x6, 0x4, 0xc, 0xd, 0xf, 0xf, 0xf}, {0xf, 0xe, 0xc, 0x8, 0x9, 0xb, 0xf, 0xf},
    {0xf, 0xf, 0xd, 0x9, 0x1, 0x3, 0x7, 0xf}, {0xf, 0xf, 0xf, 0xb, 0x3, 0x2, 0x6, 0xe},
    {0xd, 0xf, 0xf, 0xf, 0x7, 0x6, 0x4, 0xc}, {0xd, 0xb, 0xf, 0xf, 0xf, 0xe, 0xc, 0x8},
};

// ---------------------------------------------------------------- sides and angles

int CombatMath::AttackSideFromCosine(float c) {
  // Exactly 45 degrees off the facing still counts as front, and exactly 45 degrees off the
  // opposite direction as back. What lies between them is the side.
  if (c >= kCos45) return kAttackFront;
  if (c <= -kCos45) return kAttackBack;
  return kAttackSide;
}

float CombatMath::FacingCosine(const Entity& e, const Entity& o) {
  // The direction runs from E to O: 1 means E looks straight at O, -1 that O is right behind it.
  return CosineOfFacing(e.state->facing, PositionX(o) - PositionX(e), PositionZ(o) - PositionZ(e));
}

float CombatMath::FacingCosineToPoint(const float point[3], const Entity& e, int facing) {
  // The point is cut to whole units toward zero, 10.7 to 10, to match the integer positions of
  // entities. FacingCosineBetweenPoints keeps the fractions.
  const float px = static_cast<float>(static_cast<int32_t>(point[0]));
  const float pz = static_cast<float>(static_cast<int32_t>(point[2]));
  return CosineOfFacing(facing, PositionX(e) - px, PositionZ(e) - pz);
}

float CombatMath::FacingCosineBetweenPoints(const float p[3], const float q[3], int facing) {
  return CosineOfFacing(facing, q[0] - p[0], q[2] - p[2]);
}

int CombatMath::AttackSide(const Entity& a, const Entity& t) const {
  // The arguments are swapped on purpose: the side hit depends on where the target looks, so the
  // cosine is taken from the target's facing toward the attacker.
  return AttackSideFromCosine(FacingCosine(t, a));
}

int CombatMath::AttackSideFrom(Entity& a, const float point[3], const Entity& t) const {
  // The point is cut to whole units before the comparison, since entity positions are integers; a
  // point a fraction away from the target's position still counts as on it.
  const bool onTarget = static_cast<int32_t>(point[0]) == t.state->position[0] &&
                        static_cast<int32_t>(point[2]) == t.state->position[2];
  float to[2] = {point[0], point[2]};
  // Normally the side hit is the one turned toward the point. A point on the target's own position
  // gives no usable direction, and a point at distance 0 from the attacker's footprint stands for
  // the attacker itself, so both cases use the attacker's position instead.
  if (onTarget || a.FootprintDistance(point, false) == 0.0f) {
    to[0] = PositionX(a);
    to[1] = PositionZ(a);
  }
  return AttackSideFromCosine(CosineOfFacing(t.state->facing, to[0] - PositionX(t), to[1] - PositionZ(t)));
}

// The attacker plays no part in the result. Unlike AttackSideFrom there is no fallback for a point
// on the target, where the cosine is a NaN and the answer is the side.
int CombatMath::AttackSideFromPoint(const Entity&, const float point[3], const Entity& t) const {
  return AttackSideFromCosine(CosineOfFacing(t.state->facing, point[0] - PositionX(t), point[2] - PositionZ(t)));
}

// Imagines the target standing at the point with facing f, and takes the side it would turn toward
// A's present position.
int CombatMath::AttackSideAtFacing(const Entity& a, const float point[3], int f) const {
  return AttackSideFromCosine(CosineOfFacing(f, PositionX(a) - point[0], PositionZ(a) - point[2]));
}

namespace {
float HeadingOf(double dx, double dz) {
  float angle = static_cast<float>(std::atan2(dz, dx));
  // Brings the range of atan2, -pi to pi, to 0 to 2 pi: straight along negative z is -pi/2 and
  // becomes about 4.712. A tiny negative angle can round up to 2 pi itself, which NearestDirection
  // maps to facing 0.
  if (angle < 0.0f) angle += kTwoPiF;
  return angle;
}
}  // namespace

// Height is ignored. The differences are formed in double precision, whereas AngleToFlat rounds
// them to single first, so the two can differ in the last bits.
float CombatMath::AngleTo(const float p[3], const float q[3]) {
  return HeadingOf(static_cast<double>(q[0]) - p[0], static_cast<double>(q[2]) - p[2]);
}

float CombatMath::AngleBetweenEntities(const Entity& a, const Entity& b) {
  return HeadingOf(static_cast<double>(b.state->position[0]) - a.state->position[0],
                   static_cast<double>(b.state->position[2]) - a.state->position[2]);
}

float CombatMath::AngleToFlat(const float p[3], const float q[3]) {
  const float dx = q[0] - p[0];
  const float dz = q[2] - p[2];
  return HeadingOf(dx, dz);
}

int CombatMath::NearestDirection(float angle) {
  constexpr float kStep = kQuarterPiF;
  int best = 0;
  // Starts from the distance to facing 0. The strict comparison in the loop leaves an exact tie
  // with the lower facing.
  float bestDistance = std::fabs(angle);
  for (int i = 1; i < 8; ++i) {
    const float d = std::fabs(angle - static_cast<float>(i) * kStep);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  // Facing 0 also lies at 2 pi, which the loop doesn't test. For an angle of 6.0, facing 7 at
  // 5.498 is 0.502 away but 2 pi only 0.283, so the answer is 0.
  if (std::fabs(angle - kTwoPiF) < bestDistance) return 0;
  return best;
}

namespace {

// The sine and cosine of pi/8: the borders between the facings of the first quadrant lie at
// pi/8 and 3 pi/8.
constexpr double kSinEighthPi = 0.38268343236508977;
constexpr double kCosEighthPi = 0.92387953251128674;
// Headings this far (radians) or farther from a border between two facings fall on the same
// side of it whatever the rounding of the single-precision angle and the comparisons of
// NearestDirection (all of them together err by well under 1e-5).
constexpr double kBorderMargin = 1e-4;

}  // namespace

int CombatMath::NearestDirectionOf(double dx, double dz) {
  const double ax = std::fabs(dx);
  const double az = std::fabs(dz);
  // The heading's facing in the first quadrant (0, 1 or 2 eighths from the x axis), from its
  // distance to the borders at pi/8 and 3 pi/8: |sin(angle - border)| x r, against the margin
  // x (ax + az), which is at least the margin x r. Zeros (signed ones turn the angle to pi),
  // sums too small for the products to keep their precision and non-finite values go the long
  // way.
  if (ax > 0.0 && az > 0.0 && ax + az > 1e-280 && ax + az < std::numeric_limits<double>::infinity()) {
    // The margin grows with the length of the vector, as low and high do, so one relative limit
    // serves short and long distances alike.
    const double margin = kBorderMargin * (ax + az);
    const double low = az * kCosEighthPi - ax * kSinEighthPi;   // > 0 beyond pi/8
    const double high = az * kSinEighthPi - ax * kCosEighthPi;  // > 0 beyond 3 pi/8
    if (std::fabs(low) > margin && std::fabs(high) > margin) {
      // Example: dx = -3, dz = 1 gives low = 0.924 - 1.148 = -0.224, far beyond the margin of
      // 0.0004, so k is 0. The signs of dx and dz then place it in the second quadrant as 4 - 0 =
      // facing 4.
      const int k = low < 0.0 ? 0 : high < 0.0 ? 1 : 2;
      // Mirrors the first-quadrant facing into the quadrant of the signs. With dx = 1, dz = -1, k
      // is 1 and the result 7; the modulo turns the 8 that k = 0 would give back into 0.
      if (dx > 0.0) return dz > 0.0 ? k : (8 - k) % 8;
      return dz > 0.0 ? 4 - k : 4 + k;
    }
  }
  // Close to a border the angle is worked out in full, so the rounding and the tie rule of
  // NearestDirection decide and both paths agree.
  return NearestDirection(HeadingOf(dx, dz));
}

int CombatMath::DirectionTo(const float p[3], const float q[3]) {
  return NearestDirectionOf(static_cast<double>(q[0]) - p[0], static_cast<double>(q[2]) - p[2]);
}

// Rounds the differences to single precision before the direction is chosen. The firing tests use
// this variant, so a point almost on a border may fall differently than with DirectionTo.
int CombatMath::DirectionToFlat(const float p[3], const float q[3]) {
  const float dx = q[0] - p[0];
  const float dz = q[2] - p[2];
  return NearestDirectionOf(dx, dz);
}

// ---------------------------------------------------------------- damage

int CombatMath::DamageAgainstSide(Entity& a, Entity& t, int side, int kind) const {
  const int32_t base = t.GetBaseArmour();
  const bool fromAbove = a.UnitTypeOf() == kAirUnit && t.UnitTypeOf() != kAirUnit;
  // Overrides the side the caller worked out: air units firing at other types, and indirect fire
  // at anything, meet the top armour.
  if (fromAbove || (a.unitTemplate && (a.unitTemplate->flags & kTemplateIndirectFire) != 0)) side = kAttackTop;
  const int32_t reduction = ArmourShare(t, side, base);
  // An aircraft that is not in the air is attacked with the strength against heavy ground units.
  // This comes after the armour reduction, which depends on the side and not on the kind.
  if (kind == kAirUnit && !InTheAir(t)) kind = kHeavyGroundUnit;
  // May be negative when the armour outweighs the attack; HitWeight turns such values into a small
  // positive weight.
  return a.GetAttackStrength(kind, t.unitTemplate) - reduction;
}

int CombatMath::DamageWithDifficulty(Entity& a, Entity& t, const float point[3], int kind) const {
  int damage = DamageAgainstSide(a, t, AttackSideFrom(a, point, t), kind);
  const PlayerControl attacker = ControlOf(a.Owner());
  const PlayerControl target = ControlOf(t.Owner());
  const bool humanOnComputer = attacker == kPlayerHuman && target == kPlayerComputer;
  const bool computerOnHuman = attacker == kPlayerComputer && target == kPlayerHuman;
  // The shift applies just between a human and a computer player, so two computers or two humans
  // fight the same at each setting. A human's damage of 9 against a computer becomes 11 on easy
  // and 7 on hard.
  switch (GetGameOptions().difficulty) {
    case 1:  // easy
      if (humanOnComputer) damage += 2;
      if (computerOnHuman) damage -= 2;
      break;
    case 2:  // hard
      if (humanOnComputer) damage -= 2;
      if (computerOnHuman) damage += 2;
      break;
    default:
      break;
  }
  return damage;
}

// Uses the target's own unit type as the attack kind and leaves out the difficulty shift, as
// DamageAtFacing and Damage do too.
int CombatMath::DamageFromPoint(Entity& a, const float point[3], Entity& t) const {
  return DamageAgainstSide(a, t, AttackSideFromPoint(a, point, t), t.UnitTypeOf());
}

int CombatMath::DamageAtFacing(Entity& a, Entity& t, const float point[3], int f) const {
  return DamageAgainstSide(a, t, AttackSideAtFacing(a, point, f), t.UnitTypeOf());
}

int CombatMath::Damage(Entity& a, Entity& t) const {
  return DamageAgainstSide(a, t, AttackSide(a, t), t.UnitTypeOf());
}

int CombatMath::BasicDamage(Entity& a, Entity& t) const {
  const int32_t armour = t.GetBaseArmour();
  // The commander bonus is fetched just when the target has a template, because BasicDamageWith
  // ignores it otherwise.
  return BasicDamageWith(a, t.unitTemplate != nullptr ? a.GetCommanderBonus() : 0.0f, t, armour);
}

// Takes the bonus and the armour ready-made, so a caller comparing many pairs can work them out
// once. No side is involved: the full base armour is subtracted, and a target without a template
// leaves an attack of 0.
int CombatMath::BasicDamageWith(Entity& a, float aCommanderBonus, const Entity& t, int32_t tArmour) const {
  const UnitTemplate* target = t.unitTemplate;
  const int32_t attack = target != nullptr ? a.GetAttackStrengthWithBonus(target->unitType, target, aCommanderBonus) : 0;
  return attack - tArmour;
}

int CombatMath::ExplosionDamageAgainst(Entity& e, Entity& t, const float*) const {
  return e.GetExplosionValue(t.UnitTypeOf()) - ArmourShare(t, AttackSide(e, t), t.GetBaseArmour());
}

// Asks just whether there is attack strength against the target, with the same rule for landed
// aircraft as DamageAgainstSide. Armour isn't weighed, so a target whose armour exceeds the
// strength still passes.
bool CombatMath::CanDamage(Entity& a, const Entity& t) const {
  int kind = t.UnitTypeOf();
  if (kind == kAirUnit && !InTheAir(t)) kind = kHeavyGroundUnit;
  return a.GetAttackStrength(kind, t.unitTemplate) != 0;
}

// ---------------------------------------------------------------- firing tests

const char* FireRefusalTextKey(FireRefusal refusal) {
  switch (refusal) {
    case FireRefusal::kAllowed: return nullptr;
    case FireRefusal::kUnseen: return "war_atk_unseen";
    case FireRefusal::kNoDamage: return "war_atk_nodamage";
    case FireRefusal::kOutOfRange: return "war_atk_range";
    case FireRefusal::kOutOfArc: return "war_atk_arc";
    case FireRefusal::kNoPoints: return "war_atk_ap";
    case FireRefusal::kNoEnergy: return "war_atk_energy";
    case FireRefusal::kBlocked: return "war_atk_blocked";
    case FireRefusal::kLanded: return "war_atk_landed";
    // Shares the general text below the switch with values outside the enumeration. Leaving out a
    // default lets compilers that check enum switches warn about a newly added reason.
    case FireRefusal::kNotATarget: break;
  }
  return "war_atk_none";
}

// The tests run in a fixed order and the first failure is the reason reported, so reordering them
// changes what the caller is told. The points and energy are passed by value and may describe a
// planned state instead of A's present one.
FireRefusal CombatMath::FireTestFromPos(Entity& a, const float point[3], int f, int32_t actionPoints, int32_t energy,
                                        Entity& t, uint8_t arcMask) const {
  const PlayerRecord* owner = GetGameState().Player(a.Owner());
  const uint32_t team = owner ? static_cast<uint32_t>(owner->teamMask) : 0u;
  if (!t.state->VisibleToTeam(team)) return FireRefusal::kUnseen;
  if (!CanDamage(a, t)) return FireRefusal::kNoDamage;
  float d = t.FootprintDistance(point, true);
  // A negative distance counts as 1 here but as 0 in CanFireAtPlaced, so with a minimum range of 1
  // this test accepts what the other refuses.
  if (d < 0.0f) d = 1.0f;
  if (!InRange(a, d)) return FireRefusal::kOutOfRange;
  const float aim[3] = {PositionX(t), static_cast<float>(t.state->position[1] + FootprintHeight(t)), PositionZ(t)};
  const int dir = DirectionToFlat(point, aim);
  // The direction is mirrored into a table column, 2 becoming 6, and f has to be a row counted the
  // same way, as CanFireAtPlaced derives it from the facing. The call also takes the turn cost off
  // both supplies, so it must precede the next two checks.
  if (!ArcAllows(a, t, f, (8 - dir) % 8, arcMask, actionPoints, energy)) return FireRefusal::kOutOfArc;
  if (actionPoints < a.state->actionPointsPerAttack) return FireRefusal::kNoPoints;
  if (energy < a.state->energyPerAttack) return FireRefusal::kNoEnergy;
  // Indirect fire needs no free line, so the terrain test is skipped; range, arc and cost have
  // already been checked.
  if (a.unitTemplate && (a.unitTemplate->flags & kTemplateIndirectFire) != 0) return FireRefusal::kAllowed;
  return Entity::HasLineOfFire(point, aim, &a, &t) ? FireRefusal::kAllowed : FireRefusal::kBlocked;
}

namespace {

// CanFireAt and CanFireFromTo: A from where it stands at T placed at p.
bool CanFireAtPlaced(Entity& a, Entity& t, const float p[3], int ft, int32_t arcMask, const TAIUnitList* units,
                     bool payAttack) {
  const float from[3] = {PositionX(a), static_cast<float>(a.state->position[1]), PositionZ(a)};
  float d = t.FootprintDistanceAt(p, ft, from, true);
  if (d < 0.0f) d = 0.0f;
  if (!InRange(a, d)) return false;
  // -1 stands for the unit's own arc mask; other values are cut to their low 8 bits and used
  // instead.
  const uint8_t mask = arcMask == -1 ? a.state->arcWord : static_cast<uint8_t>(arcMask);
  const int dir = CombatMath::DirectionToFlat(from, p);
  // Local copies, because ArcAllows subtracts the turn cost from them and a mere test must leave
  // the unit's supplies as they are.
  int32_t actionPoints = a.state->actionPoints;
  int32_t energy = a.state->energy;
  if (!ArcAllows(a, t, (8 - a.state->facing) % 8, (8 - dir) % 8, mask, actionPoints, energy)) return false;
  // Without payAttack the arc still has to allow the shot, but the turn cost just subtracted has
  // no effect on the answer.
  if (payAttack && (actionPoints < a.state->actionPointsPerAttack || energy < a.state->energyPerAttack)) return false;
  if (a.unitTemplate && (a.unitTemplate->flags & kTemplateIndirectFire) != 0) return true;
  // The line starts at the top of A's footprint and ends at p as given, with no height added for
  // the target.
  const float raised[3] = {from[0], from[1] + static_cast<float>(FootprintHeight(a)), from[2]};
  return Entity::HasLineOfFireIgnoring(raised, p, &a, &t, units);
}

}  // namespace

bool CombatMath::CanFireAt(Entity& a, Entity& t, const float p[3], int ft, int32_t arcMask,
                           const TAIUnitList* units) const {
  return CanFireAtPlaced(a, t, p, ft, arcMask, units, true);
}

// Differs from CanFireAt just in not asking whether A can afford the turn and the shot.
bool CombatMath::CanFireFromTo(Entity& a, Entity& t, const float p[3], int ft, int32_t arcMask,
                               const TAIUnitList* units) const {
  return CanFireAtPlaced(a, t, p, ft, arcMask, units, false);
}

// ---------------------------------------------------------------- hit weights

uint16_t CombatMath::HitWeight(int32_t x) {
  // An S-shaped curve: x = 0 gives 32, 10 gives 60 and 30 gives 105, levelling off at 120. From
  // about -24 down the floor of 4 holds, so the weight is never 0 and callers may divide by it.
  const double w = 120.0 / (1.0 + std::exp(1.0 - static_cast<double>(x) / 10.0));
  return static_cast<uint16_t>(std::max(w, 4.0));
}

int CombatMath::ShotDamage(Entity& a, Entity& u, const float point[3], int kind) const {
  // The added 1 keeps r above 0 and makes the effect fade out one unit beyond the blast radius.
  // With radius 3 and distance 1, f is (4 - 1) / 4 = 0.75, so a weight of 60 becomes 45.
  const float r = static_cast<float>(BlastRadius(a, kind) + 1);
  const float f = std::max(0.0f, (r - u.FootprintDistance(point, true)) / r);
  // Outside the blast the weight does not matter (and its damage is not worked out).
  if (f == 0.0f) return 0;
  // Each level of advantage is worth 3 points on the HitWeight curve: level 4 against level 2 adds
  // 6.
  const int x = (a.state->level - u.state->level) * 3 + DamageWithDifficulty(a, u, point, kind);
  return static_cast<int>(static_cast<float>(HitWeight(x)) * f);
}

int CombatMath::ExplosionDamage(Entity& e, Entity& u, const float point[3]) const {
  const int x = ExplosionDamageAgainst(e, u, point) + u.state->level - e.state->level;
  const float r = static_cast<float>(e.state->explosionRange + 1);
  const float at[3] = {PositionX(u), static_cast<float>(u.state->position[1]), PositionZ(u)};
  // Linear fade like that of ShotDamage, but measured from the entity's position and not from its
  // footprint. An explosion range of 4 and a distance of 2 give (5 - 2) / 5 = 0.6.
  const float f = std::max(0.0f, (r - Distance3(at, point)) / r);
  return static_cast<int>(static_cast<float>(HitWeight(x)) * f);
}

uint16_t CombatMath::GroupHitWeight(Entity& a, Entity& t, const float point[3], int f,
                                    const TAIUnitList& units) const {
  if (a.GetAttackStrength(t.UnitTypeOf(), t.unitTemplate) == 0) return 0;
  int32_t weight = HitWeight(DamageAtFacing(a, t, point, f));
  for (uint16_t i = 0; i < units.count(); ++i) {
    Entity* u = units.get(i);
    // The main target is already in the weight. Of the others, just those short of the action
    // points for an attack add their blast damage.
    if (u == nullptr || u == &t || u->state->actionPoints >= u->state->actionPointsPerAttack) continue;
    weight += ShotDamage(a, *u, point, t.UnitTypeOf());
  }
  // The sum is kept in 32 bits and limited here, so a crowd of units cannot wrap the 16-bit result
  // round to a small number.
  return static_cast<uint16_t>(std::clamp<int32_t>(weight, 0, 0xFFFF));
}

// Here the list holds the possible attackers of T. The choice is recorded by raising the chosen
// unit's plannedShots, so repeated calls spread the shots and a successful call is not free of
// side effects.
bool CombatMath::EvaluateTargets(Entity& self, float threshold, Entity& t, const TAIUnitList& units) const {
  Entity* chosen = nullptr;
  float best = threshold;
  for (uint16_t i = 0; i < units.count(); ++i) {
    Entity* u = units.get(i);
    if (u == nullptr || u == &self) continue;
    UnitCombatFields* fields = u->GetUnitCombatFields();
    if (fields == nullptr || fields->modeWord == 2 || !CanPayAttack(*u)) continue;
    // Skips a unit whose affordable shots have been planned already. The count is cut to 8 bits
    // for this comparison.
    if (static_cast<uint8_t>(ShotCount(*u)) == fields->plannedShots) continue;
    const float ratio = static_cast<float>(HitWeight(BasicDamage(*u, t))) / static_cast<float>(t.state->health);
    // A ratio of 1 or more means the weight covers the target's whole health, and the smallest
    // such ratio wastes least. At health 50, weights 60 and 90 give 1.2 and 1.8, so the first is
    // taken if the threshold lies above 1.2.
    if (ratio >= 1.0f && ratio < best) {
      best = ratio;
      chosen = u;
    }
  }
  if (chosen == nullptr) return false;
  ++chosen->GetUnitCombatFields()->plannedShots;
  return true;
}

bool CombatMath::FindBestTarget(Entity& a, uint16_t threshold, uint16_t start, const TAIUnitList& units,
                                uint16_t& outIndex, uint16_t& outWeight) const {
  int32_t best = threshold;
  bool found = false;
  for (uint16_t i = start; i < units.count(); ++i) {
    Entity* u = units.get(i);
    if (u == nullptr || u->Category() == kCategoryBuilding) continue;
    const uint16_t weight = HitWeight(BasicDamage(a, *u));
    // Weight beyond the remaining health is worth nothing: 60 against health 20 counts as 20 and
    // loses to 40 against health 100. The uncapped weight is what goes out.
    const int32_t g = std::min<int32_t>(weight, u->state->health);
    if (g > best) {
      best = g;
      outIndex = i;
      outWeight = weight;
      found = true;
    }
  }
  // When nothing beats the threshold, outIndex and outWeight keep what the caller had in them.
  return found;
}

bool CombatMath::IsOutgunned(Entity& a, const TAIUnitList& units, const int32_t* values, uint16_t start,
                             int32_t v) const {
  // With v = 20 a weight must exceed 60. HitWeight ends at 120, so from v = 40 the limit is out of
  // reach, until 3v no longer fits in 16 bits.
  const uint16_t limit = static_cast<uint16_t>(3 * v);
  for (uint16_t i = start; i < units.count(); ++i) {
    // The values run parallel to the units and a negative one excludes its unit; without the array
    // the answer is false.
    if (values == nullptr || values[i] < 0) continue;
    Entity* u = units.get(i);
    // The weight is that of A hitting the listed unit, not the other way round.
    if (u != nullptr && HitWeight(BasicDamage(a, *u)) > limit) return true;
  }
  return false;
}

bool CombatMath::IsInDanger(Entity& self, const TAIUnitList& units) const {
  for (uint16_t i = 0; i < units.count(); ++i) {
    Entity* u = units.get(i);
    if (u == nullptr || u->state->energy < u->state->energyPerAttack) continue;
    const float weight = static_cast<float>(HitWeight(BasicDamage(*u, self)));
    // True when fewer than seven hits of this weight would use up the health: 100 against 15 is
    // 6.67. As the weight is at least 4, health below 28 is in danger from any listed unit with
    // energy for an attack.
    if (static_cast<float>(self.state->health) / weight < 7.0f) return true;
  }
  return false;
}

// ---------------------------------------------------------------- attack records

Bullet* CombatMath::ResolveAttackRecord(std::unique_ptr<AttackRecord> record) const {
  // The record is owned here: it is destroyed on the paths that return null and handed on with the
  // shot otherwise.
  if (record == nullptr) return nullptr;
  for (;;) {
    // Looked up by id on each pass, since the target may have been removed since the record was
    // made.
    Entity* target = GetEntityTable().FindEntity(record->target);
    if (target == nullptr) {
      LogTai("\n The original target of the fire no longer exists");
      return nullptr;
    }
    TAIUnitList& attackers = *record->attackers;
    LogTai("\n Number of opposing shooting units : %d", attackers.count());
    if (attackers.count() == 0) {
      LogTai("\n End of fire, target %s has unit_is_active 0 again ", target->TemplateName());
      // The end of the whole exchange: with no attackers left the target is released from its busy
      // state.
      target->state->flags &= ~static_cast<uint32_t>(kStateBusy);
      return nullptr;
    }
    Entity* attacker = attackers.get(0);
    if (attacker == nullptr) {
      LogTai("\n The attacker does not exist, removing it from the list");
      // Empty entries are dropped one by one from the head; each pass shortens the list, so the
      // loop ends at a live attacker or an empty list.
      attackers.remove_at(0);
      continue;
    }
    const int32_t shots = attacker->GetShotsAvailable();
    LogTai("\n Attacker %s has %d attacks ", attacker->TemplateName(), shots);
    if (shots < 2) {
      LogTai("\n The attacker's last attack, removing it");
      // Removed before the shot is fired, because the record is moved away below. An attacker with
      // two or more shots stays at the head and fires again when the record next comes through
      // here.
      attackers.remove_at(0);
    }
    return Server().AttackUnit(attacker, target, std::move(record));
  }
}

// ---------------------------------------------------------------- placement

int32_t CombatMath::IsleNumberUnder(const Entity* e) {
  Grid* grid = RunningWorldGrid();
  if (e == nullptr || grid == nullptr) return 99;
  uint32_t gx = 0;
  uint32_t gy = 0;
  Grid::world_to_grid(e->state->floatPosition[0], e->state->floatPosition[2], gx, gy);
  const GridCluster* cluster = grid->get_cluster(gx, gy);
  return cluster ? cluster->owner : 99;
}

// Puts the larger value first, 5 before 3 giving -1. Comparing instead of subtracting avoids
// overflow with values far apart.
int CombatMath::CompareInts(int32_t a, int32_t b) {
  if (a == b) return 0;
  return b < a ? -1 : 1;
}

int32_t CombatMath::PlacementStepForTemplate(const UnitTemplate& t) { return MoveGridPitchOfKind(t.movementKind); }

void CombatMath::ComputeExitsForTemplate(int32_t x, int32_t z, const UnitTemplate& t, float referenceHeight) const {
  ExitGrid& grid = GetExitGrid();
  // Begins with every exit open in every cell and leaves the other bits alone. The grid is shared,
  // so a later call replaces this result.
  for (uint32_t& cell : grid.cells) cell |= ExitGrid::kExitBits;
  UnitFramework().ComputeExits(x, z, t, referenceHeight, grid);
  const int kind = MovementCostKindOf(t.movementKind);
  for (uint32_t& cell : grid.cells) {
    // Closes the exits of cells this kind of movement cannot use, after ComputeExits has run, so
    // the search sees them as having no way out.
    if (ExitGrid::Blocks(kind, cell)) cell &= ~ExitGrid::kExitBits;
  }
}

bool CombatMath::FindPlacementNear(float point[3], float referenceHeight, const UnitTemplate& t, float outPoint[3],
                                   int32_t& outDirection, uint32_t& outExits) const {
  const int32_t s = PlacementStepForTemplate(t);
  // Snaps toward zero to the placement step: with a step of 4, 10.7 becomes 8 and -10.7 becomes
  // -8. The caller's point is changed too, even if no place is found.
  const int32_t x = s * static_cast<int32_t>(point[0] / static_cast<float>(s));
  const int32_t z = s * static_cast<int32_t>(point[2] / static_cast<float>(s));
  point[0] = static_cast<float>(x);
  point[2] = static_cast<float>(z);
  // This type needs no exits and is placed at the snapped point without a search.
  if (t.typeCode == kTypeCreator) {
    std::copy(point, point + 3, outPoint);
    outDirection = 0;
    outExits = 0;
    return true;
  }
  ComputeExitsForTemplate(x, z, t, referenceHeight);
  const ExitGrid& grid = GetExitGrid();
  auto take = [&](int k, int m, bool centre) {
    // Must be called just for a cell with at least one exit; the loop that looks for the lowest
    // set bit would not end properly on 0.
    const uint32_t exits = grid.exits(k, m);
    int lowest = 0;
    while ((exits & (1u << lowest)) == 0) ++lowest;
    outPoint[0] = static_cast<float>(x + (k - ExitGrid::kCentre) * s);
    outPoint[1] = point[1];
    outPoint[2] = static_cast<float>(z + (m - ExitGrid::kCentre) * s);
    // Bit numbers run opposite to facings: lowest bit 2 becomes direction 6, and bit 0 stays 0
    // through the modulo.
    outDirection = (8 - lowest) % 8;
    outExits = exits;
    LogTai("\n x : %d y : %d dirs : %d , steep : %d", k, m, static_cast<int>(exits),
           static_cast<int>(grid.slopeClass(k, m)));
    if (centre) {
      LogTai("\n choosed direction = %d", outDirection);
    } else {
      LogTai("\n choosed direction : %d", outDirection);
    }
    return true;
  };
  constexpr int c = ExitGrid::kCentre;
  // The requested spot wins whenever it has an exit; the rings then go outward, so a nearer ring
  // beats a farther one.
  if (grid.exits(c, c) != 0) return take(c, c, true);
  // Ring r is searched column by column, each column top to bottom; only its border cells are
  // visited (the outer columns whole, the inner ones at their two ends), in that same order. A
  // crowd that fills the spot's surroundings used to walk every cell inside each ring as well,
  // which made a full search of the grid cubic in its radius.
  for (int r = 1; r <= c; ++r) {
    for (int k = c - r; k <= c + r; ++k) {
      const bool outer = k == c - r || k == c + r;
      // In an inner column a step of 2r jumps from the top border cell to the bottom one. Ring 1
      // visits 3 + 2 + 3 = 8 cells.
      const int step = outer ? 1 : 2 * r;
      for (int m = c - r; m <= c + r; m += step) {
        if (grid.exits(k, m) != 0) return take(k, m, false);
      }
    }
  }
  return false;
}

}  // namespace kvz
