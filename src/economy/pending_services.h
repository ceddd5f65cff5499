// What the economy answers for the parts that are built after it: the shipyard's free dock (it
// comes with the factories). Until that part installs itself a stand-in (pending_standin.cpp)
// answers as a player without it.
#pragma once

#include <cstdint>
#include <string>

#include "economy/economy_services.h"

namespace kvz {

class PendingEconomyServices {
 public:
  virtual ~PendingEconomyServices() = default;
  // BShipyard::IsDockFree and GetDockFootprint: null when the dock is not free.
  virtual const UnitProjection* ShipyardFreeDock(Entity* shipyard) = 0;
};

PendingEconomyServices& PendingEconomy();
// Installs the real parts (not owned); null puts the stand-in back.
void InstallPendingEconomy(PendingEconomyServices* services);

}  // namespace kvz
