// The enemies of a unit that could take part in the checks of its move through a box of places,
// and those that the sight scans of a player's entities close together could list, so that those
// checks and scans need not ask every enemy of a large battle.
#pragma once

#include <cstdint>
#include <vector>

namespace kvz {

class Entity;

// The enemies of a unit that could take part in the checks of a move through a box of places
// (x in [minX, maxX], z in [minZ, maxZ]): those that could notice it there by hearing (the noise
// of `noiseKind`), radar or sight, or fire at it there, and those it could see, hear or pick up
// on its radar from there. The others (most enemies of a large battle are far away) are left out;
// the rest keep the order in which the enemies' lists give them. Gathered once; nothing may come,
// go, move, turn or change what it knows while the set lives.
// While it lives, the unit's own Entity::CollectAttackersAt and Entity::ScanSightFrom with that
// noise kind at a place of the box ask only these enemies (their answers are the same).
class BoxedEnemies {
 public:
  BoxedEnemies(Entity& unit, float minX, float minZ, float maxX, float maxZ, int noiseKind);
  ~BoxedEnemies();
  BoxedEnemies(const BoxedEnemies&) = delete;
  BoxedEnemies& operator=(const BoxedEnemies&) = delete;

  // The living set for the unit's checks at `point` with the noise kind, or null.
  static BoxedEnemies* For(const Entity& unit, const float point[3], int noiseKind);

  // Exactly unit.CollectAttackersAt(point, facing, noiseKind, outMask) over all enemies.
  int CollectAttackersAt(const float point[3], int facing, uint32_t& outMask);
  // Exactly unit.ScanSightFrom(eye, facing, noiseKind) over all enemies.
  bool ScanSightFrom(const float eye[3], int facing);
  // The enemies kept, in order.
  const std::vector<Entity*>& enemies() const { return enemies_; }

 private:
  Entity& unit_;
  int noiseKind_;
  float box_[4];
  BoxedEnemies* previous_;
  std::vector<Entity*> enemies_;
};

// The enemies a player's entities could list in their sight scans (Entity::ScanSightFrom) from
// eyes around the observers given: those within radar range or within sight with the least
// detection factor of some place of the box of the observers' positions, for the largest sight
// and radar ranges among them. The others are left out; the rest keep the order in which the
// enemies' lists give them. Gathered once; nothing may come, go or move while the set lives (what
// the player knows may change: a scan skips what its side knows as it goes).
// While it lives, Entity::ScanSightFrom of an entity of the player, with ranges no larger, from
// an eye within the box asks only these enemies (its answer and lists are the same).
class ScanBox {
 public:
  ScanBox(int32_t player, const std::vector<Entity*>& observers);
  ~ScanBox();
  ScanBox(const ScanBox&) = delete;
  ScanBox& operator=(const ScanBox&) = delete;

  // The living set for the observer's scan from `eye`, or null.
  static ScanBox* For(const Entity& observer, const float eye[3]);
  // The enemies kept, in order.
  const std::vector<Entity*>& enemies() const { return enemies_; }

 private:
  int32_t player_;
  float box_[4];
  uint16_t sightRange_ = 0;
  uint16_t radarRange_ = 0;
  ScanBox* previous_;
  std::vector<Entity*> enemies_;
};

}  // namespace kvz
