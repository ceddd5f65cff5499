// The economy's stand-in until the player economy, the tubes net and the items net are built:
// no player has an economy step, economy files, a tubes net or an energy net, nothing is in
// production, no shipyard has a free dock, and no item is known.
#include "economy/economy_services.h"

namespace kvz {
namespace {

class EconomyStandIn final : public EconomyServices {
 public:
  void UpdateEconomy(int, float) override {}
  void CheckHQConnections(int) override {}
  void CreateRealTubes(int) override {}
  void CreateTubePath(int, const int32_t*) override {}
  void ClearTubePathMarks(int) override {}
  int SaveEconomy(int, const char*) override { return 0; }
  bool GetProductionProgress(Entity*, float& progress, float& total) override {
    progress = 0.0f;
    total = 0.0f;
    return false;
  }
  int32_t ItemsNetTopKind(int, const UnitTemplate*) override { return -1; }
  int32_t ItemsNetTopNextKind(int, const UnitTemplate*) override { return -1; }
  int32_t ItemsNetTopDoneKind(int, const UnitTemplate*) override { return -1; }
  std::string ItemsNetRequirementsText(int, const UnitTemplate*, int32_t) override { return {}; }
  // No player has an energy net or plans tubes.
  bool IsWithinRailLength(int, int32_t, int32_t) override { return false; }
  Entity* EnergyNetNearestBuilding(int, int32_t, int32_t, int32_t) override { return nullptr; }
  bool EnergyNetIsNear(int, int32_t, int32_t, int32_t) override { return false; }
  const UnitProjection* ShipyardFreeDock(Entity*) override { return nullptr; }
  const TubeRoutePlan* GetTubeRoutePlan(int) override { return nullptr; }
  float RateTubeSegment(int, int32_t, int32_t, int32_t, int32_t) override { return 1.0f; }
};

EconomyServices*& Installed() {
  static EconomyServices* installed = nullptr;
  return installed;
}

}  // namespace

EconomyServices& Economy() {
  static EconomyStandIn standIn;
  EconomyServices* installed = Installed();
  return installed ? *installed : standIn;
}

void InstallEconomy(EconomyServices* economy) { Installed() = economy; }

}  // namespace kvz
