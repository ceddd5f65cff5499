// The economic AI's build plan: the to-do blocks, the weighted choice among the three work
// sources, the HQ and producer slots and the placing of construction sites.
#include "ai/eai_plan.h"

#include <algorithm>
#include <cmath>

#include "base/log_manager.h"
#include "buildings/b_academy.h"
#include "buildings/b_hq_economy_mode.h"
#include "buildings/building_base.h"
#include "economy/items_net.h"
#include "economy/player_economy.h"
#include "economy/tubes_net.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_pass.h"
#include "entities/entity_state.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "net/game_server_services.h"
#include "world/grid.h"

namespace kvz {
namespace {

constexpr float kBaseWeight = 1.0f / 3.0f;
constexpr int kMaxPasses = 6;

// The family switch of a unit type.
int FamilyOf(int32_t unitType) {
  switch (unitType) {
    case kWaterUnit:
    case kDeepWaterUnit:
      return kFamilyWater;
    case kAirUnit:
      return kFamilyAir;
    case kHeavyGroundUnit:
      return kFamilyHeavy;
    case kStaticUnit:
      return kFamilyStatic;
    default:
      // Types not named above count as light, so the result is a family for any unit type and
      // BuildUpgradeList can index family[] with it.
      return kFamilyLight;
  }
}

// One entry of a to-do block: a key building, or its upgrade (level 1-3), and the count.
struct BlockEntry {
  int32_t typeCode;
  int32_t upgrade;
  // For buildings this is the number that shall stand in total, not the number to add: 1 power
  // plant in block 1 and 2 in block 2 lead to two plants, not three.
  int32_t count;
};
struct BlockTable {
  const BlockEntry* entries;
  size_t size;
};

constexpr BlockEntry kBlock1[] = {{kTypePowerPlant, 0, 1}, {kTypePumpingStation, 0, 1}, {kTypeIronOreMine, 0, 1},
                                  {kTypeSteelWorks, 0, 1}, {kTypeAldiniumMine, 0, 1}};
constexpr BlockEntry kBlock2[] = {{kTypePowerPlant, 0, 2},  {kTypeAcademy, 0, 2},
                                  {kTypePumpingStation, 1, 1}, {kTypeIronOreMine, 1, 1},
                                  {kTypeSteelWorks, 1, 1},  {kTypeAldiniumMine, 1, 1},
                                  {kTypeLightWeaponFactory, 0, 1}};
constexpr BlockEntry kBlock3[] = {
    {kTypePowerPlant, 0, 3}, {kTypeSpecialSteelWorks, 0, 1}, {kTypeSpecialSteelWorks, 1, 1}};
constexpr BlockEntry kBlock4[] = {{kTypePowerPlant, 0, 3},        {kTypeSteelWorks, 0, 2},
                                  {kTypePumpingStation, 0, 2},    {kTypeSpecialSteelWorks, 0, 1},
                                  {kTypeSpecialSteelWorks, 1, 1}, {kTypeSpecialSteelWorks, 2, 1},
                                  {kTypePumpingStation, 2, 1},    {kTypeSteelWorks, 2, 1}};
constexpr BlockEntry kBlock5[] = {{kTypePowerPlant, 0, 5},        {kTypePumpingStation, 0, 2},
                                  {kTypeSteelWorks, 0, 3},        {kTypeSpecialSteelWorks, 0, 2},
                                  {kTypeSpecialSteelWorks, 3, 1}, {kTypePumpingStation, 3, 1},
                                  {kTypeSteelWorks, 3, 1},        {kTypeIronOreMine, 3, 1},
                                  {kTypeAldiniumMine, 3, 1},      {kTypeIronOreMine, 0, 2},
                                  {kTypeAldiniumMine, 0, 2}};
constexpr BlockEntry kBlock6[] = {{kTypeLightWeaponFactory, 0, 1}};
constexpr BlockEntry kBlock7[] = {{kTypeMilitaryStructuresFactory, 0, 1}};
constexpr BlockEntry kBlock8[] = {{kTypeHeavyWeaponFactory, 0, 1}};
constexpr BlockEntry kBlock9[] = {{kTypeShipyard, 0, 1}, {kTypeHarbor, 0, 1}};
constexpr BlockEntry kBlock10[] = {{kTypeAirplaneFactory, 0, 1}, {kTypeBigAirport, 0, 1}};
constexpr BlockEntry kBlock11[] = {{kTypeWindmill, 0, 4}};
constexpr BlockEntry kBlock12[] = {{kTypeWindmill, 0, 8}, {kTypeSolarPowerPlant, 0, 6}};

#define KVZ_BLOCK(b) BlockTable{b, sizeof(b) / sizeof(b[0])}
constexpr BlockTable kBlocks[kToDoBlockCount] = {
    KVZ_BLOCK(kBlock1), KVZ_BLOCK(kBlock2), KVZ_BLOCK(kBlock3),  KVZ_BLOCK(kBlock4),
    KVZ_BLOCK(kBlock5), KVZ_BLOCK(kBlock6), KVZ_BLOCK(kBlock7),  KVZ_BLOCK(kBlock8),
    KVZ_BLOCK(kBlock9), KVZ_BLOCK(kBlock10), KVZ_BLOCK(kBlock11), KVZ_BLOCK(kBlock12)};
#undef KVZ_BLOCK

// The building types the plan orders like units (they come from factories, not drones).
bool CountsAsUnit(int32_t typeCode) {
  return typeCode == kTypeHQMilitary || typeCode == kTypePillbox || typeCode == kTypeSmallAirport ||
         typeCode == kTypeERPMilitary;
}

bool IsIdle(const ProducerSlot& s) { return s.jobItem < 0; }

// Without a footprint a type is taken as 16 world units wide, which is one cell in PlaceBuilding:
// two grid units of 8.
int32_t FootprintWidth(const UnitTemplate* t) { return t->footprint != nullptr ? t->footprint->width : 16; }
int32_t FootprintDepth(const UnitTemplate* t) { return t->footprint != nullptr ? t->footprint->depth : 16; }

}  // namespace

EAIBuildPlan::EAIBuildPlan() {
  std::fill(std::begin(b), std::end(b), kBaseWeight);
  SetWeights(kBaseWeight, kBaseWeight, kBaseWeight);
}

EAIBuildPlan::~EAIBuildPlan() { Clear(); }

// ---------------------------------------------------------------- look-ups

items_net* EAIBuildPlan::Items() const { return owner != nullptr ? owner->itemsNet.get() : nullptr; }

const ItemsNetItem* EAIBuildPlan::Item(int32_t item) const {
  const items_net* net = Items();
  if (net == nullptr || item < 0 || item >= net->count()) return nullptr;
  return &net->items[static_cast<size_t>(item)];
}

int32_t EAIBuildPlan::EffectiveKind(int32_t item) const {
  const ItemsNetItem* it = Item(item);
  if (it == nullptr) return kItemNone;
  // This overrides the net's own kind, so WalkSource sends such a building type to a factory
  // instead of searching a site for it.
  if (it->unitTemplate != nullptr && CountsAsUnit(it->unitTemplate->typeCode)) return kItemUnit;
  return it->kind;
}

bool EAIBuildPlan::IsUnplaceable(const UnitTemplate* type) const {
  return type != nullptr && std::find(unplaceable.begin(), unplaceable.end(), type) != unplaceable.end();
}

bool EAIBuildPlan::IsItemInProduction(int32_t item) const {
  auto serves = [item](const ProducerSlot& s) { return s.entry != nullptr && s.entry->item == item; };
  return std::any_of(hqSlots.begin(), hqSlots.end(), serves) || std::any_of(producers.begin(), producers.end(), serves);
}

int32_t EAIBuildPlan::CountStanding(const UnitTemplate* type, bool ownGroundOnly) const {
  if (owner == nullptr || type == nullptr) return 0;
  const int player = owner->PlayerNumber();
  const Grid* grid = ownGroundOnly ? RunningWorldGrid() : nullptr;
  int32_t n = 0;
  for (Entity* e = owner->FirstEntity(); e != nullptr; e = e->nextOfOwner) {
    if (e->unitTemplate != type || e->state->owner != player) continue;
    if (grid != nullptr) {
      // The offset makes coordinates from -65536 upwards non-negative before the division by 8:
      // position 0 lies in grid unit 8192.
      const auto gx = static_cast<uint32_t>((e->state->position[0] + 65536) / 8);
      const auto gz = static_cast<uint32_t>((e->state->position[2] + 65536) / 8);
      const GridCluster* c = grid->get_cluster(gx, gz);
      // Ground without a cluster still counts; a cluster whose owner is not this player does not.
      // Without a running grid there is no ground test at all.
      if (c != nullptr && c->owner != player) continue;
    }
    ++n;
  }
  return n;
}

PlanList* EAIBuildPlan::Source(int source) {
  switch (source) {
    case kSourceToDo:
      return &toDo;
    case kSourceUpgrades:
      return &upgrades;
    default:
      return &request;
  }
}

template <typename F>
void EAIBuildPlan::ForEachSlot(F&& f) {
  for (ProducerSlot& s : hqSlots) f(s);
  for (ProducerSlot& s : producers) f(s);
}

// Slots point straight at list nodes and are matched by address. jobItem is kept, so a slot whose
// entry goes away stays busy and Replan can still match its finished job.
void EAIBuildPlan::DetachSlots(const PlanList& list) {
  ForEachSlot([&list](ProducerSlot& s) {
    if (s.entry == nullptr) return;
    for (const PlanNode& n : list) {
      if (&n == s.entry) {
        s.entry = nullptr;
        return;
      }
    }
  });
}

void EAIBuildPlan::FreeList(PlanList& list) {
  // The slots have to let go first, otherwise they would point at freed nodes after the clear.
  DetachSlots(list);
  list.clear();
}

// ---------------------------------------------------------------- set-up

void EAIBuildPlan::SetWeights(float x, float y, float z) {
  const float s = x + y + z;
  // A sum near 0 cannot be divided by; the weights become 0, and with such weights Replan picks no
  // source. Otherwise they are scaled to a sum of 1: 5, 3, 2 become 0.5, 0.3, 0.2.
  if (std::fabs(s) < 0.01f) {
    w[0] = w[1] = w[2] = 0.0f;
    return;
  }
  w[0] = x / s;
  w[1] = y / s;
  w[2] = z / s;
}

// Items() reaches the net through this pointer, so it has to be set before CacheKeyItems; without
// it the key items stay at -1.
void EAIBuildPlan::SetOwner(PlayerEconomy* economy) { owner = economy; }

void EAIBuildPlan::CacheKeyItems() {
  std::fill(std::begin(keyItems), std::end(keyItems), -1);
  const items_net* net = Items();
  if (net == nullptr) return;
  for (int32_t i = 0; i < net->count(); ++i) {
    const ItemsNetItem& it = net->items[static_cast<size_t>(i)];
    if (it.unitTemplate == nullptr) continue;
    const int slot = KeyItemSlot(it.unitTemplate->typeCode, it.kind);
    if (slot >= 0) keyItems[slot] = i;
  }
}

void EAIBuildPlan::BuildInitialToDoList() {
  for (int k = 0; k < kToDoBlockCount; ++k) {
    FreeList(blocks[k]);
    blockApplied[k] = 0;
    for (size_t e = 0; e < kBlocks[k].size; ++e) {
      const BlockEntry& entry = kBlocks[k].entries[e];
      // Level 0 asks for the building itself; levels 1 to 3 give the kinds 5 to 7. keyItems must
      // be filled by CacheKeyItems before this, else the entries get -1 and ApplyToDoBlc passes
      // over them.
      const int slot = KeyItemSlot(entry.typeCode, entry.upgrade == 0 ? kItemBuilding : 4 + entry.upgrade);
      blocks[k].push_back(PlanNode{slot >= 0 ? keyItems[slot] : -1, entry.count, 0, 0});
    }
  }
}

void EAIBuildPlan::Clear() {
  unplaceable.clear();
  hqSlots.clear();
  producers.clear();
  toDo.clear();
  upgrades.clear();
  request.clear();
  requests.clear();
  for (PlanList& block : blocks) block.clear();
}

// ---------------------------------------------------------------- buildings

void EAIBuildPlan::AddBuilding(Entity* building) {
  if (building == nullptr) return;
  const EntityID id = building->Id();
  if (building->TypeCode() == kTypeHQEconomyMode) {
    if (hqSlots.empty()) {
      hqSlots.push_back(ProducerSlot{id, -1, nullptr});
    } else if (hqSlots.front().producer != id) {
      // A new headquarters takes over the existing slots together with their running jobs.
      for (ProducerSlot& s : hqSlots) s.producer = id;
      return;
    }
  }
  for (const ProducerSlot& s : producers) {
    if (s.producer == id) return;
  }
  const UnitTemplate* t = building->unitTemplate;
  if (building->TypeCode() != kTypeAcademy && (t == nullptr || t->producedUnits.empty())) return;
  producers.push_front(ProducerSlot{id, -1, nullptr});
}

void EAIBuildPlan::RemoveBuilding(Entity* building) {
  if (building == nullptr) return;
  // Takes the type off the unplaceable list, so the next PlaceBuilding call searches a site for it
  // again.
  unplaceable.remove(building->unitTemplate);
  // Replan does nothing while hqSlots is empty, so planning rests until AddBuilding brings a
  // headquarters.
  if (building->TypeCode() == kTypeHQEconomyMode) hqSlots.clear();
  const EntityID id = building->Id();
  // The entries these slots served stay assigned until the plan restarts.
  producers.remove_if([id](const ProducerSlot& s) { return s.producer == id; });
}

ProducerSlot* EAIBuildPlan::FindProducer(int32_t item) {
  const ItemsNetItem* it = Item(item);
  if (it == nullptr || it->unitTemplate == nullptr) return nullptr;
  const UnitTemplate* t = it->unitTemplate;
  const int32_t kind = EffectiveKind(item);
  if (kind == kItemBuilding) {
    if (std::none_of(hqSlots.begin(), hqSlots.end(), IsIdle)) hqSlots.push_back(ProducerSlot{});
    return &hqSlots.front();
  }
  if (kind >= kItemResearch && kind <= kItemUpgrade3) {
    for (ProducerSlot& s : producers) {
      Entity* p = s.Building();
      // An academy is free when its production queue is empty, whatever its slot says; if none is,
      // null makes WalkSource leave the entry for a later call.
      if (p != nullptr && p->TypeCode() == kTypeAcademy && p->state->productionQueue.empty()) return &s;
    }
    return nullptr;
  }
  if (kind == kItemUnit) {
    for (ProducerSlot& s : producers) {
      Entity* p = s.Building();
      if (p == nullptr || p->unitTemplate == nullptr || !p->state->productionQueue.empty()) continue;
      const auto& made = p->unitTemplate->producedUnits;
      if (std::find(made.begin(), made.end(), t) != made.end()) return &s;
    }
  }
  return nullptr;
}

void EAIBuildPlan::CreateBuilding(int32_t item, int32_t create, int32_t creators, bool& created) {
  PlaceBuilding(item, create, creators, &created);
}

bool EAIBuildPlan::PlaceBuilding(int32_t item, int32_t create, int32_t creators, bool* created) {
  const ItemsNetItem* it = Item(item);
  const UnitTemplate* t = it != nullptr ? it->unitTemplate : nullptr;
  if (created != nullptr) *created = false;
  if (t == nullptr || owner == nullptr) return false;
  LogEai(" create building : %s      bonus : %d      price : %d\n", t->name.c_str(), it->bonus, it->price);
  // true does not prove a site: it is also returned for a type on the unplaceable list, with
  // *created left false. Callers that need to know use created or IsUnplaceable.
  if (IsUnplaceable(t)) return true;
  const int32_t width = FootprintWidth(t);
  const int32_t depth = FootprintDepth(t);
  Entity* hq = FindEconomyHQ(owner->PlayerNumber());
  if (hq == nullptr) return false;
  int32_t x = hq->state->position[0];
  int32_t z = hq->state->position[2];
  uint8_t dir = 0;
  const bool found = SearchSite(t, width, depth, x, z, dir);
  // The type was not listed before the search, so finding it in front now means the search put it
  // there; this keeps it from being listed twice.
  if (!unplaceable.empty() && unplaceable.front() == t) return true;
  if (!found) {
    unplaceable.push_front(t);
    return false;
  }
  if (create != 0) {
    // The item counts as done from the order on, not from the finished building.
    if (items_net* net = Items()) net->set_done_by_template(t, kItemBuilding, 1);
    // The corner on a whole cell (two grid units), back in world units.
    const int32_t gx = ((x + 65536) / 8) & ~1;
    const int32_t gz = ((z + 65536) / 8) & ~1;
    const bool turned = (dir & 2) != 0;
    const int32_t w = turned ? depth : width;
    const int32_t d = turned ? width : depth;
    // The slack fills the size up to whole cells: width 40 takes 48, leaving 8. The centre is then
    // corner + 20 + 4, so corner 96 gives 120, the middle of the 48 units.
    const int32_t slackW = (w + 15) / 16 * 16 - w;
    const int32_t slackD = (d + 15) / 16 * 16 - d;
    EAIBuildingOrder order;
    order.templateName = t->name.c_str();
    order.owner = owner->PlayerNumber();
    order.x = gx * 8 - 65536 + w / 2 + slackW / 2;
    order.z = gz * 8 - 65536 + d / 2 + slackD / 2;
    order.height = 0;
    order.facing = dir;
    // creators is cast to a byte for the order; without the clamp 256 would become 0.
    order.creators = static_cast<uint8_t>(std::clamp(creators, 0, 255));
    Server().CreateEaiBuilding(order);
  }
  if (created != nullptr) *created = true;
  return true;
}

bool EAIBuildPlan::SearchSite(const UnitTemplate* type, int32_t width, int32_t depth, int32_t& x, int32_t& z,
                              uint8_t& dir) {
  const int32_t rule = GetBuildingPlacementKind(type->typeCode);
  // x and z are the start of the search on entry and the found place on return. The second search
  // runs when the first fails, with the values the first left in them.
  if (FindNearestPlace(x, z, width, depth, rule, dir, type)) return true;
  return FindNearestPlaceCached(x, z, width, depth, rule, dir, (type->flags & kTemplateTubesNet) != 0);
}

// ---------------------------------------------------------------- the to-do blocks

bool EAIBuildPlan::ApplyToDoBlc(int block) {
  LogEai(" ApplyToDoBlc\n");
  bool result = true;
  for (PlanNode& entry : blocks[block]) {
    if (entry.applied != 0) continue;
    const ItemsNetItem* it = Item(entry.item);
    if (it == nullptr) continue;
    if (IsUnplaceable(it->unitTemplate)) {
      entry.applied = 1;
      continue;
    }
    const PlanNode copy{entry.item, entry.count, 0, 0};
    if (it->kind == kItemBuilding) {
      // The entry is not marked when it is copied: it comes back here until the full number
      // stands, so a site that never got built is asked for again.
      if (CountStanding(it->unitTemplate, false) >= entry.count) {
        entry.applied = 1;
      } else {
        toDo.push_back(copy);
        result = false;
      }
    } else if (it->kind == kItemUnit) {
      toDo.push_back(copy);
      // Units are marked at once, as nothing here counts standing units; otherwise the block would
      // order them again on each call.
      entry.applied = 1;
      result = false;
    } else if (it->kind >= kItemResearch && it->kind <= kItemUpgrade3) {
      if (it->done != 0) {
        entry.applied = 1;
      } else {
        toDo.push_back(copy);
        result = false;
      }
    }
  }
  return result;
}

bool EAIBuildPlan::ApplyBlockUnlessApplied(int block) {
  if (blockApplied[block] != 0) return true;
  if (!ApplyToDoBlc(block)) return false;
  blockApplied[block] = 1;
  return true;
}

void EAIBuildPlan::AdvancePhase() {
  for (;;) {
    // Restart sets phase 0 to get here: the marks of the blocks are wiped and phase 1 begins
    // within the same call.
    if (phase < 1 || phase > 3) {
      for (int k = 0; k < kToDoBlockCount; ++k) {
        blockApplied[k] = 0;
        for (PlanNode& n : blocks[k]) n.applied = 0;
      }
      phase = 1;
      continue;
    }
    if (phase == 1) {
      if (!toDo.empty()) return;
      SetWeights(1.0f, 0.0f, 0.0f);
      if (!ApplyBlockUnlessApplied(0)) return;
      phase = 2;
      continue;
    }
    if (phase == 2) {
      if (!toDo.empty()) return;
      SetWeights(5.0f, 3.0f, 2.0f);
      if (!ApplyBlockUnlessApplied(1)) return;
      phase = 3;
      continue;
    }
    SetWeights(b[0], b[1], b[2]);
    if (!toDo.empty()) return;
    const float w3 = w[kSourceRequest];
    struct Step {
      int block;  // 1-based
      int family;  // -1: always
      float above;
    };
    // Some blocks stand here more than once: first for a family in use with a high request weight,
    // later with a lower bound, last without condition. With w3 = 0.33 and the water family on,
    // block 9 fails at 0.4 and passes at 0.2.
    static constexpr Step kSteps[] = {
        {6, kFamilyLight, 0.3f},  {9, kFamilyWater, 0.4f},  {7, kFamilyStatic, 0.4f}, {3, -1, -1.0f},
        {6, kFamilyLight, 0.1f},  {9, kFamilyWater, 0.2f},  {7, kFamilyStatic, 0.3f}, {8, kFamilyHeavy, 0.4f},
        {10, kFamilyAir, 0.4f},   {4, -1, -1.0f},           {6, -1, -1.0f},           {9, -1, -1.0f},
        {7, -1, -1.0f},           {8, -1, -1.0f},           {10, -1, -1.0f},          {11, -1, -1.0f},
        {12, -1, -1.0f},          {5, -1, -1.0f}};
    for (const Step& s : kSteps) {
      if (s.family >= 0 && (family[s.family] == 0 || !(w3 > s.above))) continue;
      if (!ApplyBlockUnlessApplied(s.block - 1)) return;
    }
    return;
  }
}

// ---------------------------------------------------------------- the other two sources

void EAIBuildPlan::BuildUpgradeList() {
  const items_net* net = Items();
  if (net == nullptr || !upgrades.empty()) return;
  auto familyOn = [this](const ItemsNetItem& it) {
    return it.unitTemplate != nullptr && family[FamilyOf(it.unitTemplate->unitType)] != 0;
  };
  auto prerequisiteDone = [net](const ItemsNetItem& it) {
    return it.prerequisite < 0 || (it.prerequisite < net->count() && net->items[static_cast<size_t>(it.prerequisite)].done != 0);
  };
  // Walks the upgrade chain from a unit item; stops on a loop or a bad index.
  auto walk = [net](int32_t start, auto&& f) {
    int32_t steps = 0;
    // With 10 items a looping chain ends after 11 visits, as steps runs from 0 to 10; f can end
    // the walk sooner by returning true.
    for (int32_t c = start; c >= 0 && c < net->count() && steps <= net->count(); c = net->items[static_cast<size_t>(c)].chainNext, ++steps) {
      if (f(c, net->items[static_cast<size_t>(c)])) return;
    }
  };
  int32_t stage = kItemUpgrade3;
  for (int32_t i = 0; i < net->count(); ++i) {
    const ItemsNetItem& it = net->items[static_cast<size_t>(i)];
    if (it.kind != kItemUnit || it.done == 0 || it.available == 0 || !prerequisiteDone(it) || !familyOn(it)) continue;
    int32_t top = kItemUpgrade1;
    walk(i, [&top](int32_t, const ItemsNetItem& c) {
      if (c.done != 0) top = std::max(top, c.kind >= kItemUpgrade1 && c.kind <= kItemUpgrade3 ? c.kind : kItemUpgrade1);
      return false;
    });
    stage = std::min(stage, top);
  }
  for (int32_t i = 0; i < net->count(); ++i) {
    const ItemsNetItem& it = net->items[static_cast<size_t>(i)];
    if (it.kind != kItemUnit || it.done == 0 || !prerequisiteDone(it)) continue;
    walk(i, [&](int32_t c, const ItemsNetItem& item) {
      // The first open item of the wanted stage ends the walk, so a unit adds at most one node,
      // and none if the item's family is off.
      if (item.kind != stage || item.done != 0) return false;
      if (familyOn(item)) upgrades.push_front(PlanNode{c, 1, 0, 0});
      return true;
    });
  }
}

void EAIBuildPlan::NextRequest() {
  // The current request stays until its count is 0, so request holds one node at most and the
  // others wait their turn in requests.
  if (!request.empty() && request.front().count != 0) return;
  FreeList(request);
  if (requests.empty()) return;
  request.push_back(PlanNode{requests.front().item, requests.front().count, 0, 0});
  requests.erase(requests.begin());
}

void EAIBuildPlan::RefillSource(int source) {
  if (!Source(source)->empty()) return;
  if (source == kSourceToDo) AdvancePhase();
  if (source == kSourceUpgrades) BuildUpgradeList();
  if (source == kSourceRequest) NextRequest();
}

void EAIBuildPlan::ReleaseProducers(const PlanList& list) {
  for (const PlanNode& n : list) {
    if (n.item < 0) continue;
    ForEachSlot([&n](ProducerSlot& s) {
      // Matching by entry catches slots whose jobItem is a step towards the item. This has to run
      // before FreeList, which clears the entry pointers.
      if (s.jobItem == n.item || s.entry == &n) {
        s.jobItem = -1;
        s.entry = nullptr;
      }
    });
  }
}

// ---------------------------------------------------------------- planning

void EAIBuildPlan::Restart() {
  phase = 0;
  ReleaseProducers(toDo);
  ReleaseProducers(upgrades);
  FreeList(toDo);
  FreeList(upgrades);
  w[0] = w[1] = w[2] = 0.0f;
  Replan(nullptr, nullptr);
}

void EAIBuildPlan::Replan(const UnitTemplate* finished, Entity* finisher) {
  if (hqSlots.empty()) return;
  int32_t budget = 0;
  int32_t total = 0;
  if (const auto* site = dynamic_cast<const BuildingBase*>(finisher)) {
    budget = site->workingCreators + site->movingCreators;
  }
  if (finished == nullptr) {
    for (int k = 0; k < kSourceCount; ++k) RefillSource(k);
  } else {
    bool matched = false;
    ForEachSlot([&](ProducerSlot& s) {
      const ItemsNetItem* it = Item(s.jobItem);
      if (it == nullptr || it->unitTemplate != finished) return;
      matched = true;
      s.jobItem = -1;
      if (s.entry != nullptr) {
        --s.entry->count;
        s.entry->assigned = 0;
        s.entry = nullptr;
      }
    });
    for (int k = 0; k < kSourceCount; ++k) {
      PlanList& list = *Source(k);
      // A list whose counts are all 0 is spent, even if its nodes are still there. Its slots are
      // released, it is freed and then refilled, in that order, because RefillSource skips a list
      // with nodes.
      if (!list.empty() && std::any_of(list.begin(), list.end(), [](const PlanNode& n) { return n.count != 0; })) {
        continue;
      }
      ReleaseProducers(list);
      FreeList(list);
      RefillSource(k);
    }
    // A finish that no slot was working on may refill sources but starts no new job.
    if (!matched) return;
  }
  if (hqSlots.empty()) return;
  if (const auto* hq = dynamic_cast<const BHQEconomyMode*>(hqSlots.front().Building())) {
    budget += static_cast<int32_t>(hq->freeCreators.size());
    total = static_cast<int32_t>(hq->freeCreators.size() + hq->workingCreatorIds.size());
  }
  int32_t cap = 1;
  // With 3 free and 5 working creators total is 8, so the cap per site is 4 in phases 1 and 2 and
  // 2 in phase 3. A budget of 1 lowers it to 1; in any other phase it is 1.
  if (phase == 1 || phase == 2) cap = std::max(1, total / 2);
  if (phase == 3) cap = std::max(1, total / 4);
  if (phase >= 1 && phase <= 3 && cap > budget) cap = budget;

  bool skipped[kSourceCount] = {};
  for (int pass = 0; pass < kMaxPasses;) {
    const float s = a[0] + a[1] + a[2];
    for (float& v : a) v = std::fabs(s) < 0.01f ? 0.0f : v / s;
    float r[kSourceCount];
    for (int k = 0; k < kSourceCount; ++k) {
      // a is the share of work a source has had, so w / a favours the one furthest behind: weights
      // 0.5, 0.3, 0.2 with shares 0.6, 0.2, 0.2 give 0.83, 1.5, 1.0, and upgrades are next. A
      // share near 0 is not divided by.
      r[k] = std::fabs(a[k]) >= 0.01f ? w[k] / a[k] : w[k];
      if (std::fabs(w[k]) <= 0.01f || skipped[k]) r[k] = 0.0f;
    }
    if (std::fabs(r[0]) <= 0.01f && std::fabs(r[1]) <= 0.01f && std::fabs(r[2]) <= 0.01f) return;
    const int source = r[1] > r[0] ? (r[2] > r[1] ? kSourceRequest : kSourceUpgrades)
                                   : (r[2] > r[0] ? kSourceRequest : kSourceToDo);
    if (source == kSourceUpgrades && upgrades.empty()) {
      BuildUpgradeList();
      if (upgrades.empty()) {
        skipped[kSourceUpgrades] = true;
        continue;
      }
    }
    ++pass;
    if (WalkSource(source, budget, cap)) continue;
    // A source without a startable job is out for the rest of this call, and the added share sets
    // it back in later ones.
    skipped[source] = true;
    a[source] += 1.0f;
  }
}

// Starts one job at most and answers true if it did. budget is shared by the passes of one Replan,
// so creators given to a site here are gone for the next pass.
bool EAIBuildPlan::WalkSource(int source, int32_t& budget, int32_t cap) {
  PlanList& list = *Source(source);
  items_net* net = Items();
  if (net == nullptr) return false;
  const int player = owner->PlayerNumber();
  for (PlanNode& entry : list) {
    if (entry.assigned != 0 || entry.count == 0) continue;
    if (entry.item < 0) {
      entry.count = 0;
      entry.applied = 1;
      continue;
    }
    const int32_t step = net->find_next_step(entry.item);
    if (step < 0) {
      // The entry is closed before the nested Replan, so that call already sees it as spent.
      entry.count = 0;
      entry.applied = 1;
      const ItemsNetItem* it = Item(entry.item);
      // Reporting the item as finished may free and refill this very list: the walk ends here.
      Replan(it != nullptr ? it->unitTemplate : nullptr, nullptr);
      return false;
    }
    if (step != entry.item && IsItemInProduction(step)) {
      a[source] += 0.2f;
      continue;
    }
    const ItemsNetItem* stepItem = Item(step);
    UnitTemplate* stepTemplate = stepItem != nullptr ? const_cast<UnitTemplate*>(stepItem->unitTemplate) : nullptr;
    if (stepTemplate == nullptr) continue;
    const int32_t kind = EffectiveKind(step);
    if (kind == kItemBuilding) {
      if (budget <= 0) continue;
      // The standing count closes an entry when the step is the wanted building itself. For
      // another building on the way there, entry.count says nothing.
      if (step == entry.item && CountStanding(stepTemplate, true) >= entry.count) {
        entry.count = 0;
        entry.assigned = 0;
        continue;
      }
      const int32_t n = std::min(cap, budget);
      PlaceBuilding(step, 1, n, nullptr);
      // PlaceBuilding's answer is not enough here, since it is true for an unplaceable type as
      // well.
      if (IsUnplaceable(stepTemplate)) continue;
      budget -= n;
      // The charges weigh the kinds of work: 0.4 for a building, 0.2 for research, 0.1 for a unit,
      // so one site counts as much as four unit orders.
      a[source] += 0.4f;
      entry.assigned = 1;
      auto slot = std::find_if(hqSlots.begin(), hqSlots.end(), IsIdle);
      if (slot == hqSlots.end()) slot = hqSlots.insert(hqSlots.end(), ProducerSlot{});
      slot->jobItem = step;
      slot->entry = &entry;
      return true;
    }
    if (kind == kItemUnit) {
      ProducerSlot* slot = FindProducer(step);
      Entity* factory = slot != nullptr ? slot->Building() : nullptr;
      if (factory == nullptr) continue;
      factory->state->creationTarget = kNoEntity;
      auto* producer = dynamic_cast<BuildingBase*>(factory);
      if (producer != nullptr) producer->deliveryCandidates.clear();
      for (Entity* e = owner->FirstEntity(); e != nullptr; e = e->nextOfOwner) {
        const int32_t type = e->TypeCode();
        if (type != kTypeHQEconomyMode && type != kTypeBigAirport && type != kTypeHarbor) continue;
        const auto* b = dynamic_cast<const BuildingBase*>(e);
        if (b == nullptr || b->State() != kBuildingFinished || e->state->owner != player) continue;
        if (producer != nullptr) producer->deliveryCandidates.push_back(e->Id());
        // Finished buildings of the three types are candidates whether or not they can load the
        // unit, but the target must be able to. With several, the last in the entity list wins;
        // with none, it stays kNoEntity.
        if (e->CanLoad(stepTemplate)) factory->state->creationTarget = e->Id();
      }
      factory->state->AddProductionOrder(stepTemplate, 1);
      entry.assigned = 1;
      slot->jobItem = step;
      slot->entry = &entry;
      a[source] += 0.1f;
      return true;
    }
    if (kind >= kItemResearch && kind <= kItemUpgrade3) {
      ProducerSlot* slot = FindProducer(step);
      Entity* academy = slot != nullptr ? slot->Building() : nullptr;
      if (academy == nullptr) continue;
      // Research already queued is not ordered twice, yet the slot and the entry are tied to it,
      // so its finish is still credited in Replan.
      if (!BAcademy::IsInResearchQueue(player, stepTemplate)) academy->state->AddProductionOrder(stepTemplate, 1);
      entry.assigned = 1;
      slot->jobItem = step;
      slot->entry = &entry;
      a[source] += 0.2f;
      return true;
    }
  }
  return false;
}

std::unique_ptr<EAIPlan> MakeEAIBuildPlan() { return std::make_unique<EAIBuildPlan>(); }

}  // namespace kvz
