// The tactical AI of one player (every player record owns one; computer players run it): per
// isle its own and the recognised enemy groups, the buildings that matter, an 8 x 8 table of
// squares, and the work-state machine that works its units while its alliance has the turn.
// Its members are defined by subject: the turn level (ait_turn.cpp) and the per-isle group pass
// (ait_isle_pass.cpp), grouping and terrain (ait_grouping.cpp, ait_terrain.cpp), the unit intake
// and growing groups (ait_intake.cpp), the unit requests (ait_requests.cpp), the repair and
// convoy assignments (ait_logistics_assign.cpp) and the work states that carry them out
// (ait_logistics.cpp, ait_machine.cpp, ait_unit_states.cpp).
#pragma once

#include <cstdint>

#include "ai/tai_containers.h"
#include "ai/tai_group.h"
#include "entities/entity_id.h"
#include "game/game_state.h"

namespace kvz {

class Entity;
class UnitTemplate;

// Isle numbers 0..10: player n's home isle is isle n, isle 10 the neutral player's.
constexpr int kIsleCount = 11;
constexpr uint8_t kNoIsle = 99;
constexpr int kSquareRows = 8;
constexpr int kSquareColumns = 8;

// The analysis state of an isle.
enum IsleStatus : int32_t {
  kIsleNotAnalysed = 0,
  kIsleWorked = 2,
  kIsleNoCluster = 7,  // no cluster of the map belongs to the isle
};

// The program-wide ranking of the unit templates per attack kind, built once per program run
// (AIT::DumpAttackOrder); the turn level reads it when it requests units.
struct AttackOrderTable {
  static constexpr int kRows = 47;
  static constexpr int kKinds = 6;  // AttackLight, AttackHeavy, AttackAir, AttackWater,
                                    // AttackDeep, AttackObject
  const UnitTemplate* cells[kRows][kKinds] = {};  // row 0 hits hardest; null for empty
  const UnitTemplate* spider = nullptr;           // the template of type code 36
  const UnitTemplate* alligator = nullptr;        // the template of type code 1
  int32_t spare = 0;
};
const AttackOrderTable& GetAttackOrderTable();
// Whether AIT::DumpAttackOrder ran in this program run.
bool AttackOrderTableBuilt();
// Empties the table and lets the next AIT::Init build and log it again (tests).
void ResetAttackOrderTable();

class AIT : public PlayerPart {
 public:
  static constexpr int kWorkStateCount = 80;  // states 1..79; 0 idle

  // Work state 0, run flag 0, player 1, isle 10 worked and the others not analysed, first-turn
  // and mobile headquarters flags 1, everything else 0.
  AIT();
  // Deletes the groups and building records of every isle that has clusters.
  ~AIT() override;
  AIT(const AIT&) = delete;
  AIT& operator=(const AIT&) = delete;

  // Mission start: forgets every square's cluster, deletes every group and building record and
  // sets the first-turn and mobile headquarters flags; the isle statuses stay.
  void Reset();
  void SetPlayerIndex(int player);
  // Mission start of a computer player: reset, settings, analysis and grouping.
  void Init();
  // Reset and the isle and tile analysis only (the local player of a network game).
  void AnalyseTerrainOnly();
  // One step of the work-state machine (with its two chains) while the run flag is set.
  void RunRealTime();
  bool IsWorking() const { return workState != 0; }
  // Builds the attack-order table and writes it to the tactical-AI log.
  void DumpAttackOrder();

  // A new group of this AI's player held by `ownerList` (not added to it), numbered with the
  // next group id.
  TAIGroup* NewGroup(TAIGroupList* ownerList, int32_t creationDatum);
  // Deletes a group safely: takes it out of every list of this AI, clears every reference to it
  // in this AI's groups and in the attacker groups of the other players' AIs, then deletes it.
  void DeleteGroupObject(TAIGroup* group);
  // Removes and deletes the own and enemy groups of an isle.
  void DeleteIsleGroups(int isle);

  TAISquare& Square(int isle, int row, int column) { return squares[isle][row][column]; }
  int player() const { return playerIndex; }

  // ------------------------------------------------------------ fields, in order
  TAIIntStack returnStack;              // work states to return to
  int32_t workState = 0;                // 0 idle; 1..79 a state of the machine
  float turnStartTime = 0.0f;           // game seconds when the machine entered state 1
  uint8_t currentIsle = 0;              // isle being worked; 11 when all are done
  int32_t maxUnitCount = 0;             // tai_max_unit_count, default 50
  int32_t minEnemyIsleUnitCount = 0;    // tai_min_eisle_unit_count, default 10
  int32_t maxEnemyIsleUnitCount = 0;    // tai_max_eisle_unit_count, default 35
  int32_t maxAttackGroupSize = 0;       // tai_max_attack_group_size, default 15
  int32_t unitCounters[5] = {};         // filled by the turn level
  uint8_t firstTurn = 1;                // 1 after construction and Reset; turn level clears it
  uint8_t isleHqFlags[kIsleCount] = {}; // isles holding an own headquarters (turn level)
  uint8_t mobileHqFlag = 1;             // turn level
  uint16_t itemCount = 0;               // groups or buildings of the current isle
  uint16_t itemIndex = 0;               // the one being worked
  TAIGroup* currentGroup = nullptr;     // the group being worked
  TAIGroup* partnerGroup = nullptr;     // enemy of the current fight, or temporary building group
  uint16_t unitCount = 0;               // entries of the current group's own-unit list
  uint16_t unitIndex = 0;               // the one being worked
  EntityID currentUnit = 0;             // picked from the own-unit list
  EntityID workingUnit = 0;             // whose routines the low-level states call
  uint8_t runFlag = 0;                  // 1 while the player's alliance has the turn
  uint8_t playerIndex = 1;              // the player this AI plays for
  uint8_t isleBytes[2][kIsleCount] = {};  // turn level
  int32_t isleStatus[kIsleCount] = {};    // IsleStatus
  int32_t isleValues[kIsleCount] = {};    // turn level
  int32_t islePairs[kIsleCount][2] = {};  // turn level
  TAIGroupList ownGroups[kIsleCount];        // the player's groups
  TAIGroupList enemyGroups[kIsleCount];      // recognised enemy groups
  TAIBuildingList enemyBuildings[kIsleCount];
  TAIBuildingList ownBuildings[kIsleCount];  // own buildings and stationary units
  TAISquare squares[kIsleCount][kSquareRows][kSquareColumns];
  // The id the next group gets (from 1 at each mission start).
  uint32_t nextGroupId = 1;

  // ---- isle and terrain analysis, group routes (ait_terrain.cpp, ait_routes.cpp)
  // Isle statuses and the square table from the loaded clusters of each isle.
  void FindIsleClusters();
  // Water classes and square classes, then the pass bits and cost classes of every worked isle.
  void AnalyseTiles();
  // The pass bits and cost classes of the tiles of an isle's squares.
  void AnalyseIsleTerrain(int isle);
  // The group's unload point. The analysis marks as unloading tiles the dry tiles beside open
  // water (along x or z a tile with water in it, of no water kind of its own as a lake has),
  // where a transport can set units down; the group takes the free one of the isle nearest to
  // the entity (no other group's, nothing standing on its centre, which the group can enter) and
  // a route to it. A group keeps the tile it holds while it goes there and once it stands at it
  // (no new route); (-1, -1) when there is none or no route to it.
  void FindUnloadTile(int isle, Entity* entity, TAIGroup* group);
  // The player's big airport (kind 2) or harbour (kind 3) nearest to the group's first unit.
  Entity* FindNearestTransportBuilding(TAIGroup* group, int kind);
  // The isle of the nearest square of an enemy home isle; kNoIsle when none.
  int FindNearestEnemyHomeIsle(TAIGroup* group, bool withNeutral);

  // Group routes: each request first drops the group's route; a stored route rewinds the group's
  // and its members' progress along it. True when a route was stored.
  std::unique_ptr<MovePath> PlanGroupPath(TAIGroup* group, int32_t sx, int32_t sy, int32_t gx, int32_t gy,
                                          int32_t moveClass);
  bool PlanGroupPaths(TAIGroup* a, TAIGroup* b, bool both);
  bool PathToEntity(TAIGroup* group, Entity* entity);
  bool PathTowardEntity(TAIGroup* group, EntityID entity);
  bool PathToPoint(TAIGroup* group, int32_t x, int32_t y);
  bool PathToSquareCell(TAIGroup* group, TAISquare* square, int m, int l);
  // The route of a damaged group to the nearest own repair point it can reach (a service unit
  // able to serve, or a repair building, for the group's kind); false when it has none or
  // stands within twice its reach of it already.
  bool PathForRepair(TAIGroup* group);
  bool WaterPathToBuilding(TAIGroup* group, Entity* building);
  bool ConvoyPathToPoint(TAIGroup* group, int32_t x, int32_t y);
  bool AirPathToEntity(TAIGroup* group, Entity* entity);

  // ---- grouping and enemy regrouping, lookups (ait_grouping.cpp)
  // Mission start: the own buildings and groups of an isle, its enemy buildings and groups, the
  // sighting state of its enemy groups; then the units no isle pass filed; then the convoys.
  void GroupOwnUnits(int isle);
  void GroupEnemyUnits(int isle);
  void UpdateEnemySighting(int isle);
  void GroupRemainingOwnUnits();
  void GroupRemainingEnemyUnits();
  void FormConvoyGroups(int isle);
  // Turn start: every enemy unit regrouped (too-far members leave, near ones join, new groups
  // formed, emptied groups inherited, groups moved to the isle they now stand on).
  void ReorganizeEnemyGroups();
  // The enemy group changes isle: released, own groups let go of it, moved between the lists.
  void MoveEnemyGroupToIsle(TAIGroup* group, int oldIsle, int newIsle);
  // Puts one own unit into the groups of its isle that take it, or into a new group.
  void AssignUnitToGroup(Entity* unit);
  // The first group of status 19 on the home isle, or null.
  TAIGroup* FindHomeFreeGroup();
  // The isle of an entity: the cluster's under it, else the nearest square's; 99 for none.
  int GetIsleOfEntity(Entity* entity);
  // The square with a cluster whose origin is nearest to a grid point; null when none has one.
  TAISquare* FindNearestSquare(int32_t gridX, int32_t gridY);
  // The square nearest to the group's first unit; null for an empty group.
  TAISquare* FindGroupSquare(TAIGroup* group);
  // The square nearest to the entity's grid point; null for none.
  TAISquare* FindEntitySquare(const Entity* entity);
  // The enemy group (with members) nearest to the group, by first units or by the emptied
  // group's remembered position; null for none.
  TAIGroup* FindNearestEnemyGroup(TAIGroup* group);
  // The nearest neutral marker "dc_air" (kind 2) or "dc_water" (kind 3) on the isle; null for
  // other kinds, an empty group or none. FindDockMarker asks for isle 0.
  Entity* FindNearestDockMarker(int isle, TAIGroup* group, int kind);
  Entity* FindDockMarker(TAIGroup* group, int kind);
  // Type code 20, 25, 29, 32 or 34.
  static bool IsFiringType(Entity* entity);
  // Whether b may be grouped with a (domains: water with water, ground and air together).
  static bool CanGroupWith(Entity* a, Entity* b);
  // CanGroupWith (the group's first unit, unit).
  static bool CanJoinLeader(TAIGroup* group, Entity* unit);
  // The players of the other alliance than this AI's player.
  bool IsEnemyPlayer(int player) const;

  // ---- work-state machine and unit work states (ait_machine.cpp, ait_unit_states.cpp)
  // Runs the handler of the current work state once and stores the state it names (states
  // without a handler, 0 and numbers above 79 change nothing); answers the work state then.
  // The trace line "tai P state S" goes out before a handler runs.
  int32_t RunState();
  // Work states the handlers name by name (the others by number).
  enum MachineState : int32_t {
    kStateIsleRun = 5,
    kStateIsleRun2 = 6,
    kStateBuildingStart = 8,
    kStateBuildingEnd = 10,
    kStateGroupStart = 13,
    kStateGroupMove = 14,
    kStateFight = 18,
    kStateGrowingRun = 25,
    kStateGroupEnd = 26,
    kStateConvoyUnload = 34,
    kStateConvoyUnloadRepeat = 37,
    kStateFight2 = 39,
    kStateFindRangeStart = 65,
  };
  // The common unit test: the entity as a unit when it is present and not inside a unit; with
  // `movingTest` also only while its action points are not below trunc(maximum x the unit's
  // spent fraction). Null otherwise.
  class UnitBase* WorkableUnit(Entity* entity, bool movingTest) const;
  // The return-state stack: false when a push finds it full or a pop finds it empty (logged, the
  // stack cleared; the caller goes to state 26).
  bool PushState(int32_t state);
  bool PushStates(int32_t resume, int32_t next);
  bool PopState(int32_t& state);
  // A working unit that is gone: the stack cleared, unit index 0, the group dispatched again.
  int32_t WorkingUnitGone();

  // Isle, building and group states.
  int32_t WSStartExecution();                     // 1
  int32_t WSIsleSelectExecution();                // 2
  int32_t WSEndExecution();                       // 3
  int32_t WSIsleStartExecution();                 // 4
  int32_t WSIsleRunExecution();                   // 5
  int32_t WSIsleRun2Execution();                  // 6
  int32_t WSIsleEndExecution();                   // 7
  int32_t WSBuildingStartExecution();             // 8
  int32_t WSBuildingRunExecution();               // 9
  int32_t WSBuildingEndExecution();               // 10
  int32_t WSBuildingWaitEndAction();              // 11
  int32_t WSReturnExecution();                    // 12
  int32_t WSGroupStartExecution();                // 13
  int32_t WSGroupMoveExecution();                 // 14
  int32_t WSGroupMoveRun2Execution();             // 15
  int32_t WSGroupMoveRun3Execution();             // 16
  int32_t WSGroupFightDefenceExecution();         // 18
  int32_t WSGroupBuildingExecution();             // 19
  int32_t WSGroupCollectingExecution();           // 22
  int32_t WSGroupConvoyRunExecution();            // 24
  int32_t GroupEndExecution();                    // 26
  int32_t WSGroupFightDefence2Execution();        // 39
  int32_t WSUnitEnemyInterceptionExecution();     // 79
  // State 13's movement step and fight start.
  int32_t GroupMovementStep(TAIGroup& group);
  int32_t GroupFightStart(TAIGroup& group);

  // Unit states.
  int32_t WSUnitFightDefendRunExecution();        // 44
  int32_t WSUnitGetTargetPosEndExecution();       // 45
  int32_t WSUnitFindEnemyExecution();             // 46
  int32_t WSUnitChooseDefendActionExecution();    // 48
  int32_t WSUnitExecuteAction1Execution();        // 49
  int32_t WSUnitFightDefendRun2Execution();       // 51
  int32_t WSLowFindRangeStartExecution();         // 65
  int32_t WSLowFindRangeRun1Execution();          // 66
  int32_t WSLowFindRangeRun2Execution();          // 67
  int32_t WSLowFindRangeEndExecution();           // 68
  int32_t WSLowFRFillStartExecution();            // 69
  int32_t WSLowFRFillRun1Execution();             // 70
  int32_t WSLowFRFillRun2Execution();             // 71
  int32_t WSLowComputeAttackFightPositionsRunExecution();  // 73
  int32_t WSLowComputeDefendFightPositionsRunExecution();  // 74
  int32_t WSLowReturnExecution();                 // 75
  int32_t WSUnitWaitStartActionExecution();       // 76
  int32_t WSUnitWaitEndActionExecution();         // 77
  int32_t WaitEndActionExecution();               // 78

  // The group states of convoys, repairs and new ships (20, 21, 25, 27-37, 52-64), and state
  // 13's start of a damaged group (status 13, its log line already written) and of a repair
  // (15) or convoy (17) group without a path: each answers the next work state.
  int32_t StartServiceGroup();
  int32_t RunServiceGroupState(int32_t state);

  // ---- group fights and danger lists (tai_fight.cpp, tai_danger.cpp)
  static constexpr float kCannotAttack = TAIGroup::kCannotAttack;
  // Among the enemies' living buildings and stationary units but tube centres, the one nearest to
  // the group's first member; null when the group has no member or there is none.
  Entity* FindAirTarget(TAIGroup* group);
  // The enemy shipyard, tidal power plant, pumping station or harbour nearest to the unit.
  Entity* FindNearestEnemyPort(Entity* unit);
  // Among the enemies' entities that `wanted` accepts, the one nearest to `from` by scaled
  // distance (the first met on ties); null for none.
  Entity* NearestEnemyEntity(const Entity& from, bool (*wanted)(const Entity&)) const;

  // ---- group movement, arrival and repair orders (tai_movement.cpp, tai_repair_order.cpp)




  // ---- turn level and per-isle group pass (ait_turn.cpp, ait_isle_pass.cpp)
  // The census in unitCounters (CountUnits; the unit requests read it).
  enum UnitCounter : int {
    kCountOwnHome = 0,      // own units on the home isle
    kCountOwnAway = 1,      // own units elsewhere
    kCountOwnIsle10 = 2,    // own units on isle 10
    kCountEnemyHome = 3,    // enemy units on the home isle
    kCountEnemyIsle10 = 4,  // enemy units on isle 10
  };
  // The status an enemy group gets when one of this AI's buildings sees a member.
  static constexpr uint8_t kEnemySeenByBuilding = 51;
  // The turn start: what the AI knows refreshed, groups formed and updated, units requested,
  // headquarters deployed, transports unloaded and every group of every isle given its task;
  // work state 1 at the end.
  void NewGroupCommand();
  // The turn end: groups reset for the next turn, records of lost buildings dropped, squares
  // aged; work state 1.
  void CloseTurn();
  // The unit census and the headquarters flags that the unit requests read.
  void CountUnits();
  // Visibility from this player's point of view, the enemies its groups and buildings see.
  void StartTurnVision();
  // Takes destroyed enemy groups (54) and destroyed own groups (12) out of the isle's enemy list.
  void DropFinishedEnemyGroups(int isle);
  // Convoys of the isle forget a move target group that is in no own list any more.
  void CheckConvoyTargets(int isle);
  // Klaywors of the isle's groups that carry a headquarters or a relay deploy where they may.
  void DeployMobileHQs(int isle);
  bool IsGoodHQPlace(Entity* unit);
  bool IsGoodERPPlace(Entity* unit);
  // The first turn after the move-units marker was set: the water units named "mwu" become a
  // convoy with a water route to the marker.
  void FormScriptedConvoy();
  // Ground groups leave the buildings they sit in; unknown units leave their transports (but
  // those of type codes 1, 9 and 36) and are taken into groups.
  void UnloadUnits(int isle);
  // The square, in the AI of the entity's owner, of the cluster under the entity; null for none.
  static TAISquare* SquareOfEntity(Entity* entity);

  // Turn steps of the unit intake and growing groups (ait_intake.cpp), the unit requests
  // (ait_requests.cpp) and the repair and convoy assignments (ait_logistics_assign.cpp).
  void AssignNewUnits();
  void GrowGroups(int isle);
  void RequestUnits();
  void AssignRepairs(int isle, TAIGroupList& providers, TAIGroupList& damaged);
  void RunConvoys(int isle);
  TAIGroup* FindDamagedGroupOf(EntityID repairer);

  // The per-isle group pass: fights closed, groups filed by status and each kind of work run.
  void GroupStatusPass(int isle);
  // Deletes the isle's destroyed groups and closes ended fights; true when either happened.
  bool CloseFights(int isle);
  // Releases what the group holds of other groups, takes it out of the isle's list, deletes it.
  void DeleteGroup(int isle, TAIGroup* group);
  // A fighting group calls for help or retreats; true when its situation was settled.
  bool FindHelp(TAIGroupList& available, TAIGroupList& busy, TAIGroup* group);
  TAIGroup* FindHelpCandidate(TAIGroupList& list, TAIGroup* group);
  // Whether a later help candidate (comparison c, distance g) replaces the current one
  // (comparison a, distance b), h being the group's last comparison: (g / b) x 1.55 <
  // (a x h) / (c x h) in single precision, quotients by IEEE rules (no trap on 0 or NaN).
  static bool HelpCandidateReplaces(float a, float b, float c, float g, float h);
  TAIGroup* FindRetreatGroup(TAIGroupList& list, TAIGroup* group);
  void KeepFighting(TAIGroupList& available, TAIGroupList& busy, TAIGroup* group);
  // The decision for one fleeing group.
  void HandleFleeing(TAIGroupList& available, TAIGroupList& busy, TAIGroup* group);
  // Free groups go for the enemy groups in sight, or else guard the nearest own building.
  void HandleFreeGroups(int isle);
  TAIGroup* FindGroupToAttack(int isle, TAIGroup* enemy);
  // Joining groups that are near their target group merge with it.
  void CheckJoining(int isle);
  // Exploring groups without a route pick the oldest usable square and a cell in it.
  void ExploreIsle(int isle);
  // Building groups of a foreign isle get an unload point near its headquarters.
  void GuardHeadquarters(int isle);
  // A group whose move an enemy interrupted (TAIGroup::kMoveInterrupted) and whose fight is over
  // plans its route to its move target group or target entity again and moves on (status 5); with
  // nothing left to go to it ends the move as a cancelled one.
  void ResumeInterruptedMove(TAIGroup* group);


  // ---- convoys, repairs and new ships; repair and convoy assignments (ait_logistics.cpp)
  // Damaged and repair groups, growing groups and idle convoys, convoy loading and unloading.
  int32_t WSGroupDamagedExecution();              // 20
  int32_t WSGroupRepairExecution();               // 21
  int32_t WSGroupGrowingRunExecution();           // 25
  int32_t WSConvoyStartLoadingExecution();        // 27
  int32_t WSConvoyRunLoadingExecution();          // 28
  int32_t WSConvoyRun2LoadingExecution();         // 29
  int32_t WSConvoyRun3LoadingExecution();         // 30
  int32_t WSConvoyRun4LoadingExecution();         // 31
  int32_t WSConvoyRun5LoadingExecution();         // 32
  int32_t WSConvoyStartUnloadingExecution();      // 33
  int32_t WSConvoyRunUnloadingExecution();        // 34
  int32_t WSConvoyAirUnloadExecution();           // 35
  int32_t WSConvoyRun2UnloadingExecution();       // 36
  int32_t WSConvoyRun3UnloadingExecution();       // 37
  // The air transporter of the unloading step that has flown to a landing spot already (it
  // lands there or keeps its cargo); none at the start of each transporter's step.
  EntityID landingSpotSought = kNoEntity;
  // The service steps 52-56 (the service unit serves its own group) and 57-61 (a repair group's
  // service unit serves the damaged group it visits).
  int32_t WSUnitRepairExecution(int32_t state);
  int32_t WSUnitGoAwayRepairerExecution();        // 62
  int32_t WSUnitGoNearRepairerExecution();        // 63
  int32_t WSUnitLeaveShipyardExecution();         // 64
  // The Klaywors carrying a military headquarters that no group holds board the transporter
  // (state 32, first transporter of a convoy).
  void LoadHeadquartersCarriers(class UnitBase* transporter);
  // The entity boards the transporter: moved over from its carrier when it is inside one.
  static bool BoardTransporter(Entity* entity, Entity* transporter);

  // ---- unit requests, unit intake and growing groups (ait_requests.cpp, ait_intake.cpp)
  // The log name of a unit type (UnitType; "LightGroundUnit" ...; "?" out of range).
  static const char* UnitTypeName(int type);
  // The chance (0-100) that a new group goes ahead at a GameDifficulty (1 easiest, 0 middle, 2
  // hardest; other values count as 0).
  static int GroupAcceptance(int difficulty);
  // Military headquarters asked for on enemy isles and on isle 10 that hold none of ours.
  void RequestHQs();
  // Ground types (0, 1) fit a ground primary, air (2) only air, water (3, 4) a water primary;
  // static units (5) and a null template fit nothing.
  static bool UnitFitsPrimaryType(const UnitTemplate* unitTemplate, int primaryType);
  // The own-group entries of all isles that are null or convoys (status 17).
  int CountConvoyEntries() const;

  // The new-group class of a scripted unit (0 air transporter, 1 air, 2 water transporter,
  // 3 water, 4 land) and the status its group gets.
  static int NewGroupClassOf(Entity* unit);
  static bool UnitFitsGroupClass(Entity* unit, int groupClass);
  static uint8_t NewGroupClassStatus(int groupClass);
  // Air (movement kind 0), water (5, 6) or land (every other kind).
  static bool SameMovementClass(Entity* a, Entity* b);
  // Appends a new group of the isle made of `units` with `status`, or, when it finds no square,
  // takes its members out and deletes it; answers the group or null.
  TAIGroup* FileNewGroup(int isle, std::unique_ptr<TAIUnitList> units, uint8_t status);
  // Whether the home isle needs the growing groups (" My isle need help ").
  bool MyIsleNeedsHelp();
  // Whether isle 10 needs help; false without a line when it does not exist.
  bool NeutralIsleNeedsHelp();
  // The first own military headquarters, else this player's "dc_thq" marker of player 11; null.
  Entity* FindMilitaryHQ();
  // The enemy military headquarters nearest to the group's first member; null for none.
  Entity* FindEnemyHQ(TAIGroup* group);
  // The growing group sets out (status 5) toward the entity, or becomes free.
  static void SendGrowingGroup(TAIGroup* group, Entity* target);
  static void FreeGrowingGroup(TAIGroup* group);
};

}  // namespace kvz
