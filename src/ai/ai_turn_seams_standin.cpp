// Stand-ins of the turn level's steps whose real work comes with the unit intake and the unit
// requests: until then they do nothing.
#include "ai/ait.h"

namespace kvz {

void AIT::AssignNewUnits() {}
void AIT::GrowGroups(int) {}
void AIT::RequestUnits() {}

}  // namespace kvz
