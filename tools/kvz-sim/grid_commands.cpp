// LOCAL STUB (not committed): the move-grid commands wait for the move grids.
#include "sim.h"

namespace kvz::sim {
bool Simulation::Range(UnitBase&) { return Fail("no move grids yet"); }
bool Simulation::Cell(UnitBase&, int32_t, int32_t) { return Fail("no move grids yet"); }
bool Simulation::Path(UnitBase&, int32_t, int32_t, int32_t) { return Fail("no move grids yet"); }
bool Simulation::ShortRange(bool) { return Fail("no move grids yet"); }
}  // namespace kvz::sim
