// The program's exit grid. See move_buffers.h.
#include "game/move_buffers.h"

namespace kvz {

ExitGrid& GetExitGrid() {
  static ExitGrid grid;
  return grid;
}

void ResetExitGrid() { GetExitGrid() = ExitGrid{}; }

}  // namespace kvz
