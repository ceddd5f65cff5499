// The route planner: best-first searches over the world grid's tiles and cells with the step
// costs, roughness factors and a pull towards the straight line from start to goal.
#include "units/path_planner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/service_seam.h"
#include "game/game_state.h"
#include "game/group_orders.h"
#include "game/movement_cost.h"
#include "game/weather.h"
#include "units/move_grid.h"
#include "units/route_services.h"
#include "world/grid.h"

namespace kvz {
namespace {

constexpr std::array<std::array<int32_t, 2>, 8> kTileSteps = {
    {{8, 0}, {8, 8}, {0, 8}, {-8, 8}, {-8, 0}, {-8, -8}, {0, -8}, {8, -8}}};
constexpr std::array<std::array<int32_t, 2>, 8> kCellSteps = {
    {{2, 0}, {2, 2}, {0, 2}, {-2, 2}, {-2, 0}, {-2, -2}, {0, -2}, {2, -2}}};
// The cells of a tile's border that a step k into the tile enters, as offsets from its corner.
struct BorderCells {
  int count;
  std::array<std::array<int32_t, 2>, 4> cells;
};
constexpr std::array<BorderCells, 8> kBorderCells = {{
    {4, {{{0, 0}, {0, 2}, {0, 4}, {0, 6}}}},
    {1, {{{0, 0}}}},
    {4, {{{0, 0}, {2, 0}, {4, 0}, {6, 0}}}},
    {1, {{{6, 0}}}},
    {4, {{{6, 0}, {6, 2}, {6, 4}, {6, 6}}}},
    {1, {{{6, 6}}}},
    {4, {{{0, 6}, {2, 6}, {4, 6}, {6, 6}}}},
    {1, {{{0, 6}}}},
}};

constexpr float kWaterStraight = 8.0f;
constexpr float kWaterDiagonal = 8.0f * 1.41f;
constexpr float kLandTileStraight = 64.0f;
constexpr float kLandTileDiagonal = 128.0f;
constexpr float kLandCellStraight = 4.0f;
constexpr float kLandCellDiagonal = 8.0f;
constexpr float kLevelChange = 36.0f;
// Any cost above the movement limit; a cell under a large footprint costs this.
constexpr float kCoveredCellCost = 11.0f;

uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }
float G(const MovePoint& p) { return p.accumulated(); }
int32_t Bits(float g) { return std::bit_cast<int32_t>(g); }
int32_t Floor8(int32_t v) { return v & ~7; }

// The open list: every point ever inserted, keyed by its insertion number (the start is 0),
// and a heap that hands out the point a cost-sorted array would: the lowest cost first and,
// among equal costs, the newest. The heap holds each point's cost beside its key, so that its
// comparisons read no point. The list's size is what the point caps count.
class OpenList {
 public:
  OpenList() { points_.reserve(1024); heap_.reserve(1024); }

  void Start(int32_t x, int32_t y, bool tileNode) {
    MovePoint p;
    p.flags = tileNode ? 1 : 0;
    p.x = x;
    p.y = y;
    Push(p);
  }
  void Insert(int32_t x, int32_t y, float g, float f, bool tileNode, int32_t link, int direction) {
    MovePoint p;
    p.flags = static_cast<uint8_t>((tileNode ? 1u : 0u) | (static_cast<unsigned>(direction) << 2));
    p.x = x;
    p.y = y;
    p.z = Bits(g);
    p.cost = f;
    p.link = link;
    Push(p);
  }
  // The next point to expand (its expanded bit set), or -1 when none is left.
  int32_t Next() {
    if (heap_.empty()) return -1;
    std::pop_heap(heap_.begin(), heap_.end(), Later{});
    const int32_t key = heap_.back().key;
    heap_.pop_back();
    points_[static_cast<size_t>(key)].flags |= 2;
    return key;
  }
  int32_t size() const { return static_cast<int32_t>(points_.size()); }
  const MovePoint& operator[](int32_t key) const { return points_[static_cast<size_t>(key)]; }
  const std::vector<MovePoint>& points() const { return points_; }

  // The route from the start to the point: chained by links, start in slot 0.
  std::unique_ptr<MovePath> Route(int32_t goalKey) const {
    int32_t n = 0;
    for (int32_t k = goalKey; k >= 0; k = (*this)[k].link) ++n;
    auto route = std::make_unique<MovePath>(n);
    int32_t slot = n - 1;
    for (int32_t k = goalKey; k >= 0; k = (*this)[k].link) route->GetPoint(slot--)->CopyFrom((*this)[k]);
    route->GetPoint(0)->CopyFrom(points_.front());
    route->CopyFirstFlags();
    return route;
  }

 private:
  struct Entry {
    float cost;
    int32_t key;
  };
  struct Later {
    bool operator()(const Entry& a, const Entry& b) const {
      return a.cost > b.cost || (a.cost == b.cost && a.key < b.key);
    }
  };
  void Push(MovePoint p) {
    p.key = static_cast<int32_t>(points_.size());
    points_.push_back(p);
    heap_.push_back({p.cost, p.key});
    std::push_heap(heap_.begin(), heap_.end(), Later{});
  }

  std::vector<MovePoint> points_;
  std::vector<Entry> heap_;
};

// The cells a land search has inserted, one bit per cell (the cells lie on even grid points)
// in a block of 32 x 32 cells per cluster, the blocks made as the search first reaches a
// cluster. Only existing clusters' cells are ever asked about (each belongs to a tile the
// search looked up), so that a bit answers as the grid's own visited map would, without a
// lookup of the cluster per neighbour. Clear() forgets what the last search marked.
class SearchedCells {
 public:
  bool Test(int32_t x, int32_t y) const {
    const int32_t block = index_[Cluster(x, y)];
    if (block < 0) return false;
    const uint32_t bit = Bit(x, y);
    return (blocks_[static_cast<size_t>(block)][bit >> 6] >> (bit & 63)) & 1u;
  }
  void Mark(int32_t x, int32_t y) {
    const size_t cluster = Cluster(x, y);
    int32_t& block = index_[cluster];
    if (block < 0) {
      block = static_cast<int32_t>(used_.size());
      if (used_.size() == blocks_.size()) blocks_.emplace_back();
      blocks_[used_.size()].fill(0);
      used_.push_back(cluster);
    }
    const uint32_t bit = Bit(x, y);
    blocks_[static_cast<size_t>(block)][bit >> 6] |= uint64_t{1} << (bit & 63);
  }
  void Clear() {
    for (size_t cluster : used_) index_[cluster] = -1;
    used_.clear();
  }

 private:
  static constexpr int kClusterPoints = 64;
  static constexpr int kClustersPerSide = kGridPointsPerSide / kClusterPoints;
  static size_t Cluster(int32_t x, int32_t y) {
    return static_cast<size_t>((U(x) / kClusterPoints) * kClustersPerSide + U(y) / kClusterPoints);
  }
  static uint32_t Bit(int32_t x, int32_t y) { return ((U(x) % kClusterPoints) / 2) * 32 + (U(y) % kClusterPoints) / 2; }

  std::vector<int32_t> index_ = std::vector<int32_t>(static_cast<size_t>(kClustersPerSide) * kClustersPerSide, -1);
  std::vector<std::array<uint64_t, 16>> blocks_;
  std::vector<size_t> used_;
};

SearchedCells& LandSearchCells() {
  static SearchedCells cells;
  return cells;
}

bool TileMarked(const TilePassInfo* info) { return (info->flags & kTileSearchMark) != 0; }
void MarkTile(TilePassInfo* info) { info->flags |= kTileSearchMark; }
uint32_t RoughnessClass(const TilePassInfo* info) { return (info->flags & kTileRoughnessMask) >> kTileRoughnessShift; }

// The movement cost of a kind on a terrain and slope class; unknown classes block.
float CellCost(int32_t kind, int terrain, int slope) {
  if (terrain < 0) terrain = 0;
  if (terrain > 15 || slope < 0 || slope > 7) return kMovementCostBlocked;
  return MovementCostOfCell(kind, static_cast<uint8_t>(terrain | (slope << 4)));
}

// A ship's tile: a loaded sea cluster, or a tile of the plain sea (no water kind) under water.
bool IsWaterSpot(const Grid& grid, int32_t x, int32_t y) {
  const GridCluster* c = grid.get_cluster(U(x), U(y));
  if (c == nullptr) return false;
  if (!c->has_tiles()) return true;
  const GridTile* t = grid.get_tile(U(x), U(y));
  return t != nullptr && t->water_level != 0 && (t->flags & kTileWaterKindMask) == 0;
}

// The first water spot on the rings 0, 8 and 16 grid units around the point; the point itself
// when there is none.
void PlaceOnWater(const Grid& grid, int32_t& x, int32_t& y) {
  const int32_t cx = Floor8(x), cy = Floor8(y);
  for (int32_t r = 0; r <= 16; r += 8) {
    for (int32_t px = cx - r; px <= cx + r; px += 8) {
      for (int32_t py = cy - r; py <= cy + r; py += 8) {
        if (std::abs(px - cx) != r && std::abs(py - cy) != r) continue;
        if (IsWaterSpot(grid, px, py)) {
          x = px;
          y = py;
          return;
        }
      }
    }
  }
  x = Floor8(x);
  y = Floor8(y);
}

PathPlanner*& Instance() {
  static PathPlanner* instance = nullptr;
  return instance;
}

// The group orders' planner: air groups fly straight, ships take water routes, ground groups
// land routes of their movement class.
class GroupRoutePlanner final : public RoutePlannerServices {
 public:
  bool PlanRoute(uint32_t kind, int32_t moveClass, GroupRoutePoint start, GroupRoutePoint goal,
                 std::vector<GroupRoutePoint>& route) override {
    PathPlanner& planner = GetPathPlanner();
    std::unique_ptr<MovePath> path;
    if (kind == kGroupKindWater) {
      path = planner.PlanWaterPath(start.x, start.z, goal.x, goal.z);
    } else if (kind == kGroupKindLand) {
      path = planner.PlanLandPath(start.x, start.z, goal.x, goal.z, moveClass);
    } else {
      path = planner.PlanStraightPath(start.x, start.z, goal.x, goal.z);
    }
    if (path == nullptr) return false;
    for (int32_t i = 0; i < path->count(); ++i) {
      const MovePoint* p = path->GetPoint(i);
      route.push_back({p->x, p->y});
    }
    return true;
  }
};

}  // namespace

float RoughnessFactor(uint32_t roughnessClass) {
  static constexpr float kFactors[17] = {1.0f, 1.1f, 1.2f, 1.3f, 1.4f, 1.5f, 1.6f, 1.7f, 1.8f,
                                         1.9f, 2.0f, 2.2f, 2.4f, 2.5f, 2.6f, 2.8f, 2.9f};
  return kFactors[std::min<uint32_t>(roughnessClass, 16)];
}

PathPlanner& GetPathPlanner() {
  PathPlanner*& instance = Instance();
  if (instance == nullptr) instance = new PathPlanner();
  return *instance;
}

void ResetPathPlanner() {
  delete Instance();
  Instance() = nullptr;
}

RoutePlannerServices& ProgramRoutePlanner() { return ProgramImplementation<GroupRoutePlanner>(); }

void PathPlanner::SetLine(int32_t sx, int32_t sy, int32_t gx, int32_t gy) {
  const float dx = static_cast<float>(gx - sx), dy = static_cast<float>(gy - sy);
  const float d = std::sqrt(dx * dx + dy * dy);
  if (d == 0.0f) {
    // Start and goal are one point: the search ends at its first point, no line is needed.
    line_a_ = line_b_ = line_c_ = 0.0f;
    return;
  }
  line_a_ = dy / d;
  line_b_ = dx / d;
  line_c_ = (dx * static_cast<float>(sy) - dy * static_cast<float>(sx)) / d;
}

float PathPlanner::LineDistance(int32_t x, int32_t y) const {
  return std::fabs(static_cast<float>(x) * line_a_ - static_cast<float>(y) * line_b_ + line_c_);
}

std::unique_ptr<MovePath> PathPlanner::PlanStraightPath(int32_t sx, int32_t sy, int32_t gx, int32_t gy) {
  ++requests_;
  auto path = std::make_unique<MovePath>();
  sx = Floor8(sx);
  sy = Floor8(sy);
  goal_x_ = Floor8(gx);
  goal_y_ = Floor8(gy);
  path->AddPoint(sx, sy, 0, 0.0f, false);
  int32_t x = sx, y = sy;
  while (x != goal_x_ || y != goal_y_) {
    if (path->count() > kStraightPointCap) return nullptr;
    if (x != goal_x_) x += x < goal_x_ ? 8 : -8;
    if (y != goal_y_) y += y < goal_y_ ? 8 : -8;
    path->AddPoint(x, y, 0, 0.0f, false);
  }
  return path;
}

std::unique_ptr<MovePath> PathPlanner::PlanWaterPath(int32_t sx, int32_t sy, int32_t gx, int32_t gy) {
  ++requests_;
  Grid* grid = RunningWorldGrid();
  if (grid == nullptr) return nullptr;
  PlaceOnWater(*grid, sx, sy);
  PlaceOnWater(*grid, gx, gy);
  goal_x_ = gx;
  goal_y_ = gy;
  OpenList list;
  list.Start(sx, sy, true);
  SetLine(sx, sy, gx, gy);

  int32_t found = -1;
  for (;;) {
    if (list.size() > kWaterPointCap) break;
    const int32_t key = list.Next();
    if (key < 0) break;
    const MovePoint p = list[key];
    if (std::abs(p.x - gx) <= 4 && std::abs(p.y - gy) <= 4) {
      found = key;
      break;
    }
    for (int k = 0; k < 8; ++k) {
      const int32_t nx = p.x + kTileSteps[k][0], ny = p.y + kTileSteps[k][1];
      GridCluster* c = grid->get_cluster(U(nx), U(ny));
      if (c == nullptr) continue;
      TilePassInfo* info = grid->get_tile_pass_info(U(nx), U(ny));
      if (TileMarked(info)) continue;
      bool allowed = !c->has_tiles();
      if (!allowed) {
        const GridTile* t = grid->get_tile(U(nx), U(ny));
        // Near the goal any water will do; on the way the water must cover the ground.
        const bool nearGoal = std::abs(nx - gx) <= 24 && std::abs(ny - gy) <= 24;
        allowed = t != nullptr && (t->flags & kTileWaterKindMask) == 0 && t->water_level != 0 &&
                  (nearGoal || t->water_level >= t->max_height);
      }
      if (!allowed) continue;
      const float g = G(p) + (k % 2 == 0 ? kWaterStraight : kWaterDiagonal);
      const float dx = static_cast<float>(nx - gx), dy = static_cast<float>(ny - gy);
      const float f = g + std::sqrt(1.1f * (dx * dx + dy * dy)) + LineDistance(nx, ny);
      list.Insert(nx, ny, g, f, true, key, k);
      MarkTile(info);
    }
  }
  for (const MovePoint& p : list.points()) grid->clear_tile_search_flag(U(p.x), U(p.y));
  return found >= 0 ? list.Route(found) : nullptr;
}

std::unique_ptr<MovePath> PathPlanner::PlanLandPath(int32_t sx, int32_t sy, int32_t gx, int32_t gy, int32_t kind) {
  ++requests_;
  Grid* grid = RunningWorldGrid();
  if (grid == nullptr) return nullptr;
  const int32_t weather = GetGameState().weatherType;
  weather_type_ = weather >= 0 && weather <= 3 ? weather : kWeatherSunny;
  kind_ = kind;
  const bool flatFactor = kind == 0 || kind == 5 || kind == 6;
  auto searchedByCells = [&](const TilePassInfo* info) { return info->is_passable(kind_, weather_type_) != 0; };

  // Start and goal: a cell node on a tile searched by cells, else the tile's centre.
  TilePassInfo* startInfo = grid->get_tile_pass_info(U(sx), U(sy));
  TilePassInfo* goalInfo = grid->get_tile_pass_info(U(gx), U(gy));
  if (startInfo == nullptr || goalInfo == nullptr) return nullptr;
  const bool startTile = !searchedByCells(startInfo), goalTile = !searchedByCells(goalInfo);
  sx = startTile ? Floor8(sx) + 4 : sx & ~1;
  sy = startTile ? Floor8(sy) + 4 : sy & ~1;
  gx = goalTile ? Floor8(gx) + 4 : gx & ~1;
  gy = goalTile ? Floor8(gy) + 4 : gy & ~1;
  goal_x_ = gx;
  goal_y_ = gy;
  OpenList list;
  list.Start(sx, sy, startTile);
  SetLine(sx, sy, gx, gy);
  auto heuristic = [&](int32_t x, int32_t y) {
    const float dx = static_cast<float>(x - gx), dy = static_cast<float>(y - gy);
    return std::sqrt(2.0f * (dx * dx + dy * dy)) + 2.0f * LineDistance(x, y);
  };
  auto factorOf = [&](const TilePassInfo* info) { return flatFactor ? 1.0f : RoughnessFactor(RoughnessClass(info)); };

  SearchedCells& searched = LandSearchCells();
  int32_t found = -1;
  uint32_t memoTileX = ~0u, memoTileY = ~0u;
  TilePassInfo* memoInfo = nullptr;
  bool memoByCells = false;
  for (;;) {
    if (list.size() > kLandPointCap) break;
    const int32_t key = list.Next();
    if (key < 0) break;
    const MovePoint p = list[key];
    if (p.x == gx && p.y == gy) {
      found = key;
      break;
    }
    const float g = G(p);
    if (p.flags & 1) {
      const TilePassInfo* own = grid->get_tile_pass_info(U(p.x), U(p.y));
      for (int k = 0; k < 8; ++k) {
        const int32_t nx = p.x + kTileSteps[k][0], ny = p.y + kTileSteps[k][1];
        TilePassInfo* info = grid->get_tile_pass_info(U(nx), U(ny));
        if (info == nullptr) continue;
        if (!searchedByCells(info)) {
          if (TileMarked(info)) continue;
          const float ng = g + (k % 2 == 0 ? kLandTileStraight : kLandTileDiagonal) * factorOf(info);
          list.Insert(nx, ny, ng, ng + heuristic(nx, ny), true, key, k);
          MarkTile(info);
          continue;
        }
        const int32_t x0 = Floor8(nx), y0 = Floor8(ny);
        const BorderCells& border = kBorderCells[static_cast<size_t>(k)];
        for (int i = 0; i < border.count; ++i) {
          const int32_t cx = x0 + border.cells[static_cast<size_t>(i)][0];
          const int32_t cy = y0 + border.cells[static_cast<size_t>(i)][1];
          if (searched.Test(cx, cy)) continue;
          float ng = g + kLevelChange;
          if (kind_ != 0) {
            const float cost = CellCost(kind_, grid->get_terrain_class(U(cx), U(cy)),
                                        grid->get_slope_class(U(cx / 2), U(cy / 2)));
            if (MovementCostBlocks(cost)) continue;
            if (!flatFactor) ng = g + kLevelChange * factorOf(own);
          }
          list.Insert(cx, cy, ng, ng + heuristic(cx, cy), false, key, k);
          searched.Mark(cx, cy);
        }
      }
      continue;
    }
    for (int k = 0; k < 8; ++k) {
      const int32_t mx = p.x + kCellSteps[k][0], my = p.y + kCellSteps[k][1];
      // A cell's neighbours lie mostly in its own tile: the tile's record and whether the search
      // crosses it by cells are looked up again only for another tile (both depend on the tile
      // alone, the point / 8, and the search changes neither: it marks only the record's flags).
      if ((U(mx) >> 3) != memoTileX || (U(my) >> 3) != memoTileY) {
        memoTileX = U(mx) >> 3;
        memoTileY = U(my) >> 3;
        memoInfo = grid->get_tile_pass_info(U(mx), U(my));
        memoByCells = memoInfo != nullptr && searchedByCells(memoInfo);
      }
      TilePassInfo* info = memoInfo;
      if (info == nullptr) continue;
      if (!memoByCells) {
        if (TileMarked(info)) continue;
        const int32_t tx = Floor8(mx) + 4, ty = Floor8(my) + 4;
        const float ng = g + kLevelChange * factorOf(info);
        list.Insert(tx, ty, ng, ng + heuristic(tx, ty), true, key, k);
        MarkTile(info);
        continue;
      }
      if (searched.Test(mx, my)) continue;
      const float step = k % 2 == 0 ? kLandCellStraight : kLandCellDiagonal;
      float ng = g + step;
      if (kind_ != 0) {
        const float cost = grid->is_cell_covered(U(mx / 2), U(my / 2))
                               ? kCoveredCellCost
                               : CellCost(kind_,
                                          TerrainClassForWeather(grid->get_ground_type(U(mx / 2), U(my / 2)),
                                                                 weather_type_),
                                          grid->get_slope_class(U(mx / 2), U(my / 2)));
        if (MovementCostBlocks(cost)) continue;
        if (!flatFactor) ng = g + cost * step;
      }
      list.Insert(mx, my, ng, ng + heuristic(mx, my), false, key, k);
      searched.Mark(mx, my);
    }
  }
  for (const MovePoint& p : list.points()) {
    if (p.flags & 1) grid->clear_tile_search_flag(U(p.x), U(p.y));
  }
  searched.Clear();
  return found >= 0 ? list.Route(found) : nullptr;
}

}  // namespace kvz
