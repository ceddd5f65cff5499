// The land unit's move range: the flood fill per facing over the move grid, the footprint
// masks, the obstacle pass, the reach queries and the local grid. See land_unit.h.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/log_manager.h"
#include "game/movement_cost.h"
#include "units/land_unit.h"
#include "units/move_fill.h"
#include "units/rt_work.h"
#include "world/grid.h"

namespace kvz {
namespace {

// What the land fill asks of a cell: its terrain cost for the kind; cells are entered and
// turned in as every kind does.
class LandFillKind {
 public:
  LandFillKind(MoveBufferSet& buffers, int kind) : buffers_(buffers), costs_(TerrainCosts::OfKind(kind)) {}
  static constexpr bool kChargesStepTimesFactor = true;
  float Cost(uint8_t terrain) const { return costs_(terrain); }
  static float Charge(float factor, bool diagonal, bool, const MoveStepCosts& costs) {
    return (diagonal ? costs.diagonalAp : costs.straightAp) * factor;
  }
  // The land unit's RelaxMoveCell (final) over the buffers the fill runs on.
  void Relax(int column, int row, int k, uint16_t action, uint16_t energy) {
    RelaxMoveGridCell(buffers_, column, row, k, action, energy);
  }

 private:
  MoveBufferSet& buffers_;
  const TerrainCosts& costs_;
};

// The land kind's masks at its pitch of 3.
void BuildMask(uint8_t* mask, int32_t length, int32_t width, int grow) {
  BuildFootprintMask(mask, length, width, grow, 3);
}

int KindOf(const UnitTemplate* t) { return t ? t->movementKind : static_cast<int>(MoveKind::Chain); }

bool FreeOwnCell(MoveBufferSet& buffers, EntityState& s, int kind);

// Narrows the fit of the cells [first, last]^2 around every blocking cell by the body's mask,
// then frees the unit's own cell for its facing's axis when it stands where it could not:
// a unit can always leave along its facing. Stores the own cell's axes; true when it was freed.
bool FitLandBody(MoveBufferSet& buffers, EntityState& s, int kind, int first, int last) {
  AndFootprintMaskIntoRows(buffers.move_footprint, kMoveGridSide, first, last, BlockingTerrainRows(buffers, kind),
                           FitRows(buffers));
  return FreeOwnCell(buffers, s, kind);
}

// FitLandBody's last part, once the fit holds the obstacles: stores the own cell's axes and
// frees the cell for the facing's axis where the unit could not stand.
bool FreeOwnCell(MoveBufferSet& buffers, EntityState& s, int kind) {
  s.arcWord = buffers.Fit(kMoveGridCentre, kMoveGridCentre);
  const int start = GridDirectionOfFacing(s.facing);
  uint8_t& own = buffers.Fit(kMoveGridCentre, kMoveGridCentre);
  if ((own & MoveAxisBit[start]) != 0 &&
      !MovementCostBlocks(MoveCellCost(kind, buffers, kMoveGridCentre, kMoveGridCentre))) {
    return false;
  }
  own |= MoveAxisBit[start];
  return true;
}

// The square window [offset, offset + side) of a move grid as a grid of its own for the
// footprint passes: the cells whose terrain blocks a kind, row by row (grid column offset + i).
class WindowBlockingRows {
 public:
  WindowBlockingRows(const MoveBufferSet& buffers, int kind, int offset)
      : buffers_(buffers), blocks_(BlockingTerrain::OfKind(kind)), offset_(offset) {}
  void Row(int i, int first, int last, uint64_t* words) const {
    blocks_.BlockedBits(&buffers_.move_terrain[MoveCellIndex(i + offset_, offset_)], first, last, words);
  }

 private:
  const MoveBufferSet& buffers_;
  const BlockingTerrain& blocks_;
  int offset_;
};

// How far (in cells along either axis) from the unit's own cell a fill that starts with
// `actionTenths` may enter a cell: every step charges at least the cheaper step's action times
// the kind's least terrain factor, and a cell is entered only with action left. -1 when no
// bound follows from the costs (a factor below zero or not a number, or no cost at all).
int FillReachBound(int kind, const MoveStepCosts& costs, uint16_t actionTenths) {
  const TerrainCosts& factors = TerrainCosts::OfKind(kind);
  float least = std::numeric_limits<float>::infinity();
  for (int t = 0; t < 256; ++t) {
    const float f = factors(static_cast<uint8_t>(t));
    if (!(f >= 0.0f)) return -1;
    if (f > 0.0f) least = std::min(least, f);
  }
  const float step = std::min(costs.straightAp, costs.diagonalAp) * least;
  if (!(step > 0.0f) || !std::isfinite(step)) return -1;
  // A thousandth off the step against the float rounding of the charges, and one cell more.
  const float steps = static_cast<float>(actionTenths) / (step * 0.999f);
  return steps < static_cast<float>(kMoveGridSide) ? static_cast<int>(steps) + 1 : -1;
}

// FitLandBody for a range whose readers look at the fit only within `reach` cells of the
// unit's own cell (along either axis): the mask's entry (r, c) falls r - 15 and c - 15 cells
// from its obstacle, so the obstacles that can narrow those cells lie within the reach widened
// by the mask box's extent on each side, and the pass runs over that window alone. The fit
// outside `reach` is left partial (cells of the window) or untouched; the whole grid when the
// window would cover it.
bool FitLandBodyNear(MoveBufferSet& buffers, EntityState& s, int kind, int reach) {
  const FootprintMaskBox box = BoxOfFootprintMask(buffers.move_footprint);
  const int low = kMoveGridCentre - reach - std::max(box.last - kFootprintMaskCentre, 0);
  const int high = kMoveGridCentre + reach + std::max(kFootprintMaskCentre - box.first, 0);
  if (reach < 0 || box.last < 0 || low <= 0 || high >= kMoveGridSide - 1) {
    return FitLandBody(buffers, s, kind, 0, kMoveGridSide - 1);
  }
  const int side = high - low + 1;
  AndFootprintMaskIntoRows(buffers.move_footprint, side, 0, side - 1, WindowBlockingRows(buffers, kind, low),
                           [&buffers, low](int i) { return &buffers.Fit(i + low, low); });
  return FreeOwnCell(buffers, s, kind);
}

}  // namespace

// ---------------------------------------------------------------- footprint masks

void LandUnit::BuildMoveFootprint(const UnitTemplate* unitTemplate) {
  const UnitTemplate* t = unitTemplate ? unitTemplate : this->unitTemplate;
  const UnitProjection* p = t ? t->footprint.get() : nullptr;
  BuildMask(MoveBuffers().move_footprint, p ? p->width : 1, p ? p->depth : 1, 0);
}

void LandUnit::BuildExitFootprint(const UnitTemplate* unitTemplate) {
  const UnitTemplate* t = unitTemplate ? unitTemplate : this->unitTemplate;
  const UnitProjection* p = t ? t->footprint.get() : nullptr;
  BuildMask(ExitFootprintMask(), p ? p->width : 1, p ? p->depth : 1, 1);
}

// ---------------------------------------------------------------- the range

void LandUnit::RelaxMoveCell(int32_t column, int32_t row, int32_t facing, int32_t, uint16_t actionTenths,
                             uint16_t energyTenths) {
  RelaxMoveGridCell(MoveBuffers(), column, row, facing, actionTenths, energyTenths);
}

void LandUnit::ComputeMoveRange() {
  SetCurrentRangeUnit(this);
  MoveBufferSet& buffers = MoveBuffers();
  ClearMoveBuffers(buffers);
  buffers.budget = MoveBudget{};
  EntityState& s = *state;
  const int32_t apPerMove = s.actionPointsPerMove;
  if (apPerMove <= 0) {
    s.arcWord = kAllAxes;
    return;
  }
  BuildMoveFootprint(nullptr);
  PrepareMoveGrid();

  const int32_t steps = ShortRangeMode() ? kShortMoveBudgetSteps : kMoveBudgetSteps;
  buffers.budget = FillBudget(s, steps, 3);
  const int32_t action = buffers.budget.actionPoints;
  const int32_t energy = buffers.budget.energy;
  if (action * 10 < 10 || energy * 10 < 10) return;

  const MoveStepCosts costs = GroundStepCosts(s);
  const bool reserve = HasMoveReserve(s, buffers.budget, costs);

  const int kind = KindOf(unitTemplate);
  const int first = ShortRangeMode() ? kShortRangeFirst : 0;
  const int last = ShortRangeMode() ? kShortRangeLast : kMoveGridSide - 1;
  if (FitLandBody(buffers, s, kind, first, last)) LogTai("\n Avoiding unit struck");
  const int start = GridDirectionOfFacing(s.facing);
  LandFillKind fillKind(buffers, kind);
  WithMoveFill(fillKind, buffers, costs, reserve, nullptr, [&](auto& fill) {
    fill.Start(start, static_cast<uint16_t>(action * 10), static_cast<uint16_t>(energy * 10));
    fill.Run();
  });
}

// ---------------------------------------------------------------- the computer player's search

int32_t LandUnit::RTFindRangeStart() { return BeginRangeSearch(*this, KindOf(unitTemplate), kStateFillStart); }

int32_t LandUnit::RTFindRangeRun1() {
  if (range_search == nullptr) return kStateFindRangeEnd;
  MoveBufferSet& buffers = MoveBuffers();
  EntityState& s = *state;
  BuildMoveFootprint(nullptr);
  // The same budget as the player's range, kept with the grid for the queries that read it.
  const MoveBudget budget = FillBudget(s, kMoveBudgetSteps, 3);
  MoveStepCosts costs = GroundStepCosts(s);
  costs.reverseAddsTurns = true;
  // The whole grid: the short range of the interface does not apply to the computer player.
  // Of a unit that rates fight positions with attacks, the fit is read only near the cells the
  // fill enters: by the fill one cell beyond them, and by the rating of each place within three
  // cells of a reached one, which tries the neighbours three cells from it (the places it cannot
  // reach it does not rate). Its fit is needed within the fill's reach and seven cells more.
  const int kind = range_search->movement_kind;
  const int reach = FillReachBound(kind, costs, static_cast<uint16_t>(budget.actionPoints * 10));
  if (RatingAttackCost() != 0 && reach >= 0) {
    FitLandBodyNear(buffers, s, kind, reach + 8);
  } else {
    FitLandBody(buffers, s, kind, 0, kMoveGridSide - 1);
  }
  buffers.budget = budget;
  RangeSearchRecord& search = SetRangeSearchCosts(*this, costs);
  LandFillKind fillKind(buffers, search.movement_kind);
  return WithMoveFill(fillKind, buffers, search.costs, false, &search.queues,
                      [&](auto& fill) { return StartRangeSearchFill(*this, fill); });
}

int32_t LandUnit::RTFindRangeRun2() {
  if (range_search == nullptr) return kStateFindRangeEnd;
  RangeSearchRecord& search = *range_search;
  LandFillKind fillKind(MoveBuffers(), search.movement_kind);
  return WithMoveFill(fillKind, MoveBuffers(), search.costs, false, &search.queues,
                      [&](auto& fill) { return RunRangeSearchSlice(*this, fill); });
}

// ---------------------------------------------------------------- reach queries

ReachInfo* LandUnit::GetReachInfo(int32_t x, int32_t z) { return ReachInfoAtPoint(*state, MoveBuffers(), x, z, 3); }

ReachInfo* LandUnit::GetReachInfoAtCell(int32_t column, int32_t row) {
  return ReachInfoAtGridCell(*state, MoveBuffers(), column, row);
}

int32_t LandUnit::GetArrivalDirection(int32_t x, int32_t z) {
  return ArrivalFacingAtPoint(*state, MoveBuffers(), x, z, 3);
}

// ---------------------------------------------------------------- local grid

void LandUnit::PrepareLocalMoveGrid() {
  MoveBufferSet& buffers = MoveBuffers();
  ClearMoveBuffers(buffers);
  BuildMoveFootprint(nullptr);
  constexpr int kSide = 31;
  constexpr int kPitch = 3;
  const int32_t cornerX = state->position[0] - 46;
  const int32_t cornerZ = state->position[2] - 46;
  // The local grid answers clearance, not costs: the ground types as they lie, whatever the
  // weather.
  for (int c = 0; c < kSide; ++c) {
    for (int r = 0; r < kSide; ++r) {
      int ground = 8, slope = 0;
      GroundAndSlopeAt(static_cast<int64_t>(cornerX) + kPitch * c, static_cast<int64_t>(cornerZ) + kPitch * r, ground,
                       slope);
      buffers.SetTerrain(c, r, ground, slope);
    }
  }
  StampGroundEntities(this, cornerX, cornerZ, kPitch, kSide, true,
                      [&](int c, int r) { buffers.SetSlopeClass(c, r, 4); });
  AndFootprintMaskIntoRows(buffers.move_footprint, kSide, 0, kSide - 1, BlockingTerrainRows(buffers, KindOf(unitTemplate)),
                           FitRows(buffers));
  state->arcWord = buffers.Fit(15, 15);
}

// ---------------------------------------------------------------- exits

void LandUnit::ComputeExits(int32_t x, int32_t z, const UnitTemplate* unitTemplate, float referenceHeight) {
  LogTai("\n Compute exits for land units ");
  BuildExitFootprint(unitTemplate);
  PrepareExitGrid(x, z, referenceHeight);
  ExitGrid& grid = GetExitGrid();
  const int kind = MovementCostKindOf(KindOf(unitTemplate ? unitTemplate : this->unitTemplate));
  ApplyFootprintMask(
      ExitFootprintMask(), ExitGrid::kSize, 0, ExitGrid::kSize - 1,
      [&](int i, int j) { return ExitGrid::Blocks(kind, grid.at(i, j)); },
      [&](int i, int j, uint8_t axes) { grid.at(i, j) &= ~ExitGrid::kExitBits | axes; });
}

}  // namespace kvz
