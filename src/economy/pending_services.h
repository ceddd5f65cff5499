// What the economy answers for the parts that are built after it: the shipyard's free dock (it
// comes with the factories), and the tube route the interface's tube drawing plans. Until those
// parts install themselves a stand-in (pending_standin.cpp) answers as a player without them.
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
  // The tube route the player is drawing, null when none.
  virtual const TubeRoutePlan* GetTubeRoutePlan(int player) = 0;
};

PendingEconomyServices& PendingEconomy();
// Installs the real parts (not owned); null puts the stand-in back.
void InstallPendingEconomy(PendingEconomyServices* services);

}  // namespace kvz
