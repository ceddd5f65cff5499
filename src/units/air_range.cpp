// The aircraft's move range and flight path: cells of 6 units, every cell costing the same, the
// only obstacles the airborne aircraft the local team perceives widened by the body's
// footprint mask, and paths at the flight height above the terrain surface. See air_unit.h.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/log_manager.h"
#include "entities/entity_rules.h"
#include "entities/entity_state.h"
#include "entities/unit_template.h"
#include "game/alliance_players.h"
#include "game/game_state.h"
#include "units/air_unit.h"
#include "units/move_fill.h"
#include "units/rt_work.h"
#include "world/grid.h"
#include "world/ground_services.h"

namespace kvz {
namespace {

// The range square: 101 cells of 6 units, its corner 303 units from the unit.
constexpr int32_t kAirSquareHalf = 303;
// The computer player's search: a budget of 405 action points per move, and the forward
// diagonal step charged 1.41 straight steps.
constexpr int32_t kAirSearchBudgetPerMove = 405;
constexpr float kAirSearchForwardDiagonal = 1.41f;

// What the air fill asks of a cell: every cell costs the same; the diagonal step is 1.4
// straight steps (the computer player's search charges a forward one 1.41).
class AirFillKind {
 public:
  explicit AirFillKind(AirUnit& unit, float forwardDiagonal = 1.4f) : unit_(unit), forwardDiagonal_(forwardDiagonal) {}
  static float Cost(uint8_t) { return 1.0f; }
  float Charge(float factor, bool diagonal, bool forward, const MoveStepCosts& costs) const {
    const float cost = costs.straightAp * factor;
    return diagonal ? cost * (forward ? forwardDiagonal_ : 1.4f) : cost;
  }
  void Visit(int k, int d, uint16_t action, uint16_t energy, int column, int row) {
    unit_.VisitMoveCell(k, d, action, energy, column, row);
  }
  void Relax(int column, int row, int k, uint16_t action, uint16_t energy) {
    unit_.RelaxMoveCell(column, row, k, 0, action, energy);
  }

 private:
  AirUnit& unit_;
  float forwardDiagonal_;
};

// The air kind's steps in tenths: 60 action points a straight cell per point a move costs (the
// diagonal follows from it), 6 and 8.4 energy.
MoveStepCosts AirStepCosts(const EntityState& s) {
  const int32_t energyPerMove = std::max(s.energyPerMove, 0);
  MoveStepCosts costs;
  costs.straightAp = static_cast<float>(s.actionPointsPerMove * 60);
  costs.diagonalAp = costs.straightAp * 1.4f;
  costs.straightEnergy = energyPerMove * 6;
  costs.diagonalEnergy = static_cast<int32_t>(static_cast<float>(energyPerMove) * 8.4f);
  costs.forwardComparesExact = true;
  return costs;
}

// Narrows the fit around every cell an airborne aircraft holds by the body's mask, over
// [first, last]^2; stores the own cell's axes and frees the own cell along the facing: an
// aircraft may always fly on along its heading.
void FitAirBody(MoveBufferSet& buffers, EntityState& s, int first, int last) {
  AndFootprintMaskIntoRows(
      buffers.move_footprint, kMoveGridSide, first, last,
      [&](int i, int j) { return buffers.SlopeClass(i, j) == 4; }, FitRows(buffers));
  s.arcWord = buffers.Fit(kMoveGridCentre, kMoveGridCentre);
  buffers.Fit(kMoveGridCentre, kMoveGridCentre) |= MoveAxisBit[GridDirectionOfFacing(s.facing)];
}

// The footprint mask of the air kind for a body of extents e1 x e2 (world units): the axes an
// obstacle at each offset leaves usable. The half-sizes are clamped so that a body of any size
// keeps every index inside the 32 x 32 mask.
void BuildAirMask(uint8_t* mask, const char* name, int32_t e1, int32_t e2, int32_t typeCode) {
  LogTai("\n Unit : %s", name);
  LogTai("\n size : %d %d", e2, e1);
  const uint8_t P = e2 > e1 ? 4 : 1;
  const uint8_t Q = e2 > e1 ? 2 : 8;
  const uint8_t R = e2 > e1 ? 1 : 4;
  const uint8_t S = e2 > e1 ? 8 : 2;
  const int32_t s = std::max(std::min(e1, e2), 0);
  const int32_t l = std::max(std::max(e1, e2), 0);
  LogTai("\n step size : %d %d", s / kAirPitch, l / kAirPitch);
  auto odd = [](int32_t v) { return std::min(v % 2 == 0 ? v + 1 : v, 29); };
  const int m2 = odd(l / kAirPitch);
  const int m1 = std::min(odd(s / kAirPitch), m2);
  LogTai("\n final step size : %d %d", m1, m2);
  const double h = std::sqrt(static_cast<double>((m1 / 2) * (m1 / 2) + (m2 / 2) * (m2 / 2)));
  const int q = (29 - m2) / 2;
  const int last = 31 - q;
  const int u = (m1 - 1) / 2;
  auto at = [mask](int a, int b) -> uint8_t& { return mask[a * kFootprintMaskSide + b]; };

  std::memset(mask, kAllAxes, kFootprintMaskBytes);
  for (int a = q; a <= 30 - q; ++a)
    for (int b = q; b <= 30 - q; ++b) at(a, b) = 0;
  for (int a = q; a <= 29 - 2 * u - q; ++a)
    for (int b = q; b <= (29 - 2 * u - q) - (a - q); ++b) at(a, b) |= S;
  for (int b = 2 * u + q + 1; b <= last; ++b)
    for (int a = q; a <= q + b - (2 * u + q + 1); ++a) at(a, b) |= Q;
  for (int a = 2 * u + q + 1; a <= last; ++a)
    for (int b = q; b <= q + a - (2 * u + q + 1); ++b) at(a, b) |= Q;
  const int low = 2 * u - m2 - q + 29;
  for (int a = m2 + q + 1; a >= low; --a)
    for (int b = low + (m2 + q + 1 - a); b <= last; ++b) at(a, b) |= S;
  for (int a = q; a <= last; ++a) {
    for (int b = q; b <= 14 - u; ++b) at(a, b) |= P;
    for (int b = u + 16; b <= last; ++b) at(a, b) |= P;
  }
  for (int b = q; b <= last; ++b) {
    for (int a = q; a <= 14 - u; ++a) at(a, b) |= R;
    for (int a = u + 16; a <= last; ++a) at(a, b) |= R;
  }
  for (int a = q; a <= last; ++a) {
    for (int b = q; b <= last; ++b) {
      if (std::sqrt(static_cast<double>((a - 15) * (a - 15) + (b - 15) * (b - 15))) >= h + 0.7) at(a, b) = kAllAxes;
    }
  }
  // Type codes 12 and 16 keep a fixed centre.
  if (typeCode == 12 || typeCode == 16) {
    at(14, 14) = at(16, 16) = static_cast<uint8_t>(kAllAxes - Q);
    at(14, 15) = at(16, 15) = static_cast<uint8_t>(kAllAxes - P);
    at(14, 16) = at(16, 14) = static_cast<uint8_t>(kAllAxes - S);
    at(15, 14) = at(15, 16) = static_cast<uint8_t>(kAllAxes - R);
  }
  // The cell another aircraft holds is closed along every axis, whatever the size of this one:
  // the rules above leave a small body (one cell of 6 units) one axis through the centre, along
  // which it flew into the occupied cell.
  at(15, 15) = 0;
}

void BuildAirMaskOf(uint8_t* mask, const UnitTemplate* t) {
  const UnitProjection* p = t ? t->footprint.get() : nullptr;
  BuildAirMask(mask, t ? t->name.c_str() : "", p ? p->width : 1, p ? p->depth : 1, t ? t->typeCode : 0);
}

}  // namespace

// ---------------------------------------------------------------- footprint masks

void AirUnit::BuildMoveFootprint(const UnitTemplate* unitTemplate) {
  BuildAirMaskOf(MoveBuffers().move_footprint, unitTemplate ? unitTemplate : this->unitTemplate);
}

void AirUnit::BuildExitFootprint(const UnitTemplate* unitTemplate) {
  BuildAirMaskOf(ExitFootprintMask(), unitTemplate ? unitTemplate : this->unitTemplate);
}

// ---------------------------------------------------------------- obstacles

// Stamps the airborne aircraft that the team perceives into the move grid around the unit
// with slope class 4, after clearing every cell's terrain class.
void AirUnit::StampKnownAirborneAircraft(const UnitBase& centre, uint32_t team) {
  MoveBufferSet& buffers = MoveBuffers();
  for (uint8_t& terrain : buffers.move_terrain) terrain &= 0xF0u;
  const Grid* grid = RunningWorldGrid();
  if (grid == nullptr) return;
  const int32_t cornerX = centre.state->position[0] - kAirSquareHalf;
  const int32_t cornerZ = centre.state->position[2] - kAirSquareHalf;
  for (Entity* e : grid->free_entities()) {
    if (e == nullptr || e == this || !IsTargetableEntity(e) || !e->state->VisibleToTeam(team) ||
        !IsAirborneAirUnit(e) || e->unitTemplate == nullptr || e->unitTemplate->movementKind != 0) {
      continue;
    }
    StampFootprint(*e, cornerX, cornerZ, kAirPitch, kMoveGridSide,
                   [&](int c, int r) { buffers.SetSlopeClass(c, r, 4); });
  }
}

void AirUnit::PrepareMoveGrid() {
  UnitBase* centre = CurrentRangeUnit();
  if (centre == nullptr) return;
  StampKnownAirborneAircraft(*centre, TeamMaskOf(GetGameState().localPlayer));
}

// ---------------------------------------------------------------- the range

void AirUnit::RelaxMoveCell(int32_t column, int32_t row, int32_t facing, int32_t, uint16_t actionTenths,
                            uint16_t energyTenths) {
  RelaxMoveGridCell(MoveBuffers(), column, row, facing, actionTenths, energyTenths);
}

void AirUnit::ComputeMoveRange() {
  SetCurrentRangeUnit(this);
  MoveBufferSet& buffers = MoveBuffers();
  ClearMoveBuffers(buffers);
  buffers.budget = MoveBudget{};
  BuildMoveFootprint(nullptr);
  EntityState& s = *state;
  const int32_t apPerMove = s.actionPointsPerMove;
  // A landed aircraft has no range.
  if (apPerMove <= 0 || air_status != kAirAirborne) return;
  const int32_t energyPerMove = std::max(s.energyPerMove, 0);

  LogTai("\n Air step count : %d", s.actionPoints / apPerMove);
  LogTai("\n Air max. energy : %d", s.actionPoints / apPerMove * energyPerMove);
  const int32_t steps = ShortRangeMode() ? kShortMoveBudgetSteps : kMoveBudgetSteps;
  buffers.budget = FillBudget(s, steps, kAirPitch);
  const int32_t action = buffers.budget.actionPoints;
  const int32_t energy = buffers.budget.energy;
  LogTai("\n Air X step count : %d", action / apPerMove);
  LogTai("\n Air X max. energy : %d", energyPerMove > 0 ? energy / energyPerMove : 0);
  if (action * 10 < 10 || energy * 10 < 10) return;

  MoveStepCosts costs = AirStepCosts(s);
  // The player's range charges the forward step's turns in energy too; the search does not.
  costs.energyPaysTurns = true;
  const bool reserve = HasMoveReserve(s, buffers.budget, costs);

  PrepareMoveGrid();
  const int first = ShortRangeMode() ? kShortRangeFirst : 0;
  const int last = ShortRangeMode() ? kShortRangeLast : kMoveGridSide - 1;
  FitAirBody(buffers, s, first, last);
  const int start = GridDirectionOfFacing(s.facing);
  LogTai("\n \n FRDirectionStart : %d", buffers.Fit(kMoveGridCentre, kMoveGridCentre));
  AirFillKind fillKind(*this);
  MoveFill<AirFillKind> fill(fillKind, buffers, costs, reserve);
  fill.Start(start, static_cast<uint16_t>(action * 10), static_cast<uint16_t>(energy * 10));
  fill.Run();
}

// ---------------------------------------------------------------- the computer player's search

int32_t AirUnit::RTFindRangeStart() {
  return BeginRangeSearch(*this, unitTemplate ? unitTemplate->movementKind : static_cast<int>(MoveKind::Air),
                          kStateFillRun1);
}

int32_t AirUnit::RTFillRun1() {
  for (uint8_t& terrain : MoveBuffers().move_terrain) terrain &= 0xF0u;
  return kStateFillRun2;
}

int32_t AirUnit::RTFRFillRun2() {
  StampKnownAirborneAircraft(*this, TeamMaskOf(Owner()));
  return kStateFindRangeRun1;
}

int32_t AirUnit::RTFindRangeRun1() {
  if (range_search == nullptr) return kStateFindRangeEnd;
  MoveBufferSet& buffers = MoveBuffers();
  EntityState& s = *state;
  BuildMoveFootprint(nullptr);
  // The whole grid, whatever the interface's short range.
  FitAirBody(buffers, s, 0, kMoveGridSide - 1);
  // 405 action points per move, not the 270 of the player's range.
  buffers.budget = FillBudget(s, kAirSearchBudgetPerMove, 1);
  RangeSearchRecord& search = SetRangeSearchCosts(*this, AirStepCosts(s));
  AirFillKind fillKind(*this, kAirSearchForwardDiagonal);
  MoveFill<AirFillKind> fill(fillKind, buffers, search.costs, false, &search.queues);
  return StartRangeSearchFill(*this, fill);
}

int32_t AirUnit::RTFindRangeRun2() {
  if (range_search == nullptr) return kStateFindRangeEnd;
  AirFillKind fillKind(*this, kAirSearchForwardDiagonal);
  MoveFill<AirFillKind> fill(fillKind, MoveBuffers(), range_search->costs, false, &range_search->queues);
  return RunRangeSearchSlice(*this, fill);
}

// ---------------------------------------------------------------- reach queries and path

ReachInfo* AirUnit::GetReachInfo(int32_t x, int32_t z) { return ReachInfoAtPoint(*state, MoveBuffers(), x, z, kAirPitch); }

ReachInfo* AirUnit::GetReachInfoAtCell(int32_t column, int32_t row) {
  return ReachInfoAtGridCell(*state, MoveBuffers(), column, row);
}

int32_t AirUnit::GetArrivalDirection(int32_t x, int32_t z) {
  return ArrivalFacingAtPoint(*state, MoveBuffers(), x, z, kAirPitch);
}

namespace {
float SurfaceHeightAt(float x, float z) {
  GroundServices* grid = RunningGround();
  return grid ? grid->get_surface_height(x, z) : 0.0f;
}
}  // namespace

FRPath* AirUnit::FindPath(int32_t x, int32_t z, int32_t facing) {
  return FindMoveGridPath(*this, x, z, facing, kAirPitch, &SurfaceHeightAt,
                          static_cast<float>(GetFlightHeight() + FootprintHeight(this)));
}

}  // namespace kvz
