// Straight segments against the terrain, the tiles along a segment, rays against animated
// models, and the entity a ray meets first.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/float_int.h"
#include "base/log_manager.h"
#include "entities/entity.h"
#include "entities/entity_state.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "render/const_anim.h"
#include "render/const_mesh.h"
#include "render/renderer.h"
#include "entities/unit_projection.h"
#include "world/grid.h"

namespace kvz {
namespace {

constexpr int kPickTiles = 128;
constexpr int kWalkBudget = 16;
constexpr float kNoHit = 3.4028235e38f;

struct GridPoint3 {
  float x, y, h;
};

// The shared walk of the two stepping segment tests; `terrain` gives the height at a grid point
// for a reference height.
template <typename Terrain>
int StepSegment(const Vector3& s, const Vector3& e, Vector3* hit, float step, float* distance, Terrain&& terrain) {
  GridPoint3 a{}, b{};
  Grid::world_to_grid_f(s.x, s.z, a.x, a.y);
  Grid::world_to_grid_f(e.x, e.z, b.x, b.y);
  a.h = s.y;
  b.h = e.y;
  const float dx = b.x - a.x, dy = b.y - a.y, dh = b.h - a.h;
  if (dx * dx + dy * dy <= 1.0f) return terrain(a.x, a.y, a.h) >= a.h ? 1 : 0;
  if (!(step > 0.0f)) step = 1.0f;
  const float length = std::sqrt(dx * dx + dy * dy);
  const int32_t count = std::clamp(TruncToInt(length / step), 0, 1 << 20) + 1;
  const float ix = dx / static_cast<float>(count), iy = dy / static_cast<float>(count),
              ih = dh / static_cast<float>(count);
  GridPoint3 previous = a;
  for (int32_t i = 0; i < count; ++i) {
    GridPoint3 p{a.x + ix * static_cast<float>(i), a.y + iy * static_cast<float>(i), a.h + ih * static_cast<float>(i)};
    if (terrain(p.x, p.y, p.h) < p.h) {
      previous = p;
      continue;
    }
    GridPoint3 mid = p;
    for (int k = 0; k < 6; ++k) {
      mid = {(previous.x + p.x) * 0.5f, (previous.y + p.y) * 0.5f, (previous.h + p.h) * 0.5f};
      if (terrain(mid.x, mid.y, mid.h) > mid.h) {
        p = mid;
      } else {
        previous = mid;
      }
    }
    if (hit) {
      hit->y = mid.h;
      Grid::grid_to_world_f(mid.x, mid.y, hit->x, hit->z);
    }
    if (distance) *distance = (length / static_cast<float>(count)) * static_cast<float>(i) * 8.0f;
    return 1;
  }
  return 0;
}

// The output of the tile walk: the array, its count and the last tile handed to it (written or
// dropped), so that a tile is neither written nor reported twice in a row.
struct TileSink {
  GridTile** tiles;
  int capacity;
  int count = 0;
  GridTile* last = nullptr;
};

void GrsWrite(GridTile* tile, TileSink& sink) {
  if (tile == nullptr || tile == sink.last) return;
  sink.last = tile;
  if (sink.count >= sink.capacity) {
    LogGeneral("grs_write: out of items\n");
    return;
  }
  sink.tiles[sink.count++] = tile;
}

GridTile* TileAt(const Grid& grid, float gx, float gy) {
  const int32_t x = TruncToInt(gx), y = TruncToInt(gy);
  if (x < 0 || y < 0) return nullptr;
  return grid.get_tile(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
}

// The tiles from (a, b) to (c, d) by halving, at most `budget` halvings deep; t0 and t1 are the
// tiles at the two ends (each point's tile is looked up once: a halving point is the end of the
// first half's walk and the start of the rest).
void Walk(const Grid& grid, float a, float b, float c, float d, int budget, TileSink& sink, GridTile* t0,
          GridTile* t1) {
  const int32_t cx = TruncToInt(c), cy = TruncToInt(d);
  for (int i = 0; i < budget; ++i) {
    const int32_t ax = TruncToInt(a), ay = TruncToInt(b);
    if (t0 != nullptr && t0 == t1) {
      GrsWrite(t0, sink);
      return;
    }
    if ((ax == cx && std::abs(int64_t{ay} - cy) == 1) || (ay == cy && std::abs(int64_t{ax} - cx) == 1)) {
      GrsWrite(t0, sink);
      GrsWrite(t1, sink);
      return;
    }
    const float mx = (a + c) * 0.5f, my = (b + d) * 0.5f;
    const int32_t px = TruncToInt(mx), py = TruncToInt(my);
    // A grid point's tile depends only on its tile's column and row (x / 8, y / 8): a halving
    // point in the tile of an end has that end's tile.
    GridTile* const tm = (px >> 3) == (ax >> 3) && (py >> 3) == (ay >> 3)   ? t0
                         : (px >> 3) == (cx >> 3) && (py >> 3) == (cy >> 3) ? t1
                                                                            : TileAt(grid, mx, my);
    if (px != ax || py != ay) {
      // A first half within one tile writes that tile (the walk of it would, at its first step).
      if (tm != nullptr && tm == t0) {
        if (budget - i - 1 > 0) GrsWrite(t0, sink);
      } else {
        Walk(grid, a, b, mx, my, budget - i - 1, sink, t0, tm);
      }
    }
    if (px == cx && py == cy) return;
    a = mx;
    b = my;
    t0 = tm;
  }
}

// The world matrix of a model placed at a point with a rotation, as the model drawing builds it.
Matrix4 PlacementMatrix(const Vector3& position, const Quaternion& rotation) {
  const int previous = crMatrixMode(kCrSlotWorld);
  crPushMatrix();
  crLoadIdentity();
  crTranslate(position);
  crRotate(rotation);
  crApplyBaseMatrix();
  const Matrix4 m = crGetMatrix();
  crPopMatrix();
  crMatrixMode(previous);
  return m;
}

float IntersectNode(const ConstAnim& model, const NodeMatrixOverrides* overrides, int frame, int node,
                    const Matrix4& parent, const Vector3& origin, const Vector3& direction, int* hitNode, float best,
                    int depth) {
  if (node < 0 || node >= model.node_count() || depth > 256) return best;
  const Matrix4* key = model.node_matrix(node, frame);
  if (key == nullptr) return best;
  Matrix4 world;
  Matrix4::Multiply(*key, parent, world);
  if (overrides) {
    if (const Matrix4* o = overrides->get(node)) Matrix4::Multiply(*o, world, world);
  }
  const ConstMesh* mesh = model.node_mesh(node);
  Matrix4 inverse;
  if (mesh != nullptr && Matrix4::InvertAffine(world, inverse) == 0) {
    Vector3 o, tip, d;
    Matrix4::TransformPoint(inverse, origin, o);
    Matrix4::TransformPoint(inverse, origin + direction, tip);
    d = tip - o;
    // Plain float arithmetic: the test runs for every triangle of every model under a pick.
    struct V {
      float x, y, z;
    };
    auto sub = [](const Vector3& a, const Vector3& b) { return V{a.x - b.x, a.y - b.y, a.z - b.z}; };
    auto cross = [](const V& a, const V& b) { return V{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; };
    auto dot = [](const V& a, const V& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    const V dv{d.x, d.y, d.z};
    // Every face lies within the sphere round the mesh: a ray that misses it, or reaches it only
    // behind the ray or beyond the best hit so far, meets none of them.
    const Vector3& centre = mesh->center();
    const float radius = mesh->radius() * 1.0001f + 0.001f;
    const V oc = sub(o, centre);
    const float dd = dot(dv, dv), b = dot(oc, dv), disc = b * b - dd * (dot(oc, oc) - radius * radius);
    const float root = disc >= 0.0f ? std::sqrt(disc) : 0.0f;
    const bool reached = dd > 0.0f && disc >= 0.0f && (-b + root) / dd > 0.0f && (-b - root) / dd < best;
    for (int f = 0; reached && f < mesh->face_count(); ++f) {
      const Vector3& A = mesh->face_vertex_position(f, 0);
      const Vector3& B = mesh->face_vertex_position(f, 1);
      const Vector3& C = mesh->face_vertex_position(f, 2);
      const V n = cross(sub(B, A), sub(C, A));
      const float nd = dot(n, dv);
      if (nd == 0.0f) continue;
      const float t = dot(n, sub(A, o)) / nd;
      if (!(t > 0.0f) || !(t < best)) continue;
      const Vector3 p(o.x + d.x * t, o.y + d.y * t, o.z + d.z * t);
      // Inside when P lies on the inner side of the edges (C, A), (A, B) and (B, C).
      if (dot(cross(sub(p, C), sub(A, C)), n) > 0.00001f) continue;
      if (dot(cross(sub(p, A), sub(B, A)), n) > 0.00001f) continue;
      if (dot(cross(sub(p, B), sub(C, B)), n) > 0.00001f) continue;
      best = t;
      if (hitNode) *hitNode = node;
    }
  }
  for (int j = 0; j < model.child_count(node); ++j) {
    best = IntersectNode(model, overrides, frame, model.child(node, j), world, origin, direction, hitNode, best,
                         depth + 1);
  }
  return best;
}

bool Excluded(const Entity* e, const Entity* const* excluded, int count) {
  for (int i = 0; i < count; ++i) {
    if (excluded[i] == e) return true;
  }
  return false;
}

// The centre and radius of the sphere an entity's model is first tested against (its
// footprint's extent round its position).
Vector3 SphereCentre(const Entity* e) {
  const EntityState& st = *e->state;
  return Vector3(st.floatPosition[0], st.floatPosition[1], st.floatPosition[2]);
}

float SphereRadius(const Entity* e) {
  const UnitProjection* footprint = e->unitTemplate ? e->unitTemplate->footprint.get() : nullptr;
  return static_cast<float>(footprint ? footprint->extent : 1);
}

// The ray parameter at which the entity's model meets the ray, or a value above 1e9, once its
// sphere is known to be met.
float TestModel(Entity* e, const Vector3& s, const Vector3& d, float best) {
  const EntityState& st = *e->state;
  const ConstAnim* model = st.model;
  if (model == nullptr || st.animationFrame >= model->frame_count() || st.animationFrame < 0) return kNoHit;
  const Quaternion q(st.rotation[0], st.rotation[1], st.rotation[2], st.rotation[3]);
  // Started from the best hit so far, the model test skips every mesh the ray reaches only
  // beyond it.
  const float hitT = IntersectNode(*model, st.nodeMatrixOverrides, st.animationFrame, model->root_node(),
                                   PlacementMatrix(SphereCentre(e), q), s, d, nullptr, best, 0);
  return hitT < best ? hitT : kNoHit;
}

// The ray parameter at which the entity's sphere and then its model meet the ray, or a value
// above 1e9.
float TestEntity(Entity* e, const Vector3& s, const Vector3& d, float best) {
  float t = 0.0f;
  if (!IntersectRaySphere(SphereCentre(e), SphereRadius(e), s, d, t)) return kNoHit;
  return TestModel(e, s, d, best);
}

}  // namespace

int Grid::intersect_segment(const Vector3& s, const Vector3& e, Vector3* hit, float step, float* distance) const {
  return StepSegment(s, e, hit, step, distance,
                     [this](float gx, float gy, float h) { return height_at_grid(gx, gy, h); });
}

int Grid::intersect_segment_water(const Vector3& s, const Vector3& e, Vector3* hit, float step,
                                  float* distance) const {
  return StepSegment(s, e, hit, step, distance,
                     [this](float gx, float gy, float) { return get_surface_height_at_grid(gx, gy); });
}

int Grid::collect_tiles_on_segment(const Vector3& s, const Vector3& e, GridTile** tiles, int capacity) const {
  float ax = 0, ay = 0, bx = 0, by = 0;
  world_to_grid_f(s.x, s.z, ax, ay);
  world_to_grid_f(e.x, e.z, bx, by);
  TileSink sink{tiles, capacity};
  Walk(*this, ax, ay, bx, by, kWalkBudget, sink, TileAt(*this, ax, ay), TileAt(*this, bx, by));
  return sink.count;
}

float Grid::intersect_model(const ConstAnim* model, const NodeMatrixOverrides* overrides, int frame, int node,
                            const Matrix4& placement, const Vector3& origin, const Vector3& direction,
                            int* hitNode) {
  if (model == nullptr) return kNoHit;
  return IntersectNode(*model, overrides, frame, node, placement, origin, direction, hitNode, kNoHit, 0);
}

// The entities of one tile that a segment test considers (alive, not held by a move order),
// each with the sphere its model is first tested against, bucketed by the square of 8 units
// their centre stands on, so that a test can look at those near a point first.
struct Grid::TileLineIndex {
  struct Item {
    Vector3 centre;
    float radius;
    Entity* entity;
  };
  static constexpr float kSquare = 8.0f;
  static constexpr int kMaxSide = 32;
  static constexpr size_t kFewItems = 4;
  std::vector<Item> items;       // by bucket
  std::vector<uint32_t> starts;  // first item of each bucket, and the end
  float x0 = 0.0f, z0 = 0.0f;
  int columns = 0, rows = 0;

  // The square of an offset from the index's corner, among `count`: clamped in floats, so that
  // no far, infinite or undefined coordinate is cast to an integer.
  static int Square(float offset, int count) {
    const float f = offset / kSquare;
    if (!(f >= 1.0f)) return 0;
    return f >= static_cast<float>(count - 1) ? count - 1 : static_cast<int>(f);
  }
  int Column(float x) const { return Square(x - x0, columns); }
  int Row(float z) const { return Square(z - z0, rows); }

  std::vector<Item> open;  // the build's scratch
  std::vector<uint32_t> next;

  // What a kept index of a crowded tile learns of the lines asked of it twice: the first
  // entities whose models meet the line, whichever are excluded. Units stacked on one spot all
  // look along the same lines (from one eye to each enemy, from each enemy to one spot), and
  // each such line would otherwise test every model of the crowd again for each observer and
  // target; with the entities standing still the models meet a line the same way every time,
  // so the answers are the same.
  static constexpr size_t kCrowd = 16;
  static constexpr int kKeptHits = 4;
  static constexpr size_t kMaxLines = 1u << 18;
  struct LineKey {
    uint32_t bits[7];
    bool operator==(const LineKey& o) const { return std::equal(std::begin(bits), std::end(bits), o.bits); }
  };
  struct LineKeyHash {
    size_t operator()(const LineKey& k) const {
      uint64_t h = 1469598103934665603ull;
      for (uint32_t b : k.bits) h = (h ^ b) * 1099511628211ull;
      return static_cast<size_t>(h);
    }
  };
  struct LineHits {
    int count = -1;  // -1: asked once, not yet learnt
    bool all = false;  // the hits are every entity whose model meets the line
    Entity* hits[kKeptHits] = {};
  };
  bool kept = false;  // a kept index, whose entities stand still
  std::unordered_map<LineKey, LineHits, LineKeyHash> lines;

  void Build(const GridTile& tile) {
    open.clear();
    float x1 = 0.0f, z1 = 0.0f;
    for (Entity* x : tile.entities) {
      if (x->state->destructionTime >= 0.0f || x->IsOrderBlocked()) continue;
      const Item item{SphereCentre(x), SphereRadius(x), x};
      if (open.empty()) {
        x0 = x1 = item.centre.x;
        z0 = z1 = item.centre.z;
      }
      x0 = std::min(x0, item.centre.x);
      x1 = std::max(x1, item.centre.x);
      z0 = std::min(z0, item.centre.z);
      z1 = std::max(z1, item.centre.z);
      open.push_back(item);
    }
    columns = Square(x1 - x0, kMaxSide) + 1;
    rows = Square(z1 - z0, kMaxSide) + 1;
    starts.assign(static_cast<size_t>(columns * rows + 1), 0);
    for (const Item& item : open) ++starts[static_cast<size_t>(Bucket(item) + 1)];
    for (size_t b = 1; b < starts.size(); ++b) starts[b] += starts[b - 1];
    items.resize(open.size());
    next.assign(starts.begin(), starts.end() - 1);
    for (const Item& item : open) items[next[static_cast<size_t>(Bucket(item))]++] = item;
  }

  int Bucket(const Item& item) const { return Row(item.centre.z) * columns + Column(item.centre.x); }

  // Whether the model of an entity of the tile (none of `excluded`) meets the segment s + t d,
  // t up to `bound`. Every entity whose sphere the line crosses is tested, as TestEntity does;
  // the answer is the same in any order, so the squares are taken in rings round the one nearest
  // s, and an entity whose sphere lies wholly before s or beyond the end waits until the rest
  // are done: in a crowd the first entity in the way is then among the first few tested,
  // whatever the crowd's size. A tile of a few entities takes them in the index's order.
  // Meets, answered from what the line's first two questions learnt where the index keeps it.
  bool MeetsKept(const Vector3& s, const Vector3& d, float bound, const Entity* const* excluded, int excludedCount,
                 std::vector<Entity*>& later) {
    if (!kept || items.size() <= kCrowd) {
      return Meets(s, d, bound, excluded, excludedCount, later);
    }
    LineKey key;
    const float values[7] = {s.x, s.y, s.z, d.x, d.y, d.z, bound};
    std::memcpy(key.bits, values, sizeof key.bits);
    auto found = lines.find(key);
    if (found == lines.end()) {
      // A line asked once is answered as any other: most lines through a crowd of units spread
      // out are asked only once.
      if (lines.size() < kMaxLines) lines.emplace(key, LineHits{});
      return Meets(s, d, bound, excluded, excludedCount, later);
    }
    LineHits& known = found->second;
    if (known.count < 0) Learn(s, d, bound, known);
    for (int i = 0; i < known.count; ++i) {
      if (!Excluded(known.hits[i], excluded, excludedCount)) return true;
    }
    // Every entity that meets the line is excluded, or more may meet it than were kept.
    return known.all ? false : Meets(s, d, bound, excluded, excludedCount, later);
  }

  // The first kKeptHits entities whose models meet the segment, none excluded.
  void Learn(const Vector3& s, const Vector3& d, float bound, LineHits& known) const {
    known.count = 0;
    known.all = true;
    for (const Item& item : items) {
      float entry = 0.0f;
      if (!IntersectRaySphere(item.centre, item.radius, s, d, entry)) continue;
      if (TestModel(item.entity, s, d, bound) > 1.0f) continue;
      if (known.count == kKeptHits) {
        known.all = false;
        return;
      }
      known.hits[known.count++] = item.entity;
    }
  }

  bool Meets(const Vector3& s, const Vector3& d, float bound, const Entity* const* excluded, int excludedCount,
             std::vector<Entity*>& later) const {
    later.clear();
    // Whether the item's model meets the segment now; one met only before s or beyond the end
    // waits in `later`.
    auto meets = [&](const Item& item) {
      if (Excluded(item.entity, excluded, excludedCount)) return false;
      float entry = 0.0f;
      if (!IntersectRaySphere(item.centre, item.radius, s, d, entry)) return false;
      // The sphere's other crossing: the two parameters sum to -2 (s - c).d / d.d.
      Vector3 o;
      Vector3::Subtract(o, s, item.centre);
      const float exit = -2.0f * Vector3::Dot(o, d) / Vector3::Dot(d, d) - entry;
      if (exit < 0.0f || entry > bound) {
        later.push_back(item.entity);
        return false;
      }
      return TestModel(item.entity, s, d, bound) <= 1.0f;
    };
    if (items.size() <= kFewItems) {
      // Too few for the rings to pay: most tiles a line crosses hold one or two entities.
      for (const Item& item : items) {
        if (meets(item)) return true;
      }
    } else {
      const int c0 = Column(s.x), r0 = Row(s.z);
      const int rings = std::max({c0, columns - 1 - c0, r0, rows - 1 - r0});
      for (int ring = 0; ring <= rings; ++ring) {
        for (int r = std::max(0, r0 - ring); r <= std::min(rows - 1, r0 + ring); ++r) {
          const bool edgeRow = r == r0 - ring || r == r0 + ring;
          const int step = edgeRow ? 1 : 2 * ring;
          for (int c = c0 - ring; c <= c0 + ring; c += std::max(step, 1)) {
            if (c < 0 || c >= columns) continue;
            const size_t b = static_cast<size_t>(r * columns + c);
            for (uint32_t i = starts[b]; i < starts[b + 1]; ++i) {
              if (meets(items[i])) return true;
            }
          }
        }
      }
    }
    for (Entity* x : later) {
      if (TestModel(x, s, d, bound) <= 1.0f) return true;
    }
    return false;
  }
};

Grid::FrozenEntityLines::FrozenEntityLines(Grid* grid) : grid_(grid) {
  if (grid_ != nullptr && grid_->frozen_lines_++ == 0) grid_->forget_line_indexes();
}

Grid::FrozenEntityLines::~FrozenEntityLines() {
  if (grid_ != nullptr && --grid_->frozen_lines_ == 0) grid_->forget_line_indexes();
}

void Grid::forget_line_indexes() {
  if (!line_indexes_.empty()) line_indexes_.clear();
}

bool Grid::segment_meets_entity(const Vector3& s, const Vector3& e, const Entity* const* excluded, int excludedCount) {
  const Vector3 d = e - s;
  // Hits at parameters up to 1 block; the model test takes hits below its bound.
  const float bound = std::nextafter(1.0f, 2.0f);
  for (Entity* x : free_entities_) {
    if (!Excluded(x, excluded, excludedCount) && TestEntity(x, s, d, bound) <= 1.0f) return true;
  }
  GridTile* tiles[kPickTiles];
  const int n = collect_tiles_on_segment(s, e, tiles, kPickTiles);
  // Walking the tiles from s, the first entity in the way settles it. An entity in several tiles
  // may be tested more than once: the answer is the same. While the entities stand still (a
  // sight pass), each tile's index is made once and kept; otherwise it is made for the test.
  thread_local TileLineIndex scratch;
  thread_local std::vector<Entity*> later;
  for (int i = 0; i < n; ++i) {
    if (tiles[i]->entities.empty()) continue;
    TileLineIndex* index = &scratch;
    if (frozen_lines_ > 0) {
      std::shared_ptr<TileLineIndex>& kept = line_indexes_[tiles[i]];
      if (kept == nullptr) {
        kept = std::make_shared<TileLineIndex>();
        kept->Build(*tiles[i]);
        kept->kept = true;
      }
      index = kept.get();
    } else {
      scratch.Build(*tiles[i]);
    }
    if (index->MeetsKept(s, d, bound, excluded, excludedCount, later)) return true;
  }
  return false;
}

Entity* Grid::pick_entity(const Vector3& s, const Vector3& e, float* parameter, const Entity* const* excluded,
                          int excludedCount, PickFilter filter) {
  const Vector3 d = e - s;
  const PlayerRecord* local = GetGameState().LocalPlayer();
  const uint32_t mask = local ? static_cast<uint32_t>(local->teamMask) : 0u;
  auto candidate = [&](const Entity* x) {
    if (Excluded(x, excluded, excludedCount)) return false;
    if (filter == PickFilter::kEveryEntity) return true;
    const EntityState& st = *x->state;
    return (mask & (st.seenMask | st.heardMask)) != 0 || ((mask & st.radarMask) != 0 && (mask & st.jammedMask) == 0);
  };
  Entity* found = nullptr;
  float best = 1e9f;
  auto consider = [&](Entity* x) {
    const float t = TestEntity(x, s, d, best);
    if (t <= best) {
      best = t;
      found = x;
    }
  };
  for (Entity* x : free_entities_) {
    if (candidate(x)) consider(x);
  }
  GridTile* tiles[kPickTiles];
  const int n = collect_tiles_on_segment(s, e, tiles, kPickTiles);
  for (int i = 0; i < n; ++i) {
    for (Entity* x : tiles[i]->entities) {
      const bool open = candidate(x) && x->state->destructionTime < 0.0f && !x->IsOrderBlocked();
      if (open) {
        x->state->flags &= ~kStatePickMark;
      } else {
        x->state->flags |= kStatePickMark;
      }
    }
  }
  for (int i = 0; i < n; ++i) {
    for (Entity* x : tiles[i]->entities) {
      if (x->state->flags & kStatePickMark) continue;
      x->state->flags |= kStatePickMark;
      consider(x);
    }
  }
  if (found) {
    if (parameter) *parameter = best;
    return found;
  }
  if (parameter) *parameter = 1e20f;
  return nullptr;
}

}  // namespace kvz
