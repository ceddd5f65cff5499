// Who knows of whom, at the root of every entity: sight within range, cone and a clear line,
// radar contacts and jammers, hearing by noise, and the single tests the movement kinds and the
// computer players ask with.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "entities/combat_math.h"
#include "entities/boxed_enemies.h"
#include "entities/engage_watch.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_rules.h"
#include "entities/tai_unit_list.h"
#include "entities/unit_template.h"
#include "game/alliance_players.h"
#include "game/player_visibility.h"

namespace kvz {
namespace {

// A factor no distance survives: the target is never seen.
constexpr float kNeverSeen = 3.4028235e38f;
// No detection factor is below this (GetDetectionFactor gives 1, 3, 40 or kNeverSeen): the
// box bounds test with it before they ask for an enemy's factor.
constexpr float kLeastDetectionFactor = 1.0f;

uint32_t Bit(int32_t player) { return player >= 0 && player < 32 ? 1u << player : 0u; }

// Entity::TypeCode read in place: the detection factor asks it of both sides of every pair.
int32_t TypeCodeOf(const Entity* e) { return e->unitTemplate ? e->unitTemplate->typeCode : 0; }

bool IsWaterMovement(const Entity* e) {
  const int32_t kind = e->unitTemplate ? e->unitTemplate->movementKind : -1;
  return kind == 5 || kind == 6;
}

bool RadarVisible(const Entity* e) {
  return e->unitTemplate != nullptr && (e->unitTemplate->flags & kTemplateRadarVisible) != 0;
}

// The point at footprint offset (u, v) of a target placed at p with facing f, at a height.
void OffsetPoint(const float p[3], int facing, float u, float v, float height, float out[3]) {
  float s = 0.0f, c = 0.0f;
  FacingSinCos(facing, s, c);
  out[0] = p[0] + u * c + v * s;
  out[2] = p[2] + v * c - u * s;
  out[1] = height;
}

// A point beside p at offset u across the width, on the ground there raised by `lift`.
void SidePoint(const float p[3], int facing, float u, float lift, float out[3]) {
  OffsetPoint(p, facing, u, 0.0f, 0.0f, out);
  out[1] = GroundHeightAt(out[0], out[2]) + lift;
}

// A footprint corner of a target at p with facing f, on the ground there raised by `lift`.
void CornerPoint(const float p[3], int facing, float u, float v, float lift, float out[3]) {
  OffsetPoint(p, facing, u, v, 0.0f, out);
  out[1] = GroundHeightAt(out[0], out[2]) + lift;
}

float SignedSquare(float v) { return v < 0.0f ? -v * v : v * v; }

// The sight measure of a point: the (floored) squared distance scaled by the detection factor,
// less the aim height correction.
float SightMeasure(const float eye[3], const float point[3], float factor) {
  return SightDistanceSquared(eye, point) * factor - SignedSquare(CombatMath::GetAimHeightOffset());
}

float RangeSquared(int32_t range) { return static_cast<float>(range) * static_cast<float>(range); }

// The observer looks at the target's position within its cone.
bool InCone(const Entity* observer, const float eye[3], const Entity* target, int facing) {
  return CombatMath::FacingCosineToPoint(eye, *target, facing) >= observer->GetViewCosine();
}

// The sight test shared by the tests that run over a list of points: the first point within
// range (when a range applies), in the cone and with a clear line from the eye makes it.
struct SightPoints {
  float points[5][3];
  int count = 0;
  void Add(const float p[3]) {
    points[count][0] = p[0];
    points[count][1] = p[1];
    points[count][2] = p[2];
    ++count;
  }
};

bool AnyPointSeen(Entity* observer, Entity* target, const float eye[3], int facing, const SightPoints& points,
                  bool withRange) {
  const float reach = RangeSquared(observer->state->sightRange);
  const float factor = withRange ? observer->GetDetectionFactor(observer, target) : 1.0f;
  for (int i = 0; i < points.count; ++i) {
    const float* point = points.points[i];
    if (withRange && SightMeasure(eye, point, factor) > reach) continue;
    if (!InCone(observer, eye, target, facing)) continue;
    if (observer->HasLineOfFire(eye, point, observer, target)) return true;
  }
  return false;
}

// Two side points around p at +- half width on the ground raised by `lift`, then the centre
// raised by `centreLift`.
SightPoints SidesThenCentre(const Entity* target, const float p[3], int facing, float lift, float centreLift) {
  SightPoints points;
  const float a = static_cast<float>(HalfWidth(target));
  float side[3];
  SidePoint(p, facing, a, lift, side);
  points.Add(side);
  SidePoint(p, facing, -a, lift, side);
  points.Add(side);
  const float centre[3] = {p[0], p[1] + centreLift, p[2]};
  points.Add(centre);
  return points;
}

// The four footprint corners on the ground raised by `lift`.
void AddCorners(SightPoints& points, const Entity* target, const float p[3], int facing, float lift) {
  const float hw = static_cast<float>(HalfWidth(target)), hd = static_cast<float>(HalfDepth(target));
  const float u[4] = {-hw, hw, hw, -hw}, v[4] = {hd, hd, -hd, -hd};
  for (int i = 0; i < 4; ++i) {
    float corner[3];
    CornerPoint(p, facing, u[i], v[i], lift, corner);
    points.Add(corner);
  }
}

// Whether both side points at half width `a` around `centre` are surely beyond the sight reach
// of an eye: they lie within a of the centre across the ground (the 1 covers the rounding of
// their placement), so the nearest either could be is measured before their ground heights are
// looked up.
bool SidesBeyondReach(const float eye[3], const float centre[3], float a, float factor, float reach) {
  const float dx = eye[0] - centre[0], dz = eye[2] - centre[2];
  const float flat = std::sqrt(dx * dx + dz * dz) - a - 1.0f;
  return flat > 0.0f && flat * flat * factor - SignedSquare(CombatMath::GetAimHeightOffset()) > reach;
}

// Whether every point TestSightFrom tries for a target placed at `point` (its middle raised by
// half its height, and its sides half a width across) is surely beyond the observer's reach.
bool SurelyBeyondReach(const float eye[3], const float point[3], const float middle[3], float halfWidth, float factor,
                       float reach) {
  return SightMeasure(eye, middle, factor) > reach && SidesBeyondReach(eye, point, halfWidth, factor, reach);
}

// The hearing threshold of an observer for a noise kind.
float HearingThreshold(const Entity* observer, int noiseKind) {
  const float hearing = static_cast<float>(observer->unitTemplate ? observer->unitTemplate->hearing : 0);
  const float noise = static_cast<float>(NoiseOf(observer, noiseKind));
  return hearing * hearing + noise * noise;
}

// NoiseStill^2 + Hearing^2 of an observer, against which a target's noise is heard.
float StillHearing(const Entity* observer) { return HearingThreshold(observer, 1); }

// Known to the observer's owner alone: seen, heard, or on radar and not jammed.
bool KnownToPlayer(const Entity* target, int32_t player) {
  const uint32_t bit = Bit(player);
  const EntityState& s = *target->state;
  return (s.seenMask & bit) != 0 || (s.heardMask & bit) != 0 || ((s.radarMask & bit) != 0 && (s.jammedMask & bit) == 0);
}

// KnownToPlayer of one target for the owners of the entities of a walk, asked once for each run
// of entities of one owner (the enemies' lists give them player by player).
class OwnerKnows {
 public:
  explicit OwnerKnows(const Entity& target) : target_(target) {}
  bool operator()(int32_t owner) {
    if (!asked_ || owner != owner_) {
      asked_ = true;
      owner_ = owner;
      known_ = KnownToPlayer(&target_, owner);
    }
    return known_;
  }

 private:
  const Entity& target_;
  bool asked_ = false;
  int32_t owner_ = 0;
  bool known_ = false;
};

// Calls fn(e) for every entity of the player's enemies, player by player in list order.
template <typename Fn>
void ForEachEnemyOf(int32_t player, Fn&& fn) {
  for (int32_t enemy : EnemiesOf(player)) ForEachEntityOf(enemy, fn);
}

// The scan of ScanSightFrom and ScanSightFullFrom over the enemies `forEachEnemy(fn)` visits.
template <typename ForEachEnemy>
bool ScanOver(Entity* observer, const float eye[3], int facing, int noiseKind, bool skipKnown,
              ForEachEnemy&& forEachEnemy) {
  EntityState& o = *observer->state;
  o.seen->clear();
  o.heard->clear();
  if (o.presence == 0 && o.GridMode() != 2) return false;
  const float sight = RangeSquared(o.sightRange);
  const float radar = observer->IsRadarJammer() ? 0.0f : RangeSquared(o.radarRange);
  const float threshold = HearingThreshold(observer, noiseKind);
  const uint32_t team = TeamMaskOf(o.owner);
  // Across the ground beyond this squared distance, the three-dimensional distance to an
  // enemy's eye (never less) surely fails the radar test and puts its centre out of sight with
  // the least factor (a margin covers the rounding).
  const float farCentre =
      std::max({radar, 1.0f, sight + SignedSquare(CombatMath::GetAimHeightOffset())}) * 1.001f + 1.0f;
  bool added = false;
  {
    forEachEnemy([&](Entity* n) {
      if (skipKnown && n->state->VisibleToTeam(team)) return;
      float centre[3];
      PositionOf(n, centre);
      // Most enemies are far away: when even the least factor puts the centre and both sides out
      // of sight, every factor does (the measures only grow with it), and then nothing below
      // adds the enemy (the heard list asks for the centre in sight too).
      const float a = static_cast<float>(HalfWidth(n));
      const float dx = eye[0] - centre[0], dz = eye[2] - centre[2];
      if (dx * dx + dz * dz > farCentre && SidesBeyondReach(eye, centre, a, kLeastDetectionFactor, sight)) return;
      EyeOf(n, centre);
      const float d2 = DistanceSquared3(eye, centre);
      if (d2 < radar && RadarVisible(n)) {
        o.seen->add_with_value(n, kDetectedByRadar);
        added = true;
      }
      if (SightMeasure(eye, centre, kLeastDetectionFactor) > sight &&
          SidesBeyondReach(eye, centre, a, kLeastDetectionFactor, sight)) {
        return;
      }
      const float factor = observer->GetDetectionFactor(observer, n);
      const float measure = SightMeasure(eye, centre, factor);
      const float noise = static_cast<float>(NoiseOf(n, 1));
      bool testCentre = true;
      if (threshold < noise * noise - d2) {
        if (measure <= sight) {
          o.heard->add_with_value(n, kDetectedBySight);
          added = true;
        } else {
          testCentre = false;
        }
      }
      if (testCentre && measure <= sight && InCone(observer, eye, n, facing) &&
          observer->HasLineOfFire(centre, eye, observer, n)) {
        o.seen->add_with_value(n, kDetectedBySight);
        added = true;
        return;
      }
      // The sides lie within half a width of the centre: when even the nearest possible side
      // point is out of range, neither can be seen.
      if (SidesBeyondReach(eye, centre, a, factor, sight)) return;
      const float lift = static_cast<float>(FootprintHeight(n));
      for (float u : {a, -a}) {
        float side[3];
        SidePoint(centre, n->state->facing, u, lift, side);
        if (SightMeasure(eye, side, factor) > sight) continue;
        if (CombatMath::FacingCosineBetweenPoints(eye, side, facing) < observer->GetViewCosine()) continue;
        if (!observer->HasLineOfFire(side, eye, observer, n)) continue;
        o.seen->add_with_value(n, kDetectedBySight);
        added = true;
        return;
      }
    });
  }
  return added;
}

bool Scan(Entity* observer, const float eye[3], int facing, int noiseKind, bool skipKnown) {
  return ScanOver(observer, eye, facing, noiseKind, skipKnown,
                  [observer](auto&& fn) { ForEachEnemyOf(observer->state->owner, fn); });
}

// The nearest any place of a box lies to a position across the ground, and its square: every
// distance the tests measure from the position (or an eye above it) to a place of the box, in
// three dimensions, is at least that. Worked out in double precision and kept a margin short, so
// that no rounding of the tests' float arithmetic can answer otherwise than the bounds below.
struct BoxDistance {
  double m2;
  double m;
};

// The squared distance across the ground from a position to the nearest place of a box, exact
// but for the rounding of double precision.
inline double BoxDistanceSquared(const float box[4], const float position[3]) {
  const double x = position[0], z = position[2];
  const double dx = x < box[0] ? box[0] - x : x > box[2] ? x - box[2] : 0.0;
  const double dz = z < box[1] ? box[1] - z : z > box[3] ? z - box[3] : 0.0;
  return dx * dx + dz * dz;
}

inline BoxDistance NearestInBox(const float box[4], const float position[3]) {
  const double m2 = BoxDistanceSquared(box, position);
  return {m2 * (1.0 - 1e-4), std::sqrt(m2) * (1.0 - 1e-4)};
}

// Whether a noise, heard where stillHearing < noise^2 - d^2 (CanDetectAt), is heard nowhere.
bool SurelyUnheard(const BoxDistance& d, float noise, float stillHearing) {
  const double noise2 = static_cast<double>(noise) * noise;
  const double heardWithin = noise2 - stillHearing;
  return d.m2 > heardWithin + 1e-4 * (std::abs(noise2) + std::abs(static_cast<double>(stillHearing))) + 1.0;
}

// Whether a test d^2 < within fails everywhere.
bool SurelyBeyond(const BoxDistance& d, float within) {
  return within <= 0.0f || d.m2 > static_cast<double>(within) * (1.0 + 1e-4) + 1.0;
}

// Whether a target of half width `halfWidth` at any place is beyond the sight reach of an eye
// above the position as SurelyBeyondReach and SidesBeyondReach measure it: its middle and both
// sides.
bool SurelyOutOfSight(const BoxDistance& d, float halfWidth, float factor, float reach) {
  const double flat = d.m - halfWidth - 1.0 - 1e-3;
  if (d.m < 2.0 || flat <= 0.0) return false;
  const double offset = SignedSquare(CombatMath::GetAimHeightOffset());
  return flat * flat * factor - offset > static_cast<double>(reach) * (1.0 + 1e-4) + 1.0;
}

// SurelyOutOfSight with the observer's detection factor of the target: a test that fails with
// the least factor fails with any, so the factor is asked only of observers near enough to see
// with the least.
bool SurelyOutOfSightOf(const BoxDistance& d, float halfWidth, float reach, Entity* observer, Entity* target) {
  return SurelyOutOfSight(d, halfWidth, kLeastDetectionFactor, reach) ||
         SurelyOutOfSight(d, halfWidth, observer->GetDetectionFactor(observer, target), reach);
}

// Whether a shooter at the position is out of range (`rangeMax`) of a footprint whose points lie
// within `radius` of any place: the footprint distance is at least the distance less the radius.
bool SurelyOutOfRange(const BoxDistance& d, double radius, int32_t rangeMax) {
  return d.m - radius - 1.0 > static_cast<double>(rangeMax) * (1.0 + 1e-4) + 1.0;
}

// Squared box distances (as BoxDistanceSquared gives them) beyond which the tests above surely
// hold, so that a walk over the enemies of a large battle turns most of them down by one
// comparison before it reads their templates. Each keeps a margin beyond its test's own bound
// (the tests' margins and the rounding of their double precision arithmetic).

// Beyond it NearestInBox's m exceeds `m`.
double SquareBeyondDistance(double m) {
  const double r = (std::max(m, 0.0) * (1.0 + 1e-9) + 1e-3) / (1.0 - 1e-4);
  return r * r;
}

// Beyond it NearestInBox's m2 exceeds `m2`.
double SquareBeyondSquare(double m2) { return (std::max(m2, 0.0) * (1.0 + 1e-9) + 1e-3) / (1.0 - 1e-4); }

// SurelyUnheard for the noise, whatever the hearing threshold (it is never below 0).
double UnheardBeyond(float noise) {
  return SquareBeyondSquare(static_cast<double>(noise) * noise * (1.0 + 1e-4) + 1.0);
}

// SurelyOutOfSight with every detection factor (none is below the least).
double OutOfSightBeyond(float halfWidth, float reach) {
  const double r = static_cast<double>(reach) * (1.0 + 1e-4) + 1.0 + SignedSquare(CombatMath::GetAimHeightOffset());
  return SquareBeyondDistance(std::max(2.0, halfWidth + 1.0 + 1e-3 + std::sqrt(std::max(r, 0.0))));
}

// SurelyOutOfRange.
double OutOfRangeBeyond(double radius, int32_t rangeMax) {
  return SquareBeyondDistance(radius + 2.0 + static_cast<double>(rangeMax) * (1.0 + 1e-4));
}

// SurelyBeyond.
double BeyondWithin(float within) {
  return within <= 0.0f ? 0.0 : SquareBeyondSquare(static_cast<double>(within) * (1.0 + 1e-4) + 1.0);
}

// A bound worked out from a few facts of an enemy, kept for the facts last asked: the enemies of
// a walk share a few templates and ranges.
template <typename Facts>
class LastBound {
 public:
  template <typename Make>
  double operator()(const Facts& facts, Make&& make) {
    if (!made_ || !(facts == facts_)) {
      made_ = true;
      facts_ = facts;
      bound_ = make();
    }
    return bound_;
  }

 private:
  bool made_ = false;
  Facts facts_{};
  double bound_ = 0.0;
};

}  // namespace

float Entity::GetViewCosine() const { return IsInsideBunker(this) ? -1.0f : state->viewCosine; }

float Entity::GetDetectionFactor(Entity* observer, Entity* target) {
  if (observer == nullptr || target == nullptr) return 1.0f;
  const bool orcaObserver = TypeCodeOf(observer) == kTypeOrca;
  if (!orcaObserver) {
    const int32_t targetType = TypeCodeOf(target);
    if (targetType == kTypeMine) {
      const int32_t kind = observer->unitTemplate ? observer->unitTemplate->movementKind : -1;
      return kind == 1 ? 3.0f : kNeverSeen;
    }
    if (targetType == kTypeOrca && target->IsSubmerged()) return IsWaterMovement(observer) ? 3.0f : 40.0f;
    return 1.0f;
  }
  if (observer->IsSubmerged() && !IsWaterMovement(target)) return kNeverSeen;
  return 1.0f;
}

int Entity::CanDetectAt(Entity* observer, Entity* target, const float point[3], int noiseKind) {
  if (observer == nullptr || target == nullptr) return 0;
  if (KnownToPlayer(target, observer->state->owner)) return 1;
  float position[3];
  PositionOf(observer, position);
  const float noise = static_cast<float>(NoiseOf(target, noiseKind));
  return StillHearing(observer) < noise * noise - DistanceSquared3(position, point) ? 1 : 0;
}

int Entity::CanDetect(Entity* observer, Entity* target, int noiseKind) {
  if (target == nullptr) return 0;
  float point[3];
  PositionOf(target, point);
  return CanDetectAt(observer, target, point, noiseKind);
}

bool Entity::IsAttackAudibleToEnemy() {
  const PlayerSet enemies = EnemiesOf(state->owner);
  if (enemies.count == 0 || state->VisibleToTeam(TeamMaskOf(enemies.players[0]))) return false;
  const float attack = static_cast<float>(NoiseOf(this, 3));
  bool audible = false;
  for (int32_t enemy : enemies) {
    ForEachEntityOf(enemy, [&](Entity* n) {
      if (audible) return;
      float here[3], there[3];
      PositionOf(this, here);
      PositionOf(n, there);
      if (StillHearing(n) < attack * attack - DistanceSquared3(here, there)) audible = true;
    });
  }
  return audible;
}

bool Entity::TestSightFrom(Entity* observer, Entity* target, const float point[3], int targetFacing, bool withRadar) {
  if (observer == nullptr || target == nullptr) return false;
  float eye[3];
  EyeOf(observer, eye);
  const float h = static_cast<float>(FootprintHeight(target));
  const int32_t unitType = target->UnitTypeOf();
  const bool radarSees = withRadar && !target->IsRadarJammer() && unitType != kLightGroundUnit &&
                         unitType != kHeavyGroundUnit && RadarVisible(target);
  const float radar = radarSees ? RangeSquared(observer->state->radarRange) : 0.0f;
  const float middle[3] = {point[0], point[1] + h / 2.0f, point[2]};
  if (DistanceSquared3(eye, middle) < radar) return true;
  // The computer player asks this for every enemy at every place it rates, and most enemies are
  // far away or look elsewhere: what fails for every point is answered before the side points'
  // ground heights are looked up. The cone test reads the target where it stands, so it fails
  // for all points or for none.
  const int facing = observer->state->facing;
  if (!InCone(observer, eye, target, facing)) return false;
  const float factor = observer->GetDetectionFactor(observer, target);
  const float reach = RangeSquared(observer->state->sightRange);
  if (SurelyBeyondReach(eye, point, middle, static_cast<float>(HalfWidth(target)), factor, reach)) return false;
  const SightPoints points = SidesThenCentre(target, point, targetFacing, h / 2.0f, h / 2.0f);
  return AnyPointSeen(observer, target, eye, facing, points, true);
}

bool EngageWatch::DeafAndBlindToBox(const float position[3], float stillHearing, Entity* observer, float reach) {
  // CanDetectAt's hearing, and TestSightFrom's reach test (SurelyBeyondReach).
  const BoxDistance d = NearestInBox(box_, position);
  return SurelyUnheard(d, noise_, stillHearing) && SurelyOutOfSightOf(d, halfWidth_, reach, observer, &unit_);
}

void EngageWatch::Gather() {
  gathered_ = true;
  height_ = static_cast<float>(FootprintHeight(&unit_));
  halfWidth_ = static_cast<float>(HalfWidth(&unit_));
  noise_ = static_cast<float>(NoiseOf(&unit_, 1));
  watchers_.reserve(256);
  OwnerKnows knows(unit_);
  // Beyond it an enemy with the sight range neither hears nor sees the unit anywhere in the box.
  const double unheard = UnheardBeyond(noise_);
  LastBound<uint16_t> deafAndBlind;
  for (int32_t enemy : EnemiesOf(unit_.state->owner)) {
    ForEachEntityOf(enemy, [&](Entity* e) {
      if (known_) return;
      // CanDetectAt's first answer, and TestSightFrom's cone, which looks at the unit where it
      // stands (without radar nothing else answers before it).
      const EntityState& o = *e->state;
      if (knows(o.owner)) {
        known_ = true;
        return;
      }
      if (boxed_) {
        const float at[3] = {static_cast<float>(o.position[0]), 0.0f, static_cast<float>(o.position[2])};
        const double beyond = deafAndBlind(o.sightRange, [&] {
          return std::max(unheard, OutOfSightBeyond(halfWidth_, RangeSquared(o.sightRange)));
        });
        if (BoxDistanceSquared(box_, at) > beyond) return;
      }
      float position[3];
      PositionOf(e, position);
      const float stillHearing = StillHearing(e);
      const float reach = RangeSquared(e->state->sightRange);
      // An enemy that could answer at no place of the box never makes AnyEngages answer yes.
      if (boxed_ && DeafAndBlindToBox(position, stillHearing, e, reach)) return;
      Watcher& w = watchers_.emplace_back();
      w.observer = e;
      w.position[0] = position[0];
      w.position[1] = position[1];
      w.position[2] = position[2];
      w.stillHearing = stillHearing;
      EyeOf(e, w.eye);
      w.inCone = InCone(e, w.eye, &unit_, e->state->facing);
      w.factor = w.inCone ? e->GetDetectionFactor(e, &unit_) : 0.0f;
      w.reach = reach;
    });
    if (known_) break;
  }
}

bool EngageWatch::AnyEngages(const float point[3], int facing) {
  if (boxed_ && !InBox(point)) return unit_.CanEngageAnyEnemy(point, facing);
  if (!gathered_) Gather();
  if (known_) return true;
  // CanDetectAt's hearing test, then TestSightFrom without radar: what its reach test turns
  // down is turned down here with the same arithmetic, the rest it answers itself.
  const float noise = noise_;
  const float middle[3] = {point[0], point[1] + height_ / 2.0f, point[2]};
  for (const Watcher& w : watchers_) {
    if (w.stillHearing < noise * noise - DistanceSquared3(w.position, point)) return true;
    if (!w.inCone) continue;
    if (SurelyBeyondReach(w.eye, point, middle, halfWidth_, w.factor, w.reach)) continue;
    if (unit_.TestSightFrom(w.observer, &unit_, point, facing, false)) return true;
  }
  return false;
}

namespace {
// The set whose unit's checks ask only its enemies.
thread_local BoxedEnemies* activeBox = nullptr;
}  // namespace

BoxedEnemies::BoxedEnemies(Entity& unit, float minX, float minZ, float maxX, float maxZ, int noiseKind)
    : unit_(unit), noiseKind_(noiseKind), box_{minX, minZ, maxX, maxZ}, previous_(activeBox) {
  const float* const box = box_;
  const EntityState& s = *unit.state;
  // The enemies' notice of the unit (CollectAttackersAt's CanDetectAt and TestSightFrom with
  // radar): its noise, half width and whether radar picks it up at all; their fire at it: the
  // farthest a point of its footprint (turned any way) lies from its place.
  const float noise = static_cast<float>(NoiseOf(&unit, noiseKind));
  const float halfWidth = static_cast<float>(HalfWidth(&unit));
  const int32_t unitType = unit.UnitTypeOf();
  const bool jammer = unit.IsRadarJammer();
  const bool radarSeen = !jammer && unitType != kLightGroundUnit && unitType != kHeavyGroundUnit && RadarVisible(&unit);
  const double radius = static_cast<double>(HalfWidth(&unit)) + HalfDepth(&unit) + 1.0;
  // The unit's own scan: its radar and sight ranges.
  const float radar = jammer ? 0.0f : RangeSquared(s.radarRange);
  const float sight = RangeSquared(s.sightRange);
  OwnerKnows knows(unit);
  // Beyond it an enemy of the template and ranges takes part in no check anywhere in the box.
  const double unitBeyond = std::max(BeyondWithin(radar), UnheardBeyond(noise));
  struct Facts {
    const UnitTemplate* kind;
    int32_t rangeMax;
    uint16_t radarRange, sightRange;
    bool operator==(const Facts&) const = default;
  };
  LastBound<Facts> apart;
  ForEachEnemyOf(s.owner, [&](Entity* e) {
    const EntityState& o = *e->state;
    const float position[3] = {static_cast<float>(o.position[0]), static_cast<float>(o.position[1]),
                               static_cast<float>(o.position[2])};
    if (!knows(o.owner)) {
      const double beyond = apart(Facts{e->unitTemplate, o.rangeMax, o.radarRange, o.sightRange}, [&] {
        return std::max({unitBeyond, OutOfRangeBeyond(radius, o.rangeMax),
                         radarSeen ? BeyondWithin(RangeSquared(o.radarRange)) : 0.0,
                         OutOfSightBeyond(static_cast<float>(HalfWidth(e)), sight),
                         OutOfSightBeyond(halfWidth, RangeSquared(o.sightRange))});
      });
      if (BoxDistanceSquared(box, position) > beyond) return;
    }
    const BoxDistance d = NearestInBox(box, position);
    const bool kept =
        knows(o.owner) || !SurelyOutOfRange(d, radius, o.rangeMax) || !SurelyBeyond(d, radar) ||
        (radarSeen && !SurelyBeyond(d, RangeSquared(o.radarRange))) || !SurelyUnheard(d, noise, StillHearing(e)) ||
        !SurelyOutOfSightOf(d, static_cast<float>(HalfWidth(e)), sight, &unit, e) ||
        (!SurelyOutOfSightOf(d, halfWidth, RangeSquared(o.sightRange), e, &unit) && [&] {
          float eye[3];
          EyeOf(e, eye);
          return InCone(e, eye, &unit, o.facing);
        }());
    if (kept) enemies_.push_back(e);
  });
  activeBox = this;
}

BoxedEnemies::~BoxedEnemies() { activeBox = previous_; }

BoxedEnemies* BoxedEnemies::For(const Entity& unit, const float point[3], int noiseKind) {
  BoxedEnemies* box = activeBox;
  if (box == nullptr || &box->unit_ != &unit || box->noiseKind_ != noiseKind) return nullptr;
  const float* b = box->box_;
  return point[0] >= b[0] && point[0] <= b[2] && point[2] >= b[1] && point[2] <= b[3] ? box : nullptr;
}

bool BoxedEnemies::ScanSightFrom(const float eye[3], int facing) {
  return ScanOver(&unit_, eye, facing, noiseKind_, true, [this](auto&& fn) {
    for (Entity* e : enemies_) fn(e);
  });
}

namespace {
// The set whose observers' scans ask only its enemies.
thread_local ScanBox* activeScanBox = nullptr;
// The cells whose observers' scans ask only their cell's enemies.
thread_local ScanCells* activeScanCells = nullptr;
}  // namespace

ScanBox::ScanBox(int32_t player, const std::vector<Entity*>& observers)
    : ScanBox(player, observers.data(), observers.size()) {
  previous_ = activeScanBox;
  activeScanBox = this;
}

ScanBox::ScanBox(int32_t player, Entity* const* observers, size_t count) : player_(player) {
  box_[0] = box_[1] = std::numeric_limits<float>::max();
  box_[2] = box_[3] = std::numeric_limits<float>::lowest();
  for (size_t i = 0; i < count; ++i) {
    const Entity* o = observers[i];
    float position[3];
    PositionOf(o, position);
    box_[0] = std::min(box_[0], position[0]);
    box_[1] = std::min(box_[1], position[2]);
    box_[2] = std::max(box_[2], position[0]);
    box_[3] = std::max(box_[3], position[2]);
    sightRange_ = std::max(sightRange_, o->state->sightRange);
    radarRange_ = std::max(radarRange_, o->state->radarRange);
  }
  if (count == 0) return;
  // ScanOver lists an enemy by radar within the radar range of the eye, and by hearing or sight
  // only with its centre or a side within the sight reach.
  const float radar = RangeSquared(radarRange_), sight = RangeSquared(sightRange_);
  LastBound<const UnitTemplate*> apart;
  ForEachEnemyOf(player, [&](Entity* e) {
    const float position[3] = {static_cast<float>(e->state->position[0]), 0.0f,
                               static_cast<float>(e->state->position[2])};
    const double beyond = apart(e->unitTemplate, [&] {
      return std::max(RadarVisible(e) ? BeyondWithin(radar) : 0.0, OutOfSightBeyond(static_cast<float>(HalfWidth(e)), sight));
    });
    if (BoxDistanceSquared(box_, position) > beyond) return;
    const BoxDistance d = NearestInBox(box_, position);
    if ((RadarVisible(e) && !SurelyBeyond(d, radar)) ||
        !SurelyOutOfSight(d, static_cast<float>(HalfWidth(e)), kLeastDetectionFactor, sight)) {
      enemies_.push_back(e);
    }
  });
}

ScanBox::~ScanBox() {
  if (activeScanBox == this) activeScanBox = previous_;
}

bool ScanBox::Covers(const Entity& observer, const float eye[3]) const {
  const EntityState& o = *observer.state;
  if (o.owner != player_ || o.sightRange > sightRange_ || o.radarRange > radarRange_) return false;
  return eye[0] >= box_[0] && eye[0] <= box_[2] && eye[2] >= box_[1] && eye[2] <= box_[3];
}

ScanBox* ScanBox::For(const Entity& observer, const float eye[3]) {
  ScanBox* box = activeScanBox;
  if (box != nullptr && box->Covers(observer, eye)) return box;
  return ScanCells::For(observer, eye);
}

namespace {
// The cell of a place across the ground: its column and row of squares of the side, in one key.
uint64_t CellKey(const float place[3], float side) {
  const auto column = static_cast<int64_t>(std::floor(place[0] / side));
  const auto row = static_cast<int64_t>(std::floor(place[2] / side));
  return (static_cast<uint64_t>(column) << 32) ^ static_cast<uint32_t>(row);
}
}  // namespace

ScanCells::ScanCells(int32_t player, const std::vector<Entity*>& observers, float side)
    : player_(player), side_(side), previous_(activeScanCells), observers_(observers) {
  activeScanCells = this;
}

void ScanCells::Build() {
  built_ = true;
  // The observers sorted by their cells (in list order within one): each run of one cell is a box.
  std::vector<std::pair<uint64_t, Entity*>> placed;
  placed.reserve(observers_.size());
  for (Entity* o : observers_) {
    float position[3];
    PositionOf(o, position);
    placed.emplace_back(CellKey(position, side_), o);
  }
  std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Entity*> members;
  for (size_t i = 0; i < placed.size();) {
    members.clear();
    const uint64_t key = placed[i].first;
    for (; i < placed.size() && placed[i].first == key; ++i) members.push_back(placed[i].second);
    keys_.push_back(key);
    cells_.push_back(std::unique_ptr<ScanBox>(new ScanBox(player_, members.data(), members.size())));
  }
}

ScanCells::~ScanCells() { activeScanCells = previous_; }

ScanBox* ScanCells::For(const Entity& observer, const float eye[3]) {
  ScanCells* cells = activeScanCells;
  if (cells == nullptr || observer.state->owner != cells->player_) return nullptr;
  if (!cells->built_) cells->Build();
  const auto at = std::lower_bound(cells->keys_.begin(), cells->keys_.end(), CellKey(eye, cells->side_));
  if (at == cells->keys_.end() || *at != CellKey(eye, cells->side_)) return nullptr;
  ScanBox* box = cells->cells_[static_cast<size_t>(at - cells->keys_.begin())].get();
  return box->Covers(observer, eye) ? box : nullptr;
}

bool Entity::TestSightToUnit(Entity* observer, Entity* target, const float point[3], int targetFacing,
                             int observerFacing) {
  if (observer == nullptr || target == nullptr) return false;
  float eye[3];
  EyeOf(observer, eye);
  const float h = static_cast<float>(FootprintHeight(target));
  const SightPoints points = SidesThenCentre(target, point, targetFacing, h / 2.0f, h / 2.0f);
  return AnyPointSeen(observer, target, eye, observerFacing, points, true);
}

bool Entity::TestSightToTarget(Entity* observer, Entity* target) {
  if (target == nullptr) return false;
  float point[3];
  PositionOf(target, point);
  point[1] += static_cast<float>(FootprintHeight(target));
  return TestSightFrom(observer, target, point, target->state->facing, false);
}

bool Entity::TestSightToUnitAlt(Entity* observer, Entity* target, const float point[3], int targetFacing,
                                int observerFacing) {
  if (observer == nullptr || target == nullptr) return false;
  float eye[3];
  EyeOf(observer, eye);
  const float h = static_cast<float>(FootprintHeight(target));
  SightPoints points;
  AddCorners(points, target, point, targetFacing, h);
  const float top[3] = {point[0], point[1] + h, point[2]};
  points.Add(top);
  return AnyPointSeen(observer, target, eye, observerFacing, points, false);
}

bool Entity::TestSightToTargetAlt(Entity* observer, Entity* target, int observerFacing) {
  if (target == nullptr) return false;
  float point[3];
  PositionOf(target, point);
  point[1] += static_cast<float>(FootprintHeight(target));
  return TestSightToUnitAlt(observer, target, point, target->state->facing, observerFacing);
}

bool Entity::TestSightToFootprint(const float eye[3], int facing, Entity* target) {
  if (target == nullptr) return false;
  float position[3];
  PositionOf(target, position);
  const float h = static_cast<float>(FootprintHeight(target));
  const SightPoints points = SidesThenCentre(target, position, target->state->facing, h / 2.0f, h);
  return AnyPointSeen(this, target, eye, facing, points, true);
}

bool Entity::CanSeeTargetFrom(const float eye[3], int facing, Entity* target) {
  if (target == nullptr || !InCone(this, eye, target, facing)) return false;
  float position[3];
  PositionOf(target, position);
  const float h = static_cast<float>(FootprintHeight(target));
  SightPoints points;
  const float top[3] = {position[0], position[1] + h, position[2]};
  points.Add(top);
  AddCorners(points, target, position, target->state->facing, h);
  const float reach = RangeSquared(state->sightRange);
  const float offset = SignedSquare(CombatMath::GetAimHeightOffset());
  for (int i = 0; i < points.count; ++i) {
    const float* point = points.points[i];
    if (DistanceSquared3(eye, point) - offset > reach) continue;
    if (HasLineOfFire(eye, point, this, target)) return true;
  }
  return false;
}

bool Entity::CanSeeTarget(Entity* target) {
  if (target == nullptr) return false;
  float point[3];
  PositionOf(target, point);
  return TestSightFrom(this, target, point, target->state->facing, false);
}

bool Entity::UpdateSight() {
  float eye[3];
  EyeOf(this, eye);
  return ScanSightFrom(eye, state->facing, 1);
}

bool Entity::UpdateSightAlt() { return UpdateSight(); }

bool Entity::UpdateSightFull() {
  float eye[3];
  EyeOf(this, eye);
  return ScanSightFullFrom(eye, state->facing, 1);
}

bool Entity::ScanSightFrom(const float eye[3], int facing, int noiseKind) {
  if (BoxedEnemies* box = BoxedEnemies::For(*this, eye, noiseKind)) return box->ScanSightFrom(eye, facing);
  if (ScanBox* box = ScanBox::For(*this, eye)) {
    return ScanOver(this, eye, facing, noiseKind, true, [box](auto&& fn) {
      for (Entity* e : box->enemies()) fn(e);
    });
  }
  return Scan(this, eye, facing, noiseKind, true);
}

bool Entity::ScanSightFullFrom(const float eye[3], int facing, int noiseKind) {
  return Scan(this, eye, facing, noiseKind, false);
}

void Entity::CollectFriendsInRadar(const float point[3], int) {
  state->seen->clear();
  const float reach = RangeSquared(state->radarRange);
  auto collect = [&](Entity* e) {
    float position[3];
    PositionOf(e, position);
    if (DistanceSquared3(position, point) < reach) state->seen->add_with_value(e, kDetectedAsJammer);
  };
  ForEachEntityOf(state->owner, collect);
  for (int32_t ally : AlliesOf(state->owner)) ForEachEntityOf(ally, collect);
}

void Entity::UpdateFriendsInRadar() {
  float point[3];
  PositionOf(this, point);
  CollectFriendsInRadar(point, state->facing);
}

void Entity::UpdateDetectionAt(float x, float z, int facing) {
  const float point[3] = {x, GroundHeightAt(x, z), z};
  const uint32_t own = Bit(state->owner);
  state->seenMask = own;
  state->heardMask = own;
  state->radarMask = 0;
  state->jammedMask = 0;
  for (int32_t enemy : EnemiesOf(state->owner)) {
    ForEachEntityOf(enemy, [&](Entity* n) {
      DetectBySight(n, this, point, facing);
      DetectByHearing(n, this, point);
      DetectByRadar(n, this, point);
    });
  }
  auto jam = [&](Entity* j) { DetectJamming(j, this, point); };
  ForEachEntityOf(state->owner, jam);
  for (int32_t ally : AlliesOf(state->owner)) ForEachEntityOf(ally, jam);
}

void Entity::DetectBySight(Entity* observer, Entity* target, const float point[3], int targetFacing) {
  if (observer == nullptr || target == nullptr) return;
  const uint32_t bit = Bit(observer->state->owner);
  if ((target->state->seenMask & bit) != 0) return;
  float eye[3];
  EyeOf(observer, eye);
  const float h = static_cast<float>(FootprintHeight(target));
  const SightPoints points = SidesThenCentre(target, point, targetFacing, h, h);
  if (AnyPointSeen(observer, target, eye, observer->state->facing, points, true)) target->state->seenMask |= bit;
}

void Entity::DetectByHearing(Entity* observer, Entity* target, const float point[3]) {
  if (observer == nullptr || target == nullptr) return;
  if ((target->state->heardMask & TeamMaskOf(observer->state->owner)) != 0) return;
  float position[3];
  PositionOf(observer, position);
  const float noise = static_cast<float>(NoiseOf(target, 2));
  if (StillHearing(observer) < noise * noise - DistanceSquared3(position, point)) {
    target->state->heardMask |= Bit(observer->state->owner);
  }
}

void Entity::DetectByRadar(Entity* observer, Entity* target, const float point[3]) {
  if (observer == nullptr || target == nullptr) return;
  if ((target->state->radarMask & TeamMaskOf(observer->state->owner)) != 0) return;
  if (observer->IsRadarJammer() || !RadarVisible(target)) return;
  float eye[3];
  EyeOf(observer, eye);
  const float raised[3] = {point[0], point[1] + static_cast<float>(FootprintHeight(target)), point[2]};
  if (DistanceSquared3(eye, raised) < RangeSquared(observer->state->radarRange)) {
    target->state->radarMask |= Bit(observer->state->owner);
  }
}

// The jammed bits are those of the players whose radar is jammed: the jammer's enemies. The radar
// test of every reader asks the observer's own bit; a jammed bit of the jammer's own side (as the
// rule was first written) never met it, so jamming hid nothing from anybody.
void Entity::DetectJamming(Entity* jammer, Entity* target, const float point[3]) {
  if (jammer == nullptr || target == nullptr) return;
  const uint32_t jammedFor = EnemyMaskOf(jammer->state->owner);
  if ((target->state->jammedMask & jammedFor) == jammedFor || !jammer->IsRadarJammer()) return;
  float eye[3];
  EyeOf(jammer, eye);
  const float raised[3] = {point[0], point[1] + static_cast<float>(FootprintHeight(target)), point[2]};
  if (DistanceSquared3(eye, raised) < RangeSquared(jammer->state->radarRange)) {
    target->state->jammedMask |= jammedFor;
  }
}

}  // namespace kvz
