// The footprint of a unit or building type: the ground cells it covers as a small square grid
// for the straight facings and a second one for the diagonal facings, with its extents and
// height, loaded from the picture "proj.tga" (or "proj2.tga") of the template's folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace kvz {

struct ProjectionGrid {
  int32_t size = 0;                  // side n
  std::unique_ptr<uint8_t[]> cells;  // n x n values, row by row; 0 free
};

class UnitProjection {
 public:
  UnitProjection() = default;
  ~UnitProjection();
  UnitProjection(const UnitProjection&) = delete;
  UnitProjection& operator=(const UnitProjection&) = delete;

  // Reads "<folder>\proj.tga" ("proj2.tga" with `second`). 0, or -1 when the picture cannot be
  // read (the projection then keeps no grids and extents 1).
  int load(std::string_view folder, bool second);
  // Side of the straight grid in world units, 0 without one.
  int32_t get_size() const { return straight ? straight->size : 0; }
  // The value at local position (x, y) of the footprint turned to `facing` (non-zero covered);
  // 0 outside the grid, for a facing of 8 or more, or without the grid of that facing.
  int32_t test(int32_t facing, int32_t x, int32_t y) const;
  // Calls visit(x, y) for every local position of [x0, x1) x [y0, y1) where test(facing, x, y)
  // is non-zero, y in the outer loop and x in the inner, as a walk asking test of each would:
  // the facing's turn is worked out once, not per position.
  template <typename Visit>
  void for_each_covered(int32_t facing, int32_t x0, int32_t x1, int32_t y0, int32_t y1, Visit&& visit) const;
  // A grid of the n x n values starting at `firstRow` of a picture n pixels wide.
  static std::unique_ptr<ProjectionGrid> make_grid(const uint8_t* pixels, int32_t n, int32_t firstRow);

  std::unique_ptr<ProjectionGrid> straight;
  std::unique_ptr<ProjectionGrid> diagonal;
  int32_t width = 1;
  int32_t depth = 1;
  int32_t height = 1;
  int32_t extent = 1;
};

template <typename Visit>
void UnitProjection::for_each_covered(int32_t facing, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                                      Visit&& visit) const {
  if (facing < 0 || facing >= 8) return;
  const ProjectionGrid* grid = (facing & 1) ? diagonal.get() : straight.get();
  if (grid == nullptr) return;
  const int32_t n = grid->size;
  // Every turn maps a position inside [0, n)^2 to a cell inside, and one outside to none.
  x0 = x0 < 0 ? 0 : x0;
  y0 = y0 < 0 ? 0 : y0;
  x1 = x1 > n ? n : x1;
  y1 = y1 > n ? n : y1;
  if (x0 >= x1 || y0 >= y1) return;
  // The cell of (x, y) is origin + x stepX + y stepY for the turns of test.
  int64_t origin = 0, stepX = 1, stepY = n;
  switch (facing / 2) {
    case 0:
      break;
    case 1:  // row x, column n - 1 - y
      origin = n - 1, stepX = n, stepY = -1;
      break;
    case 2:  // row n - 1 - y, column n - 1 - x
      origin = static_cast<int64_t>(n) * n - 1, stepX = -1, stepY = -static_cast<int64_t>(n);
      break;
    default:  // row n - 1 - x, column y
      origin = static_cast<int64_t>(n - 1) * n, stepX = -static_cast<int64_t>(n), stepY = 1;
      break;
  }
  const uint8_t* cells = grid->cells.get();
  for (int32_t y = y0; y < y1; ++y) {
    const uint8_t* cell = cells + origin + y * stepY + x0 * stepX;
    for (int32_t x = x0; x < x1; ++x, cell += stepX) {
      if (*cell != 0) visit(x, y);
    }
  }
}

}  // namespace kvz
