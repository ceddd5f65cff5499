// Shots and explosions: a bullet knows where it lands, when, whom it hits and with how much
// damage, all worked out when it is made on the computer that makes it; the bullet list keeps
// the bullets in flight and applies them once their flight time has passed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "entities/attack_payload.h"
#include "entities/entity_id.h"

namespace kvz {

class Entity;
class TAIUnitList;
struct AttackRecord;

class Bullet {
 public:
  // Takes the next shot id; attack kind 255, no explosion effect, everything else empty.
  Bullet();
  virtual ~Bullet();
  Bullet(const Bullet&) = delete;
  Bullet& operator=(const Bullet&) = delete;

  const float* GetImpactPoint() const { return impact_; }
  float GetFlightTime() const { return flightTime_; }
  float GetStartTime() const { return startTime_; }
  void SetStartTime(float time) { startTime_ = time; }
  TAIUnitList& GetTargets() { return *targets_; }
  const TAIUnitList& GetTargets() const { return *targets_; }
  const std::vector<uint16_t>& GetDamages() const { return damages_; }
  int32_t GetFireDirection() const { return fireDirection_; }
  uint8_t GetAttackKind() const { return attackKind_; }
  int32_t GetExplosionEffect() const { return explosionEffect_; }
  int32_t GetTurnCostActionPoints() const { return turnCostActionPoints_; }
  int32_t GetTurnCostEnergy() const { return turnCostEnergy_; }
  int32_t GetShotId() const { return shotId_; }
  EntityID GetAttacker() const { return attacker_; }
  AttackRecord* GetAttackRecord() const { return record_.get(); }
  void SetAttackRecord(std::unique_ptr<AttackRecord> record);
  std::unique_ptr<AttackRecord> TakeAttackRecord();

  // A shoots at the aimed point with an attack kind (target T or null): flight time, aim with
  // its scatter, and the entities hit with their damages.
  void Fire(Entity& a, const float aimed[3], int kind, Entity* target);
  // Direction, turn costs and scatter of A's shot at the aimed point; the impact point.
  void Aim(Entity& a, const float aimed[3], Entity* target, float impact[3]);
  // The explosion of E: the entities around it with their damages (none behind the terrain).
  void Explode(Entity& e);
  // Adds a target with its damage; false (and nothing added) once the shot has the most targets
  // a payload carries.
  bool AddTarget(Entity* target, uint16_t damage);

  // The attack payload of the shot (43 + 6n bytes).
  std::vector<uint8_t> Serialize() const;
  // Fills the shot from a payload: false with the codec's reason for a payload it refuses.
  // Target ids that name no entity are dropped with their damages.
  bool Deserialize(const uint8_t* data, size_t size, std::string* reason = nullptr);

 private:
  // Every active, living entity near the impact point, each once: the tiles of the square of
  // radius R, then the entities not registered on tiles within 200 units.
  static std::vector<Entity*> CollectCandidates(const float impact[3], int32_t radius);

  float impact_[3] = {};
  float flightTime_ = 0.0f;
  float startTime_ = 0.0f;
  std::unique_ptr<TAIUnitList> targets_;
  std::unique_ptr<AttackRecord> record_;
  std::vector<uint16_t> damages_;
  int32_t fireDirection_ = 0;
  uint8_t attackKind_ = kNoAttackKind;
  int32_t explosionEffect_ = -1;
  int32_t turnCostActionPoints_ = 0;
  int32_t turnCostEnergy_ = 0;
  int32_t shotId_ = 0;
  EntityID attacker_ = 0;
};

// The bullets in flight, newest first.
class BulletList {
 public:
  BulletList() = default;
  BulletList(const BulletList&) = delete;
  BulletList& operator=(const BulletList&) = delete;

  // Takes the bullet (null is ignored) and puts it at the head.
  void Add(std::unique_ptr<Bullet> bullet);
  // Unlinks and deletes a listed bullet; ignored when it is not listed.
  void Remove(const Bullet* bullet);
  bool Contains(const Bullet* bullet) const;
  // Whether the shot with that id is still in flight.
  bool ContainsShot(int32_t shotId) const;
  // Empties the entity's entries in every bullet's target list (the positions stay, so the
  // damages stay paired).
  void ForgetEntity(const Entity* entity);
  // Applies every bullet whose flight time has passed by `now`, in list order.
  void Update(float now);

  size_t Count() const { return bullets_.size(); }
  // Whether the attacker has a shot in flight.
  bool HasShotOf(EntityID attacker) const { return inFlight_.count(attacker) != 0; }
  int32_t NextShotId() { return nextShotId_++; }
  // Deletes every bullet; the shot ids start at 0 again.
  void Clear();

 private:
  std::unique_ptr<Bullet> Unlink(std::list<std::unique_ptr<Bullet>>::iterator it);
  void Apply(Bullet& bullet);

  std::list<std::unique_ptr<Bullet>> bullets_;
  std::unordered_map<EntityID, int32_t> inFlight_;  // bullets per attacker
  int32_t nextShotId_ = 0;
};

BulletList& GetBulletList();
// Back to an empty list whose shot ids start at 0 (tests).
void ResetBulletList();

}  // namespace kvz
