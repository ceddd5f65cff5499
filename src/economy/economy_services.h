// What the game core asks of the economy: a player's economy step and headquarters links, the
// tubes net's handling of a received tube path, a building's production progress and the items
// net's kinds and requirement texts. The players' economy objects answer it (economy_install.cpp);
// tests may install their own.
// The saves ask it too: a player's economy files in a save folder.
#pragma once

#include <cstdint>
#include <string>

#include "base/service_seam.h"

namespace kvz {

class Entity;
class UnitTemplate;
class UnitProjection;

// One straight segment of the tube a player draws, in cells of 16 world units.
struct DrawnTubeSegment {
  int32_t x0 = 0;
  int32_t y0 = 0;
  int32_t x1 = 0;
  int32_t y1 = 0;
  int32_t state = 0;  // TubeSegmentState
  DrawnTubeSegment* next = nullptr;
};
enum TubeSegmentState : int32_t {
  kTubeSegmentBuildable = 0,
  kTubeSegmentBlocked = 1,
  kTubeSegmentHidden = 2,
};
// The tube route a player draws, kept by the player's tubes net: the drawing state and the
// drawn segments, first to last (owned by the tubes net). The preview and its price show only
// while a previewed end exists.
struct TubeRoutePlan {
  int32_t drawing = 0;  // kTubeNotDrawing, kTubeLaying or kTubePreviewed
  DrawnTubeSegment* first = nullptr;
};
constexpr int32_t kTubeNotDrawing = 0;
constexpr int32_t kTubeLaying = 1;
constexpr int32_t kTubePreviewed = 2;
// The price of a tube: energy and steel per world unit of its length (steel taken x 0.1).
constexpr int32_t kTubeEnergyRate = 2;
constexpr int32_t kTubeSteelRate = 1;
// The length a drawn route is priced by: each buildable or blocked segment from cell centre to
// cell centre (a diagonal one 1.4 times a side), times the share of it the player's tubes net
// rates as new.
float DrawnTubeLength(int player, const DrawnTubeSegment* first);

// True when the local player's stocks of energy, high-grade steel, steel and water each cover
// the template's building cost (exactly the cost is enough); false for no template or no local
// player.
bool CanAffordBuilding(const UnitTemplate* unitTemplate);

class EconomyServices {
 public:
  virtual ~EconomyServices() = default;

  // ------------------------------------------------------------ a player's economy
  // PlayerEconomy::Update: one economy step of the player (taking the resync flag of the player
  // tick: a set flag makes this step start the economy's clock anew).
  virtual void UpdateEconomy(int player, float gameTime) = 0;
  // PlayerEconomy::CheckHQConnections: which buildings are joined to the headquarters.
  virtual void CheckHQConnections(int player) = 0;
  // The player's tubes net: TubesNet::CreateRealTubes (record, 1), TubesNet::CreatePath with
  // the four coordinates of a received path, TubesNet::ClearPathMarks.
  virtual void CreateRealTubes(int player) = 0;
  virtual void CreateTubePath(int player, const int32_t coordinates[4]) = 0;
  virtual void ClearTubePathMarks(int player) = 0;
  // PlayerEconomy::OnSave: the player's economy files (items net, planned buildings, tube
  // routes) into a save folder; 0 when written or when there is nothing to write, -1 when a
  // file could not be written.
  virtual int SaveEconomy(int player, const char* folder) = 0;

  // ------------------------------------------------------------ the building base
  // BuildingBase::GetProductionProgress: progress and total cost or time of the building's
  // current production item; false when there is none.
  virtual bool GetProductionProgress(Entity* building, float& progress, float& total) = 0;

  // ------------------------------------------------------------ the items net of a player
  // items_net::get_top_kind, get_top_next_kind, get_top_done_kind: the highest kind 4..7 among
  // the template's available items, among those one step away, and among those done; -1 none.
  virtual int32_t ItemsNetTopKind(int player, const UnitTemplate* unitTemplate) = 0;
  virtual int32_t ItemsNetTopNextKind(int player, const UnitTemplate* unitTemplate) = 0;
  virtual int32_t ItemsNetTopDoneKind(int player, const UnitTemplate* unitTemplate) = 0;
  // items_net::get_requirements_text: the missing requirements of a kind; empty when none.
  virtual std::string ItemsNetRequirementsText(int player, const UnitTemplate* unitTemplate, int32_t kind) = 0;
  // items_net::set_done_by_template: a new entity tells the player's items net that its
  // template is had (units as kind 3, technologies as kind 1); nothing without an items net.
  virtual void ItemsNetSetDoneByTemplate(int player, const UnitTemplate* unitTemplate, int32_t kind) = 0;
  // The economic AI's building plan starts again from what the player now has.
  virtual void RestartEconomyPlan(int player) = 0;
  // The mission start marks a computer player's economic AI active and restarts its plan.
  virtual void ActivateEconomicAI(int player) = 0;
  // PlayerEconomy::OnBuildingPlaced: the game server has put a new construction site of the
  // player on the map (its tubes join it to the net, the economic AI plans it);
  // PlayerEconomy::OnBuildingCompleted: a site of a player with an economy headquarters is
  // finished.
  virtual void OnBuildingPlaced(int player, Entity* building) = 0;
  virtual void OnBuildingCompleted(int player, Entity* building) = 0;

  // ------------------------------------------------------------ nets and tube plans
  // EnergyNet::IsWithinRailLength of the player's energy net: whether a node of the net lies
  // within the longest rail of the world point.
  virtual bool IsWithinRailLength(int player, int32_t x, int32_t z) = 0;
  // EnergyNet::FindNearestBuilding of the player's energy net: its building nearest to the world
  // point within the radius; null when the player has no net or none lies within it.
  virtual Entity* EnergyNetNearestBuilding(int player, int32_t x, int32_t z, int32_t radius) = 0;
  // EnergyNet::IsNear: whether the player's energy net reaches the world point within the radius.
  virtual bool EnergyNetIsNear(int player, int32_t x, int32_t z, int32_t radius) = 0;
  // Whether the player's economy has an energy net.
  virtual bool HasEnergyNet(int player) = 0;

  // ------------------------------------------------------------ shipyards
  // BShipyard::IsDockFree and BShipyard::GetDockFootprint: the picture of the shipyard's dock
  // when its dock is free, null when it is not (the shipyard then blocks with its own picture).
  virtual const UnitProjection* ShipyardFreeDock(Entity* shipyard) = 0;
  // The tube route the player draws (its tubes net's drawing state and segments), null when
  // the player draws none.
  virtual const TubeRoutePlan* GetTubeRoutePlan(int player) = 0;
  // TubesNet::RateSegment: the share 0..1 of the segment between two cells that lies outside
  // the existing net's node rectangles (1 for an empty net).
  virtual float RateTubeSegment(int player, int32_t x0, int32_t y0, int32_t x1, int32_t y1) = 0;

  // ------------------------------------------------------------ mission load and unload
  // PlayerEconomy::OnLoad: the player's economy reads its files when a mission has loaded;
  // PlayerEconomy::Clear: it forgets everything when the mission unloads;
  // PurgeCreatorList: the player's economy headquarters drops the drones that are gone.
  virtual void EconomyOnLoad(int player) = 0;
  virtual void EconomyClear(int player) = 0;
  virtual void PurgeCreatorList(int player) = 0;
};

inline EconomyServices& Economy() { return ServiceSeam<EconomyServices>::Get(); }
// Installs another implementation in place of the program's own (not owned; tests); null gives
// the program's own back.
inline void InstallEconomy(EconomyServices* economy) { ServiceSeam<EconomyServices>::Install(economy); }

}  // namespace kvz
