// The group states of convoys, repairs and new ships until they are written: a group that would
// enter them ends its execution for this turn (state 26). The turn steps that assign repairs and
// run convoys do nothing until then, and no repairer serves a damaged group.
#include "ai/ait.h"

namespace kvz {

int32_t AIT::StartServiceGroup() { return 26; }
int32_t AIT::RunServiceGroupState(int32_t) { return 26; }
void AIT::AssignRepairs(int, TAIGroupList&, TAIGroupList&) {}
void AIT::RunConvoys(int) {}
TAIGroup* AIT::FindDamagedGroupOf(EntityID) { return nullptr; }

}  // namespace kvz
