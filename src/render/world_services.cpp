// The running grid: none until a mission's grid is built, which installs itself.
#include "world/world_services.h"

#include "world/grid.h"

namespace kvz {
namespace {

GridServices*& Running() {
  static GridServices* grid = nullptr;
  return grid;
}

// The running grid as the world's own grid, cast once when it is installed: the move grids ask
// for it for every cell they fill.
Grid*& RunningWorld() {
  static Grid* grid = nullptr;
  return grid;
}

}  // namespace

GridServices* RunningGrid() { return Running(); }

void SetRunningGrid(GridServices* grid) {
  Running() = grid;
  RunningWorld() = dynamic_cast<Grid*>(grid);
}

Grid* RunningWorldGrid() { return RunningWorld(); }

}  // namespace kvz
