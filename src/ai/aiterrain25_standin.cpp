// Stand-ins of the isle and terrain analysis and the group routes until they are written.
#include "ai/ait.h"

namespace kvz {

void AIT::FindIsleClusters() {}
void AIT::AnalyseTiles() {}
void AIT::AnalyseIsleTerrain(int) {}
void AIT::FindUnloadTile(int, Entity*, TAIGroup* group) {
  // Both coordinates are overwritten with -1, so a reader of the group cannot take over a tile
  // from an earlier search. A null group is let through without effect.
  if (group != nullptr) group->unloadX = group->unloadY = -1;
}
Entity* AIT::FindNearestTransportBuilding(TAIGroup*, int) { return nullptr; }
int AIT::FindNearestEnemyHomeIsle(TAIGroup*, bool) { return kNoIsle; }
// The caller would own the path, and has to handle null as the answer.
std::unique_ptr<MovePath> AIT::PlanGroupPath(TAIGroup*, int32_t, int32_t, int32_t, int32_t, int32_t) {
  return nullptr;
}
// false from this and the path methods below comes with the group left unchanged.
bool AIT::PlanGroupPaths(TAIGroup*, TAIGroup*, bool) { return false; }
bool AIT::PathToEntity(TAIGroup*, Entity*) { return false; }
bool AIT::PathTowardEntity(TAIGroup*, EntityID) { return false; }
bool AIT::PathToPoint(TAIGroup*, int32_t, int32_t) { return false; }
bool AIT::PathToSquareCell(TAIGroup*, TAISquare*, int, int) { return false; }
bool AIT::PathForRepair(TAIGroup*) { return false; }
bool AIT::WaterPathToBuilding(TAIGroup*, Entity*) { return false; }
bool AIT::ConvoyPathToPoint(TAIGroup*, int32_t, int32_t) { return false; }
bool AIT::AirPathToEntity(TAIGroup*, Entity*) { return false; }

}  // namespace kvz
