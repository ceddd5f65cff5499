// Stand-ins of the unit requests' and the unit intake's helpers until their real work is built.
#include "ai/ait.h"

namespace kvz {

// Answers the unit intake and the unit requests with constants that depend on no argument or AI
// field: lookups find nothing, tests fail and the sending and freeing steps change nothing.
const char* AIT::UnitTypeName(int) { return "?"; }
// On the 0-100 scale, 100 lets a new group go ahead at every difficulty.
int AIT::GroupAcceptance(int) { return 100; }
void AIT::RequestHQs() {}
bool AIT::UnitFitsPrimaryType(const UnitTemplate*, int) { return false; }
int AIT::CountConvoyEntries() const { return 0; }
int AIT::NewGroupClassOf(Entity*) { return 4; }
bool AIT::UnitFitsGroupClass(Entity*, int) { return false; }
uint8_t AIT::NewGroupClassStatus(int) { return kGroupFree19; }
bool AIT::SameMovementClass(Entity*, Entity*) { return false; }
// Takes ownership of the list, which is destroyed with the parameter although null comes back.
TAIGroup* AIT::FileNewGroup(int, std::unique_ptr<TAIUnitList>, uint8_t) { return nullptr; }
bool AIT::MyIsleNeedsHelp() { return false; }
bool AIT::NeutralIsleNeedsHelp() { return false; }
Entity* AIT::FindMilitaryHQ() { return nullptr; }
Entity* AIT::FindEnemyHQ(TAIGroup*) { return nullptr; }
void AIT::SendGrowingGroup(TAIGroup*, Entity*) {}
void AIT::FreeGrowingGroup(TAIGroup*) {}
bool TAIGroup::CanAttackBuildings() { return false; }
bool TAIGroup::CanAttackTargetArea() { return false; }

}  // namespace kvz
