// Stand-in bodies of the unit base's move-grid operations until the move grids are merged in
// (their branch replaces this file with the real ones): the pitch by movement kind, and no
// buffers to fill, point at or paint.
#include "units/unit_base.h"

#include "entities/unit_template.h"

namespace kvz {

int32_t UnitBase::GetMoveGridPitch() const {
  const int32_t kind = unitTemplate ? unitTemplate->movementKind : 3;
  if (kind == 0) return 6;
  if (kind == 5 || kind == 6) return 9;
  return 3;
}

void UnitBase::PrepareMoveGrid() {}
void UnitBase::PrepareExitGrid(int32_t, int32_t, float) {}
void UnitBase::DrawMoveRange(int32_t) {}
void UnitBase::DrawFootprint(int32_t, int32_t) {}
void UnitBase::UsePlayerMoveBuffers() {}
void UnitBase::UseSharedMoveBuffers() {}

}  // namespace kvz
