// The records the move ranges are computed into: the 101 x 101 move grid of a unit with its
// pass axes, the footprint mask and the fight-position field of the computer player, kept
// together as one buffer set (one per player, one shared), the reach record a query of a move
// grid hands out, and the exit grid of the placement searches. Plain data: the unit framework fills them, the game state owns the players' sets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/movement_cost.h"

namespace kvz {

// ---------------------------------------------------------------- move grid

// World units per move-grid cell of a movement kind, which is also the step the placement
// searches round to: 6 air, 9 small water and water, 3 every other kind.
constexpr int MoveGridPitchOfKind(int movementKind) {
  return movementKind == 0 ? 6 : (movementKind == 5 || movementKind == 6) ? 9 : 3;
}

// Side of a move grid; cell (50, 50) is the unit's own.
constexpr int kMoveGridSide = 101;
constexpr int kMoveGridCentre = 50;
constexpr int kMoveGridCells = kMoveGridSide * kMoveGridSide;
// The move grid's directions and arrival indices.
constexpr int kMoveDirections = 8;
// The entering direction stored for the unit's own cell.
constexpr uint16_t kMoveEnterStart = 10;

// States of a per-direction entry during a fill.
constexpr uint16_t kMoveEntryUnreached = 0;
constexpr uint16_t kMoveEntryExpanded = 2;
constexpr uint16_t kMoveEntryQueued = 3;

// Not-entered marks (bits 10-11 of a flag word).
constexpr uint16_t kMoveMarkReserve = 1;  // the unit holds points beyond its budget
constexpr uint16_t kMoveMarkNoAxis = 2;   // the step lacked its axis in the cell
constexpr uint16_t kMoveMarkSpent = 3;    // the budget is all the unit has

// One cell of a move grid. Every per-direction array is indexed by the arrival index k, the
// grid direction (8 - facing) mod 8 of the facing the unit has when it stands there.
// A cell is one cache line, aligned to it: an expansion reads and writes the flags, reaches,
// energy and links of nine cells, each in one line. (The water fill's run counts, which no other
// kind touches, lie beside the cells in MoveBufferSet::move_direction_bits.)
struct alignas(64) MoveGridCell {
  // Bits 0-2 the entry's fill state, 3-5 the arrival index the unit entered with (or turned
  // from), 6-9 the grid direction of the step that entered, 10-11 the not-entered mark.
  uint16_t flags[kMoveDirections];
  // Budget left on arrival, in tenths; 0 = not reached with that index.
  uint16_t ap_reach[kMoveDirections];
  uint16_t energy_reach[kMoveDirections];
  // The next cell (column, row) of the fill's queue of each index; (0, 0) none.
  uint8_t fill_a[kMoveDirections];
  uint8_t fill_b[kMoveDirections];

  uint16_t State(int k) const { return flags[k] & 0x7u; }
  uint16_t EnteredWith(int k) const { return (flags[k] >> 3) & 0x7u; }
  uint16_t EnteredBy(int k) const { return (flags[k] >> 6) & 0xFu; }
  uint16_t Mark(int k) const { return (flags[k] >> 10) & 0x3u; }
  void SetState(int k, uint16_t v) { flags[k] = static_cast<uint16_t>((flags[k] & ~0x7u) | (v & 0x7u)); }
  void SetEnteredWith(int k, uint16_t v) {
    flags[k] = static_cast<uint16_t>((flags[k] & ~0x38u) | ((v & 0x7u) << 3));
  }
  void SetEnteredBy(int k, uint16_t v) {
    flags[k] = static_cast<uint16_t>((flags[k] & ~0x3C0u) | ((v & 0xFu) << 6));
  }
  void SetMark(int k, uint16_t v) { flags[k] = static_cast<uint16_t>((flags[k] & ~0xC00u) | ((v & 0x3u) << 10)); }
};
static_assert(sizeof(MoveGridCell) == 64 && alignof(MoveGridCell) == 64, "a move cell is one cache line");

// The cell index of a move grid: column-major, column along world x, row along world z.
constexpr int MoveCellIndex(int column, int row) { return column * kMoveGridSide + row; }

// A PassAxes byte holds one bit per axis of movement (directions g and g + 4 share one); all
// four bits mean the unit's body may stand and move along every axis there.
constexpr uint8_t kAllAxes = 15;

// The footprint mask: for an obstacle at offset (r - 15, c - 15) from a cell, byte r x 32 + c
// holds the axis bits that stay usable in that cell.
constexpr int kFootprintMaskSide = 32;
constexpr int kFootprintMaskCentre = 15;
constexpr int kFootprintMaskBytes = kFootprintMaskSide * kFootprintMaskSide;

// ---------------------------------------------------------------- reach

// What a unit has left on arriving at one cell, per arrival index (grid or world order, as the
// query says). Handed out by the reach queries; the caller owns it.
class ReachInfo {
 public:
  uint32_t directions = 0;  // bit k: reachable with index k
  uint16_t ap_left[kMoveDirections] = {};
  uint16_t energy_left[kMoveDirections] = {};
  int32_t shots[kMoveDirections] = {};
};

// ---------------------------------------------------------------- fight positions

// One rated place of the computer player's fight-position field: record (ix, iz) stands for
// move-grid cell (5 ix + 5, 5 iz + 5). Filled by the tactical routines.
struct FightPosition {
  uint32_t incoming;          // summed hit weights of the enemies that could fire there
  uint32_t value;             // attack value, or units served when defending
  uint8_t shift;              // 9, or the neighbour index the position moves to
  uint8_t facing;             // grid direction of the facing to take
  uint16_t ap_left;           // action points on arrival, 0 not rated
  float rating;
  uint8_t target_mask;        // bit 7 - j: the j-th target can be hit from there
  uint8_t first_target_full;  // the first target takes all its planned attacks there
  uint8_t threat;             // 0 deadly, 1 dangerous, 2 safe
};

constexpr int kFightPositionSide = 20;
constexpr int kFightPositionCount = kFightPositionSide * kFightPositionSide;

// ---------------------------------------------------------------- the buffer set

// The action-point and energy budget a fill started from (whole points). The reach queries and
// the paths built on a fill read it back from here, so that a range filled with a short budget
// is never read with a long one.
struct MoveBudget {
  uint16_t actionPoints = 0;
  uint16_t energy = 0;
};

// The box of move cells (columns and rows, inclusive) that may hold something other than zero:
// what was written since the last clear. The whole grid when that is not known, as after
// construction.
struct MoveCellBox {
  int16_t firstColumn = 0;
  int16_t lastColumn = kMoveGridSide - 1;
  int16_t firstRow = 0;
  int16_t lastRow = kMoveGridSide - 1;

  bool Empty() const { return lastColumn < firstColumn || lastRow < firstRow; }
  // Whether the box is one of cells of the grid: first <= last on both axes, all inside.
  bool Inside() const {
    return 0 <= firstColumn && firstColumn <= lastColumn && lastColumn < kMoveGridSide && 0 <= firstRow &&
           firstRow <= lastRow && lastRow < kMoveGridSide;
  }
  bool IsNone() const {
    return firstColumn == kMoveGridSide && lastColumn == -1 && firstRow == kMoveGridSide && lastRow == -1;
  }
  bool Whole() const {
    return firstColumn == 0 && firstRow == 0 && lastColumn == kMoveGridSide - 1 && lastRow == kMoveGridSide - 1;
  }
  static MoveCellBox None() { return {kMoveGridSide, -1, kMoveGridSide, -1}; }
  // Widens the box by the cells [firstC, lastC] x [firstR, lastR], cut to the grid; nothing for
  // an empty range.
  void Widen(int firstC, int lastC, int firstR, int lastR) {
    if (lastC < firstC || lastR < firstR) return;
    auto cut = [](int v) { return static_cast<int16_t>(v < 0 ? 0 : v > kMoveGridSide - 1 ? kMoveGridSide - 1 : v); };
    if (cut(firstC) < firstColumn) firstColumn = cut(firstC);
    if (cut(lastC) > lastColumn) lastColumn = cut(lastC);
    if (cut(firstR) < firstRow) firstRow = cut(firstR);
    if (cut(lastR) > lastRow) lastRow = cut(lastR);
  }
};

// The four move-range buffers and the budget of the fill they hold. A player's set lives from
// mission start to mission unload and carries a range across frames; the shared set is
// program-wide and holds the interface's ranges for one frame.
struct MoveBufferSet {
  MoveGridCell move_cells[kMoveGridCells];
  // The terrain byte of each cell, kept apart from the cells so that the passes over the
  // terrain alone (its fill, the obstacle pass) read and write one byte a cell: bits 0-3 terrain
  // class, 4-6 slope class (4: an entity stands there).
  uint8_t move_terrain[kMoveGridCells];
  uint8_t move_fit[kMoveGridCells];  // PassAxes by cell
  // The water fill's eight 2-bit run counts of each cell, one per arrival index; written and
  // cleared with the cells.
  uint16_t move_direction_bits[kMoveGridCells];
  FightPosition fight_ratings[kFightPositionCount];
  uint8_t move_footprint[kFootprintMaskBytes];  // FootprintMask
  MoveBudget budget;
  // The move cells written since the last clear, which clears only these. Every writer of
  // move_cells widens it (the fills by the cells they expanded and their neighbours); one that
  // cannot say where it wrote calls MarkAllCellsWritten.
  MoveCellBox written_cells;

  void MarkCellsWritten(int firstColumn, int lastColumn, int firstRow, int lastRow) {
    written_cells.Widen(firstColumn, lastColumn, firstRow, lastRow);
  }
  void MarkAllCellsWritten() { written_cells = MoveCellBox{}; }

  MoveGridCell& Cell(int column, int row) { return move_cells[MoveCellIndex(column, row)]; }
  const MoveGridCell& Cell(int column, int row) const { return move_cells[MoveCellIndex(column, row)]; }
  uint16_t DirectionBits(int column, int row) const { return move_direction_bits[MoveCellIndex(column, row)]; }
  // Replaces the two bits of arrival index k in a cell's run counts with the low two bits of value.
  void SetDirectionBits(int column, int row, int k, uint32_t value) {
    uint16_t& bits = move_direction_bits[MoveCellIndex(column, row)];
    const uint32_t shift = 2u * static_cast<uint32_t>(k & 7);
    bits = static_cast<uint16_t>((bits & ~(3u << shift)) | ((value & 3u) << shift));
  }
  uint8_t& Terrain(int column, int row) { return move_terrain[MoveCellIndex(column, row)]; }
  uint8_t Terrain(int column, int row) const { return move_terrain[MoveCellIndex(column, row)]; }
  uint8_t TerrainClass(int column, int row) const { return Terrain(column, row) & 0x0Fu; }
  uint8_t SlopeClass(int column, int row) const { return (Terrain(column, row) >> 4) & 0x07u; }
  // Bit 7 is kept as it was.
  static void PackTerrain(uint8_t& t, int terrainClass, int slopeClass) {
    t = static_cast<uint8_t>((t & 0x80u) | ((static_cast<unsigned>(slopeClass) & 7u) << 4) |
                             (static_cast<unsigned>(terrainClass) & 0xFu));
  }
  void SetTerrain(int column, int row, int terrainClass, int slopeClass) {
    PackTerrain(Terrain(column, row), terrainClass, slopeClass);
  }
  void SetSlopeClass(int column, int row, int slopeClass) {
    uint8_t& t = Terrain(column, row);
    t = static_cast<uint8_t>((t & 0x8Fu) | ((static_cast<unsigned>(slopeClass) & 7u) << 4));
  }
  uint8_t& Fit(int column, int row) { return move_fit[MoveCellIndex(column, row)]; }
  uint8_t Fit(int column, int row) const { return move_fit[MoveCellIndex(column, row)]; }
};

// ---------------------------------------------------------------- exit grid

// The exit grid: 71 x 71 words around a point, column-major (index column x 71 + row, the point
// in cell (35, 35)); per cell the exit axes (bits 0-3), the ground type (bits 4-7) and the
// slope class (bits 8-10). The cells are the filling kind's pitch apart (3 for land and
// infantry, 6 air, 9 water). One grid for the program: each exit search overwrites it.
struct ExitGrid {
  static constexpr int kSize = 71;
  static constexpr int kCentre = 35;
  static constexpr uint32_t kExitBits = 0xF;

  uint32_t cells[kSize * kSize] = {};

  uint32_t& at(int column, int row) { return cells[column * kSize + row]; }
  uint32_t exits(int column, int row) const { return cells[column * kSize + row] & kExitBits; }
  uint32_t groundType(int column, int row) const { return (cells[column * kSize + row] >> 4) & 0xF; }
  uint32_t slopeClass(int column, int row) const { return (cells[column * kSize + row] >> 8) & 0x7; }

  // Whether a cell word is impassable for a movement kind: its ground type and slope class read
  // through the cost table (unknown classes block).
  static bool Blocks(int kind, uint32_t word) {
    const auto cell = static_cast<uint8_t>(((word >> 4) & 0xFu) | (((word >> 8) & 0x7u) << 4));
    return MovementCostBlocks(MovementCostOfCell(kind, cell));
  }
};
// The program's exit grid (made at start-up; ResetExitGrid clears it for tests).
ExitGrid& GetExitGrid();
void ResetExitGrid();

}  // namespace kvz
