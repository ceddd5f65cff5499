// The enemies of a unit that could take part in the checks of its move through a box of places,
// and those that the sight scans of a player's entities close together could list, so that those
// checks and scans need not ask every enemy of a large battle.
#pragma once

#include <cstdint>
#include <memory>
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

  // The living set for the observer's scan from `eye` (this set's, or else its cell's of the
  // living ScanCells), or null.
  static ScanBox* For(const Entity& observer, const float eye[3]);
  // The enemies kept, in order.
  const std::vector<Entity*>& enemies() const { return enemies_; }

 private:
  friend class ScanCells;
  // Gathered for the observers given, without being made the living set.
  ScanBox(int32_t player, Entity* const* observers, size_t count);
  // Whether the scan of the observer from `eye` may ask only these enemies.
  bool Covers(const Entity& observer, const float eye[3]) const;

  int32_t player_;
  float box_[4];
  uint16_t sightRange_ = 0;
  uint16_t radarRange_ = 0;
  ScanBox* previous_ = nullptr;
  std::vector<Entity*> enemies_;
};

// The sight scans of many of a player's entities spread over the map (a whole side's, as the
// detection recomputes run them): the entities are grouped by the square of side `side` across
// the ground that each stands in, and each square's entities get a ScanBox of their own. While
// it lives, Entity::ScanSightFrom of an entity of the player, with ranges no larger than those
// of its square's box, from an eye within that box asks only the box's enemies (its answer and
// lists are the same). Gathered at the first scan that asks (entities whose sight is their own
// never do); nothing may come, go or move while the cells live (what the player knows may change).
class ScanCells {
 public:
  static constexpr float kDefaultSide = 512.0f;
  ScanCells(int32_t player, const std::vector<Entity*>& observers, float side = kDefaultSide);
  ~ScanCells();
  ScanCells(const ScanCells&) = delete;
  ScanCells& operator=(const ScanCells&) = delete;

  // The box of the living cells for the observer's scan from `eye`, or null.
  static ScanBox* For(const Entity& observer, const float eye[3]);
  // The cells holding observers (gathering them if no scan has yet).
  size_t count() {
    if (!built_) Build();
    return cells_.size();
  }

 private:
  void Build();

  int32_t player_;
  float side_;
  ScanCells* previous_;
  std::vector<Entity*> observers_;
  bool built_ = false;
  std::vector<uint64_t> keys_;                   // ascending
  std::vector<std::unique_ptr<ScanBox>> cells_;  // the boxes of the keys' cells
};

}  // namespace kvz
