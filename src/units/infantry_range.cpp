// The infantry unit's movement: one search state per cell (entry 0 of the cell records), a cell
// either passable or not, and turns charged only as part of a step. See infantry_unit.h.
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "base/log_manager.h"
#include "entities/entity_rules.h"
#include "entities/unit_template.h"
#include "game/movement_cost.h"
#include "units/infantry_unit.h"
#include "units/move_fill.h"
#include "units/rt_work.h"

namespace kvz {
namespace {

// Works out where a soldier can go on the move grid and what he has left there. A fill starts in
// the centre cell with the unit's budget in tenths of a point and spreads from cell to cell,
// keeping in entry 0 the best action points found and the direction of arrival. ComputeMoveRange
// runs it to its end in one call; the RTFindRange steps run it in slices, with costs and queue
// kept in the search record. The reach and arrival queries only read the cells, so a fill must
// come before them. ComputeExits works on the separate exit grid.
constexpr int kInfantryKind = static_cast<int>(MoveKind::Infantry);
constexpr int kPitch = 3;
// The divisor of an attack that costs nothing: no quotient of 16-bit values reaches 1.
constexpr uint32_t kNoAttackDivisor = 999999;

using CellRef = MoveQueueEnd;

// Closes every cell a soldier cannot enter (the fit value 0, others 1): impassable ground and
// what stands on it.
void CloseImpassableCells(MoveBufferSet& buffers) {
  const BlockingTerrain blocks(kInfantryKind);
  for (int c = 0; c < kMoveGridSide; ++c) {
    for (int r = 0; r < kMoveGridSide; ++r) {
      buffers.Fit(c, r) = blocks(buffers.Terrain(c, r)) ? 0 : 1;
    }
  }
}

// The single queue of the fill, threaded through entry 0's links; with `queues` it lives there
// (queue 0), so that a fill spread over several calls goes on where it stopped.
class InfantryFill {
 public:
  // The ends are bound to the caller's queue 0 or to the fill's own, so the rest of the class need
  // not know which one it moves.
  InfantryFill(InfantryUnit& unit, MoveBufferSet& buffers, const MoveStepCosts& costs, bool reserve,
               MoveQueues* queues = nullptr)
      : unit_(unit),
        buffers_(buffers),
        costs_(costs),
        reserve_(reserve),
        head_(queues ? queues->head[0] : own_.head[0]),
        tail_(queues ? queues->tail[0] : own_.tail[0]) {}

  void Start(int facing, uint16_t action, uint16_t energy) {
    buffers_.MarkCellsWritten(kMoveGridCentre, kMoveGridCentre, kMoveGridCentre, kMoveGridCentre);
    MoveGridCell& start = buffers_.Cell(kMoveGridCentre, kMoveGridCentre);
    start.ap_reach[0] = action;
    start.energy_reach[0] = energy;
    start.SetState(0, kMoveEntryQueued);
    // The present facing counts as the direction of arrival, so the first step is charged the turn
    // away from it.
    start.SetEnteredWith(0, static_cast<uint16_t>(facing));
    start.SetEnteredBy(0, kMoveEnterStart);
    head_ = tail_ = {kMoveGridCentre, kMoveGridCentre};
  }

  // Takes and expands at most `maxCells` cells; true when the queue still holds cells.
  bool Run(int maxCells = std::numeric_limits<int>::max()) {
    ExpandedCells expanded;
    for (int taken = 0; taken < maxCells && !head_.Empty(); ++taken) {
      const CellRef p = head_;
      expanded.Add(p.column, p.row);
      MoveGridCell& cell = At(p);
      // The successor is read before the links are cleared. Zero links mean that there is none,
      // and then the tail must be dropped as well, or the next cell would be hung on one that has
      // already left the queue.
      head_ = {cell.fill_a[0], cell.fill_b[0]};
      if (head_.Empty()) tail_ = {};
      cell.fill_a[0] = 0;
      cell.fill_b[0] = 0;
      cell.SetState(0, kMoveEntryExpanded);
      Expand(p);
    }
    expanded.MarkWritten(buffers_);
    return !head_.Empty();
  }

 private:
  MoveGridCell& At(CellRef p) { return buffers_.Cell(p.column, p.row); }

  // Records why a step into the cell was refused, if the costs ask for marks: closed ground, or
  // too few points with or without a reserve.
  void Mark(MoveGridCell& cell, uint16_t mark) {
    if (costs_.writeMarks) cell.SetMark(0, mark);
  }

  // Tries a step from the cell to each neighbour on the grid. A step pays for the ground of the
  // cell entered and for the turn from the direction of arrival, so the way a soldier came in
  // decides what going on costs him.
  void Expand(CellRef p) {
    const MoveGridCell& from = At(p);
    const float action = from.ap_reach[0];
    const float energy = from.energy_reach[0];
    const int k = from.EnteredWith(0);
    for (int d = 0; d < kMoveDirections; ++d) {
      const int nc = p.column + MoveDirStep[d].column;
      const int nr = p.row + MoveDirStep[d].row;
      if (nc < 0 || nr < 0 || nc >= kMoveGridSide || nr >= kMoveGridSide) continue;
      const CellRef n{static_cast<uint8_t>(nc), static_cast<uint8_t>(nr)};
      MoveGridCell& cell = At(n);
      if (buffers_.Fit(nc, nr) == 0) {
        Mark(cell, kMoveMarkNoAxis);
        continue;
      }
      const float c = MoveCellCost(kInfantryKind, buffers_, nc, nr);
      const bool diagonal = (d & 1) != 0;
      float newAction = 0.0f, newEnergy = 0.0f;
      // A cell cost of 0 leaves both results at 0, so the test below refuses the cell instead of
      // letting it be entered free of charge.
      if (c != 0.0f) {
        // With 100 tenths left, a straight cost of 10, a cell cost of 2 and a turn of 3, 100 - 20
        // - 3 = 77 remain. Energy is charged by step length only, without ground or turn.
        newAction = action - (diagonal ? costs_.diagonalAp : costs_.straightAp) * c -
                    static_cast<float>(MoveTurnSteps[k][d]);
        newEnergy = energy - static_cast<float>(diagonal ? costs_.diagonalEnergy : costs_.straightEnergy);
      }
      if (newAction <= 0.0f || newEnergy <= 0.0f) {
        Mark(cell, reserve_ ? kMoveMarkReserve : kMoveMarkSpent);
        continue;
      }
      // Action points alone decide between two routes; on a tie the first one stays, whatever
      // energy the other would leave.
      if (static_cast<float>(cell.ap_reach[0]) >= newAction) continue;
      const uint16_t state = cell.State(0);
      unit_.VisitMoveCell(d, d, static_cast<uint16_t>(newAction), static_cast<uint16_t>(newEnergy), nc, nr);
      // A new cell joins at the tail. One that is still queued keeps its place, as its better
      // points are read when its turn comes.
      if (state == kMoveEntryUnreached) {
        cell.SetState(0, kMoveEntryQueued);
        if (tail_.Empty()) {
          head_ = tail_ = n;
        } else {
          MoveGridCell& last = At(tail_);
          last.fill_a[0] = n.column;
          last.fill_b[0] = n.row;
          tail_ = n;
        }
      } else if (state == kMoveEntryExpanded) {
        // Putting the head in front of itself would link the cell to itself, and the queue would
        // never run empty.
        if (!(head_ == n)) {
          // An improved cell is expanded again, first.
          cell.SetState(0, kMoveEntryQueued);
          // Going first, the cell passes its better points on before the cells behind it are
          // expanded from older ones. In an empty queue it is the tail too.
          cell.fill_a[0] = head_.column;
          cell.fill_b[0] = head_.row;
          if (head_.Empty()) tail_ = n;
          head_ = n;
        }
      } else if (tail_.Empty()) {
        head_ = tail_ = n;
      }
    }
  }

  InfantryUnit& unit_;
  MoveBufferSet& buffers_;
  MoveStepCosts costs_;
  bool reserve_;
  MoveQueues own_;
  // These may refer into own_, which is declared before them because members are initialised in
  // the order of declaration.
  CellRef& head_;
  CellRef& tail_;
};

}  // namespace

// Writes the arrival into entry 0 alone. The second direction is ignored, since a soldier faces
// the way he steps. The cell's queue state and links are left to the fill, which reads the state
// to decide where the cell goes.
void InfantryUnit::VisitMoveCell(int32_t direction, int32_t, uint16_t actionTenths, uint16_t energyTenths,
                                 int32_t column, int32_t row) {
  MoveGridCell& cell = MoveBuffers().Cell(column, row);
  cell.ap_reach[0] = actionTenths;
  cell.energy_reach[0] = energyTenths;
  cell.SetEnteredBy(0, static_cast<uint16_t>(direction & 7));
  cell.SetEnteredWith(0, static_cast<uint16_t>(direction & 7));
}


void InfantryUnit::ComputeMoveRange() {
  SetCurrentRangeUnit(this);
  MoveBufferSet& buffers = MoveBuffers();
  // Everything is cleared ahead of the early returns below, so a unit that cannot move shows an
  // empty range and not the one computed before it.
  std::memset(static_cast<void*>(buffers.move_cells), 0, sizeof buffers.move_cells);
  std::memset(buffers.move_direction_bits, 0, sizeof buffers.move_direction_bits);
  std::memset(buffers.move_terrain, 0, sizeof buffers.move_terrain);
  std::memset(buffers.move_fit, 1, sizeof buffers.move_fit);
  buffers.budget = MoveBudget{};
  EntityState& s = *state;
  s.arcWord = kAllAxes;
  const int32_t apPerMove = s.actionPointsPerMove;
  if (apPerMove <= 0) return;
  const int32_t steps = ShortRangeMode() ? kShortMoveBudgetSteps : kMoveBudgetSteps;
  buffers.budget = FillBudget(s, steps, kPitch);
  const int32_t action = buffers.budget.actionPoints;
  const int32_t energy = buffers.budget.energy;
  // The fill counts in tenths: 12 points start it at 120. Less than one whole point of either kind
  // leaves the range empty.
  if (action * 10 < 10 || energy * 10 < 10) return;
  // Has to come before the closing pass, which reads the terrain cleared above.
  PrepareMoveGrid();

  // Impassable ground is closed to soldiers on the whole grid; there is no body to keep clear.
  CloseImpassableCells(buffers);
  s.arcWord = kAllAxes;

  const MoveStepCosts costs = GroundStepCosts(s);
  const bool reserve = s.actionPoints - action > static_cast<int32_t>(costs.straightAp) &&
                       s.energy - energy / 10 > costs.straightEnergy;

  // Comes after the closing pass, which may have shut the cell the unit itself stands on.
  buffers.Fit(kMoveGridCentre, kMoveGridCentre) = 1;
  InfantryFill fill(*this, buffers, costs, reserve);
  fill.Start(GridDirectionOfFacing(s.facing), static_cast<uint16_t>(action * 10), static_cast<uint16_t>(energy * 10));
  fill.Run();
}

// ---------------------------------------------------------------- the computer player's search

int32_t InfantryUnit::RTFindRangeStart() {
  return BeginRangeSearch(*this, unitTemplate ? unitTemplate->movementKind : kInfantryKind, kStateFillStart);
}

int32_t InfantryUnit::RTFindRangeRun1() {
  // Without a search record there are no costs or queue to work with, so the search goes straight
  // to its end state.
  if (range_search == nullptr) return kStateFindRangeEnd;
  MoveBufferSet& buffers = MoveBuffers();
  EntityState& s = *state;
  // What the fill stamped as occupied, and also impassable ground: a soldier's search never
  // leads over water or cliffs, as his own range does not.
  CloseImpassableCells(buffers);
  uint8_t& own = buffers.Fit(kMoveGridCentre, kMoveGridCentre);
  // The closing pass may have left 0 here; the axis bit of the start facing keeps the unit's own
  // cell open.
  own |= MoveAxisBit[range_search->start_facing];
  s.arcWord = own;
  // The full depth, whatever ShortRangeMode says, unlike in ComputeMoveRange.
  buffers.budget = FillBudget(s, kMoveBudgetSteps, kPitch);
  RangeSearchRecord& search = SetRangeSearchCosts(*this, GroundStepCosts(s));
  InfantryFill fill(*this, buffers, search.costs, false, &search.queues);
  return StartRangeSearchFill(*this, fill);
}

int32_t InfantryUnit::RTFindRangeRun2() {
  if (range_search == nullptr) return kStateFindRangeEnd;
  // A new fill object for every slice loses nothing: the queue ends are references into the
  // record, and the links and points are in the cells.
  InfantryFill fill(*this, MoveBuffers(), range_search->costs, false, &range_search->queues);
  return RunRangeSearchSlice(*this, fill);
}

// ---------------------------------------------------------------- queries

namespace {

// What a soldier has left in a cell for every facing he can still turn to there, each charged
// its turn from the facing he arrived with.
ReachInfo* InfantryReach(const EntityState& s, const MoveBufferSet& buffers, int column, int row, bool worldOrder) {
  uint32_t apDivisor = static_cast<uint32_t>(s.actionPointsPerAttack);
  uint32_t energyDivisor = static_cast<uint32_t>(s.energyPerAttack);
  // One missing cost changes both divisors, so nothing is divided by 0 and the shots come out as
  // 0.
  if (s.actionPointsPerAttack <= 0 || s.energyPerAttack <= 0) apDivisor = energyDivisor = kNoAttackDivisor;
  auto info = std::make_unique<ReachInfo>();
  const MoveGridCell& cell = buffers.Cell(column, row);
  // An unreached cell gives a record without directions, not null; the caller owns it either way.
  if (cell.ap_reach[0] == 0) return info.release();
  const int entered = cell.EnteredWith(0);
  for (int g = 0; g < kMoveDirections; ++g) {
    const int32_t t = MoveTurnSteps[entered][g];
    const int32_t a = cell.ap_reach[0] - t;
    const int32_t e = cell.energy_reach[0] - t;
    if (a < 0 || e < 0) continue;
    const int k = worldOrder ? FacingOfGridDirection(g) : g;
    info->directions |= 1u << k;
    // The fill spent only the budget, so points held back from it are added again. With 77 tenths
    // in the cell and a turn of 3, 74 / 10 gives 7; a unit with 20 points and a budget of 12 has 7
    // + 20 - 12 = 15 left.
    const auto apLeft = static_cast<uint16_t>(a / 10 + s.actionPoints - buffers.budget.actionPoints);
    const auto energyLeft = static_cast<uint16_t>(e / 10 + s.energy - buffers.budget.energy);
    info->ap_left[k] = apLeft;
    info->energy_left[k] = energyLeft;
    // The scarcer supply decides: 15 action points at 5 a shot allow 3, 8 energy at 4 allow 2, so
    // 2 it is.
    info->shots[k] = static_cast<int32_t>(std::min(apLeft / apDivisor, energyLeft / energyDivisor));
  }
  return info.release();
}

}  // namespace

ReachInfo* InfantryUnit::GetReachInfo(int32_t x, int32_t z) {
  int column = 0, row = 0;
  if (!MoveCellOfPoint(*state, x, z, kPitch, column, row)) return nullptr;
  return InfantryReach(*state, MoveBuffers(), column, row, true);
}

ReachInfo* InfantryUnit::GetReachInfoAtCell(int32_t column, int32_t row) {
  if (!IsMoveGridCell(column, row)) return nullptr;
  return InfantryReach(*state, MoveBuffers(), column, row, false);
}

int32_t InfantryUnit::GetArrivalDirection(int32_t x, int32_t z) {
  int column = 0, row = 0;
  // 200 is no facing; it answers both for a point off the grid and for a cell that was not
  // reached.
  if (!MoveCellOfPoint(*state, x, z, kPitch, column, row)) return 200;
  const MoveGridCell& cell = MoveBuffers().Cell(column, row);
  if (cell.ap_reach[0] == 0) return 200;
  return FacingOfGridDirection(cell.EnteredWith(0));
}

FRPath* InfantryUnit::FindPath(int32_t x, int32_t z, int32_t facing) {
  return FindMoveGridPath(*this, x, z, facing, kPitch, &GroundHeightAt, static_cast<float>(FootprintHeight(this)),
                          true);
}

// Naming UnitBase picks the base class's version; a plain call would run the soldier's own fill.
void InfantryUnit::PrepareLocalMoveGrid() { UnitBase::ComputeMoveRange(); }

// ---------------------------------------------------------------- exits

void InfantryUnit::ComputeExits(int32_t x, int32_t z, const UnitTemplate* unitTemplate, float referenceHeight) {
  LogTai("\n Computing exits for infantry unit ");
  PrepareExitGrid(x, z, referenceHeight);
  // The parameter hides the member of the same name, hence the this->. Without either template the
  // infantry kind is used.
  const UnitTemplate* t = unitTemplate ? unitTemplate : this->unitTemplate;
  const int kind = MovementCostKindOf(t ? t->movementKind : kInfantryKind);
  ExitGrid& grid = GetExitGrid();
  for (uint32_t& cell : grid.cells) {
    // A soldier has no axes to tell apart, so the exit bits of a cell are set or cleared together,
    // and its other bits stay as they were.
    cell = ExitGrid::Blocks(kind, cell) ? (cell & ~ExitGrid::kExitBits) : (cell | ExitGrid::kExitBits);
  }
}

}  // namespace kvz
