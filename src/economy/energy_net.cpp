// The energy net. See energy_net.h.
#include "economy/energy_net.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "base/log_manager.h"
#include "buildings/building_values.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_table.h"
#include "entities/unit_template.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "world/grid.h"

namespace kvz {
namespace {

// An entity without building work, or whose work is in any state but kBuildingWorking, counts as
// unfinished. ScanForBuildings leaves it out, and Distribute gives it no energy need.
bool Completed(const Entity* e) {
  const BuildingWork* work = const_cast<Entity*>(e)->GetBuildingWork();
  return work != nullptr && work->buildingState == kBuildingWorking;
}

float EnergyNeedPerSecond(const Entity* e) {
  return e->unitTemplate != nullptr ? e->unitTemplate->resourceConsumption[0] : 0.0f;
}

bool HasNetFlag(const Entity* e) {
  return e != nullptr && e->unitTemplate != nullptr && (e->unitTemplate->flags & kTemplateEnergyNet) != 0;
}

// The operands are widened before subtracting because squares outgrow 32 bits quickly: 50000 units
// apart already gives 2,500,000,000, above INT32_MAX.
int64_t Distance2To(const EnergyNetNode& n, int32_t x, int32_t z) {
  const int64_t dx = static_cast<int64_t>(n.x) - x;
  const int64_t dz = static_cast<int64_t>(n.z) - z;
  return dx * dx + dz * dz;
}

// A negative radius stands for the rail length. The result is squared, to be compared with
// Distance2To without taking a root.
int64_t Limit(int32_t radius) {
  return radius < 0 ? EnergyNet::RailLength2() : static_cast<int64_t>(radius) * radius;
}

// Moves the node out of the list (keeping the order of the others) and returns it.
std::unique_ptr<EnergyNetNode> Take(std::vector<std::unique_ptr<EnergyNetNode>>& list, size_t index) {
  // Only the owning pointer moves, so the node keeps its address and the raw parent, child, root
  // and link pointers to it stay valid as nodes change lists.
  std::unique_ptr<EnergyNetNode> node = std::move(list[index]);
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
  return node;
}

void PushHead(std::vector<std::unique_ptr<EnergyNetNode>>& list, std::unique_ptr<EnergyNetNode> node) {
  list.insert(list.begin(), std::move(node));
}

// The node's own children stay below it. A node without a parent is left as it is.
void Unhook(EnergyNetNode* node) {
  EnergyNetNode* parent = node->parent;
  if (parent == nullptr) return;
  // Walking the address of each pointer lets the first child and a later sibling be cut out in the
  // same way.
  for (EnergyNetNode** link = &parent->firstChild; *link != nullptr; link = &(*link)->nextSibling) {
    if (*link == node) {
      *link = node->nextSibling;
      break;
    }
  }
  node->nextSibling = nullptr;
  node->parent = nullptr;
}

// The node must be off any other child list first, since its nextSibling is overwritten here.
void HangBelow(EnergyNetNode* node, EnergyNetNode* parent) {
  node->parent = parent;
  node->nextSibling = parent->firstChild;
  parent->firstChild = node;
}

}  // namespace

// One squared length shared by the nets of all players. It is 40000 until ScanForBuildings sets it
// from the game constant.
int32_t& EnergyNet::RailLength2() {
  static int32_t value = 200 * 200;
  return value;
}

// A slot shared by all nets: the entity held here is passed over by ScanForBuildings even while it
// is still in its owner's list.
Entity*& EnergyNet::RemovedBuilding() {
  static Entity* removed = nullptr;
  return removed;
}

EnergyNet::~EnergyNet() { Clear(); }

// Saturates at INT32_MAX instead of wrapping, so a very distant node can't appear near.
int32_t EnergyNet::Distance2(const EnergyNetNode& a, const EnergyNetNode& b) {
  const int64_t d = Distance2To(a, b.x, b.z);
  return d > INT32_MAX ? INT32_MAX : static_cast<int32_t>(d);
}

// The military headquarters belongs to the net by its type, even if its template lacks the net
// flag.
bool EnergyNet::IsEnergyNetBuilding(const Entity* e) {
  return HasNetFlag(e) || (e != nullptr && e->TypeCode() == kTypeHQMilitary);
}

void EnergyNet::Clear() {
  // The net may be cleared after its buildings were deleted (a record reset at the end of a
  // test or of the program): only a building the entity table still knows is touched.
  const EntityTable& table = GetEntityTable();
  for (const auto& node : linked_) {
    // The id is looked up first and the pointer only compared, so a building that was already
    // deleted is never dereferenced.
    if (node->building != nullptr && table.FindEntity(node->id) == node->building) node->building->state->energyLink = 0;
  }
  brightness_ = kLinkBrightnessNew;
  // Destroying the next net runs its own Clear, which carries on down the chain.
  next_.reset();
  pending_.clear();
  linked_.clear();
  root_ = nullptr;
  Grid* grid = RunningWorldGrid();
  for (EnergyNetLink& link : links_) {
    if (grid != nullptr && link.beam) grid->remove_ray(link.beam);
  }
  links_.clear();
}

// Collects the owner's finished buildings that are not being destroyed as pending nodes, at their
// target points cut to whole units, and then links them. The list is walked through nextOfOwner,
// so first must be the head of one owner's list.
void EnergyNet::ScanForBuildings(Entity* first) {
  LogEai(" ScanForBuildings (E-NET)\n");
  const int64_t r2 = static_cast<int64_t>(EAI_EnergyNet_MaxRailLength) * EAI_EnergyNet_MaxRailLength;
  RailLength2() = r2 > INT32_MAX ? INT32_MAX : static_cast<int32_t>(r2);
  for (Entity* e = first; e != nullptr; e = e->nextOfOwner) {
    if (e == RemovedBuilding() || !IsEnergyNetBuilding(e) || !Completed(e)) continue;
    if (e->state->destructionTime >= 0.0f) continue;
    auto node = std::make_unique<EnergyNetNode>();
    float target[3];
    e->GetTargetPoint(target);
    node->x = static_cast<int32_t>(target[0]);
    node->y = static_cast<int32_t>(target[1]);
    node->z = static_cast<int32_t>(target[2]);
    node->building = e;
    node->id = e->Id();
    PushHead(pending_, std::move(node));
  }
  MakeConnections();
  for (Entity* e = first; e != nullptr; e = e->nextOfOwner) e->ResetWorkTarget();
}

// The link is recorded even when no beam can be drawn, because there is no running grid or one
// side has no building.
void EnergyNet::AddLink(EnergyNetNode* parent, EnergyNetNode* child) {
  EnergyNetLink link;
  link.parentSide = parent;
  link.childSide = child;
  if (Grid* grid = RunningWorldGrid(); grid != nullptr && parent->building != nullptr && child->building != nullptr) {
    auto end = [](Entity* building) {
      RayEnd e;
      e.kind = kRayEndEntity;
      e.entity = building->Id();
      e.node = kRayTargetNode;
      e.nextRefresh = -2.0f;
      e.flags = kRayEndRefreshOnce;
      // A tidal plant floats on the waves: its end follows it.
      if (building->TypeCode() == kTypeTidalPowerPlant) e.flags |= kRayEndFollow;
      return e;
    };
    const RayEnd from = end(parent->building);
    const RayEnd to = end(child->building);
    link.beam = grid->add_ray(&from, &to, 0, 0, -1.0f, 0.0f, 1.0f, 1.0f);
  }
  links_.push_back(link);
}

// Grows the tree from a headquarters: the pending node nearest the root is taken first and hung
// below the nearest linked node if that is within rail length. What stays out of reach goes to the
// next net, which tries the same around a headquarters of its own. False means some nodes ended in
// a net without one; they stay pending there.
bool EnergyNet::MakeConnections() {
  LogEai(" MakeConnections (E-NET)\n");
  NodeList work = std::move(pending_);
  pending_.clear();
  // An empty tree needs a start: the known root if it is among the pending nodes, otherwise the
  // first headquarters, where a military one counts only while its workState is not 0.
  if (linked_.empty()) {
    size_t start = work.size();
    if (root_ != nullptr) {
      for (size_t i = 0; i < work.size(); ++i) {
        if (work[i].get() == root_) start = i;
      }
    } else {
      for (size_t i = 0; i < work.size(); ++i) {
        const Entity* b = work[i]->building;
        if (b == nullptr) continue;
        if (b->TypeCode() == kTypeHQEconomyMode || (b->TypeCode() == kTypeHQMilitary && b->state->workState != 0)) {
          start = i;
          break;
        }
      }
    }
    if (start == work.size()) {
      pending_ = std::move(work);
      return false;
    }
    std::unique_ptr<EnergyNetNode> head = Take(work, start);
    if (head->building != nullptr) head->building->state->energyLink = 1;
    PushHead(linked_, std::move(head));
  }
  if (root_ == nullptr) root_ = linked_.front().get();
  LogEai("     HQ finded (E-NET)\n");
  const int64_t r2 = RailLength2();
  // A node refused early may be reached through one linked later, so passes repeat while they link
  // something. With rail length 200 and the root at (0,0), take B (0,190), A (-210,0) and C
  // (-180,190). B links; A is 210 from the root and is put back; C links below B. On the second
  // pass A is about 192 from C and links.
  for (;;) {
    bool linkedAny = false;
    while (!work.empty()) {
      size_t ri = 0;
      int32_t best = Distance2(*work[0], *root_);
      for (size_t i = 1; i < work.size(); ++i) {
        const int32_t d = Distance2(*work[i], *root_);
        if (d < best) {
          best = d;
          ri = i;
        }
      }
      std::unique_ptr<EnergyNetNode> r = Take(work, ri);
      EnergyNetNode* p = linked_.front().get();
      int32_t pd = Distance2(*p, *r);
      // Only a strictly smaller distance wins, so a tie goes to the node linked last, which stands
      // at the head.
      for (size_t i = 1; i < linked_.size(); ++i) {
        const int32_t d = Distance2(*linked_[i], *r);
        if (d < pd) {
          pd = d;
          p = linked_[i].get();
        }
      }
      if (pd > r2) {
        PushHead(pending_, std::move(r));
        continue;
      }
      EnergyNetNode* node = r.get();
      HangBelow(node, p);
      if (node->building != nullptr) node->building->state->energyLink = 1;
      PushHead(linked_, std::move(r));
      AddLink(p, node);
      TryTheNextNet(node);
      linkedAny = true;
    }
    if (!linkedAny || pending_.empty()) break;
    work = std::move(pending_);
    // A moved-from vector has no guaranteed content, so it is emptied before nodes are pushed to
    // it again.
    pending_.clear();
  }
  if (!pending_.empty()) {
    NodeList left = std::move(pending_);
    pending_.clear();
    if (next_ != nullptr) {
      next_->CondenseFar(std::move(left));
    } else {
      next_ = std::make_unique<EnergyNet>();
      next_->pending_ = std::move(left);
    }
    return next_->MakeConnections();
  }
  LogEai(" MakeConnections (E-NET)  (END OK)\n");
  return true;
}

// Looks in each later net for the linked node nearest to the new one and, if it is within rail
// length, hangs that net's tree here. The nodes stay owned by their own net; only the tree
// pointers change.
void EnergyNet::TryTheNextNet(EnergyNetNode* node) {
  LogEai(" TryTheNextNet (E-NET)\n");
  for (EnergyNet* m = next_.get(); m != nullptr; m = m->next_.get()) {
    if (m->linked_.empty()) continue;
    EnergyNetNode* q = m->linked_.front().get();
    int32_t best = Distance2(*q, *node);
    for (const auto& candidate : m->linked_) {
      const int32_t d = Distance2(*candidate, *node);
      if (d < best) {
        best = d;
        q = candidate.get();
      }
    }
    if (best > RailLength2()) continue;
    // Re-hang m's tree below the node: the walk from q to m's root turns every parent link.
    EnergyNetNode* from = node;
    EnergyNetNode* at = q;
    while (at != nullptr) {
      // The parent must be read before Unhook clears it. With q below u below root r, the walk
      // leaves q below node, u below q and r below u.
      EnergyNetNode* up = at->parent;
      Unhook(at);
      HangBelow(at, from);
      from = at;
      at = up;
    }
  }
}

// Gathers the pending nodes of all later nets into this one along with the new list, so that the
// next MakeConnections considers them together.
void EnergyNet::CondenseFar(NodeList list) {
  for (EnergyNet* m = next_.get(); m != nullptr; m = m->next_.get()) {
    for (auto& node : m->pending_) pending_.push_back(std::move(node));
    m->pending_.clear();
  }
  for (auto& node : list) pending_.push_back(std::move(node));
}

void EnergyNet::SetLinkBrightness(uint8_t value) {
  if (value == brightness_) return;
  brightness_ = value;
  Grid* grid = RunningWorldGrid();
  if (grid == nullptr) return;
  for (const EnergyNetLink& link : links_) {
    if (GridRay* ray = grid->get_ray(link.beam)) ray->brightness = value;
  }
}

// Shares out one step's energy, later nets first. Each node's balance is its output minus its
// need; a net with the economy headquarters also takes in the player's stock and banks what is
// left. The result speaks for this net alone: true when it had enough power to run.
bool EnergyNet::Distribute(float dt, PlayerRecord* player) {
  if (next_ != nullptr) next_->Distribute(dt, player);
  for (const auto& node : pending_) {
    if (node->building != nullptr) SetBuildingValue(node->building, kEnergyReceivedWord, 0.0f);
    node->flow = 0.0f;
  }
  if (player == nullptr) return false;
  float& stock = player->stocks[kResourceEnergy];
  const float capacity = player->capacities[kResourceEnergy];
  float supply = 0.0f;
  float total = 0.0f;
  bool holdsHQ = false;
  for (const auto& node : linked_) {
    Entity* b = node->building;
    node->flow = 0.0f;
    if (b == nullptr) continue;
    if (b->TypeCode() == kTypeHQEconomyMode) holdsHQ = true;
    const float need = b->state->workState != 0 && Completed(b)
                           ? BuildingValue(b, kWorkTimeWord) * EnergyNeedPerSecond(b)
                           : 0.0f;
    node->balance = BuildingValue(b, kOutputEnergy) - need;
    total += node->balance;
    if (node->balance > 0.0f) supply += node->balance;
  }
  // A net without the economy headquarters is only gated by the player's stock; it neither draws
  // on it nor adds to it.
  float power = stock;
  if (holdsHQ) {
    total += stock;
    supply += stock;
    stock = 0.0f;
    power = supply;
  }
  // MakeConnections sets root_ once linked_ has a node, so without a root no headquarters was met
  // above and the stock has not been taken out.
  if (root_ == nullptr) return false;
  // The stock never holds more than the stores take: what the headquarters' tree banks beyond
  // its capacity is lost rather than made from nothing.
  auto bank = [&](float value) { stock = value > capacity ? capacity : value; };
  if (power < kEnergyNetMinimumPower) {
    SetLinkBrightness(kLinkBrightnessDim);
    for (const auto& node : linked_) {
      node->allocation = 0.0f;
      if (node->building != nullptr) SetBuildingValue(node->building, kEnergyReceivedWord, 0.0f);
    }
    // Nothing is paid out, but the stock and the surplus outputs are banked, so the power can
    // build up to the minimum.
    if (holdsHQ) bank(power);
    return false;
  }
  SetLinkBrightness(kLinkBrightnessLit);
  float remaining = 0.0f;
  // With enough energy each need is met in full. A stock of 100 with balances +30 and -50 gives a
  // supply of 130 and a total of 80, and 80 is what remains to bank.
  if (total >= 0.0f) {
    remaining = supply;
    for (const auto& node : linked_) {
      node->allocation = node->balance;
      if (node->building != nullptr) SetBuildingValue(node->building, kEnergyReceivedWord, -node->balance);
      if (node->balance < 0.0f) remaining += node->balance;
    }
  } else {
    // Total minus supply leaves just the negative balances. With balances +30, -40 and -20 the
    // demand is 60 and the ratio 0.5, so the consumers' shares start at 20 and 10.
    const float demand = std::fabs(total - supply);
    const float ratio = demand > 0.0f ? supply / demand : 0.0f;
    for (const auto& node : linked_) {
      Entity* b = node->building;
      if (b == nullptr) continue;
      float received = -ratio * node->balance;
      if (received > dt * EnergyNeedPerSecond(b)) received = BuildingValue(b, kWorkTimeWord) * EnergyNeedPerSecond(b);
      SetBuildingValue(b, kEnergyReceivedWord, received);
      node->allocation = -received;
    }
  }
  if (holdsHQ) bank(remaining > 0.0f ? remaining : 0.0f);
  return true;
}

void EnergyNet::ComputeFlows() {
  // Post-order over the tree without recursion: a node's flow is its allocation plus the flows
  // of its children, re-hung trees of later nets included.
  for (const auto& node : linked_) node->flow = node->allocation;
  // A root with a parent means this tree hangs below another net's node, and the walk from that
  // net's root covers it.
  if (root_ == nullptr || root_->parent != nullptr) return;
  std::vector<std::pair<EnergyNetNode*, bool>> stack{{root_, false}};
  while (!stack.empty()) {
    auto [node, expanded] = stack.back();
    stack.pop_back();
    if (expanded) {
      if (node->parent != nullptr) node->parent->flow += node->flow;
      continue;
    }
    // The node goes back under its children, so it is popped again only after their flows are
    // complete, and then adds its own to its parent. A child allocated 30 below a node allocated
    // -10 makes that node pass 20 upward.
    stack.emplace_back(node, true);
    for (EnergyNetNode* c = node->firstChild; c != nullptr; c = c->nextSibling) {
      // Re-hung nodes are not in this net's linked_, so their flow is reset here before their
      // children add to it.
      c->flow = c->allocation;
      stack.emplace_back(c, false);
    }
  }
}

void EnergyNet::UpdateLinkStates() {
  if (next_ != nullptr) next_->UpdateLinkStates();
  ComputeFlows();
  Grid* grid = RunningWorldGrid();
  for (EnergyNetLink& link : links_) {
    // Re-hanging can turn a link round, so the present child is found from the parent pointers. A
    // positive flow runs from child to parent and gives direction 0; zero or less gives 1.
    const EnergyNetNode* child = link.parentSide->parent == link.childSide ? link.parentSide : link.childSide;
    link.flowDirection = child->flow > 0.0f ? 0 : 1;
    if (grid == nullptr) continue;
    if (GridRay* ray = grid->get_ray(link.beam)) ray->reverse = link.flowDirection;
  }
}

// Asks all nets of the chain. A root counts whatever its flags, other linked nodes only with the
// net flag, and pending nodes not at all.
bool EnergyNet::IsNear(int32_t x, int32_t z, int32_t radius) const {
  const int64_t limit = Limit(radius);
  for (const EnergyNet* n = this; n != nullptr; n = n->next_.get()) {
    if (n->root_ != nullptr && Distance2To(*n->root_, x, z) <= limit) return true;
    for (const auto& node : n->linked_) {
      if (!HasNetFlag(node->building)) continue;
      if ((node->x == x && node->z == z) || Distance2To(*node, x, z) <= limit) return true;
    }
  }
  return false;
}

// Unlike IsNear, this accepts any linked node that has a building, with or without the net flag.
bool EnergyNet::IsWithinRailLength(int32_t x, int32_t z) const {
  const int64_t limit = RailLength2();
  for (const EnergyNet* n = this; n != nullptr; n = n->next_.get()) {
    if (n->root_ != nullptr && Distance2To(*n->root_, x, z) <= limit) return true;
    for (const auto& node : n->linked_) {
      if (node->building != nullptr && Distance2To(*node, x, z) <= limit) return true;
    }
  }
  return false;
}

// Takes and passes on the best squared distance so far, negative for none. If this net finds a
// building at 10000, the next net answers only with one below 10000 or exactly on the point, so an
// answer from further on takes precedence.
Entity* EnergyNet::FindNearestBuilding(int32_t x, int32_t z, int32_t radius, int32_t best) const {
  const int64_t limit = Limit(radius);
  int64_t bestD = best;
  Entity* found = nullptr;
  auto consider = [&](const EnergyNetNode& node) {
    const int64_t d = Distance2To(node, x, z);
    if (d <= limit && (bestD < 0 || d < bestD)) {
      bestD = d;
      found = node.building;
    }
  };
  if (root_ != nullptr) consider(*root_);
  for (const auto& node : linked_) {
    if (!HasNetFlag(node->building)) continue;
    if (node->x == x && node->z == z) return node->building;
    consider(*node);
  }
  if (next_ != nullptr) {
    const int32_t passed = bestD > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bestD);
    if (Entity* further = next_->FindNearestBuilding(x, z, radius, passed)) return further;
  }
  return found;
}

// Measures between the buildings' current positions, height included, rather than the stored node
// points, and applies no rail limit. The given building is not excluded, so if it is linked itself
// the smallest distance is 0.
Entity* EnergyNet::FindNearestNodeBuilding(Entity* building) const {
  if (building == nullptr) return nullptr;
  int32_t bx = 0, bz = 0, bh = 0;
  building->GetPosition(bx, bz, bh);
  Entity* found = nullptr;
  int64_t bestD = -1;
  for (const EnergyNet* n = this; n != nullptr; n = n->next_.get()) {
    for (const auto& node : n->linked_) {
      if (node->building == nullptr) continue;
      int32_t x = 0, z = 0, h = 0;
      node->building->GetPosition(x, z, h);
      const int64_t dx = static_cast<int64_t>(x) - bx;
      const int64_t dz = static_cast<int64_t>(z) - bz;
      const int64_t dh = static_cast<int64_t>(h) - bh;
      const int64_t d = dx * dx + dz * dz + dh * dh;
      if (bestD < 0 || d < bestD) {
        bestD = d;
        found = node->building;
      }
    }
  }
  return found;
}

}  // namespace kvz
