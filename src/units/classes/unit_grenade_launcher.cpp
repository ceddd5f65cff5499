// The grenadier: see unit_grenade_launcher.h.
#include "units/classes/unit_grenade_launcher.h"

#include "entities/combat_math.h"
#include "entities/entity_state.h"
#include "entities/unit_actions.h"
#include "entities/unit_template.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "net/game_server_services.h"
#include "units/fire_blocks.h"

namespace kvz {
void UnitGrenadeLauncher::ExecuteAction(int32_t actionId) {
  UseSharedMoveBuffers();
  if (actionId == kActionSetMine) LayMine();
  // The panel docks for every action; the base carries out the others.
  UnitBase::ExecuteAction(actionId);
  UsePlayerMoveBuffers();
}

void UnitGrenadeLauncher::BuildActionList() {
  UnitBase::BuildActionList();
  AddSpecialAction(kActionSetMine);
}

void UnitGrenadeLauncher::OpenActionPanel() {
  if (GetGameState().selectionHead != this) {
    UnitBase::OpenActionPanel();
    return;
  }
  // The grenadier's own panel: from the screen's origin, without a cargo list.
  ShowUnitPanel(false, true);
}

void UnitGrenadeLauncher::LayMine() {
  EntityState& s = *state;
  if (s.actionPoints < LayMine_ActionPoints || s.energy < LayMine_Energy || s.transpId != kNoEntity) return;
  const UnitTemplate* mine = FindUnitTemplate("_mine", true);
  if (mine == nullptr) return;
  // The search snaps the point it is handed to its grid: it gets a copy, so the soldier stays
  // where he stands. Without a place there is no mine and nothing to pay.
  float point[3] = {s.floatPosition[0], s.floatPosition[1], s.floatPosition[2]};
  float place[3] = {};
  int32_t direction = 0;
  uint32_t exits = 0;
  if (!GetCombatMath().FindPlacementNear(point, s.floatPosition[1], *mine, place, direction, exits)) return;
  PayForMine();
  // The payment is a shared change: every computer charges the soldier alike.
  if (IsNetworkGameRunning()) Server().EntityCommand(Id(), kLayMineNetCommand, 0);
  Server().CreatePlacedEntity("_mine", Owner(), WorldCoordinate(place[0]), WorldCoordinate(place[2]), -1, 0);
  GetGameState().frameFlags |= kFrameFlagRefreshSelection;
}

void UnitGrenadeLauncher::PayForMine() {
  state->actionPoints -= LayMine_ActionPoints;
  state->energy -= LayMine_Energy;
}

void UnitGrenadeLauncher::ApplyClassNetCommand(int32_t command, int32_t argument) {
  if (command == kLayMineNetCommand) {
    PayForMine();
  } else {
    InfantryUnit::ApplyClassNetCommand(command, argument);
  }
}

}  // namespace kvz
