// The base class of all units and its movement kinds, as far as the entity framework calls
// them: a unit is an active attack target from its construction; the air and water kinds offer
// the operations the game server's entity commands start.
#pragma once

#include <cstdint>

#include "entities/entity.h"

namespace kvz {

class UnitBase : public Entity {
 public:
  UnitBase();
  ~UnitBase() override;
};

// Air status values of an aircraft.
constexpr uint8_t kAirLanded = 1;
constexpr uint8_t kAirAirborne = 2;

class AirUnit : public UnitBase {
 public:
  AirUnit() = default;
  ~AirUnit() override;
  virtual void StartTakeOff();
  virtual void StartLanding();
  virtual float GetFlightHeight();
  virtual void ShowJets(bool on);
  virtual void ShowLandingGear(bool on);

  uint8_t airStatus = kAirLanded;
};

class LandUnit : public UnitBase {
 public:
  LandUnit() = default;
  ~LandUnit() override;
};

class WaterUnit : public UnitBase {
 public:
  WaterUnit() = default;
  ~WaterUnit() override;
  virtual void StartSubmerge();
  virtual void StartEmerge();
};

class InfantryUnit : public UnitBase {
 public:
  InfantryUnit() = default;
  ~InfantryUnit() override;
};

class StationaryUnit : public UnitBase {
 public:
  StationaryUnit() = default;
  ~StationaryUnit() override;
  // The one-time build animation of a deployed emplacement.
  virtual void RequestBuildAnimation();
};

class TurretVehicle : public LandUnit {
 public:
  TurretVehicle() = default;
  ~TurretVehicle() override;
};

class FixedGunVehicle : public LandUnit {
 public:
  FixedGunVehicle() = default;
  ~FixedGunVehicle() override;
};

class FixedGunVehicle2 : public LandUnit {
 public:
  FixedGunVehicle2() = default;
  ~FixedGunVehicle2() override;
};

}  // namespace kvz
