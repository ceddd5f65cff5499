// The builder drone: it belongs to its owner's economy headquarters, which hands it to the
// buildings that ask for drones. Sent to a building it flies a short path of eased straight
// segments to a hovering point above the site, works there with its two plasma effects while the
// building is under construction or being dismantled, and flies home into the headquarters when
// released, when the building is finished or when the building is gone. Its flight is saved.
#pragma once

#include <cstdint>

#include "entities/static_objects.h"

namespace kvz {

class BHQEconomyMode;

// A flight: up to eight points joined by straight segments, each timed from the drone's speed.
struct CreatorPath {
  static constexpr uint32_t kMaxPoints = 8;

  // Appends a point; a path holding eight points already keeps them (false).
  bool AddPoint(const float point[3], float duration = 0.0f);
  void Clear() { count = 0; }
  // Times every segment at the speed given (world units per second); the departure delay is
  // added to the first segment and then reset. A speed of 0 or less gives the segments no time:
  // the drone arrives at once (after the delay).
  void ComputeDurations(float speed);
  // The position `t` seconds into the flight, with the direction of the segment it lies on
  // (zero when there is none). True while on the way, false past the last point (at the last
  // point) and for an empty path. A segment without time is passed at once.
  bool Follow(float t, float position[3], float direction[3]) const;

  float points[kMaxPoints][3] = {};
  uint32_t count = 0;
  float durations[kMaxPoints] = {};  // duration i: the segment from point i to point i + 1
  float departureDelay = 0.0f;       // seconds added to the next flight's first segment
};

class UnitCreator : public LightEntity {
 public:
  UnitCreator();

  void Save(std::string* file) override;
  void LoadKey(const DefCommand& command) override;
  int InitModels() override;
  int Update(float gameTime) override;
  void RebaseTimes(float now) override;
  virtual bool IsFlying() const { return path.count > 0; }

  // Sends the drone to a building; -1 or the headquarters' id sends it home (a building that is
  // gone or finished too). The headquarters and the buildings steer the drone only through this,
  // GoHome and the departure delay.
  void SetTarget(EntityID building);
  // Stops the work, plans the flight home and hands the drone back to the headquarters' free
  // list at once.
  void GoHome();
  EntityID GetWorkBuilding() const { return workBuilding; }
  EntityID GetTarget() const { return flightTarget; }
  void SetAssignment(int32_t number) { creatorNumber = number; }
  int32_t GetAssignment() const { return creatorNumber; }
  const CreatorPath& Path() const { return path; }
  // The departure delay of the next flight (seconds).
  float DepartureDelay() const { return path.departureDelay; }
  void SetDepartureDelay(float seconds) { path.departureDelay = seconds; }
  // The building lines its drones up by one value: their working-place offset and their
  // departure delay.
  void SetOffset(float value) {
    placeOffset = value;
    path.departureDelay = value;
  }

  bool needsRegistration = true;  // cleared once registered, and by loading
  bool plasmaOn = false;
  float yaw = 0.0f;          // radians, [0, 2 pi)
  float lastUpdate = 0.0f;   // game time of the previous update
  float height = 0.0f;       // current flying height
  float pathStart = 0.0f;    // game time the current flight began
  EntityID flightTarget = kNoEntity;  // the building (or the headquarters) it flies to
  EntityID workBuilding = kNoEntity;  // where it arrived last; -1 while flying
  uint32_t reserved = 0;
  int32_t creatorNumber = -1;         // given by the headquarters
  EntityID nextInChain = kNoEntity;   // set and read by the building only
  float placeOffset = 0.0f;           // set and read by the building only
  CreatorPath path;

 private:
  // The owner's economy headquarters, found again whenever the one known is gone.
  BHQEconomyMode* Home();
  void Turn(float now, const float direction[3], const BHQEconomyMode& hq);
  EntityID hq_ = kNoEntity;
};

}  // namespace kvz
