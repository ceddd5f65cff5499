// Shots, explosions and the bullets in flight: see bullet.h.
#include "entities/bullet.h"

#include <algorithm>
#include <cmath>

#include "base/log_manager.h"
#include "entities/combat_math.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_panels.h"
#include "entities/entity_rules.h"
#include "entities/entity_services.h"
#include "entities/entity_table.h"
#include "entities/tai_unit_list.h"
#include "entities/unit_template.h"
#include "entities/weapon_effects.h"
#include "game/game_results.h"
#include "game/game_state.h"
#include "platform/sys.h"
#include "world/grid.h"

namespace kvz {
namespace {

// Entities off the tiles (aircraft and ships) count when their squared distance to the impact
// is below this.
constexpr float kFreeEntityReachSquared = 40000.0f;
// Repeated indirect fire at one spot: a new aim point within 25 units (625 squared) is the same.
constexpr float kSameAimSquared = 625.0f;
// Each earlier shot at the same spot applies both factors once more: after two shots the chance to
// scatter is 0.81 of its start and the width 0.4225.
constexpr double kIndirectProbabilityFactor = 0.9;
constexpr double kIndirectRangeFactor = 0.65;
// A shot lands this far above the point it hits.
constexpr float kImpactRise = 1.5f;
// Stationary guns do not report their hits by voice.
bool IsSilentGun(int32_t typeCode) {
  return typeCode == kTypeIonstar || typeCode == kTypeMedusa || typeCode == kTypePluton || typeCode == kTypeRune ||
         typeCode == kTypeSkull;
}
// Unit voice events.
constexpr int kVoiceKilled = 4;
constexpr int kVoiceWounded = 14;

void IntegerPosition(const Entity& e, float out[3]) {
  out[0] = static_cast<float>(e.state->position[0]);
  out[1] = static_cast<float>(e.state->position[1]);
  out[2] = static_cast<float>(e.state->position[2]);
}

// Clamps to the tiles of the map, so a blast reaching over the edge searches the border tiles.
int32_t TileRangeIndex(int64_t g) { return static_cast<int32_t>(std::clamp<int64_t>(g, 0, kGridTilesPerSide - 1)); }

// Returns -1 when the kind is out of range, the attacker is not in the table or it has no
// template. BulletList::Apply spawns an explosion effect only for values from 0 up.
int32_t WeaponOf(EntityID attacker, int kind) {
  if (kind < 0 || kind >= kUnitTypeCount) return -1;
  const Entity* a = GetEntityTable().FindEntity(attacker);
  return a && a->unitTemplate ? a->unitTemplate->weapons[kind] : -1;
}

}  // namespace

// ---------------------------------------------------------------- the bullet

Bullet::Bullet() : targets_(std::make_unique<TAIUnitList>(false)), shotId_(GetBulletList().NextShotId()) {}

Bullet::~Bullet() = default;

void Bullet::SetAttackRecord(std::unique_ptr<AttackRecord> record) { record_ = std::move(record); }
std::unique_ptr<AttackRecord> Bullet::TakeAttackRecord() { return std::move(record_); }

// Targets and damages are filled side by side, and Serialize and BulletList::Apply pair them by
// index. Returns false at the limit of one payload, and the callers then stop collecting.
bool Bullet::AddTarget(Entity* target, uint16_t damage) {
  if (damages_.size() >= kMaxAttackTargets) return false;
  targets_->add(target);
  damages_.push_back(damage);
  return true;
}

// A coarse gathering by tiles; the callers still check each footprint's distance to the impact.
// The order matters to them, since the first kMaxAttackTargets accepted are kept, with entities on
// tiles ahead of the free ones.
std::vector<Entity*> Bullet::CollectCandidates(const float impact[3], int32_t radius) {
  std::vector<Entity*> found;
  auto take = [&found](Entity* e) {
    // The same entity may be met more than once, for instance on several tiles, and must take the
    // damage of a shot only once.
    if (std::find(found.begin(), found.end(), e) == found.end()) found.push_back(e);
  };
  Grid* grid = RunningWorldGrid();
  if (grid == nullptr) return found;
  const float r = static_cast<float>(radius);
  uint32_t gx0 = 0, gz0 = 0, gx1 = 0, gz1 = 0;
  Grid::world_to_grid(impact[0] - r, impact[2] - r, gx0, gz0);
  Grid::world_to_grid(impact[0] + r, impact[2] + r, gx1, gz1);
  // Tiles are 8 grid cells wide, and the range is widened by a few cells on either side: cells 20
  // to 30 give tiles 17 / 8 = 2 to 37 / 8 = 4. The sums are signed 64-bit because the cells are
  // unsigned, and 0 - 3 would wrap to a huge number.
  const int32_t loX = TileRangeIndex((static_cast<int64_t>(gx0) - 3) / 8);
  const int32_t loZ = TileRangeIndex((static_cast<int64_t>(gz0) - 3) / 8);
  const int32_t hiX = TileRangeIndex((static_cast<int64_t>(gx1) + 7) / 8);
  const int32_t side = hiX - loX + 1;
  for (int32_t tx = loX; tx < loX + side && tx < kGridTilesPerSide; ++tx) {
    for (int32_t tz = loZ; tz < loZ + side && tz < kGridTilesPerSide; ++tz) {
      const GridTile* tile = grid->get_tile(static_cast<uint32_t>(tx * 8), static_cast<uint32_t>(tz * 8));
      if (tile == nullptr) continue;
      for (Entity* e : tile->entities) {
        if ((e->state->flags & kStateActive) != 0 && !e->IsBeingDestroyed()) take(e);
      }
    }
  }
  // These are tested against a fixed reach of 200 units, whatever the blast radius.
  for (Entity* e : grid->free_entities()) {
    if ((e->state->flags & kStateActive) == 0) continue;
    float at[3];
    IntegerPosition(*e, at);
    if (DistanceSquared3(at, impact) < kFreeEntityReachSquared) take(e);
  }
  return found;
}

// Settles the whole outcome at launch: the scattered impact point, who is hit and how much each
// loses. BulletList::Apply later only deals these damages, so a target that moves during the
// flight is still hit. `target` serves only the aiming; it gets no damage unless it is found near
// the impact.
void Bullet::Fire(Entity& a, const float aimed[3], int kind, Entity* target) {
  LogTai("\n Create bullet for %s", a.TemplateName());
  attackKind_ = static_cast<uint8_t>(kind);
  attacker_ = a.Id();
  explosionEffect_ = WeaponOf(attacker_, kind);
  float from[3];
  IntegerPosition(a, from);
  // Measured to the point aimed at, before scatter, so a miss takes as long as a hit.
  flightTime_ = Distance3(from, aimed) * a.shotTimePerDistance;
  // Must come before the candidates are collected, as they are sought around the impact it writes.
  Aim(a, aimed, target, impact_);
  const int32_t radius = kind >= 0 && kind < kUnitTypeCount && a.unitTemplate ? a.unitTemplate->blastRadius[kind] : 0;
  CombatMath& combat = GetCombatMath();
  for (Entity* u : CollectCandidates(impact_, radius)) {
    // The shooter is never hit by its own shot: a unit firing at a point within its blast radius
    // of itself would otherwise damage itself and gain experience from the hit.
    if (u == &a) continue;
    // The extra 1 lets a shot with blast radius 0 hit what stands within one unit of the impact.
    if (static_cast<int64_t>(u->FootprintDistance(impact_, true)) > radius + 1) continue;
    // The payload carries damage in 16 bits, so it is held to 0-65535 here; a negative result
    // becomes 0.
    const int damage = std::clamp(combat.ShotDamage(a, *u, impact_, kind), 0, 0xFFFF);
    GetCombatStatistics().RecordHit(&a, u, damage);
    LogTai("\n c_damage = %d", damage);
    if (!AddTarget(u, static_cast<uint16_t>(damage))) {
      LogTai("\n Bullet: more than %d entities hit, the rest are left out", kMaxAttackTargets);
      break;
    }
  }
  for (uint16_t i = 0; i < targets_->count(); ++i) {
    const Entity* u = targets_->get(i);
    LogTai("\n Damaged unit : %s - %d", u ? u->TemplateName() : "", damages_[i]);
  }
}

// Sets the direction and turn cost of the shot, then scatters the impact point. For an indirect
// shooter with a TargetPos it also counts the shot there, so every call makes the next one at that
// spot more exact.
void Bullet::Aim(Entity& a, const float aimed[3], Entity* target, float impact[3]) {
  float from[3];
  IntegerPosition(a, from);
  const bool nashornAtAircraft = a.TypeCode() == kTypeNashorn && target != nullptr && IsFlyingAircraft(target);
  // In these cases the shot leaves along the present facing and turning costs nothing. Otherwise
  // the shooter pays for the turn from its facing to the nearest direction of the aimed point, the
  // same amount in action points and in energy.
  if ((a.state->flags & kStateFacingSectorFire) == 0 || nashornAtAircraft) {
    fireDirection_ = a.state->facing;
    turnCostActionPoints_ = 0;
    turnCostEnergy_ = 0;
  } else {
    fireDirection_ = CombatMath::NearestDirection(CombatMath::AngleTo(from, aimed));
    turnCostActionPoints_ = CombatMath::kTurnCost[a.state->facing & 7][fireDirection_];
    turnCostEnergy_ = turnCostActionPoints_;
  }
  // A shooter without a range fires exactly instead of dividing by zero.
  const float rel = a.state->rangeMax > 0 ? Distance3(from, aimed) / static_cast<float>(a.state->rangeMax) : 0.0f;
  int32_t p = a.GetInaccuracyProbability();
  int32_t q = a.GetInaccuracyRange();
  const int roll = platform::Rand() % 101;
  TargetPos* aim = a.GetTargetPos();
  if (a.unitTemplate && (a.unitTemplate->flags & kTemplateIndirectFire) != 0 && aim != nullptr) {
    // The stored point is that of the first shot of a series and does not follow later small
    // shifts, so an aim creeping away starts a new series once it is more than 25 units from where
    // it began.
    if (aim->count == 0 || DistanceSquared3(aimed, aim->point) > kSameAimSquared) {
      std::copy(aimed, aimed + 3, aim->point);
      aim->count = 0;
    }
    // The count is raised only after use, so the first shot has factor 1. On the third shot a
    // chance of 50 becomes 40 (40.5 cut) and a range of 40 becomes 16 (16.9 cut).
    p = static_cast<int32_t>(p * std::pow(kIndirectProbabilityFactor, aim->count));
    q = static_cast<int32_t>(q * std::pow(kIndirectRangeFactor, aim->count));
    ++aim->count;
  }
  std::copy(aimed, aimed + 3, impact);
  // The chance grows with distance: a probability of 40 at half the maximum range gives 20, which
  // beats the rolls 0 to 19 out of 0 to 100. A shot that does not beat the roll goes exactly where
  // it was aimed.
  if (static_cast<float>(p) * rel > static_cast<float>(roll)) {
    const float t = static_cast<float>(q) * rel;
    const int32_t spread = static_cast<int32_t>(t);
    const int r1 = platform::Rand();
    const int r2 = platform::Rand();
    // With a range of 40 at half the maximum distance, t and spread are 20, and the offset runs
    // from -20 for a random 0 to +20 for 32767, in steps of 2. Only x and z scatter; the height
    // stays that of the aimed point.
    impact[0] += static_cast<float>(2 * static_cast<int32_t>(static_cast<float>(r1) / 32767.0f * t) - spread);
    impact[2] += static_cast<float>(2 * static_cast<int32_t>(static_cast<float>(r2) / 32767.0f * t) - spread);
  }
  impact[1] += kImpactRise;
}

// An explosion is a bullet without a shooter: with effect -1, Apply spawns no explosion effect for
// it, and in the list all explosions are counted together under attacker 0.
void Bullet::Explode(Entity& e) {
  flightTime_ = 0.1f;
  IntegerPosition(e, impact_);
  impact_[1] += kImpactRise;
  attacker_ = 0;
  attackKind_ = kNoAttackKind;
  explosionEffect_ = -1;
  const int32_t radius = e.state->explosionRange;
  const std::vector<Entity*> candidates = CollectCandidates(impact_, radius);
  LogTai("\n expolsion : explosion range : %d", radius);
  Grid* grid = RunningWorldGrid();
  CombatMath& combat = GetCombatMath();
  for (Entity* u : candidates) {
    if (static_cast<int64_t>(u->FootprintDistance(impact_, true)) > radius + 1) continue;
    float from[3];
    IntegerPosition(*u, from);
    from[1] += kImpactRise;
    int damage = 0;
    const Vector3 s(from[0], from[1], from[2]);
    const Vector3 end(impact_[0], impact_[1], impact_[2]);
    // Terrain between the unit and the centre shields it completely. The unit is still added as a
    // target, with damage 0.
    if (grid && grid->intersect_segment(s, end, nullptr, 1.0f, nullptr) != 0) {
      LogTai("\n e_damage = intersect with terrain");
    } else {
      damage = std::clamp(combat.ExplosionDamage(e, *u, impact_), 0, 0xFFFF);
      LogTai("\n e_damage = %d", damage);
    }
    if (!AddTarget(u, static_cast<uint16_t>(damage))) {
      LogTai("\n Bullet: more than %d entities hit, the rest are left out", kMaxAttackTargets);
      break;
    }
  }
}

// Targets go out as ids, which Deserialize looks up in the receiver's own entity table. The
// explosion effect and the attack record are not sent.
std::vector<uint8_t> Bullet::Serialize() const {
  AttackPayload p;
  p.flightTime = flightTime_;
  p.startTime = startTime_;
  p.attacker = attacker_;
  p.attackKind = attackKind_;
  std::copy(impact_, impact_ + 3, p.impact);
  p.fireDirection = fireDirection_;
  p.turnCostActionPoints = turnCostActionPoints_;
  p.turnCostEnergy = turnCostEnergy_;
  p.shotId = shotId_;
  for (uint16_t i = 0; i < targets_->count(); ++i) {
    p.targets.push_back(targets_->get_id(i));
    p.damages.push_back(damages_[i]);
  }
  return EncodeAttackPayload(p);
}

bool Bullet::Deserialize(const uint8_t* data, size_t size, std::string* reason) {
  AttackPayload p;
  // A refused payload leaves the bullet untouched, since the members are written only after
  // decoding succeeded.
  if (!DecodeAttackPayload(data, size, p, reason)) return false;
  flightTime_ = p.flightTime;
  startTime_ = p.startTime;
  attacker_ = p.attacker;
  attackKind_ = p.attackKind;
  std::copy(p.impact, p.impact + 3, impact_);
  fireDirection_ = p.fireDirection;
  turnCostActionPoints_ = p.turnCostActionPoints;
  turnCostEnergy_ = p.turnCostEnergy;
  shotId_ = p.shotId;
  // Worked out again from the attacker found here, so it is -1 if that entity is not in the table.
  explosionEffect_ = WeaponOf(attacker_, attackKind_);
  targets_->clear();
  damages_.clear();
  for (size_t i = 0; i < p.targets.size(); ++i) {
    // A target not found here is dropped together with its damage, which keeps the remaining pairs
    // aligned.
    if (Entity* target = GetEntityTable().FindEntity(p.targets[i])) AddTarget(target, p.damages[i]);
  }
  return true;
}

// ---------------------------------------------------------------- the shots of an entity

Bullet* Entity::FireAt(Entity* target) {
  if (target == nullptr) return nullptr;
  float point[3];
  IntegerPosition(*target, point);
  // The target's unit type becomes the attack kind, which selects the weapon and blast radius from
  // the shooter's template.
  return FireAtPoint(point[0], point[1], point[2], target->UnitTypeOf(), target);
}

// The bullet is only built here, not put in flight: the caller receives a raw pointer it must own,
// and BulletList::Add takes it over as a unique_ptr.
Bullet* Entity::FireAtPoint(float x, float y, float z, int kind, Entity* target) {
  auto* bullet = new Bullet();
  const float point[3] = {x, y, z};
  bullet->Fire(*this, point, kind, target);
  return bullet;
}

Bullet* Entity::Detonate() {
  auto* bullet = new Bullet();
  bullet->Explode(*this);
  return bullet;
}

// ---------------------------------------------------------------- the list

BulletList& GetBulletList() {
  static BulletList list;
  return list;
}

void ResetBulletList() { GetBulletList().Clear(); }

void BulletList::Clear() {
  bullets_.clear();
  inFlight_.clear();
  nextShotId_ = 0;
}

// Counts the shot under its attacker before the pointer is moved away. Unlink reads the attacker
// again to undo the count, so it must not change while the bullet is listed; Deserialize belongs
// before this call.
void BulletList::Add(std::unique_ptr<Bullet> bullet) {
  if (bullet == nullptr) return;
  ++inFlight_[bullet->GetAttacker()];
  bullets_.push_front(std::move(bullet));
}

std::unique_ptr<Bullet> BulletList::Unlink(std::list<std::unique_ptr<Bullet>>::iterator it) {
  std::unique_ptr<Bullet> bullet = std::move(*it);
  bullets_.erase(it);
  auto count = inFlight_.find(bullet->GetAttacker());
  // An entry is dropped with its last shot, so the map holds only attackers with shots in flight.
  if (count != inFlight_.end() && --count->second <= 0) inFlight_.erase(count);
  return bullet;
}

void BulletList::Remove(const Bullet* bullet) {
  auto it = std::find_if(bullets_.begin(), bullets_.end(), [bullet](const auto& b) { return b.get() == bullet; });
  // The bullet returned by Unlink is discarded and so destroyed, without its hits being applied.
  if (it != bullets_.end()) Unlink(it);
}

bool BulletList::Contains(const Bullet* bullet) const {
  return std::any_of(bullets_.begin(), bullets_.end(), [bullet](const auto& b) { return b.get() == bullet; });
}

bool BulletList::ContainsShot(int32_t shotId) const {
  return std::any_of(bullets_.begin(), bullets_.end(), [shotId](const auto& b) { return b->GetShotId() == shotId; });
}

void BulletList::ForgetEntity(const Entity* entity) {
  if (entity == nullptr) return;
  // Apply passes over null targets, so a cleared entry takes no damage when the shot lands.
  for (const auto& bullet : bullets_) bullet->GetTargets().clear_entry(entity);
}

void BulletList::Update(float now) {
  for (auto it = bullets_.begin(); it != bullets_.end();) {
    // A shot whose times are not finite would never be due: it lands at once instead of keeping
    // its shooter busy for good.
    const float start = (*it)->GetStartTime(), flight = (*it)->GetFlightTime();
    // Strictly later: a shot started at 10 with a flight of 0.5 is not yet due at 10.5 and lands
    // at the first update after it.
    const bool due = !std::isfinite(start) || !std::isfinite(flight) || now - start > flight;
    if (!due) {
      ++it;
      continue;
    }
    // Out of the list before it acts: what its hits set off (explosions, the next shot of an
    // attack record) goes to the head and waits for a later update.
    auto next = std::next(it);
    // Erasing this node and adding others at the head leave the iterator `next` valid, as
    // std::list moves no elements.
    std::unique_ptr<Bullet> bullet = Unlink(it);
    Apply(*bullet);
    it = next;
  }
}

// Lands a shot that Update has already unlinked: effect, release of the shooter, damage, voice and
// then the attack record.
void BulletList::Apply(Bullet& bullet) {
  const float* impact = bullet.GetImpactPoint();
  if (bullet.GetExplosionEffect() >= 0) Weapons().SpawnExplosion(bullet.GetExplosionEffect(), impact[0], impact[1], impact[2]);
  Entity* attacker = GetEntityTable().FindEntity(bullet.GetAttacker());
  // With this bullet out of the list, the question is about the attacker's other shots: it stays
  // busy until the last of them has landed.
  if (attacker != nullptr && !HasShotOf(bullet.GetAttacker())) {
    attacker->state->flags &= ~static_cast<uint32_t>(kStateBusy);
    GetGameState().frameFlags |= kFrameFlagRefreshSelection;
  }
  bool killed = false;
  const TAIUnitList& targets = bullet.GetTargets();
  for (uint16_t i = 0; i < targets.count(); ++i) {
    Entity* target = targets.get(i);
    if (target == nullptr) continue;
    const int32_t damage = bullet.GetDamages()[i];
    // Compared before TakeDamage changes the health. Damage equal to the health counts as a kill,
    // and one kill among several targets is enough for the killed voice.
    if (damage >= target->state->health) killed = true;
    target->TakeDamage(damage, attacker);
  }
  // The damage may have ended the attacker (a hit of its own blast).
  attacker = GetEntityTable().FindEntity(bullet.GetAttacker());
  if (attacker != nullptr && !IsSilentGun(attacker->TypeCode()) && attacker->Owner() == GetGameState().localPlayer) {
    GetEntityServices().PlayUnitVoice(killed ? kVoiceKilled : kVoiceWounded, attacker);
  }
  // Resolved last, after all damage of this shot has been dealt; the record leaves the bullet,
  // which Update destroys afterwards.
  if (bullet.GetAttackRecord() != nullptr) GetCombatMath().ResolveAttackRecord(bullet.TakeAttackRecord());
}

}  // namespace kvz
