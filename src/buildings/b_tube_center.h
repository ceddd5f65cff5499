// A tube centre: its own behaviour comes with the building classes; until then it is
// the building base with its own class name.
#pragma once

#include <cstdint>

#include "buildings/building_base.h"

namespace kvz {

class BTubeCenter : public BuildingBase {
 public:
  // The tube connection mask (bits 0-7 the directions, 256 and above an end adapter); network
  // commands 6 and 7.
  void ApplyClassNetCommand(int32_t command, int32_t argument) override {
    if (command == 6) {
      SetConnections(argument);
    } else if (command == 7) {
      AddConnections(argument);
    } else {
      BuildingBase::ApplyClassNetCommand(command, argument);
    }
  }
  void SetConnections(int32_t mask) { connections = mask; }
  void AddConnections(int32_t mask) { connections |= mask; }
  int32_t connections = 0;
};

}  // namespace kvz
