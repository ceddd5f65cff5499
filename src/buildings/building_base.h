// The base class of every building: the footprint on the world grid, the placement with its
// levelling, the construction state machine driven by the builder drones of the economy
// headquarters, dismantling, the destruction effects, the models with their nodes, the seven
// warnings, the work switch with its switching by stock levels, and the building's save keys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "buildings/building_panel.h"
#include "entities/entity.h"

namespace kvz {

class BHQEconomyMode;

// The construction state of a building.
enum BuildingState : int32_t {
  kBuildingPlaced = 0,          // waiting for the first builder drone
  kBuildingStartDelay = 1,
  kBuildingLevelling = 2,
  kBuildingConstructing = 3,
  kBuildingFinished = 4,        // working
  kBuildingDismantleWait = 5,   // dismantling asked for, waiting for a drone
  kBuildingDismantling = 6,
};
constexpr int32_t kBuildingStateCount = 7;

// Bits of BuildingBase::buildingFlags.
enum BuildingFlag : uint32_t {
  kBuildingGroundLaid = 0x1,       // the construction ground texture is laid
  kBuildingReported = 0x2,         // the finished building was reported to the items net
  kBuildingPreBuilt = 0x4,         // builds itself without drones in the length of its build animation
  kBuildingKlayworRemoved = 0x8,
  kBuildingNoTubes = 0x10,
};

// The seven warnings, each 0 none, 1 short, 2 none available or stopped.
enum BuildingWarningIndex : int {
  kWarningWater = 0,
  kWarningEnergy = 1,
  kWarningIron = 2,
  kWarningAldinium = 3,
  kWarningHighSteel = 4,
  kWarningSteel = 5,
  kWarningDelivery = 6,
  kWarningCount = 7,
};

// Resource mask bits of SwitchByStockLevels.
enum ResourceMaskBit : uint32_t {
  kMaskWater = 1,
  kMaskIron = 2,
  kMaskAldinium = 4,
  kMaskEnergy = 8,
  kMaskSteel = 16,
  kMaskHighSteel = 32,
};

// Seconds a new site waits in state 1 before the ground is levelled.
constexpr float kSiteStartDelay = 5.0f;
// Levelling steps per second per working drone.
constexpr float kLevellingStepsPerSecond = 10.0f;

class BuildingBase : public Entity {
 public:
  BuildingBase();
  ~BuildingBase() override;

  // ------------------------------------------------------------ entity operations
  void Save(std::string* file) override;
  void LoadKey(const DefCommand& command) override;
  void BindModelNodes() override;
  int InitModels() override;
  int Update(float gameTime) override;
  void Draw() override;
  void SetPosition(int32_t x, int32_t z, int32_t height, bool setFloatPosition, bool relink) override;
  void SetFacing(int32_t facing, bool setRotation) override;
  int32_t UpdateSightRange() override;
  void RebaseTimes(float now) override;
  void ApplyClassNetCommand(int32_t command, int32_t argument) override;
  void SetUpgradeModel(int32_t level) override;
  // Takes up the upgrade levels the owner has researched for this type: the upgrade items done in
  // order (level 1, 2, 3, stopping at the first not done), with the upgrade model and, when the
  // level changed, the mission's upgrade event and the level to every computer.
  void RefreshUpgradeLevel() override;
  BuildingWork* GetBuildingWork() override { return &work; }
  void ClearWarnings() override;
  void CheckEnergyConnection() override;

  // ------------------------------------------------------------ the building's own operations
  virtual int OnPlaced(int32_t placement);
  virtual int Dismantle(int32_t cancel);
  virtual int RequestCreator(int32_t argument);
  virtual int ReleaseCreator(int32_t argument);

  void RecomputeFootprint();
  // The footprint cells widened by one cell on every side: {x0, x1, z0, z1}, inclusive.
  void GetFootprintRect(int32_t out[4]) const;
  // The local player starts drawing a tube at the building (from the side a shore building
  // faces).
  void StartTubeFromBuilding();
  void SwitchByStockLevels(uint32_t resourceMask);
  static float SafeRatio(float a, float b) { return b <= 0.0f ? 1.0f : a / b; }
  void AddMovingCreator(Entity* drone);
  void AddWorkingCreator(Entity* drone);
  void RemoveWorkingCreator();
  // Network command 2: keeps the larger of the stored and the reported progress.
  void SetReportedProgress(float fraction);
  void BuildConstructionPanels();
  // The construction overlay: the current model's meshes once more with the "field1" texture,
  // its offsets renewed every 0.1 s, queued with the blended meshes.
  void DrawConstructionEffect(float now);
  // 1 when finished, the fraction of the construction time while constructing, else 0.
  float GetConstructionProgress() const;
  int32_t State() const { return work.buildingState; }
  bool IsPreBuilt() const { return (buildingFlags & kBuildingPreBuilt) != 0; }

  // ------------------------------------------------------------ panels (building_panels.cpp)
  void OpenActionPanel() override;
  void UpdatePanel() override;
  bool GetTooltipText(std::string& out) override;
  bool GetProgressBar(float& fraction, uint32_t& colour) override;
  // The panel of the factories and the shipyard: the available units, the delivery list and
  // the production queue.
  void OpenProductionPanel();
  // The panel of an unfinished building: its builder drones.
  void FillCreatorTab();
  // The production queue into the second list of a panel tab; `useAvailableKind` marks the
  // entries by the items-net kind to be made (research) rather than the kind done.
  void FillProductionList(int tab, bool useAvailableKind);
  // Step 8 of the production step: the open panel's queue head shows the head unit's progress
  // (elapsed of total seconds), at most once a second.
  void RefreshQueuePanel(float now, const UnitTemplate* head, float elapsed, float total);
  // The callbacks every building panel registers (the building is the parameter).
  static void OnCommandClick(BuildingPanelView& panel, int button, PanelIconId action, BuildingBase* building);
  static void OnTabClick(BuildingPanelView& panel, BuildingBase* building);
  static void OnListClick(BuildingPanelView& panel, int tab, int area, int index, BuildingBase* building);
  static void OnCreatorListClick(BuildingPanelView& panel, int tab, int area, int index, BuildingBase* building);

  // ------------------------------------------------------------ production (building_production.cpp)
  // 0: no production this tick; else the divisor (1 .. the largest slowdown) of the work time,
  // from the energy and water the nets delivered against the building's needs.
  float GetProductionSlowdown();
  void UpdateProduction(float now);
  void EditProductionQueue(int32_t actionId, int32_t kind, int32_t index);
  float GetProductionProgress(bool useItemsNetKind, float* total);
  // A finished factory's delivery target (first harbour, else big airport); the end of construction does not call it yet.
  void SelectDeliveryPoint();
  // Gives the energy and water received for this step back to the owner's stocks.
  void GiveBackReceived(bool energy, bool water, float share = 1.0f);
  // The delivery targets the production panel offers (index 0 of its list is "no target").
  std::vector<EntityID> deliveryCandidates;

  // ------------------------------------------------------------ fields
  uint32_t buildingFlags = 0;
  uint32_t constructionTime = 0;
  uint32_t roughness = 0;
  uint32_t meanHeight = 0;
  uint32_t levelStepsDone = 0;
  float stateTime = 0.0f;
  float stepTime = 0.0f;
  float progress = 0.0f;
  float placementRetryDelay = 0.0f;
  ConstAnim* buildModel = nullptr;  // owned by the model cache
  ConstAnim* upgradeModels[3] = {};
  int32_t levelRect[4] = {};        // x0, z0 in grid units, width, depth in grid units
  uint32_t levelCursor[2] = {};
  int32_t workingCreators = 0;
  int32_t movingCreators = 0;
  std::vector<int32_t> lightNodes;
  int32_t targetNode = -1;
  bool targetEmitterStarted = false;
  int32_t footprintCells[4] = {};   // x0, z0 in cells, width, depth in cells
  float rayTime = 0.0f;
  float overlayOffsets[2] = {};
  float overlayTime = 0.0f;
  int32_t overlayTexture = -1;  // "field1", loaded at the first overlay
  EntityID firstWorkingCreator = kNoEntity;
  EntityID creatorChainHead = kNoEntity;
  int32_t buildingSmokeNodes[4] = {-1, -1, -1, -1};
  bool smokeOn[4] = {};
  float debrisThreshold = -1.0f;
  float destructionHeight = 0.0f;
  bool demolishConfirmation = false;
  float reportCountdown = 0.0f;
  float reportedProgress = 0.0f;
  uint8_t warnings[kWarningCount] = {};
  uint32_t animationBaseFrame = 0;
  float animationBaseTime = 0.0f;
  int32_t nightLightNode = -1;
  float panelRefreshTime = -1.0f;
  // The construction state, the player tick's warm-up count before the first work step and
  // the time of the last work step.
  BuildingWork work;

 protected:
  // The owner's economy headquarters, null when it has none.
  BHQEconomyMode* OwnerHQ() const;
  bool ControlledHere() const { return computerRunHere; }

 private:
  void UpdateSmoke();
  void UpdateDestructionEffects(float now);
  void StepPlaced(float now);
  void StepLevelling(float now);
  // True when the building completed in this frame.
  bool StepConstructing(float now);
  void StepWorking(float now);
  void StepDismantling(float now);
  void Complete();
  void RayBurst(float now);
  void ShowBuildFrame(float fraction);
  void CloseOwnPanel();
  void DestroyLevelledObjects();
  bool ReadBuildingData(const DefCommand& command);
  // A "building_data" key that was refused: the building is finished only when it was saved so.
  void RefuseBuildingData(int32_t savedState);
  // Lays the site out again at its first update, as the placement does, and asks for a drone.
  void PlaceAgain();
  bool replaceAsSite_ = false;
};

// The game server's operations as the buildings reach them: through the entity hooks the
// game server installs, else as a single-player game does them.
int32_t BuildingEntityCommand(EntityID id, int32_t command, int32_t argument);
void BuildingDestroyEntity(EntityID id);
// Objects cleared by construction (template flag 0x10) on a cell of the running grid are
// destroyed at once, each leaving its destruction effect ("Obj_destruction" when it names none).
void DestroyLevelledObjectsAt(uint32_t cx, uint32_t cy, const Entity* except);
// The upgrade level a produced unit starts at: the level the owner's items net has researched.
int32_t ProducedUnitUpgradeLevel(int owner, const UnitTemplate* unitTemplate);
// The carried-structure code of a produced unit that carries none.
constexpr uint16_t kNoCarriedStructure = 79;

}  // namespace kvz
