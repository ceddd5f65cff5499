// Stand-ins of the turn level's steps whose real work comes with the convoys, the repairs, the
// unit intake and the unit requests: until then they do nothing, and no repairer serves a
// damaged group.
#include "ai/ait.h"

namespace kvz {

void AIT::AssignNewUnits() {}
void AIT::GrowGroups(int) {}
void AIT::RequestUnits() {}
void AIT::AssignRepairs(int, TAIGroupList&, TAIGroupList&) {}
void AIT::RunConvoys(int) {}
TAIGroup* AIT::FindDamagedGroupOf(EntityID) { return nullptr; }

}  // namespace kvz
