// Building placement validation on the running grid: see building_placement.h.
#include "world/building_placement.h"

#include <algorithm>
#include <vector>

#include "world/grid.h"

namespace kvz {
namespace {

GridTile* CellTile(const Grid* grid, int cx, int cz) {
  if (grid == nullptr || cx < 0 || cz < 0 || cx >= kCellsPerSide || cz >= kCellsPerSide) return nullptr;
  return grid->get_tile(2u * static_cast<uint32_t>(cx), 2u * static_cast<uint32_t>(cz));
}

// The surface class of a cell; a cell without a tile counts as deep water.
int SurfaceClass(const Grid* grid, int cx, int cz) {
  GridTile* tile = CellTile(grid, cx, cz);
  return tile ? tile->get_surface_class(cx % 4, cz % 4) : 1;
}

// The next two cells in each flagged direction.
template <typename Test>
bool AnyOnSide(int cx, int cz, int directions, Test&& test) {
  static const int kSteps[4][3] = {{kTowardsMinusX, -1, 0}, {kTowardsPlusX, 1, 0}, {kTowardsPlusZ, 0, 1},
                                   {kTowardsMinusZ, 0, -1}};
  for (const auto& s : kSteps) {
    if ((directions & s[0]) == 0) continue;
    for (int k = 1; k <= 2; ++k) {
      if (test(cx + s[1] * k, cz + s[2] * k)) return true;
    }
  }
  return false;
}

}  // namespace

bool IsNearWater(int cx, int cz) {
  const Grid* grid = RunningWorldGrid();
  const GridTile* tile = CellTile(grid, cx, cz);
  if (tile == nullptr) return true;
  if (tile->water_level == 0) return false;
  const uint32_t gx = 2u * static_cast<uint32_t>(cx), gz = 2u * static_cast<uint32_t>(cz);
  const int lowest = std::min({grid->get_height(gx, gz), grid->get_height(gx + 1, gz), grid->get_height(gx + 1, gz + 1),
                               grid->get_height(gx, gz + 1)});
  return lowest <= tile->water_level + 9;
}

bool IsWaterCell(int cx, int cz) {
  const int v = SurfaceClass(RunningWorldGrid(), cx, cz);
  return v == 0 || v == 1;
}

bool HasWaterOnSide(int cx, int cz, int directions) {
  return AnyOnSide(cx, cz, directions, [](int x, int z) { return IsNearWater(x, z); });
}

bool HasLandOnSide(int cx, int cz, int directions) {
  return AnyOnSide(cx, cz, directions, [](int x, int z) { return !IsWaterCell(x, z); });
}

PlacementSite GetPlacementSite(float x, float z, int width, int depth, int facing) {
  PlacementSite s;
  s.width = width;
  s.depth = depth;
  if ((facing & 2) != 0) std::swap(s.width, s.depth);
  s.cellsW = (s.width + 15) >> 4;
  s.cellsD = (s.depth + 15) >> 4;
  Grid::world_to_grid_int(static_cast<int32_t>(x), static_cast<int32_t>(z), s.gx, s.gy);
  s.gx &= ~1u;
  s.gy &= ~1u;
  Grid::grid_to_world(s.gx, s.gy, s.x0, s.z0);
  s.x = static_cast<int32_t>(s.x0 + static_cast<float>(s.width / 2)) + (16 * s.cellsW - s.width) / 2;
  s.z = static_cast<int32_t>(s.z0 + static_cast<float>(s.depth / 2)) + (16 * s.cellsD - s.depth) / 2;
  return s;
}

uint8_t CheckBuildingPlacement(uint8_t* mask, int isle, int gx, int gz, int w, int h, int type, int kind, bool any,
                               int margin, uint32_t* reasons) {
  const Grid* grid = RunningWorldGrid();
  uint32_t why = 0;
  uint8_t steepFree = 1;
  bool coast = false;
  int needed = 2;
  std::vector<int> coastCells;
  const int orientation = kind & 0xFF;
  const int fx = gx / 2, fz = gz / 2;
  w = std::max(w, 0);
  h = std::max(h, 0);

  // The coast side of the footprint and its own direction, by the kind of site.
  auto coastBits = [&](int i, int j, bool water) -> int {
    // Water sites turn the side one step on: 0 +z, 2 -x, 4 -z, 6 +x.
    const int side = water ? (orientation + 2) % 8 : orientation;
    if ((orientation & 1) != 0 || orientation > 6) return 0;
    switch (side) {
      case 0:  // last column, +x
        if (i != w - 1) return 0;
        return kTowardsPlusX | (j == 0 ? kTowardsMinusZ : 0) | (j == h - 1 ? kTowardsPlusZ : 0);
      case 4:  // first column, -x
        if (i != 0) return 0;
        return kTowardsMinusX | (j == 0 ? kTowardsMinusZ : 0) | (j == h - 1 ? kTowardsPlusZ : 0);
      case 2:  // last row, +z
        if (j != h - 1) return 0;
        return kTowardsPlusZ | (i == 0 ? kTowardsMinusX : 0) | (i == w - 1 ? kTowardsPlusX : 0);
      case 6:  // first row, -z
        if (j != 0) return 0;
        return kTowardsMinusZ | (i == 0 ? kTowardsMinusX : 0) | (i == w - 1 ? kTowardsPlusX : 0);
      default:
        return 0;
    }
  };

  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      const int m = fx + i, n = fz + j, e = j * w + i;
      mask[e] = 0;
      const int v = SurfaceClass(grid, m, n);
      if (v == 3) steepFree = 0;
      if (grid && m >= 0 && n >= 0 && grid->is_cell_occupied(static_cast<uint32_t>(m), static_cast<uint32_t>(n), any)) {
        why |= kPlaceOccupied;
        continue;
      }
      GridTile* tile = CellTile(grid, m, n);
      float a = 0.0f, b = 0.0f;
      if (tile) tile->cluster->get_deposit((m / 4) % 8, (n / 4) % 8, a, b);
      const bool ownIsle = tile != nullptr && tile->cluster->owner == isle;
      if (v != 1 && !ownIsle) continue;
      auto flat = [&] {
        if (v == 2 && a == 0.0f && b == 0.0f) {
          mask[e] = 1;
        } else {
          why |= kPlaceNotFlat;
        }
      };
      switch (type) {
        case kPlaceFlat:
          flat();
          break;
        case kPlaceFirstDeposit:
          if (v == 2 && a > 0.0f) {
            mask[e] = 1;
          } else {
            why |= kPlaceNoFirstDeposit;
          }
          break;
        case kPlaceSecondDeposit:
          if (v == 2 && b > 0.0f) {
            mask[e] = 1;
          } else {
            why |= kPlaceNoSecondDeposit;
          }
          break;
        case kPlaceCoastLand: {
          coast = true;
          const int bits = coastBits(i, j, false);
          if (bits == 0) {
            flat();
            break;
          }
          coastCells.push_back(e);
          if (v == 2 && HasWaterOnSide(m, n, bits)) {
            mask[e] = 1;
            if (needed > 0) --needed;
          } else {
            why |= kPlaceNoWaterBeside;
          }
          break;
        }
        case kPlaceCoastWater: {
          coast = true;
          if (v != 0 && v != 1) {
            why |= kPlaceNotWater;
            break;
          }
          const int bits = coastBits(i, j, true);
          if (bits == 0) {
            mask[e] = 1;
            break;
          }
          coastCells.push_back(e);
          if (HasLandOnSide(m, n, bits) && ownIsle) {
            mask[e] = 1;
            if (needed > 0) --needed;
          } else {
            why |= kPlaceNoLandBeside;
          }
          break;
        }
        default:
          break;
      }
    }
  }
  if (coast && needed == 0) {
    for (int e : coastCells) mask[e] = 1;
    why &= ~static_cast<uint32_t>(kPlaceNoWaterBeside | kPlaceNoLandBeside);
  }
  bool blocked = false;
  if (grid && margin > 0) {
    for (int j = -margin; j < h + margin && !blocked; ++j) {
      for (int i = -margin; i < w + margin; ++i) {
        if (i >= 0 && i < w && j >= 0 && j < h) continue;
        const int m = fx + i, n = fz + j;
        if (m < 0 || n < 0) continue;
        if (grid->get_cell_blocker(static_cast<uint32_t>(m), static_cast<uint32_t>(n))) {
          blocked = true;
          break;
        }
      }
    }
  }
  if (blocked) {
    why |= kPlaceBlockerNear;
    std::fill(mask, mask + w * h, uint8_t{0});
  }
  if (reasons) *reasons = why;
  return steepFree;
}

}  // namespace kvz
