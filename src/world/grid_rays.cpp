// Beams of the world grid: the active and free lists of ray records, adding and removing beams
// with handles that go stale, and the end points each frame. See grid_rays.h.
#include "world/grid_rays.h"

#include <algorithm>

#include "base/log_manager.h"
#include "entities/entity.h"
#include "entities/entity_table.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "render/const_anim.h"
#include "world/grid.h"

namespace kvz {
namespace {

// Keeps beams in two linked lists, active and free, while a separate vector owns the records.
// Adding takes a free record or creates one; removing or expiring zeroes its serial and returns it
// to the free list. A handle pairs the record's address with its serial, so it stops matching once
// the record is reused. End points are worked out on request, from a drifting point or from an
// entity.
constexpr uint32_t kPlayerBeamColours[8] = {0xFF0000, 0x00FFFF, 0x0000FF, 0x00FFFF,
                                            0xFFFF00, 0x80FFFF, 0x0080FF, 0x00FF80};

float Now() { return GetFrameState().GameTime(); }

Vector3 FloatPosition(const Entity& e) {
  return Vector3(e.state->floatPosition[0], e.state->floatPosition[1], e.state->floatPosition[2]);
}

// The entity's float position plus the model-space position of one of its nodes.
Vector3 NodePoint(const Entity& e, int32_t node) {
  // The model is dereferenced here without a test, so callers check it first.
  const EntityState& s = *e.state;
  Vector3 p;
  s.model->node_position(p, Quaternion(s.rotation[0], s.rotation[1], s.rotation[2], s.rotation[3]), node,
                         s.animationFrame, s.nodeMatrixOverrides);
  return FloatPosition(e) + p;
}

void StoreCache(RayEnd& end, const Vector3& p) {
  end.point[0] = p.x;
  end.point[1] = p.y;
  end.point[2] = p.z;
}

// Takes a record off a list whose head is `head`; false when it is not on it.
bool Unlink(GridRay*& head, const GridRay* ray) {
  // Walking the links rather than the records makes removing the head the same as removing any
  // other record.
  for (GridRay** link = &head; *link != nullptr; link = &(*link)->next) {
    if (*link == ray) {
      *link = ray->next;
      return true;
    }
  }
  return false;
}

}  // namespace

uint32_t PlayerBeamColour(int player) {
  return player >= 0 && player < 8 ? kPlayerBeamColours[player] : 0u;
}

// A fixed point drifts unless the game is paused, and an entity end returns its cached point
// unless a flag asks for a refresh. An unknown kind gives the origin.
Vector3 RayEnd::resolve() {
  if (kind == kRayEndPoint) {
    if (!GetGameState().paused) {
      // The time counts in tenths of a second, so the offset stays the same within one tenth. It
      // is added to the stored point, so every call moves the point further.
      const int64_t d = (static_cast<int64_t>(seed) + static_cast<int64_t>(10.0f * Now())) & 0xFFFF;
      // The mask keeps the result in 0 to 65535, which scales to -1 up to just below 1. For d = 0,
      // a is 36474 and the x offset is about 0.11 of the jitter.
      const int64_t a = (26633 * d - 29062) & 0xFFFF;
      const int64_t b = (11237 * d + 23381) & 0xFFFF;
      point[0] += (static_cast<float>(a) / 32768.0f - 1.0f) * jitter;
      point[2] += (static_cast<float>(b) / 32768.0f - 1.0f) * jitter;
    }
    return Vector3(point[0], point[1], point[2]);
  }
  if (kind != kRayEndEntity) return Vector3(0.0f, 0.0f, 0.0f);
  const Vector3 cached(point[0], point[1], point[2]);
  if ((flags & (kRayEndFollow | kRayEndRefreshOnce)) == 0) return cached;
  // The entity is looked up by its id: once it is gone the beam keeps its last point.
  Entity* e = GetEntityTable().FindEntity(entity);
  if ((flags & kRayEndRefreshOnce) != 0) {
    // Cleared before the entity is tested, so a missing entity is not looked for again on account
    // of this flag.
    flags &= ~kRayEndRefreshOnce;
    if (e == nullptr) return cached;
    if (e->state->model == nullptr) return FloatPosition(*e);
    Vector3 p;
    if (node == kRayTargetNode) {
      float target[3];
      e->GetTargetPoint(target);
      p = Vector3(target[0], target[1], target[2]);
    } else {
      p = NodePoint(*e, node);
    }
    StoreCache(*this, p);
    return p;
  }
  const float now = Now();
  // A nextRefresh of -1 or less turns the interval off, and the point is then recomputed on every
  // call.
  if (nextRefresh > -1.0f && now < nextRefresh) return cached;
  if (nextRefresh > -1.0f) nextRefresh = now + kRayRefreshInterval;
  if (e == nullptr) return cached;
  if (e->state->model == nullptr) return FloatPosition(*e);
  Vector3 p = FloatPosition(*e);
  if (node == kRayTargetNode) {
    float target[3];
    // If the lookup fails, the entity's float position is used and cached.
    if (e->GetNodePosition("target", target)) p = Vector3(target[0], target[1], target[2]);
  } else {
    p = NodePoint(*e, node);
  }
  StoreCache(*this, p);
  return p;
}

// ---------------------------------------------------------------- the grid's lists

void Grid::clear_rays() {
  // Only the lists are emptied; the records remain in ray_records_ until free_rays destroys them.
  rays_ = nullptr;
  free_rays_ = nullptr;
}

void Grid::free_rays() {
  clear_rays();
  ray_records_.clear();
}

RayHandle Grid::add_ray(const RayEnd* start, const RayEnd* end, int32_t kind, uint32_t colour, float lifetime,
                        float param_a, float param_b, float param_c) {
  GridRay* ray = free_rays_;
  if (ray != nullptr) {
    free_rays_ = ray->next;
  } else {
    ray_records_.push_back(std::make_unique<GridRay>());
    // The vector holds pointers, so its growth does not move records that lists and handles refer
    // to.
    ray = ray_records_.back().get();
  }
  *ray = GridRay{};
  if (start) ray->start = *start;
  if (end) ray->end = *end;
  ray->kind = kind;
  // Colour 0 asks for the owner's colour when the beam starts at an entity that still exists.
  if (colour == 0 && ray->start.kind == kRayEndEntity) {
    if (const Entity* e = GetEntityTable().FindEntity(ray->start.entity)) colour = PlayerBeamColour(e->Owner());
  }
  ray->colour = colour;
  ray->reverse = 0;
  if (lifetime > 0.0f) {
    ray->start_time = Now();
    ray->end_time = ray->start_time + lifetime;
  } else {
    // A lifetime of zero or less gives -1, which expire_rays passes over.
    ray->end_time = -1.0f;
  }
  ray->param_a = param_a;
  ray->param_b = param_b;
  ray->param_c = param_c;
  if (next_ray_serial_ == 0) next_ray_serial_ = 1;  // 0 marks no ray
  ray->serial = next_ray_serial_++;
  // The two ends get different seeds, so they drift apart: serial 5 gives 10 and 11.
  ray->start.seed = ray->serial * 2;
  ray->end.seed = ray->serial * 2 + 1;
  ray->next = rays_;
  rays_ = ray;
  return RayHandle{ray, ray->serial};
}

// The handle's address is only compared with active records, never followed, so a stale handle is
// harmless here and gives null.
GridRay* Grid::get_ray(RayHandle handle) const {
  for (GridRay* ray = rays_; ray != nullptr; ray = ray->next) {
    if (ray == handle.ray) return ray->serial == handle.serial ? ray : nullptr;
  }
  return nullptr;
}

int Grid::remove_ray(RayHandle handle) {
  GridRay* ray = get_ray(handle);
  if (ray == nullptr || !Unlink(rays_, ray)) {
    LogGeneral("FATAL: Grid::remove_ray: removing of unknown ray: %08x\n", handle.serial);
    return -1;
  }
  ray->serial = 0;
  ray->next = free_rays_;
  free_rays_ = ray;
  return 0;
}

int Grid::expire_rays(float now) {
  int moved = 0;
  for (GridRay** link = &rays_; *link != nullptr;) {
    GridRay* ray = *link;
    // A beam started at 10 with lifetime 2 is still active at 12 and expires only after it.
    if (ray->end_time > 0.0f && ray->end_time < now) {
      *link = ray->next;
      ray->serial = 0;
      ray->next = free_rays_;
      free_rays_ = ray;
      ++moved;
    } else {
      // The link advances only past a kept record; after an unlinking it already points to the
      // next one.
      link = &ray->next;
    }
  }
  return moved;
}

}  // namespace kvz
