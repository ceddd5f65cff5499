// A player's economy: the hub of the player's energy net, tubes net and economic-AI plan. It is
// rebuilt at every mission load, hears of every building placed, completed and removed, shares
// energy and water every tick and, for a computer player whose economic AI runs, watches the six
// stocks and reacts to shortages by switching buildings, joining idle producers by tubes and
// ordering new ones.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>

#include "economy/eai_services.h"
#include "entities/entity_id.h"
#include "game/game_state.h"

namespace kvz {

class Entity;
class EnergyNet;
class PlayerRecord;
class TubesNet;
class UnitTemplate;
class items_net;

enum ShortageLevel : int32_t {
  kShortageCalm = 0,
  kShortageLow = 1,
  kShortageCritical = 2,
  kShortageEmergency = 3,
};

enum ResourceWatch : int32_t {
  kWatchNormal = 0,
  kWatchLow = 1,
  kWatchCritical = 2,
};

// The watch order (not the ResourceKind order).
enum WatchIndex : int {
  kWatchEnergy = 0,
  kWatchWater = 1,
  kWatchSteel = 2,
  kWatchHighSteel = 3,
  kWatchAldinium = 4,
  kWatchIron = 5,
  kWatchCount = 6,
};

// The building counters.
enum BuildingCounter : int {
  kCountProducers = 0,
  kCountPowerPlants = 1,
  kCountWeatherPlants = 2,  // wind, solar and tidal
  kCountPumpingStations = 3,
  kCountSteelWorks = 4,
  kCountSpecialSteelWorks = 5,
  kCountAldiniumMines = 6,
  kCountIronMines = 7,
  kBuildingCounterCount = 8,
};

// Whether the entity is there and is a building.
bool IsBuildingEntity(const Entity* e);

struct EconomyTimedEvent {
  float secondsLeft = 0.0f;  // negative: does not count down
  int32_t item = -1;
  int32_t level = 0;
};

// A stock below this is critical.
constexpr float kCriticalStock = 5.0f;
// Seconds of calm between two checks whether the plan still has work.
constexpr float kPlanCheckPeriod = 15.0f;
// Seconds of the waits the reactions add: after joining or switching on a producer, and after
// deciding not to (or failing to) order one.
constexpr float kConnectWait = 10.0f;
constexpr float kOrderWait = 7.0f;
// Steps of one route search before it is given up.
constexpr int32_t kRouteSearchStepCap = 2000000;

class PlayerEconomy : public PlayerPart {
 public:
  PlayerEconomy();
  ~PlayerEconomy() override;
  PlayerEconomy(const PlayerEconomy&) = delete;
  PlayerEconomy& operator=(const PlayerEconomy&) = delete;

  // ------------------------------------------------------------ lifecycle
  void Clear();
  void OnLoad(PlayerRecord* owner);
  // False when a file could not be written.
  bool OnSave();
  void Update(float gameTime);
  void RestartPlan();

  // ------------------------------------------------------------ building hooks
  void OnBuildingPlaced(Entity* building);
  void OnBuildingCompleted(Entity* building);
  void OnBuildingRemoved(Entity* building);
  void OnBuildingProduced(const UnitTemplate* unitTemplate, Entity* building);
  void CheckHQConnections();
  void SetLastTubePath(std::unique_ptr<TubePathfinder> path);

  // ------------------------------------------------------------ tactical AI
  // Whether the plan has a producer for the template's item and the item can be produced now or
  // lies on a way of producible steps.
  bool CanObtain(const UnitTemplate* unitTemplate) const;
  bool IsRequested(const UnitTemplate* unitTemplate) const;
  // Appends {item, count} for the first template of the type code; nothing when it has no item.
  void RequestItem(int32_t typeCode, int32_t count);
  void ClearRequests();
  int32_t GetRequestTotal() const;

  // ------------------------------------------------------------ reactions
  void CountBuilding(Entity* building);
  void UncountBuilding(Entity* building);
  void ReactToShortage();
  void ConnectShortResource(int32_t count, int32_t typeCode, int32_t state, int32_t keyItem);
  void SwitchAllOn();
  void SwitchForLow();
  void SwitchForCritical();
  void SwitchAllOff();
  void PlaceFollowUpBuilding(Entity* building);
  std::unique_ptr<TubePathfinder> FindTubePathToHQ(Entity* building);
  bool EconomyHQCell(Entity*& hq, int32_t& gridX, int32_t& gridY);
  bool FindTubePathFromSite(int32_t x, int32_t z, const TubeArea* startArea, const TubeArea* startSide);

  // ------------------------------------------------------------ fields
  uint8_t aldiniumExhausted = 0;
  uint8_t ironExhausted = 0;
  float planCheckTimer = 0.0f;
  uint8_t calmAgain = 0;
  uint8_t highSteelSeen = 0;
  std::list<EconomyTimedEvent> timedEvents;  // head first
  int32_t shortageLevel = kShortageCalm;
  int32_t watch[kWatchCount] = {};
  float bestStock[kWatchCount] = {};
  int32_t counters[kBuildingCounterCount] = {};
  Entity* economyHQ = nullptr;  // not owned; cleared when the HQ is uncounted
  float lastUpdateTime = 0.0f;
  uint8_t eaiActive = 0;
  uint8_t lastRouteSearchCapped = 0;  // the last FindTubePathFromSite ended at its step cap
  PlayerRecord* owner = nullptr;
  std::unique_ptr<items_net> itemsNet;
  std::unique_ptr<EAIPlan> plan;
  std::unique_ptr<EnergyNet> energyNet;
  std::unique_ptr<TubesNet> tubesNet;
  std::unique_ptr<TubePathfinder> lastTubePath;

  int PlayerNumber() const;
  Entity* FirstEntity() const;
  // The HQ's free builder drones (0 without an HQ).
  int32_t FreeCreators() const;

  // The program-wide resync flag: set at program start and by the player tick's warm-up after
  // every load; the next update starts a new time base and clears it.
  static uint8_t& TimeResetFlag();

 private:
  enum class SwitchRule { kAllOn, kLow, kCritical, kAllOff };
  void RunSwitches(SwitchRule rule);
  void ShortageWatch();
  void StepTimedEvents(float dt);
  void CheckPlan(float dt);
  void RebuildEnergyNet();
  void AddWait(float seconds, int32_t level);
  bool AwaitedBuilding(Entity* building) const;
  void Calm();

  // How many times each building was counted (placed, completed), so that its removal takes
  // exactly that away.
  std::unordered_map<EntityID, uint8_t> counted_;
};

// The squared x/z distance between two integer points.
inline int64_t Distance2XZ(int32_t x0, int32_t z0, int32_t x1, int32_t z1) {
  const int64_t dx = static_cast<int64_t>(x1) - x0;
  const int64_t dz = static_cast<int64_t>(z1) - z0;
  return dx * dx + dz * dz;
}

}  // namespace kvz
