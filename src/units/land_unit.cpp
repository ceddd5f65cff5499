// The land unit class. See land_unit.h.
#include "units/land_unit.h"

namespace kvz {

LandUnit::LandUnit() { min_ap_fraction = kMinApFraction; }

int LandUnit::InitModels() {
  UnitBase::InitModels();
  return 0;
}

int LandUnit::Update(float gameTime) {
  if (cargoSendOutPending && SendOutFirstCargo()) cargoSendOutPending = false;
  DestructionProgress progress;
  UpdateDestruction(gameTime, &progress);
  return 0;
}

}  // namespace kvz
