// What the unit base answers for the move-grid operations every movement kind replaces: no
// range beyond the unit's own cell, no path, no reach, no exits.
// TODO(lead): the unit base's own file defines these same bodies on its branch; when both are
// merged keep that one and delete this file.
#include "units/fr_path.h"
#include "units/move_grid.h"
#include "units/unit_base.h"

namespace kvz {


void UnitBase::ComputeMoveRange() { state->arcWord = kAllAxes; }
FRPath* UnitBase::FindPath(int32_t, int32_t, int32_t) { return nullptr; }
ReachInfo* UnitBase::GetReachInfo(int32_t, int32_t) { return nullptr; }
ReachInfo* UnitBase::GetReachInfoAtCell(int32_t, int32_t) { return nullptr; }
void UnitBase::PrepareLocalMoveGrid() {}
void UnitBase::ComputeExits(int32_t, int32_t, const UnitTemplate*, float) {}
int32_t UnitBase::GetArrivalDirection(int32_t, int32_t) { return 200; }
void UnitBase::BuildMoveFootprint(const UnitTemplate*) {}
void UnitBase::BuildExitFootprint(const UnitTemplate*) {}

}  // namespace kvz
