// The building base as far as the entity framework needs it: see building_base.h.
#include "buildings/building_base.h"

#include <algorithm>

namespace kvz {

BuildingBase::BuildingBase() {
  state->flags |= kStateActive;
  state->flags &= ~static_cast<uint32_t>(kStateMapObject);
}

// Construction, dismantling, drones and upgrade models belong to the building code.
void BuildingBase::Dismantle(int32_t) {}
void BuildingBase::RequestCreator(int32_t) {}
void BuildingBase::ReleaseCreator(int32_t) {}
void BuildingBase::SetReportedProgress(float fraction) { reportedProgress = std::max(reportedProgress, fraction); }
void BuildingBase::SetUpgradeModel(int32_t) {}
void BuildingBase::OnPlaced(int32_t) {}

}  // namespace kvz
