// Stand-in bodies of the computer player's transporter and position searches until the player
// commands and searches are merged in (their branch replaces this file): nothing is found.
#include "units/unit_base.h"

namespace kvz {

void UnitBase::RTFindTransporters() {}
bool UnitBase::RTFindPositionNear(Entity*, int32_t, bool) { return false; }
bool UnitBase::RTFindAttackPosition(int32_t, int32_t, int32_t*, int32_t*, int32_t*) { return false; }
void UnitBase::RTFindTargetPosition(Entity*, int32_t*, int32_t*, int32_t*) {}

}  // namespace kvz
