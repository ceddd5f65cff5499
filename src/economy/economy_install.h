// The players' economies, which the code at and above the economy calls directly and the layers
// below reach through Economy().
#pragma once

#include <cstdint>
#include <string>

#include "economy/economy_services.h"

namespace kvz {

class UnitProjection;

// The players' economies: each operation finds the player's economy object (or the building's
// own) and does nothing, or answers none, for a player without one. The overrides answer the
// layers below the economy through Economy(); the other operations serve only the code at and
// above the economy, which calls them here.
class PlayerEconomies final : public EconomyServices {
 public:
  void MakePlayerEconomy(PlayerRecord& record) override;
  void UpdateEconomy(int player, float gameTime) override;
  void CheckHQConnections(int player) override;
  void CreateRealTubes(int player) override;
  void CreateTubePath(int player, const int32_t coordinates[4]) override;
  void ClearTubePathMarks(int player) override;
  bool GetProductionProgress(Entity* building, float& progress, float& total) override;
  int32_t ItemsNetTopKind(int player, const UnitTemplate* t) override;
  int32_t ItemsNetTopNextKind(int player, const UnitTemplate* t) override;
  int32_t ItemsNetTopDoneKind(int player, const UnitTemplate* t) override;
  std::string ItemsNetRequirementsText(int player, const UnitTemplate* t, int32_t kind) override;
  bool IsWithinRailLength(int player, int32_t x, int32_t z) override;
  const TubeRoutePlan* GetTubeRoutePlan(int player) override;
  float RateTubeSegment(int player, int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
  void OnBuildingRemoved(Entity* building) override;
  int32_t ItemsNetUpgradeLevel(const Entity* entity) override;

  // PlayerEconomy::OnSave: the player's economy files (items net, planned buildings, tube
  // routes) into a save folder; 0 when written or when there is nothing to write, -1 when a
  // file could not be written.
  int SaveEconomy(int player, const char* folder);
  // items_net::set_done_by_template: a new entity tells the player's items net that its
  // template is had (units as kind 3, technologies as kind 1); nothing without an items net.
  void ItemsNetSetDoneByTemplate(int player, const UnitTemplate* t, int32_t kind);
  // The mission start marks a computer player's economic AI active and restarts its plan.
  void ActivateEconomicAI(int player);
  // The economic AI's building plan starts again from what the player now has.
  void RestartEconomyPlan(int player);
  // PlayerEconomy::OnBuildingPlaced: the game server has put a new construction site of the
  // player on the map (its tubes join it to the net, the economic AI plans it);
  // PlayerEconomy::OnBuildingCompleted: a site of a player with an economy headquarters is
  // finished.
  void OnBuildingPlaced(int player, Entity* building);
  void OnBuildingCompleted(int player, Entity* building);
  // EnergyNet::FindNearestBuilding of the player's energy net: its building nearest to the world
  // point within the radius; null when the player has no net or none lies within it.
  Entity* EnergyNetNearestBuilding(int player, int32_t x, int32_t z, int32_t radius);
  // Whether the player's economy has an energy net.
  bool HasEnergyNet(int player);
  // EnergyNet::IsNear: whether the player's energy net reaches the world point within the radius.
  bool EnergyNetIsNear(int player, int32_t x, int32_t z, int32_t radius);
  // BShipyard::IsDockFree and BShipyard::GetDockFootprint: the picture of the shipyard's dock
  // when its dock is free, null when it is not (the shipyard then blocks with its own picture).
  const UnitProjection* ShipyardFreeDock(Entity* shipyard);
  // PlayerEconomy::OnLoad: the player's economy reads its files when a mission has loaded;
  // PlayerEconomy::Clear: it forgets everything when the mission unloads;
  // PurgeCreatorList: the player's economy headquarters drops the drones that are gone.
  void EconomyOnLoad(int player);
  void EconomyClear(int player);
  void PurgeCreatorList(int player);
};

// The players' economies, which the program's start-up also installs as Economy().
PlayerEconomies& ProgramEconomy();

}  // namespace kvz
