// What a player's economy asks of the economic AI: its build plan (EAIPlan) and the tube-route
// pathfinder (TubePathfinder). The economic AI builds both and the program installs a maker for
// each, with the game server's creation of the buildings the plan places; without them the
// economy has no plan and no pathfinder.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "entities/entity_id.h"

namespace kvz {

class Entity;
class PlayerEconomy;
class UnitTemplate;
struct PlanNode;

// A building the plan gives work: the economy HQ (an HQ slot) or a producer. The building is
// kept by id and looked up on use, so a building deleted behind the plan's back reads as none.
struct ProducerSlot {
  EntityID producer = kNoEntity;
  int32_t jobItem = -1;        // items-net index in production, -1 idle
  PlanNode* entry = nullptr;   // the plan entry it serves, not owned
  // The producer, or null when there is none or it is gone.
  Entity* Building() const;
};

// One unit request of the tactical AI.
struct EAIRequest {
  int32_t item = -1;
  int32_t count = 0;
  uint8_t flags[2] = {};
};

// The 37 cached items-net indices of the key buildings and their upgrades: for each building
// type in type-code order its item, then for the six with upgrades the three upgrade levels.
enum EAIKeyItem : int {
  kKeyIronOreMine = 0,
  kKeyAldiniumMine = 4,
  kKeySteelWorks = 13,
  kKeySpecialSteelWorks = 17,
  kKeyPowerPlant = 21,
  kKeyPumpingStation = 28,
  kKeyItemCount = 37,
};
// The key slot of a template type code and item kind (2 or 3 the item itself, 5-7 the upgrade
// levels), -1 when the table has none.
int KeyItemSlot(int32_t typeCode, int32_t kind);

class EAIPlan {
 public:
  EAIPlan() { std::fill(std::begin(keyItems), std::end(keyItems), -1); }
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
  virtual ProducerSlot* FindProducer(int32_t item) = 0;
  // Decides on and creates a building for the item; `created` tells whether one was made.
  virtual void CreateBuilding(int32_t item, int32_t create, int32_t creators, bool& created) = 0;
  // Chooses sites for energy-net buildings between the two world points.
  virtual bool ChooseSite(int32_t x1, int32_t z1, int32_t x2, int32_t z2) = 0;

  int32_t phase = 0;
  std::list<ProducerSlot> hqSlots;    // the economy HQ's slots, in list order
  std::list<ProducerSlot> producers;  // in list order
  std::vector<EAIRequest> requests;   // in list order
  int32_t keyItems[kKeyItemCount];  // -1: none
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

// A building the economic AI puts up through the game server: template name, owner, centre x and
// z (world units), height (0: on the ground as the server places it), facing (direction byte)
// and the number of builder drones sent.
struct EAIBuildingOrder {
  const char* templateName = nullptr;
  int32_t owner = 0;
  int32_t x = 0;
  int32_t z = 0;
  int32_t height = 0;
  uint8_t facing = 0;
  uint8_t creators = 0;
};

// The economic AI's plan and a tube pathfinder as the economy makes them: the computer players'
// (ComputerPlayerServices), null where they make none. (The plan creates its buildings through
// the game server's seam, GameServerServices::CreateEaiBuilding.)
std::unique_ptr<EAIPlan> MakeEAIPlan();
std::unique_ptr<TubePathfinder> MakeTubePathfinder();

}  // namespace kvz
