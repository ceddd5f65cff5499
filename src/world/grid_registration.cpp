// Entities and point lights registered on the tiles they stand or shine on, the grid's list of
// free-moving entities, and each tile's highest entity top.
#include <algorithm>
#include <cmath>

#include "entities/entity.h"
#include "entities/entity_state.h"
#include "entities/unit_template.h"
#include "render/math.h"
#include "render/particle_light.h"
#include "entities/unit_projection.h"
#include "world/grid.h"

namespace kvz {
namespace {

// Calls f(tile) for each existing tile of an inclusive tile range, the range limited to the map.
template <typename F>
void ForTiles(const Grid& grid, int64_t c0, int64_t c1, int64_t r0, int64_t r1, F&& f) {
  c0 = std::max<int64_t>(c0, 0);
  r0 = std::max<int64_t>(r0, 0);
  c1 = std::min<int64_t>(c1, kGridTilesPerSide - 1);
  r1 = std::min<int64_t>(r1, kGridTilesPerSide - 1);
  for (int64_t row = r0; row <= r1; ++row) {
    for (int64_t column = c0; column <= c1; ++column) {
      GridTile* tile = grid.get_tile(static_cast<uint32_t>(column) * 8, static_cast<uint32_t>(row) * 8);
      if (tile) f(*tile);
    }
  }
}

// An entity's top on a tile: its footprint's height above its position, within 0-255.
uint8_t EntityTop(const Entity& e) {
  const UnitProjection* footprint = e.unitTemplate ? e.unitTemplate->footprint.get() : nullptr;
  const int64_t value = int64_t{footprint ? footprint->height : 0} + e.state->position[1];
  return static_cast<uint8_t>(std::clamp<int64_t>(value, 0, 255));
}

}  // namespace

// ---------------------------------------------------------------- tile lists

// The tile's top follows its entities without a walk over all of them at every change (a dense
// tile would load in square time): an added entity can only raise it, and a removed one lowers
// it only when it was the last at the top. An entity that moves re-registers, so the tops
// counted here are the ones the entities have.
void GridTile::add_entity(Entity* entity) {
  if (cluster != nullptr) cluster->entity_tiles |= uint64_t{1} << (row() * 8 + column());
  if (find_entity(entity) >= 0) {
    update_entity_top();  // already counted, perhaps at another height
    return;
  }
  entities.push_back(entity);
  const uint8_t top = EntityTop(*entity);
  if (entities.size() == 1 || top > entity_top) {
    entity_top = top;
    entity_top_count = 1;
  } else if (top == entity_top) {
    ++entity_top_count;
  }
}

void GridTile::remove_entity(Entity* entity) {
  const int i = find_entity(entity);
  if (i < 0) return;
  entities[static_cast<size_t>(i)] = entities.back();
  entities.pop_back();
  if (entities.empty() && cluster != nullptr) cluster->entity_tiles &= ~(uint64_t{1} << (row() * 8 + column()));
  const uint8_t top = EntityTop(*entity);
  if (top > entity_top || (top == entity_top && entity_top_count <= 1)) {
    update_entity_top();
  } else if (top == entity_top) {
    --entity_top_count;
  }
}

int GridTile::find_entity(const Entity* entity) const {
  for (size_t i = 0; i < entities.size(); ++i) {
    if (entities[i] == entity) return static_cast<int>(i);
  }
  return -1;
}

void GridTile::update_entity_top() {
  uint8_t top = 0;
  uint32_t count = 0;
  for (const Entity* e : entities) {
    const uint8_t t = EntityTop(*e);
    if (t > top) {
      top = t;
      count = 1;
    } else if (t == top) {
      ++count;
    }
  }
  entity_top = top;
  entity_top_count = count;
}

void GridTile::add_light(PointLight* light) {
  if (lights.size() == lights.capacity()) lights.reserve(lights.size() + 16);
  lights.push_back(light);
  for (Entity* e : entities) e->RefreshAllModelNodes();
  request_relight();
}

void GridTile::remove_light(PointLight* light) {
  const int i = find_light(light);
  if (i < 0) return;
  lights[static_cast<size_t>(i)] = lights.back();
  lights.pop_back();
  for (Entity* e : entities) e->RefreshAllModelNodes();
  request_relight();
}

int GridTile::find_light(const PointLight* light) const {
  for (size_t i = 0; i < lights.size(); ++i) {
    if (lights[i] == light) return static_cast<int>(i);
  }
  return -1;
}

// ---------------------------------------------------------------- entities

void Grid::register_entity(Entity* entity) {
  if (entity == nullptr) return;
  forget_line_indexes();
  switch (entity->state->GridMode()) {
    case 0: {
      const int32_t* t = entity->state->footprintTiles;
      ForTiles(*this, t[0], t[1], t[2], t[3], [entity](GridTile& tile) { tile.add_entity(entity); });
      break;
    }
    case 1:
      // One entry per entity: a second one would outlive the entity in the list.
      if (std::find(free_entities_.begin(), free_entities_.end(), entity) == free_entities_.end()) {
        free_entities_.push_back(entity);
      }
      break;
    default:
      break;
  }
}

void Grid::unregister_entity(Entity* entity) {
  if (entity == nullptr) return;
  forget_line_indexes();
  // An entity that leaves the places where the visible set found it leaves the visible list too:
  // it may be on its way to being deleted.
  forget_visible_entity(entity);
  switch (entity->state->GridMode()) {
    case 0: {
      const int32_t* t = entity->state->footprintTiles;
      ForTiles(*this, t[0], t[1], t[2], t[3], [entity](GridTile& tile) { tile.remove_entity(entity); });
      break;
    }
    case 1:
      std::erase(free_entities_, entity);
      break;
    default:
      break;
  }
}

int Grid::insert_entity(Entity* entity) {
  if (entity == nullptr) return -1;
  switch (entity->state->GridMode()) {
    case 0:
      entity->ComputeFootprintCells();
      register_entity(entity);
      return 0;
    case 1:
      register_entity(entity);
      return 0;
    default:
      return -1;
  }
}

int Grid::set_entity_mode(Entity* entity, int mode) {
  if (entity == nullptr || mode < 0 || mode > 2) return -1;
  const int current = entity->state->GridMode();
  if (mode == current) return 0;
  switch (mode) {
    case 0:
      std::erase(free_entities_, entity);
      entity->state->SetGridMode(0);
      entity->ComputeFootprintCells();
      register_entity(entity);
      break;
    case 1:
      if (current == 0) unregister_entity(entity);
      entity->state->SetGridMode(1);
      register_entity(entity);
      break;
    default:
      if (current == 0 || current == 1) unregister_entity(entity);
      entity->state->SetGridMode(2);
      break;
  }
  return 0;
}

// ---------------------------------------------------------------- point lights

// The square of tiles a light covers: first column, first row and tiles per side (0 for a light
// that covers none). The range starts three grid units early; at the map's edge it starts there.
void Grid::point_light_range(const PointLight& light, uint32_t& column, uint32_t& row, uint32_t& side) {
  const float r = light.outer_radius;
  const Vector3& p = light.position;
  column = row = side = 0;
  if (!std::isfinite(p.x) || !std::isfinite(p.z) || !std::isfinite(r) || r < 0.0f) return;
  uint32_t gx0 = 0, gz0 = 0, gx1 = 0, gz1 = 0;
  world_to_grid(p.x - r, p.z - r, gx0, gz0);
  world_to_grid(p.x + r, p.z + r, gx1, gz1);
  column = gx0 >= 3 ? (gx0 - 3) / 8 : 0;
  row = gz0 >= 3 ? (gz0 - 3) / 8 : 0;
  side = (gx1 + 7) / 8 - column + 1;
}

void Grid::add_point_light(PointLight& light) {
  const float r = light.outer_radius;
  light.inner_sq = light.inner_radius * light.inner_radius;
  light.outer_sq = r * r;
  // A light without a fading ring (outer at or inside inner) stops at its inner radius.
  light.falloff = light.outer_sq > light.inner_sq ? 1.0f / (light.outer_sq - light.inner_sq) : 0.0f;
  light.r = static_cast<float>(ArgbRed(light.colour)) / 255.0f;
  light.g = static_cast<float>(ArgbGreen(light.colour)) / 255.0f;
  light.b = static_cast<float>(ArgbBlue(light.colour)) / 255.0f;
  point_light_range(light, light.first_column, light.first_row, light.tiles_per_side);
  const int64_t c0 = light.first_column, r0 = light.first_row, n = light.tiles_per_side;
  if (n == 0) return;
  ForTiles(*this, c0, c0 + n - 1, r0, r0 + n - 1, [&light](GridTile& tile) { tile.add_light(&light); });
}

// A moving light is taken off its tiles and put on the new ones only when it comes to cover other
// tiles: moving particles would otherwise churn the tile lists every step.
void Grid::move_point_light(PointLight& light) {
  uint32_t column = 0, row = 0, side = 0;
  point_light_range(light, column, row, side);
  if (column == light.first_column && row == light.first_row && side == light.tiles_per_side) return;
  remove_point_light(light);
  add_point_light(light);
}

void Grid::remove_point_light(PointLight& light) {
  const int64_t c0 = light.first_column, r0 = light.first_row, n = light.tiles_per_side;
  if (n == 0) return;
  ForTiles(*this, c0, c0 + n - 1, r0, r0 + n - 1, [&light](GridTile& tile) { tile.remove_light(&light); });
}

}  // namespace kvz
