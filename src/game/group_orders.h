// Group orders: a set of units moved as one body (to a point, along a route, against a target,
// into a building), and the lists that hold them: the local player's auto-move orders, the
// orders travelling user paths and each player's digit-key groups. An order is shared by the
// lists and paths that name it and goes when the last of them lets it go.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "entities/entity_id.h"

namespace kvz {

class Entity;
class TAIUnitList;

// The movement kind of a unit that never moves (a gun emplacement): orders leave it where it stands.
constexpr int32_t kStaticMovement = 10;

// What an order does.
enum GroupOrderType : uint32_t {
  kGroupOrderNone = 0,  // a digit-key group: never run
  kGroupOrderMove = 1,
  kGroupOrderBoard = 2,
  kGroupOrderAttack = 3,
  kGroupOrderEnter = 4,
  kGroupOrderUnload = 5,
};

// Which route planner serves the group.
enum GroupOrderKind : uint32_t {
  kGroupKindAir = 0,
  kGroupKindWater = 1,
  kGroupKindLand = 2,
};

// GroupOrder::Run and GroupOrderList::Update.
enum GroupOrderResult : int {
  kOrderIdle = 0,      // nothing done this call
  kOrderRunning = 1,
  kOrderFinished = 2,
  kOrderWaiting = 3,   // a unit asked to wait
};

// GroupOrder::SetMovePath.
enum GroupPathResult : int {
  kNoPath = 0,
  kPartialPath = 1,
  kFullPath = 2,
};

// The movement class of a group in which members of movement kind 4 join others of the
// combined class: 0 and 4 give 4, 1 gives 7, 2 gives 8, 3 gives 9, any other stays.
inline int32_t MixedGroupMoveClass(int32_t moveClass) {
  switch (moveClass) {
    case 0:
    case 4:
      return 4;
    case 1:
      return 7;
    case 2:
      return 8;
    case 3:
      return 9;
    default:
      return moveClass;
  }
}

// A point of a route or of the given points, in grid coordinates ((world + 65536) / 8).
struct GroupRoutePoint {
  int32_t x = 0;
  int32_t z = 0;
  bool operator==(const GroupRoutePoint& o) const { return x == o.x && z == o.z; }
};

class GroupOrder {
 public:
  // Takes the list over (null: an empty one); every unit takes part (value 1). Static units
  // (movement kind 10) cannot follow a group and are left out. The kind is land when a member
  // moves on land (kinds 1-4), else water when one moves on water (5, 6), else air.
  GroupOrder(std::unique_ptr<TAIUnitList> units, uint32_t id);
  virtual ~GroupOrder();
  GroupOrder(const GroupOrder&) = delete;
  GroupOrder& operator=(const GroupOrder&) = delete;

  // The route through the given points: with `planNow` planned at once from the first member's
  // position (kNoPath, kPartialPath when a leg cannot be planned, kFullPath), otherwise only
  // kept (kNoPath). The order becomes a plain move; members that are gone leave it. A last
  // point at a harbour moves to the harbour's water position.
  int SetMovePath(const std::vector<GroupRoutePoint>& points, bool planNow, EntityID target);
  // Board (2) or attack (3) the target: the given points are dropped.
  void SetTargetList(uint32_t type, EntityID target);
  // The order command at the end of a route: enter the target (4) or unload at (x, z) (5).
  void SetTargetOrder(uint32_t type, int32_t x, int32_t z, EntityID target);
  // One step of the order (a GroupOrderResult).
  int Run();
  // Restarts the current step unless an enter or unload phase runs.
  void ResetPhases();

  uint16_t GetUnitCount() const;
  Entity* GetUnit(uint16_t index) const;
  int32_t GetUnitState(uint16_t index) const;
  // The entity is a member that takes part (value 1).
  bool IsUnitDone(const Entity* entity) const;
  void RemoveUnit(const Entity* entity);
  // Its index among the members, -1 when absent.
  int IndexOfUnit(const Entity* entity) const;
  // Takes the entity out of the units the current step serves; the cursor of the next one to
  // serve moves back by one when it stood above 0.
  void RemoveFromOrderedUnits(const Entity* entity);
  // The combined movement class of the members for the land planner (10 when empty).
  int32_t GetGroupMoveClass() const;

  uint32_t id() const { return id_; }
  uint32_t type() const { return type_; }
  uint32_t kind() const { return kind_; }
  EntityID target() const { return target_; }
  const std::vector<GroupRoutePoint>& givenPoints() const { return given_; }
  const std::vector<GroupRoutePoint>& route() const { return route_; }
  int32_t targetX() const { return targetX_; }
  int32_t targetZ() const { return targetZ_; }
  uint16_t cursor() const { return cursor_; }
  const TAIUnitList* orderedUnits() const { return ordered_.get(); }
  // The units the current step serves, in their order (the step set-ups fill it).
  void SetOrderedUnits(std::unique_ptr<TAIUnitList> ordered, uint16_t cursor);
  bool phaseRunning() const { return load_ || approach_ || landing_ || inside_; }
  // The gather's formation slots (world units), one per member in member order; empty until the
  // gather's set-up has built them.
  const std::vector<GroupRoutePoint>& slots() const { return slots_; }
  // The last movement offset computed for a unit (world units).
  int32_t stepX() const { return stepX_; }
  int32_t stepZ() const { return stepZ_; }
  // The phases of an enter or unload order.
  bool inLoadPhase() const { return load_; }
  bool inApproachPhase() const { return approach_; }
  bool inLandingPhase() const { return landing_; }
  bool inInsidePhase() const { return inside_; }
  // A route point that is one of the given points: equal, or equal after clearing the lowest bit,
  // or the lowest three bits.
  bool IsPathPoint(const GroupRoutePoint& point) const;
  // The squared distance of two entities in the ground plane.
  static int64_t Distance2(const Entity* a, const Entity* b);

 private:
  int PlanRoute();
  // The steps of Run (group_orders_steps.cpp).
  int PrepareGather();
  int GatherTurn();
  int PrepareMoveTurn();
  int MoveTurn();
  int PrepareApproach();
  int ApproachTurn();
  int PrepareAttack();
  int AttackTurn();
  int PrepareLoad();
  int LoadTurn();
  int ApproachPhase();
  int LandingPhase();
  int InsidePhase();
  void EnterLoadPhase();
  void EnterApproachPhase();
  void EnterLandingPhase();
  void EnterInsidePhase();
  // The guards at the start of every step after the set-up: kOrderFinished without members,
  // kOrderRunning while the unit at the cursor is command-locked, kOrderWaiting (once) when its
  // wait byte is set; -1 to go on.
  int Guards(bool checkWait);
  // The ordered unit at the cursor when it is a member that takes part; null otherwise.
  Entity* UnitAtCursor() const;
  bool TakesPart(const Entity* unit) const;
  Entity* Target() const;
  // Passes the unit at the cursor over: the cursor advances and the load phase starts again.
  int PassOver();

  uint32_t kind_ = kGroupKindAir;
  std::unique_ptr<TAIUnitList> units_;
  std::vector<GroupRoutePoint> route_;  // the planned route; empty when none
  std::vector<GroupRoutePoint> given_;
  int32_t airFacing_ = -1;
  int32_t moveCounter_ = 0;
  std::vector<GroupRoutePoint> slots_;  // world units
  EntityID target_ = 0;
  uint32_t type_ = kGroupOrderNone;
  bool stepReady_ = false;
  bool followPath_ = false;
  bool movedThisPass_ = false;
  bool pathDone_ = false;
  bool slotsBuilt_ = false;
  int32_t stepX_ = 0;
  int32_t stepZ_ = 0;
  bool load_ = false;
  bool approach_ = false;
  bool landing_ = false;
  bool inside_ = false;
  int32_t targetX_ = 0;
  int32_t targetZ_ = 0;
  uint32_t id_ = 0;
  std::unique_ptr<TAIUnitList> ordered_;
  uint16_t cursor_ = 0;
};

// A list of orders, run one step of one order per Update, taking the orders in turn. Counts are
// 16-bit: an order past the 65535th is refused.
class GroupOrderList {
 public:
  static constexpr uint16_t kMaxOrders = 0xFFFF;

  // Appends; false (nothing changes) for null or a full list.
  bool Add(std::shared_ptr<GroupOrder> order);
  // Takes the order out (later orders move down); the order lives on while someone else shares it.
  void Remove(const GroupOrder* order);
  void RemoveById(uint32_t id);
  GroupOrder* FindById(uint32_t id) const;
  // Empties the list; its orders go, and the user paths travelled by them let go of them too.
  void Clear();
  // Null beyond the count.
  GroupOrder* Get(int index) const;
  std::shared_ptr<GroupOrder> Share(int index) const;
  std::shared_ptr<GroupOrder> Share(const GroupOrder* order) const;
  uint16_t GetCount() const { return static_cast<uint16_t>(orders_.size()); }
  int IndexOf(const GroupOrder* order) const;
  // Runs the current order once and moves on to the next; a finished order leaves the list (a
  // patrolling path sends its units back the other way). The result of the order run, kOrderRunning
  // when the current index had run past the end, kOrderFinished for an empty list.
  int Update(GroupOrder** ran = nullptr);
  int32_t currentIndex() const { return current_; }

 private:
  std::vector<std::shared_ptr<GroupOrder>> orders_;
  int32_t current_ = 0;
};

// The local player's auto-move orders (the group orders of the selection), run by the mission
// frame while the auto-move flag is set.
GroupOrderList& CommandOrderList();
// The auto-move flag: the mission frame runs the auto-move orders and shows their dialog.
bool& AutoMoveFlag();

// Empties the auto-move orders and clears the flag (mission unload, tests).
void ResetGroupOrders();

// A new unit list with values holding every entity of the selection, in selection order, each
// taking part (value 1).
std::unique_ptr<TAIUnitList> SelectionUnitList();

// The turn hooks of the orders: at an alliance's turn start every order travelling a user path
// restarts its step; at the end of the local player's turn its auto-move orders are dropped.
void ResetPathOrderPhases();
void ClearCommandOrderList();

// Takes every active member of `group` out of every other order of the auto-move list and the
// path group list, then marks the group-order members again.
void RemoveGroupFromOtherOrders(const GroupOrder* group);
// The entity leaves the local player's digit-key groups in which it takes part.
void RemoveFromDigitGroups(Entity* entity);
// The entity leaves every auto-move order (also the units its step serves) and every path order
// in which it takes part; then the members are marked again.
void RemoveFromAllGroupOrders(Entity* entity);

// The group orders the selection gets from the unit panel: move to the target entity (2) or
// attack it (3), run by the auto-move list.
void OrderSelectionMoveTo(EntityID target);
void OrderSelectionAttack(EntityID target);

}  // namespace kvz
