// The visible set of a frame: the tiles inside the view that are not hidden behind the ground,
// the water and sea tiles among them, and the entities the local player sees there, found by a
// walk over clusters, quadrants, blocks of 2 x 2 tiles and tiles with their height bounds.
#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <vector>

#include "base/float_int.h"
#include "entities/entity.h"
#include "entities/entity_state.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "game/shared_constants.h"
#include "render/renderer.h"
#include "ui/ui_services.h"
#include "world/grid.h"
#include "world/grid_occlusion.h"

namespace kvz {
namespace {

// A generated sea cluster has no heights; it stands for the sea surface and the waves on it.
constexpr float kSeaClusterTop = 41.0f;
// Tiles and blocks are tested with their height bounds widened by this much.
constexpr float kBoxMargin = 4.0f;
// Models up to this size are never hidden behind the ground.
constexpr int32_t kOcclusionRadius = 40;
// A kept sight test serves eyes less than this many grid points (|dx| + |dy|) from its own.
constexpr float kSightMoveMost = 60.0f;

// The grid position of corner k (0..3: x0 z0, x1 z0, x0 z1, x1 z1) of the tile at grid point
// (gx, gy), as the tile's sight tests take it: the corner's world position (grid_to_world, plus 64)
// back through world_to_grid_f. Both scale by powers of two and shift by whole numbers under 2^24,
// so every step is exact and the corner's grid position is its grid point, gx or gx + 8 by gy or
// gy + 8.
static_assert(kWorldExtent == 8.0f * kGridPointsPerSide && kWorldExtent < 16777216.0f,
              "a grid point is 8 world units, and world positions of grid points are exact floats");
void TileCornerAt(uint32_t gx, uint32_t gy, uint32_t k, float& ax, float& ay) {
  ax = static_cast<float>(gx + ((k & 1u) != 0 ? 8u : 0u));
  ay = static_cast<float>(gy + ((k & 2u) != 0 ? 8u : 0u));
}

// Whether the local player sees everything inside the view (the interface's cheat key).
bool VisibilityCheat() { return Ui().VisibilityCheat(); }

}  // namespace

// ---------------------------------------------------------------- the visible-entity list

void Grid::push_visible_entity(Entity* entity) {
  entity->prevVisible = nullptr;
  entity->nextVisible = visible_entities_;
  if (visible_entities_) visible_entities_->prevVisible = entity;
  visible_entities_ = entity;
  entity->state->flags |= kStateMarkerDrawn;
}

void Grid::forget_visible_entity(Entity* entity) {
  if (entity == nullptr) return;
  if (visible_entities_ == entity || entity->prevVisible != nullptr) {
    if (entity->prevVisible) entity->prevVisible->nextVisible = entity->nextVisible;
    if (entity->nextVisible) entity->nextVisible->prevVisible = entity->prevVisible;
    if (visible_entities_ == entity) visible_entities_ = entity->nextVisible;
  }
  entity->prevVisible = entity->nextVisible = nullptr;
  if (entity->state) entity->state->flags &= ~static_cast<uint32_t>(kStateMarkerDrawn);
}

// The previous frame's entities leave the list with their on-screen flag cleared. Entities that
// left the grid since then were taken off the list as they left, so every one here still exists.
void Grid::clear_visible_entities() {
  Entity* e = visible_entities_;
  while (e) {
    Entity* next = e->nextVisible;
    e->prevVisible = e->nextVisible = nullptr;
    e->state->flags &= ~static_cast<uint32_t>(kStateMarkerDrawn | kStateVisibleSetMark);
    e = next;
  }
  visible_entities_ = nullptr;
}

// ---------------------------------------------------------------- collecting

int Grid::collect_visible() {
  FrameState& frame = GetFrameState();
  ViewFrustum frustum;
  crGetViewFrustum(frustum);
  std::copy(std::begin(frustum.planes), std::end(frustum.planes), std::begin(view_planes_));
  view_eye_ = Vector3(frame.CameraX(), frame.CameraY(), frame.CameraZ());

  // 1-2. The relight clock, the camera's grid cell and height, and the radius of sight in clusters.
  const float clock = frame.RealTime() * 256.0f;
  relight_clock = clock > 0.0f ? static_cast<uint32_t>(std::min(clock, 4294967040.0f)) : 0u;
  world_to_grid(view_eye_.x, view_eye_.z, camera_gx, camera_gy);
  world_to_grid_f(view_eye_.x, view_eye_.z, eye_gx_, eye_gy_);
  camera_height = TruncToInt(view_eye_.y);
  const int32_t view = static_cast<int32_t>(get_view_distance());
  const uint32_t r = static_cast<uint32_t>(((view + 7) >> 3) + 32);
  visible_radius_sq = r * r;
  const int n = (view + 511) >> 9;
  const int cx = static_cast<int>(camera_gx >> 6), cy = static_cast<int>(camera_gy >> 6);

  {
    // The ground stays as it is until the entities are tested.
    const OcclusionWalk walk(*this, cx, cy, n);

    // 3-4. A still view over unchanged terrain finds what the last walk found.
    if (tile_walk_current()) {
      restore_tile_walk();
    } else {
      const uint32_t serial = terrain_serial_;
      walk_visible_tiles(cx, cy, n);
      // A walk that brought tile heights up to date changed what it read: the next frame walks
      // again.
      if (terrain_serial_ == serial && sight_reuse_) keep_tile_walk();
    }

    // 5-6. The entities of the visible tiles in list and array order, gathered first: their
    // records lie all over memory, and from the gathered list the first clearing pass asks for
    // each record and its state several entities ahead instead of waiting on each in turn (the
    // test pass then finds them in the cache). Nothing adds or removes an entity of a tile
    // meanwhile.
    static std::vector<Entity*> standing;
    standing.clear();
    for (GridTile* t = visible_tiles; t; t = t->next_visible) {
      standing.insert(standing.end(), t->entities.begin(), t->entities.end());
    }
    constexpr size_t kRecordAhead = 8, kStateAhead = 4;
    const size_t count = standing.size();
    for (size_t i = 0; i < count; ++i) {
      if (i + kRecordAhead < count) {
        const Entity* ahead = standing[i + kRecordAhead];
        __builtin_prefetch(&ahead->state);
        __builtin_prefetch(&ahead->unitTemplate);
      }
      if (i + kStateAhead < count) {
        const EntityState* ahead = standing[i + kStateAhead]->state.get();
        __builtin_prefetch(&ahead->flags);
        __builtin_prefetch(&ahead->seenMask);
        __builtin_prefetch(&ahead->floatPosition);
      }
      standing[i]->state->flags &= ~static_cast<uint32_t>(kStateVisibleSetMark);
    }
    clear_visible_entities();
    const EntityViewTest test = entity_view_test();
    for (Entity* e : standing) {
      uint32_t& flags = e->state->flags;
      if (flags & kStateVisibleSetMark) continue;
      flags |= kStateVisibleSetMark;
      if (test_entity_visible(e, test)) push_visible_entity(e);
    }
  }

  // 7. Every visible tile brings its render data up to date.
  for (GridTile* t = visible_tiles; t; t = t->next_visible) t->update_render_data();
  return 0;
}

bool Grid::tile_walk_current() const {
  const TileWalk& w = tile_walk_;
  return sight_reuse_ && w.valid && w.terrain_serial == terrain_serial_ && w.view == view_distance_ &&
         std::memcmp(w.planes, view_planes_, sizeof w.planes) == 0 && std::memcmp(&w.eye, &view_eye_, sizeof w.eye) == 0;
}

void Grid::walk_visible_tiles(int cx, int cy, int n) {
  ++tile_walks_;
  prepare_square_walk();
  visible_tiles = nullptr;
  water_tiles.clear();
  sea_tiles.clear();
  for (int dy = -n; dy <= n; ++dy) {
    for (int dx = -n; dx <= n; ++dx) {
      GridCluster* c = clusters_[static_cast<size_t>(((cx + dx) & 255) * 256 + ((cy + dy) & 255))].get();
      if (c) collect_visible_square(*c, 0, 0, 3, SquareTests{});
    }
  }
}

void Grid::keep_tile_walk() {
  TileWalk& w = tile_walk_;
  const bool again = w.keyed && w.view == view_distance_ && w.terrain_serial == terrain_serial_ &&
                     std::memcmp(w.planes, view_planes_, sizeof w.planes) == 0 &&
                     std::memcmp(&w.eye, &view_eye_, sizeof w.eye) == 0;
  w.keyed = true;
  w.valid = again;
  if (!again) {
    std::memcpy(w.planes, view_planes_, sizeof w.planes);
    std::memcpy(&w.eye, &view_eye_, sizeof w.eye);
    w.view = view_distance_;
    w.terrain_serial = terrain_serial_;
    return;
  }
  w.tiles.clear();
  w.words.clear();
  for (GridTile* t = visible_tiles; t; t = t->next_visible) {
    w.tiles.push_back(t);
    w.words.push_back(t->visible_word);
  }
  w.water.assign(water_tiles.begin(), water_tiles.end());
  w.sea.assign(sea_tiles.begin(), sea_tiles.end());
}

void Grid::restore_tile_walk() {
  const TileWalk& w = tile_walk_;
  GridTile* next = nullptr;
  for (size_t i = w.tiles.size(); i-- > 0;) {
    GridTile* t = w.tiles[i];
    t->visible_word = w.words[i];
    t->next_visible = next;
    next = t;
  }
  visible_tiles = next;
  water_tiles.assign(w.water.begin(), w.water.end());
  sea_tiles.assign(w.sea.begin(), w.sea.end());
}

int Grid::collect_visible_cluster(GridCluster& cluster) { return collect_visible_tiles(cluster, 0, 0, 3); }

int Grid::collect_visible_tiles(GridCluster& c, int a, int b, int level) {
  // Asked outside a walk, the margins are those of the planes as they are now.
  prepare_square_walk();
  return collect_visible_square(c, a, b, level, SquareTests{});
}

void Grid::prepare_square_walk() {
  set_plane_margins();
  walk_memos_ = nullptr;
  if (sight_reuse_ && view_distance_ > 0) {
    if (sight_memo_.empty()) sight_memo_.resize(size_t{1} << 16);
    walk_memos_ = sight_memo_.data();
  }
}

void Grid::set_plane_margins() {
  // The plane's distance of a corner, a x + b y + c z + d, rounds by less than 4.8e-7 times
  // |a x| + |b y| + |c z| + |d| (four roundings of the terms' sum), for corners of the world (x
  // and z within 2^17 of 0, y within 512): a square whose nearest corner lies this far in front
  // has every point of its column, computed, in front (see collect_visible_square).
  for (int p = 2; p < 6; ++p) {
    const Plane& q = view_planes_[p];
    const float margin =
        1e-6f * (std::fabs(q.a) * 131072.0f + std::fabs(q.b) * 512.0f + std::fabs(q.c) * 131072.0f + std::fabs(q.d));
    plane_margins_[p - 2] = sight_reuse_ && std::isfinite(margin) ? margin : std::numeric_limits<float>::infinity();
  }
}

// A moving eye changes the sight lines of every tile, but mostly not their answers: a test that an
// earlier walk made from a nearby eye over the same height bytes stands while the eye's move stays
// inside the reach and slack that test found (see is_segment_blocked), so the walk takes it instead
// of sampling the ground again. The walk's order and every other test are as before, so the list
// is the one a walk testing every tile anew finds.
[[gnu::always_inline]] inline bool Grid::tile_corner_seen(GridTile* tile, uint32_t gx, uint32_t gy, float top) {
  const uint32_t column = gx >> 3, row = gy >> 3;
  const uint32_t key = column << 16 | row;
  SightMemo* memo = nullptr;
  if (walk_memos_ != nullptr) {
    memo = &walk_memos_[static_cast<size_t>((column & 255) << 8 | (row & 255))];
    if (memo->key == key && memo->serial == height_bytes_serial_ && memo->top == top) {
      const float moved = std::fabs(eye_gx_ - memo->gx) + std::fabs(eye_gy_ - memo->gy);
      // Within the slack of the eye the counts were last found for, every line keeps its count of
      // samples; past it, the counts are taken again (they change only where a line's length
      // crosses a multiple of 8).
      if (moved < kSightMoveMost && std::fabs(view_eye_.y - memo->height) * memo->per_rise + moved * memo->per_move < 1.0f) {
        const float counted = std::fabs(eye_gx_ - memo->count_gx) + std::fabs(eye_gy_ - memo->count_gy);
        const bool recount = counted >= memo->slack;
        if (!recount || sight_samples_kept(*memo, gx, gy)) {
          ++sight_tests_reused_;
          if (recount) {
            ++sight_tests_recounted_;
          } else if (memo->count_gx != memo->gx || memo->count_gy != memo->gy) {
            ++sight_counts_kept_;
          }
          if (memo->corner < 4 && tile != nullptr) tile->seen_corner = memo->corner;
          return memo->corner < 4;
        }
      }
    }
  }
  // Most tiles of a moving view take their test above, inside the walk; the sampling is apart.
  return test_tile_corners(tile, gx, gy, top, memo);
}

// A square entirely in front of a side plane has every square inside it in front as well, so its
// children leave that plane's test out. Exactly so: the full test of a child asks about the
// child's corner farthest along the normal, at the child's top (the normal's y part b >= 0) or
// bottom (b < 0); that corner lies over the parent's square, and while the child's top is not
// below the parent's bottom and its bottom not above the parent's top, its distance is at least
// that of the parent's nearest corner (the parent's bottom for b >= 0, its top for b < 0). The
// parent's nearest corner computed at least the plane's margin in front, the child's corner
// computes in front whatever the roundings of the two (set_plane_margins). The bounds of a
// child mostly lie within its parent's; a child whose do not (a tile whose top rose with an
// entity since the block's bounds were taken) is tested against every plane again.
int Grid::collect_visible_square(GridCluster& c, int a, int b, int level, SquareTests tests) {
  if (level == 0) return collect_visible_tile(c, a, b, tests);
  const int h = 4 << level;

  // 1. The height bounds of the square.
  float low = 0.0f, high = kSeaClusterTop;
  if (c.has_tiles()) {
    const uint8_t* bounds = level == 3 ? c.bounds
                            : level == 2 ? c.quadrant_bounds[(a >> 5) * 2 + (b >> 5)]
                                         : c.block_bounds[(a >> 4) * 4 + (b >> 4)];
    low = bounds[0];
    high = bounds[1];
  }
  const float bottom = low - kBoxMargin, top = high + kBoxMargin;

  // 2-3. A block whose box lies behind a side plane of the view is not seen.
  float x = 0.0f, z = 0.0f;
  grid_to_world(c.x0 + static_cast<uint32_t>(a + h), c.y0 + static_cast<uint32_t>(b + h), x, z);
  const float half = 8.0f * static_cast<float>(h);
  if (top < tests.low || bottom > tests.high) tests = SquareTests{};
  for (int p = 2; p < 6; ++p) {
    if ((tests.planes & (1u << p)) != 0 && !BoxInFrontOfPlane(view_planes_[p], x, z, half, bottom, top)) return 0;
  }
  for (int p = 2; p < 6; ++p) {
    if ((tests.planes & (1u << p)) == 0) continue;
    const Plane& q = view_planes_[p];
    const Vector3 nearest(q.a >= 0.0f ? x - half : x + half, q.b >= 0.0f ? bottom : top, q.c >= 0.0f ? z - half : z + half);
    if (q.Distance(nearest) >= plane_margins_[p - 2]) {
      ++plane_tests_left_out_;
      tests.planes &= ~(1u << p);
      tests.low = std::max(tests.low, bottom);
      tests.high = std::min(tests.high, top);
    }
  }

  // 4. A block above the lowest level is tested as its four quarters.
  if (level == 2 && c.has_tiles()) {
    // The 4 x 4 tiles of the quadrant are asked for from memory before the blocks are tested:
    // the frame's drawing since the last walk has pushed them out of the caches.
    for (int row = 0; row < 4; ++row) {
      for (int column = 0; column < 4; ++column) {
        const GridTile* t = c.tile((a >> 3) + column, (b >> 3) + row);
        __builtin_prefetch(&t->min_height);
        __builtin_prefetch(&t->flags);
      }
    }
  }
  if (level == 1) {
    // A block's four tiles in the quarters' order, the tile's step inside this one.
    int found = 0;
    for (int k = 0; k < 4; ++k) found += collect_visible_tile(c, a + (k & 1) * h, b + (k >> 1) * h, tests);
    return found;
  }
  // The four quarters in this order: the list and the water words follow it.
  int found = collect_visible_square(c, a, b, level - 1, tests);
  found += collect_visible_square(c, a + h, b, level - 1, tests);
  found += collect_visible_square(c, a, b + h, level - 1, tests);
  return found + collect_visible_square(c, a + h, b + h, level - 1, tests);
}

[[gnu::always_inline]] inline int Grid::collect_visible_tile(GridCluster& c, int a, int b, const SquareTests& tests) {
  // 1. The height bounds of the tile.
  float low = 0.0f, high = kSeaClusterTop;
  GridTile* tile = nullptr;
  if (c.has_tiles()) {
    tile = c.tile(a >> 3, b >> 3);
    if (tile->flags & kTileHeights) tile->update_heights();
    low = tile->min_height;
    high = tile->top_height;
  }
  const float bottom = low - kBoxMargin, top = high + kBoxMargin;

  // 2-3. The planes the block left out hold for the tile while its bounds meet the block's.
  const uint32_t gx = c.x0 + static_cast<uint32_t>(a), gy = c.y0 + static_cast<uint32_t>(b);
  const uint32_t planes = top < tests.low || bottom > tests.high ? SquareTests{}.planes : tests.planes;
  if (planes != 0) {
    float x = 0.0f, z = 0.0f;
    grid_to_world(gx + 4u, gy + 4u, x, z);
    for (int p = 2; p < 6; ++p) {
      if ((planes & (1u << p)) != 0 && !BoxInFrontOfPlane(view_planes_[p], x, z, 32.0f, bottom, top)) return 0;
    }
  }

  // 5.1 Distance.
  const int64_t dx = int64_t{gx} - camera_gx + 4, dy = int64_t{gy} - camera_gy + 4;
  const int64_t dh = (int64_t{TruncToInt(bottom)} - camera_height) >> 3;
  const int64_t q = dx * dx + dy * dy + dh * dh;
  if (q > int64_t{visible_radius_sq}) return 0;

  // 5.2 Hidden when the eye sees none of the four top corners.
  if (!tile_corner_seen(tile, gx, gy, top)) return 0;

  // 5.3-5.4 Water. The lists grow with the view: at long view distances the sea around the
  // isles takes far more tiles than any fixed room would hold.
  const uint32_t column = gx >> 3, row = gy >> 3;
  if (tile == nullptr) {
    sea_tiles.push_back(MakeWaterTileWord(column, row, 0, kSeaWaterLevel));
    return 1;
  }
  if (tile->water_level != 0) {
    if ((tile->flags & kTileWaterKindMask) == 0) {
      sea_tiles.push_back(MakeWaterTileWord(column, row, 0, kSeaWaterLevel));
      if (tile->flags & kTileAllZero) return 1;
    } else {
      water_tiles.push_back(MakeWaterTileWord(column, row, (tile->flags >> kTileWaterKindShift) & 3u, tile->water_level));
    }
  }

  // 5.5 Seen: the tile joins the visible list with its distance.
  tile->visible_word = static_cast<int32_t>(std::min<int64_t>(q, INT32_MAX));
  tile->next_visible = visible_tiles;
  visible_tiles = tile;
  return 1;
}

// The sample count of the sight line from corner k of the tile at (gx, gy) to this frame's eye, as
// a memo keeps it (0: too many to keep).
inline uint16_t Grid::tile_corner_samples(uint32_t gx, uint32_t gy, uint32_t k, float& room) const {
  float ax = 0.0f, ay = 0.0f, length = 0.0f;
  TileCornerAt(gx, gy, k, ax, ay);
  const int32_t count = sight_samples(eye_gx_ - ax, eye_gy_ - ay, length);
  room = count > 0 ? sight_samples_room(count, length) : -1.0f;
  return count <= UINT16_MAX ? static_cast<uint16_t>(count) : uint16_t{0};
}

bool Grid::sight_samples_kept(SightMemo& memo, uint32_t gx, uint32_t gy) const {
  const uint32_t first = memo.corner < 4 ? memo.corner : 0u, last = memo.corner < 4 ? memo.corner : 3u;
  float slack = kSightMoveMost;
  for (uint32_t k = first; k <= last; ++k) {
    float room = 0.0f;
    if (memo.samples[k] == 0 || tile_corner_samples(gx, gy, k, room) != memo.samples[k]) return false;
    slack = std::min(slack, room);
  }
  // The counts are this eye's too: the next frames measure their move from here.
  memo.count_gx = eye_gx_;
  memo.count_gy = eye_gy_;
  memo.slack = slack;
  return true;
}

bool Grid::test_tile_corners(GridTile* tile, uint32_t gx, uint32_t gy, float top, SightMemo* memo) {
  const uint32_t key = (gx >> 3) << 16 | (gy >> 3);
  float wx = 0.0f, wz = 0.0f;
  grid_to_world(gx, gy, wx, wz);
  const Vector3 corners[4] = {{wx, top, wz}, {wx + 64.0f, top, wz}, {wx, top, wz + 64.0f},
                              {wx + 64.0f, top, wz + 64.0f}};
  // Seen when any corner is: the order of the tests changes only how many are made.
  const uint32_t first = tile != nullptr ? tile->seen_corner & 3u : 0u;
  uint32_t seen = 4;
  float per_rise = 0.0f, per_move = 0.0f, slack = std::numeric_limits<float>::infinity();
  uint16_t samples[4] = {};
  for (uint32_t k = 0; k < 4; ++k) {
    const uint32_t corner = (first + k) & 3u;
    float r = 0.0f, m = 0.0f, d = -1.0f;
    const bool blocked = memo != nullptr ? is_segment_blocked(corners[corner], view_eye_, r, m, d)
                                         : is_segment_blocked(corners[corner], view_eye_);
    if (memo != nullptr) {
      float room = 0.0f;
      samples[corner] = tile_corner_samples(gx, gy, corner, room);
    }
    if (!blocked) {
      if (tile != nullptr) tile->seen_corner = static_cast<uint8_t>(corner);
      seen = corner;
      // The answer rests on this corner alone.
      per_rise = r;
      per_move = m;
      slack = d;
      break;
    }
    // Hidden rests on all four.
    per_rise = std::max(per_rise, r);
    per_move = std::max(per_move, m);
    slack = std::min(slack, d);
  }
  if (memo != nullptr) {
    // A longer move may take a sample past the clusters whose slope was taken, or a segment out
    // of the walk area whose ceiling skipped samples.
    *memo = SightMemo{key, height_bytes_serial_, top, eye_gx_, eye_gy_, view_eye_.y, per_rise, per_move,
                      std::min(slack, kSightMoveMost), eye_gx_, eye_gy_, static_cast<uint8_t>(seen), {}};
    std::copy(std::begin(samples), std::end(samples), std::begin(memo->samples));
  }
  return seen < 4;
}

Grid::EntityViewTest Grid::entity_view_test() const {
  EntityViewTest test;
  const PlayerRecord* local = GetGameState().LocalPlayer();
  test.team = local ? static_cast<uint32_t>(local->teamMask) : 0u;
  for (size_t i = 0; i < std::size(view_planes_); ++i) {
    const Plane& plane = view_planes_[i];
    // As Plane::ScaledDistance takes it.
    const float n2 = plane.a * plane.a + plane.b * plane.b + plane.c * plane.c;
    test.norm2[i] = n2 > 1e-35f ? n2 : 0.0f;
  }
  return test;
}

int Grid::test_entity_visible(Entity* entity) { return test_entity_visible(entity, entity_view_test()); }

int Grid::test_entity_visible(Entity* entity, const EntityViewTest& view) {
  EntityState& s = *entity->state;
  const int seen = s.VisibleToTeam(view.team) ? 1 : 0;

  const Vector3 centre(s.floatPosition[0], s.floatPosition[1], s.floatPosition[2]);
  const UnitProjection* footprint = entity->unitTemplate ? entity->unitTemplate->footprint.get() : nullptr;
  const int32_t radius = footprint ? footprint->extent : 0;
  bool inside = true;
  for (size_t i = 0; i < std::size(view_planes_); ++i) {
    // Plane::ScaledDistance with the plane's squared normal length taken once a frame: the same
    // operations in the same order, so the same result.
    const float n2 = view.norm2[i];
    const float scaled = n2 != 0.0f ? view_planes_[i].Distance(centre) / n2 : 0.0f;
    if (-scaled > static_cast<float>(radius)) {
      inside = false;
      break;
    }
  }
  if (inside && radius > kOcclusionRadius) {
    const Vector3 raised(centre.x, centre.y + 2.0f * static_cast<float>(footprint->height), centre.z);
    if (is_segment_blocked(raised, view_eye_)) inside = false;
  }
  constexpr uint32_t kDrawClass = kStateSeenThisFrame | kStateVisibleTestClear;
  if (!inside) {
    s.flags &= ~kDrawClass;
    return 0;
  }
  if (view.cheat < 0) view.cheat = VisibilityCheat() ? 1 : 0;
  if (view.cheat != 0) {
    s.flags = (s.flags & ~kDrawClass) | kStateSeenThisFrame;
    return 1;
  }
  s.flags &= ~kDrawClass;
  if (seen) s.flags |= kStateSeenThisFrame;
  return seen;
}

}  // namespace kvz
