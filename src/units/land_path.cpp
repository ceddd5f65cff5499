// The move path of a filled range, which every movement kind builds the same way with its own
// pitch and heights: the way back from a reached cell and facing through the filled range,
// checked forward for enemy fire and sightings, encoded as runs and turns. See move_fill.h and
// land_unit.h.
#include <algorithm>
#include <utility>

#include "entities/boxed_enemies.h"
#include "entities/entity_rules.h"
#include "game/game_state.h"
#include "units/land_unit.h"
#include "units/move_fill.h"

namespace kvz {
namespace {

// Steps of the scratch list (index 0 stays empty).
constexpr uint32_t kScratchMove = FRPath::kStepRun;
constexpr uint32_t kScratchTurn = FRPath::kStepTurn;
constexpr uint32_t kScratchHalt = FRPath::kStepStop;
constexpr uint32_t kScratchDropped = 0;

// The search's checks fill fresh lists in place of the unit's own; the unit gets its own lists
// back when the search ends, the fresh ones go with the path.
class SightingsSwap {
 public:
  explicit SightingsSwap(EntityState& state) : state_(state), lists_(std::make_unique<FRPath::Sightings>()) {
    lists_->seen = std::make_unique<TAIUnitList>(true);
    lists_->heard = std::make_unique<TAIUnitList>(true);
    lists_->attackers = std::make_unique<TAIUnitList>(true);
    Swap();
  }
  ~SightingsSwap() {
    if (lists_) Swap();
  }
  SightingsSwap(const SightingsSwap&) = delete;
  SightingsSwap& operator=(const SightingsSwap&) = delete;

  std::unique_ptr<FRPath::Sightings> Take() {
    Swap();
    return std::move(lists_);
  }

 private:
  void Swap() {
    std::swap(state_.seen, lists_->seen);
    std::swap(state_.heard, lists_->heard);
    std::swap(state_.attackers, lists_->attackers);
  }
  EntityState& state_;
  std::unique_ptr<FRPath::Sightings> lists_;
};

}  // namespace

FRPath* LandUnit::FindPath(int32_t x, int32_t z, int32_t facing) {
  return FindMoveGridPath(*this, x, z, facing, 3, &GroundHeightAt, static_cast<float>(FootprintHeight(this)));
}

FRPath* FindMoveGridPath(UnitBase& unit, int32_t x, int32_t z, int32_t facing, int32_t pitch,
                         float (*surface)(float x, float z), float lift, bool singleEntry) {
  EntityState& s = *unit.state;
  if ((s.flags & kStateBusy) != 0 || unit.IsBeingDestroyed() || pitch <= 0) return nullptr;
  int goalColumn = 0, goalRow = 0;
  if (!MoveCellOfPoint(s, x, z, pitch, goalColumn, goalRow)) return nullptr;
  MoveBufferSet& buffers = unit.MoveBuffers();
  const int target = GridDirectionOfFacing(facing);
  const MoveGridCell& goal = buffers.Cell(goalColumn, goalRow);
  // What the range holds for standing in a cell with facing g: the entry of that facing, or,
  // with one entry per cell, the cell's entry less the turn from `from` to g.
  auto actionIn = [singleEntry](const MoveGridCell& cell, int g, int from) -> uint32_t {
    if (!singleEntry) return cell.ap_reach[g];
    return static_cast<uint32_t>(std::max(cell.ap_reach[0] - MoveTurnSteps[from & 7][g], 0));
  };
  auto energyIn = [singleEntry](const MoveGridCell& cell, int g, int from) -> uint32_t {
    if (!singleEntry) return cell.energy_reach[g];
    return static_cast<uint32_t>(std::max(cell.energy_reach[0] - MoveTurnSteps[from & 7][g], 0));
  };
  if (actionIn(goal, target, goal.EnteredWith(0)) == 0) return nullptr;

  auto path = std::make_unique<FRPath>();
  FRPath scratch;
  uint32_t endAction = actionIn(goal, target, goal.EnteredWith(0));
  uint32_t endEnergy = energyIn(goal, target, goal.EnteredWith(0));
  // The points beyond the budget of the fill, which the range does not count.
  const int32_t actionReserve = s.actionPoints - buffers.budget.actionPoints;
  const int32_t energyReserve = s.energy - buffers.budget.energy;

  // Walk back from the goal: each move is preceded by the turn to the facing it moved with.
  scratch.SetKindAt(1, kScratchTurn);
  scratch.SetDirectionAt(1, static_cast<uint32_t>(target));
  int column = goalColumn, row = goalRow;
  int entered = buffers.Cell(column, row).EnteredWith(singleEntry ? 0 : target);
  int moving = singleEntry ? entered : buffers.Cell(column, row).EnteredWith(entered);
  int by = buffers.Cell(column, row).EnteredBy(singleEntry ? 0 : moving);
  int i = 2;
  // The cells the path passes: the checks below look only at places within their box.
  int low[2] = {column, row}, high[2] = {column, row};
  while (by != kMoveEnterStart) {
    // A grid that does not lead back to the unit (or leads round in circles) gives no path.
    if (by >= kMoveDirections || i + 1 >= FRPath::kMaxSteps) return nullptr;
    scratch.SetKindAt(i, kScratchMove);
    scratch.SetDirectionAt(i, static_cast<uint32_t>(by));
    scratch.SetKindAt(i + 1, kScratchTurn);
    scratch.SetDirectionAt(i + 1, static_cast<uint32_t>(moving));
    i += 2;
    column -= MoveDirStep[by].column;
    row -= MoveDirStep[by].row;
    if (!IsMoveGridCell(column, row)) return nullptr;
    low[0] = std::min(low[0], column);
    low[1] = std::min(low[1], row);
    high[0] = std::max(high[0], column);
    high[1] = std::max(high[1], row);
    const MoveGridCell& cell = buffers.Cell(column, row);
    entered = cell.EnteredWith(singleEntry ? 0 : moving);
    moving = singleEntry ? entered : cell.EnteredWith(entered);
    by = cell.EnteredBy(singleEntry ? 0 : moving);
  }
  const int last = i - 1;

  // Walk forward as the unit will, checking every cell and every eighth turned.
  const GameStateStruct& game = GetGameState();
  const PlayerRecord* owner = game.playerTable ? game.playerTable->Find(unit.Owner()) : nullptr;
  const uint32_t teamMask = owner ? static_cast<uint32_t>(owner->teamMask) & 0xFFFFu : 0u;
  float position[3];
  PositionOf(&unit, position);
  const float step = static_cast<float>(pitch);
  // The places of the path lie step x (cell - centre) from the unit, exactly in floats; the
  // unit's checks there ask only the enemies that could matter somewhere in their box.
  auto placeOf = [&](int axis, int cell) { return position[axis] + step * static_cast<float>(cell - kMoveGridCentre); };
  BoxedEnemies enemies(unit, placeOf(0, low[0]), placeOf(2, low[1]), placeOf(0, high[0]), placeOf(2, high[1]), 2);
  column = kMoveGridCentre;
  row = kMoveGridCentre;
  int g = GridDirectionOfFacing(s.facing);
  uint32_t moved = 0;
  int stop = 0;
  SightingsSwap lists(s);
  // The halt of a soldier's path carries the value of the step it cuts, as his path's other
  // steps do; the other kinds' halts carry none.
  auto halt = [&](int index, const MoveGridCell& cell, uint32_t value) {
    endAction = actionIn(cell, g, cell.EnteredWith(0));
    endEnergy = energyIn(cell, g, cell.EnteredWith(0));
    scratch.SetKindAt(index - 1, kScratchHalt);
    scratch.SetValueAt(index - 1, singleEntry ? value : 0);
    stop = index - 1;
  };
  for (int k = last; k > stop; --k) {
    uint32_t value = teamMask;
    const uint32_t d = scratch.GetDirectionAt(k);
    if (scratch.GetKindAt(k) == kScratchMove) {
      position[0] += step * MoveDirStep[d].column;
      position[2] += step * MoveDirStep[d].row;
      position[1] = surface(position[0], position[2]) + lift;
      column += MoveDirStep[d].column;
      row += MoveDirStep[d].row;
      const MoveGridCell& cell = buffers.Cell(column, row);
      const int fire = unit.CollectAttackersAt(position, FacingOfGridDirection(g), 2, value);
      scratch.SetValueAt(k, value);
      path->StoreActionPoints(static_cast<int>(moved), actionIn(cell, g, g), actionReserve);
      path->StoreEnergy(static_cast<int>(moved), energyIn(cell, g, g), energyReserve);
      const bool sighted = unit.ScanSightFrom(position, FacingOfGridDirection(g), 2);
      if (fire == 5 || sighted) halt(k, cell, value);
      ++moved;
    } else if (static_cast<int>(d) != g) {
      const int turn = ((static_cast<int>(d) - g + 8) % 8) <= 4 ? 1 : 7;
      while (g != static_cast<int>(d)) {
        g = (g + turn) % 8;
        const bool sighted = unit.ScanSightFrom(position, FacingOfGridDirection(g), 2);
        scratch.SetValueAt(k, value);
        if (sighted) {
          scratch.SetDirectionAt(k, static_cast<uint32_t>(g));
          halt(k, buffers.Cell(column, row), value);
          break;
        }
      }
    }
  }
  path->SetActionPointsTotal(static_cast<int32_t>(endAction / 10) + actionReserve);
  path->SetEnergyTotal(static_cast<int32_t>(endEnergy / 10) + energyReserve);
  path->SetStepCount(moved);

  // A turn to the facing of the turn before it changes nothing: moves keep the facing.
  int lastTurn = -1;
  for (int k = last; k >= stop; --k) {
    if (scratch.GetKindAt(k) != kScratchTurn) continue;
    const int t = static_cast<int>(scratch.GetDirectionAt(k));
    if (t == lastTurn) scratch.SetKindAt(k, kScratchDropped);
    lastTurn = t;
  }

  // Moves in one direction with one value form a run; turns and the halt close it.
  int out = -1;
  bool runOpen = false;
  for (int k = last; k >= stop; --k) {
    const uint32_t kind = scratch.GetKindAt(k);
    const uint32_t d = scratch.GetDirectionAt(k), value = scratch.GetValueAt(k);
    if (kind == kScratchMove) {
      if (runOpen && path->GetDirectionAt(out) == d && path->GetValueAt(out) == value &&
          path->GetCountAt(out) < 0xFF) {
        path->SetCountAt(out, path->GetCountAt(out) + 1);
        continue;
      }
      ++out;
      path->steps[out] = FRPath::MakeStep(FRPath::kStepRun, 1, d, value);
      runOpen = true;
    } else if (kind == kScratchTurn || kind == kScratchHalt) {
      ++out;
      path->steps[out] = FRPath::MakeStep(kind, 0, kind == kScratchTurn ? d : 0, value);
      runOpen = false;
    }
  }
  // Directions and facings leave the grid as world facings.
  for (int k = 0; k <= out; ++k) path->SetDirectionAt(k, static_cast<uint32_t>(FacingOfGridDirection(
                                                          static_cast<int>(path->GetDirectionAt(k)))));
  path->sightings = lists.Take();
  path->Rewind();
  // The points of the fill count from the unit's points then; if they have fallen since, no
  // total or entry may promise more than the unit now has.
  path->Sanitize(s.actionPoints, s.energy);
  return path.release();
}

}  // namespace kvz
