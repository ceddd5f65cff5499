// Stand-ins of the AI object's methods that are not written yet.
#include "ai/ait.h"

namespace kvz {

void AIT::RunRealTime() {}

}  // namespace kvz
