// The turn steps that assign repairs and run convoys do nothing until they are written, and no
// repairer serves a damaged group.
#include "ai/ait.h"

namespace kvz {

void AIT::AssignRepairs(int, TAIGroupList&, TAIGroupList&) {}
void AIT::RunConvoys(int) {}
TAIGroup* AIT::FindDamagedGroupOf(EntityID) { return nullptr; }

}  // namespace kvz
