// The stand-in for the economy's parts built later: no player has an items net (no kind known,
// nothing missing, nothing to mark), no shipyard has a free dock and nobody draws a tube route.
#include "economy/pending_services.h"

namespace kvz {
namespace {

class PendingStandIn final : public PendingEconomyServices {
 public:
  int32_t ItemsNetTopKind(int, const UnitTemplate*) override { return -1; }
  int32_t ItemsNetTopNextKind(int, const UnitTemplate*) override { return -1; }
  int32_t ItemsNetTopDoneKind(int, const UnitTemplate*) override { return -1; }
  std::string ItemsNetRequirementsText(int, const UnitTemplate*, int32_t) override { return {}; }
  void ItemsNetSetDoneByTemplate(int, const UnitTemplate*, int32_t) override {}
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
