// The tactical AI's record of one building or stationary gun: the entity by id and the square
// it stands on. The firing routines of the record are in tai_building.cpp.
#pragma once

#include <cstdint>

#include "entities/entity_id.h"

namespace kvz {

class Entity;
class TAISquare;

class TAIBuilding {
 public:
  // Flag bits.
  static constexpr uint32_t kRepairSent = 1u << 1;  // a repair group was sent to the building

  EntityID entityId = 0;        // the building or stationary gun
  TAISquare* square = nullptr;  // its square of the AI's table; not owned
  uint32_t flags = 0;           // bits 0 and 1 cleared at construction

  // ==== BEGIN aigroup25: the record's target choice and firing (tai_building.cpp)



  // ==== END aigroup25
};

}  // namespace kvz
