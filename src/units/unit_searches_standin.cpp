// Stand-in body of the computer player's search for a position near a target until its search is
// built: nothing is found.
#include "units/unit_base.h"

namespace kvz {

bool UnitBase::RTFindPositionNear(Entity*, int32_t, bool) { return false; }

}  // namespace kvz
