// What the position searches and the computer player's path following read of a filled move
// grid: the best way into a cell and the action points a unit holds back beyond its range.
#pragma once

#include <cstdint>

#include "game/move_buffers.h"

namespace kvz {

class Entity;

// The best way into a cell: the reach in tenths and its arrival index. Infantry has one entry
// (its arrival index in the first flag word); other units the largest of the eight, the lowest
// index on ties.
struct CellReach {
  int32_t reach = 0;
  int32_t index = 0;
};
CellReach BestReach(const MoveGridCell& cell, bool infantry);

// The action points a unit holds back beyond what the last fill of its move buffers spent (the
// budget the fill kept with the buffers; 16-bit, as the range stores them): on arrival at a cell
// it has base + reach / 10.
uint16_t BudgetBase(const Entity& unit, const MoveBufferSet& buffers);

}  // namespace kvz
