// Stand-ins of the groups' movement, arrival and repair-order methods until they are written.
#include "ai/tai_group.h"

namespace kvz {

int32_t TAIGroup::PlanMovement() { return kMoveOverState; }
void TAIGroup::JoinEnemyGroups() {}
void TAIGroup::CancelMove() {}
void TAIGroup::DropEnemyMoveTarget() {}
int32_t TAIGroup::BuildRepairOrder() { return 0; }
void TAIGroup::EndRepairVisit() {}
void TAIGroup::ReleaseRepairTarget() {}
bool TAIGroup::CanUseSquare(const TAISquare*) const { return false; }
bool TAIGroup::CanUseCell(const TAISquare*, int, int) const { return false; }
bool TAIGroup::CanReachGroup(const TAIGroup*) const { return false; }

}  // namespace kvz
