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
  // A grid of the n x n values starting at `firstRow` of a picture n pixels wide.
  static std::unique_ptr<ProjectionGrid> make_grid(const uint8_t* pixels, int32_t n, int32_t firstRow);

  std::unique_ptr<ProjectionGrid> straight;
  std::unique_ptr<ProjectionGrid> diagonal;
  int32_t width = 1;
  int32_t depth = 1;
  int32_t height = 1;
  int32_t extent = 1;
};

}  // namespace kvz
