// The builder drone as the buildings and the economy headquarters see it: the building it is
// sent to and the one it works at, the creator number its headquarters gives it, the departure
// delay the headquarters and the buildings set, and the two chain fields a building keeps in
// its drones (the next drone of the building's chain and the working-place offset).
//
// Until the drone flies, its behaviour is a plain one: it registers at its owner's economy
// headquarters when it is created (a drone read from a file is registered by the file), appears
// at its hovering point above a building and starts work there at its first update after its
// departure delay, and is back at the headquarters at once when the building is finished or gone.
#pragma once

#include <cstdint>

#include "entities/static_objects.h"

namespace kvz {

class BHQEconomyMode;

class UnitCreator : public LightEntity {
 public:
  UnitCreator();

  void LoadKey(const DefCommand& command) override;
  int InitModels() override;
  int Update(float gameTime) override;

  // Sends the drone to a building; -1 or its headquarters' id sends it home (it stays in the
  // headquarters' free list where the headquarters has put it).
  void SetTarget(EntityID building);
  // Back at the headquarters' creator position and into its free list.
  void GoHome();
  EntityID GetWorkBuilding() const { return workBuilding; }
  // The departure delay of the trip under way (taken over from departureDelay when it was sent).
  float TripDelay() const { return tripDelay_; }
  EntityID GetTarget() const { return target; }
  void SetAssignment(int32_t number) { assignment = number; }
  int32_t GetAssignment() const { return assignment; }
  // Both spacing values at once: the buildings line their drones up by them.
  void SetOffset(float value) {
    placeOffset = value;
    departureDelay = value;
  }

  EntityID workBuilding = kNoEntity;  // the building it works at (its headquarters while home)
  EntityID target = kNoEntity;        // the building it is sent to
  int32_t assignment = -1;            // the creator number of its headquarters
  float departureDelay = 0.0f;        // seconds before it sets off
  EntityID nextInChain = kNoEntity;   // set and read by the building only
  float placeOffset = 0.0f;           // set and read by the building only
  bool needsRegistration = true;      // cleared for a drone read from a file

 private:
  // The drone's headquarters: its owner's economy headquarters.
  BHQEconomyMode* Home() const;
  void PlaceAtHome();
  bool travelling_ = false;
  float departedAt_ = 0.0f;
  float tripDelay_ = 0.0f;
  int32_t stackPlace_ = 1;  // n of the hovering point 5n + 5 above the site
};

}  // namespace kvz
