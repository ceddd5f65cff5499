// The input script's targets in the running game; see script_targets.h.
#include "app/script_targets.h"

#include "entities/entity_table.h"
#include "game/game_state.h"
#include "render/render_services.h"
#include "render/screen_marks.h"
#include "ui/bottom_bar.h"
#include "ui/widget.h"
#include "ui/window_manager.h"
#include "world/world_services.h"

namespace kvz {
namespace {

ScriptTarget Missing(const char* why) {
  ScriptTarget target;
  target.why = why;
  return target;
}

// A point of the frame, unless it lies off the screen or an interface window takes the pointer
// there (as the game itself asks before it gives the pointer to the mission).
ScriptTarget OnScreen(float fx, float fy) {
  ScriptTarget target;
  target.x = static_cast<int>(fx);
  target.y = static_cast<int>(fy);
  if (!(fx >= 0.0f && fy >= 0.0f && target.x < Renderer().ScreenWidth() && target.y < Renderer().ScreenHeight())) {
    target.why = "it lies off the screen";
    return target;
  }
  const Widget* window = GetWindowManager().WindowAt({target.x, target.y});
  if (window != nullptr && (window->Flags() & kWidgetPassThrough) == 0) {
    target.why = "an interface window covers it";
    return target;
  }
  target.found = true;
  return target;
}

}  // namespace

ScriptTarget LocateEntityForScript(uint32_t id) {
  if (GetGameState().appMode != AppMode::Mission) return Missing("no mission is on the screen");
  if (GetEntityTable().FindEntity(id) == nullptr) return Missing("there is no such entity");
  const EntityScreenMark* mark = FindEntityScreenMark(id);
  if (mark == nullptr) return Missing("the frame placed it nowhere on the screen");
  return OnScreen(mark->x, mark->y);
}

ScriptTarget LocateGroundForScript(float x, float z) {
  if (GetGameState().appMode != AppMode::Mission) return Missing("no mission is on the screen");
  GridServices* grid = RunningGrid();
  if (grid == nullptr) return Missing("no world is loaded");
  Vector3 screen;
  if (!WorldToFrameScreen(Vector3{x, grid->get_surface_height(x, z), z}, screen)) {
    return Missing("the frame placed it nowhere on the screen");
  }
  if (!(screen.z >= 0.0f && screen.z <= 1.0f)) return Missing("it lies beyond the view");
  return OnScreen(screen.x, screen.y);
}

InputScriptGame ScriptGame() {
  InputScriptGame game;
  game.entity = LocateEntityForScript;
  game.ground = LocateGroundForScript;
  game.holdTurnTimer = HoldLocalTurnTimer;
  return game;
}

}  // namespace kvz
