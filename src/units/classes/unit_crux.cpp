// The air transport: see unit_crux.h.
#include "units/classes/unit_crux.h"

#include "entities/entity_state.h"
#include "entities/unit_actions.h"
#include "units/cargo_rules.h"

namespace kvz {
namespace {

const DestructionEffect kCruxDeathRows[] = {
    {"_death01", "ex_shotdetect_rocket_basic", "03se_detect_01", 0.5f},
    {"_death03", "ex_shotdetect_rocket_basic", "03se_detect_01", 0.54f},
    {"_death02_explo", "ex_destruction_05", "05dd_death_01", 0.9f},
};

}  // namespace

UnitCrux::UnitCrux() {
  destructionEffects = kCruxDeathRows;
  destructionEffectCount = 3;
}

void UnitCrux::BindModelNodes() { AirUnit::BindModelNodes(); }

void UnitCrux::BuildActionList() {
  ClearActionLists();
  AddCommandAction(kActionMove);
  AddCommandAction(kActionEmptyCell);
  AddSpecialAction(kActionLand);
  AddSpecialAction(kActionTakeOff);
}

int UnitCrux::InitModels() {
  BindModelNodes();
  return AirUnit::InitModels();
}

bool UnitCrux::CanLoad(const UnitTemplate* cargo) {
  // Nobody climbs into a flying transport; one that is itself carried loads as on the ground.
  if (air_status == kAirAirborne && state->transpId == kNoEntity) return false;
  return TakesGroundCargo(*this, cargo);
}

}  // namespace kvz
