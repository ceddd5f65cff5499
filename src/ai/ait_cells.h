// What the terrain analysis and the group routes read of one cell of the world grid: the cost
// of entering it for a movement kind under a weather group, as the move grids and the route
// planner read it (the same weather table, the same cost table).
#pragma once

#include <cstdint>

namespace kvz {

class Grid;

// The move-grid byte of a cell (cell indices, 2 grid units each) under a weather group: the
// cell's ground type through the weather table in bits 0-3, its slope class in bits 4-6, as
// MovementCostOfCell reads it (ground types and slopes the cost table does not know block).
uint8_t AiCellByte(const Grid& grid, uint32_t cellX, uint32_t cellY, int weather);

// Whether a group of the movement class can enter the grid point's cell under the running
// weather; with `coveredBlocks`, a cell that something stands on counts as blocked too.
bool AiCellPassable(const Grid& grid, int32_t gx, int32_t gy, int moveClass, bool coveredBlocks);

// The world grid point (grid units) of an integer world position.
void AiGridPosition(int32_t x, int32_t z, int32_t& gx, int32_t& gy);

}  // namespace kvz
