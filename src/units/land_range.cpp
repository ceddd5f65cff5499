// The land unit's move range: the flood fill per facing over the move grid, the footprint
// masks, the obstacle pass, the reach queries and the local grid. See land_unit.h.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/log_manager.h"
#include "game/movement_cost.h"
#include "units/land_unit.h"
#include "world/grid.h"

namespace kvz {
namespace {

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

float CostOf(int kind, const MoveGridCell& cell) { return MovementCostOfCell(kind, cell.terrain); }

// The part of the footprint mask that is not all four axes, so that the obstacle pass ANDs only
// the bytes that change something.
struct MaskBox {
  int first = kFootprintMaskSide;
  int last = -1;
};

MaskBox BoxOf(const uint8_t* mask) {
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

// The footprint mask of a body `length` x `width` world units, `grow` cells larger on each
// side: the axes an obstacle at each offset leaves usable. Extents of any size keep every
// index inside the 32 x 32 mask.
void BuildMask(uint8_t* mask, int32_t length, int32_t width, int grow) {
  std::memset(mask, kAllAxes, kFootprintMaskBytes);
  auto cells = [grow](int32_t extent) {
    int32_t n = std::max(extent, 0) / 3;
    if (n % 2 == 0) ++n;
    return n + 2 * grow;
  };
  // Half-sizes in cells; the cleared square of half-size h + 1 must stay within the mask.
  const int hl = std::min((cells(length) - 1) / 2, kFootprintMaskCentre - 1);
  const int hw = std::min((cells(width) - 1) / 2, kFootprintMaskCentre - 1);
  const double radius = std::sqrt(static_cast<double>(hw) * hw + static_cast<double>(hl) * hl);
  const int reach = hl + 1;
  for (int di = -reach; di <= reach; ++di) {
    for (int dj = -reach; dj <= reach; ++dj) {
      uint8_t axes = 0;
      if (std::abs(dj) >= hw + 1) axes |= 1;
      if (std::abs(di) >= hw + 1) axes |= 4;
      if (std::abs(di + dj) >= 2 * hw + 1) axes |= 2;
      if (std::abs(di - dj) >= 2 * hw + 1) axes |= 8;
      if (std::sqrt(static_cast<double>(di) * di + static_cast<double>(dj) * dj) >= radius + 0.7) axes = kAllAxes;
      mask[(di + kFootprintMaskCentre) * kFootprintMaskSide + dj + kFootprintMaskCentre] = axes;
    }
  }
}

void ClearBuffers(MoveBufferSet& buffers) {
  std::memset(buffers.move_footprint, 0, sizeof buffers.move_footprint);
  std::memset(static_cast<void*>(buffers.move_cells), 0, sizeof buffers.move_cells);
  std::memset(buffers.move_fit, kAllAxes, sizeof buffers.move_fit);
}

// The flood fill of one range over a buffer set.
class LandFill {
 public:
  LandFill(LandUnit& unit, MoveBufferSet& buffers, int kind, const StepCosts& costs, bool reserve)
      : unit_(unit), buffers_(buffers), kind_(kind), costs_(costs), reserve_(reserve) {}

  void Start(int facing, uint16_t action, uint16_t energy) {
    MoveGridCell& start = buffers_.Cell(kMoveGridCentre, kMoveGridCentre);
    start.ap_reach[facing] = action;
    start.energy_reach[facing] = energy;
    start.SetState(facing, kMoveEntryQueued);
    start.SetEnteredWith(facing, static_cast<uint16_t>(facing));
    unit_.RelaxMoveCell(kMoveGridCentre, kMoveGridCentre, facing, 0, action, energy);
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
    unit_.RelaxMoveCell(n.column, n.row, g, 0, action, energy);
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

  LandUnit& unit_;
  MoveBufferSet& buffers_;
  int kind_;
  StepCosts costs_;
  bool reserve_;
  MoveQueues queues_;
};

int KindOf(const UnitTemplate* t) { return t ? t->movementKind : static_cast<int>(MoveKind::Chain); }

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
  MoveBufferSet& buffers = MoveBuffers();
  MoveGridCell& cell = buffers.Cell(column, row);
  const uint8_t fit = buffers.Fit(column, row);
  const int g = facing & 7;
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
}

void LandUnit::ComputeMoveRange() {
  SetCurrentRangeUnit(this);
  MoveBufferSet& buffers = MoveBuffers();
  ClearBuffers(buffers);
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
  const int32_t energyPerMove = std::max(s.energyPerMove, 0);
  const int32_t action =
      std::clamp<int32_t>(std::min<int64_t>(s.actionPoints, int64_t{steps} * 3 * apPerMove), 0, kMaxBudget);
  const int32_t energy =
      std::clamp<int32_t>(std::min<int64_t>(s.energy, int64_t{action / apPerMove} * energyPerMove), 0, kMaxBudget);
  buffers.budget = {static_cast<uint16_t>(action), static_cast<uint16_t>(energy)};
  if (action * 10 < 10 || energy * 10 < 10) return;

  StepCosts costs;
  costs.straightAp = static_cast<uint32_t>(apPerMove) * 30u;
  costs.diagonalAp = static_cast<uint32_t>(static_cast<float>(apPerMove) * 42.0f);
  costs.straightEnergy = energyPerMove * 3;
  costs.diagonalEnergy = static_cast<int32_t>(static_cast<float>(energyPerMove) * 4.2f);
  const bool reserve = static_cast<uint16_t>(s.actionPoints - action) > costs.straightAp &&
                       static_cast<uint16_t>(s.energy - energy / 10) > static_cast<uint32_t>(costs.straightEnergy);

  const int kind = KindOf(unitTemplate);
  const int first = ShortRangeMode() ? kShortRangeFirst : 0;
  const int last = ShortRangeMode() ? kShortRangeLast : kMoveGridSide - 1;
  ObstaclePass(
      buffers.move_footprint, kMoveGridSide, first, last,
      [&](int i, int j) { return MovementCostBlocks(CostOf(kind, buffers.Cell(i, j))); },
      [&](int i, int j, uint8_t axes) { buffers.Fit(i, j) &= axes; });

  s.arcWord = buffers.Fit(kMoveGridCentre, kMoveGridCentre);
  const int start = GridDirectionOfFacing(s.facing);
  uint8_t& own = buffers.Fit(kMoveGridCentre, kMoveGridCentre);
  if ((own & MoveAxisBit[start]) == 0 ||
      MovementCostBlocks(CostOf(kind, buffers.Cell(kMoveGridCentre, kMoveGridCentre)))) {
    // A unit standing in a blocked spot can always leave along its facing.
    own |= MoveAxisBit[start];
    LogTai("\n Avoiding unit struck");
  }
  LandFill fill(*this, buffers, kind, costs, reserve);
  fill.Start(start, static_cast<uint16_t>(action * 10), static_cast<uint16_t>(energy * 10));
  fill.Run();
}

// ---------------------------------------------------------------- reach queries

namespace {

// The cell of a world point in a land unit's grid, false outside it.
bool CellOf(const EntityState& s, int32_t x, int32_t z, int& column, int& row) {
  column = kMoveGridCentre + (x - s.position[0]) / 3;
  row = kMoveGridCentre + (z - s.position[2]) / 3;
  return column >= 0 && row >= 0 && column < kMoveGridSide && row < kMoveGridSide;
}

ReachInfo* Reach(const EntityState& s, const MoveBufferSet& buffers, int column, int row, bool worldOrder) {
  uint32_t apDivisor = static_cast<uint32_t>(s.actionPointsPerAttack);
  uint32_t energyDivisor = static_cast<uint32_t>(s.energyPerAttack);
  if (s.actionPointsPerAttack <= 0 || s.energyPerAttack <= 0) apDivisor = energyDivisor = kNoAttackDivisor;
  auto info = std::make_unique<ReachInfo>();
  const MoveGridCell& cell = buffers.Cell(column, row);
  for (int i = 0; i < kMoveDirections; ++i) {
    if (cell.ap_reach[i] == 0) continue;
    const int k = worldOrder ? FacingOfGridDirection(i) : i;
    info->directions |= 1u << k;
    const uint16_t apLeft = static_cast<uint16_t>(s.actionPoints + cell.ap_reach[i] / 10 - buffers.budget.actionPoints);
    const uint16_t energyLeft = static_cast<uint16_t>(s.energy + cell.energy_reach[i] / 10 - buffers.budget.energy);
    info->ap_left[k] = apLeft;
    info->energy_left[k] = energyLeft;
    info->shots[k] = static_cast<int32_t>(std::min(apLeft / apDivisor, energyLeft / energyDivisor));
  }
  return info.release();
}

}  // namespace

ReachInfo* LandUnit::GetReachInfo(int32_t x, int32_t z) {
  int column = 0, row = 0;
  if (!CellOf(*state, x, z, column, row)) return nullptr;
  return Reach(*state, MoveBuffers(), column, row, true);
}

ReachInfo* LandUnit::GetReachInfoAtCell(int32_t column, int32_t row) {
  if (column < 0 || row < 0 || column >= kMoveGridSide || row >= kMoveGridSide) return nullptr;
  return Reach(*state, MoveBuffers(), column, row, false);
}

int32_t LandUnit::GetArrivalDirection(int32_t x, int32_t z) {
  int column = 0, row = 0;
  if (!CellOf(*state, x, z, column, row)) return 200;
  const MoveGridCell& cell = MoveBuffers().Cell(column, row);
  int best = -1;
  for (int k = 0; k < kMoveDirections; ++k) {
    if (cell.ap_reach[k] != 0 && (best < 0 || cell.ap_reach[k] > cell.ap_reach[best])) best = k;
  }
  return best < 0 ? 200 : FacingOfGridDirection(best);
}

// ---------------------------------------------------------------- local grid

void LandUnit::PrepareLocalMoveGrid() {
  MoveBufferSet& buffers = MoveBuffers();
  ClearBuffers(buffers);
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
      buffers.Cell(c, r).SetTerrain(ground, slope);
    }
  }
  StampGroundEntities(this, cornerX, cornerZ, kPitch, kSide, true,
                      [&](int c, int r) { buffers.Cell(c, r).SetSlopeClass(4); });
  const int kind = KindOf(unitTemplate);
  ObstaclePass(
      buffers.move_footprint, kSide, 0, kSide - 1,
      [&](int i, int j) { return MovementCostBlocks(CostOf(kind, buffers.Cell(i, j))); },
      [&](int i, int j, uint8_t axes) { buffers.Fit(i, j) &= axes; });
  state->arcWord = buffers.Fit(15, 15);
}

// ---------------------------------------------------------------- exits

void LandUnit::ComputeExits(int32_t x, int32_t z, const UnitTemplate* unitTemplate, float referenceHeight) {
  LogTai("\n Compute exits for land units ");
  BuildExitFootprint(unitTemplate);
  PrepareExitGrid(x, z, referenceHeight);
  ExitGrid& grid = GetExitGrid();
  const int kind = MovementCostKindOf(KindOf(unitTemplate ? unitTemplate : this->unitTemplate));
  ObstaclePass(
      ExitFootprintMask(), ExitGrid::kSize, 0, ExitGrid::kSize - 1,
      [&](int i, int j) { return ExitGrid::Blocks(kind, grid.at(i, j)); },
      [&](int i, int j, uint8_t axes) { grid.at(i, j) &= ~ExitGrid::kExitBits | axes; });
}

}  // namespace kvz
