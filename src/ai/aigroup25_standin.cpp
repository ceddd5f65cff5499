// Stand-ins of the grouping passes, the lookups and the building records' firing until they are
// written: nothing is grouped, nothing found, no building fires.
#include "ai/ait.h"
#include "ai/tai_building.h"
#include "ai/tai_group.h"

namespace kvz {

void AIT::GroupOwnUnits(int) {}
void AIT::GroupEnemyUnits(int) {}
void AIT::UpdateEnemySighting(int) {}
void AIT::GroupRemainingOwnUnits() {}
void AIT::GroupRemainingEnemyUnits() {}
void AIT::FormConvoyGroups(int) {}
void AIT::ReorganizeEnemyGroups() {}
void AIT::MoveEnemyGroupToIsle(TAIGroup*, int, int) {}
void AIT::AssignUnitToGroup(Entity*) {}
TAIGroup* AIT::FindHomeFreeGroup() { return nullptr; }
// The entity is never dereferenced, so null is accepted and gives kNoIsle like any other.
int AIT::GetIsleOfEntity(Entity*) { return kNoIsle; }
// Null whatever the coordinates, so callers must be ready for a position without a square.
TAISquare* AIT::FindNearestSquare(int32_t, int32_t) { return nullptr; }
TAISquare* AIT::FindGroupSquare(TAIGroup*) { return nullptr; }
TAIGroup* AIT::FindNearestEnemyGroup(TAIGroup*) { return nullptr; }
Entity* AIT::FindNearestDockMarker(int, TAIGroup*, int) { return nullptr; }
Entity* AIT::FindDockMarker(TAIGroup*, int) { return nullptr; }
bool AIT::IsFiringType(Entity*) { return false; }
bool AIT::CanGroupWith(Entity*, Entity*) { return false; }
bool AIT::CanJoinLeader(TAIGroup*, Entity*) { return false; }
// The index is not read: numbers inside and outside the player range all give false.
bool AIT::IsEnemyPlayer(int) const { return false; }

// Being defined here, it must not get a second body in another source file of the same program, or
// the link fails.
TAIBuilding::~TAIBuilding() {}
Entity* TAIBuilding::GetBestTarget() { return nullptr; }
int32_t TAIBuilding::RTCommandAttack(Entity*) { return 12; }
int32_t TAIBuilding::RTWaitEndAction() { return 12; }
// A factor of 1.0 is neutral in a product: a value of 40 stays 40 for every argument.
float TAIBuilding::TargetFactor(int32_t) { return 1.0f; }

}  // namespace kvz
