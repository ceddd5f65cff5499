// kvz-sim's group orders: `order ID move|gather|unload X Z NAME...` and
// `order ID board|attack|enter TARGET NAME...` build a group order of the named units as the
// player's commands build them and append it to the command orders; `slots ID` prints a gather's
// formation; every frame runs the command orders once and prints what their results do.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "entities/entity.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/tai_unit_list.h"
#include "game/group_orders.h"
#include "sim.h"
#include "units/unit_base.h"
#include "world/grid.h"

namespace kvz::sim {
namespace {

// The conversion writes unsigned cell numbers, while route points hold signed ones, hence the
// casts.
GroupRoutePoint GridPoint(int32_t x, int32_t z) {
  uint32_t gx = 0, gz = 0;
  Grid::world_to_grid_int(x, z, gx, gz);
  return {static_cast<int32_t>(gx), static_cast<int32_t>(gz)};
}

}  // namespace

// `handled` separates two meanings of a false return: with true the command was recognised but
// failed, with false the word is not one of these commands.
bool Simulation::GroupOrderCommand(const std::vector<std::string>& w, bool& handled) {
  const std::string& c = w[0];
  handled = true;
  std::vector<int32_t> v;
  if (c == "slots") {
    if (!Ints(w, 1, 1, v)) return false;
    const GroupOrder* order = CommandOrderList().FindById(static_cast<uint32_t>(v[0]));
    if (order == nullptr) return Fail("no order %d", v[0]);
    std::string line;
    for (const GroupRoutePoint& slot : order->slots()) {
      // The separator goes before each slot but the first, giving "3,4 5,6"; an order without
      // slots prints an empty line.
      line += (line.empty() ? "" : " ") + std::to_string(slot.x) + "," + std::to_string(slot.z);
    }
    std::printf("%s\n", line.c_str());
    return true;
  }
  if (c != "order") {
    handled = false;
    return false;
  }
  if (w.size() < 4) return Fail("order ID KIND ... NAME...");
  const std::string& kind = w[2];
  const bool atPoint = kind == "move" || kind == "gather" || kind == "unload";
  const bool atTarget = kind == "board" || kind == "attack" || kind == "enter";
  if (!atPoint && !atTarget) return Fail("order kind \"%s\" is not move, gather, unload, board, attack or enter", kind.c_str());
  // The names start at word 5 after X and Z, or at word 4 after a single target. The size test
  // below then demands at least one name.
  const size_t firstName = atPoint ? 5 : 4;
  if (w.size() <= firstName) {
    return Fail(atPoint ? "order ID %s X Z NAME..." : "order ID %s TARGET NAME...", kind.c_str());
  }
  // A short word list is built so that only the id is read as a number, not the names after it.
  if (!Ints({c, w[1]}, 1, 1, v)) return false;
  // Checked before the cast, which would turn -1 into 4294967295.
  if (v[0] < 0) return Fail("order id %d is negative", v[0]);
  const uint32_t id = static_cast<uint32_t>(v[0]);
  int32_t x = 0, z = 0;
  Entity* target = nullptr;
  if (atPoint) {
    std::vector<int32_t> point;
    if (!Ints({c, w[3], w[4]}, 1, 2, point)) return false;
    x = point[0];
    z = point[1];
  } else if (!Named(w[3], target, "target")) {
    return false;
  }
  if (!World()) return false;
  auto units = std::make_unique<TAIUnitList>(true);
  for (size_t i = firstName; i < w.size(); ++i) {
    UnitBase* unit = nullptr;
    if (!Unit(w[i], unit)) return false;
    units->add_with_value(unit, 1);
  }
  auto order = std::make_shared<GroupOrder>(std::move(units), id);
  // The two kinds differ only in the second argument: true for a move, false for a gather.
  if (kind == "move" || kind == "gather") {
    order->SetMovePath({GridPoint(x, z)}, kind == "move", kNoEntity);
  } else if (kind == "unload") {
    // The route takes the grid cell of the point, while the unload order takes the world
    // coordinates as given.
    order->SetMovePath({GridPoint(x, z)}, true, kNoEntity);
    order->SetTargetOrder(kGroupOrderUnload, x, z, kNoEntity);
  } else if (kind == "enter") {
    // The target's position is read once, now; elements 0 and 2 are x and z.
    order->SetMovePath({GridPoint(target->state->position[0], target->state->position[2])}, true, target->Id());
    order->SetTargetOrder(kGroupOrderEnter, 0, 0, target->Id());
  } else {
    order->SetTargetList(kind == "board" ? kGroupOrderBoard : kGroupOrderAttack, target->Id());
  }
  RemoveGroupFromOtherOrders(order.get());
  if (!CommandOrderList().Add(order)) return Fail("the command orders are full");
  // Starting from -1 makes the first result count as a change, so `RunGroupOrders` prints it, even
  // when it is 0.
  orderResults_[id] = -1;
  return true;
}

void Simulation::RunGroupOrders() {
  GroupOrderList& list = CommandOrderList();
  // The order about to run, known before the run may delete it.
  const GroupOrder* next = list.Get(list.currentIndex());
  // Without a current order there is no id to report under, but a list that still holds orders is
  // updated all the same.
  if (next == nullptr) {
    if (list.GetCount() > 0) list.Update();
    return;
  }
  // The id is copied before the run; afterwards `next` serves only as an address to look for and
  // is not dereferenced.
  const uint32_t id = next->id();
  const int result = list.Update();
  int& last = orderResults_[id];
  // Results 1, 1, 2 on successive frames print two lines, not three.
  if (result != last) std::printf("order %u result %d\n", id, result);
  last = result;
  // The entry goes only once the order has both finished and left the list. `last` refers into
  // that entry, so it must be written before the erase.
  if (result == kOrderFinished && list.IndexOf(next) < 0) {
    std::printf("order %u done\n", id);
    orderResults_.erase(id);
  }
}

}  // namespace kvz::sim
