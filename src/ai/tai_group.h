// A computer player's unit group (own or recognised enemy) and the per-isle lists that hold
// them. The group's membership is written into each member's entity state, per player, so an
// entity's destruction can take it out of every group that holds it.
#pragma once

#include <cstdint>
#include <memory>

#include "ai/tai_containers.h"
#include "entities/entity_id.h"
#include "entities/tai_unit_list.h"
#include "units/move_path.h"

namespace kvz {

class AIT;
class Entity;
class TAIGroup;

// Status of a group: 0-19 own groups, 52-55 enemy groups.
enum GroupStatus : uint8_t {
  kGroupFree = 0,
  kGroupNewFree = 1,         // free, newly formed; 0 once it sees an enemy or is attacked
  kGroupDefence = 2,
  kGroupKamikazeDefence = 3,
  kGroupExplore = 4,
  kGroupMove = 5,            // toward a move target group or a target entity
  kGroupJoin = 6,            // joining another own group
  kGroupDefendPoint = 7,
  kGroupDefendUnit = 8,
  kGroupPatrol = 9,
  kGroupBuilding = 10,       // working at a building
  kGroupFight = 11,          // the fight mode says how
  kGroupDestroyed = 12,
  kGroupDamaged = 13,        // needs repair
  kGroupFleeing = 14,
  kGroupRepair = 15,         // repairing others
  kGroupCollect = 16,
  kGroupConvoy = 17,
  kGroupGrowing = 18,        // waiting for new units
  kGroupFree19 = 19,
  kEnemyEngaged = 52,        // an own group deals with it
  kEnemyReleased = 53,       // no own group deals with it
  kEnemyDestroyed = 54,
  kEnemyBuildingTarget = 55, // temporary group of one target building
};

// How a group fights (status 11).
enum FightMode : uint8_t {
  kFightNone = 0,
  kFightAttack1 = 1, kFightAttack2 = 2, kFightAttack3 = 3,                          // "attack mode"
  kFightDefend4 = 4, kFightDefend5 = 5, kFightDefend6 = 6, kFightDefend7 = 7,       // "defend mode"
  kFightNoAction = 8,    // a fight that starts no action
  kFightBuilding = 20,   // fight against a building
};

// The kind of a group (flag bits 8-9).
enum GroupKind : uint32_t { kKindUnset = 0, kKindGround = 1, kKindAir = 2, kKindWater = 3 };

// The per-isle list of groups; it does not own them (its destructor frees only its array).
class TAIGroupList : public TAIPointerList<TAIGroup> {
 public:
  uint16_t Count() const { return count(); }
  // Frees the array: a new one of 5, count 0.
  void Clear() { Reset(); }
  void Add(TAIGroup* group) { Append(group); }
  // Before the first entry whose square kind is not lower than the group's, when the group and
  // the first entry have squares; appended otherwise, and when an entry met on the way has none.
  void InsertOrdered(TAIGroup* group);
  bool Contains(const TAIGroup* group) const;
  // Removes the first entry that is the group; with `clearReferences`, the remaining groups whose
  // move target group it was lose that target.
  void Remove(TAIGroup* group, bool clearReferences);
  void RemoveAt(uint16_t index);
};

class TAIGroup {
 public:
  // Flag bits.
  static constexpr uint32_t kAttacked = 1u << 0;          // the attacker group is set
  static constexpr uint32_t kToRepairer = 1u << 1;        // travelling to a repairer
  static constexpr uint32_t kChosenAsTarget = 1u << 2;    // another own group moves to it
  static constexpr uint32_t kRepairEngaged = 1u << 3;     // repair partner engaged
  static constexpr uint32_t kHasPath = 1u << 4;
  static constexpr int kSightShift = 5;                   // bits 5-7 on enemy groups (turn level)
  static constexpr uint32_t kSightMask = 7u << kSightShift;
  static constexpr int kKindShift = 8;                    // bits 8-9 GroupKind
  static constexpr uint32_t kKindMask = 3u << kKindShift;
  static constexpr uint32_t kMemberRemoved = 1u << 10;
  static constexpr uint32_t kRepairOrderBuilt = 1u << 11;
  // An enemy group intercepted the group's move (status 5): it goes on toward its move target
  // group or target entity once the fight is over.
  static constexpr uint32_t kMoveInterrupted = 1u << 12;
  // The first flag byte (`markFlags`): bit 0 the "marked" flag of the player's record of a unit
  // (cleared by a new sighting).
  static constexpr uint8_t kMarked = 1u << 0;
  static constexpr uint8_t kNoPlayer = 255;

  // An empty group of no player.
  TAIGroup();
  // An empty group of a player, held by `ownerList`.
  TAIGroup(uint8_t player, TAIGroupList* ownerList, int32_t creationDatum);
  // Unregisters from every member that still resolves (when the group has a player).
  virtual ~TAIGroup();
  TAIGroup(const TAIGroup&) = delete;
  TAIGroup& operator=(const TAIGroup&) = delete;

  bool IsOwn() const { return status < 50; }
  GroupKind kind() const { return static_cast<GroupKind>((flags & kKindMask) >> kKindShift); }

  // ------------------------------------------------------------ membership
  // Takes over the list as the members: clears the work word and fight mode, sets the status,
  // registers with each member and adds their maximum health.
  void SetUnits(std::unique_ptr<TAIUnitList> units, uint8_t status);
  // Appends a living entity (none whose destruction has begun) and registers with it.
  void AddUnit(Entity* entity);
  // Takes the other group's members that still resolve (registers, adds their maximum health and
  // moves their ids over; the other group's list is emptied); then UpdateKind.
  void Merge(TAIGroup* other);
  // Removes a member and unregisters it; sets kMemberRemoved; an emptied group is marked
  // destroyed.
  void RemoveUnit(Entity* entity);
  void RemoveUnitAt(uint16_t index);
  uint16_t GetUnitCount() const;
  Entity* GetUnit(uint16_t index) const;
  // Clears the member's slot for this group's player when (and only when) it names this group.
  void Unregister(Entity* entity);

  // ------------------------------------------------------------ kind and measures
  void UpdateKind();
  bool CanTakeUnit(Entity* entity);
  // Combined movement class for the land route planner; 10 for an empty group.
  int GetGroupMoveClass() const;
  float GetReach2() const;
  static float UnitDistance2(Entity* a, Entity* b);
  float DistanceTo(Entity* entity) const;
  float LeaderDistance(const TAIGroup* other) const;
  static float MinDistance(const TAIGroup* a, const TAIGroup* b);
  int GetMeanRange2() const;
  Entity* FindRepairer() const;
  // Whether the entity is a repair unit (type code 2); kept beside the group's unit kinds, no plan asks it yet.
  static bool IsRepairUnit(Entity* entity);
  bool IsSmall() const;
  bool HasEnergyForMarch() const;
  void ComputeHealthRatio();
  void ComputeEnergyRatio();
  bool IsLowOnEnergy();
  // The damage check: health and energy ratios; damaged (13) or back from a fight.
  void CheckDamage();
  // Turn start: forgets the attacker, clears bits 0 and 1, rewinds the path, clears the fourth
  // flag byte.
  void ResetTurn();
  // Destroyed marking of an emptied group: 12 (status saved) or 54, with its log line.
  void MarkDestroyed();

  // ------------------------------------------------------------ members, in order
  float healthRatio = 0.0f;       // 0.75 x total health / total maximum health (damage check)
  float energyRatio = 0.0f;       // lowest energy / maximum energy of members but type code 2
  uint32_t workWord = 0;          // kept for the work-state machine
  float comparison = 0.0f;        // last CompareGroups against the enemy group
  uint8_t markFlags = 0;          // first flag byte: record mark, machine's exhausted flag
  uint8_t unloadingFlag = 0;      // a convoy's unloading flag
  uint8_t loadingFlag = 0;        // a convoy's loading flag
  uint8_t turnFlag = 0;           // cleared at turn reset
  int32_t maxHealthTotal = 0;     // sum of the members' maximum health
  uint32_t losses = 0;            // health lost in the current fight
  uint32_t damageDealt = 0;       // damage done in the current fight
  int32_t spareWord = 0;          // cleared by the damage check
  int32_t pathIndex = 0;          // point of the path reached
  int32_t turnPathIndex = 0;      // what the path index is rewound to at turn reset
  int32_t stepReach = 0;          // (reach of this step / 8) squared, grid units
  int32_t originX = 0;            // world position of the first member when an enemy group formed
  int32_t originZ = 0;
  uint32_t flags = 0;             // bits above
  uint8_t player = kNoPlayer;     // the AI's player, 0-12; 255 none
  uint8_t status = kGroupFree;    // GroupStatus
  uint8_t savedStatus = 0;        // to return to after a fight, flight, move or repair
  uint8_t fightMode = kFightNone; // FightMode
  std::unique_ptr<TAIUnitList> units;         // the members
  TAIGroup* enemyGroup = nullptr;             // fought or fled from
  TAIGroup* attackerGroup = nullptr;          // enemy group that attacked it (flag bit 0)
  std::unique_ptr<TAIUnitList> seenEnemies;   // seen this turn; made on first use
  TAIGroupList* ownerList = nullptr;          // the list that holds the group
  int32_t creationDatum = 0;                  // given at creation
  TAIGroup* moveTargetGroup = nullptr;        // to move to (status 5) or join (status 6)
  EntityID targetEntity = 0;                  // building or unit to fight or move to; 0 none
  EntityID repairPartner = 0;                 // repairer or repaired; 0 none
  TAIGroup* linkedGroup = nullptr;            // the turn level's
  uint32_t reserved = 0;
  std::unique_ptr<TAIUnitList> dangerList;    // enemy units with their importance
  std::unique_ptr<TAIUnitList> ownUnits;      // members with a per-order value
  TAISquare* square = nullptr;                // nearest square to the first member
  int32_t unloadX = -1;                       // a convoy's unloading point, grid; -1 none
  int32_t unloadY = -1;
  std::unique_ptr<MovePath> path;             // current route; null for none
  // The group's number in log lines and traces: from 1 per AI at each mission start.
  uint32_t id = 0;

  // ==== BEGIN aigroup25: grouping and enemy regrouping, lookups (ait_grouping.cpp)



  // ==== END aigroup25

  // ==== BEGIN aimachine25: work-state machine and unit work states (ait_machine.cpp, ait_unit_states.cpp)
  // The work-state machine's exhausted flag in the first flag byte: a member of the moving
  // group is spent (bit 0 is the record's "marked" flag).
  static constexpr uint8_t kExhausted = 1u << 1;
  // ==== END aimachine25

  // ==== BEGIN aifight25: group fights and danger lists (tai_fight.cpp, tai_danger.cpp)
  // A comparison of this value or above: the own group cannot hurt the enemy at all; it cannot
  // attack, and a running fight ends.
  static constexpr float kCannotAttack = 99000.0f;
  // The thresholds of the game's difficulty (1 easiest, 0 middle, 2 hardest; others count as 0):
  // a comparison above the flee threshold may make a group flee or raises its fight mode, one
  // above the defence threshold makes it fight in defence.
  static float FleeThreshold();
  static float DefenceThreshold();
  // The enemy's strength relative to this group: the enemy's hit potential over this group's,
  // scaled by the ratio of combat units; kCannotAttack when this group cannot hurt any member of
  // the enemy. Members that no longer resolve are removed from both groups first.
  float CompareGroups(TAIGroup* enemy);
  // Defence (4) above the defence threshold, else attack (3).
  static uint8_t FightModeFor(float comparison);
  // The fight mode from the losses and the damage dealt so far, raised once when the enemy
  // (compared again) is above the flee threshold; stores the comparison.
  void FightStatus();
  // One fight mode more, at most 8.
  void RaiseFightMode();
  // Fight the enemy group, or flee from it (status 14) when the comparison is above the flee
  // threshold, a draw of 0-100 is below `fleeChance`, the enemy is not engaged and the group is
  // not small.
  void startattackenemygroup(TAIGroup* enemy, int fleeChance);
  // The turn's fight decision: go on with, re-rate or end the fight, or start one against the
  // attacker or a seen enemy.
  void UpdateFight();
  // The first enemy group of the player's AI, isle by isle, of this group's kind and nearer than
  // 90 world units; null for none.
  TAIGroup* FindNearEnemyGroup();
  // Ends the fight: the enemy released, the losses taken off the health total, the damage check,
  // fight mode 5 and back to the saved status (unless damaged). The enemy group pointer stays.
  void EndFight();
  // A moving (5) or joining (6) group met by an enemy group fights it, or keeps going. A moving
  // group met by another enemy than its target keeps its objective for after the fight.
  void CheckInterception(TAIGroup* enemy);
  // Fights the entity now when it is within reach of the first member, else plans a route to it.
  // An entity of the group's own player or of player 11 is never fought: a group that guards an
  // own building and stands beside it just stays.
  void SetTargetEntity(EntityID target);
  // Whether the group would fight the entity once it reaches it (not its own, not player 11's).
  bool IsFightableTarget(const Entity& target) const;
  // The enemies the members see this turn, handed to the player's detection.
  void CollectSeenEnemies();

  // Danger lists: the enemy group's units with their importance, most important first.
  // At a fight start; with `withOwnList` the own-unit list also orders the members by how hard
  // they hit the most dangerous enemy.
  void RateEnemies(TAIGroup* enemy, bool withOwnList);
  // When the machine takes up the next working unit.
  void RateEnemiesForUnit(TAIGroup* enemy);
  // For a working unit about to fire: weighs the enemies it alone can hurt, the area its shot
  // covers and the own units it would hit.
  void RateEnemiesForShooter(TAIGroup* enemy, EntityID shooter);
  // ==== END aifight25

  // ==== BEGIN aimove25: group movement, arrival and repair orders (tai_move.cpp)
  // Work states that PlanMovement answers: go on with the movement step, or the movement is over.
  static constexpr int32_t kMoveStepState = 14;
  static constexpr int32_t kMoveOverState = 40;
  // One step of the group's journey along its path, paced by its slowest member: the step reach
  // and the own-unit list (nearest to the step's goal first) for the machine; 40 once there is
  // no path, no member that can move, or the group has arrived.
  int32_t PlanMovement();
  // What arriving means for the group's status: a fight, a merge, a move toward the enemy, a
  // repair hand-over or the return to the saved status.
  void JoinEnemyGroups();
  // Cancels a move (5), a join (6) or a trip that has a path.
  void CancelMove();
  // Forgets a move target group that is an enemy group (status above 30).
  void DropEnemyMoveTarget();
  // The order in which the repair partner serves the members, with the energy it may spend on
  // each: 0 (the partner cannot serve), 1 (built, or built before) or 3 (the partner is too far).
  int32_t BuildRepairOrder();
  // Whether a provider has the energy to serve: more than 30 % of its maximum.
  static bool HasEnergyToServe(const Entity& provider);
  // On a repairing group: its visit is over; the damaged group it served lets go of it.
  void EndRepairVisit();
  // Forgets the repair partner and returns to the saved status.
  void ReleaseRepairTarget();
  // Terrain tests by kind: a square or a tile of a square the group can stand on, a group it
  // can reach.
  bool CanUseSquare(const TAISquare* square) const;
  bool CanUseCell(const TAISquare* square, int i, int j) const;
  bool CanReachGroup(const TAIGroup* other) const;
  // The AI of the group's player (null for a group of no player, or a player without one).
  AIT* OwnerAi() const;
  // Status := saved status, and the saved status is spent (0).
  void ReturnToSavedStatus();



  // ==== END aimove25

  // ==== BEGIN aiturn25: turn level and per-isle group pass (ait_turn.cpp, ait_isle_pass.cpp)



  // ==== END aiturn25

  // ==== BEGIN aiterrain25: isle and terrain analysis, group routes (ait_terrain.cpp, ait_routes.cpp)



  // ==== END aiterrain25

  // ==== BEGIN aiconv26: convoys, repairs and new ships; repair and convoy assignments (ait_logistics.cpp)



  // ==== END aiconv26

  // ==== BEGIN aireq26: unit requests, unit intake and growing groups (ait_requests.cpp, ait_intake.cpp)
  // Whether the group may be sent against buildings: air groups with attack against objects,
  // water groups with it and a repairer; ground groups never.
  bool CanAttackBuildings();
  // Whether the group is strong enough to set out against the enemy's area (full size, or by
  // its hit power against the defence around the target); draws for ground groups.
  bool CanAttackTargetArea();
  // ==== END aireq26
};

}  // namespace kvz
