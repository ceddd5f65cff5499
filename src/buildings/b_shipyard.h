// The shipyard: its own behaviour (dock, buoys, creation animations) comes with the factory
// classes; until then it is the building base with its own class name and the launch of a
// finished ship (b_shipyard_standin.cpp).
#pragma once

#include "buildings/building_base.h"

namespace kvz {

class BShipyard : public BuildingBase {
 public:
  // Creates the ship at the head of the queue at the dock; the production step then takes it
  // off the queue.
  void LaunchShip();
};

}  // namespace kvz
