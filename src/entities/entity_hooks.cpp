// The program-wide entity hooks: see entity_hooks.h.
#include "entities/entity_hooks.h"

#include "game/game_state.h"

namespace kvz {

EntityHooks& GetEntityHooks() {
  static EntityHooks hooks;
  return hooks;
}

bool SingleClickCentresCamera() { return !GetGameOptions().centreOnSelection; }

void ResetEntityHooks() { GetEntityHooks() = EntityHooks{}; }

}  // namespace kvz
