// What the move-range fills of the movement kinds share: the per-facing fill over a buffer set
// with its queues and step costs, the footprint masks and the obstacle pass that ANDs them
// around blocked cells, and the reading of a filled range by the reach queries. The land and
// water kinds fill with it; the kinds' own files say where they differ.
#pragma once

#include <algorithm>
#include <cstdint>

#include "entities/entity_state.h"
#include "game/move_buffers.h"
#include "game/movement_cost.h"
#include "units/move_grid.h"
#include "units/unit_base.h"

namespace kvz::fill {

// Tenths values are 16-bit: a budget never exceeds 6553 points.
constexpr int32_t kMaxBudget = 6553;
// The divisor of an attack that costs nothing: no quotient of 16-bit values reaches 1.
constexpr uint32_t kNoAttackDivisor = 999999;

struct CellRef {
  uint8_t column = 0;
  uint8_t row = 0;
  bool Empty() const { return column == 0 && row == 0; }
  bool operator==(const CellRef& o) const { return column == o.column && row == o.row; }
};

// The per-facing queues of one fill: heads and tails threaded through the cells' links.
struct MoveQueues {
  CellRef head[kMoveDirections];
  CellRef tail[kMoveDirections];
};

// The step costs of one fill in tenths.
struct StepCosts {
  uint32_t straightAp = 0;
  uint32_t diagonalAp = 0;
  int32_t straightEnergy = 0;
  int32_t diagonalEnergy = 0;
};

inline float CostOf(int kind, const MoveGridCell& cell) { return MovementCostOfCell(kind, cell.terrain); }

// The part of the footprint mask that is not all four axes, so that the obstacle pass ANDs only
// the bytes that change something.
struct MaskBox {
  int first = kFootprintMaskSide;
  int last = -1;
};

inline MaskBox BoxOf(const uint8_t* mask) {
  MaskBox box;
  for (int r = 0; r < kFootprintMaskSide; ++r) {
    for (int c = 0; c < kFootprintMaskSide; ++c) {
      if (mask[r * kFootprintMaskSide + c] == kAllAxes) continue;
      box.first = std::min({box.first, r, c});
      box.last = std::max({box.last, r, c});
    }
  }
  return box;
}

// ANDs the mask around every cell of [first, last]^2 of a side x side grid whose cost blocks:
// fit(c, r) & mask(dc, dr) for the cells within the mask's reach.
template <typename Blocked, typename Fit>
void ObstaclePass(const uint8_t* mask, int side, int first, int last, Blocked&& blocked, Fit&& fit) {
  const MaskBox box = BoxOf(mask);
  if (box.last < 0) return;
  for (int i = first; i <= last; ++i) {
    for (int j = first; j <= last; ++j) {
      if (!blocked(i, j)) continue;
      const int r0 = std::max(box.first, kFootprintMaskCentre - i);
      const int r1 = std::min(box.last, side - 1 + kFootprintMaskCentre - i);
      const int c0 = std::max(box.first, kFootprintMaskCentre - j);
      const int c1 = std::min(box.last, side - 1 + kFootprintMaskCentre - j);
      for (int r = r0; r <= r1; ++r) {
        const uint8_t* row = mask + r * kFootprintMaskSide;
        const int ti = i + r - kFootprintMaskCentre;
        for (int c = c0; c <= c1; ++c) fit(ti, j + c - kFootprintMaskCentre, row[c]);
      }
    }
  }
}

// The footprint mask of a body `length` x `width` world units on a grid of `pitch` units,
// `grow` cells larger on each side: the axes an obstacle at each offset leaves usable. The half
// sizes in cells are at most `halfCap`, the rebuilt square's half-size at most `reachCap`, so
// extents of any size keep every index inside the 32 x 32 mask.
void BuildMask(uint8_t* mask, int32_t length, int32_t width, int grow, int pitch = 3,
               int halfCap = kFootprintMaskCentre - 1, int reachCap = kFootprintMaskCentre);

// Clears the mask and the cells and frees every axis of every cell.
void ClearBuffers(MoveBufferSet& buffers);

// Turning in place inside a cell from grid direction `facing` with `actionTenths` and
// `energyTenths`: every facing the cell's axes allow gets what is left after one tenth of each
// per eighth turn, when that is more than it holds.
void TurnInPlace(MoveBufferSet& buffers, int32_t column, int32_t row, int32_t facing, uint16_t actionTenths,
                 uint16_t energyTenths);

// The flood fill of one range over a buffer set, per arrival facing with turning in place,
// reversing and side-steps. `turn(column, row, facing, actionTenths, energyTenths)` is the
// kind's turning in place inside a cell.
template <typename Turn>
class MoveFill {
 public:
  MoveFill(Turn turn, MoveBufferSet& buffers, int kind, const StepCosts& costs, bool reserve)
      : turn_(turn), buffers_(buffers), kind_(kind), costs_(costs), reserve_(reserve) {}

  void Start(int facing, uint16_t action, uint16_t energy) {
    MoveGridCell& start = buffers_.Cell(kMoveGridCentre, kMoveGridCentre);
    start.ap_reach[facing] = action;
    start.energy_reach[facing] = energy;
    start.SetState(facing, kMoveEntryQueued);
    start.SetEnteredWith(facing, static_cast<uint16_t>(facing));
    turn_(kMoveGridCentre, kMoveGridCentre, facing, action, energy);
    for (int k = 0; k < kMoveDirections; ++k) start.SetEnteredBy(k, kMoveEnterStart);
    start.fill_a[facing] = 0;
    start.fill_b[facing] = 0;
    queues_.head[facing] = queues_.tail[facing] = {kMoveGridCentre, kMoveGridCentre};
  }

  void Run() {
    bool any = true;
    while (any) {
      for (int k = 0; k < kMoveDirections; ++k) TakeAndExpand(k);
      any = false;
      for (const CellRef& head : queues_.head) any = any || !head.Empty();
    }
  }

 private:
  MoveGridCell& At(CellRef p) { return buffers_.Cell(p.column, p.row); }

  void TakeAndExpand(int k) {
    const CellRef p = queues_.head[k];
    if (p.Empty()) return;
    MoveGridCell& cell = At(p);
    queues_.head[k] = {cell.fill_a[k], cell.fill_b[k]};
    if (queues_.head[k].Empty()) queues_.tail[k] = {};
    cell.fill_a[k] = 0;
    cell.fill_b[k] = 0;
    cell.SetState(k, kMoveEntryExpanded);
    // Only entries entered by a move are expanded: every move out of a cell turns from the
    // facing the unit entered it with.
    if (cell.EnteredWith(k) == k) Expand(p, k);
  }

  void Expand(CellRef p, int f) {
    const MoveGridCell& from = At(p);
    const int32_t action = from.ap_reach[f];
    const int32_t energy = from.energy_reach[f];
    const uint8_t pFit = buffers_.Fit(p.column, p.row);
    for (int j = 0; j < kMoveDirections; ++j) {
      const int nc = p.column + MoveDirStep[j].column;
      const int nr = p.row + MoveDirStep[j].row;
      if (nc < 0 || nr < 0 || nc >= kMoveGridSide || nr >= kMoveGridSide) continue;
      const CellRef n{static_cast<uint8_t>(nc), static_cast<uint8_t>(nr)};
      const uint8_t nFit = buffers_.Fit(nc, nr);
      const uint8_t b = MoveAxisBit[j];
      const bool lacksAxis = (nFit & b) == 0;
      const float c = lacksAxis ? 0.0f : CostOf(kind_, At(n));
      const bool bothAxes = (pFit & b) != 0 && !lacksAxis;
      auto sweeps = [pFit, f](int g) { return (pFit & MoveTurnSweep[f][g]) == MoveTurnSweep[f][g]; };

      // Backing into N keeps the facing opposite to the move.
      const int back = (j + 4) % kMoveDirections;
      Candidate(n, j, back, bothAxes && sweeps(back), c * 1.25f, f, action, energy, lacksAxis);

      if (bothAxes) {
        Candidate(n, j, j, sweeps(j), c, f, action, energy, lacksAxis);
      } else if (!lacksAxis) {
        // The body cannot turn onto this axis here: it may slide into N keeping its facing.
        const int turns = MoveTurnSteps[f][j];
        const uint8_t own = MoveAxisBit[f];
        const bool allowed = (pFit & own) != 0 && (nFit & own) != 0 && (turns == 1 || turns == 3) && c != 0.0f;
        Candidate(n, j, f, allowed, c * (turns == 1 ? 1.25f : 1.5625f), f, action, energy, lacksAxis);
      } else {
        Candidate(n, j, j, false, 0.0f, f, action, energy, lacksAxis);
      }
    }
  }

  // A step from a cell with facing f in move direction j arriving with facing g.
  void Candidate(CellRef n, int j, int g, bool allowed, float factor, int f, int32_t action, int32_t energy,
                 bool lacksAxis) {
    float newAction = 0.0f;
    int32_t newEnergy = 0;
    if (allowed && factor != 0.0f) {
      const bool diagonal = (g & 1) != 0;
      const float step = static_cast<float>(diagonal ? costs_.diagonalAp : costs_.straightAp);
      newAction = static_cast<float>(action) - step * factor - static_cast<float>(MoveTurnSteps[f][g]);
      newEnergy = energy - (diagonal ? costs_.diagonalEnergy : costs_.straightEnergy);
    }
    MoveGridCell& cell = At(n);
    if (newAction > 0.0f && newEnergy > 0) {
      Enter(n, cell, j, g, static_cast<uint16_t>(static_cast<int32_t>(newAction)), static_cast<uint16_t>(newEnergy));
    } else {
      cell.SetMark(g, lacksAxis ? kMoveMarkNoAxis : reserve_ ? kMoveMarkReserve : kMoveMarkSpent);
    }
  }

  void Enter(CellRef n, MoveGridCell& cell, int j, int g, uint16_t action, uint16_t energy) {
    if (cell.ap_reach[g] >= action) return;
    const uint16_t state = cell.State(g);
    cell.ap_reach[g] = action;
    cell.energy_reach[g] = energy;
    cell.SetEnteredWith(g, static_cast<uint16_t>(g));
    cell.SetEnteredBy(g, static_cast<uint16_t>(j));
    turn_(n.column, n.row, g, action, energy);
    CellRef& head = queues_.head[g];
    CellRef& tail = queues_.tail[g];
    if (state == kMoveEntryUnreached) {
      cell.SetState(g, kMoveEntryQueued);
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
      cell.SetState(g, kMoveEntryQueued);
      cell.fill_a[g] = head.column;
      cell.fill_b[g] = head.row;
      if (head.Empty()) tail = n;
      head = n;
    }
  }

  Turn turn_;
  MoveBufferSet& buffers_;
  int kind_;
  StepCosts costs_;
  bool reserve_;
  MoveQueues queues_;
};


// The reach record of a filled cell: per arrival index (grid order, or world order with
// `worldOrder`) what the unit has left there on top of the points beyond the fill's budget.
ReachInfo* Reach(const EntityState& s, const MoveBufferSet& buffers, int column, int row, bool worldOrder);

// The cell of a world point in a grid of `pitch` units centred on the unit; false outside it.
bool CellOf(const EntityState& s, int pitch, int32_t x, int32_t z, int& column, int& row);

// The world facing of the best way into a cell (the lowest grid index on ties); 200 when none.
int32_t ArrivalDirection(const MoveBufferSet& buffers, int column, int row);

// The path to (x, z) arriving with the facing through a filled range of `pitch` units: the way
// back from the goal, checked forward for enemy fire and sightings at the ground (or at the
// `waterline` height when given), encoded as runs and turns. With `singleEntry` the range
// holds one entry per cell (entry 0, entered with the facing of the last step) and a facing
// there costs its turn from that one. Null when there is none.
FRPath* FindGridPath(UnitBase& unit, int pitch, const float* waterline, bool singleEntry, int32_t x, int32_t z,
                     int32_t facing);

}  // namespace kvz::fill
