// What a player's economy asks of the economic AI: its build plan (EAIPlan) and the tube-route
// pathfinder (TubePathfinder). The economic AI builds the real ones and installs a maker for
// each; until then the stand-ins (eai_standin.cpp) keep the plan's request list and its HQ and
// producer entries and plan nothing, and the pathfinder fails at once.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace kvz {

class Entity;
class PlayerEconomy;
class UnitTemplate;

// One building the plan knows: the economy HQ entry or a producer, with the job it was given.
struct EAIPlanEntry {
  Entity* building = nullptr;  // not owned
  int32_t jobItem = -1;        // items-net index, -1 none
  int32_t jobReference = 0;
};

// One unit request of the tactical AI.
struct EAIRequest {
  int32_t item = -1;
  int32_t count = 0;
  uint8_t flags[2] = {};
};

// The cached items-net indices of the producer buildings the reactions order.
enum EAIKeyItem : int {
  kKeyPumpingStation = 0,
  kKeyPowerPlant = 1,
  kKeySteelWorks = 2,
  kKeySpecialSteelWorks = 3,
  kKeyAldiniumMine = 4,
  kKeyIronOreMine = 5,
  kKeyItemCount = 6,
};

class EAIPlan {
 public:
  virtual ~EAIPlan() = default;
  virtual void SetWeights(float a, float b, float c) = 0;
  virtual void SetOwner(PlayerEconomy* economy) = 0;
  virtual void AddBuilding(Entity* building) = 0;
  virtual void RemoveBuilding(Entity* building) = 0;
  virtual void CacheKeyItems() = 0;
  virtual void BuildInitialToDoList() = 0;
  virtual void Restart() = 0;
  virtual void Replan(const UnitTemplate* unitTemplate, Entity* building) = 0;
  virtual void Clear() = 0;
  // Null for item -1 or when no producer can make the item.
  virtual EAIPlanEntry* FindProducer(int32_t item) = 0;
  // Decides on and creates a building for the item; `created` tells whether one was made.
  virtual void CreateBuilding(int32_t item, int32_t one, int32_t creators, bool& created) = 0;
  // Chooses sites for energy-net buildings between the two world points.
  virtual bool ChooseSite(int32_t x1, int32_t z1, int32_t x2, int32_t z2) = 0;

  int32_t phase = 0;
  EAIPlanEntry* hqEntry = nullptr;
  std::vector<EAIPlanEntry> producers;  // in list order
  std::vector<EAIRequest> requests;     // in list order
  int32_t keyItems[kKeyItemCount] = {-1, -1, -1, -1, -1, -1};
};

// A rectangle of cells {x0, x1, y0, y1}, bounds included.
struct TubeArea {
  int32_t x0 = 0;
  int32_t x1 = 0;
  int32_t y0 = 0;
  int32_t y1 = 0;
};

// The pathfinder's states the economy reads.
constexpr int32_t kPathfinderFailed = 0;
constexpr int32_t kPathfinderReady = 11;

class TubePathfinder {
 public:
  virtual ~TubePathfinder() = default;
  virtual void Reset() = 0;
  virtual void SetRouteFromEntity(Entity* entity, int32_t goalX, int32_t goalY) = 0;
  // Grid units; the pathfinder halves them into cells.
  virtual void SetRoute(int32_t startX, int32_t startY, int32_t goalX, int32_t goalY) = 0;
  virtual void Step() = 0;
  // The cells of a ready route, start first.
  virtual std::vector<std::pair<int32_t, int32_t>> Cells() const = 0;

  int32_t state = kPathfinderFailed;
  TubeArea startArea;
  TubeArea startSide;
  TubeArea goalArea;
  TubeArea goalSide;
};

// The makers the economy calls; the economic AI installs its own (null puts the stand-ins back).
struct EAIMakers {
  std::unique_ptr<EAIPlan> (*makePlan)() = nullptr;
  std::unique_ptr<TubePathfinder> (*makePathfinder)() = nullptr;
};
void InstallEAIMakers(const EAIMakers& makers);
std::unique_ptr<EAIPlan> MakeEAIPlan();
std::unique_ptr<TubePathfinder> MakeTubePathfinder();

}  // namespace kvz
