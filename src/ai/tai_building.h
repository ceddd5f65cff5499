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
  // Entity id 0, no square, flags 0: the registering list sets them.
  TAIBuilding() = default;
  // Logs the building's deletion while the building still exists.
  virtual ~TAIBuilding();
  TAIBuilding(const TAIBuilding&) = delete;
  TAIBuilding& operator=(const TAIBuilding&) = delete;

  // The attackable target worth most to shoot at, after dead, neutral and ownerless-scrap
  // entries left the building's target list; null for none.
  Entity* GetBestTarget();
  // Fires at the target through the game server; 11 while the shot is under way, else 12.
  int32_t RTCommandAttack(Entity* target);
  // 11 while the building's action runs, 12 when it is over or the building is gone.
  int32_t RTWaitEndAction();
  // The weight factor of a target's type code.
  static float TargetFactor(int32_t typeCode);
  // What a shot of the building at the target is worth: the hit weight of the basic damage,
  // doubled when it exceeds the target's health, times the target's factor (16 bits).
  static uint16_t TargetScore(Entity& building, Entity& target);
  // ==== END aigroup25
};

}  // namespace kvz
