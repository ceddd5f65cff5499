// The deposit tile under a building. See deposit_tile.h.
#include "buildings/deposit_tile.h"

#include "entities/entity.h"
#include "entities/entity_state.h"
#include "world/grid.h"

namespace kvz {

// Returns a tile with a null cluster when no world is running or the entity is null. Iron() and
// Aldinium() then read 0 and the setters do nothing, so callers use the result without a check.
DepositTile DepositTile::Under(const Entity* entity) {
  DepositTile tile;
  Grid* grid = RunningWorldGrid();
  if (grid == nullptr || entity == nullptr) return tile;
  uint32_t gx = 0, gy = 0;
  Grid::world_to_grid_int(entity->state->position[0], entity->state->position[2], gx, gy);
  tile.cluster = grid->get_cluster(gx, gy);
  // Bits 3 to 5 pick one of eight tiles along each axis, each tile 8 grid units wide: gx = 77
  // gives 77 >> 3 = 9, and 9 & 7 = column 1.
  tile.column = static_cast<int>((gx >> 3) & 7);
  tile.row = static_cast<int>((gy >> 3) & 7);
  return tile;
}

float DepositTile::Iron() const {
  float a = 0.0f, b = 0.0f;
  if (cluster != nullptr) cluster->get_deposit(column, row, a, b);
  return a;
}

float DepositTile::Aldinium() const {
  float a = 0.0f, b = 0.0f;
  if (cluster != nullptr) cluster->get_deposit(column, row, a, b);
  return b;
}

// A negative amount leaves the other deposit as it is.
void DepositTile::SetIron(float value) {
  if (cluster != nullptr) cluster->set_deposit(column, row, value < 0.0f ? 0.0f : value, -1.0f);
}

void DepositTile::SetAldinium(float value) {
  if (cluster != nullptr) cluster->set_deposit(column, row, -1.0f, value < 0.0f ? 0.0f : value);
}

}  // namespace kvz
