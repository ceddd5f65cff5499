// The building-site search until it is built: no site anywhere.
#include "ai/eai_plan.h"

namespace kvz {

// No argument is read, so every site is refused whatever the position or player.
bool EAIBuildPlan::TestSite(int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t, int32_t, int32_t, bool) {
  return false;
}
// The reference parameters are left as the caller set them, so after false they hold no found
// place.
bool EAIBuildPlan::FindNearestPlace(int32_t&, int32_t&, int32_t, int32_t, int32_t, uint8_t&, const UnitTemplate*) {
  return false;
}
// Nothing is cached either; each call answers afresh.
bool EAIBuildPlan::FindNearestPlaceCached(int32_t&, int32_t&, int32_t, int32_t, int32_t, uint8_t&, bool) {
  return false;
}
bool EAIBuildPlan::CreateBuildingAt(int32_t, int32_t, int32_t, int32_t, int32_t) { return false; }
bool EAIBuildPlan::TestEnergyNetSite(int32_t, int32_t) { return false; }
bool EAIBuildPlan::ChooseSite(int32_t, int32_t, int32_t, int32_t) { return false; }

}  // namespace kvz
