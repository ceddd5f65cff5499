// The dummy building adds nothing to the building base.
#include "buildings/b_dummy_building.h"

namespace kvz {

BDummyBuilding::~BDummyBuilding() = default;

}  // namespace kvz
