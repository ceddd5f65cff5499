// The running grid: none until a mission's grid is built, which installs itself.
#include "render/world_services.h"

namespace kvz {
namespace {

GridServices*& Running() {
  static GridServices* grid = nullptr;
  return grid;
}

}  // namespace

GridServices* RunningGrid() { return Running(); }

void SetRunningGrid(GridServices* grid) { Running() = grid; }

}  // namespace kvz
