// The shared parts of the move-range fills. See move_fill.h.
#include "units/move_fill.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace kvz::fill {

void BuildMask(uint8_t* mask, int32_t length, int32_t width, int grow, int pitch, int halfCap, int reachCap) {
  std::memset(mask, kAllAxes, kFootprintMaskBytes);
  pitch = std::max(pitch, 1);
  auto cells = [grow, pitch](int32_t extent) {
    int32_t n = std::max(extent, 0) / pitch;
    if (n % 2 == 0) ++n;
    return n + 2 * grow;
  };
  // Half-sizes in cells; the cleared square of half-size h + 1 must stay within the mask.
  const int hl = std::clamp((cells(length) - 1) / 2, 0, std::min(halfCap, kFootprintMaskCentre - 1));
  const int hw = std::clamp((cells(width) - 1) / 2, 0, std::min(halfCap, kFootprintMaskCentre - 1));
  const double radius = std::sqrt(static_cast<double>(hw) * hw + static_cast<double>(hl) * hl);
  const int reach = std::clamp(hl + 1, 0, std::min(reachCap, kFootprintMaskCentre));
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


void TurnInPlace(MoveBufferSet& buffers, int32_t column, int32_t row, int32_t facing, uint16_t actionTenths,
                 uint16_t energyTenths) {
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


bool CellOf(const EntityState& s, int pitch, int32_t x, int32_t z, int& column, int& row) {
  column = kMoveGridCentre + (x - s.position[0]) / pitch;
  row = kMoveGridCentre + (z - s.position[2]) / pitch;
  return column >= 0 && row >= 0 && column < kMoveGridSide && row < kMoveGridSide;
}

int32_t ArrivalDirection(const MoveBufferSet& buffers, int column, int row) {
  const MoveGridCell& cell = buffers.Cell(column, row);
  int best = -1;
  for (int k = 0; k < kMoveDirections; ++k) {
    if (cell.ap_reach[k] != 0 && (best < 0 || cell.ap_reach[k] > cell.ap_reach[best])) best = k;
  }
  return best < 0 ? 200 : FacingOfGridDirection(best);
}

}  // namespace kvz::fill
