// The model-node particle effects: see node_effects.h.
#include "game/node_effects.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "entities/entity.h"
#include "entities/entity_pass.h"
#include "entities/entity_state.h"
#include "game/frame_state.h"
#include "render/const_anim.h"
#include "render/particle.h"
#include "render/particle_emitter.h"
#include "render/renderer.h"
#include "world/grid.h"

namespace kvz {
namespace {

// The tiles of the world: 2048 on each side.
constexpr int32_t kLastTile = kGridPointsPerSide / 8 - 1;
// The pass reaches this much beyond the view distance, in world units.
constexpr int32_t kNodeEffectMargin = 256;
constexpr int32_t kTileWorldSize = 64;

int EmitterCount(const Entity* e) {
  return std::min(e->state->model->node_count(), static_cast<int>(e->state->nodeEmitters.size()));
}

bool HasLiveEmitter(const Entity* e) {
  return std::any_of(e->state->nodeEmitters.begin(), e->state->nodeEmitters.end(),
                     [](int32_t id) { return id != -1 && ParticleEmitterExists(id); });
}

// Whether the flags ask for the effects to be restarted: the animation looped on an entity with
// an emitter mode.
bool RestartAsked(uint32_t flags) {
  return (flags & kNodeEffectsRestart) != 0 && (flags & (kNodeEffectsModeA | kNodeEffectsBit7Only)) != 0;
}

// An entity whose animation looped restarts its effects, unless it is a building that does not
// work. The flags come first: they share a line with what the pass reads of every entity, the
// model does not.
void RestartIfLooped(Entity* e, float gameTime, bool buildingRule) {
  EntityState& s = *e->state;
  if (!RestartAsked(s.flags) || s.model == nullptr) return;
  if (buildingRule) {
    // Only buildings have work bookkeeping.
    const BuildingWork* work = e->GetBuildingWork();
    if (work != nullptr && (s.workState == 0 || work->buildingState != kBuildingWorking)) return;
  }
  s.flags &= ~kNodeEffectsRestart;
  ReleaseNodeEffects(e, false);
  StartNodeEffects(e, gameTime);
}

uint32_t& NodeEffectsPassCounter() {
  static uint32_t pass = 0;
  return pass;
}

// The last pass number before the count starts again at 1.
constexpr uint32_t kLastNodeEffectsPass = 0x7FFFFFFFu;

// The next pass's number; 0, which no pass has, is skipped when the count wraps.
uint32_t NextNodeEffectsPass() {
  uint32_t& pass = NodeEffectsPassCounter();
  if (++pass > kLastNodeEffectsPass) pass = 1;
  return pass;
}

// Places the entity's live emitters when one was started on it; an entity whose ids have all gone
// back to -1 loses its mark, so that later passes look no further than its flags.
void PlaceStartedEmitters(Entity* e) {
  EntityState& s = *e->state;
  if (!e->nodeEmittersStarted) return;
  UpdateNodeEffects(e);
  if (std::all_of(s.nodeEmitters.begin(), s.nodeEmitters.end(), [](int32_t id) { return id == -1; })) {
    e->nodeEmittersStarted = false;
  }
}

// The tiles of the window around the camera, inclusive, in tile coordinates.
struct TileWindow {
  int32_t x0 = 0, x1 = -1, z0 = 0, z1 = -1;
};

// The latest pass's window (empty before the first).
TileWindow& LastWindow() {
  static TileWindow window;
  return window;
}

// The tiles of the window that hold entities, in rows of z and then x; a row's cluster is looked
// up once for its run of up to eight tiles, and a missing cluster is passed over whole.
template <typename Visit>
void ForEachTileWithEntities(Grid& grid, const TileWindow& w, Visit visit) {
  for (int32_t z = w.z0; z <= w.z1; ++z) {
    for (int32_t x = w.x0; x <= w.x1;) {
      const int32_t last = std::min(x | 7, w.x1);
      GridCluster* cluster = grid.get_cluster(static_cast<uint32_t>(x * 8), static_cast<uint32_t>(z * 8));
      if (cluster != nullptr && cluster->tiles) {
        // The run's tiles that hold entities, from the cluster's mask, in order of x.
        const GridTile* row = &cluster->tiles[(z & 7) * 8];
        const uint32_t run = (0xFFu >> (7 - (last & 7))) & (0xFFu << (x & 7));
        for (uint32_t held = static_cast<uint32_t>(cluster->entity_tiles >> ((z & 7) * 8)) & run; held != 0;
             held &= held - 1) {
          visit(&row[std::countr_zero(held)]);
        }
      }
      x = last + 1;
    }
  }
}

}  // namespace

bool NodeEffectsPlacedByLastPass(const Entity* entity) {
  Grid* grid = RunningWorldGrid();
  if (entity == nullptr || grid == nullptr) return false;
  bool reached = false;
  ForEachTileWithEntities(*grid, LastWindow(), [&](const GridTile* tile) {
    reached = reached || std::find(tile->entities.begin(), tile->entities.end(), entity) != tile->entities.end();
  });
  return reached;
}

void ReleaseNodeEffects(Entity* entity, bool all) {
  if (entity == nullptr || entity->state->model == nullptr || entity->state->nodeEmitters.empty()) return;
  const ConstAnim* model = entity->state->model;
  const bool bit7Only = (entity->state->flags & kNodeEffectsBit7Only) != 0;
  for (int node = 0; node < EmitterCount(entity); ++node) {
    if (all || !bit7Only || ParticleParamsBit7(model->node_particles(node))) entity->SetNodeEmitter(node, false, -1.0f);
  }
}

void StartNodeEffects(Entity* entity, float time) {
  if (entity == nullptr || entity->state->model == nullptr || entity->state->nodeEmitters.empty()) return;
  const ConstAnim* model = entity->state->model;
  const bool bit7Only = (entity->state->flags & kNodeEffectsBit7Only) != 0;
  for (int node = 0; node < EmitterCount(entity); ++node) {
    if (model->node_type(node) != kNodeEmitter) {
      entity->state->nodeEmitters[static_cast<size_t>(node)] = -1;
    } else if (!bit7Only) {
      entity->SetNodeEmitter(node, true, time);
    } else if (ParticleParamsBit7(model->node_particles(node))) {
      entity->SetNodeEmitter(node, true, -1.0f);
    }
  }
}

void UpdateNodeEffects(Entity* entity) {
  if (entity == nullptr) return;
  const EntityState& s = *entity->state;
  if (s.model == nullptr || s.nodeEmitters.empty() || !HasLiveEmitter(entity)) return;
  const int previous = crMatrixMode(0);
  crLoadIdentity();
  crTranslate({s.floatPosition[0], s.floatPosition[1], s.floatPosition[2]});
  crRotate({s.rotation[0], s.rotation[1], s.rotation[2], s.rotation[3]});
  crApplyBaseMatrix();
  PlaceNodeEmitters(entity, s.model, s.model->root_node());
  crMatrixMode(previous);
}

void PlaceNodeEmitters(Entity* entity, const ConstAnim* model, int node) {
  const EntityState& s = *entity->state;
  const Matrix4* key = model->node_matrix(node, s.animationFrame);
  if (key == nullptr || crPushMatrix() != 0) return;
  crMultMatrix(*key);
  if (s.nodeMatrixOverrides != nullptr) {
    if (const Matrix4* extra = s.nodeMatrixOverrides->get(node)) crMultMatrix(*extra);
  }
  const int32_t id = node < static_cast<int>(s.nodeEmitters.size()) ? s.nodeEmitters[static_cast<size_t>(node)] : -1;
  // One look-up per node: the pass places every emitter near the camera each frame.
  if (ParticleEmitter* emitter = id != -1 ? FindParticleEmitter(id) : nullptr) {
    const Matrix4& m = crGetMatrix();
    emitter->SetPosition(m.m[3][0], m.m[3][1], m.m[3][2]);
    if ((emitter->header().flags & kParticleAlignsToNode) != 0) {
      Vector3 direction;
      crTransformVector(emitter->base_direction(), direction);
      emitter->SetDirection(direction);
    }
  }
  for (int j = 0; j < model->child_count(node); ++j) PlaceNodeEmitters(entity, model, model->child(node, j));
  crPopMatrix();
}

void UpdateNodeEffectsNearCamera() {
  Grid* grid = RunningWorldGrid();
  if (grid == nullptr) return;
  const FrameState& frame = GetFrameState();
  const float gameTime = frame.GameTime();
  uint32_t gx = 0, gz = 0;
  Grid::world_to_grid(frame.CameraX(), frame.CameraZ(), gx, gz);
  const int32_t tx = static_cast<int32_t>(gx / 8), tz = static_cast<int32_t>(gz / 8);
  const int32_t r = (static_cast<int32_t>(grid->get_view_distance()) + kNodeEffectMargin) / kTileWorldSize;
  // The window is kept on the map: tiles past its edges have no cluster to ask for.
  TileWindow& window = LastWindow();
  window.x0 = std::clamp(tx - r, 0, kLastTile);
  window.x1 = std::clamp(tx + r + 1, 0, kLastTile);
  window.z0 = std::clamp(tz - r, 0, kLastTile);
  window.z1 = std::clamp(tz + r + 1, 0, kLastTile);
  // The entity pass of this frame knows which entities have something to restart or place: when
  // none has, the window's entities need no look, and when a few have, only the pointers on the
  // window's tiles are looked at, not the records they point to. Without it, each entity is asked.
  const std::vector<const Entity*>* waiting = TakeNodeEffectsWaiting();
  static std::vector<const Entity*> sought;
  if (waiting != nullptr) {
    sought.assign(waiting->begin(), waiting->end());
    std::sort(sought.begin(), sought.end());
  }
  if (waiting == nullptr || !sought.empty()) {
    // The tiles' entity list headers are asked for from memory as the tiles are found, their
    // entities once all are found: the tiles lie far apart, and a load that waits on the one
    // before it would cost a trip to memory per tile.
    static std::vector<const GridTile*> tiles;
    tiles.clear();
    ForEachTileWithEntities(*grid, window, [](const GridTile* tile) {
      __builtin_prefetch(&tile->entities);
      tiles.push_back(tile);
    });
    for (const GridTile* tile : tiles) __builtin_prefetch(tile->entities.data());
    // Their entities, in that order (those the entity pass found something waiting for).
    static std::vector<Entity*> entities;
    entities.clear();
    for (const GridTile* tile : tiles) {
      if (waiting == nullptr) {
        entities.insert(entities.end(), tile->entities.begin(), tile->entities.end());
        continue;
      }
      for (Entity* e : tile->entities) {
        if (std::binary_search(sought.begin(), sought.end(), e)) entities.push_back(e);
      }
    }
    // An entity standing on several tiles is placed once: the pass numbers itself and marks each
    // entity it placed with its number, so no earlier pass's marks need clearing first. Only an
    // entity with something to restart or place is marked: for one with neither, a second visit
    // does nothing either, and its record's line stays clean (at thousands of entities in the
    // window, a written line each would go back to memory every frame).
    const uint32_t pass = NextNodeEffectsPass();
    const size_t count = entities.size();
    for (size_t i = 0; i < count; ++i) {
      // The entities and their records lie all over memory: the line holding the state link of
      // the entity kLinkAhead places ahead and the line of its record with the flags and the pass
      // marks kStateAhead places ahead are asked for while this one is placed. Most entities have
      // nothing to place, so each load is asked for several entities before it is needed, and
      // each one only once the line its address is read from has come. Their models and emitter
      // ids are read only for an entity with a started emitter or a restart to make.
      constexpr size_t kLinkAhead = 12, kStateAhead = 6;
      if (i + kLinkAhead < count) __builtin_prefetch(&entities[i + kLinkAhead]->state);
      if (i + kStateAhead < count) __builtin_prefetch(&entities[i + kStateAhead]->state->flags);
      Entity* e = entities[i];
      EntityState& s = *e->state;
      if (!e->NodeEffectsWaiting()) continue;
      if (s.nodeEffectsPass == pass) continue;
      s.nodeEffectsPass = pass;
      RestartIfLooped(e, gameTime, true);
      PlaceStartedEmitters(e);
    }
  }
  for (Entity* e : grid->free_entities()) {
    RestartIfLooped(e, gameTime, false);
    PlaceStartedEmitters(e);
  }
  MoveParticlesWithEmitters();
}


}  // namespace kvz
