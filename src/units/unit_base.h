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
  UnitCombatFields* GetUnitCombatFields() override { return &combat; }

  // The local player's commands (unit_commands.cpp).
  int32_t GetCommandForTarget(Entity* target) override;
  int32_t ExecuteCommandOnTarget(Entity* target) override;
  void ExecuteAction(int32_t actionId) override;
  void OpenActionPanel() override;
  void OpenServicePanel(Entity* target) override;
  // The owner's nearest living shipyard when this ship lies close enough to it (the footprints'
  // larger sides together, squared and a tenth more); null otherwise and for any other unit.
  virtual Entity* FindNearestShipyard();

  // The mode word, planned-shot counter and indirect-fire aim point the combat reads.
  UnitCombatFields combat;
};

// Air status values of an aircraft.
constexpr uint8_t kAirLanded = 1;
constexpr uint8_t kAirAirborne = 2;

class AirUnit : public UnitBase {
 public:
  // Network command 8: take off (non-zero) or land.
  void ApplyClassNetCommand(int32_t command, int32_t argument) override;
  virtual void StartTakeOff();
  virtual void StartLanding();
  float GetFlightHeight() override;
  void ShowJets(bool on) override;
  void ShowLandingGear(bool on) override;

  uint8_t airStatus = kAirLanded;
};

// Installs the entity hooks the unit classes answer (done at program start; tests that reset
// the hooks call it again).
void InstallUnitEntityHooks();

class LandUnit : public UnitBase {};

class WaterUnit : public UnitBase {
 public:
  virtual void StartSubmerge();
  virtual void StartEmerge();
  bool IsSubmerged() override { return submerged; }

  // Until the diving is built a submarine only records whether it is under water.
  bool submerged = false;
};

class InfantryUnit : public UnitBase {};

class StationaryUnit : public UnitBase {
 public:
  // The one-time build animation of a deployed emplacement.
  virtual void RequestBuildAnimation();
};

class TurretVehicle : public LandUnit {};

class FixedGunVehicle : public LandUnit {};

class FixedGunVehicle2 : public LandUnit {};

}  // namespace kvz
