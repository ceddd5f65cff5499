// The mutable record every entity owns: identity and owner, positions, combat values derived
// from the template and the upgrade level, detection masks, cargo, production queue, HUD action
// lists, mission names and the destruction clock, with its flag word.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "entities/entity_id.h"

namespace kvz {

class Entity;
class UnitTemplate;
class TAIUnitList;
class TAIGroup;
class ConstAnim;
class NodeMatrixOverrides;
class Bullet;

// Bits of EntityState::flags.
enum EntityStateFlag : uint32_t {
  kStateVisibleSetMark = 0x00000001,   // kept by the grid's visible-set pass
  kStateCanFire = 0x00000010,          // set at construction
  kStatePickMark = 0x00000020,         // mark of the entity pick along a ray
  kStateSelectable = 0x00000040,
  kStateActive = 0x00000080,           // a valid attack target
  kStateFacingSectorFire = 0x00000100, // firing restricted to the facing sector
  kStateMapObject = 0x00000200,
  kStateUnitEffects = 0x00000400,      // set by some unit classes, read by the node effects
  kStateNodeEffectsRestart = 0x00000800,
  kStateAnimates = 0x00001000,
  kStateAlternateAnimation = 0x00002000,
  kStateGridModeLow = 0x00004000,      // bits 14-15: world-grid registration mode 0..2
  kStateGridModeHigh = 0x00008000,
  kStateGridModeMask = 0x0000C000,
  kStateHitThisTurn = 0x00010000,
  kStateHitLastTurn = 0x00020000,
  kStateLowHealthWarned = 0x00040000,
  kStateLowEnergy = 0x00080000,
  kStateLocallyVisible = 0x00100000,
  kStateMarkerDrawn = 0x00200000,
  kStateFreshUnit = 0x00400000,
  kStateSeenThisFrame = 0x00800000,  // drawn this frame: inside the view and seen by the local team
  kStateVisibleTestClear = 0x01000000,  // cleared by every visibility test of the world grid
  kStateBusy = 0x02000000,
  kStateNetworkCreated = 0x04000000,   // set by CreateUnit
  kStateDestructionSoundPlayed = 0x08000000,
  kStateBuildingSwitch = 0x10000000,   // set by the state's constructor
  kStateBuildingWorked = 0x20000000,
  kStateFrameMark = 0x40000000,
  kStateScrappedByOwner = 0x80000000,
};

constexpr int kGridModeShift = 14;
constexpr int kTacticalAiSlots = 13;
constexpr int kBuildingValueWords = 16;
// At most this many units in one production queue entry.
constexpr int32_t kProductionEntryMax = 9;
// Names written into save files are read back by a reader that allows 255 characters and has no
// escapes.
constexpr size_t kMaxEntityNameLength = 255;

// The standing orders of computer-player units ("ai_order" of the object files).
constexpr int kAiOrderCount = 6;
extern const char* const kAiOrderNames[kAiOrderCount];

// One timed segment of a unit's move along its path. Times count in movement time units (the
// game time x 80) from the start of the move; record 0 holds the start time and the start
// point, the end record (two places after the last segment) the final facing (0-7, in yaw and
// yaw2) and the final position (in dx, dz).
struct MoveSegment {
  float time = 0.0f;
  float yaw = 0.0f;   // hull heading at the end of the segment, radians
  float yaw2 = 0.0f;  // turret heading at the end of the segment
  float dx = 0.0f;    // distance covered along x
  float dz = 0.0f;
  uint8_t direction = 0;  // the facing the unit reports while in the segment
  uint8_t reported = 0;   // the sighting check of the next segment was made
};

struct ProductionOrder {
  UnitTemplate* unitTemplate = nullptr;
  int32_t count = 0;
};

// Indices of EntityState::creationResources.
enum CreationResource : int {
  kCreationWater = 0,
  kCreationEnergy = 1,
  kCreationSteel = 2,
  kCreationHighSteel = 3,
  kCreationFifth = 4,  // returned as iron by a refund
  kCreationSixth = 5,
  kCreationElapsed = 6,
  kCreationResourceCount = 7,
};

// Counts the entities marked dead (EntityState::SetDead) and those that joined a player's list,
// which may be dead already.
void NoteEntityMarkedDead();
uint32_t EntityDeathMarks();

class alignas(64) EntityState {
 public:
  // Every field zero (the entity id too: the object creation gives the id), then creation
  // target and transport -1, destruction time -1.0, service energy from the game constants and
  // the building switch flag.
  EntityState();
  ~EntityState();
  EntityState(const EntityState&) = delete;
  EntityState& operator=(const EntityState&) = delete;

  // Mission names. An empty text leaves the name unset and returns 0; otherwise an own copy is
  // kept (1). Save files write these between double quotes without escapes, so a double quote
  // becomes a single quote and the text is cut at 255 characters, with a log line.
  int SetName(std::string_view text);
  int SetEventName(std::string_view text);
  int SetAiScript(std::string_view text);
  // Null when unset.
  const char* GetName() const { return name_.empty() ? nullptr : name_.c_str(); }
  const char* GetEventName() const { return eventName_.empty() ? nullptr : eventName_.c_str(); }
  const char* GetAiScript() const { return aiScript_.empty() ? nullptr : aiScript_.c_str(); }

  // Loads the entity with that id into this transport (the state's own entity). 0 when the
  // entity does not exist or is carried here already; 1 when it went in.
  int AddCargo(EntityID id);
  // Takes one occurrence of the entity out; the remaining count (0 when it was not found).
  int RemoveCargo(EntityID id);
  // The id of cargo entry `index`, -1 outside the cargo.
  EntityID GetCargoId(int32_t index) const;
  // Forgets a carried entity that is being deleted (no lookup): every occurrence leaves the
  // cargo and its volume is free again.
  void DropCargoPointer(const Entity* cargo);

  // Hands the node matrix overrides back to the model code.
  void FreeNodeMatrixOverrides();

  void AddProductionOrder(UnitTemplate* unitTemplate, int32_t count);
  void RemoveProductionOrder(int32_t index, bool refund);

  // -------------------------------------------------------------- fields
  // First, in one cache line, what the sight passes, the enemies' watch and the entity look-ups
  // read of every entity they walk: the flags, the detection masks with the id, the owner, the
  // positions, the facing, the sight and radar ranges and the destruction clock. The drawing
  // passes read the flags, the masks and the world position of every entity in view.
  uint32_t flags = 0;
  uint32_t seenMask = 0;
  uint32_t radarMask = 0;
  uint32_t jammedMask = 0;
  uint32_t heardMask = 0;
  EntityID entityId = 0;
  int32_t owner = 0;
  int32_t position[3] = {};  // x, height, z
  int32_t facing = 0;
  uint16_t sightRange = 0;
  uint16_t radarRange = 0;
  float destructionTime = -1.0f;
  float floatPosition[3] = {};
  // The number of the last pass of the node effects near the camera that placed this entity's
  // emitters (0: none yet): read only of the entities that the entity pass found waiting for that
  // pass (whether one waits is in the entity's first line and in the flags).
  uint32_t nodeEffectsPass = 0;
  // The rest.
  uint32_t isleFlags = 0;
  // Set by a mission event that removes this headquarters: its loss does not end the mission.
  bool lossKeepsMission = false;
  uint8_t presence = 0;
  uint8_t tubesLink = 0;   // joined to the economy headquarters through tubes
  uint8_t energyLink = 0;  // linked to the energy net
  int32_t tubesValue = 0;  // a tube piece's graph number
  // A building's economy step: energy and water the nets delivered for it, the seconds since
  // its previous work step, and its output of the step (water, energy, steel, high-grade
  // steel, iron, aldinium and one more; cleared each tick).
  float energyReceived = 0.0f;
  float waterReceived = 0.0f;
  float workTime = 0.0f;
  float tickOutput[7] = {};
  float serviceEnergy = 0.0f;
  EntityID transpId = kNoEntity;
  float destructionTimeBegin = 0.0f;
  // Set through SetDead, which counts the marks: the entity pass looks through a player's
  // entities for dead ones only when a mark came since it last looked.
  float isDead = 0.0f;
  void SetDead(bool dead) {
    isDead = dead ? 1.0f : 0.0f;
    if (dead) NoteEntityMarkedDead();
  }
  float conPriority = 0.0f;
  uint8_t arcWord = 0;
  TAIGroup* tacticalAiGroups[kTacticalAiSlots] = {};
  uint16_t groupMask = 0;
  // The entity lists, created by the entity's constructor.
  std::unique_ptr<TAIUnitList> seen;
  std::unique_ptr<TAIUnitList> heard;
  std::unique_ptr<TAIUnitList> attackers;
  std::unique_ptr<TAIUnitList> attackable;
  std::unique_ptr<TAIUnitList> spare;
  std::unique_ptr<TAIUnitList> transporters;
  int32_t buildingValues[kBuildingValueWords] = {};
  int32_t freeCargoSpace = 0;
  int32_t cargoCapacity = 0;
  uint8_t workState = 0;
  uint8_t lastTab = 0;
  std::vector<Entity*> cargo;  // in loading order
  std::vector<ProductionOrder> productionQueue;
  EntityID creationTarget = kNoEntity;
  std::vector<int32_t> creatorRequests;
  float creationResources[kCreationResourceCount] = {};
  std::vector<int32_t> commandActions;
  std::vector<int32_t> specialActions;
  int32_t aiOrder = 0;

  // In one cache line, what drawing the model of an entity in view reads besides the first line
  // (the model, its frame and node overrides, the rotation and the tiles under the footprint,
  // whose point lights light it): the passes walk thousands of entities (the drawing passes a few
  // hundred) whose records lie all over memory, and each line more is a trip to memory per entity.
  alignas(64) ConstAnim* model = nullptr;
  int32_t animationFrame = 0;
  float rotation[4] = {};                        // quaternion x, y, z, w
  int32_t footprintTiles[4] = {};                // x-min, x-max, z-min, z-max
  NodeMatrixOverrides* nodeMatrixOverrides = nullptr;  // owned, made for each new model

  // The movement block of a unit, the move along a path under way, in one cache line with the
  // shot of its attack: the entity pass asks every unit whether it moves or attacks, and a unit
  // that does neither needs no more of its state than this line and the first.
  alignas(64) uint8_t move_intercepted = 0;    // the path ends early at an interception
  uint8_t move_start_pending = 0;  // the first update has not taken the start time yet
  // Set when the path a move starts ends at an interception, cleared by the next move: the
  // group order serving the unit takes it and holds the group for one step. Like the rest of the
  // move under way it is not saved.
  uint8_t move_wait = 0;
  float move_duration = 0.0f;      // movement time units of the whole move
  int32_t move_ap_after = 0;       // action points once the move is complete
  int32_t move_energy_after = 0;
  int32_t move_record_count = 0;   // segment records written
  EntityID move_enter_target = kNoEntity;  // entered when the move completes
  std::vector<MoveSegment> move_segments;  // empty while the unit does not move
  // The shot of the attack being played (the attack block below), null when no attack runs. The
  // unit holds it until it fires; from then on the bullet list owns it and the shot is known only
  // by its id (it may land and be gone while the attack still plays).
  Bullet* attack_shot = nullptr;

  // The attack block of a unit: the attack sequence being played.
  int32_t attack_phase = 0;  // 0 to 5
  float attack_phase_start = 0.0f;
  float attack_turn_time = 0.0f;
  float attack_aim_time = 0.0f;
  float attack_fire_time = 0.0f;
  float attack_return_time = 0.0f;
  float attack_start_yaw = 0.0f;
  float attack_target_yaw = 0.0f;
  float attack_pitch = 0.0f;
  float attack_turret_yaw = 0.0f;  // relative to the hull, -pi..pi
  int32_t attack_rear = 0;
  int32_t attack_fire_direction = 0;
  EntityID attack_target_id = kNoEntity;
  // The shot (attack_shot above) while the unit holds it.
  std::unique_ptr<Bullet> attack_shot_held;
  int32_t attack_shot_id = -1;
  // In one cache line, the values that the status bars over an entity in view show (health,
  // energy, action points and what a shot takes of them, level and upgrade level).
  alignas(64) int32_t maxHealth = 0;
  int32_t health = 0;
  int32_t maxEnergy = 0;
  int32_t energyPerMove = 0;
  int32_t energyPerAttack = 0;
  int32_t energy = 0;
  int32_t maxActionPoints = 0;
  int32_t actionPointsPerMove = 0;
  int32_t actionPointsPerAttack = 0;
  int32_t actionPoints = 0;
  float speed = 0.0f;
  float experience = 0.0f;
  int32_t level = 0;
  int32_t upgradeLevel = 0;
  int32_t rangeMin = 0;
  int32_t rangeMax = 0;
  int32_t inaccProb = 0;
  int32_t inaccRange = 0;
  int32_t attack[6] = {};
  int32_t armorBase = 0;
  int32_t armorFront = 0;
  int32_t armorSide = 0;
  int32_t armorBack = 0;
  int32_t armorTop = 0;
  int32_t explosion[6] = {};
  int32_t explosionRange = 0;
  float viewAngle = 0.0f;
  float viewCosine = 0.0f;
  // Per model node, -1 none; an id is written only by Entity::SetNodeEmitter, which marks the
  // entity's nodeEmittersStarted.
  std::vector<int32_t> nodeEmitters;
  // A pillbox's supply flag, set by the pillbox code: at a turn start its occupants draw energy
  // from the owner's stock.
  uint8_t supplyFlag = 0;

  // The entity that owns this record (set by the entity's constructor).
  Entity* self = nullptr;

  // Seen, heard, or detected by radar while not jammed, by any player of the team mask.
  bool VisibleToTeam(uint32_t team) const {
    return (seenMask & team) != 0 || (heardMask & team) != 0 || ((jammedMask & team) == 0 && (radarMask & team) != 0);
  }

  // Whether the entity's animation went back to its start while it has an emitter mode (0x200 or
  // 0x400): the node effects near the camera have something to do for it (see
  // Entity::NodeEffectsWaiting).
  bool NodeEffectsRestartWaiting() const {
    return (flags & kStateNodeEffectsRestart) != 0 && (flags & (kStateMapObject | kStateUnitEffects)) != 0;
  }

  int GridMode() const { return static_cast<int>((flags & kStateGridModeMask) >> kGridModeShift); }
  void SetGridMode(int mode) {
    flags = (flags & ~static_cast<uint32_t>(kStateGridModeMask)) |
            ((static_cast<uint32_t>(mode) << kGridModeShift) & kStateGridModeMask);
  }

 private:
  std::string name_;
  std::string eventName_;
  std::string aiScript_;
};

}  // namespace kvz
