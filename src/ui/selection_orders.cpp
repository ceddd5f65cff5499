// The local player's selection as the interface empties it: the mission event of the entity
// that was first, its command mode, a pending building placement, the move range on the grid,
// the action panel, and the follow camera's way back.
#include "entities/entity.h"
#include "entities/entity_hooks.h"
#include "game/camera.h"
#include "game/game_state.h"
#include "ui/action_panel.h"
#include "ui/hud_setup.h"
#include "ui/interface_services.h"

namespace kvz {

void InterfaceServices::DeselectAll() {
  GameStateStruct& game = GetGameState();
  const EntityHooks& hooks = GetEntityHooks();
  if (Entity* head = game.selectionHead) {
    if (hooks.onObjectDeselected != nullptr) hooks.onObjectDeselected(head);
    head->commandMode = 0;
  }
  game.placementMode = 0;
  ClearSelectionChain();
  if (hooks.gridClearRangeDisplay != nullptr) hooks.gridClearRangeDisplay();
  CameraState& camera = GetCameraState();
  // A narrowed view widens again once nothing is selected.
  if (camera.viewZoom.state != 0) camera.viewZoom.state = 5;
  CloseHudSlot(GetHudPanels().actionPanel);
  if (camera.followSelection && GetGameOptions().strategicCamera) ToggleCameraOnSelection();
}

}  // namespace kvz
