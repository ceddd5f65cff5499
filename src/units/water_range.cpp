// The water unit's grids: the move range over deep water, the hull masks, the occupied cells,
// the reach queries, the local grid, the path and the exit search. See water_unit.h.
//
// Every grid of a ship reads the SmallWater row of the cost table, also for a ship of kind
// Water and also in the exit search: the move range never enters anything but deep water, so
// an exit search that accepted the shallower water of the Water row could place a ship where
// it could never move again.
#include <algorithm>
#include <cstdint>

#include "base/log_manager.h"
#include "economy/economy_install.h"
#include "entities/entity_class_table.h"
#include "entities/entity_rules.h"
#include "entities/unit_template.h"
#include "game/alliance_players.h"
#include "game/game_state.h"
#include "game/movement_cost.h"
#include "units/move_fill.h"
#include "units/rt_work.h"
#include "units/water_unit.h"
#include "world/grid.h"

namespace kvz {
namespace {

constexpr int kWaterKind = static_cast<int>(MoveKind::SmallWater);
constexpr int kPitch = WaterUnit::kPitch;
// Corner offsets of the move grid (101 cells), the local grid (31) and the exit grid (71).
constexpr int32_t kMoveCorner = kMoveGridCentre * kPitch + 4;
constexpr int kLocalSide = 31;
constexpr int32_t kLocalCorner = 15 * kPitch + 4;
constexpr int32_t kExitCorner = ExitGrid::kCentre * kPitch + 4;
// Half-size limits of the hull masks: the move mask's square, and the exit mask's halves and
// square.
constexpr int kMoveMaskReach = 7;
constexpr int kExitMaskHalf = 7;
constexpr int kExitMaskReach = 8;

bool IsHarbourBuilding(const Entity* e) {
  const int32_t code = e->TypeCode();
  return code == kTypeShipyard || code == kTypeTidalPowerPlant || code == kTypeHarbor;
}

// The ground type of a world point as a ship reads it: the type itself (no weather), deep water
// where no cluster is loaded.
int SeaGroundAt(int64_t x, int64_t z) {
  int ground = 8, slope = 0;
  GroundAndSlopeAt(x, z, ground, slope);
  return ground;
}

void PaintSea(MoveBufferSet& buffers, int32_t cornerX, int32_t cornerZ, int side) {
  for (int c = 0; c < side; ++c) {
    for (int r = 0; r < side; ++r) {
      buffers.SetTerrain(
          c, r, SeaGroundAt(static_cast<int64_t>(cornerX) + kPitch * c, static_cast<int64_t>(cornerZ) + kPitch * r), 0);
    }
  }
}

// Free-list entities that hold water in a ship's own range: known to the team (the local
// player's, or the owner's in the computer player's search), not an aircraft, not a submarine
// under water.
bool BlocksRangeOfTeam(const Entity* e, uint32_t team) {
  if (e->unitTemplate != nullptr && e->unitTemplate->movementKind == static_cast<int>(MoveKind::Air)) return false;
  if (e->TypeCode() == kTypeOrca && const_cast<Entity*>(e)->IsSubmerged()) return false;
  return e->state->VisibleToTeam(team);
}

// Free-list entities that hold water for a ship being placed: all but those being destroyed and
// aircraft in the air, known or not.
bool BlocksExit(const Entity* e) { return !e->IsBeingDestroyed() && !IsFlyingAircraft(e); }

float SeaCost(uint8_t terrain) { return MovementCostOfCell(kWaterKind, terrain); }

// The water kind's steps in tenths: 90 action points a straight cell per point a move costs,
// trunc(`diagonal` x that) a diagonal one, 9 and 12.6 energy.
MoveStepCosts ShipStepCosts(const EntityState& s, float diagonal) {
  const int32_t apPerMove = s.actionPointsPerMove;
  const int32_t energyPerMove = std::max(s.energyPerMove, 0);
  MoveStepCosts costs;
  costs.straightAp = static_cast<float>(apPerMove * 90);
  costs.diagonalAp = static_cast<float>(static_cast<uint32_t>(static_cast<float>(apPerMove) * diagonal));
  costs.straightEnergy = energyPerMove * 9;
  costs.diagonalEnergy = static_cast<int32_t>(static_cast<float>(energyPerMove) * 12.599999f);
  return costs;
}

// Narrows the fit around every cell a ship cannot enter by the hull's mask over
// [first, last]^2, stores the own cell's axes and frees the own cell along the facing: a ship
// always leaves its own cell along its facing.
void FitHull(MoveBufferSet& buffers, EntityState& s, int first, int last) {
  const BlockingTerrain blocks(kWaterKind);
  AndFootprintMaskIntoRows(
      buffers.move_footprint, kMoveGridSide, first, last, [&](int i, int j) { return blocks(buffers.Terrain(i, j)); },
      FitRows(buffers));
  s.arcWord = buffers.Fit(kMoveGridCentre, kMoveGridCentre);
  buffers.Fit(kMoveGridCentre, kMoveGridCentre) |= MoveAxisBit[GridDirectionOfFacing(s.facing)];
}

// A ship's checks along its path stand at the waterline.
float Waterline(float, float) { return static_cast<float>(WaterUnit::kWaterline); }

// What the water fill asks of a cell: its cost in the deep-water row; the ship's own operations
// enter cells and turn in them.
class WaterFillKind {
 public:
  explicit WaterFillKind(WaterUnit& unit) : unit_(unit) {}
  static float Cost(uint8_t terrain) { return SeaCost(terrain); }
  static float Charge(float factor, bool diagonal, bool, const MoveStepCosts& costs) {
    return (diagonal ? costs.diagonalAp : costs.straightAp) * factor;
  }
  void Visit(int k, int d, uint16_t action, uint16_t energy, int column, int row) {
    unit_.VisitMoveCell(k, d, action, energy, column, row);
  }
  void Relax(int column, int row, int k, uint16_t action, uint16_t energy) {
    unit_.TurnInPlace(column, row, k, 0, 0, action, energy);
  }

 private:
  WaterUnit& unit_;
};

}  // namespace

template <typename Blocks, typename Mark>
void WaterUnit::StampWaterObstacles(int32_t cornerX, int32_t cornerZ, int side, Blocks&& blocks, Mark&& mark) {
  GameStateStruct& game = GetGameState();
  for (int p = 0; p < kPlayerCount; ++p) {
    const PlayerRecord* player = game.Player(p);
    for (Entity* e = player ? player->entityList : nullptr; e != nullptr; e = e->nextOfOwner) {
      if (!IsHarbourBuilding(e)) continue;
      const UnitProjection* picture = e->unitTemplate ? e->unitTemplate->footprint.get() : nullptr;
      // A shipyard building a ship with its dock free holds only the dock's water.
      if (e->TypeCode() == kTypeShipyard && !e->state->productionQueue.empty()) {
        if (const UnitProjection* dock = ProgramEconomy().ShipyardFreeDock(e)) picture = dock;
      }
      StampFootprint(picture, *e, cornerX, cornerZ, kPitch, side, mark);
    }
  }
  const Grid* grid = RunningWorldGrid();
  if (grid == nullptr) return;
  for (Entity* e : grid->free_entities()) {
    if (e == nullptr || e == this || !IsTargetableEntity(e) || !blocks(e)) continue;
    StampFootprint(*e, cornerX, cornerZ, kPitch, side, mark);
  }
}

// ---------------------------------------------------------------- hull masks

void WaterUnit::BuildMoveFootprint(const UnitTemplate* unitTemplate) {
  const UnitTemplate* t = unitTemplate ? unitTemplate : this->unitTemplate;
  const UnitProjection* p = t ? t->footprint.get() : nullptr;
  BuildFootprintMask(MoveBuffers().move_footprint, p ? p->width : 1, p ? p->depth : 1, 0, kPitch,
                     kFootprintMaskCentre - 1, kMoveMaskReach);
}

void WaterUnit::BuildExitFootprint(const UnitTemplate* unitTemplate) {
  const UnitTemplate* t = unitTemplate ? unitTemplate : this->unitTemplate;
  const UnitProjection* p = t ? t->footprint.get() : nullptr;
  BuildFootprintMask(ExitFootprintMask(), p ? p->width : 1, p ? p->depth : 1, 1, kPitch, kExitMaskHalf,
                     kExitMaskReach);
}

// ---------------------------------------------------------------- the range

void WaterUnit::PrepareMoveGrid() {
  if (CurrentRangeUnit() == nullptr) return;
  MoveBufferSet& buffers = MoveBuffers();
  const int32_t cornerX = state->position[0] - kMoveCorner;
  const int32_t cornerZ = state->position[2] - kMoveCorner;
  PaintSea(buffers, cornerX, cornerZ, kMoveGridSide);
  StampKnownWaterObstacles(TeamMaskOf(GetGameState().localPlayer));
}

void WaterUnit::StampKnownWaterObstacles(uint32_t team) {
  MoveBufferSet& buffers = MoveBuffers();
  StampWaterObstacles(
      state->position[0] - kMoveCorner, state->position[2] - kMoveCorner, kMoveGridSide,
      [team](const Entity* e) { return BlocksRangeOfTeam(e, team); },
      [&](int c, int r) { buffers.SetSlopeClass(c, r, 4); });
}

void WaterUnit::TurnInPlace(int32_t column, int32_t row, int32_t facing, int32_t, int32_t, uint16_t actionTenths,
                            uint16_t energyTenths) {
  RelaxMoveGridCell(MoveBuffers(), column, row, facing, actionTenths, energyTenths);
}

void WaterUnit::VisitMoveCell(int32_t facing, int32_t direction, uint16_t actionTenths, uint16_t energyTenths,
                              int32_t column, int32_t row) {
  MoveGridCell& cell = MoveBuffers().Cell(column, row);
  const int g = facing & 7;
  cell.ap_reach[g] = actionTenths;
  cell.energy_reach[g] = energyTenths;
  cell.SetEnteredWith(g, static_cast<uint16_t>(g));
  cell.SetEnteredBy(g, static_cast<uint16_t>(direction & 0xF));
  TurnInPlace(column, row, g, 0, 0, actionTenths, energyTenths);
}

void WaterUnit::VisitMoveCellCounted(int32_t facing, int32_t previous, int32_t run, uint16_t actionTenths,
                                     uint16_t energyTenths, int32_t column, int32_t row) {
  MoveBufferSet& buffers = MoveBuffers();
  MoveGridCell& cell = buffers.Cell(column, row);
  const int g = facing & 7;
  const int k = g != (previous & 7) ? 0 : std::min(run + 1, 3);
  cell.ap_reach[g] = actionTenths;
  cell.energy_reach[g] = energyTenths;
  buffers.SetDirectionBits(column, row, g, static_cast<uint32_t>(k));
  cell.SetEnteredWith(g, static_cast<uint16_t>(g));
  cell.SetEnteredBy(g, static_cast<uint16_t>((g + 4) & 7));
  if (k != 3) return;
  // After a straight run the hull may swing by one eighth either way.
  const uint8_t fit = buffers.Fit(column, row);
  for (const int m : {(g + 7) & 7, (g + 1) & 7}) {
    const uint8_t sweep = MoveTurnSweep[g][m];
    if ((fit & sweep) != sweep) continue;
    const int32_t a = actionTenths - 1;
    const int32_t e = energyTenths - 1;
    if (a > cell.ap_reach[m] && e >= 0) {
      cell.ap_reach[m] = static_cast<uint16_t>(a);
      cell.energy_reach[m] = static_cast<uint16_t>(e);
      cell.SetEnteredWith(m, static_cast<uint16_t>(g));
      buffers.SetDirectionBits(column, row, m, 0);
    }
  }
}

void WaterUnit::ComputeMoveRange() {
  SetCurrentRangeUnit(this);
  MoveBufferSet& buffers = MoveBuffers();
  ClearMoveBuffers(buffers);
  buffers.budget = MoveBudget{};
  BuildMoveFootprint(nullptr);
  EntityState& s = *state;
  const int32_t apPerMove = s.actionPointsPerMove;
  if (apPerMove <= 0) return;

  const int32_t steps = ShortRangeMode() ? kShortMoveBudgetSteps : kMoveBudgetSteps;
  buffers.budget = FillBudget(s, steps, kPitch);
  const int32_t action = buffers.budget.actionPoints;
  const int32_t energy = buffers.budget.energy;
  if (action * 10 < 10 || energy * 10 < 10) return;
  PrepareMoveGrid();

  const MoveStepCosts costs = ShipStepCosts(s, 125.99999f);
  const bool reserve = HasMoveReserve(s, buffers.budget, costs);

  const int first = ShortRangeMode() ? kShortRangeFirst : 0;
  const int last = ShortRangeMode() ? kShortRangeLast : kMoveGridSide - 1;
  FitHull(buffers, s, first, last);
  const int start = GridDirectionOfFacing(s.facing);
  WaterFillKind kind(*this);
  MoveFill<WaterFillKind> fill(kind, buffers, costs, reserve);
  fill.Start(start, static_cast<uint16_t>(action * 10), static_cast<uint16_t>(energy * 10));
  fill.Run();
}

// ---------------------------------------------------------------- the computer player's search

int32_t WaterUnit::RTFindRangeStart() { return BeginRangeSearch(*this, kWaterKind, kStateFillRun1); }

int32_t WaterUnit::RTFillRun1() {
  PaintSea(MoveBuffers(), state->position[0] - kMoveCorner, state->position[2] - kMoveCorner, kMoveGridSide);
  return kStateFillRun2;
}

int32_t WaterUnit::RTFRFillRun2() {
  StampKnownWaterObstacles(TeamMaskOf(Owner()));
  return kStateFindRangeRun1;
}

int32_t WaterUnit::RTFindRangeRun1() {
  if (range_search == nullptr) return kStateFindRangeEnd;
  MoveBufferSet& buffers = MoveBuffers();
  EntityState& s = *state;
  BuildMoveFootprint(nullptr);
  FitHull(buffers, s, 0, kMoveGridSide - 1);
  buffers.budget = FillBudget(s, kMoveBudgetSteps, kPitch);
  // The search's diagonal is 126 straight tenths, not the player's range's 125.99999.
  MoveStepCosts costs = ShipStepCosts(s, 126.0f);
  costs.reverseAddsTurns = true;
  RangeSearchRecord& search = SetRangeSearchCosts(*this, costs);
  WaterFillKind kind(*this);
  MoveFill<WaterFillKind> fill(kind, buffers, search.costs, false, &search.queues);
  return StartRangeSearchFill(*this, fill);
}

int32_t WaterUnit::RTFindRangeRun2() {
  if (range_search == nullptr) return kStateFindRangeEnd;
  WaterFillKind kind(*this);
  MoveFill<WaterFillKind> fill(kind, MoveBuffers(), range_search->costs, false, &range_search->queues);
  return RunRangeSearchSlice(*this, fill);
}

// ---------------------------------------------------------------- queries

ReachInfo* WaterUnit::GetReachInfo(int32_t x, int32_t z) { return ReachInfoAtPoint(*state, MoveBuffers(), x, z, kPitch); }

ReachInfo* WaterUnit::GetReachInfoAtCell(int32_t column, int32_t row) {
  return ReachInfoAtGridCell(*state, MoveBuffers(), column, row);
}

int32_t WaterUnit::GetArrivalDirection(int32_t x, int32_t z) {
  return ArrivalFacingAtPoint(*state, MoveBuffers(), x, z, kPitch);
}

FRPath* WaterUnit::FindPath(int32_t x, int32_t z, int32_t facing) {
  return FindMoveGridPath(*this, x, z, facing, kPitch, &Waterline, static_cast<float>(FootprintHeight(this)));
}

// ---------------------------------------------------------------- local grid

void WaterUnit::PrepareLocalMoveGrid() {
  MoveBufferSet& buffers = MoveBuffers();
  ClearMoveBuffers(buffers);
  BuildMoveFootprint(nullptr);
  const int32_t cornerX = state->position[0] - kLocalCorner;
  const int32_t cornerZ = state->position[2] - kLocalCorner;
  PaintSea(buffers, cornerX, cornerZ, kLocalSide);
  const uint32_t team = TeamMaskOf(GetGameState().localPlayer);
  StampWaterObstacles(
      cornerX, cornerZ, kLocalSide, [team](const Entity* e) { return BlocksRangeOfTeam(e, team); },
      [&](int c, int r) { buffers.SetSlopeClass(c, r, 4); });
  const BlockingTerrain blocks(kWaterKind);
  AndFootprintMaskIntoRows(
      buffers.move_footprint, kLocalSide, 0, kLocalSide - 1, [&](int i, int j) { return blocks(buffers.Terrain(i, j)); },
      FitRows(buffers));
  state->arcWord = buffers.Fit(15, 15);
}

// ---------------------------------------------------------------- exits

void WaterUnit::PrepareExitGrid(int32_t x, int32_t z, float) {
  ExitGrid& exits = GetExitGrid();
  const int32_t cornerX = x - kExitCorner;
  const int32_t cornerZ = z - kExitCorner;
  for (int c = 0; c < ExitGrid::kSize; ++c) {
    for (int r = 0; r < ExitGrid::kSize; ++r) {
      const int ground = SeaGroundAt(static_cast<int64_t>(cornerX) + kPitch * c, static_cast<int64_t>(cornerZ) + kPitch * r);
      uint32_t& cell = exits.at(c, r);
      cell = (cell & ~0x7F0u) | ((static_cast<uint32_t>(ground) & 0xFu) << 4);
    }
  }
  StampWaterObstacles(cornerX, cornerZ, ExitGrid::kSize, &BlocksExit, [&](int c, int r) {
    uint32_t& cell = exits.at(c, r);
    cell = (cell & ~0x700u) | (4u << 8);
  });
}

void WaterUnit::ComputeExits(int32_t x, int32_t z, const UnitTemplate* unitTemplate, float referenceHeight) {
  LogTai("\n Compute exits for water units &s");
  BuildExitFootprint(unitTemplate);
  PrepareExitGrid(x, z, referenceHeight);
  ExitGrid& grid = GetExitGrid();
  ApplyFootprintMask(
      ExitFootprintMask(), ExitGrid::kSize, 0, ExitGrid::kSize - 1,
      [&](int i, int j) { return ExitGrid::Blocks(kWaterKind, grid.at(i, j)); },
      [&](int i, int j, uint8_t axes) { grid.at(i, j) &= ~ExitGrid::kExitBits | axes; });
}

}  // namespace kvz
