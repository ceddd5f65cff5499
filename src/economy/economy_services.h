// What the game core asks of the economy: a player's economy step and headquarters links, the
// tubes net's handling of a received tube path, the building base's work bookkeeping and
// warnings, production progress and the items net's kinds and requirement texts. The economy
// code implements it; until then a stand-in (economy_standin.cpp) does the least its callers
// need.
#pragma once

#include <cstdint>
#include <string>

namespace kvz {

class Entity;
class UnitTemplate;

// BuildingState of a finished building that works.
constexpr int32_t kBuildingWorking = 4;
// Frames a new building waits before its first work step.
constexpr int32_t kBuildingWorkWarmUp = 4;

// What the player tick and the node-effect pass read and write of a building's work, kept by the
// building base.
struct BuildingWork {
  int32_t buildingState = kBuildingWorking;  // BuildingState
  int32_t workWaitCount = kBuildingWorkWarmUp;  // frames to skip before the next work step
  float lastWorkTime = -1.0f;  // game time of the last work step, -1.0 for none
  uint8_t workSwitch = 1;  // 0: switched off by its owner
};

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

  // ------------------------------------------------------------ the building base
  // The work bookkeeping of a building; null for an entity that is no building.
  virtual BuildingWork* GetBuildingWork(Entity* entity) = 0;
  // BuildingBase::ClearWarnings: the building's shortage warnings cleared before a work step.
  virtual void ClearWarnings(Entity* building) = 0;
  // BuildingBase::CheckEnergyConnection: whether a building that needs the energy net is
  // linked to it (setting or clearing its no-energy warning).
  virtual bool CheckEnergyConnection(Entity* building) = 0;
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
};

EconomyServices& Economy();
// Installs the economy code (not owned); null puts the stand-in back.
void InstallEconomy(EconomyServices* economy);

}  // namespace kvz
