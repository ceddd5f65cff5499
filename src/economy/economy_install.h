// Installs the player economy at start-up: the economy services, the player records' economy
// objects and the building-removal hook; and the players' economies, which the code at and above
// the economy calls directly and the layers below reach through Economy().
#pragma once

#include <cstdint>
#include <string>

#include "economy/economy_services.h"

namespace kvz {

void InstallPlayerEconomy();

// The players' economies: each operation finds the player's economy object (or the building's
// own) and does nothing, or answers none, for a player without one.
class PlayerEconomies final : public EconomyServices {
 public:
  void UpdateEconomy(int player, float gameTime) override;
  void CheckHQConnections(int player) override;
  void CreateRealTubes(int player) override;
  void CreateTubePath(int player, const int32_t coordinates[4]) override;
  void ClearTubePathMarks(int player) override;
  int SaveEconomy(int player, const char*) override;
  bool GetProductionProgress(Entity* building, float& progress, float& total) override;
  int32_t ItemsNetTopKind(int player, const UnitTemplate* t) override;
  int32_t ItemsNetTopNextKind(int player, const UnitTemplate* t) override;
  int32_t ItemsNetTopDoneKind(int player, const UnitTemplate* t) override;
  std::string ItemsNetRequirementsText(int player, const UnitTemplate* t, int32_t kind) override;
  void ItemsNetSetDoneByTemplate(int player, const UnitTemplate* t, int32_t kind) override;
  void ActivateEconomicAI(int player) override;
  void RestartEconomyPlan(int player) override;
  void OnBuildingPlaced(int player, Entity* building) override;
  void OnBuildingCompleted(int player, Entity* building) override;
  bool IsWithinRailLength(int player, int32_t x, int32_t z) override;
  Entity* EnergyNetNearestBuilding(int player, int32_t x, int32_t z, int32_t radius) override;
  bool HasEnergyNet(int player) override;
  bool EnergyNetIsNear(int player, int32_t x, int32_t z, int32_t radius) override;
  const UnitProjection* ShipyardFreeDock(Entity* shipyard) override;
  const TubeRoutePlan* GetTubeRoutePlan(int player) override;
  float RateTubeSegment(int player, int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
  void EconomyOnLoad(int player) override;
  void EconomyClear(int player) override;
  void PurgeCreatorList(int player) override;
};

// The players' economies, which the program's start-up also installs as Economy().
PlayerEconomies& ProgramEconomy();

}  // namespace kvz
