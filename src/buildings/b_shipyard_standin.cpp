// The shipyard's launch until the factory classes build the dock: the finished ship is logged
// and not created (the production step still takes it off the queue, as after a launch).
#include "base/log_manager.h"
#include "buildings/b_shipyard.h"
#include "entities/unit_template.h"

namespace kvz {

void BShipyard::LaunchShip() {
  const UnitTemplate* head = state->productionQueue.empty() ? nullptr : state->productionQueue.front().unitTemplate;
  LogGeneral("BShipyard::LaunchShip: no dock to launch \"%s\" from\n", head != nullptr ? head->name.c_str() : "");
}

}  // namespace kvz
