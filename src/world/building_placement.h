// Whether a building may be placed: its footprint tested cell by cell against the ground of one
// isle (flat land, deposits, coast sites on land or water), with a validity mask per cell and
// the reasons that failed.
#pragma once

#include <cstdint>

namespace kvz {

// Placement types.
enum PlacementType : int {
  kPlaceFlat = 1,
  kPlaceFirstDeposit = 2,
  kPlaceSecondDeposit = 3,
  kPlaceCoastLand = 4,
  kPlaceCoastWater = 5,
};

// Reason bits.
enum PlacementReason : uint32_t {
  kPlaceNoWaterBeside = 0x01,
  kPlaceNoLandBeside = 0x02,
  kPlaceNotWater = 0x04,
  kPlaceNoSecondDeposit = 0x08,
  kPlaceNoFirstDeposit = 0x10,
  kPlaceBlockerNear = 0x20,
  kPlaceOccupied = 0x40,
  kPlaceNotFlat = 0x80,
};

// Direction bits of the coast tests.
enum PlacementDirection : int {
  kTowardsMinusX = 1,
  kTowardsPlusX = 2,
  kTowardsPlusZ = 4,
  kTowardsMinusZ = 8,
};

// Tests a footprint of w x h cells whose first cell is (gx / 2, gz / 2) on the running grid:
// mask (w x h bytes, row-major) 1 for an acceptable cell; reasons (when given) the failures. The
// low byte of kind is the orientation of a coast site (0, 2, 4, 6). 1 when no cell is steep.
uint8_t CheckBuildingPlacement(uint8_t* mask, int isle, int gx, int gz, int w, int h, int type, int kind, bool any,
                               int margin, uint32_t* reasons);

// The site of a building placed at a terrain point (x, z): its footprint of width x depth world
// units (exchanged when bit 1 of the facing makes a quarter turn) in whole 16-unit cells from the
// even grid unit under the point, and the building's position, centred in those cells.
struct PlacementSite {
  uint32_t gx = 0;  // the first cell in grid units (even)
  uint32_t gy = 0;
  float x0 = 0.0f;  // its corner in world units
  float z0 = 0.0f;
  int width = 0;    // the footprint as faced
  int depth = 0;
  int cellsW = 0;
  int cellsD = 0;
  int32_t x = 0;    // the building's position
  int32_t z = 0;
};
PlacementSite GetPlacementSite(float x, float z, int width, int depth, int facing);

bool IsNearWater(int cx, int cz);
bool IsWaterCell(int cx, int cz);
bool HasWaterOnSide(int cx, int cz, int directions);
bool HasLandOnSide(int cx, int cz, int directions);

}  // namespace kvz
