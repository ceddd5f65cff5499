// A gun vehicle: its own behaviour comes with the unit classes; until then it is
// its base class with its own class name.
#pragma once

#include "units/turret_vehicle.h"

namespace kvz {

class UnitVulture : public TurretVehicle {};

}  // namespace kvz
