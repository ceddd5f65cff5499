// The camera choice of a selecting click: see entity_panels.h.
#include "entities/entity_panels.h"

#include "game/game_state.h"

namespace kvz {

bool SingleClickCentresCamera() { return !GetGameOptions().centreOnSelection; }

}  // namespace kvz
