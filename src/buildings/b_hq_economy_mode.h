// The economy headquarters: the player's pool of builder drones (free and working), the queue of
// the buildings' drone requests served nearest first, the door and the lamps, the local
// player's small steady income, and its save keys.
#pragma once

#include <cstdint>
#include <vector>

#include "buildings/building_base.h"

namespace kvz {

class BuildingPanelView;
class UnitCreator;

// A building's request for drones.
struct CreatorRequest {
  EntityID building = kNoEntity;
  uint32_t reserved = 0;  // always 0
  int32_t serial = 0;
  int32_t wanted = 0;     // still wanted; 255: as many as are free at each dispatch
  int32_t sent = 0;
};

constexpr int kCreatorRequestMax = 16;
// Registrations beyond this destroy the new drone.
constexpr int32_t kCreatorsRegisteredMax = 254;
// The headquarters spawns drones itself only while it has fewer than this.
constexpr int32_t kCreatorsSpawnedMax = 64;
constexpr int32_t kAllCreators = 255;
// Seconds between drones leaving home at once.
constexpr float kCreatorDepartureSpacing = 6.0f;

enum HQDoorState : int32_t { kDoorOpening = 0, kDoorClosing = 1, kDoorOpen = 2, kDoorClosed = 3 };

// The texts of every reason of a refused building placement, in the game messages, and the
// voice of the first.
void ReportPlacementRefusal(uint32_t reasons);

class BHQEconomyMode : public BuildingBase {
 public:
  BHQEconomyMode();

  bool CanSwitchOff() override { return false; }
  void Save(std::string* file) override;
  void LoadKey(const DefCommand& command) override;
  void SetTabListPosition(int32_t tab, int32_t position) override;
  void Work(float gameTime) override;
  void BindModelNodes() override;
  int InitModels() override;
  void Destroy(float seconds) override;
  int Update(float gameTime) override;
  void RebaseTimes(float now) override;

  // A request for n drones for a building; its serial, or -1 (n 0, no building, full queue).
  int32_t AskForCreator(EntityID building, int32_t count);
  void CancelCreatorRequest(EntityID building, int32_t count);
  int32_t GetRequestedCreators(EntityID building) const;
  int32_t CountCreatorsWorkingFor(const Entity* building) const;
  void RegisterCreator(Entity* creator);
  void ReturnCreator(Entity* creator);
  void GetCreatorExitPoint(float out[3]) const;
  void GetCreatorNodePosition(float out[3]) const;
  // Starts the door's opening from any state (the drone's ResetDoor).
  void OpenDoor() { doorState = kDoorOpening; }
  void SpawnCreator();
  void PurgeCreatorList();
  // The dispatch of free drones to the queued requests, nearest first.
  void Dispatch(float now);
  // True when a dispatched drone sets off from the headquarters itself: such departures are
  // spaced 6.0 s apart.
  bool StartsFromHome(const UnitCreator& creator) const;

  // ------------------------------------------------------------ the build menu (b_hq_build_menu.cpp)
  void OpenActionPanel() override;
  // The group tabs' list events: area 0 a building type's cell (value: its build action id),
  // area 1 the creator list (index 0 "+", 1 "-"), area 2 the units inside.
  void OnBuildingTabCommand(int32_t value, int32_t area, int32_t index) override;
  // In command mode 12 places the building chosen in the menu at the pointer's terrain point.
  int32_t ExecuteCommandOnTarget(Entity* target) override;
  static void OnPanelTabSelected(BuildingPanelView& panel, BuildingBase* building);
  // The three creator items of a tab's first list.
  void FillCreatorList(BuildingPanelView& panel, int tab) const;

  bool firstCreatorsOrdered = false;
  int32_t tabScroll[3] = {};
  bool lampsOn = false;
  int32_t assignmentCounter = 0;
  int32_t lampNodes[3] = {-1, -1, -1};
  float creatorNodeOffset[3] = {};
  std::vector<EntityID> freeCreators;
  std::vector<EntityID> workingCreatorIds;
  int32_t registeredCreators = 0;
  std::vector<CreatorRequest> requests;
  int32_t requestSerial = 0;
  int32_t creatorsPerBuilding = 1;
  float nextDispatchTime = 0.0f;
  int32_t doorState = kDoorClosed;
  float doorPosition = 0.0f;
  float doorOpenedTime = 0.0f;
  ConstAnim* doorModel = nullptr;  // owned by the model cache

 private:
  // A free drone during the dispatch: its id and, when it still exists, its position.
  struct DispatchEntry {
    EntityID id = kNoEntity;
    bool present = false;
    float x = 0.0f;
    float z = 0.0f;
  };
  void UpdateDoor(float now);
  float lastDoorTime_ = -1.0f;
  std::vector<DispatchEntry> dispatchList_;  // kept between frames so the dispatch allocates nothing
};

}  // namespace kvz
