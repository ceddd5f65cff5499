// The unit base and movement kinds as far as the entity framework needs them: see unit_base.h.
#include "units/unit_base.h"

#include "entities/entity_hooks.h"

namespace kvz {
namespace {

bool IsAirborne(const Entity* entity) {
  const auto* air = dynamic_cast<const AirUnit*>(entity);
  return air == nullptr || air->airStatus == kAirAirborne;
}

// The entity framework finds the unit hooks from program start on.

}  // namespace

void InstallUnitEntityHooks() { GetEntityHooks().isAirborne = &IsAirborne; }

UnitBase::UnitBase() { state->flags |= kStateActive; }

// Take-off, landing and the jet and gear nodes belong to the air movement kind; until it is
// built an aircraft only records its air status.
void AirUnit::ApplyClassNetCommand(int32_t command, int32_t argument) {
  if (command != 8) {
    UnitBase::ApplyClassNetCommand(command, argument);
  } else if (argument != 0) {
    StartTakeOff();
  } else {
    StartLanding();
  }
}

void AirUnit::StartTakeOff() { airStatus = kAirAirborne; }
void AirUnit::StartLanding() { airStatus = kAirLanded; }
float AirUnit::GetFlightHeight() { return 60.0f; }
void AirUnit::ShowJets(bool) {}
void AirUnit::ShowLandingGear(bool) {}

void WaterUnit::StartSubmerge() { submerged = true; }
void WaterUnit::StartEmerge() { submerged = false; }
void StationaryUnit::RequestBuildAnimation() {}

}  // namespace kvz
