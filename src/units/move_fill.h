// The flood fill that every movement kind runs over its move grid, and the grid work around it:
// the per-facing queues threaded through the cells, the steps forward, backward and sideways
// with their turns, the obstacle pass that widens blocked cells by the body's footprint mask,
// turning in place inside a cell, and the reach queries read back from a filled grid. A kind
// gives the fill its step costs and what a cell costs; the rest is one piece of code for all.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#include <immintrin.h>  // the AVX2 build of the fill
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
    for (int t = 0; t < 256; ++t) {
      blocks_[t] = MovementCostBlocks(MovementCostOfCell(kind, static_cast<uint8_t>(t)));
      if (blocks_[t]) bits_[t >> 3] = static_cast<uint8_t>(bits_[t >> 3] | 1u << (t & 7));
    }
  }
  bool operator()(uint8_t terrain) const { return blocks_[terrain]; }
  // The program's table of a kind, made on first use.
  static const BlockingTerrain& OfKind(int kind);
  // Bit j of the two words for j in [first, last] (at most 127): whether bytes[j] blocks. Reads
  // bytes[0 .. last] only.
  void BlockedBits(const uint8_t* bytes, int first, int last, uint64_t* words) const;

 private:
  bool blocks_[256];
  // Bit t & 7 of byte t >> 3: whether terrain byte t blocks.
  uint8_t bits_[32] = {};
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
  // All ones in lane g alone; g << 3 (the entered-with bits of g) in every lane.
  uint16_t own[kMoveDirections][kMoveDirections];
  uint16_t with[kMoveDirections][kMoveDirections];
};
constexpr RelaxTables MakeRelaxTables() {
  RelaxTables t{};
  for (int g = 0; g < kMoveDirections; ++g) {
    for (int m = 0; m < kMoveDirections; ++m) {
      t.steps[g][m] = MoveTurnSteps[g][m];
      t.own[g][m] = m == g ? 0xFFFF : 0;
      t.with[g][m] = static_cast<uint16_t>(g << 3);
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
// With `kBlendByChoice` the lanes are picked as a choice of vectors, which is one blend
// instruction where the fill's AVX2 build inlines this (and three where SSE2 alone builds it, with
// a compare more, so the SSE build does not ask for it).
template <bool kBlendByChoice = false>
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
    own = _mm_loadu_si128(reinterpret_cast<const __m128i*>(detail::kRelaxTables.own[g]));
    take = _mm_or_si128(take, own);
  }
  if (_mm_movemask_epi8(take) == 0) return;
  // A lane of all ones takes `taken`, of zeros keeps `kept`.
  auto blend = [](__m128i mask, __m128i kept, __m128i taken) {
    if constexpr (kBlendByChoice) {
      using Lanes = int16_t __attribute__((vector_size(16)));
      return reinterpret_cast<__m128i>(reinterpret_cast<Lanes>(mask) != 0 ? reinterpret_cast<Lanes>(taken)
                                                                          : reinterpret_cast<Lanes>(kept));
    } else {
      return _mm_or_si128(_mm_and_si128(mask, taken), _mm_andnot_si128(mask, kept));
    }
  };
  _mm_storeu_si128(apSlot, blend(take, ap, action));
  auto* energySlot = reinterpret_cast<__m128i*>(cell.energy_reach);
  _mm_storeu_si128(energySlot, blend(take, _mm_loadu_si128(energySlot), _mm_subs_epu16(energy, steps)));
  auto* flagSlot = reinterpret_cast<__m128i*>(cell.flags);
  const __m128i flags = _mm_loadu_si128(flagSlot);
  const __m128i with = _mm_loadu_si128(reinterpret_cast<const __m128i*>(detail::kRelaxTables.with[g]));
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
// `blocked` is either a test of one cell, blocked(i, j), or a source of whole rows of bits, one
// whose blocked.Row(i, first, last, words) writes bit j of row i for j in [first, last] (as
// BlockingTerrainRows does).
template <typename Blocked, typename Use>
void WithFootprintCover(const uint8_t* mask, int side, int first, int last, Blocked&& blocked, Use&& use) {
  const FootprintMaskBox box = BoxOfFootprintMask(mask);
  if (box.last < 0 || side <= 0) return;
  side = std::min(side, FootprintCover::kMaxSide);
  first = std::max(first, 0);
  last = std::min(last, side - 1);
  FootprintCover cover(side);
  for (int i = first; i <= last; ++i) {
    FootprintCover::Row row;
    if constexpr (requires { blocked.Row(i, first, last, row.bits); }) {
      blocked.Row(i, first, last, row.bits);
    } else {
      // A row's blocked cells gathered as bits, without a branch per cell.
      for (int j = first; j <= std::min(last, 63); ++j) row.bits[0] |= uint64_t{blocked(i, j) ? 1u : 0u} << j;
      for (int j = std::max(first, 64); j <= last; ++j) row.bits[1] |= uint64_t{blocked(i, j) ? 1u : 0u} << (j - 64);
    }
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

// The cells of a buffer set's move grid whose terrain blocks a kind, row by row (grid column i,
// rows 0 up), for the footprint passes: a whole row's bits at a time.
class BlockingTerrainRows {
 public:
  BlockingTerrainRows(const MoveBufferSet& buffers, int kind) : buffers_(buffers), blocks_(BlockingTerrain::OfKind(kind)) {}
  bool operator()(int i, int j) const { return blocks_(buffers_.Terrain(i, j)); }
  void Row(int i, int first, int last, uint64_t* words) const {
    blocks_.BlockedBits(&buffers_.move_terrain[MoveCellIndex(i, 0)], first, last, words);
  }

 private:
  const MoveBufferSet& buffers_;
  const BlockingTerrain& blocks_;
};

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
#define KVZ_MOVE_FILL MoveFill
#include "units/move_fill_body.inc"
#undef KVZ_MOVE_FILL

// The same fill built for processors with AVX2 (three-operand instructions, eight 32-bit lanes
// at once), which the callers pick at run time by MoveFillUsesAvx2(); the same steps in the same
// order with the same integer and float arithmetic (no fused multiply-add), so that it leaves
// every byte as MoveFill does. Where the compiler cannot build it, it is MoveFill itself.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__AVX2__)
#define KVZ_MOVE_FILL_AVX2 1
#pragma GCC push_options
#pragma GCC target("avx2")
#define KVZ_MOVE_FILL MoveFillAvx2
#define KVZ_MOVE_FILL_EIGHT_LANES 1
#include "units/move_fill_body.inc"
#undef KVZ_MOVE_FILL_EIGHT_LANES
#undef KVZ_MOVE_FILL
#pragma GCC pop_options
#else
template <typename Kind>
using MoveFillAvx2 = MoveFill<Kind>;
#endif

// Whether the fills run as MoveFillAvx2: the processor has AVX2 and KVZ_MOVE_FILL_SSE is not set
// in the environment (which keeps every fill on the SSE build, to compare the two). Asked once.
bool MoveFillUsesAvx2();

// Runs `use(fill)` on a fill of `Kind` over the buffer set, built as MoveFillAvx2 where
// MoveFillUsesAvx2() says so, else as MoveFill; returns what `use` returns.
template <typename Kind, typename Use>
decltype(auto) WithMoveFill(Kind& kind, MoveBufferSet& buffers, const MoveStepCosts& costs, bool reserve,
                            MoveQueues* queues, Use&& use) {
  if (MoveFillUsesAvx2()) {
    MoveFillAvx2<Kind> fill(kind, buffers, costs, reserve, queues);
    return use(fill);
  }
  MoveFill<Kind> fill(kind, buffers, costs, reserve, queues);
  return use(fill);
}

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
