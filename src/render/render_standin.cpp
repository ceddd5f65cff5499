// The mission frame of the program's renderer until the mission frame is built: a frame cleared
// as the tick asks, with the end-of-mission overlays over it once a mission has ended, and
// nothing else drawn.
#include "game/game_state.h"
#include "render/game_renderer.h"
#include "render/renderer.h"
#include "render/screens.h"

namespace kvz {

void GameRenderer::DrawGameFrame() {
  if (crBeginFrame() != 0) return;
  const AppMode mode = GetGameState().appMode;
  if (mode == AppMode::MissionLost) DrawMissionLostOverlay();
  if (mode == AppMode::MissionWon) DrawMissionAccomplishedOverlay();
  crEndFrame(1);
}

void GameRenderer::ResetStatusBarRects() {}
void GameRenderer::ResetEntityScreenPoints() {}

}  // namespace kvz
