// The aircraft's grid work beside its range: the exit search of the placement code, the ground
// grid behind landing (an aircraft on the ground must avoid terrain it cannot stand on and
// everything standing there), the airspace grids behind take-off and the exits (an aircraft in
// the air avoids only other airborne aircraft), the nearest free spot and the local grid. All
// of them fill the program's exit grid, 71 cells of 6 units around a point. See air_unit.h.
#include "base/log_manager.h"
#include "entities/entity_state.h"
#include "entities/unit_template.h"
#include "game/game_constants.h"
#include "game/movement_cost.h"
#include "units/air_unit.h"
#include "units/move_fill.h"
#include "world/grid.h"

namespace kvz {
namespace {

constexpr int32_t kExitHalf = ExitGrid::kCentre * kAirPitch + 3;  // 213: the corner's offset
constexpr uint32_t kSlopeBits = 0x700u;
constexpr uint32_t kGroundBits = 0xF0u;

void MarkOccupied(ExitGrid& grid, int c, int r) { grid.at(c, r) = (grid.at(c, r) & ~kSlopeBits) | (4u << 8); }

// Whether a world cluster is loaded under a point.
bool ClusterLoadedAt(const Grid* grid, int64_t x, int64_t z) {
  if (grid == nullptr || x < -65536 || x > 65535 || z < -65536 || z > 65535) return false;
  uint32_t gx = 0, gy = 0;
  Grid::world_to_grid_int(static_cast<int32_t>(x), static_cast<int32_t>(z), gx, gy);
  return grid->get_tile(gx, gy) != nullptr;
}

// Stamps into the exit grid around (x, z) every airborne aircraft of the world grid's free list
// other than `self` that is not being destroyed.
void StampAirborneAircraft(ExitGrid& grid, const Entity* self, int32_t x, int32_t z) {
  const Grid* world = RunningWorldGrid();
  if (world == nullptr) return;
  int count = 0;
  for (Entity* e : world->free_entities()) {
    if (count >= kMaxGridEntities) break;
    if (e == nullptr || e == self || e->IsBeingDestroyed() || !IsAirborneAirUnit(e) || e->unitTemplate == nullptr ||
        e->unitTemplate->movementKind != 0) {
      continue;
    }
    ++count;
    StampFootprint(*e, x - kExitHalf, z - kExitHalf, kAirPitch, ExitGrid::kSize,
                   [&](int c, int r) { MarkOccupied(grid, c, r); });
  }
}

// ANDs a footprint mask into the exit bits around every cell that `blocked` reports.
template <typename Blocked>
void MaskExits(ExitGrid& grid, const uint8_t* mask, Blocked&& blocked) {
  ApplyFootprintMask(mask, ExitGrid::kSize, 0, ExitGrid::kSize - 1, blocked,
                     [&](int i, int j, uint8_t axes) { grid.at(i, j) &= ~ExitGrid::kExitBits | axes; });
}

}  // namespace

// ---------------------------------------------------------------- exits

void AirUnit::PrepareExitGrid(int32_t x, int32_t z, float) {
  ExitGrid& grid = GetExitGrid();
  for (uint32_t& cell : grid.cells) cell &= ~(kSlopeBits | kGroundBits);
  StampAirborneAircraft(grid, nullptr, x, z);
}

void AirUnit::ComputeExits(int32_t x, int32_t z, const UnitTemplate* unitTemplate, float) {
  LogTai("\n Computing exits for air units ");
  BuildExitFootprint(unitTemplate);
  PrepareExitGrid(x, z, 0.0f);
  ExitGrid& grid = GetExitGrid();
  const UnitTemplate* t = unitTemplate ? unitTemplate : this->unitTemplate;
  const int kind = MovementCostKindOf(t ? t->movementKind : static_cast<int>(MoveKind::Air));
  MaskExits(grid, ExitFootprintMask(), [&](int i, int j) { return ExitGrid::Blocks(kind, grid.at(i, j)); });
}

// ---------------------------------------------------------------- ground and airspace tests

void AirUnit::PrepareGroundGrid(int32_t x, int32_t z) {
  ExitGrid& grid = GetExitGrid();
  const Grid* world = RunningWorldGrid();
  BuildMoveFootprint(nullptr);
  const int32_t cornerX = x - kExitHalf;
  const int32_t cornerZ = z - kExitHalf;
  for (int c = 0; c < ExitGrid::kSize; ++c) {
    for (int r = 0; r < ExitGrid::kSize; ++r) {
      const int64_t px = static_cast<int64_t>(cornerX) + kAirPitch * c;
      const int64_t pz = static_cast<int64_t>(cornerZ) + kAirPitch * r;
      int ground = 8, slope = 4;
      // Where no cluster is loaded nothing may land.
      if (ClusterLoadedAt(world, px, pz)) GroundAndSlopeAt(px, pz, ground, slope);
      grid.at(c, r) = ExitGrid::kExitBits | ((static_cast<uint32_t>(ground) & 0xFu) << 4) |
                      ((static_cast<uint32_t>(slope) & 7u) << 8);
    }
  }
  // Everything standing on the ground, the aircraft itself when it has landed.
  StampGroundEntities(nullptr, cornerX, cornerZ, kAirPitch, ExitGrid::kSize, false,
                      [&](int c, int r) { MarkOccupied(grid, c, r); });
  MaskExits(grid, MoveBuffers().move_footprint,
            [&](int i, int j) { return grid.groundType(i, j) >= 7 || grid.slopeClass(i, j) >= 3; });
}

void AirUnit::PrepareAirspaceTestGrid() {
  ExitGrid& grid = GetExitGrid();
  for (uint32_t& cell : grid.cells) cell = (cell & ~kSlopeBits) | ExitGrid::kExitBits;
  BuildMoveFootprint(nullptr);
  StampAirborneAircraft(grid, this, state->position[0], state->position[2]);
  MaskExits(grid, MoveBuffers().move_footprint, [&](int i, int j) { return grid.slopeClass(i, j) != 0; });
}

bool AirUnit::CentreKeepsOwnAxis() const {
  const uint32_t axis = MoveAxisBit[GridDirectionOfFacing(state->facing)];
  return (GetExitGrid().exits(ExitGrid::kCentre, ExitGrid::kCentre) & axis) != 0;
}

bool AirUnit::FindLandingSpot(int32_t x, int32_t z, bool checkCosts) {
  if (checkCosts &&
      (state->actionPoints < AirUnit_Landing_ActionPoints || state->energy < AirUnit_Landing_EnergyPoints)) {
    return false;
  }
  PrepareGroundGrid(x, z);
  return CentreKeepsOwnAxis();
}

bool AirUnit::CanLand() {
  if (landing_state != kLandingNone || state->actionPoints < AirUnit_Landing_ActionPoints ||
      state->energy < AirUnit_Landing_EnergyPoints) {
    return false;
  }
  PrepareGroundGrid(state->position[0], state->position[2]);
  return CentreKeepsOwnAxis();
}

bool AirUnit::CanTakeOff() {
  if (landing_state != kLandingNone || state->actionPoints < AirUnit_TakeingOff_ActionPoints ||
      state->energy < AirUnit_TakeingOff_EnergyPoints) {
    return false;
  }
  PrepareAirspaceTestGrid();
  return CentreKeepsOwnAxis();
}

bool AirUnit::FindNearestExit(int32_t& x, int32_t& z, int32_t& facing) {
  PrepareGroundGrid(state->position[0], state->position[2]);
  x = state->position[0];
  z = state->position[2];
  facing = state->facing;
  const ExitGrid& grid = GetExitGrid();
  const int32_t pitch = GetMoveGridPitch();
  constexpr int c0 = ExitGrid::kCentre;
  for (int k = 0; k < c0; ++k) {
    for (int c = c0 - k; c <= c0 + k; ++c) {
      for (int r = c0 - k; r <= c0 + k; ++r) {
        if (c != c0 - k && c != c0 + k && r != c0 - k && r != c0 + k) continue;
        const uint32_t exits = grid.exits(c, r);
        if (exits == 0) continue;
        int lowest = 0;
        while ((exits & (1u << lowest)) == 0) ++lowest;
        x = state->position[0] + pitch * (c - c0);
        z = state->position[2] + pitch * (r - c0);
        facing = FacingOfGridDirection(lowest);
        return true;
      }
    }
  }
  return false;
}

// ---------------------------------------------------------------- local grid

void AirUnit::PrepareLocalMoveGrid() {
  MoveBufferSet& buffers = MoveBuffers();
  ClearMoveBuffers(buffers);
  BuildMoveFootprint(nullptr);
  constexpr int kSide = 31;
  const int32_t cornerX = state->position[0] - 93;
  const int32_t cornerZ = state->position[2] - 93;
  for (int c = 0; c < kSide; ++c)
    for (int r = 0; r < kSide; ++r) buffers.Terrain(c, r) &= 0xF0u;
  if (const Grid* world = RunningWorldGrid()) {
    for (Entity* e : world->free_entities()) {
      if (e == nullptr || e == this || !PerceivedByLocalTeam(e) || !IsAirborneAirUnit(e) ||
          e->unitTemplate == nullptr || e->unitTemplate->movementKind != 0) {
        continue;
      }
      StampFootprint(*e, cornerX, cornerZ, kAirPitch, kSide, [&](int c, int r) { buffers.SetSlopeClass(c, r, 4); });
    }
  }
  AndFootprintMaskIntoRows(
      buffers.move_footprint, kMoveGridSide, 0, kSide - 1,
      [&](int i, int j) { return buffers.SlopeClass(i, j) == 4; }, FitRows(buffers));
  state->arcWord = buffers.Fit(15, 15);
}

}  // namespace kvz
