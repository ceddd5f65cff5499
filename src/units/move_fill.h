// The flood fill that every movement kind runs over its move grid, and the grid work around it:
// the per-facing queues threaded through the cells, the steps forward, backward and sideways
// with their turns, the obstacle pass that widens blocked cells by the body's footprint mask,
// turning in place inside a cell, and the reach queries read back from a filled grid. A kind
// gives the fill its step costs and what a cell costs; the rest is one piece of code for all.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "game/move_buffers.h"
#include "units/move_grid.h"

namespace kvz {

class FRPath;
class UnitBase;

// Step costs of one fill, in tenths: a straight and a diagonal step of action points (floats:
// the air kind's diagonal is 1.4 straight steps, not rounded) and of energy.
struct MoveStepCosts {
  float straightAp = 0.0f;
  float diagonalAp = 0.0f;
  int32_t straightEnergy = 0;
  int32_t diagonalEnergy = 0;
  // The forward step also pays its eighth turns in energy (the air kind).
  bool energyPaysTurns = false;
  // A forward step improves a cell when its unrounded action exceeds the cell's (the air kind),
  // instead of its truncated action.
  bool forwardComparesExact = false;
  // The computer player's range search: a reverse step also pays its eighth turns in its
  // factor, and cells a step cannot afford are left unmarked.
  bool reverseAddsTurns = false;
  bool writeMarks = true;
};

// The per-facing queues of a fill, threaded through the cells' links: kept outside the fill
// when its rounds are spread over several calls. (0, 0) is the empty end.
struct MoveQueueEnd {
  uint8_t column = 0;
  uint8_t row = 0;
  bool Empty() const { return column == 0 && row == 0; }
  bool operator==(const MoveQueueEnd& o) const { return column == o.column && row == o.row; }
};
struct MoveQueues {
  MoveQueueEnd head[kMoveDirections];
  MoveQueueEnd tail[kMoveDirections];
};

// The footprint mask of a body `length` x `width` world units on a grid of `pitch` units,
// `grow` cells larger on each side: the axes an obstacle at each offset leaves usable. Half
// sizes in cells stay at most `halfCap`, the rebuilt square's half-size at most `reachCap`, so
// extents of any size keep every index inside the 32 x 32 mask.
void BuildFootprintMask(uint8_t* mask, int32_t length, int32_t width, int grow, int pitch,
                        int halfCap = kFootprintMaskCentre - 1, int reachCap = kFootprintMaskCentre);

// What entering a cell of a move grid costs a movement kind, by the cell's terrain and slope.
inline float MoveCellCost(int kind, const MoveBufferSet& buffers, int column, int row) {
  return MovementCostOfCell(kind, buffers.Terrain(column, row));
}

// Which terrain bytes block a movement kind, MovementCostBlocks(MovementCostOfCell(kind, byte)),
// worked out once for all 256 bytes: the obstacle passes ask it for every cell of a grid.
class BlockingTerrain {
 public:
  explicit BlockingTerrain(int kind) {
    for (int t = 0; t < 256; ++t) blocks_[t] = MovementCostBlocks(MovementCostOfCell(kind, static_cast<uint8_t>(t)));
  }
  bool operator()(uint8_t terrain) const { return blocks_[terrain]; }

 private:
  bool blocks_[256];
};

// Clears a buffer set for a fill: no cell reached, no terrain, every axis free, the mask
// cleared. Of the move cells only those written since the last clear are cleared.
void ClearMoveBuffers(MoveBufferSet& buffers);

// The cells a fill expanded, which bound all it writes: an expansion writes the cell and its
// eight neighbours. Handed to the buffer set grown by one cell.
class ExpandedCells {
 public:
  void Add(int column, int row) {
    firstColumn_ = std::min(firstColumn_, column);
    lastColumn_ = std::max(lastColumn_, column);
    firstRow_ = std::min(firstRow_, row);
    lastRow_ = std::max(lastRow_, row);
  }
  void MarkWritten(MoveBufferSet& buffers) const {
    buffers.MarkCellsWritten(firstColumn_ - 1, lastColumn_ + 1, firstRow_ - 1, lastRow_ + 1);
  }

 private:
  int firstColumn_ = kMoveGridSide;
  int lastColumn_ = -1;
  int firstRow_ = kMoveGridSide;
  int lastRow_ = -1;
};

// What entering a cell costs a movement kind for each of the 256 terrain bytes, MovementCostOfCell
// worked out once per kind for the fills (a kind without costs reads every byte as blocked).
class TerrainCosts {
 public:
  explicit TerrainCosts(int kind) {
    for (int t = 0; t < 256; ++t) costs_[t] = MovementCostOfCell(kind, static_cast<uint8_t>(t));
  }
  float operator()(uint8_t terrain) const { return costs_[terrain]; }
  // The program's table of a kind, made on first use.
  static const TerrainCosts& OfKind(int kind);

 private:
  float costs_[256];
};

namespace detail {
// The turn-in-place tables as eight 16-bit lanes, one per facing m: the eighth turns from g to m,
// and all ones where a cell whose axes are `fit` (its low four bits) holds every axis the turn
// from g to m sweeps.
struct RelaxTables {
  uint16_t steps[kMoveDirections][kMoveDirections];
  uint16_t swept[kMoveDirections][16][kMoveDirections];
};
constexpr RelaxTables MakeRelaxTables() {
  RelaxTables t{};
  for (int g = 0; g < kMoveDirections; ++g) {
    for (int m = 0; m < kMoveDirections; ++m) {
      t.steps[g][m] = MoveTurnSteps[g][m];
      const uint8_t sweep = MoveTurnSweep[g][m];
      for (int fit = 0; fit < 16; ++fit) t.swept[g][fit][m] = (fit & sweep) == sweep ? 0xFFFF : 0;
    }
  }
  return t;
}
inline constexpr RelaxTables kRelaxTables = MakeRelaxTables();
}  // namespace detail

// Turning in place inside a cell whose axes are `fit` from grid direction `facing` with
// `actionTenths` and `energyTenths`: every facing the cell's axes allow gets what is left after one tenth of each
// per eighth turn, when that is more than it holds. Each facing reads and writes only its own
// entry, so the eight are worked out side by side where the machine has 16-bit lanes.
// With `enteredBy` 0..15 the entry of `facing` itself is first set to the action and energy, entered
// with that facing by that direction (VisitMoveGridCell): its lane is written with the others,
// so that no narrow store lies in the way of the wide loads.
inline void RelaxMoveCellEntries(MoveGridCell& cell, uint8_t fit, int32_t facing, uint16_t actionTenths,
                                 uint16_t energyTenths, int enteredBy = -1, int state = -1) {
  const int g = facing & 7;
#if defined(__SSE2__)
  // Unsigned 16-bit lanes: action - t saturates to 0 where the turn costs more than there is,
  // and 0 is never more than a reach; energy - t must not go below 0.
  const __m128i zero = _mm_setzero_si128();
  const __m128i steps = _mm_loadu_si128(reinterpret_cast<const __m128i*>(detail::kRelaxTables.steps[g]));
  const __m128i swept = _mm_loadu_si128(reinterpret_cast<const __m128i*>(detail::kRelaxTables.swept[g][fit & 15]));
  const __m128i action = _mm_subs_epu16(_mm_set1_epi16(static_cast<int16_t>(actionTenths)), steps);
  const __m128i energy = _mm_set1_epi16(static_cast<int16_t>(energyTenths));
  auto* apSlot = reinterpret_cast<__m128i*>(cell.ap_reach);
  const __m128i ap = _mm_loadu_si128(apSlot);
  const __m128i notMore = _mm_cmpeq_epi16(_mm_subs_epu16(action, ap), zero);
  const __m128i affordable = _mm_cmpeq_epi16(_mm_subs_epu16(steps, energy), zero);
  __m128i take = _mm_andnot_si128(notMore, _mm_and_si128(swept, affordable));
  // The entered lane: its own facing takes no turn, so its action and energy are those given.
  __m128i own = zero;
  if (enteredBy >= 0) {
    own = _mm_cmpeq_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), _mm_set1_epi16(static_cast<int16_t>(g)));
    take = _mm_or_si128(take, own);
  }
  if (_mm_movemask_epi8(take) == 0) return;
  auto blend = [](__m128i mask, __m128i kept, __m128i taken) {
    return _mm_or_si128(_mm_and_si128(mask, taken), _mm_andnot_si128(mask, kept));
  };
  _mm_storeu_si128(apSlot, blend(take, ap, action));
  auto* energySlot = reinterpret_cast<__m128i*>(cell.energy_reach);
  _mm_storeu_si128(energySlot, blend(take, _mm_loadu_si128(energySlot), _mm_subs_epu16(energy, steps)));
  auto* flagSlot = reinterpret_cast<__m128i*>(cell.flags);
  const __m128i flags = _mm_loadu_si128(flagSlot);
  const __m128i with = _mm_set1_epi16(static_cast<int16_t>(g << 3));
  __m128i turned = blend(take, flags, _mm_or_si128(_mm_andnot_si128(_mm_set1_epi16(0x38), flags), with));
  if (enteredBy >= 0) {
    const int stateBits = state >= 0 ? 0x7 : 0;
    const __m128i by = _mm_set1_epi16(static_cast<int16_t>(((enteredBy & 0xF) << 6) | (state & stateBits)));
    turned = blend(own, turned, _mm_or_si128(_mm_andnot_si128(_mm_set1_epi16(static_cast<int16_t>(0x3C0 | stateBits)), turned), by));
  }
  _mm_storeu_si128(flagSlot, turned);
#else
  if (enteredBy >= 0) {
    cell.ap_reach[g] = actionTenths;
    cell.energy_reach[g] = energyTenths;
    cell.SetEnteredWith(g, static_cast<uint16_t>(g));
    cell.SetEnteredBy(g, static_cast<uint16_t>(enteredBy & 0xF));
    if (state >= 0) cell.SetState(g, static_cast<uint16_t>(state));
  }
  for (int m = 0; m < kMoveDirections; ++m) {
    const uint8_t sweep = MoveTurnSweep[g][m];
    if ((fit & sweep) != sweep) continue;
    const int32_t t = MoveTurnSteps[g][m];
    const int32_t a = actionTenths - t;
    const int32_t e = energyTenths - t;
    if (a > cell.ap_reach[m] && e >= 0) {
      cell.ap_reach[m] = static_cast<uint16_t>(a);
      cell.energy_reach[m] = static_cast<uint16_t>(e);
      cell.SetEnteredWith(m, static_cast<uint16_t>(g));
    }
  }
#endif
}

// The same for cell (column, row) of a buffer set's move grid.
inline void RelaxMoveGridCell(MoveBufferSet& buffers, int32_t column, int32_t row, int32_t facing,
                              uint16_t actionTenths, uint16_t energyTenths, int enteredBy = -1, int state = -1) {
  const int index = MoveCellIndex(column, row);
  RelaxMoveCellEntries(buffers.move_cells[index], buffers.move_fit[index], facing, actionTenths, energyTenths, enteredBy,
                       state);
}

// Stores the action and energy of arrival index k entered by grid direction d in a cell and
// relaxes the cell's other facings from it; the fill states are not touched.
void VisitMoveGridCell(MoveBufferSet& buffers, int32_t k, int32_t d, uint16_t actionTenths, uint16_t energyTenths,
                       int32_t column, int32_t row);

// The budget of a fill: min(action points, steps x pitch x action points per move) and the
// energy for as many moves, each within the 16-bit tenths; both 0 without a move cost.
MoveBudget FillBudget(const EntityState& s, int32_t steps, int32_t pitch);

// The steps of the kinds at pitch 3 (land and infantry) in tenths: 30 and trunc(42) action
// points a straight and a diagonal cell, 3 and trunc(4.2) energy, per point a move costs.
MoveStepCosts GroundStepCosts(const EntityState& s);

// Whether the unit holds points beyond the budget for one more straight step (the not-entered
// mark tells the two apart).
bool HasMoveReserve(const EntityState& s, const MoveBudget& budget, const MoveStepCosts& costs);

// The square of a footprint mask that holds every entry other than kAllAxes (none: last < 0).
struct FootprintMaskBox {
  int first = kFootprintMaskSide;
  int last = -1;
};
FootprintMaskBox BoxOfFootprintMask(const uint8_t* mask);

// What the footprint mask leaves of each cell of a grid of up to 128 x 128 cells once it is laid
// around every blocked cell: for cell (i, j), the AND of the mask's box entries that fall on it
// (the entry at (r, c) falls on (i + r - 15, j + c - 15) of a blocked (i, j)), or 0xFF where none
// does. The blocked cells and each axis bit's cover are kept as rows of bits, so a row of cells
// is spread by a few shifts: the cost grows with the grid, not with its blocked cells times the
// mask.
class FootprintCover {
 public:
  static constexpr int kMaxSide = 128;
  explicit FootprintCover(int side);
  // Lays the mask's box around every blocked cell.
  void Spread(const uint8_t* mask, const FootprintMaskBox& box);
  // The cells of row i whose AND after Spread is other than 0xFF (0xFF where nothing fell), in
  // column order: their columns and ANDs into the arrays (kMaxSide entries each). Returns their
  // count. The set bits of the row are visited, not every cell.
  int RowCells(int i, uint8_t* columns, uint8_t* axes) const;
  // The AND of every cell of row i after Spread into `ands` (kMaxSide entries; 0xFF where nothing
  // fell); false, with `ands` untouched, when nothing fell in the row.
  bool RowAnds(int i, uint8_t* ands) const;

  struct Row {
    uint64_t bits[2] = {0, 0};
    bool Any() const { return (bits[0] | bits[1]) != 0; }
    void Set(int j) { bits[j >> 6] |= uint64_t{1} << (j & 63); }
    bool Test(int j) const { return ((bits[j >> 6] >> (j & 63)) & 1u) != 0; }
  };
  // Blocks the cells of row i whose bits `cells` holds.
  void BlockRow(int i, const Row& cells);

 private:
  // RowAnds' bits that some entries lack and others not, from their cleared rows.
  void ClearedRowAnds(int i, uint8_t* ands) const;

  int side_;
  Row blocked_[kMaxSide];
  Row touched_[kMaxSide];
  // Per axis bit b (0..7) that some entries lack: the cells where one of them fell.
  Row cleared_[8][kMaxSide];
  // Bits no entry of the box lacks: never cleared.
  uint8_t keptBits_ = 0xFF;
  // Bits every entry of the box lacks: cleared wherever anything fell (their cleared_ rows are
  // not laid).
  uint8_t lackedByAll_ = 0;
};

inline void FootprintCover::BlockRow(int i, const Row& cells) {
  blocked_[i].bits[0] |= cells.bits[0];
  blocked_[i].bits[1] |= cells.bits[1];
}

// into[j] &= from[j] for j < n, sixteen bytes at a time where the machine has them.
inline void AndBytes(uint8_t* into, const uint8_t* from, int n) {
  int j = 0;
#if defined(__SSE2__)
  for (; j + 16 <= n; j += 16) {
    auto* to = reinterpret_cast<__m128i*>(into + j);
    _mm_storeu_si128(to, _mm_and_si128(_mm_loadu_si128(to), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + j))));
  }
#endif
  for (; j < n; ++j) into[j] &= from[j];
}

// Lays the footprint mask around every cell of [first, last]^2 of a side x side grid that
// `blocked(i, j)` reports, then hands the cover and the side it covers to `use`; nothing when the
// mask's entries all hold every axis or the grid is empty.
template <typename Blocked, typename Use>
void WithFootprintCover(const uint8_t* mask, int side, int first, int last, Blocked&& blocked, Use&& use) {
  const FootprintMaskBox box = BoxOfFootprintMask(mask);
  if (box.last < 0 || side <= 0) return;
  side = std::min(side, FootprintCover::kMaxSide);
  first = std::max(first, 0);
  last = std::min(last, side - 1);
  FootprintCover cover(side);
  // A row's blocked cells gathered as bits, without a branch per cell.
  for (int i = first; i <= last; ++i) {
    FootprintCover::Row row;
    for (int j = first; j <= std::min(last, 63); ++j) row.bits[0] |= uint64_t{blocked(i, j) ? 1u : 0u} << j;
    for (int j = std::max(first, 64); j <= last; ++j) row.bits[1] |= uint64_t{blocked(i, j) ? 1u : 0u} << (j - 64);
    cover.BlockRow(i, row);
  }
  cover.Spread(mask, box);
  use(static_cast<const FootprintCover&>(cover), side);
}

// ANDs the footprint mask around every cell of [first, last]^2 of a side x side grid that
// `blocked(i, j)` reports: fit(ti, tj, axes) with the AND of the entries falling on each cell
// within the mask's reach (each cell once; `fit` ANDs, so once with the AND is the same as once
// per entry).
template <typename Blocked, typename Fit>
void ApplyFootprintMask(const uint8_t* mask, int side, int first, int last, Blocked&& blocked, Fit&& fit) {
  WithFootprintCover(mask, side, first, last, blocked, [&](const FootprintCover& cover, int n) {
    uint8_t columns[FootprintCover::kMaxSide];
    uint8_t axes[FootprintCover::kMaxSide];
    for (int i = 0; i < n; ++i) {
      const int count = cover.RowCells(i, columns, axes);
      for (int k = 0; k < count; ++k) fit(i, static_cast<int>(columns[k]), axes[k]);
    }
  });
}

// The same for a grid whose fit bytes lie row by row: `row(i)` points at the fit bytes of cells
// (i, 0) .. (i, side - 1), and each row a mask entry falls in is ANDed whole, 0xFF where none
// fell (which leaves those cells as they were).
template <typename Blocked, typename Row>
void AndFootprintMaskIntoRows(const uint8_t* mask, int side, int first, int last, Blocked&& blocked, Row&& row) {
  WithFootprintCover(mask, side, first, last, blocked, [&](const FootprintCover& cover, int n) {
    uint8_t ands[FootprintCover::kMaxSide];
    for (int i = 0; i < n; ++i) {
      if (!cover.RowAnds(i, ands)) continue;
      AndBytes(row(i), ands, n);
    }
  });
}

// The fit bytes of a buffer set's move grid row by row (grid column i, rows 0 up) for
// AndFootprintMaskIntoRows.
inline auto FitRows(MoveBufferSet& buffers) {
  return [&buffers](int i) { return &buffers.Fit(i, 0); };
}

namespace detail {
// By four axis bits: all ones in the 16-bit lane of every direction on one of those axes.
struct AxisMarkLanes {
  alignas(16) uint16_t lanes[16][kMoveDirections];
};
constexpr AxisMarkLanes MakeAxisMarkLanes() {
  AxisMarkLanes t{};
  for (int axes = 0; axes < 16; ++axes) {
    for (int g = 0; g < kMoveDirections; ++g) t.lanes[axes][g] = (axes & MoveAxisBit[g]) != 0 ? 0xFFFF : 0;
  }
  return t;
}
inline constexpr AxisMarkLanes kAxisMarkLanes = MakeAxisMarkLanes();

// What a plain fill's step from a cell does for each move direction j, by the facing f the cell
// was entered with and the cell's axes: whether backing into the neighbour may be tried, whether
// the forward step keeps to the neighbour's axis (and may turn onto it) or slides in keeping f,
// and the forward step's facing, factor multiplier and eighth turns.
struct PlainStepTable {
  uint8_t backAllowed = 0;     // bit j: the cell has j's axis and every axis the turn to j + 4 sweeps
  uint8_t forwardAllowed = 0;  // bit j: on the axis, the turn to j sweeps free axes
  uint8_t slideAllowed = 0;    // bit j: off the axis, the cell has f's axis and j is one or three eighths off f
  uint8_t forwardFacing[kMoveDirections] = {};
  alignas(16) int32_t forwardDiagonal[kMoveDirections] = {};  // all ones where the forward facing is odd
  alignas(16) float forwardMultiplier[kMoveDirections] = {};
  alignas(16) float forwardTurns[kMoveDirections] = {};
  alignas(16) float backTurns[kMoveDirections] = {};
};
struct PlainStepTables {
  PlainStepTable by[kMoveDirections][16];
};
constexpr PlainStepTables MakePlainStepTables() {
  PlainStepTables t{};
  for (int f = 0; f < kMoveDirections; ++f) {
    for (int fit = 0; fit < 16; ++fit) {
      PlainStepTable& e = t.by[f][fit];
      const auto sweeps = [&](int g) { return (fit & MoveTurnSweep[f][g]) == MoveTurnSweep[f][g]; };
      for (int j = 0; j < kMoveDirections; ++j) {
        const int back = (j + 4) & 7;
        const bool onAxis = (fit & MoveAxisBit[j]) != 0;
        const uint8_t bit = static_cast<uint8_t>(1u << j);
        e.backTurns[j] = static_cast<float>(MoveTurnSteps[f][back]);
        if (onAxis && sweeps(back)) e.backAllowed |= bit;
        if (onAxis) {
          if (sweeps(j)) e.forwardAllowed |= bit;
          e.forwardFacing[j] = static_cast<uint8_t>(j);
          e.forwardMultiplier[j] = 1.0f;
          e.forwardTurns[j] = static_cast<float>(MoveTurnSteps[f][j]);
        } else {
          const int turns = MoveTurnSteps[f][j];
          if ((fit & MoveAxisBit[f]) != 0 && (turns == 1 || turns == 3)) e.slideAllowed |= bit;
          e.forwardFacing[j] = static_cast<uint8_t>(f);
          e.forwardMultiplier[j] = turns == 1 ? 1.25f : 1.5625f;
          e.forwardTurns[j] = static_cast<float>(MoveTurnSteps[f][f]);
        }
        e.forwardDiagonal[j] = (e.forwardFacing[j] & 1) != 0 ? -1 : 0;
      }
    }
  }
  return t;
}
inline constexpr PlainStepTables kPlainStepTables = MakePlainStepTables();
}  // namespace detail

// A kind whose step charges (diagonal ? diagonalAp : straightAp) x factor and whose cells are
// entered as VisitMoveGridCell enters them, as the ground kinds' are, says so with
// `static constexpr bool kChargesStepTimesFactor = true`: its plain fill then works out the
// sixteen steps out of a cell side by side, and the fill enters its cells itself.
template <typename Kind>
concept ChargesStepTimesFactor = requires {
  requires Kind::kChargesStepTimesFactor;
};

// The flood fill of one range over a buffer set. `Kind` answers:
//   float Cost(uint8_t terrain): the terrain factor of entering a cell of that terrain byte (0
//     none);
//   float Charge(float factor, bool diagonal, bool forward, const MoveStepCosts& costs): the
//     action a step with that factor costs (forward: not a reverse step);
//   void Visit(int k, int d, uint16_t action, uint16_t energy, int column, int row): a cell's
//     entry improved (the kind's own; not asked of a kind that charges step x factor);
//   void Relax(int column, int row, int k, uint16_t action, uint16_t energy): turning in place.
template <typename Kind>
class MoveFill {
 public:
  // With `queues` the fill keeps its queues there, so that a later fill over the same grid
  // goes on where this one stopped.
  MoveFill(Kind& kind, MoveBufferSet& buffers, const MoveStepCosts& costs, bool reserve, MoveQueues* queues = nullptr)
      : kind_(kind), buffers_(buffers), costs_(costs), reserve_(reserve), q_(queues ? *queues : own_) {}

  void Start(int facing, uint16_t action, uint16_t energy) {
    buffers_.MarkCellsWritten(kMoveGridCentre, kMoveGridCentre, kMoveGridCentre, kMoveGridCentre);
    MoveGridCell& start = buffers_.Cell(kMoveGridCentre, kMoveGridCentre);
    start.ap_reach[facing] = action;
    start.energy_reach[facing] = energy;
    start.SetState(facing, kMoveEntryQueued);
    start.SetEnteredWith(facing, static_cast<uint16_t>(facing));
    kind_.Relax(kMoveGridCentre, kMoveGridCentre, facing, action, energy);
    for (int k = 0; k < kMoveDirections; ++k) start.SetEnteredBy(k, kMoveEnterStart);
    start.fill_a[facing] = 0;
    start.fill_b[facing] = 0;
    q_.head[facing] = q_.tail[facing] = {kMoveGridCentre, kMoveGridCentre};
  }

  // Runs rounds (one entry taken from every queue) until the queues are empty or `maxRounds`
  // have run; true when work is left.
  bool Run(int maxRounds = std::numeric_limits<int>::max()) {
    live_ = 0;
    for (int k = 0; k < kMoveDirections; ++k) live_ |= (q_.head[k].Empty() ? 0u : 1u) << k;
    const bool plain = Plain();
    for (int round = 0; round < maxRounds && live_ != 0; ++round) {
      if (plain) {
        TakeRound<true>();
      } else {
        TakeRound<false>();
      }
    }
#if defined(__SSE2__)
    if (closedMarks_) MarkClosedNeighbours();
#endif
    closedMarks_ = false;
    MarkExpandedWritten();
    return live_ != 0;
  }

 private:
  using CellRef = MoveQueueEnd;

  MoveGridCell& At(CellRef p) { return buffers_.Cell(p.column, p.row); }

  // The player's fill of the ground and water kinds: reverse steps without their turns, forward
  // steps compared truncated and paying no turns in energy, marks written. Its steps are built
  // with these answers fixed, so that the steps test none of them.
  bool Plain() const {
    return !costs_.reverseAddsTurns && !costs_.energyPaysTurns && !costs_.forwardComparesExact && costs_.writeMarks;
  }
  // The computer player's range search of the ground kinds: a plain fill but for reverse steps
  // paying their turns and no marks.
  bool Search() const {
    return costs_.reverseAddsTurns && !costs_.energyPaysTurns && !costs_.forwardComparesExact && !costs_.writeMarks;
  }

  // One round: an entry from every queue that holds any, in facing order. A queue that an
  // expansion earlier in the round fills is taken from in the same round.
  template <bool kPlain>
  void TakeRound() {
    for (int k = 0;; ++k) {
      const unsigned later = live_ >> k;
      if (later == 0) return;
      k += std::countr_zero(later);
      TakeAndExpand<kPlain>(k);
    }
  }

  template <bool kPlain>
  void TakeAndExpand(int k) {
    const CellRef p = q_.head[k];
    if (p.Empty()) return;
    MoveGridCell& cell = At(p);
    const uint16_t flags = cell.flags[k];
    const CellRef next{cell.fill_a[k], cell.fill_b[k]};
    cell.fill_a[k] = 0;
    cell.fill_b[k] = 0;
    cell.flags[k] = static_cast<uint16_t>((flags & ~0x7u) | kMoveEntryExpanded);
    q_.head[k] = next;
    if (next.Empty()) {
      q_.tail[k] = {};
      live_ &= ~(1u << k);
    }
    // The next take from this queue, a round later, reads that cell: it was written long ago.
    __builtin_prefetch(&At(next));
    // Only entries entered by a move are expanded: every move out of a cell turns from the
    // facing the unit entered it with. (Only expanded cells widen the box of written cells: a
    // cell taken without it was entered from an expanded neighbour, or is the start.)
    if (((flags >> 3) & 0x7u) == static_cast<unsigned>(k)) {
      expandedRows_[p.column].Set(p.row);
      Expand<kPlain>(p, k);
    }
  }

  template <bool kPlain>
  void Expand(CellRef p, int f) {
    // A cell off the grid's border has all eight neighbours: no bounds to check.
    const bool inner = p.column > 0 && p.row > 0 && p.column < kMoveGridSide - 1 && p.row < kMoveGridSide - 1;
    if (inner) {
#if defined(__SSE2__)
      if constexpr (ChargesStepTimesFactor<Kind>) {
        if constexpr (kPlain) {
          ExpandPlainInner<false>(p, f);
          return;
        } else if (Search()) {
          ExpandPlainInner<true>(p, f);
          return;
        }
      }
#endif
      ExpandFrom<true, kPlain>(p, f);
    } else {
      ExpandFrom<false, kPlain>(p, f);
    }
  }

  template <bool kInner, bool kPlain>
  void ExpandFrom(CellRef p, int f) {
    const int pIndex = MoveCellIndex(p.column, p.row);
    const MoveGridCell& from = buffers_.move_cells[pIndex];
    const int32_t action = from.ap_reach[f];
    const int32_t energy = from.energy_reach[f];
    const uint8_t pFit = buffers_.move_fit[pIndex];
    const uint8_t* const sweep = MoveTurnSweep[f];
    const uint8_t* const steps = MoveTurnSteps[f];
    const uint8_t own = MoveAxisBit[f];
    unsigned filled = 0;
    for (int j = 0; j < kMoveDirections; ++j) {
      const int nc = p.column + MoveDirStep[j].column;
      const int nr = p.row + MoveDirStep[j].row;
      if (!kInner && (nc < 0 || nr < 0 || nc >= kMoveGridSide || nr >= kMoveGridSide)) continue;
      const int nIndex = pIndex + MoveDirStep[j].column * kMoveGridSide + MoveDirStep[j].row;
      const CellRef n{static_cast<uint8_t>(nc), static_cast<uint8_t>(nr)};
      MoveGridCell& cell = buffers_.move_cells[nIndex];
      const uint8_t nFit = buffers_.move_fit[nIndex];
      const uint8_t b = MoveAxisBit[j];
      const int back = (j + 4) & 7;
      if ((nFit & b) == 0) {
        // N lacks the step's axis: neither way in is allowed.
        Refuse<kPlain>(cell, back, true);
        Refuse<kPlain>(cell, j, true);
        continue;
      }
      const float c = kind_.Cost(buffers_.move_terrain[nIndex]);
      auto sweeps = [pFit, sweep](int g) { return (pFit & sweep[g]) == sweep[g]; };
      const bool bothAxes = (pFit & b) != 0;

      // Backing into N keeps the facing opposite to the move.
      // (Without the turns the factor is c x 1.25 itself: adding 0 changes only a factor of
      // -0, which is refused as 0 is.)
      const float backFactor =
          !kPlain && costs_.reverseAddsTurns && c != 0.0f ? c * 1.25f + static_cast<float>(steps[back]) : c * 1.25f;
      Candidate<kPlain>(n, cell, nFit, j, back, bothAxes && sweeps(back), backFactor, steps[back], action, energy, false,
                        filled);

      // Forward onto N's axis with facing j, or, where the body cannot turn onto that axis here,
      // sliding into N keeping its facing. (One step with its arguments picked, so that the
      // step is written out once.)
      const int turns = steps[j];
      const bool slides = (pFit & own) != 0 && (nFit & own) != 0 && (turns == 1 || turns == 3) && c != 0.0f;
      const int g = bothAxes ? j : f;
      Candidate<kPlain>(n, cell, nFit, j, g, bothAxes ? sweeps(j) : slides,
                        bothAxes ? c : c * (turns == 1 ? 1.25f : 1.5625f), steps[g], action, energy, true, filled);
    }
    live_ |= filled;
  }

#if defined(__SSE2__)
  // ExpandFrom of a plain fill from a cell off the border, the same steps in the same order:
  // the action and energy of the sixteen ways into the eight neighbours (backing in, and forward
  // or sliding) are worked out four at a time, and only the ways that mark a cell or improve it
  // are then taken one by one, in the order ExpandFrom takes them. With `kSearch` the same for
  // the computer player's search (Search()): a reverse step's factor adds its eighth turns, and
  // no marks are written, so only the ways that improve a cell are taken.
  template <bool kSearch>
  void ExpandPlainInner(CellRef p, int f) {
    const int pIndex = MoveCellIndex(p.column, p.row);
    MoveGridCell* const here = &buffers_.move_cells[pIndex];
    const uint8_t* const fitHere = &buffers_.move_fit[pIndex];
    const uint8_t* const terrainHere = &buffers_.move_terrain[pIndex];
    const int32_t action = here->ap_reach[f];
    const int32_t energy = here->energy_reach[f];
    const detail::PlainStepTable& table = detail::kPlainStepTables.by[f][fitHere[0] & 15];
    const uint8_t own = MoveAxisBit[f];
    // Per neighbour j: whether it has j's axis and f's, its terrain factor, and the reach of the
    // two facings the ways into it arrive with.
    uint64_t fits = 0;
    float cost[kMoveDirections];
    __m128i backReach = _mm_setzero_si128(), forwardReach = _mm_setzero_si128();
    [&]<int... j>(std::integer_sequence<int, j...>) {
      ((fits |= uint64_t{fitHere[kNeighbourOffset[j]]} << (8 * j),
        cost[j] = kind_.Cost(terrainHere[kNeighbourOffset[j]]),
        backReach = _mm_insert_epi16(backReach, here[kNeighbourOffset[j]].ap_reach[(j + 4) & 7], j),
        forwardReach = _mm_insert_epi16(forwardReach, here[kNeighbourOffset[j]].ap_reach[table.forwardFacing[j]], j)),
       ...);
    }(std::make_integer_sequence<int, kMoveDirections>{});
    const __m128 zero = _mm_setzero_ps();
    const __m128i zeroI = _mm_setzero_si128();
    // Bit j: neighbour j has j's axis; has f's axis.
    const __m128i fitBytes = _mm_cvtsi64_si128(static_cast<long long>(fits));
    const unsigned onAxis =
        ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(fitBytes, _mm_cvtsi64_si128(0x0804020108040201LL)), zeroI))) & 0xFFu;
    const unsigned ownAxis =
        ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(fitBytes, _mm_set1_epi8(static_cast<char>(own))), zeroI))) & 0xFFu;
    const __m128 start = _mm_set1_ps(static_cast<float>(action));
    const __m128i startEnergy = _mm_set1_epi32(energy);
    const __m128 straightAp = _mm_set1_ps(costs_.straightAp), diagonalAp = _mm_set1_ps(costs_.diagonalAp);
    const __m128i straightEnergy = _mm_set1_epi32(costs_.straightEnergy);
    const __m128i diagonalEnergy = _mm_set1_epi32(costs_.diagonalEnergy);
    auto pick = [](__m128i mask, __m128i yes, __m128i no) {
      return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
    };
    // Backing in arrives with facing j + 4, which is diagonal where j is.
    const __m128i oddLanes = _mm_setr_epi32(0, -1, 0, -1);
    const __m128 backAp = _mm_castsi128_ps(pick(oddLanes, _mm_castps_si128(diagonalAp), _mm_castps_si128(straightAp)));
    const __m128i backEnergy = _mm_sub_epi32(startEnergy, pick(oddLanes, diagonalEnergy, straightEnergy));
    const unsigned backEnergyLeft =
        static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(backEnergy, zeroI)))) * 0x11u;
    alignas(16) int32_t backAction[kMoveDirections], forwardAction[kMoveDirections];
    alignas(16) int32_t forwardEnergy[kMoveDirections];
    unsigned costed = 0, backLeft = 0, forwardLeft = 0, backBetter = 0, forwardBetter = 0, forwardEnergyLeft = 0;
    const __m128 costs[2] = {_mm_setr_ps(cost[0], cost[1], cost[2], cost[3]), _mm_setr_ps(cost[4], cost[5], cost[6], cost[7])};
    const __m128i backHas[2] = {_mm_unpacklo_epi16(backReach, zeroI), _mm_unpackhi_epi16(backReach, zeroI)};
    const __m128i forwardHas[2] = {_mm_unpacklo_epi16(forwardReach, zeroI), _mm_unpackhi_epi16(forwardReach, zeroI)};
#pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
      const int shift = 4 * h;
      const __m128 c = costs[h];
      costed |= static_cast<unsigned>(_mm_movemask_ps(_mm_cmpneq_ps(c, zero))) << shift;
      // (action - step x factor) - turns, rounded as the single steps round it.
      const __m128 backTurns = _mm_load_ps(table.backTurns + shift);
      __m128 backFactor = _mm_mul_ps(c, _mm_set1_ps(1.25f));
      if constexpr (kSearch) backFactor = _mm_add_ps(backFactor, backTurns);
      const __m128 back = _mm_sub_ps(_mm_sub_ps(start, _mm_mul_ps(backAp, backFactor)), backTurns);
      backLeft |= static_cast<unsigned>(_mm_movemask_ps(_mm_cmpgt_ps(back, zero))) << shift;
      const __m128i backT = _mm_cvttps_epi32(back);
      _mm_store_si128(reinterpret_cast<__m128i*>(backAction + shift), backT);
      backBetter |= static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(backT, backHas[h])))) << shift;

      // Forward onto j's axis with facing j, or sliding in with facing f.
      const __m128i diagonal = _mm_load_si128(reinterpret_cast<const __m128i*>(table.forwardDiagonal + shift));
      const __m128 forwardAp = _mm_castsi128_ps(pick(diagonal, _mm_castps_si128(diagonalAp), _mm_castps_si128(straightAp)));
      const __m128 fwd = _mm_sub_ps(
          _mm_sub_ps(start, _mm_mul_ps(forwardAp, _mm_mul_ps(c, _mm_load_ps(table.forwardMultiplier + shift)))),
          _mm_load_ps(table.forwardTurns + shift));
      forwardLeft |= static_cast<unsigned>(_mm_movemask_ps(_mm_cmpgt_ps(fwd, zero))) << shift;
      const __m128i fwdT = _mm_cvttps_epi32(fwd);
      _mm_store_si128(reinterpret_cast<__m128i*>(forwardAction + shift), fwdT);
      const __m128i fwdEnergy = _mm_sub_epi32(startEnergy, pick(diagonal, diagonalEnergy, straightEnergy));
      _mm_store_si128(reinterpret_cast<__m128i*>(forwardEnergy + shift), fwdEnergy);
      forwardEnergyLeft |= static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(fwdEnergy, zeroI))))
                           << shift;
      forwardBetter |= static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(fwdT, forwardHas[h]))))
                       << shift;
    }
    const unsigned backPass = onAxis & table.backAllowed & costed & backLeft & backEnergyLeft;
    const unsigned forwardMay = table.forwardAllowed | (table.slideAllowed & ownAxis);
    const unsigned forwardPass = onAxis & forwardMay & costed & forwardLeft & forwardEnergyLeft;
    // A neighbour is left alone when both of its ways pass without improving it. A closed one
    // (no axis at all) only ever takes the lacking-axis mark on the two entries of the step's
    // axis, whoever steps in and in whatever order: those marks are written once the run ends,
    // from the cells it expanded (MarkClosedNeighbours).
    unsigned quiet = 0;
    if constexpr (kSearch) {
      // Without marks only the ways that improve a cell are taken (an entry that backing in
      // raised is not improved by a way forward that did not improve it before).
      quiet = ~((backPass & backBetter) | (forwardPass & forwardBetter));
    } else {
      const unsigned closed =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(fitBytes, _mm_set1_epi8(kAllAxes)), zeroI))) & 0xFFu;
      if (closed != 0) closedMarks_ = true;
      quiet = (backPass & ~backBetter & forwardPass & ~forwardBetter) | closed;
    }
    const uint16_t refused = reserve_ ? kMoveMarkReserve : kMoveMarkSpent;
    const int32_t backEnergyOf[2] = {energy - costs_.straightEnergy, energy - costs_.diagonalEnergy};
    unsigned filled = 0;
    for (unsigned todo = ~quiet & 0xFFu; todo != 0; todo &= todo - 1) {
      const int j = std::countr_zero(todo);
      const unsigned bit = 1u << j;
      MoveGridCell& cell = here[kNeighbourOffset[j]];
      const auto neighbourFit = static_cast<uint8_t>(fits >> (8 * j));
      const CellRef n{static_cast<uint8_t>(p.column + MoveDirStep[j].column),
                      static_cast<uint8_t>(p.row + MoveDirStep[j].row)};
      const int back = (j + 4) & 7;
      if ((onAxis & bit) == 0) {
        if constexpr (!kSearch) {
          cell.SetMark(back, kMoveMarkNoAxis);
          cell.SetMark(j, kMoveMarkNoAxis);
        }
        continue;
      }
      bool entered = false;
      if ((backPass & bit) == 0) {
        if constexpr (!kSearch) cell.SetMark(back, refused);
      } else if ((backBetter & bit) != 0) {
        Enter(n, cell, neighbourFit, j, back, static_cast<uint16_t>(backAction[j]), static_cast<uint16_t>(backEnergyOf[j & 1]),
              filled);
        entered = true;
      }
      const int g = table.forwardFacing[j];
      if ((forwardPass & bit) == 0) {
        if constexpr (!kSearch) cell.SetMark(g, refused);
      } else if (entered ? cell.ap_reach[g] < static_cast<uint16_t>(forwardAction[j]) : (forwardBetter & bit) != 0) {
        Enter(n, cell, neighbourFit, j, g, static_cast<uint16_t>(forwardAction[j]), static_cast<uint16_t>(forwardEnergy[j]), filled);
      }
    }
    live_ |= filled;
  }
  // The index step from a cell to its neighbour in each direction.
  static constexpr int kNeighbourOffset[kMoveDirections] = {
      MoveDirStep[0].column * kMoveGridSide + MoveDirStep[0].row, MoveDirStep[1].column * kMoveGridSide + MoveDirStep[1].row,
      MoveDirStep[2].column * kMoveGridSide + MoveDirStep[2].row, MoveDirStep[3].column * kMoveGridSide + MoveDirStep[3].row,
      MoveDirStep[4].column * kMoveGridSide + MoveDirStep[4].row, MoveDirStep[5].column * kMoveGridSide + MoveDirStep[5].row,
      MoveDirStep[6].column * kMoveGridSide + MoveDirStep[6].row, MoveDirStep[7].column * kMoveGridSide + MoveDirStep[7].row};
#endif

  // A step that cannot enter: the not-entered mark of facing g, when marks are written.
  template <bool kPlain>
  void Refuse(MoveGridCell& cell, int g, bool lacksAxis) {
    if (kPlain || costs_.writeMarks) cell.SetMark(g, lacksAxis ? kMoveMarkNoAxis : reserve_ ? kMoveMarkReserve : kMoveMarkSpent);
  }

  // A step from a cell in move direction j arriving with facing g after `turns` eighth turns,
  // into N, whose axis the step has.
  // Inlined into ExpandFrom's two calls whatever the kind: out of line its arguments and the
  // fill's state cross a call on every step.
  template <bool kPlain>
  [[gnu::always_inline]] void Candidate(CellRef n, MoveGridCell& cell, uint8_t fit, int j, int g, bool allowed, float factor,
                                        int32_t turns, int32_t action, int32_t energy, bool forward, unsigned& filled) {
    if (!allowed || factor == 0.0f) {
      Refuse<kPlain>(cell, g, false);
      return;
    }
    const bool diagonal = (g & 1) != 0;
    const float newAction =
        static_cast<float>(action) - kind_.Charge(factor, diagonal, forward, costs_) - static_cast<float>(turns);
    int32_t newEnergy = energy - (diagonal ? costs_.diagonalEnergy : costs_.straightEnergy);
    if (!kPlain && forward && costs_.energyPaysTurns) newEnergy -= turns;
    if (newAction > 0.0f && newEnergy > 0) {
      const auto truncated = static_cast<uint16_t>(static_cast<int32_t>(newAction));
      const bool better = !kPlain && forward && costs_.forwardComparesExact
                              ? static_cast<float>(cell.ap_reach[g]) < newAction
                              : cell.ap_reach[g] < truncated;
      if (better) Enter(n, cell, fit, j, g, truncated, static_cast<uint16_t>(newEnergy), filled);
    } else {
      Refuse<kPlain>(cell, g, false);
    }
  }

  // Entering N (`cell`, whose axes are `fit`) with facing g; the bit of g's queue goes into
  // `filled`, which the caller hands to live_ once its expansion is done.
  [[gnu::always_inline]] void Enter(CellRef n, MoveGridCell& cell, uint8_t fit, int j, int g, uint16_t action, uint16_t energy,
                                    unsigned& filled) {
    const uint16_t state = cell.State(g);
    CellRef& head = q_.head[g];
    CellRef& tail = q_.tail[g];
    // A kind that enters cells as every kind does (VisitMoveGridCell) gets the entry's state as
    // it stands afterwards in the same wide store, so that no narrow store to the flags lies in
    // the way of the next wide load of them.
    constexpr bool kStateWithVisit = ChargesStepTimesFactor<Kind>;
    if constexpr (kStateWithVisit) {
      const bool queued = state == kMoveEntryUnreached || state == kMoveEntryQueued || !(head == n);
      RelaxMoveCellEntries(cell, fit, g, action, energy, j & 0xF, queued ? kMoveEntryQueued : state);
    } else {
      kind_.Visit(g, j, action, energy, n.column, n.row);
    }
    // However the entry stood, its queue holds something afterwards.
    filled |= 1u << g;
    if (state == kMoveEntryUnreached) {
      if constexpr (!kStateWithVisit) cell.SetState(g, kMoveEntryQueued);
      cell.fill_a[g] = 0;
      cell.fill_b[g] = 0;
      if (tail.Empty()) {
        head = tail = n;
      } else {
        MoveGridCell& last = At(tail);
        last.fill_a[g] = n.column;
        last.fill_b[g] = n.row;
        tail = n;
      }
    } else if (state == kMoveEntryQueued) {
      if (tail.Empty()) head = tail = n;
    } else if (!(head == n)) {
      // An expanded entry that improved is expanded again, first.
      if constexpr (!kStateWithVisit) cell.SetState(g, kMoveEntryQueued);
      cell.fill_a[g] = head.column;
      cell.fill_b[g] = head.row;
      if (head.Empty()) tail = n;
      head = n;
    }
  }

#if defined(__SSE2__)
  // The lacking-axis marks of every closed cell (no axis left) beside an expanded cell, whose
  // expansion left it out: the two entries of each axis along which such a cell lies next to it.
  // (Every step into a closed cell lacks its axis, so these are all the marks it ever takes, in
  // any order; a border cell's expansion, which marks them itself, marks the same.) Rows of
  // expanded cells are spread by one cell along each axis, as in FootprintCover.
  void MarkClosedNeighbours() {
    using Row = FootprintCover::Row;
    auto up = [](const Row& r) {  // row i to i + 1
      return Row{{r.bits[0] << 1, (r.bits[1] << 1) | (r.bits[0] >> 63)}};
    };
    auto down = [](const Row& r) {  // row i to i - 1
      return Row{{(r.bits[0] >> 1) | (r.bits[1] << 63), r.bits[1] >> 1}};
    };
    auto either = [](const Row& a, const Row& b) { return Row{{a.bits[0] | b.bits[0], a.bits[1] | b.bits[1]}}; };
    const Row none;
    const __m128i zero = _mm_setzero_si128();
    const __m128i axes = _mm_set1_epi8(kAllAxes);
    for (int c = 0; c < kMoveGridSide; ++c) {
      const Row& left = c > 0 ? expandedRows_[c - 1] : none;
      const Row& here = expandedRows_[c];
      const Row& right = c + 1 < kMoveGridSide ? expandedRows_[c + 1] : none;
      if (!left.Any() && !here.Any() && !right.Any()) continue;
      // A cell (c, r) lies on axis a of an expanded cell P when P is one step along a from it:
      // P = (c -+ 1, r) on axis 1, (c -+ 1, r +- 1) on axes 2 and 8, (c, r +- 1) on axis 4.
      const Row on[4] = {either(left, right), either(down(left), up(right)), either(down(here), up(here)),
                         either(down(right), up(left))};
      // The closed cells of column c, sixteen rows at a time.
      const uint8_t* const fit = &buffers_.move_fit[MoveCellIndex(c, 0)];
      Row closed;
      for (int r = 0; r + 16 <= kMoveGridSide; r += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fit + r));
        const auto bits = static_cast<uint64_t>(
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(bytes, axes), zero))));
        closed.bits[r >> 6] |= bits << (r & 63);
      }
      for (int r = kMoveGridSide / 16 * 16; r < kMoveGridSide; ++r) {
        if ((fit[r] & kAllAxes) == 0) closed.Set(r);
      }
      for (int w = 0; w < 2; ++w) {
        uint64_t rest = closed.bits[w] & (on[0].bits[w] | on[1].bits[w] | on[2].bits[w] | on[3].bits[w]);
        for (; rest != 0; rest &= rest - 1) {
          const int r = 64 * w + std::countr_zero(rest);
          const unsigned shift = static_cast<unsigned>(r & 63);
          const unsigned lacked = static_cast<unsigned>(((on[0].bits[w] >> shift) & 1u) | (((on[1].bits[w] >> shift) & 1u) << 1) |
                                                        (((on[2].bits[w] >> shift) & 1u) << 2) | (((on[3].bits[w] >> shift) & 1u) << 3));
          // The mark bits of the entries on those axes become the lacking-axis mark.
          auto* flags = reinterpret_cast<__m128i*>(buffers_.Cell(c, r).flags);
          const __m128i marked = _mm_load_si128(reinterpret_cast<const __m128i*>(detail::kAxisMarkLanes.lanes[lacked]));
          const __m128i keep = _mm_andnot_si128(_mm_and_si128(marked, _mm_set1_epi16(0xC00)), _mm_loadu_si128(flags));
          _mm_storeu_si128(flags, _mm_or_si128(keep, _mm_and_si128(marked, _mm_set1_epi16(kMoveMarkNoAxis << 10))));
        }
      }
    }
  }
#endif

  // Hands the box of the cells expanded since the last call, grown by one cell, to the buffer
  // set as written (an expansion writes the cell and its eight neighbours), and forgets them.
  void MarkExpandedWritten() {
    int firstColumn = kMoveGridSide, lastColumn = -1;
    FootprintCover::Row rows;
    for (int c = 0; c < kMoveGridSide; ++c) {
      FootprintCover::Row& column = expandedRows_[c];
      if (!column.Any()) continue;
      firstColumn = std::min(firstColumn, c);
      lastColumn = c;
      rows.bits[0] |= column.bits[0];
      rows.bits[1] |= column.bits[1];
      column = {};
    }
    if (lastColumn < 0) return;
    const int firstRow = rows.bits[0] != 0 ? std::countr_zero(rows.bits[0]) : 64 + std::countr_zero(rows.bits[1]);
    const int lastRow = rows.bits[1] != 0 ? 127 - std::countl_zero(rows.bits[1]) : 63 - std::countl_zero(rows.bits[0]);
    buffers_.MarkCellsWritten(firstColumn - 1, lastColumn + 1, firstRow - 1, lastRow + 1);
  }

  Kind& kind_;
  MoveBufferSet& buffers_;
  MoveStepCosts costs_;
  bool reserve_;
  MoveQueues own_;
  MoveQueues& q_;
  // Bit k: queue k is not empty (kept while Run runs).
  unsigned live_ = 0;
  // Whether an expansion left a closed neighbour's marks to MarkClosedNeighbours.
  bool closedMarks_ = false;
  // The cells expanded in this Run, by column.
  FootprintCover::Row expandedRows_[kMoveGridSide];
};

// ---------------------------------------------------------------- reading a filled grid

// The cell of a world point in a grid of `pitch` centred on the unit, false outside it.
bool MoveCellOfPoint(const EntityState& s, int32_t x, int32_t z, int32_t pitch, int& column, int& row);

// What the unit has left on arriving at a cell: per arrival index (grid order, or world facings
// with `worldOrder`), the action points and energy beyond the fill's budget and the shots they
// pay for. The caller owns the record.
ReachInfo* ReachInfoOfCell(const EntityState& s, const MoveBufferSet& buffers, int column, int row, bool worldOrder);

// The world facing of the best way into a cell (the first of the greatest reach), 200 when
// none reaches it.
int32_t ArrivalFacingOfCell(const MoveBufferSet& buffers, int column, int row);

// The reach queries of the movement kinds that read the fill as it stands, over the kind's pitch:
// the record of the cell under a world point (world facings), of a grid cell (grid order; null
// outside the grid), and the arrival facing at a world point (200 outside or unreached).
ReachInfo* ReachInfoAtPoint(const EntityState& s, const MoveBufferSet& buffers, int32_t x, int32_t z, int32_t pitch);
ReachInfo* ReachInfoAtGridCell(const EntityState& s, const MoveBufferSet& buffers, int column, int row);
int32_t ArrivalFacingAtPoint(const EntityState& s, const MoveBufferSet& buffers, int32_t x, int32_t z, int32_t pitch);
// Whether a column and row lie inside the move grid.
inline bool IsMoveGridCell(int column, int row) {
  return column >= 0 && row >= 0 && column < kMoveGridSide && row < kMoveGridSide;
}

// The path of a filled grid of `pitch` to (x, z) arriving with the world facing: the way back
// through the entering directions, checked forward for enemy fire and sightings, its heights
// `surface(x, z) + lift`. Null when the unit is locked, the goal lies outside or was never
// reached with that facing, or the way back does not lead to the unit. With `singleEntry` the
// grid holds one entry per cell (entry 0, entered with the facing of the last step, the
// infantry's) and a facing there costs its turn from that one.
FRPath* FindMoveGridPath(UnitBase& unit, int32_t x, int32_t z, int32_t facing, int32_t pitch,
                         float (*surface)(float x, float z), float lift, bool singleEntry = false);

}  // namespace kvz
