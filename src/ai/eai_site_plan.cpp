// The build plan's site search: the site test of one corner, the search among the planned sites
// and the cached ring search around a point, the creation of a building at a point, and the
// chain of energy relay posts from a new energy building towards its net.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "ai/eai_plan.h"
#include "ai/eai_site.h"
#include "ai/tube_pathfinder.h"
#include "base/log_manager.h"
#include "economy/energy_net.h"
#include "economy/items_net.h"
#include "economy/player_economy.h"
#include "economy/tubes_net.h"
#include "entities/entity_class_table.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "game/game_constants.h"
#include "net/game_server_services.h"
#include "world/building_placement.h"
#include "world/grid.h"

namespace kvz {
namespace {

// A cached search gives up after this many tube searches that ended at their step cap.
constexpr int32_t kCappedTubeSearchLimit = 4;
// The relay chain's ring search fails when its attempt counter passes this.
constexpr int32_t kRelayAttemptLimit = 1280;

int32_t FootprintSize(const UnitTemplate* t, bool depth) {
  if (t == nullptr || t->footprint == nullptr) return 16;
  return depth ? t->footprint->depth : t->footprint->width;
}

// The tube rectangles of a site whose first cell is (x0, z0) and which covers m x n cells: the
// building itself and, for a shore site, the building less its rim with an entrance strip of
// `strip` cells on its land side (0 +z, 2 -x, 4 -z, 6 +x, the side the shore rule finds land on),
// where the economy also puts a shore building's entrance when a tube search starts from it. On
// the water side, as the sides of facings 2 and 6 were once swapped, no route can leave it.
void SiteTubeAreas(int32_t rule, int32_t dir, int32_t x0, int32_t z0, int32_t m, int32_t n, int32_t strip,
                   TubeArea& area, TubeArea& side, bool& hasSide) {
  const int32_t x1 = x0 + m, z1 = z0 + n;
  area = TubeArea{x0, x1, z0, z1};
  side = TubeArea{};
  hasSide = rule == kSiteRuleShore;
  if (!hasSide) return;
  area = TubeArea{x0 + 1, x1 - 1, z0 + 1, z1 - 1};
  switch (dir & 6) {
    case 0: side = TubeArea{x0, x1, z1, z1 + strip}; break;
    case 2: side = TubeArea{x0 - strip, x0, z0, z1}; break;
    case 4: side = TubeArea{x0, x1, z0 - strip, z0}; break;
    default: side = TubeArea{x1, x1 + strip, z0, z1}; break;
  }
}

}  // namespace

bool EAIBuildPlan::TestSite(int32_t x, int32_t z, int32_t width, int32_t depth, int32_t rule, uint8_t dir, int32_t f,
                            int32_t g, bool tube) {
  if (owner == nullptr) return false;
  uint32_t gx = 0, gz = 0;
  Grid::world_to_grid_int(x, z, gx, gz);
  gx &= ~1u;
  gz &= ~1u;
  const bool turned = (dir & 2) != 0;
  const int32_t m = ((turned ? depth : width) + 15) / 16;
  const int32_t n = ((turned ? width : depth) + 15) / 16;
  if (m <= 0 || n <= 0) return false;
  std::vector<uint8_t> mask(static_cast<size_t>(m) * static_cast<size_t>(n), 0);
  uint32_t reasons = 0;
  if (CheckBuildingPlacement(mask.data(), owner->PlayerNumber(), static_cast<int>(gx), static_cast<int>(gz), m, n,
                             rule, dir, f != 0, g, &reasons) == 0) {
    return false;
  }
  if (reasons != 0 || std::find(mask.begin(), mask.end(), uint8_t{0}) != mask.end()) return false;
  if (!tube) return true;
  TubeArea area, side;
  bool hasSide = false;
  const int32_t x0 = static_cast<int32_t>(gx / 2), z0 = static_cast<int32_t>(gz / 2);
  SiteTubeAreas(rule, dir, x0, z0, m, n, 1, area, side, hasSide);
  return owner->FindTubePathFromSite(x0, z0, &area, hasSide ? &side : nullptr);
}

bool EAIBuildPlan::FindNearestPlace(int32_t& x, int32_t& z, int32_t width, int32_t depth, int32_t rule, uint8_t& dir,
                                    const UnitTemplate* type) {
  LogEai(" FindNearestPlace (in plan) \n");
  TubesNet* net = owner != nullptr ? owner->tubesNet.get() : nullptr;
  if (net == nullptr || type == nullptr) return false;
  const PlannedBuilding* best = nullptr;
  const PlannedBuilding* first = nullptr;
  int64_t bestDistance = 0;
  int32_t bestX = 0, bestZ = 0;
  for (const PlannedBuilding* p = net->plannedBuildings; p != nullptr; p = p->next) {
    if (p->unitTemplate != type) continue;
    if (first == nullptr) first = p;
    const int64_t d = Distance2XZ(x, z, p->x, p->z);
    if (best != nullptr && d >= bestDistance) continue;
    const bool turned = (p->facing & 2) != 0;
    const int32_t cornerX = p->x - (turned ? depth : width) / 2;
    const int32_t cornerZ = p->z - (turned ? width : depth) / 2;
    if (!TestSite(cornerX, cornerZ, width, depth, rule, p->facing, (type->flags & kTemplateBuildingKind) != 0 ? 1 : 0,
                  2, (type->flags & kTemplateTubesNet) != 0)) {
      continue;
    }
    best = p;
    bestDistance = d;
    bestX = cornerX;
    bestZ = cornerZ;
  }
  if (best != nullptr) {
    x = bestX;
    z = bestZ;
    dir = best->facing;
    return true;
  }
  if (first == nullptr) return false;
  x = first->x;
  z = first->z;
  return FindNearestPlaceCached(x, z, width, depth, rule, dir, (type->flags & kTemplateTubesNet) != 0);
}

bool EAIBuildPlan::FindNearestPlaceCached(int32_t& x, int32_t& z, int32_t width, int32_t depth, int32_t rule,
                                          uint8_t& dir, bool tube) {
  LogGeneral(" FindNearestPlace CACHED\n");
  if (owner == nullptr) return false;
  uint32_t gx = 0, gz = 0;
  Grid::world_to_grid_int(x, z, gx, gz);
  SiteMap& map = TheSiteMap();
  map.Reset(static_cast<int32_t>(gx / 2), static_cast<int32_t>(gz / 2));
  TheSiteSearch().player = owner->PlayerNumber();
  const PathWindowReuse window;
  int32_t capped = 0;
  auto accept = [&](int32_t dx, int32_t dz, int32_t d) {
    if (!tube) return SiteVerdict::kTake;
    const bool turned = (d & 2) != 0;
    const int32_t m = ((turned ? depth : width) + 15) / 16;
    const int32_t n = ((turned ? width : depth) + 15) / 16;
    const int32_t x0 = map.originX + dx, z0 = map.originZ + dz;
    TubeArea area, side;
    bool hasSide = false;
    SiteTubeAreas(rule, d, x0, z0, m, n, 2, area, side, hasSide);
    if (owner->FindTubePathFromSite(x0, z0, &area, hasSide ? &side : nullptr)) return SiteVerdict::kTake;
    if (owner->lastRouteSearchCapped != 0 && ++capped >= kCappedTubeSearchLimit) {
      LogEai("           !!! %d tube searches interrupted - site search given up\n", capped);
      return SiteVerdict::kGiveUp;
    }
    return SiteVerdict::kNext;
  };
  int32_t dx = 0, dz = 0, d = 0;
  if (!SearchSiteRings(width, depth, rule, accept, dx, dz, d)) return false;
  Grid::grid_to_world_int(2 * (map.originX + dx), 2 * (map.originZ + dz), x, z);
  dir = static_cast<uint8_t>(d);
  return true;
}

bool EAIBuildPlan::CreateBuildingAt(int32_t x, int32_t z, int32_t item, int32_t create, int32_t creators) {
  const ItemsNetItem* it = Item(item);
  const UnitTemplate* t = it != nullptr ? it->unitTemplate : nullptr;
  if (t == nullptr || owner == nullptr) return false;
  LogEai(" create building : %s      bonus : %d      price : %d\n", t->name.c_str(), it->bonus, it->price);
  if (create == 0) return false;
  if (items_net* net = Items()) net->set_done_by_template(t, kItemBuilding, 1);
  uint32_t gx = 0, gz = 0;
  Grid::world_to_grid_int(x, z, gx, gz);
  EAIBuildingOrder order;
  Grid::grid_to_world_int(static_cast<int32_t>(gx), static_cast<int32_t>(gz), order.x, order.z);
  // The blend of the four grid heights around the point, four units back on each axis: on a
  // grid point that is their mean.
  const Grid* grid = RunningWorldGrid();
  order.height = grid != nullptr ? static_cast<int32_t>(grid->get_corner_height(order.x, order.z)) : 0;
  order.templateName = t->name.c_str();
  order.owner = owner->PlayerNumber();
  order.facing = 0;
  order.creators = static_cast<uint8_t>(std::clamp(creators, 0, 255));
  return Server().CreateEaiBuilding(order) != nullptr;
}

bool EAIBuildPlan::TestEnergyNetSite(int32_t x, int32_t z) {
  const int slot = KeyItemSlot(kTypeEnergyRelayPost, kItemBuilding);
  const ItemsNetItem* it = slot >= 0 ? Item(keyItems[slot]) : nullptr;
  if (it == nullptr || it->unitTemplate == nullptr) return false;
  const int32_t size = FootprintSize(it->unitTemplate, false);
  const int32_t rule = GetBuildingPlacementKind(kTypeEnergyRelayPost);
  if (!TestSite(x, z, size, size, rule, 0, 1, 1, false)) return false;
  const TubesNet* net = owner != nullptr ? owner->tubesNet.get() : nullptr;
  if (EAI_IsActive == 0 || net == nullptr) return true;
  for (const PlannedBuilding* p = net->plannedBuildings; p != nullptr; p = p->next) {
    const bool turned = (p->facing & 2) != 0;
    const int32_t w = FootprintSize(p->unitTemplate, turned);
    const int32_t d = FootprintSize(p->unitTemplate, !turned);
    if (std::abs(x - p->x) <= w / 2 + 16 && std::abs(z - p->z) <= d / 2 + 16) return false;
  }
  return true;
}

bool EAIBuildPlan::ChooseSite(int32_t ax, int32_t az, int32_t bx, int32_t bz) {
  SiteSearchState& search = TheSiteSearch();
  const bool found = [&] {
    const int64_t r = EAI_EnergyNet_MaxRailLength;
    const int64_t r2 = EnergyNet::RailLength2() > 0 ? EnergyNet::RailLength2() : r * r;
    const int64_t limit = 3 * r2 / 4;
    const int64_t distance2 = Distance2XZ(ax, az, bx, bz);
    if (distance2 <= limit) return true;
    const int64_t step = 3 * r / 4;
    const double distance = std::sqrt(static_cast<double>(distance2));
    const int32_t px = ax + static_cast<int32_t>(static_cast<double>(static_cast<int64_t>(bx - ax) * step) / distance);
    const int32_t pz = az + static_cast<int32_t>(static_cast<double>(static_cast<int64_t>(bz - az) * step) / distance);
    bool have = TestEnergyNetSite(px, pz);
    int32_t qx = px, qz = pz;
    for (int32_t i = 1; !have && i <= step; ++i) {
      if (++search.relayAttempts > kRelayAttemptLimit) return false;
      const int32_t ring[8][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
      for (int32_t k = 0; !have && k <= i; ++k) {
        for (int32_t e = 0; e < 8; ++e) {
          // The first four run along the rows z = Pz +- i, the last four along the columns.
          const int32_t cx = e < 4 ? px + ring[e][0] * k : px + ring[e][0] * i;
          const int32_t cz = e < 4 ? pz + ring[e][1] * i : pz + ring[e][1] * k;
          if (Distance2XZ(ax, az, cx, cz) > limit || !TestEnergyNetSite(cx, cz)) continue;
          have = true;
          qx = cx;
          qz = cz;
          break;
        }
      }
    }
    if (!have) return false;
    if (!ChooseSite(qx, qz, bx, bz)) return false;
    const int slot = KeyItemSlot(kTypeEnergyRelayPost, kItemBuilding);
    if (CreateBuildingAt(qx, qz, slot >= 0 ? keyItems[slot] : -1, 1, 1) && search.relayPosts != nullptr) {
      search.relayPosts->emplace_back(qx, qz);
    }
    return true;
  }();
  search.relayAttempts = 0;
  return found;
}

}  // namespace kvz
