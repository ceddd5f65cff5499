// The exit slide show until its pictures are built: a slide show without pictures, which ends
// the program as soon as it starts.
#include "game/frame_state.h"
#include "game/game_state.h"
#include "game/game_tick.h"

namespace kvz {

void StartExitSlideshow() {
  GetGameState().appMode = AppMode::ExitSlideshow;
  if (!ShowNextSlideshowPicture()) GetFrameState().quit = true;
}

bool ShowNextSlideshowPicture() { return false; }

}  // namespace kvz
