// The running grid: none until the mission loader builds one and the world grid installs it.
#include "world/world_services.h"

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
