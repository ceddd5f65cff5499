// The arithmetic every attack uses: from which side a target is hit, the damage after armour and
// the difficulty rule, whether a unit can fire at a target from a spot and facing, the hit
// weights of the tactical routines and the projectiles, the bookkeeping of an attack carried out
// by several attackers in turn, the nearest facing, and where a unit leaving a building or being
// created is placed. One program-wide object without state of its own.
#pragma once

#include <cstdint>
#include <memory>

#include "entities/entity_id.h"
#include "game/move_buffers.h"

namespace kvz {

class Entity;
class Bullet;
class TAIUnitList;
class UnitTemplate;

// The index of the target's armour values.
enum AttackSide : int {
  kAttackFront = 0,
  kAttackSide = 1,
  kAttackBack = 2,
  kAttackTop = 3,
};

// The cosine of 45 degrees as the game's facings and side tests use it.
constexpr float kCos45 = 0.70710677f;

// The bookkeeping of one attack carried out by several attackers in turn: the attackers still to
// fire and the target. Owned by the shot that carries it, freed when it is resolved.
struct AttackRecord {
  AttackRecord();
  ~AttackRecord();
  AttackRecord(const AttackRecord&) = delete;
  AttackRecord& operator=(const AttackRecord&) = delete;

  std::unique_ptr<TAIUnitList> attackers;
  EntityID target = kNoEntity;
};

// The first test of CombatMath::FireTestFromPos that a shot fails, in the tests' order, or
// kAllowed: what the interface tells a player whose unit cannot fire at an enemy.
enum class FireRefusal : int {
  kAllowed = 0,
  kUnseen,       // the team knows nothing of the target
  kNoDamage,     // the weapons do nothing to its unit type
  kOutOfRange,   // nearer than RangeMin or farther than RangeMax
  kOutOfArc,     // the unit cannot turn towards it where it stands
  kNoPoints,     // too few action points for the turn and the shot
  kNoEnergy,     // too little energy for the turn and the shot
  kBlocked,      // terrain or another entity stands in the line of fire
  kNotATarget,   // an entity that is never fired at (a builder drone, an inactive entity)
  kLanded,       // an aircraft fires only in the air
};

// The text key of a refusal ("war_atk_..."), null for kAllowed.
const char* FireRefusalTextKey(FireRefusal refusal);

class CombatMath {
 public:
  // Firing-arc tables indexed [facing][direction]: the eighth-turns between the two, and the
  // arc bits a shot in that direction needs.
  static const uint16_t kTurnCost[8][8];
  static const uint8_t kArcMask[8][8];

  // ------------------------------------------------------------ sides and angles
  // 0 front from 0.70710677 up, 2 back at -0.70710677 and below, 1 side otherwise (also NaN).
  static int AttackSideFromCosine(float c);
  // The cosine between E's facing and the direction from E to O (integer positions).
  static float FacingCosine(const Entity& e, const Entity& o);
  // The cosine between a facing and the direction from a point (truncated) to E's position.
  static float FacingCosineToPoint(const float point[3], const Entity& e, int facing);
  // The cosine between a facing and the direction from p to q.
  static float FacingCosineBetweenPoints(const float p[3], const float q[3], int facing);
  int AttackSide(const Entity& a, const Entity& t) const;
  // A firing from the point: the side T shows the point, or A itself when the point lies on T's
  // position or on A's footprint.
  int AttackSideFrom(Entity& a, const float point[3], const Entity& t) const;
  int AttackSideFromPoint(const Entity& a, const float point[3], const Entity& t) const;
  // A against a target imagined at the point with facing f.
  int AttackSideAtFacing(const Entity& a, const float point[3], int f) const;
  // Heading angles atan2(dz, dx) in [0, 2 pi): between float points with double differences,
  // between the integer positions of two entities, and with the differences in single precision.
  static float AngleTo(const float p[3], const float q[3]);
  static float AngleBetweenEntities(const Entity& a, const Entity& b);
  static float AngleToFlat(const float p[3], const float q[3]);
  // The facing whose angle i x pi/4 is nearest (the lower on a tie; 0 when 2 pi is nearer).
  static int NearestDirection(float angle);
  // NearestDirection of the heading of (dx, dz), exactly as of its angle, mostly without
  // working the angle out: NearestDirectionOf(q - p) over doubles is NearestDirection(AngleTo(p,
  // q)), DirectionToFlat is NearestDirection(AngleToFlat).
  static int NearestDirectionOf(double dx, double dz);
  static int DirectionTo(const float p[3], const float q[3]);
  static int DirectionToFlat(const float p[3], const float q[3]);

  // ------------------------------------------------------------ damage
  // A's attack of a kind against T on a side, minus the side's armour share of T's base armour
  // (an aircraft against a non-aircraft, or an indirect-fire weapon, hits the top; the air attack
  // on an aircraft that is not in the air is the heavy-ground one). May be negative.
  int DamageAgainstSide(Entity& a, Entity& t, int side, int kind) const;
  // The same on the side of a firing from the point, then the difficulty rule.
  int DamageWithDifficulty(Entity& a, Entity& t, const float point[3], int kind) const;
  int DamageFromPoint(Entity& a, const float point[3], Entity& t) const;
  int DamageAtFacing(Entity& a, Entity& t, const float point[3], int f) const;
  int Damage(Entity& a, Entity& t) const;
  // A's attack value against T's template minus T's base armour (no side).
  int BasicDamage(Entity& a, Entity& t) const;
  // The same from parts worked out beforehand: A's commander bonus and T's base armour.
  int BasicDamageWith(Entity& a, float aCommanderBonus, const Entity& t, int32_t tArmour) const;
  int ExplosionDamageAgainst(Entity& e, Entity& t, const float point[3]) const;
  bool CanDamage(Entity& a, const Entity& t) const;

  // ------------------------------------------------------------ firing tests
  // Whether A at the point, facing f, with these points and energy and the arc mask, can fire at
  // T; FireTestFromPos names the first test that fails.
  bool CanFireFromPos(Entity& a, const float point[3], int f, int32_t actionPoints, int32_t energy, Entity& t,
                      uint8_t arcMask) const {
    return FireTestFromPos(a, point, f, actionPoints, energy, t, arcMask) == FireRefusal::kAllowed;
  }
  FireRefusal FireTestFromPos(Entity& a, const float point[3], int f, int32_t actionPoints, int32_t energy, Entity& t,
                              uint8_t arcMask) const;
  // A fires from where it stands at T placed at p with facing ft; an arc mask of -1 takes A's own
  // arc word; the line of fire ignores the units of the list.
  bool CanFireAt(Entity& a, Entity& t, const float p[3], int ft, int32_t arcMask, const TAIUnitList* units) const;
  // The same without the action point and energy test.
  bool CanFireFromTo(Entity& a, Entity& t, const float p[3], int ft, int32_t arcMask, const TAIUnitList* units) const;

  // ------------------------------------------------------------ hit weights
  // W(x) = 120 / (1 + e^(1 - x / 10)) in double precision, at least 4, truncated to 16 bits.
  static uint16_t HitWeight(int32_t x);
  int ShotDamage(Entity& a, Entity& u, const float point[3], int kind) const;
  int ExplosionDamage(Entity& e, Entity& u, const float point[3]) const;
  uint16_t GroupHitWeight(Entity& a, Entity& t, const float point[3], int f, const TAIUnitList& units) const;
  bool EvaluateTargets(Entity& self, float threshold, Entity& t, const TAIUnitList& units) const;
  bool FindBestTarget(Entity& a, uint16_t threshold, uint16_t start, const TAIUnitList& units, uint16_t& outIndex,
                      uint16_t& outWeight) const;
  // `values` holds one entry per list position.
  bool IsOutgunned(Entity& a, const TAIUnitList& units, const int32_t* values, uint16_t start, int32_t v) const;
  bool IsInDanger(Entity& self, const TAIUnitList& units) const;

  // ------------------------------------------------------------ the rest
  // The next attacker of the record fires at the target (the shot it makes), or the record ends
  // (null).
  Bullet* ResolveAttackRecord(std::unique_ptr<AttackRecord> record) const;
  // The isle number of the cluster under E's float position (its owner: the player whose isle
  // folder held it), 99 without one.
  static int32_t IsleNumberUnder(const Entity* e);
  static int CompareInts(int32_t a, int32_t b);
  static float GetAimHeightOffset() { return 0.0f; }
  // The exit grid's pitch for the template: 6 aircraft, 9 ships, 3 otherwise.
  static int32_t PlacementStepForTemplate(const UnitTemplate& t);
  // Fills the exit grid around (x, z) for the template and clears the exits of every cell the
  // template's movement kind cannot stand on.
  void ComputeExitsForTemplate(int32_t x, int32_t z, const UnitTemplate& t, float referenceHeight) const;
  // Where a unit of the template can stand near the point: its x and z are first snapped to the
  // placement step (written back); then the point itself or the nearest cell with an exit,
  // with its direction and exit bits. False when none is found.
  bool FindPlacementNear(float point[3], float referenceHeight, const UnitTemplate& t, float outPoint[3],
                         int32_t& outDirection, uint32_t& outExits) const;
};

CombatMath& GetCombatMath();
// The program-wide object back to its start (tests): the exit grid cleared.
void ResetCombatMath();

}  // namespace kvz
