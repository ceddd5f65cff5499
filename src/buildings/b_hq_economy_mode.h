// The economy headquarters: its own behaviour comes with the building classes; until then it is
// the building base with its own class name.
#pragma once

#include <cstdint>

#include "buildings/building_base.h"

namespace kvz {

class BHQEconomyMode : public BuildingBase {
 public:
  // Sends drones to the entity that asks (255: as many as are free).
  void AskForCreator(EntityID entity, uint8_t count) {
    creatorRequestEntity = entity;
    creatorRequestCount = count;
  }
  EntityID creatorRequestEntity = kNoEntity;
  uint8_t creatorRequestCount = 0;
};

}  // namespace kvz
