// Stand-ins of the turn level and the per-isle group pass until they are written.
#include "ai/ait.h"

namespace kvz {

// workState is set to 1 directly, the same value CloseTurn leaves, so after either call the work
// goes on from the same state.
void AIT::NewGroupCommand() { workState = 1; }
void AIT::CloseTurn() { workState = 1; }
void AIT::CountUnits() {}
void AIT::StartTurnVision() {}
void AIT::DropFinishedEnemyGroups(int) {}
void AIT::CheckConvoyTargets(int) {}
void AIT::DeployMobileHQs(int) {}
bool AIT::IsGoodHQPlace(Entity*) { return false; }
bool AIT::IsGoodERPPlace(Entity*) { return false; }
void AIT::FormScriptedConvoy() {}
void AIT::UnloadUnits(int) {}
// Null is the answer of this and of the group searches below, so callers have to test the pointer
// before they use it.
TAISquare* AIT::SquareOfEntity(Entity*) { return nullptr; }
void AIT::GroupStatusPass(int) {}
bool AIT::CloseFights(int) { return false; }
void AIT::DeleteGroup(int, TAIGroup*) {}
// Both lists are taken by reference yet come back unchanged, together with false.
bool AIT::FindHelp(TAIGroupList&, TAIGroupList&, TAIGroup*) { return false; }
TAIGroup* AIT::FindHelpCandidate(TAIGroupList&, TAIGroup*) { return nullptr; }
TAIGroup* AIT::FindRetreatGroup(TAIGroupList&, TAIGroup*) { return nullptr; }
void AIT::KeepFighting(TAIGroupList&, TAIGroupList&, TAIGroup*) {}
void AIT::HandleFleeing(TAIGroupList&, TAIGroupList&, TAIGroup*) {}
void AIT::HandleFreeGroups(int) {}
TAIGroup* AIT::FindGroupToAttack(int, TAIGroup*) { return nullptr; }
void AIT::CheckJoining(int) {}
void AIT::ExploreIsle(int) {}
void AIT::GuardHeadquarters(int) {}

}  // namespace kvz
