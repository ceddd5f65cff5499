// Searches of a unit for places and partners: the shipyard a ship can go to, and over the move
// range it computed last, the transporters it can reach and the best places near a target.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "entities/entity_class_table.h"
#include "entities/entity_state.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "base/log_manager.h"
#include "entities/tai_unit_list.h"
#include "units/move_grid.h"
#include "units/unit_base.h"
#include "units/rt_reach.h"

namespace kvz {
namespace {

// The larger side of an entity's footprint, 0 without one.
int64_t LargerSide(const Entity* entity) {
  // An entity without a template or footprint counts as a point, so in a sum of two sides it adds
  // nothing.
  const UnitTemplate* t = entity->unitTemplate;
  if (t == nullptr || !t->footprint) return 0;
  return std::max(t->footprint->width, t->footprint->depth);
}

// Movement kinds of ships.
bool IsShip(const Entity* entity) {
  return entity->unitTemplate != nullptr &&
         (entity->unitTemplate->movementKind == 5 || entity->unitTemplate->movementKind == 6);
}

}  // namespace

// Walks the owner's entity list for the shipyard with the smallest squared distance on the ground
// plane, then accepts it only if the ship is already close enough. Null covers a unit that is no
// ship, an owner without a record, no usable shipyard and a nearest one that is too far off.
Entity* UnitBase::FindNearestShipyard() {
  if (!IsShip(this)) return nullptr;
  const PlayerRecord* owner = GetGameState().Player(Owner());
  if (owner == nullptr) return nullptr;
  Entity* nearest = nullptr;
  int64_t nearestDistance = std::numeric_limits<int64_t>::max();
  for (Entity* e = owner->entityList; e != nullptr; e = e->nextOfOwner) {
    // A destruction time of zero or more rules the shipyard out; only a negative one leaves it in
    // the search.
    if (e->TypeCode() != kTypeShipyard || e->state->destructionTime >= 0.0f) continue;
    // Widened to 64 bits before subtracting, so neither the difference nor its square overflows
    // the 32-bit range of the positions.
    const int64_t dx = static_cast<int64_t>(e->state->position[0]) - state->position[0];
    const int64_t dz = static_cast<int64_t>(e->state->position[2]) - state->position[2];
    const int64_t distance = dx * dx + dz * dz;
    if (distance < nearestDistance) {
      nearest = e;
      nearestDistance = distance;
    }
  }
  if (nearest == nullptr) return nullptr;
  // Near enough when the two footprints, with a tenth to spare, reach each other.
  const int64_t reach = LargerSide(nearest) + LargerSide(this);
  // Both sides of the comparison are squares, so the tenth is added to the squared reach, about 5%
  // in length. Sides of 60 and 40 give a reach of 100 and a limit of 11000: a ship 104 away
  // (10816) is near enough, one 105 away (11025) is not.
  const auto limit = static_cast<int64_t>(static_cast<double>(reach * reach) * 1.1);
  return nearestDistance < limit ? nearest : nullptr;
}

// ---------------------------------------------------------------- searches over the move range

CellReach BestReach(const MoveGridCell& cell, bool infantry) {
  // Infantry has a single reach per cell, in slot 0, and its direction is the one the cell was
  // entered with. Other kinds have one reach per arrival direction.
  if (infantry) return {cell.ap_reach[0], cell.EnteredWith(0)};
  CellReach best{cell.ap_reach[0], 0};
  for (int k = 1; k < kMoveDirections; ++k) {
    // The strict comparison gives a tie to the lowest direction index. A cell with no reach at all
    // comes back as reach 0, which callers must test before they use the index.
    if (cell.ap_reach[k] > best.reach) best = {cell.ap_reach[k], k};
  }
  return best;
}

namespace {

bool ReachableAnyWay(const MoveGridCell& cell) {
  for (uint16_t reach : cell.ap_reach) {
    if (reach != 0) return true;
  }
  return false;
}

}  // namespace

// The searches read the budget the fill kept with the buffers, as the reach queries and the paths
// do. A fixed budget of their own (45 steps at the grid's pitch, or 45 steps for the search near
// a target) differed from the fill's after a short-range fill, the computer player's air fill or a
// fill capped by the unit's points, so that cells with a few points left counted as spent (and
// others as holding points they do not have).
uint16_t BudgetBase(const Entity& unit, const MoveBufferSet& buffers) {
  const auto points = static_cast<uint16_t>(unit.state->actionPoints);
  // These are the points the unit holds beyond the fill's budget; the callers add a cell's reach,
  // kept in tenths, on top. With 60 points and a budget of 45 the base is 15, and a cell with
  // reach 123 leaves 15 + 12 = 27. The minimum keeps the unsigned subtraction from wrapping when
  // the unit has fewer points than the budget.
  return static_cast<uint16_t>(points - std::min(points, buffers.budget.actionPoints));
}

namespace {

// The cells the position searches look at on each axis.
void SearchWindow(int& first, int& last) {
  // Both bounds are inclusive and serve columns and rows alike.
  first = ShortRangeMode() ? kShortRangeFirst : 0;
  last = ShortRangeMode() ? kShortRangeLast : kMoveGridSide - 1;
}

int32_t OwnArrivalIndex(const Entity& unit) { return GridDirectionOfFacing(unit.state->facing); }

}  // namespace

// Picks the usable cell nearest to the given grid cell. `arrival` goes in and out: a negative
// value accepts the best direction of each cell, any other demands that direction. On false the
// outputs hold the unit's own position and present direction, so they can be used either way.
bool UnitBase::RTFindAttackPosition(int32_t column, int32_t row, int32_t& outX, int32_t& outZ, int32_t& arrival) {
  if (state->actionPoints == 0) {
    arrival = OwnArrivalIndex(*this);
    outX = state->position[0];
    outZ = state->position[2];
    return false;
  }
  const int32_t pitch = GetMoveGridPitch();
  const MoveBufferSet& buffers = MoveBuffers();
  const uint16_t base = BudgetBase(*this, buffers);
  const bool infantry = IsInfantryTypeCode(TypeCode());
  int first = 0;
  int last = 0;
  SearchWindow(first, last);
  int bestColumn = kMoveGridCentre;
  int bestRow = kMoveGridCentre;
  int bestIndex = arrival;
  int32_t bestReach = 0;
  // Scores are above zero, so the first usable cell replaces this start value.
  float bestScore = -1.0f;
  int counted = 0;
  for (int i = first; i <= last; ++i) {
    for (int j = first; j <= last; ++j) {
      const MoveGridCell& cell = buffers.Cell(i, j);
      int32_t reach = 0;
      int index = arrival;
      if (arrival < 0) {
        const CellReach best = BestReach(cell, infantry);
        if (best.reach == 0) continue;
        reach = best.reach;
        index = best.index;
      } else if (infantry) {
        // With only one reach per infantry cell, the turn from the entry direction to the wanted
        // one is paid out of that reach, and a cell that cannot pay drops out.
        reach = cell.ap_reach[0] - MoveTurnStepCount(cell.EnteredWith(0), arrival & 7);
        if (reach < 0) continue;
      } else {
        reach = cell.ap_reach[arrival & 7];
        if (reach == 0) continue;
      }
      // The division drops fractions of a point: with base 0, a reach of 9 leaves nothing and the
      // cell is skipped, while a reach of 10 leaves one point.
      if (base + reach / 10 == 0) continue;
      ++counted;
      const int64_t d = static_cast<int64_t>(column - i) * (column - i) + static_cast<int64_t>(row - j) * (row - j);
      // Here d is already a squared distance and is squared again, which sharpens the score
      // without changing the order: d = 1 scores 1/2, d = 5 scores 1/26. Points left do not enter
      // it, and of equally near cells the first one scanned wins.
      const float score = 1.0f / (static_cast<float>(d * d) + 1.0f);
      if (score > bestScore) {
        bestScore = score;
        bestColumn = i;
        bestRow = j;
        bestIndex = index;
        bestReach = reach;
      }
    }
  }
  // The unit's own cell is a valid answer only if some other cell was usable too; if it was the
  // sole one, the search reports failure.
  if (counted > 0 && (bestColumn != kMoveGridCentre || bestRow != kMoveGridCentre || counted > 1)) {
    LogTai(" best target : %d %d %d, ap = %d factor : %f", bestColumn, bestRow, bestIndex, bestReach,
           static_cast<double>(bestScore));
    outX = (bestColumn - kMoveGridCentre) * pitch + state->position[0];
    outZ = (bestRow - kMoveGridCentre) * pitch + state->position[2];
    arrival = bestIndex;
    return true;
  }
  LogTai(" no best target, keep origin position");
  arrival = OwnArrivalIndex(*this);
  outX = state->position[0];
  outZ = state->position[2];
  return false;
}

// Weighs points left against nearness over the whole grid, not just the short-range window. The
// outputs start as the unit's own place and facing, so every early return means staying put.
void UnitBase::RTFindTargetPosition(Entity* target, int32_t& outX, int32_t& outZ, int32_t& outFacing) {
  outX = state->position[0];
  outZ = state->position[2];
  outFacing = state->facing;
  if (state->actionPoints == 0 || target == nullptr) return;
  const int32_t pitch = GetMoveGridPitch();
  const MoveBufferSet& buffers = MoveBuffers();
  const uint16_t base = BudgetBase(*this, buffers);
  const bool infantry = IsInfantryTypeCode(TypeCode());
  // The target's cell may lie outside the grid; it is used for distances only, never as an index.
  const int64_t tx = (static_cast<int64_t>(target->state->position[0]) - state->position[0]) / pitch + kMoveGridCentre;
  const int64_t tz = (static_cast<int64_t>(target->state->position[2]) - state->position[2]) / pitch + kMoveGridCentre;
  LogTai("\n target_pos : %d %d", static_cast<int>(tx), static_cast<int>(tz));
  // A cell that leaves nothing scores 0 and never wins: with no better cell the unit stays.
  int bestColumn = kMoveGridCentre;
  int bestRow = kMoveGridCentre;
  CellReach bestReach;
  float bestScore = 0.0f;
  for (int i = 0; i < kMoveGridSide; ++i) {
    for (int j = 0; j < kMoveGridSide; ++j) {
      const CellReach reach = BestReach(buffers.Cell(i, j), infantry);
      // An unreachable cell must score 0 here, otherwise the base alone would let it win.
      const float points = reach.reach != 0 ? static_cast<float>(base + reach.reach / 10) : 0.0f;
      const float d = static_cast<float>((tx - i) * (tx - i) + (tz - j) * (tz - j));
      // A cell with 20 points left at squared distance 9 scores 2, one with 6 points at squared
      // distance 1 scores 3, so the nearer cell wins.
      const float score = points / (d + 1.0f);
      if (score > bestScore) {
        bestScore = score;
        bestColumn = i;
        bestRow = j;
        bestReach = reach;
      }
    }
  }
  if (bestColumn == kMoveGridCentre && bestRow == kMoveGridCentre) {
    LogTai(" no best target, keep origin position");
    return;
  }
  LogTai(" best target : %d %d %d, ap = %d factor : %f", bestColumn, bestRow, bestReach.index, bestReach.reach,
         static_cast<double>(bestScore));
  outX = (bestColumn - kMoveGridCentre) * pitch + state->position[0];
  outZ = (bestRow - kMoveGridCentre) * pitch + state->position[2];
  outFacing = FacingOfGridDirection(bestReach.index);
}

// Looks for a reachable cell whose squared distance to the target comes close to the given one.
// The answer goes into the found_ fields, which are reset to the unit's own place first and keep
// it when the result is false.
bool UnitBase::RTFindPositionNear(Entity* target, int32_t squaredDistance, bool inside) {
  found_x = state->position[0];
  found_z = state->position[2];
  found_facing = state->facing;
  if (state->actionPoints == 0 || target == nullptr) return false;
  const int32_t pitch = GetMoveGridPitch();
  // Converts the squared distance to squared cells, to match the gaps below: at a pitch of 10,
  // 2500 becomes 25.
  const int64_t wanted = squaredDistance / (pitch * pitch);
  const MoveBufferSet& buffers = MoveBuffers();
  const uint16_t base = BudgetBase(*this, buffers);
  const bool infantry = IsInfantryTypeCode(TypeCode());
  const int64_t tx = (static_cast<int64_t>(target->state->position[0]) - state->position[0]) / pitch + kMoveGridCentre;
  const int64_t tz = (static_cast<int64_t>(target->state->position[2]) - state->position[2]) / pitch + kMoveGridCentre;
  int first = 0;
  int last = 0;
  SearchWindow(first, last);
  int bestColumn = kMoveGridCentre;
  int bestRow = kMoveGridCentre;
  int bestIndex = 0;
  int64_t bestGap = 0;
  bool found = false;
  for (int i = first; i <= last; ++i) {
    for (int j = first; j <= last; ++j) {
      const CellReach reach = BestReach(buffers.Cell(i, j), infantry);
      if (reach.reach == 0 || base + reach.reach / 10 == 0) continue;
      // How far the cell's squared distance to the target lies from the wanted one.
      const int64_t gap = (tx - i) * (tx - i) + (tz - j) * (tz - j) - wanted;
      bool better = !found;
      // Without `inside`, the smallest gap of either sign wins. With it, gaps met in the order 5,
      // 2, -4, -1, 0 are taken up to -1; the 0 is then refused, because a cell already inside
      // gives way only to another with a negative gap.
      if (found && !inside) {
        better = std::abs(gap) < std::abs(bestGap);
      } else if (found) {
        // Outside the distance any nearer cell is better; once inside, only a cell still inside
        // and nearer the distance.
        better = bestGap >= 1 ? gap < bestGap : gap < 0 && gap > bestGap;
      }
      if (better) {
        found = true;
        bestColumn = i;
        bestRow = j;
        bestIndex = reach.index;
        bestGap = gap;
      }
    }
  }
  // Nothing found and the own cell being best look the same to the caller: no move is needed or
  // possible.
  if (bestColumn == kMoveGridCentre && bestRow == kMoveGridCentre) return false;
  found_x = (bestColumn - kMoveGridCentre) * pitch + state->position[0];
  found_z = (bestRow - kMoveGridCentre) * pitch + state->position[2];
  found_facing = FacingOfGridDirection(bestIndex);
  return true;
}

namespace {

// A candidate that loads the unit at a building counts only once the building works.
bool CanTakeUnit(Entity* candidate, const Entity& unit) {
  // The unit itself turns up among the collected entities' possible partners only to be refused
  // here, as does anything of another owner.
  if (candidate == &unit || candidate->Owner() != unit.Owner()) return false;
  if (candidate->Category() == kCategoryBuilding) {
    const BuildingWork* work = candidate->GetBuildingWork();
    if (work == nullptr || work->buildingState != kBuildingWorking) return false;
  } else if (candidate->Category() != kCategoryUnit) {
    return false;
  }
  return candidate->CanLoad(unit.unitTemplate);
}

int32_t Sign(int32_t v) { return (v > 0) - (v < 0); }

}  // namespace

// Rebuilds the unit's transporter list from the move buffers, so the move range must have been
// computed for the present position first. A static unit or one without a template ends with an
// empty list.
void UnitBase::RTFindTransporters() {
  TAIUnitList& list = *state->transporters;
  list.clear();
  if (unitTemplate == nullptr || unitTemplate->unitType == kStaticUnit) return;
  const int32_t pitch = GetMoveGridPitch();
  const int32_t ux = state->position[0];
  const int32_t uz = state->position[2];
  const int32_t h = unitTemplate->footprint ? unitTemplate->footprint->depth / 2 : 0;
  const MoveBufferSet& buffers = MoveBuffers();
  // Ring cells can fall off the grid, so the bounds are tested before the cell is read.
  const auto reachable = [&buffers](int32_t column, int32_t row) {
    return column >= 0 && column < kMoveGridSide && row >= 0 && row < kMoveGridSide &&
           ReachableAnyWay(buffers.Cell(column, row));
  };
  Entity* candidates[kMaxGridEntities];
  const int32_t half = kMoveGridCentre * pitch;
  // The rectangle spans the grid's full extent around the unit; the extra pitch - 1 takes in the
  // whole width of the last column and row.
  const int count = CollectGridEntities(ux - half, uz - half, ux + half + pitch - 1, uz + half + pitch - 1, this,
                                        &GroundFreeEntity, candidates, kMaxGridEntities);
  for (int n = 0; n < count; ++n) {
    Entity* candidate = candidates[n];
    if (candidate->state->destructionTime >= 0.0f || !CanTakeUnit(candidate, *this)) continue;
    const UnitTemplate* t = candidate->unitTemplate;
    bool counts = false;
    if (t != nullptr && (t->movementKind == 5 || t->movementKind == 6)) {
      // A ship takes the unit at a reachable cell less than 50 units from it.
      for (int i = 0; i < kMoveGridSide && !counts; ++i) {
        for (int j = 0; j < kMoveGridSide && !counts; ++j) {
          if (!ReachableAnyWay(buffers.Cell(i, j))) continue;
          const int64_t dx = static_cast<int64_t>(i - kMoveGridCentre) * pitch + ux - candidate->state->position[0];
          const int64_t dz = static_cast<int64_t>(j - kMoveGridCentre) * pitch + uz - candidate->state->position[2];
          // The limit is strict: offsets of 30 and 40 give exactly 2500 and fail, 30 and 39 give
          // 2421 and pass.
          counts = dx * dx + dz * dz < 2500;
        }
      }
    } else {
      // Anything else takes it at the ring of cells around its footprint, the harbour further out.
      const int32_t margin = candidate->TypeCode() == kTypeHarbor ? 33 : 4;
      const int32_t width = t && t->footprint ? t->footprint->width : 1;
      const int32_t depth = t && t->footprint ? t->footprint->depth : 1;
      // Half the unit's depth is added so that the ring lies where the unit itself has room to
      // stand. With h = 10, a 40 by 20 footprint and margin 4, the half sides are 34 and 24; for
      // the harbour they are 63 and 53.
      const float a = static_cast<float>(h + width / 2 + margin);
      const float b = static_cast<float>(h + depth / 2 + margin);
      float sine = 0.0f;
      float cosine = 1.0f;
      FacingSinCos(candidate->state->facing, sine, cosine);
      // Neighbouring entries share a side, and the walk below joins each corner to the next, so
      // this order must stay or the path would cut across the footprint.
      const float corners[4][2] = {{a, b}, {a, -b}, {-a, -b}, {-a, b}};
      int32_t cells[4][2];
      for (int c = 0; c < 4; ++c) {
        const float u = corners[c][0];
        const float v = corners[c][1];
        const auto wx = static_cast<int32_t>(u * cosine + v * sine) + candidate->state->position[0];
        const auto wz = static_cast<int32_t>(v * cosine - u * sine) + candidate->state->position[2];
        cells[c][0] = (wx - ux) / pitch + kMoveGridCentre;
        cells[c][1] = (wz - uz) / pitch + kMoveGridCentre;
      }
      for (int c = 0; c < 4 && !counts; ++c) {
        int32_t column = cells[c][0];
        int32_t row = cells[c][1];
        const int32_t toColumn = cells[(c + 1) % 4][0];
        const int32_t toRow = cells[(c + 1) % 4][1];
        // Each step moves both axes until one is level, then goes straight. From (10,10) to
        // (14,12) the cells tested are (10,10), (11,11), (12,12) and (13,12); the end corner is
        // left to the next side, which starts there.
        const int32_t steps = std::max(std::abs(toColumn - column), std::abs(toRow - row));
        for (int32_t s = 0; s < steps && !counts; ++s) {
          counts = reachable(column, row);
          column += Sign(toColumn - column);
          row += Sign(toRow - row);
        }
      }
    }
    if (counts) list.add(candidate);
  }
  LogTai(" Possible transporters ... ");
  for (uint16_t n = 0; n < list.count(); ++n) {
    if (const Entity* e = list.get(n); e && e->unitTemplate) LogTai("\n\t\t%s", e->unitTemplate->name.c_str());
  }
}

}  // namespace kvz
