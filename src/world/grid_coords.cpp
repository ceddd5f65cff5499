// Conversions between world, grid, cell, tile and cluster coordinates, the lookups of records by
// coordinates, and the height queries with their interpolation.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/float_int.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_state.h"
#include "entities/unit_template.h"
#include "mission/mission_services.h"
#include "entities/unit_projection.h"
#include "world/grid.h"
#include "world/grid_occlusion.h"

namespace kvz {
namespace {


constexpr float kFractions[9] = {0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1.0f};

float Bilinear(float h00, float h10, float h01, float h11, float fx, float fy) {
  return Grid::bilinear(h00, h10, h01, h11, fx, fy);
}

// The grid point whose 8-unit square holds a float world coordinate (at or below it, not the
// nearest), clamped onto the map as world_to_grid does.
uint32_t GridPointHolding(float w) {
  const float g = (w + kWorldExtent / 2.0f) * (16384.0f / kWorldExtent);
  if (!(g > 0.0f)) return 0u;
  if (g >= 16383.0f) return 16383u;
  return static_cast<uint32_t>(g);
}

// The tile of the cell that holds a world point. The nearest grid point (world_to_grid) lies in
// the neighbouring tile within 4 units of a tile's edge, whose water level is another one: a
// floating unit or the camera at the edge of a lake sat on the ground of the shore tile.
const GridTile* TileHolding(const Grid& grid, float x, float z) {
  return grid.get_tile(GridPointHolding(x), GridPointHolding(z));
}

}  // namespace

// ---------------------------------------------------------------- conversions

void Grid::world_to_grid_int(int32_t x, int32_t z, uint32_t& gx, uint32_t& gy) {
  gx = (static_cast<uint32_t>(x) + 65536u) >> 3;
  gy = (static_cast<uint32_t>(z) + 65536u) >> 3;
}

void Grid::grid_to_world_int(int32_t gx, int32_t gy, int32_t& x, int32_t& z) {
  x = gx * 8 - 65536;
  z = gy * 8 - 65536;
}

void Grid::world_to_offset(int32_t x, int32_t z, int32_t& ox, int32_t& oz) {
  ox = x + 65536;
  oz = z + 65536;
}

void Grid::world_to_grid(float x, float z, uint32_t& gx, uint32_t& gy) {
  // Truncated toward zero as the game does, but a point off the map lands on its edge instead
  // of wrapping around through an unsigned conversion.
  auto convert = [](float w) {
    const float g = (w + kWorldExtent / 2.0f) * (16384.0f / kWorldExtent) + 0.5f;
    if (!(g > 0.0f)) return 0u;
    if (g >= 16383.0f) return 16383u;
    return static_cast<uint32_t>(g);
  };
  gx = convert(x);
  gy = convert(z);
}

void Grid::world_to_grid_f(float x, float z, float& gx, float& gy) {
  gx = (x + kWorldExtent / 2.0f) * (16384.0f / kWorldExtent);
  gy = (z + kWorldExtent / 2.0f) * (16384.0f / kWorldExtent);
}

void Grid::grid_to_world_f(float gx, float gy, float& x, float& z) {
  x = (kWorldExtent / 16384.0f) * gx - kWorldExtent / 2.0f;
  z = (kWorldExtent / 16384.0f) * gy - kWorldExtent / 2.0f;
}

// ---------------------------------------------------------------- lookups

GridCluster* Grid::get_cluster(uint32_t gx, uint32_t gy) const {
  if (gx >= static_cast<uint32_t>(kGridPointsPerSide) || gy >= static_cast<uint32_t>(kGridPointsPerSide)) return nullptr;
  return clusters_[(gx >> 6) * 256 + (gy >> 6)].get();
}

GridCluster* Grid::get_cluster_at(int cx, int cy) const {
  if (!cluster_in_bounds(cx, cy)) return nullptr;
  return clusters_[static_cast<size_t>(cx * 256 + cy)].get();
}

int32_t Grid::get_cluster_owner(int cx, int cy) const {
  const GridCluster* c = get_cluster_at(cx, cy);
  return c ? c->owner : 99;
}

GridTile* Grid::get_tile(uint32_t gx, uint32_t gy) const {
  GridCluster* c = get_cluster(gx, gy);
  if (c == nullptr || !c->tiles) return nullptr;
  return &c->tiles[((gy >> 3) & 7) * 8 + ((gx >> 3) & 7)];
}

uint16_t* Grid::get_cell(uint32_t cx, uint32_t cy) const {
  if (cx >= static_cast<uint32_t>(kCellsPerSide) || cy >= static_cast<uint32_t>(kCellsPerSide)) return nullptr;
  GridCluster* c = clusters_[(cx >> 5) * 256 + (cy >> 5)].get();
  if (c == nullptr || c->cells.empty()) return nullptr;
  return &c->cells[(cx & 31) * 32 + (cy & 31)];
}

const uint8_t* Grid::get_height_ref(uint32_t gx, uint32_t gy) const {
  const GridCluster* c = get_cluster(gx, gy);
  if (c == nullptr || c->heights.empty()) return nullptr;
  return &c->heights[(gx & 63) * 64 + (gy & 63)];
}

uint8_t Grid::get_height(uint32_t gx, uint32_t gy) const {
  const uint8_t* h = get_height_ref(gx, gy);
  return h ? *h : 0;
}

int Grid::get_ground_type(uint32_t cx, uint32_t cy) const {
  const GridCluster* c = clusters_[((cx >> 5) & 255) * 256 + ((cy >> 5) & 255)].get();
  if (c == nullptr || !c->tiles) return 8;
  return c->cell_classes[(cy & 31) * 32 + (cx & 31)] >> 4;
}

int Grid::get_slope_class(uint32_t cx, uint32_t cy) const {
  const GridCluster* c = clusters_[((cx >> 5) & 255) * 256 + ((cy >> 5) & 255)].get();
  if (c == nullptr || !c->tiles) return 0;
  return (c->cell_classes[(cy & 31) * 32 + (cx & 31)] >> 1) & 7;
}

// ---------------------------------------------------------------- heights

float Grid::get_corner_height(int32_t x, int32_t z) const {
  // Grid point i stands at offset 8 i + 4; floor division keeps points left of the first one
  // outside the map instead of folding them onto it.
  const int64_t u = static_cast<int64_t>(x) + 65536 - 4;
  const int64_t v = static_cast<int64_t>(z) + 65536 - 4;
  const int64_t i = u >> 3, j = v >> 3;
  // The four points mostly lie in one cluster: one table lookup for all of them.
  if (i >= 0 && j >= 0 && i < kGridPointsPerSide && j < kGridPointsPerSide && (i & 63) != 63 && (j & 63) != 63) {
    const GridCluster* c = clusters_[static_cast<size_t>((i >> 6) * 256 + (j >> 6))].get();
    if (c == nullptr || c->heights.empty()) return 0.0f;
    const uint8_t* p = &c->heights[static_cast<size_t>((i & 63) * 64 + (j & 63))];
    return Bilinear(p[0], p[64], p[1], p[65], kFractions[u & 7], kFractions[v & 7]);
  }
  auto h = [this](int64_t a, int64_t b) -> float {
    if (a < 0 || b < 0 || a >= kGridPointsPerSide || b >= kGridPointsPerSide) return 0.0f;
    return get_height(static_cast<uint32_t>(a), static_cast<uint32_t>(b));
  };
  return Bilinear(h(i, j), h(i + 1, j), h(i, j + 1), h(i + 1, j + 1), kFractions[u & 7], kFractions[v & 7]);
}

float Grid::ground_height(float x, float z) const {
  const int32_t cx0 = TruncToInt(x) & ~15;
  const int32_t cz0 = TruncToInt(z) & ~15;
  uint32_t gx = 0, gy = 0;
  world_to_grid_int(cx0, cz0, gx, gy);
  const uint16_t* cell = get_cell(gx >> 1, gy >> 1);
  if (cell == nullptr) return 0.0f;
  const float fx = (x - static_cast<float>(cx0)) * 0.0625f;
  const float fz = (z - static_cast<float>(cz0)) * 0.0625f;
  float h00, h10, h01, h11;
  // A cell corner lies half way between grid points: its height is the mean of the 2 x 2 height
  // bytes around it, and the four corners of a cell take the 4 x 4 bytes from grid point
  // (2 cell - 1) on. Away from a cluster's edge they all lie in the cell's own cluster.
  const uint32_t lx = (gx >> 1) & 31, ly = (gy >> 1) & 31;
  const GridCluster* c = clusters_[(gx >> 6) * 256 + (gy >> 6)].get();
  if (lx >= 1 && lx <= 30 && ly >= 1 && ly <= 30 && !c->heights.empty()) {
    const uint8_t* p = &c->heights[(2 * lx - 1) * 64 + (2 * ly - 1)];  // x-major: +64 is x + 1
    auto mean = [p](int a, int b) {
      const uint8_t* q = p + a * 64 + b;
      return static_cast<float>(q[0] + q[64] + q[1] + q[65]) * 0.25f;
    };
    h00 = mean(0, 0);
    h10 = mean(2, 0);
    h01 = mean(0, 2);
    h11 = mean(2, 2);
  } else {
    h00 = get_corner_height(cx0, cz0);
    h10 = get_corner_height(cx0 + 16, cz0);
    h01 = get_corner_height(cx0, cz0 + 16);
    h11 = get_corner_height(cx0 + 16, cz0 + 16);
  }
  if ((*cell & 0x4000u) != 0) {
    if (fx >= fz) return h00 + fx * (h10 - h00) + fz * (h11 - h10);
    return h00 + fx * (h11 - h01) + fz * (h01 - h00);
  }
  if (1.0f - fx < fz) return h11 - (1.0f - fx) * (h11 - h01) - (1.0f - fz) * (h11 - h10);
  return h00 + fx * (h10 - h00) + fz * (h01 - h00);
}

float Grid::get_ground_height(float x, float z) { return ground_height(x, z); }

float Grid::surface_height(float x, float z) const {
  const GridTile* tile = TileHolding(*this, x, z);
  if (tile == nullptr) return kOpenSeaHeight;
  return std::max(ground_height(x, z), static_cast<float>(tile->water_level));
}

float Grid::get_surface_height(float x, float z) { return surface_height(x, z); }

namespace {

// The four height bytes around a float grid point and the fractions between them.
struct GridSample {
  int32_t i = 0;
  int32_t j = 0;
  float h[4] = {};  // (i, j), (i + 1, j), (i, j + 1), (i + 1, j + 1)
  float fx = 0.0f;
  float fy = 0.0f;
};

GridSample SampleAt(const Grid& grid, float gx, float gy) {
  GridSample s;
  s.i = TruncToInt(gx - 0.5f);
  s.j = TruncToInt(gy - 0.5f);
  s.fx = gx - 0.5f - static_cast<float>(s.i);
  s.fy = gy - 0.5f - static_cast<float>(s.j);
  // The four points mostly lie in one cluster: one table lookup for all of them.
  if (s.i >= 0 && s.j >= 0 && s.i < kGridPointsPerSide && s.j < kGridPointsPerSide && (s.i & 63) != 63 &&
      (s.j & 63) != 63) {
    const uint8_t* p = grid.get_height_ref(static_cast<uint32_t>(s.i), static_cast<uint32_t>(s.j));
    if (p == nullptr) return s;
    s.h[0] = p[0];
    s.h[1] = p[64];
    s.h[2] = p[1];
    s.h[3] = p[65];
    return s;
  }
  auto h = [&grid](int64_t a, int64_t b) -> float {
    if (a < 0 || b < 0 || a >= kGridPointsPerSide || b >= kGridPointsPerSide) return 0.0f;
    return grid.get_height(static_cast<uint32_t>(a), static_cast<uint32_t>(b));
  };
  s.h[0] = h(s.i, s.j);
  s.h[1] = h(int64_t{s.i} + 1, s.j);
  s.h[2] = h(s.i, int64_t{s.j} + 1);
  s.h[3] = h(int64_t{s.i} + 1, int64_t{s.j} + 1);
  return s;
}

}  // namespace

float Grid::get_bilinear_height(float gx, float gy) const {
  const GridSample s = SampleAt(*this, gx, gy);
  return Bilinear(s.h[0], s.h[1], s.h[2], s.h[3], s.fx, s.fy);
}

uint8_t* Grid::get_height_ref(uint32_t gx, uint32_t gy) {
  GridCluster* c = get_cluster(gx, gy);
  if (c == nullptr || c->heights.empty()) return nullptr;
  c->heights_changed();
  return &c->heights[(gx & 63) * 64 + (gy & 63)];
}

namespace {

// The walk open now: its grid, and its area in grid points [x0, x1) x [y0, y1) (empty without
// one) with one over the highest byte of its clusters: no point of the area above that is below
// the ground.
struct WalkArea {
  const Grid* grid = nullptr;
  float x0 = 0.0f, x1 = 0.0f, y0 = 0.0f, y1 = 0.0f;
  float ceiling = 0.0f;
};

WalkArea& OpenWalk() {
  static WalkArea walk;
  return walk;
}

// The first sample index at or after which a segment's sample point (ax, ay) + i / count *
// (dx, dy), less half a point, may have left the points [x0, x0 + 63) x [y0, y0 + 63), whose
// samples read one cluster only. Against the rounding of the samples' own arithmetic the square
// is taken a twentieth of a point smaller on every side and the answer one index early.
int32_t FirstSampleLeaving(float ax, float ay, float dx, float dy, int32_t count, int32_t x0, int32_t y0) {
  constexpr double kMargin = 0.05;
  auto leaving = [count](double a, double d, int32_t low) {
    const double v = a - 0.5;
    if (d > 0.0) return (low + 63 - kMargin - v) / d * count;
    if (d < 0.0) return (low + kMargin - v) / d * count;
    return static_cast<double>(count);
  };
  const double at = std::min(leaving(ax, dx, x0), leaving(ay, dy, y0));
  return static_cast<int32_t>(std::clamp(std::floor(at) - 1.0, 0.0, static_cast<double>(count)));
}

}  // namespace

OcclusionWalk::OcclusionWalk(const Grid& grid) {
  WalkArea& w = OpenWalk();
  w = WalkArea{};
  w.grid = &grid;
}

OcclusionWalk::OcclusionWalk(const Grid& grid, int cx, int cy, int n) : OcclusionWalk(grid) {
  WalkArea& w = OpenWalk();
  // The part of the square inside the world: the walk's segments that stay in it never meet
  // ground higher than its highest byte.
  const int first_x = std::max(cx - n, 0), last_x = std::min(cx + n, 255);
  const int first_y = std::max(cy - n, 0), last_y = std::min(cy + n, 255);
  if (n < 0 || first_x > last_x || first_y > last_y) return;
  uint8_t top = 0;
  for (int x = first_x; x <= last_x; ++x) {
    for (int y = first_y; y <= last_y; ++y) {
      const GridCluster* c = grid.get_cluster_at(x, y);
      if (c != nullptr && !c->heights.empty()) top = std::max(top, c->highest_height());
    }
  }
  w.x0 = static_cast<float>(64 * first_x);
  w.x1 = static_cast<float>(64 * (last_x + 1));
  w.y0 = static_cast<float>(64 * first_y);
  w.y1 = static_cast<float>(64 * (last_y + 1));
  w.ceiling = static_cast<float>(top) + 1.0f;
}

OcclusionWalk::~OcclusionWalk() { OpenWalk().grid = nullptr; }

// The visible set tests every tile corner against the eye: the ground is sampled here, beside
// the sampler, so the whole walk is one loop without calls. A point of the segment higher than
// any height byte can be is never below the ground, and past the first such point a rising
// segment stays above it; during an occlusion walk the same holds for the highest byte of the
// cluster under the point (a bilinear mean never exceeds its largest corner by more than a
// rounding, well inside the margin of 1), so a rising segment passes over the rest of that
// cluster without samples, and for a segment inside the walk's area the highest byte of the
// area.
bool Grid::is_segment_blocked(const Vector3& s, const Vector3& e) const {
  return segment_blocked<false>(s, e, nullptr, nullptr, nullptr);
}

bool Grid::is_segment_blocked(const Vector3& s, const Vector3& e, float& per_rise, float& per_move, float& slack) const {
  return segment_blocked<true>(s, e, &per_rise, &per_move, &slack);
}

// With kReach, every sample's clearance c above the ground (or below it, for the sample that
// blocks) bounds how far the eye may move: the sample at fraction f of the way to the eye moves by
// f times the eye's move dg, its height by f times the eye's rise dh, and the bilinear ground under
// it changes by at most the slope around it times its move along x plus along y (the slope being
// the steepest around the sample's cluster: a move under 64 points stays among its neighbours);
// so it keeps its side while dh x f / c + dg x f x slope / c < 1, and all samples do while dh times
// the largest f / c plus dg times the largest f x slope / c stays under 1. A sample skipped as above
// some ceiling has at least its height over that ceiling for c (taken with f = 1 where later
// samples were skipped with it): a cluster's ceiling bounds the ground within the slope's reach
// as well, and the walk area's ceiling (or the highest a byte can be) bounds it without a slope
// wherever a segment from the same corner to an eye moved by less than 60 points lies (the eye
// stands in the area's middle cluster, at least a cluster inside its edges, and off the map the
// ground is 0). The margin covers the rounding of the samples' arithmetic at grid positions of a
// few thousand.
template <bool kReach>
bool Grid::segment_blocked(const Vector3& s, const Vector3& e, float* rise_out, float* move_out, float* slack_out) const {
  constexpr float kNever = std::numeric_limits<float>::infinity();
  float per_rise = 0.0f, per_move = 0.0f;
  // The slope around the sample under test (the steepest a height step can be off the map).
  float slope_here = 255.0f;
  // Sample i's clearance c at fraction f, where the ground under it may change by `slope` a point.
  auto clear_by = [&](float c, float f, float slope) {
    if constexpr (kReach) {
      c -= 0.02f + 0.02f * slope_here;
      if (c <= 0.0f) {
        per_rise = per_move = kNever;
      } else {
        const float share = f / c;
        per_rise = std::max(per_rise, share);
        per_move = std::max(per_move, share * slope);
      }
    }
  };
  auto answer = [&](bool blocked) {
    if constexpr (kReach) {
      *rise_out = per_rise;
      *move_out = per_move;
    }
    return blocked;
  };
  if constexpr (kReach) *slack_out = -1.0f;
  const WalkArea* walk = OpenWalk().grid == this ? &OpenWalk() : nullptr;
  float ax = 0, ay = 0, bx = 0, by = 0;
  world_to_grid_f(s.x, s.z, ax, ay);
  world_to_grid_f(e.x, e.z, bx, by);
  const float dx = bx - ax, dy = by - ay, dh = e.y - s.y;
  float length = 0.0f;
  const int32_t count = sight_samples(dx, dy, length);
  if (count == 0) {
    // Nothing is known beyond this eye: a move may take the segment past the single sample.
    per_rise = per_move = kNever;
    return answer(get_bilinear_height(ax, ay) >= s.y);
  }
  // Every sample of the segment, with the points beside it that the sampler reads, lies within
  // a margin of 2 around its two ends.
  float above_ground = 256.0f;
  if (walk != nullptr && std::min(ax, bx) - 2.0f >= walk->x0 && std::max(ax, bx) + 2.0f < walk->x1 &&
      std::min(ay, by) - 2.0f >= walk->y0 && std::max(ay, by) + 2.0f < walk->y1) {
    above_ground = std::min(above_ground, walk->ceiling);
  }
  if constexpr (kReach) *slack_out = sight_samples_room(count, length);
  // A segment whose every sample, with the points beside it, lies on the map (its points at least
  // 1.5 inside its edges) needs no test per sample against them.
  const float side = static_cast<float>(kGridPointsPerSide);
  const bool on_map = std::min(ax, bx) - 2.0f >= 0.0f && std::min(ay, by) - 2.0f >= 0.0f &&
                      std::max(ax, bx) + 2.0f < side && std::max(ay, by) + 2.0f < side;
  // The cluster of the last sample with its heights (null: none) and one over its highest byte
  // (above every sample during a walk without one): consecutive samples mostly share it.
  size_t cluster_at = SIZE_MAX;
  const uint8_t* cluster_heights = nullptr;
  float cluster_ceiling = 0.0f;
  for (int32_t i = 0; i < count; ++i) {
    const float f = static_cast<float>(i) / static_cast<float>(count);
    const float h = s.y + dh * f;
    if (h > above_ground) {
      if (dh >= 0.0f) {
        clear_by(h - above_ground, 1.0f, 0.0f);
        break;
      }
      clear_by(h - above_ground, f, 0.0f);
      continue;
    }
    const float gx = ax + dx * f, gy = ay + dy * f;
    const float vx = gx - 0.5f, vy = gy - 0.5f;
    float ground = 0.0f;
    if (on_map || (vx >= 0.0f && vy >= 0.0f && vx < side && vy < side)) {
      const int32_t si = static_cast<int32_t>(vx), sj = static_cast<int32_t>(vy);
      if ((si & 63) != 63 && (sj & 63) != 63) {
        // The sampler's common case, written out: four points of one cluster.
        const size_t at = static_cast<size_t>((si >> 6) * 256 + (sj >> 6));
        if (at != cluster_at) {
          cluster_at = at;
          const GridCluster* c = clusters_[at].get();
          cluster_heights = c != nullptr && !c->heights.empty() ? c->heights.data() : nullptr;
          cluster_ceiling = cluster_heights != nullptr && walk != nullptr ? static_cast<float>(c->highest_height()) + 1.0f
                                                                           : std::numeric_limits<float>::infinity();
          if constexpr (kReach) slope_here = slope_around(at);
        }
        if (cluster_heights != nullptr) {
          if (h > cluster_ceiling) {
            // Rising, the samples up to where the segment leaves the cluster are higher still.
            if (dh >= 0.0f) {
              i = std::max(i, FirstSampleLeaving(ax, ay, dx, dy, count, si & ~63, sj & ~63) - 1);
              clear_by(h - cluster_ceiling, 1.0f, slope_here);
            } else {
              clear_by(h - cluster_ceiling, f, slope_here);
            }
            continue;
          }
          const uint8_t* p = &cluster_heights[static_cast<size_t>((si & 63) * 64 + (sj & 63))];
          // Above the highest of its four points (by the margin of the cluster's test) the sample
          // is clear without its mean.
          const float highest = static_cast<float>(std::max(std::max(p[0], p[64]), std::max(p[1], p[65]))) + 1.0f;
          if (h > highest) {
            clear_by(h - highest, f, slope_here);
            continue;
          }
          ground = Bilinear(p[0], p[64], p[1], p[65], vx - static_cast<float>(si), vy - static_cast<float>(sj));
        }
      } else if (si + 1 < kGridPointsPerSide && sj + 1 < kGridPointsPerSide) {
        // Across a cluster edge, as the sampler reads it: each point from its own cluster, 0
        // where that has no heights.
        if constexpr (kReach) {
          slope_here = slope_around(static_cast<size_t>((si >> 6) * 256 + (sj >> 6)));
          cluster_at = SIZE_MAX;
        }
        auto height = [this](int32_t a, int32_t b) -> float {
          const GridCluster* c = clusters_[static_cast<size_t>((a >> 6) * 256 + (b >> 6))].get();
          return c == nullptr || c->heights.empty() ? 0.0f : c->heights[static_cast<size_t>((a & 63) * 64 + (b & 63))];
        };
        ground = Bilinear(height(si, sj), height(si + 1, sj), height(si, sj + 1), height(si + 1, sj + 1),
                          vx - static_cast<float>(si), vy - static_cast<float>(sj));
      } else {
        const GridSample g = SampleAt(*this, gx, gy);
        ground = Bilinear(g.h[0], g.h[1], g.h[2], g.h[3], g.fx, g.fy);
        if constexpr (kReach) {
          slope_here = 255.0f;
          cluster_at = SIZE_MAX;
        }
      }
    } else {
      const GridSample g = SampleAt(*this, gx, gy);
      ground = Bilinear(g.h[0], g.h[1], g.h[2], g.h[3], g.fx, g.fy);
      if constexpr (kReach) {
        slope_here = 255.0f;
        cluster_at = SIZE_MAX;
      }
    }
    if (ground >= h) {
      if constexpr (kReach) {
        per_rise = per_move = 0.0f;
        clear_by(ground - h, f, slope_here);
      }
      return answer(true);
    }
    clear_by(h - ground, f, slope_here);
  }
  return answer(false);
}

template bool Grid::segment_blocked<false>(const Vector3&, const Vector3&, float*, float*, float*) const;
template bool Grid::segment_blocked<true>(const Vector3&, const Vector3&, float*, float*, float*) const;


int Grid::cluster_slope(size_t k) const {
  const GridCluster* c = clusters_[k].get();
  if (c == nullptr || c->heights.empty()) return 0;
  if (c->steepest_serial_ == height_bytes_serial_ && c->steepest_ >= 0) return c->steepest_;
  auto at = [this](int64_t x, int64_t y) -> int {
    if (x < 0 || y < 0 || x >= kGridPointsPerSide || y >= kGridPointsPerSide) return 0;
    const GridCluster* n = clusters_[static_cast<size_t>((x >> 6) * 256 + (y >> 6))].get();
    return n == nullptr || n->heights.empty() ? 0 : n->heights[static_cast<size_t>((x & 63) * 64 + (y & 63))];
  };
  int steepest = 0;
  const uint8_t* h = c->heights.data();
  for (int x = 0; x < 64; ++x) {
    for (int y = 0; y < 64; ++y) {
      const int v = h[x * 64 + y];
      if (x < 63) steepest = std::max(steepest, std::abs(v - h[(x + 1) * 64 + y]));
      if (y < 63) steepest = std::max(steepest, std::abs(v - h[x * 64 + y + 1]));
    }
  }
  // Across its four edges.
  const int64_t gx = static_cast<int64_t>(k / 256) * 64, gy = static_cast<int64_t>(k % 256) * 64;
  for (int i = 0; i < 64; ++i) {
    steepest = std::max(steepest, std::abs(h[i * 64] - at(gx + i, gy - 1)));
    steepest = std::max(steepest, std::abs(h[i * 64 + 63] - at(gx + i, gy + 64)));
    steepest = std::max(steepest, std::abs(h[i] - at(gx - 1, gy + i)));
    steepest = std::max(steepest, std::abs(h[63 * 64 + i] - at(gx + 64, gy + i)));
  }
  if (c->steepest_serial_ != height_bytes_serial_) c->steepest_around_ = -1;
  c->steepest_ = static_cast<int16_t>(steepest);
  c->steepest_serial_ = height_bytes_serial_;
  return steepest;
}

float Grid::slope_around(size_t k) const {
  const GridCluster* c = clusters_[k].get();
  if (c != nullptr && c->steepest_serial_ == height_bytes_serial_ && c->steepest_around_ >= 0) return c->steepest_around_;
  const int cx = static_cast<int>(k / 256), cy = static_cast<int>(k % 256);
  int steepest = 0;
  for (int x = std::max(cx - 1, 0); x <= std::min(cx + 1, 255); ++x) {
    for (int y = std::max(cy - 1, 0); y <= std::min(cy + 1, 255); ++y) {
      steepest = std::max(steepest, cluster_slope(static_cast<size_t>(x * 256 + y)));
    }
  }
  if (c != nullptr) {
    if (c->steepest_serial_ != height_bytes_serial_) c->steepest_ = -1;
    c->steepest_around_ = static_cast<int16_t>(steepest);
    c->steepest_serial_ = height_bytes_serial_;
  }
  return static_cast<float>(steepest);
}

float Grid::get_surface_height_at_grid(float gx, float gy) const {
  const GridSample s = SampleAt(*this, gx, gy);
  const float ground = Bilinear(s.h[0], s.h[1], s.h[2], s.h[3], s.fx, s.fy);
  const GridTile* tile =
      s.i >= 0 && s.j >= 0 ? get_tile(static_cast<uint32_t>(s.i), static_cast<uint32_t>(s.j)) : nullptr;
  return std::max(ground, tile ? static_cast<float>(tile->water_level) : kOpenSeaHeight);
}

float Grid::get_height_at_grid(float gx, float gy, float h) const {
  const GridSample s = SampleAt(*this, gx, gy);
  if (h > s.h[0] && h > s.h[1] && h > s.h[2] && h > s.h[3]) {
    return Bilinear(s.h[0], s.h[1], s.h[2], s.h[3], s.fx, s.fy);
  }
  float x = 0.0f, z = 0.0f;
  grid_to_world_f(gx, gy, x, z);
  return ground_height(x, z);
}

Vector3 Grid::get_terrain_normal(int32_t x, int32_t z) const {
  const float h = get_corner_height(x, z);
  const Vector3 v(0.2f * (get_corner_height(x - 6, z) - h), 1.0f, 0.2f * (get_corner_height(x, z - 6) - h));
  Vector3 n;
  return Vector3::Normalize(n, v);
}

float Grid::get_height_with_objects(float x, float z) const {
  float g = ground_height(x, z);
  const GridTile* tile = TileHolding(*this, x, z);
  if (tile == nullptr) return 80.0f;
  const float water = static_cast<float>(tile->water_level) + 40.0f;
  if (water > g && tile->water_kind() != 3) g = water;
  if (Missions().CameraFxRunning()) return g;
  float m = 0.0f;
  for (const Entity* e : tile->entities) {
    if (e->UnitTypeOf() == kAirUnit || e->TypeCode() == kTypeExplosion || e->IsBeingDestroyed()) continue;
    const UnitProjection* footprint = e->unitTemplate ? e->unitTemplate->footprint.get() : nullptr;
    if (footprint == nullptr) continue;
    const float dx = (x - static_cast<float>(e->state->position[0])) * 0.75f;
    const float dz = (z - static_cast<float>(e->state->position[2])) * 0.75f;
    const int32_t s = footprint->get_size();
    if (!(std::fabs(dx) < static_cast<float>(s + 2) || std::fabs(dz) < static_cast<float>(s + 2))) continue;
    const float fdx = std::floor(dx), fdz = std::floor(dz);
    const int32_t px = TruncToInt(fdx) + s / 2, pz = s / 2 - TruncToInt(fdz);
    const int32_t facing = (8 - (e->state->facing & 7)) & 7;
    auto covered = [&](int a, int b) { return footprint->test(facing, px + a, pz + b) != 0 ? 1.0f : 0.0f; };
    const float value =
        Bilinear(covered(0, 0), covered(1, 0), covered(0, 1), covered(1, 1), dx - fdx, dz - fdz) * 0.25f;
    if (value > 0.1f) m = std::max(m, 4.0f);
  }
  return g + m;
}

}  // namespace kvz
