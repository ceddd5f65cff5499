// Whether any enemy would notice a unit at one of several places it weighs, as
// Entity::CanEngageAnyEnemy answers for each place: what does not depend on the place (whether an
// enemy's owner knows the unit already, every enemy's position and hearing, and whether the
// unit stands in the enemy's view cone) is read once, on the first question, and each place is
// then tested against that list.
#pragma once

#include <vector>

namespace kvz {

class Entity;

class EngageWatch {
 public:
  explicit EngageWatch(Entity& unit) : unit_(unit) {}
  // A watch over places whose x lies in [minX, maxX] and z in [minZ, maxZ]: an enemy that could
  // neither hear nor see the unit anywhere in that box is left out of the list (most enemies of
  // a large battle are far away). A place outside the box is answered by CanEngageAnyEnemy.
  EngageWatch(Entity& unit, float minX, float minZ, float maxX, float maxZ)
      : unit_(unit), boxed_(true), box_{minX, minZ, maxX, maxZ} {}

  // Exactly unit.CanEngageAnyEnemy(point, facing) as long as nothing the list holds has changed
  // since the first question: no entity has come, gone, moved, turned or changed its owner,
  // template or what its owners know. Keep a watch for one step of work over a still world.
  bool AnyEngages(const float point[3], int facing);

 private:
  struct Watcher {
    Entity* observer;
    float position[3];
    float stillHearing;
    bool inCone;
    // TestSightFrom's reach test of an enemy with the unit in its cone: its eye, detection
    // factor and squared sight range.
    float eye[3];
    float factor;
    float reach;
  };
  void Gather();
  // Whether an enemy at `position` (with its hearing threshold and squared sight range) surely
  // neither hears nor sees the unit at any place of the box; the enemy is asked for its detection
  // factor of the unit only when the least factor would not already put the box out of its sight.
  bool DeafAndBlindToBox(const float position[3], float stillHearing, Entity* observer, float reach);
  bool InBox(const float point[3]) const {
    return point[0] >= box_[0] && point[0] <= box_[2] && point[2] >= box_[1] && point[2] <= box_[3];
  }

  Entity& unit_;
  bool boxed_ = false;
  float box_[4] = {};
  bool gathered_ = false;
  // An enemy's owner knows the unit: that enemy notices it anywhere.
  bool known_ = false;
  // TestSightFrom's measures of the unit: its footprint height and half width.
  float height_ = 0.0f;
  float halfWidth_ = 0.0f;
  // The unit's noise standing still.
  float noise_ = 0.0f;
  std::vector<Watcher> watchers_;
};

}  // namespace kvz
