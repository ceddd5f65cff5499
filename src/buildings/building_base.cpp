// The building base as far as the entity framework needs it: see building_base.h.
#include "buildings/building_base.h"

#include <algorithm>

namespace kvz {

BuildingBase::BuildingBase() {
  state->flags |= kStateActive;
  state->flags &= ~static_cast<uint32_t>(kStateMapObject);
}

void BuildingBase::ApplyClassNetCommand(int32_t command, int32_t argument) {
  switch (command) {
    case 2: SetReportedProgress(static_cast<float>(argument) / 1000.0f); break;
    case 3: Dismantle(argument); break;
    case 4: RequestCreator(argument); break;
    case 5: ReleaseCreator(argument); break;
    default: Entity::ApplyClassNetCommand(command, argument); break;
  }
}

// Construction, dismantling, drones and upgrade models belong to the building code.
void BuildingBase::Dismantle(int32_t) {}
void BuildingBase::RequestCreator(int32_t) {}
void BuildingBase::ReleaseCreator(int32_t) {}
void BuildingBase::SetReportedProgress(float fraction) { reportedProgress = std::max(reportedProgress, fraction); }
void BuildingBase::SetUpgradeModel(int32_t) {}
void BuildingBase::OnPlaced(int32_t) {}

}  // namespace kvz
