// The stand-in for the economy's part built later: no shipyard has a free dock.
#include "economy/pending_services.h"

namespace kvz {
namespace {

class PendingStandIn final : public PendingEconomyServices {
 public:
  const UnitProjection* ShipyardFreeDock(Entity*) override { return nullptr; }
};

PendingEconomyServices*& Installed() {
  static PendingEconomyServices* installed = nullptr;
  return installed;
}

}  // namespace

PendingEconomyServices& PendingEconomy() {
  static PendingStandIn standIn;
  PendingEconomyServices* installed = Installed();
  return installed ? *installed : standIn;
}

void InstallPendingEconomy(PendingEconomyServices* services) { Installed() = services; }

}  // namespace kvz
