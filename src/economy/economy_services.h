// What the layers below the economy (the game core, the entity texts, the world grid's overlays)
// ask of it: a player's economy step and headquarters links, the tubes net's handling of a
// received tube path, a building's production progress, the items net's kinds and requirement
// texts, the energy net's rail reach and the tube route a player draws; the entities' building
// removal and the upgrade level an items net grants. The players' economy objects answer it
// (economy_install.cpp), which the code at and above the economy calls directly (the units' and
// buildings' services ask the granted upgrade level here too, so that their tests can set it);
// tests may install their own.
#pragma once

#include <cstdint>
#include <string>

#include "base/service_seam.h"

namespace kvz {

class Entity;
class PlayerRecord;
class UnitTemplate;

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
  // A zeroed economy of the player, which the record owns from now on (its economy and
  // economyPart); the template loading asks it for each record of the player table it makes.
  virtual void MakePlayerEconomy(PlayerRecord& record) = 0;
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

  // ------------------------------------------------------------ nets and tube plans
  // EnergyNet::IsWithinRailLength of the player's energy net: whether a node of the net lies
  // within the longest rail of the world point.
  virtual bool IsWithinRailLength(int player, int32_t x, int32_t z) = 0;
  // The tube route the player draws (its tubes net's drawing state and segments), null when
  // the player draws none.
  virtual const TubeRoutePlan* GetTubeRoutePlan(int player) = 0;
  // TubesNet::RateSegment: the share 0..1 of the segment between two cells that lies outside
  // the existing net's node rectangles (1 for an empty net).
  virtual float RateTubeSegment(int player, int32_t x0, int32_t y0, int32_t x1, int32_t y1) = 0;

  // ------------------------------------------------------------ what the entities ask
  // The owner's economy forgets a building that is being destroyed (nothing without one).
  virtual void OnBuildingRemoved(Entity* building) = 0;
  // items_net::get_upgrade_level of the owner's items net for the entity's template (0 without
  // an items net).
  virtual int32_t ItemsNetUpgradeLevel(const Entity* entity) = 0;
};

inline EconomyServices& Economy() { return ServiceSeam<EconomyServices>::Get(); }
// Installs another implementation in place of the program's own (not owned; tests); null gives
// the program's own back.
inline void InstallEconomy(EconomyServices* economy) { ServiceSeam<EconomyServices>::Install(economy); }

}  // namespace kvz
