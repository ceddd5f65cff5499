// The world of the AI object's tests: the entity tests' world with the tactical AI installed
// (player records own their AI, an entity's destruction leaves its groups) and units of a few
// movement kinds made in code.
#pragma once

#include <string>

#include "ai/ai_services.h"
#include "ai/ait.h"
#include "ai/tai_group.h"
#include "entities/entity_pass.h"
#include "entities/entity_state.h"
#include "entities/entity_world.h"
#include "support/player_parts.h"

namespace kvz::test {

class AiCoreWorld {
 public:
  AiCoreWorld() {
    InstallComputerPlayers(nullptr);
    GetGameState().FreePlayerTable();
    GetGameState().AllocatePlayerTable();
    MakeProgramTacticalAis();
    Kind("tank", kLightGroundUnit, 1);
    Kind("heavy", kHeavyGroundUnit, 4);
    Kind("jet", kAirUnit, 0);
    Kind("ship", kWaterUnit, 5);
    Kind("sub", kDeepWaterUnit, 6);
  }
  ~AiCoreWorld() {
    // The entities go first, while the player table that lists them is there; their
    // destruction leaves their groups.
    DeleteAllEntities();
    GetGameState().FreePlayerTable();
    InstallComputerPlayers(nullptr);
  }
  AiCoreWorld(const AiCoreWorld&) = delete;
  AiCoreWorld& operator=(const AiCoreWorld&) = delete;

  // A unit of one of the kinds above for a player at (x, z), with its health and energy.
  Entity* Unit(const std::string& kind, int player, int x = 0, int z = 0) {
    Entity* e = EntityWorld::Spawn(kind, player, x, z);
    e->state->position[0] = x;
    e->state->position[1] = 0;
    e->state->position[2] = z;
    e->state->maxHealth = e->state->health = 100;
    e->state->maxEnergy = e->state->energy = 100;
    return e;
  }

  AIT& Ai(int player) { return *GetGameState().Player(player)->tacticalAi; }

 private:
  static void Kind(const char* name, int32_t unitType, int32_t movementKind) {
    UnitTemplate* t = EntityWorld::Template(name, "UnitNashorn", kCategoryUnit);
    t->unitType = unitType;
    t->movementKind = movementKind;
  }

  EntityWorld world_;
};

}  // namespace kvz::test
