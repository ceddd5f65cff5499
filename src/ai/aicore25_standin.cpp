// Stand-ins of the AI object's and the groups' methods that are not written yet.
#include "ai/ait.h"
#include "ai/tai_group.h"

namespace kvz {

const AttackOrderTable& GetAttackOrderTable() {
  static AttackOrderTable table;
  return table;
}
void ResetAttackOrderTable() {}

AIT::AIT() {}
AIT::~AIT() {}
void AIT::Reset() {}
void AIT::SetPlayerIndex(int player) { playerIndex = static_cast<uint8_t>(player); }
void AIT::Init() {}
void AIT::AnalyseTerrainOnly() {}
void AIT::RunRealTime() {}
void AIT::DumpAttackOrder() {}
TAIGroup* AIT::NewGroup(TAIGroupList* ownerList, int32_t creationDatum) {
  return new TAIGroup(playerIndex, ownerList, creationDatum);
}
void AIT::DeleteGroupObject(TAIGroup* group) { delete group; }
void AIT::DeleteIsleGroups(int) {}

void TAIGroupList::InsertOrdered(TAIGroup* group) { Add(group); }
bool TAIGroupList::Contains(const TAIGroup*) const { return false; }
void TAIGroupList::Remove(TAIGroup*, bool) {}
void TAIGroupList::RemoveAt(uint16_t index) { RemoveIndex(index); }

TAIGroup::TAIGroup() {}
TAIGroup::TAIGroup(uint8_t p, TAIGroupList* list, int32_t datum) : player(p), ownerList(list), creationDatum(datum) {}
TAIGroup::~TAIGroup() {}
void TAIGroup::SetUnits(std::unique_ptr<TAIUnitList> list, uint8_t s) { units = std::move(list); status = s; }
void TAIGroup::AddUnit(Entity*) {}
void TAIGroup::Merge(TAIGroup*) {}
void TAIGroup::RemoveUnit(Entity*) {}
void TAIGroup::RemoveUnitAt(uint16_t) {}
uint16_t TAIGroup::GetUnitCount() const { return 0; }
Entity* TAIGroup::GetUnit(uint16_t) const { return nullptr; }
void TAIGroup::Unregister(Entity*) {}
void TAIGroup::UpdateKind() {}
bool TAIGroup::CanTakeUnit(Entity*) { return false; }
int TAIGroup::GetGroupMoveClass() const { return 10; }
float TAIGroup::GetReach2() const { return 10000.0f; }
float TAIGroup::UnitDistance2(Entity*, Entity*) { return 1e6f; }
float TAIGroup::DistanceTo(Entity*) const { return 1e7f; }
float TAIGroup::LeaderDistance(const TAIGroup*) const { return 1e6f; }
float TAIGroup::MinDistance(const TAIGroup*, const TAIGroup*) { return 1e7f; }
int TAIGroup::GetMeanRange2() const { return 0; }
Entity* TAIGroup::FindRepairer() const { return nullptr; }
bool TAIGroup::IsRepairUnit(Entity*) { return false; }
bool TAIGroup::IsSmall() const { return true; }
bool TAIGroup::HasEnergyForMarch() const { return false; }
void TAIGroup::ComputeHealthRatio() {}
void TAIGroup::ComputeEnergyRatio() {}
bool TAIGroup::IsLowOnEnergy() { return false; }
void TAIGroup::CheckDamage() {}
void TAIGroup::ResetTurn() {}
void TAIGroup::MarkDestroyed() {}

TAIIntStack::TAIIntStack() {}
bool TAIIntStack::push(int32_t) { return false; }
bool TAIIntStack::pop(int32_t& value) { value = 0; return false; }
void TAIIntStack::clear() {}
TAIBuilding* TAIBuildingList::register_building(Entity*, TAISquare*) { return nullptr; }
bool TAIBuildingList::add_unique(TAIBuilding*) { return false; }
void TAIBuildingList::remove(TAIBuilding*) {}
void TAIBuildingList::remove_at(uint16_t) {}
void TAIBuildingList::DeleteAll() {}
TAISquare::TAISquare() {}

}  // namespace kvz
