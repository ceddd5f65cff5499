// Group orders and their lists: see group_orders.h.
#include "game/group_orders.h"

#include <algorithm>

#include "base/log_manager.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_panels.h"
#include "entities/entity_services.h"
#include "entities/entity_table.h"
#include "entities/tai_unit_list.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "game/selection.h"
#include "game/user_paths.h"
#include "units/group_unit_services.h"
#include "units/route_services.h"
#include "world/grid.h"

namespace kvz {
namespace {

// GetGroupMoveClass answers this when the list is empty or its first slot is null, so there is no
// member to take a class from.
constexpr int32_t kNoMoveClass = 10;

// An entity without a template counts as kind 0, which matches neither the land nor the water
// kinds in the constructor.
int32_t MovementKindOf(const Entity* e) { return e->unitTemplate ? e->unitTemplate->movementKind : 0; }

GroupRoutePoint WorldToRoute(float x, float z) {
  uint32_t gx = 0, gz = 0;
  Grid::world_to_grid(x, z, gx, gz);
  return {static_cast<int32_t>(gx), static_cast<int32_t>(gz)};
}

// The members that take part (value 1) of the orders of a list, each call with the order.
template <class Visit>
void ForEachOrder(const GroupOrderList& list, Visit&& visit) {
  // The count is read again on each pass, and empty slots are skipped, so a visitor gets a
  // reference to an existing order.
  for (int i = 0; i < list.GetCount(); ++i) {
    if (GroupOrder* order = list.Get(i)) visit(*order);
  }
}

// The paths let go of an order that leaves its list for good.
void ForgetPathOrder(const GroupOrder* order) {
  // Orders are matched by address, not by id, and erasing the entry gives up the path's share of
  // the order. Both directions are searched because the same order may stand in either list.
  auto erase = [order](std::vector<std::shared_ptr<GroupOrder>>& orders) {
    orders.erase(std::remove_if(orders.begin(), orders.end(), [order](const auto& o) { return o.get() == order; }),
                 orders.end());
  };
  for (auto& path : GetUserPaths().paths) {
    erase(path->forwardGroups);
    erase(path->reverseGroups);
  }
}

}  // namespace

// ---------------------------------------------------------------- GroupOrder

GroupOrder::GroupOrder(std::unique_ptr<TAIUnitList> units, uint32_t id)
    : units_(units ? std::move(units) : std::make_unique<TAIUnitList>(true)), id_(id) {
  if (!units_->keepsValues()) {
    // Members are told apart by their values: a list without them is copied into one that has.
    auto withValues = std::make_unique<TAIUnitList>(true);
    for (uint16_t i = 0; i < units_->count(); ++i) {
      if (Entity* e = units_->get(i)) withValues->add_with_value(e, 1);
    }
    units_ = std::move(withValues);
  }
  // The index moves on only when a member stays, because a removal brings the next one into the
  // same slot: with a static unit at 1, the unit from slot 2 is looked at next, still as 1. Null
  // slots stay for now and also get value 1.
  for (uint16_t i = 0; i < units_->count();) {
    Entity* e = units_->get(i);
    if (e != nullptr && MovementKindOf(e) == kStaticMovement) {
      units_->remove_at(i);
      continue;
    }
    units_->set_value(i, 1);
    ++i;
  }
  // Land wins over water, and air is what remains: kinds 2 and 5 together make a land group, 5
  // alone a water group. A group left empty, or with kinds outside 1 to 6 only, ends as air.
  bool land = false, water = false;
  for (uint16_t i = 0; i < units_->count(); ++i) {
    const Entity* e = units_->get(i);
    if (e == nullptr) continue;
    const int32_t m = MovementKindOf(e);
    if (m >= 1 && m <= 4) land = true;
    if (m == 5 || m == 6) water = true;
  }
  kind_ = land ? kGroupKindLand : water ? kGroupKindWater : kGroupKindAir;
}

GroupOrder::~GroupOrder() = default;

// Stores the given points and turns this into a move order. The target only serves to adjust the
// last point at a harbour and is not kept. Without planNow the old route is dropped and kNoPath
// comes back, which then means "not planned" rather than "no way found".
int GroupOrder::SetMovePath(const std::vector<GroupRoutePoint>& points, bool planNow, EntityID target) {
  given_ = points;
  followPath_ = planNow;
  pathDone_ = false;
  type_ = kGroupOrderMove;
  target_ = 0;

  // A route that ends at a harbour ends at the harbour's water position.
  if (Entity* harbour = GetEntityTable().FindEntity(target);
      harbour != nullptr && !given_.empty() && harbour->TypeCode() == kTypeHarbor) {
    // The last point is shifted by the node's offset from the harbour, not replaced by the node.
    // With the point at x 100, the harbour at 90 and the node at 96, x becomes 106. Without the
    // node the point keeps its place.
    float x = 0.0f, z = 0.0f;
    Grid::grid_to_world(static_cast<uint32_t>(given_.back().x), static_cast<uint32_t>(given_.back().z), x, z);
    float node[3];
    if (harbour->GetNodePosition("_waterpos", node)) {
      x += node[0] - harbour->state->floatPosition[0];
      z += node[2] - harbour->state->floatPosition[2];
    }
    given_.back() = WorldToRoute(x, z);
  }

  int result = kNoPath;
  if (planNow) {
    result = PlanRoute();
  } else {
    route_.clear();
  }
  // Progress kept from an earlier route would not fit the new one, so each unit starts again from
  // zero. Slots that hold no unit are dropped on the way.
  for (uint16_t i = 0; i < units_->count();) {
    if (Entity* unit = units_->get(i)) {
      GroupUnits().SetPathProgress(*unit, 0, 0);
      ++i;
    } else {
      units_->remove_at(i);
    }
  }
  return result;
}

// Plans leg by leg, from the first unit's cell to the first given point and then from point to
// point, for the whole group at once. For points A, B, C, a failed first leg leaves the route
// empty (kNoPath), while a failure between B and C keeps the route as far as B (kPartialPath).
int GroupOrder::PlanRoute() {
  route_.clear();
  const Entity* first = units_->count() > 0 ? units_->get(0) : nullptr;
  if (first == nullptr || given_.empty()) return kNoPath;
  uint32_t sx = 0, sz = 0;
  Grid::world_to_grid_int(first->state->position[0], first->state->position[2], sx, sz);
  const int32_t moveClass = GetGroupMoveClass();
  RoutePlannerServices& planner = RoutePlanner();
  std::vector<GroupRoutePoint> leg;
  if (!planner.PlanRoute(kind_, moveClass, {static_cast<int32_t>(sx), static_cast<int32_t>(sz)}, given_[0], leg)) {
    return kNoPath;
  }
  route_ = leg;
  int result = kFullPath;
  for (size_t i = 0; i + 1 < given_.size(); ++i) {
    leg.clear();
    if (!planner.PlanRoute(kind_, moveClass, given_[i], given_[i + 1], leg)) {
      result = kPartialPath;
      break;
    }
    route_.insert(route_.end(), leg.begin(), leg.end());
  }
  // Legs meet at their ends: a point that repeats the one before it is dropped.
  route_.erase(std::unique(route_.begin(), route_.end()), route_.end());
  return result;
}

// Only the given points, type and target change here; a planned route and the phase flags stay as
// they were.
void GroupOrder::SetTargetList(uint32_t type, EntityID target) {
  given_.clear();
  type_ = type;
  target_ = target;
}

void GroupOrder::SetTargetOrder(uint32_t type, int32_t x, int32_t z, EntityID target) {
  load_ = approach_ = landing_ = inside_ = false;
  targetX_ = x;
  targetZ_ = z;
  target_ = target;
  // Whether the units travel first depends on the route already present, so a route has to be
  // planned before this call to be followed.
  followPath_ = !route_.empty();
  type_ = type;
}

// An order in the middle of a phase is left untouched. Otherwise it goes back to its start,
// keeping its members, type and target, and its route only if that is to be followed.
void GroupOrder::ResetPhases() {
  if (phaseRunning()) return;
  stepReady_ = false;
  movedThisPass_ = false;
  airFacing_ = -1;
  if (!followPath_) route_.clear();
  ordered_.reset();
  cursor_ = 0;
  load_ = approach_ = landing_ = inside_ = false;
}

uint16_t GroupOrder::GetUnitCount() const { return units_->count(); }

Entity* GroupOrder::GetUnit(uint16_t index) const { return index < units_->count() ? units_->get(index) : nullptr; }

int32_t GroupOrder::GetUnitState(uint16_t index) const { return units_->get_value(index); }

// True for a member whose value is 1, which the constructor gives to each unit it keeps. An entity
// outside the list (index 0xFFFF) gives false, so callers use this as the test for taking part.
bool GroupOrder::IsUnitDone(const Entity* entity) const {
  const uint16_t i = units_->index_of(entity);
  return i != 0xFFFF && units_->get_value(i) == 1;
}

void GroupOrder::RemoveUnit(const Entity* entity) { units_->remove(entity); }

int GroupOrder::IndexOfUnit(const Entity* entity) const {
  const uint16_t i = units_->index_of(entity);
  return i == 0xFFFF ? -1 : i;
}

void GroupOrder::RemoveFromOrderedUnits(const Entity* entity) {
  if (!ordered_ || !ordered_->contains(entity)) return;
  ordered_->remove(entity);
  // The list has become one shorter, so the cursor steps back with it, but not below 0: with the
  // cursor at 2 and the unit at 0 removed, it goes to 1 and still stands at the same unit.
  if (cursor_ > 0) --cursor_;
}

void GroupOrder::SetOrderedUnits(std::unique_ptr<TAIUnitList> ordered, uint16_t cursor) {
  ordered_ = std::move(ordered);
  cursor_ = cursor;
}

// Starts from the first member's kind and raises it to the highest found. Kind 4 only marks the
// group as mixed and gives way to another kind: 1, 4, 2 yields MixedGroupMoveClass(2). A 5 with
// further slots after it becomes 6, while a lone 5 stays 5. Reaching 3 or 6 ends the search, so
// later members no longer count.
int32_t GroupOrder::GetGroupMoveClass() const {
  const Entity* first = units_->count() > 0 ? units_->get(0) : nullptr;
  if (first == nullptr) return kNoMoveClass;
  int32_t moveClass = MovementKindOf(first);
  bool mixed = moveClass == 4;
  for (uint16_t i = 1; i < units_->count(); ++i) {
    if (moveClass == 5) {
      moveClass = 6;
      break;
    }
    if (moveClass == 3 || moveClass == 6) break;
    const Entity* e = units_->get(i);
    if (e == nullptr) continue;
    const int32_t m = MovementKindOf(e);
    if (m == 4) {
      mixed = true;
    } else if (moveClass == 4) {
      moveClass = m;
    } else {
      moveClass = std::max(moveClass, m);
    }
  }
  return mixed ? MixedGroupMoveClass(moveClass) : moveClass;
}

// ---------------------------------------------------------------- GroupOrderList

bool GroupOrderList::Add(std::shared_ptr<GroupOrder> order) {
  if (!order) return false;
  if (orders_.size() >= kMaxOrders) {
    LogTai("\n GroupOrderList : add, list full (%d) ", static_cast<int>(orders_.size()));
    return false;
  }
  orders_.push_back(std::move(order));
  return true;
}

// The serving index is not adjusted here; Update copes with one that has run past the end. Unlike
// Clear, this leaves the order in the user paths.
void GroupOrderList::Remove(const GroupOrder* order) {
  auto it = std::find_if(orders_.begin(), orders_.end(), [&](const auto& o) { return o.get() == order; });
  if (it != orders_.end()) orders_.erase(it);
}

// An unknown id turns into a null order, which matches nothing because Add refuses null entries.
void GroupOrderList::RemoveById(uint32_t id) { Remove(FindById(id)); }

// Ids need not be unique: orders made from the selection all carry 0, and the earliest match is
// returned.
GroupOrder* GroupOrderList::FindById(uint32_t id) const {
  for (const auto& o : orders_) {
    if (o->id() == id) return o.get();
  }
  return nullptr;
}

void GroupOrderList::Clear() {
  // The orders go: the paths they travel let go of them too.
  for (const auto& order : orders_) ForgetPathOrder(order.get());
  // The shares are released only after the paths have been searched, so the addresses compared
  // there still belong to living orders.
  orders_.clear();
  current_ = 0;
}

GroupOrder* GroupOrderList::Get(int index) const {
  return index >= 0 && index < static_cast<int>(orders_.size()) ? orders_[static_cast<size_t>(index)].get()
                                                                 : nullptr;
}

std::shared_ptr<GroupOrder> GroupOrderList::Share(int index) const {
  return index >= 0 && index < static_cast<int>(orders_.size()) ? orders_[static_cast<size_t>(index)] : nullptr;
}

// An order that is not in the list has index -1, which the other overload turns into null.
std::shared_ptr<GroupOrder> GroupOrderList::Share(const GroupOrder* order) const { return Share(IndexOf(order)); }

int GroupOrderList::IndexOf(const GroupOrder* order) const {
  for (size_t i = 0; i < orders_.size(); ++i) {
    if (orders_[i].get() == order) return static_cast<int>(i);
  }
  return -1;
}

// Runs one order per call, in turn. kOrderFinished comes back both for an empty list and for a
// single finished order; ran tells them apart, being null for the empty list. It carries no
// ownership, and a finished order may be gone once this returns.
int GroupOrderList::Update(GroupOrder** ran) {
  if (ran) *ran = nullptr;
  if (orders_.empty()) {
    current_ = 0;
    return kOrderFinished;
  }
  const int count = static_cast<int>(orders_.size());
  if (current_ < 0 || current_ >= count) {
    // Orders were taken out from outside since the last call: this call serves none. (The index
    // moves on; no order leaves the list without being run.)
    current_ = current_ + 1 >= count ? 0 : current_ + 1;
    return kOrderRunning;
  }
  // Kept alive through the run, whatever the run does to the lists.
  std::shared_ptr<GroupOrder> order = orders_[static_cast<size_t>(current_)];
  if (ran) *ran = order.get();
  const int result = order->Run();
  if (result == kOrderFinished) {
    OnPathOrderFinished(order.get());
    // The index is looked up again because the run may have changed the list. Stepping back one
    // cancels the increment below: when B of A, B, C finishes at 1, the index goes to 0 and then
    // 1, where C now stands. When the last one finishes, it wraps to 0.
    const int index = IndexOf(order.get());
    if (index >= 0) {
      orders_.erase(orders_.begin() + index);
      current_ = index - 1;
    } else {
      --current_;
    }
  }
  ++current_;
  if (current_ >= static_cast<int>(orders_.size())) current_ = 0;
  return result;
}

// ---------------------------------------------------------------- the program's lists

GroupOrderList& CommandOrderList() {
  static GroupOrderList list;
  return list;
}

bool& AutoMoveFlag() {
  static bool flag = false;
  return flag;
}

void ResetGroupOrders() {
  CommandOrderList().Clear();
  AutoMoveFlag() = false;
}

// The head of the selection becomes the first member, from which a group order plans its route and
// takes its starting move class. An empty selection gives an empty list, not null.
std::unique_ptr<TAIUnitList> SelectionUnitList() {
  auto list = std::make_unique<TAIUnitList>(true);
  for (Entity* e = GetGameState().selectionHead; e != nullptr; e = e->nextSelected) list->add_with_value(e, 1);
  return list;
}

void ResetPathOrderPhases() {
  ForEachOrder(GetUserPaths().groups, [](GroupOrder& order) { order.ResetPhases(); });
}

void ClearCommandOrderList() { CommandOrderList().Clear(); }

// Keeps a unit from serving two orders at once: members of this group leave the other command and
// path orders. The player's own groups are not touched.
void RemoveGroupFromOtherOrders(const GroupOrder* group) {
  if (group == nullptr) return;
  auto leave = [group](GroupOrder& order) {
    if (&order == group) return;
    for (uint16_t i = 0; i < group->GetUnitCount(); ++i) {
      Entity* unit = group->GetUnit(i);
      if (unit != nullptr && order.IsUnitDone(unit)) order.RemoveUnit(unit);
    }
  };
  ForEachOrder(CommandOrderList(), leave);
  ForEachOrder(GetUserPaths().groups, leave);
  // Runs once both lists are settled, so it works from the final membership.
  MarkGroupOrderMembers();
}

// The local player's own groups are handled only here; RemoveFromAllGroupOrders does not reach
// them.
void RemoveFromDigitGroups(Entity* entity) {
  PlayerRecord* local = GetGameState().LocalPlayer();
  if (entity == nullptr || local == nullptr || local->groupOrders == nullptr) return;
  ForEachOrder(*local->groupOrders, [entity](GroupOrder& order) {
    if (order.IsUnitDone(entity)) order.RemoveUnit(entity);
  });
}

void RemoveFromAllGroupOrders(Entity* entity) {
  if (entity == nullptr) return;
  ForEachOrder(CommandOrderList(), [entity](GroupOrder& order) {
    if (!order.IsUnitDone(entity)) return;
    order.RemoveUnit(entity);
    // A command order may also hold the unit in its ordered list, so it has to leave both.
    order.RemoveFromOrderedUnits(entity);
  });
  ForEachOrder(GetUserPaths().groups, [entity](GroupOrder& order) {
    if (order.IsUnitDone(entity)) order.RemoveUnit(entity);
  });
  MarkGroupOrderMembers();
}

namespace {

void OrderSelection(uint32_t type, EntityID target) {
  Entity* first = GetGameState().selectionHead;
  auto order = std::make_shared<GroupOrder>(SelectionUnitList(), 0);
  order->SetTargetList(type, target);
  if (type == kGroupOrderBoard && first != nullptr) GetEntityServices().PlayUnitVoice(0, first);
  // The units leave their earlier orders before the new one is filed. The raw pointer has to be
  // used here, since the next line moves the order away.
  RemoveGroupFromOtherOrders(order.get());
  CommandOrderList().Add(std::move(order));
  AutoMoveFlag() = true;
}

}  // namespace

// Files a board order, so the first selected unit also speaks; an attack order stays silent here.
void OrderSelectionMoveTo(EntityID target) { OrderSelection(kGroupOrderBoard, target); }
void OrderSelectionAttack(EntityID target) { OrderSelection(kGroupOrderAttack, target); }

}  // namespace kvz
