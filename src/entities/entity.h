// The root class of every unit, building and map object: its fields, its virtual operations
// with the root behaviour of each, and the small shared helpers around it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "entities/action_buffer.h"
#include "entities/entity_id.h"
#include "entities/entity_state.h"
#include "render/drawn_object.h"

namespace kvz {

class UnitTemplate;
class MeshInstance;
class Widget;
class Bullet;
class ConstAnim;
class TAIUnitList;
struct DefCommand;
struct ServicePanelCell;
enum class FireRefusal : int;

// Where a carried entity leaves its transport: the server's choice, carried to the clients.
struct CargoExitRecord {
  float position[3] = {};
  int32_t direction = 0;
  uint8_t arcWord = 0;
};

// The destruction progress p and its square.
struct DestructionProgress {
  float progress = 0.0f;
  float squared = 0.0f;
};

// Scrap amounts of a heap, in the order water, energy, steel, high-grade steel.
struct ScrapResources {
  int32_t water = 0;
  int32_t energy = 0;
  int32_t steel = 0;
  int32_t highSteel = 0;
};

// A per-class table of explosions played while an entity is destroyed (static tables of the
// unit classes; the root has none).
struct DestructionEffect {
  const char* nodeName;
  const char* effectTemplate;
  const char* soundFile;
  float threshold;  // 0..1 of the destruction progress
};

// The fields of a unit that the combat arithmetic reads and changes for its group; the unit
// base keeps them, other entities have none.
struct UnitCombatFields {
  // 2: the unit is left out of the group's target evaluation and of the line-of-fire ignore
  // lists of its group.
  int32_t modeWord = 0;
  // Attacks the group has planned for the unit this turn.
  uint8_t plannedShots = 0;
};

// A unit's aim point (x, height, z) of its last indirect-fire shot and the number of shots fired
// at it in a row, kept by the shot computation.
struct TargetPos {
  float point[3] = {};
  int32_t count = 0;
};

// BuildingState of a finished building that works.
constexpr int32_t kBuildingWorking = 4;
// Frames a new building waits before its first work step.
constexpr int32_t kBuildingWorkWarmUp = 4;
// Experience of one level: a unit's level is its experience over this, rounded down.
constexpr float kExperiencePerLevel = 10000.0f;

// What the player tick and the node-effect pass read and write of a building's work, kept by
// the building base: its construction state, the ticks still skipped before its first work step
// and the game time of its last work step (-1.0 before the first).
struct BuildingWork {
  int32_t buildingState = kBuildingWorking;
  int32_t workWaitCount = kBuildingWorkWarmUp;
  float lastWorkTime = -1.0f;
};

// The list state of one HUD panel tab: two scroll values and the list position.
struct PanelTabState {
  int32_t scroll[2] = {};
  int32_t listPosition = 0;
};

// Entities start on a cache line, as their states do: the frame's passes read a few of each
// one's lines (its first line with the class table, the state, template and list links and the
// order count), and fields kept together for them stay together in memory.
class alignas(64) Entity : public DrawnObject {
 public:
  static constexpr int kTabStateCount = 8;

  // ------------------------------------------------------------ the virtual operations

  virtual void ProcessOrders(float gameTime);
  virtual bool CanSwitchOff();
  virtual bool GetTooltipText(std::string& out);
  // Appends the root's save commands to the file text; nothing without a file.
  virtual void Save(std::string* file);
  virtual void LoadKey(const DefCommand& command);
  virtual void SetTabListPosition(int32_t tab, int32_t position);
  virtual void GetInfoText(std::string& out);
  virtual void UpdatePanel();
  virtual void Work(float gameTime);
  virtual void OnPanelListCommand(int32_t item, int32_t event, int32_t index);
  virtual void ExecuteAction(int32_t actionId);
  virtual void OnUnitTabCommand(int32_t item, int32_t event, int32_t index);
  virtual void OnTechTabCommand(int32_t item, int32_t event, int32_t index);
  virtual void OnBuildingTabCommand(int32_t item, int32_t event, int32_t index);
  virtual void BindModelNodes();
  virtual void ReleaseModelEffects();
  virtual int AddCargo(EntityID id);
  virtual bool GoInside(EntityID transport, bool checkSpace);
  virtual bool SendEntityOut(EntityID cargo, CargoExitRecord* record);
  virtual ~Entity();
  virtual void ResetWorkTarget();
  virtual void BuildActionList();
  virtual void OpenActionPanel();
  virtual void OpenServicePanel(Entity* target);
  virtual void CloseServicePanel();
  virtual int32_t GetFriendlyClickCommand(Entity* target);
  virtual int32_t GetCommandForTarget(Entity* target);
  virtual int32_t GetCursorForTarget(Entity* target);
  virtual int32_t ExecuteCommandOnTarget(Entity* target);
  virtual int InitModels();
  virtual int CanDetectAt(Entity* observer, Entity* target, const float point[3], int noiseKind);
  virtual int CanDetect(Entity* observer, Entity* target, int noiseKind);
  virtual bool IsAttackAudibleToEnemy();
  // The sight test without radar at a given target point; kept for the sight family, no class asks it yet.
  virtual bool TestSightToUnit(Entity* observer, Entity* target, const float point[3], int targetFacing,
                               int observerFacing);
  virtual bool TestSightFrom(Entity* observer, Entity* target, const float point[3], int targetFacing,
                             bool withRadar);
  // The sight test at the target's own raised position; kept for the sight family, no class asks it yet.
  virtual bool TestSightToTarget(Entity* observer, Entity* target);
  virtual bool UpdateSight();
  // Sight from a given eye to the target's footprint sides; kept for the sight family, no class asks it yet.
  virtual bool TestSightToFootprint(const float eye[3], int facing, Entity* target);
  virtual bool ScanSightFrom(const float eye[3], int facing, int noiseKind);
  virtual bool UpdateSightFull();
  virtual bool ScanSightFullFrom(const float eye[3], int facing, int noiseKind);
  virtual bool UpdateSightAlt();
  virtual void CollectFriendsInRadar(const float point[3], int facing);
  virtual void UpdateFriendsInRadar();
  // The alternative sight test at the target's raised position; kept for the sight family, no class asks it yet.
  virtual bool TestSightToTargetAlt(Entity* observer, Entity* target, int observerFacing);
  virtual bool TestSightToUnitAlt(Entity* observer, Entity* target, const float point[3], int targetFacing,
                                  int observerFacing);
  virtual int CollectAttackersAt(const float point[3], int facing, int noiseKind, uint32_t& outMask);
  virtual void UpdateDetectionAt(float x, float z, int facing);
  virtual void DetectBySight(Entity* observer, Entity* target, const float point[3], int targetFacing);
  virtual void DetectByHearing(Entity* observer, Entity* target, const float point[3]);
  virtual void DetectByRadar(Entity* observer, Entity* target, const float point[3]);
  virtual void DetectJamming(Entity* jammer, Entity* target, const float point[3]);
  // Sight from a given eye to where the target stands; kept for the sight family, no class asks it yet.
  virtual bool CanSeeTargetFrom(const float eye[3], int facing, Entity* target);
  virtual bool CanSeeTarget(Entity* target);
  virtual void BuildAttackableListAt(int32_t x, int32_t y, int32_t z, uint8_t arcWord, int facing,
                                     int32_t actionPoints, int32_t energy);
  virtual void RefreshAttackableList();
  virtual bool IsAttackable(Entity* target);
  // The three shot operations hand a new shot to the caller.
  virtual Bullet* FireAt(Entity* target);
  virtual Bullet* FireAtPoint(float x, float y, float z, int kind, Entity* target);
  // A shot exploding at this entity itself; kept for the shot family, nothing detonates an entity yet.
  virtual Bullet* Detonate();
  virtual void TakeDamage(int32_t damage, Entity* attacker);
  // Starts the destruction; negative seconds mean dead at once.
  virtual void Destroy(float seconds);
  virtual int Update(float gameTime);
  virtual void RefreshUpgradeLevel();
  virtual bool CanLoad(const UnitTemplate* cargoTemplate);
  virtual void Draw();
  virtual void DrawTranslucent(float time, int alpha);
  virtual void DrawExtra();
  virtual void OnIdleStep();
  virtual void OnIdleStart();
  virtual void OnIdleEvent();
  virtual void UpdateIdleAnimation();
  virtual void SetNodeRefresh(int32_t node, int32_t value);
  virtual bool IsSelectable();
  virtual void SetSelectable(bool on);
  virtual void SetPosition(int32_t x, int32_t z, int32_t height, bool setFloatPosition, bool relink);
  virtual void SetFacing(int32_t facing, bool setRotation);
  virtual int32_t GetShotsAvailable();
  virtual void GetPosition(int32_t& x, int32_t& z, int32_t& height);
  virtual int32_t GetBaseArmour();
  virtual bool GetProgressBar(float& fraction, uint32_t& colour);
  // Returns the new sight range.
  virtual int32_t UpdateSightRange();
  virtual bool FindLandingSpot(int32_t x, int32_t z, bool checkCosts);
  virtual bool CanLand();
  virtual bool CanTakeOff();
  virtual int32_t GetServiceEnergyBudget();
  virtual uint16_t GetHitWeightAt(Entity* target, const float point[3], int facing);
  virtual bool CanEngageAnyEnemy(const float point[3], int facing);
  virtual void CollectServiceTargets();
  virtual bool IsInServiceList(Entity* entity);
  virtual bool CanRecharge(Entity* target);
  virtual bool CanRepair(Entity* target);
  virtual bool CanUpgrade(Entity* target);
  virtual bool NeedsService();
  virtual void Recharge(EntityID id, int32_t amount);
  virtual void Repair(EntityID id, int32_t amount);
  virtual void Upgrade(EntityID id, int32_t amount);
  virtual float GetDetectionFactor(Entity* observer, Entity* target);
  virtual bool IsRadarJammer();
  // Whether the entity collects scrap (the magpie answers true); nothing asks it yet.
  virtual bool IsScrapCollector();
  virtual bool CanTakeScrap(Entity* target);
  virtual bool IsServiceUnit();
  virtual int32_t GetServiceReach();
  virtual int32_t GetServiceQueueValue(Entity* entity);
  virtual int32_t GetServiceStepA();
  virtual int32_t GetServiceStepB();
  virtual int32_t GetUpgradeCostA();
  virtual int32_t GetUpgradeCostB();
  virtual int32_t RepairWithEnergy(Entity* target, int32_t energy);
  virtual int32_t RechargeWithEnergy(Entity* target, int32_t energy);
  virtual int32_t UpgradeWithEnergy(Entity* target, int32_t energy);
  virtual int32_t GetRepairEnergyCost();
  virtual int32_t GetMissingEnergy();
  // The bonus of the commanders near the entity (a living CommanderBonusMemo keeps it).
  virtual float GetCommanderBonus();
  // The same, looked up on the tiles around every time.
  float CommanderBonusFromTiles();
  virtual void CheckServiceSupply();
  virtual void RebaseTimes(float now);
  // 0 while the entity is being destroyed, -1 otherwise.
  virtual int UpdateDestruction(float now, DestructionProgress* out);

  // ------------------------------------------------------------ the classes' own operations
  // What the root asks of the unit and building classes without knowing them: each class gives
  // a body to its own, the root's does nothing.

  // The commands of ApplyNetCommand that belong to a class (2-5 buildings, 6-7 tube centres,
  // 8 aircraft, 9 submarines, 10 scrap collectors): a class carries out
  // its own and hands the others to its base.
  virtual void ApplyClassNetCommand(int32_t command, int32_t argument);
  // Shows or hides an aircraft's jets and its landing gear: the particle emitters of its "_jet"
  // and "_land" nodes (both hidden while it is carried, the jets while it is destroyed).
  virtual void ShowJets(bool on);
  virtual void ShowLandingGear(bool on);
  // A building's model of an upgrade level (1..3).
  virtual void SetUpgradeModel(int32_t level);
  // The refresh of an academy after a game was loaded.
  virtual void OnGameLoaded();
  // Whether ProcessOrders and Update do nothing at all (change nothing, call nothing that does)
  // while the entity rests: no order queued, no cargo waiting to go out, no destruction begun, no
  // move and no attack under way. The entity pass then leaves both out for a resting entity; the
  // class that answers yes answers for its own two and has no subclass.
  virtual bool RestsWhenIdle() const { return false; }
  // Whether the node effects near the camera have something to do for the entity: an emitter was
  // started on it, or its animation went back to its start while it has an emitter mode.
  bool NodeEffectsWaiting() const { return nodeEmittersStarted || state->NodeEffectsRestartWaiting(); }
  // A submarine under water (seen only from close by, and sees only water units).
  virtual bool IsSubmerged();
  // An aircraft's flight height above the ground.
  virtual int32_t GetFlightHeight();
  // The template a transformer currently stands for (its info text names it), null for others.
  virtual const UnitTemplate* GetStandInTemplate();
  // The combat fields of a unit; null for every other entity.
  virtual UnitCombatFields* GetUnitCombatFields();
  // The indirect-fire aim point of a unit; null for every other entity.
  virtual TargetPos* GetTargetPos();
  // A service vehicle that refills its own energy from its owner's stock at a turn start.
  virtual bool SelfRecharges() const { return false; }
  // A service vehicle's complete service of the target with an energy budget (command 14).
  virtual void CompleteService(EntityID, int32_t) {}
  // A building's work bookkeeping; null for every other entity.
  virtual BuildingWork* GetBuildingWork() { return nullptr; }
  // A building's seven warnings cleared before its work step, and its energy warning set when it
  // needs the energy net and is not linked to it.
  virtual void ClearWarnings() {}
  virtual void CheckEnergyConnection() {}

  // ------------------------------------------------------------ shared helpers

  Entity(const Entity&) = delete;
  Entity& operator=(const Entity&) = delete;

  // Template shortcuts (0 / -1 values without a template).
  int32_t TypeCode() const;
  int32_t Category() const;
  int32_t UnitTypeOf() const;
  const char* TemplateName() const;
  EntityID Id() const { return state->entityId; }
  int32_t Owner() const { return state->owner; }
  bool IsBeingDestroyed() const { return state->destructionTime >= 0.0f; }

  // Health, energy and action points to their maxima.
  void RestoreFull();
  // The point the entity fires from when it stands at (x, z): its footprint's height above the
  // ground, with an airborne aircraft's flight height; false for an aircraft on the ground.
  bool FirePointAt(int32_t x, int32_t z, float point[3]);
  // Why the target is not in the list RefreshAttackableList makes now (kAllowed when it is):
  // what the interface tells the player whose unit cannot attack an enemy.
  FireRefusal AttackRefusal(Entity& target);
  // The order queue waits: a unit moves along a path.
  bool IsOrderBlocked() const { return !state->move_segments.empty(); }
  // Key 27 sets the experience; other keys are ignored.
  void ApplyNetValue(int32_t key, int32_t value);
  // The receiving end of GameServer::EntityCommand: the executed operation's result.
  int32_t ApplyNetCommand(int32_t command, int32_t argument);
  // A service act replayed on this computer (commands 11-13 and 15-26; 14 goes to the class)
  // with the amount the acting computer gave, -1 when it came without one: the entity's Repair,
  // Recharge or Upgrade of the target. Other commands are ignored.
  void ApplyNetServiceAct(int32_t command, EntityID target, int32_t amount);

  // The order queue.
  void AddActionCommand(int32_t command, int32_t value, int32_t value2, EntityID object, int32_t direction);
  // The old count; a negative index does nothing and returns 0.
  int32_t RemoveActionCommand(int32_t index);
  ActionCommand* GetActionCommand(int32_t index);
  void ClearActionCommands() { orders.count = 0; }

  // The HUD action id lists.
  void ClearActionLists();
  int32_t AddCommandAction(int32_t id);
  int32_t AddSpecialAction(int32_t id);
  bool HasAction(int32_t id) const;
  bool HasProductionQueue() const { return !state->productionQueue.empty(); }

  // The upgrade level from a file or the network: levels outside 0..3 do not exist and are cut
  // into that range with a log line.
  void SetUpgradeLevel(int32_t level);
  // Unit parameters from the template at the entity's upgrade level.
  int32_t GetUpgradedParameter(int32_t id) const;
  void RecalculateParameters();
  void UpdateSightRangeByWeather();
  bool CanUpgradeFurther() const;
  void SetExperience(float experience);

  // The object2 block of save and mission object files.
  void WriteObjectBlock(std::string* file);

  // Positions and orientation.
  void SetFloatPosition(const float point[3]);
  // A carried unit stands at its transport's integer point, float position and all.
  void StandAboardAt(int32_t x, int32_t z, int32_t height);
  void SetRotation(const float quaternion[4]);
  void ComputeFootprintCells();
  // Shows or hides the particle emitters of the model's nodes.
  void SetAllEmitterParameter(bool visible);
  // Takes the entity out of the world grid (the last step of its deletion).
  void UnlinkFromWorld();
  // The distance from a point (x, height, z) to the footprint at the entity's integer position
  // and facing, or at a given position and facing; 0 inside it (with heights: inside and between
  // its lowest corner and its top).
  float FootprintDistance(const float point[3], bool withHeights);
  float FootprintDistanceAt(const float position[3], int facing, const float point[3], bool withHeights);
  // How far a corner of the footprint lies from its middle across the ground, whatever the
  // facing: FootprintDistance from a point is never less than the point's distance across the
  // ground from the integer position less this reach (up to float rounding).
  float FootprintReach() const;
  // The footprint's corners (-hw, hd), (hw, hd), (hw, -hd), (-hw, -hd) turned by the facing, at
  // the integer position; the heights are 0.
  std::array<std::array<float, 3>, 4> GetFootprintCorners() const;
  // Tilts the model to the ground at (x, z) (with a heading about the vertical axis) and puts
  // its float position on the ground; the integer position stays.
  void AlignToTerrain(float x, float z, float heading, bool withHeading);
  // The aim point for shots and beams: the model's last "Target" node, else the float position.
  void GetTargetPoint(float out[3]);
  // Stores the world position of the accumulated matrix at each "Target" node of the subtree.
  void GetNodeWorldPosition(const ConstAnim* model, int node, float point[3]);
  // The world position of a named model node; false without a model or such a node.
  bool GetNodePosition(const char* name, float out[3]);
  // Starts (keeping one that still runs) or stops the particle emitter of a model node; its
  // handle (-1 stopped, 0 nothing done). A negative start time starts at the game time.
  int SetNodeEmitter(int node, bool on, float startTime);
  void SetNodeEmitterByName(const char* name, bool on);
  // The emitters of the "_smoke??" nodes.
  void SetSmokeEmitters(bool on);
  // Every node of the model is relit in the next frame.
  void RefreshAllModelNodes();

  // The template's death sound, once in the entity's life (state flag 0x8000000).
  void PlayDeathSoundOnce();

  // The low-health and low-energy warnings of the local player's entities (the two
  // headquarters speak when they fall below a tenth of their health).
  void UpdateHealthWarnings();
  // Destroys at once the owner's first Klaywor standing within 2 units of (x, z).
  void DestroyKlayworAt(int32_t x, int32_t z);
  // The experience the shot's hits earn, shared out over its targets, and sent to every computer.
  void GainExperienceFromShot(const Bullet& shot);

  // Scrap held by a heap.
  void SetScrapResources(const ScrapResources& amounts);
  bool TakeScrapResources(ScrapResources& out, int32_t n);

  // Cargo send-out.
  void SetSendOutPending() { cargoSendOutPending = true; }
  bool SendOutFirstCargo();

  // The help window: the one that is open, else a new one at the pointer with the template's
  // help text.
  Widget* ShowHint();
  void HideHint();

  // Sight: the cosine of half the view cone, -1 (no limit) inside a bunker.
  float GetViewCosine() const;

  // Attack values with the commander bonus: the attack value against a unit type (with the
  // target template's infantry and exterminator bonuses, halved below a quarter of the health),
  // the same without a target template, and the one against a template's own unit type.
  int32_t GetAttackStrength(int32_t kind, const UnitTemplate* target);
  // The same with the commander bonus already known (GetCommanderBonus looks at the tiles around).
  int32_t GetAttackStrengthWithBonus(int32_t kind, const UnitTemplate* target, float commanderBonus);
  int32_t GetAttackStrengthPlain(int32_t kind);
  int32_t GetAttackValueVs(const UnitTemplate* target);
  // Armour of a side (0 front, 1 side, 2 back, 3 top) without bonus; explosion value of a unit
  // type (6: the explosion range).
  int32_t GetArmourValue(int32_t side) const;
  int32_t GetExplosionValue(int32_t kind) const;
  // Inaccuracy after the level and the commander bonus.
  int32_t GetInaccuracyProbability();
  int32_t GetInaccuracyRange();
  // True when nothing blocks a shot from `from` to `to`: neither the terrain nor an entity other
  // than the shooter, the target (and the bunker or carrier the shooter fires from), and, for the
  // second form, the units of the list (but those whose mode word is 2).
  static bool HasLineOfFire(const float from[3], const float to[3], Entity* shooter, Entity* target);
  static bool HasLineOfFireIgnoring(const float from[3], const float to[3], Entity* shooter, Entity* target,
                                    const TAIUnitList* units);

  // Cargo: a free place at one of the exit points for a unit of the template; and taking over
  // what fits from this entity's own transport, true when the cargo is then at least that full.
  bool FindExitPoint(const UnitTemplate* cargoTemplate, float position[3], int32_t& direction, uint8_t& arcWord);
  bool TakeCargoFromTransport(float fraction);

  // Tooltips of the build bars (a negative time takes the template's own scaled time) and of
  // the research and upgrade lists (first or second items-net list).
  void BuildTemplateTooltip(const UnitTemplate* item, std::string& title, std::string& help, float time);
  void BuildItemTooltip(const UnitTemplate* item, std::string& title, std::string& help, float time);
  void BuildItemTooltipSecondList(const UnitTemplate* item, std::string& title, std::string& help, float time);

  // ------------------------------------------------------------ fields

  // First, in the line of the class table, what the frame's passes read of every entity they
  // walk: the entity pass the state, the list link, whether cargo waits to be sent out (read by
  // every unit's update) and the order count (the orders follow their count), the drawing passes
  // the state, the template, the model instance and the visible list's link.
  std::unique_ptr<EntityState> state;
  Entity* nextOfOwner = nullptr;
  UnitTemplate* unitTemplate = nullptr;  // shared, not owned
  MeshInstance* meshInstance = nullptr;  // owned by the model code
  Entity* nextVisible = nullptr;
  bool cargoSendOutPending = false;
  // Whether a node emitter was started on the entity since the node effects near the camera last
  // found every emitter id of it -1 (set by SetNodeEmitter): here, where the entity pass reads
  // it of every entity, so that the state's first line can hold the whole world position.
  bool nodeEmittersStarted = false;
  // Set when a move along a path or an attack's shot starts (StartPathMovement, StartAttack),
  // cleared by the entity pass once it finds both over: while it is clear, the state's movement
  // line holds no move and no shot, and the pass need not read that line of a resting entity.
  bool moveOrShotStarted = false;
  ActionBuffer orders;
  float prevTime = -1.0f;
  uint32_t sendOutRetryTick = 0;
  EntityID sendOutRetryId = kNoEntity;
  PanelTabState tabStates[kTabStateCount];
  float attackTime = 0.0f;
  int32_t tabListPosition = 0;
  bool computerRunHere = false;
  int32_t commandMode = 0;
  Entity* nextSelected = nullptr;
  Entity* prevVisible = nullptr;  // the world grid's visible-entity list, both ways (nextVisible above)
  Widget* hintWindow = nullptr;  // owned through the window manager
  const DestructionEffect* destructionEffects = nullptr;
  int32_t destructionEffectCount = 0;
  std::vector<uint8_t> destructionEffectFired;
  ScrapResources scrap;
  std::vector<int32_t> smokeNodes;
  int32_t idleStepValue = 0;
  int32_t idleTimers[2] = {};  // start timer, event timer
  // Seconds of shot flight per world unit (set by the unit classes).
  float shotTimePerDistance = 0.0f;

 protected:
  // Only the subclass constructors build entities.
  Entity();

 private:
  void BuildResearchTooltip(const UnitTemplate* item, std::string& title, std::string& help, float time, int list);
};

// The entity a screen mark keeps (render/drawn_object.h); null stays null.
inline Entity* EntityOf(DrawnObject* object) { return static_cast<Entity*>(object); }
inline const Entity* EntityOf(const DrawnObject* object) { return static_cast<const Entity*>(object); }

// ---------------------------------------------------------------- free helpers

// 0 for the local player, 2 for a player of the local player's alliance, else 1 (enemy).
int GetPlayerRelation(int player);
// Units, buildings and map objects other than explosions.
bool IsTargetableEntity(const Entity* entity);
// The alliance that has the turn is the player's own.
bool IsAlliesTurn(int player);

// The facing's direction (sin, cos) of its angle, exact: it turns footprint offsets (u, v) to
// (u cos + v sin, v cos - u sin).
void FacingSinCos(int facing, float& sine, float& cosine);

// Distances: integer world positions (the sum of squares formed exactly) and float points.
float Distance2D(int32_t x1, int32_t z1, int32_t x2, int32_t z2);
// Distance2D of two entities' integer x and z; kept beside Distance2D, nothing measures two entities with it yet.
float Distance2DEntities(const Entity* a, const Entity* b);
float Distance3(const float p[3], const float q[3]);
inline float DistanceSquared3(const float p[3], const float q[3]) {
  const float dx = p[0] - q[0];
  const float dy = p[1] - q[1];
  const float dz = p[2] - q[2];
  return dx * dx + dy * dy + dz * dz;
}

// A production or research time record: the four resource amounts (water, energy, steel,
// high-grade steel), the kind (the template's category) and the time in seconds.
struct TimeCost {
  int32_t water = 0;
  int32_t energy = 0;
  int32_t steel = 0;
  int32_t highSteel = 0;
  int32_t kind = 0;
  uint32_t time = 0;

  void Set(uint32_t seconds, int32_t costKind) {
    time = seconds;
    kind = costKind;
  }
};
// The time of a cost record shortened for network games, by the cheat factor and by the
// mission's divisor; never 0 for a non-zero time.
uint32_t ScaleTimeForMultiplayer(const TimeCost& cost);
// Appends the cost lines of a tooltip (energy and water, then steel and high-grade steel, each
// behind its icon) and its time line (m:ss) for a cost record; a negative time takes the record's
// own, shortened for network games.
void AppendCostAndTimeLines(const TimeCost& cost, float seconds, std::string& text);

// Clears the game state's hover slots that hold `entity`.
void ForgetHoverEntity(const Entity* entity);
// Takes `entity` out of the selection chain wherever it stands in it; true when it was there.
bool UnlinkFromSelection(Entity* entity);
// Empties the selection chain.
void ClearSelectionChain();
// Takes the entity out of every tactical-AI group it belongs to.
void LeaveTacticalAiGroups(Entity* entity);
// Forgets the last damage voice (the entity warned last and when): mission start and tests.
void ResetDamageVoice();

// The window manager's cursor slot for a command code of GetCommandForTarget; a refused command
// (0x8000) gives the refused variant (0x8000 + slot) of the cursor that the command mode stands
// for, 0 for a mode without one.
int32_t CursorForCommand(int32_t command, int32_t commandMode);

// A panel cell of a HUD action at (column, row) with the action's name and help text keys.
ServicePanelCell ActionPanelCell(int32_t actionId, int32_t column, int32_t row);

// The list callback of a service panel: a click (event type 0) on the cell with that action id
// (and, in a pillbox's panel, that cargo entity).
void OnServicePanelList(Entity* entity, Entity* target, int32_t actionId, int32_t eventType, EntityID cellEntity);

// While one lives on a thread, Entity::GetCommanderBonus answers each entity there with the
// bonus it worked out the first time it was asked, instead of looking at the tiles around again:
// for a step of work over a still world (no entity moves, comes, goes or changes its template
// while it lives), such as the rating of a unit's fight positions, which asks the same few
// entities' bonus for every place. They nest; the innermost one answers.
class CommanderBonusMemo {
 public:
  CommanderBonusMemo();
  ~CommanderBonusMemo();
  CommanderBonusMemo(const CommanderBonusMemo&) = delete;
  CommanderBonusMemo& operator=(const CommanderBonusMemo&) = delete;

  // The kept bonus of the entity, or null.
  const float* Find(const Entity* e) const;
  void Keep(const Entity* e, float bonus);
  // The innermost living memo of this thread, or null.
  static CommanderBonusMemo* Current();

 private:
  // Enough for a group's fight; the bonus of entities beyond is worked out each time.
  static constexpr int kCapacity = 64;
  CommanderBonusMemo* outer_;
  int count_ = 0;
  std::array<std::pair<const Entity*, float>, kCapacity> kept_;
};

// While one lives on a thread, Entity::HasLineOfFireIgnoring keeps what it found for the last
// lines it was asked about: whether the terrain blocks the line, and a short list of ignored
// entities with which no entity stood in the way. Another question about the same line (the
// same end points) then takes the terrain's answer as it is and, when its ignored entities
// include those of the kept clear answer, that answer too (ignoring more cannot put an entity in
// the way). For a step of work over a still world, as CommanderBonusMemo; they nest.
class LineOfFireMemo {
 public:
  LineOfFireMemo();
  ~LineOfFireMemo();
  LineOfFireMemo(const LineOfFireMemo&) = delete;
  LineOfFireMemo& operator=(const LineOfFireMemo&) = delete;

  static constexpr int kClearIgnored = 4;
  struct Line {
    float from[3];
    float to[3];
    bool terrainBlocked;
    // The ignored entities of a clear answer, -1 while none is kept.
    int clearCount;
    std::array<const Entity*, kClearIgnored> clear;
  };
  // The kept line with these end points, or null.
  Line* Find(const float from[3], const float to[3]);
  // Keeps a line (the oldest one goes when the memo is full).
  Line& Keep(const float from[3], const float to[3], bool terrainBlocked);
  static LineOfFireMemo* Current();

 private:
  static constexpr int kLines = 64;
  LineOfFireMemo* outer_;
  int count_ = 0;
  int next_ = 0;
  std::array<Line, kLines> lines_;
};

}  // namespace kvz
