// The military energy relay post: pre-built (it builds itself in the length of its build
// animation) and without a tube start.
#include "buildings/b_erp_military.h"

namespace kvz {

BERPMilitary::BERPMilitary() { buildingFlags |= kBuildingPreBuilt | kBuildingNoTubes; }

BERPMilitary::~BERPMilitary() = default;

}  // namespace kvz
