// Stand-ins of the group fights and danger lists until they are written.
#include "ai/ait.h"
#include "ai/tai_group.h"

namespace kvz {

float TAIGroup::FleeThreshold() { return 3.0f; }
float TAIGroup::DefenceThreshold() { return 0.8f; }
// The argument is not read, so every opponent, even null, gets the same rating and none ranks
// above another.
float TAIGroup::CompareGroups(TAIGroup*) { return kCannotAttack; }
// The mode does not depend on the number passed: 0.5 and 5.0 both give kFightAttack3.
uint8_t TAIGroup::FightModeFor(float) { return kFightAttack3; }
void TAIGroup::FightStatus() {}
void TAIGroup::RaiseFightMode() {}
void TAIGroup::startattackenemygroup(TAIGroup*, int) {}
void TAIGroup::UpdateFight() {}
// Null is the answer for every group, so a caller has to test it before use.
TAIGroup* TAIGroup::FindNearEnemyGroup() { return nullptr; }
void TAIGroup::EndFight() {}
void TAIGroup::CheckInterception(TAIGroup*) {}
void TAIGroup::SetTargetEntity(EntityID) {}
void TAIGroup::CollectSeenEnemies() {}
void TAIGroup::RateEnemies(TAIGroup*, bool) {}
void TAIGroup::RateEnemiesForUnit(TAIGroup*) {}
void TAIGroup::RateEnemiesForShooter(TAIGroup*, EntityID) {}
Entity* AIT::FindAirTarget(TAIGroup*) { return nullptr; }
Entity* AIT::FindNearestEnemyPort(Entity*) { return nullptr; }

}  // namespace kvz
