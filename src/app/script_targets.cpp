// The input script's targets in the running game; see script_targets.h.
#include "app/script_targets.h"

#include <algorithm>
#include <cstdio>

#include "entities/entity.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "game/selection.h"
#include "render/render_services.h"
#include "render/screen_marks.h"
#include "ui/bottom_bar.h"
#include "ui/widget.h"
#include "ui/window_manager.h"
#include "world/ground_services.h"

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
  // A window that lets the pointer through to the map (an edge list's strip) still takes a click
  // on one of its widgets (a unit's button there).
  Widget* window = GetWindowManager().WindowAt({target.x, target.y});
  Widget* hit = window != nullptr ? window->ChildAt({target.x, target.y}) : nullptr;
  if (window != nullptr && ((window->Flags() & kWidgetPassThrough) == 0 || hit != window)) {
    const WidgetRect r = hit != nullptr && hit != window ? hit->Rect() : window->Rect();
    char why[96];
    std::snprintf(why, sizeof why, "an interface window (%d, %d)-(%d, %d) covers it", r.x0, r.y0, r.x1, r.y1);
    target.why = why;
    return target;
  }
  target.found = true;
  return target;
}

// How long the camera stands still before it counts as at rest.
constexpr float kCameraRestSeconds = 0.25f;

// What the last looks of a "rest" saw: the entity, its place and facing, and how many looks in
// a row found it at rest there.
struct RestLook {
  uint32_t id = 0;
  float place[3] = {0.0f, 0.0f, 0.0f};
  int32_t facing = -1;
  int looks = 0;
};

// What the last looks of a "camera" saw: its eye and angles, how many looks in a row found them
// so, and since when (real time).
struct CameraLook {
  float view[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  int looks = -1;
  float since = 0.0f;
};

RestLook& LastRestLook() {
  static RestLook last;
  return last;
}

CameraLook& LastCameraLook() {
  static CameraLook last;
  return last;
}

bool AtRest(uint32_t id) {
  RestLook& last = LastRestLook();
  Entity* e = GetEntityTable().FindEntity(id);
  if (e == nullptr) return true;
  const EntityState& s = *e->state;
  bool still = s.move_segments.empty() && s.attack_shot == nullptr && e->orders.count == 0 &&
               (s.flags & kStateBusy) == 0;
  const bool same = last.id == id && last.facing == s.facing && std::equal(s.floatPosition, s.floatPosition + 3, last.place);
  last.looks = still && same ? last.looks + 1 : still ? 1 : 0;
  last.id = id;
  last.facing = s.facing;
  std::copy(s.floatPosition, s.floatPosition + 3, last.place);
  // Three looks in a row: an order given by the tick before the first look has begun by then.
  return last.looks >= 3;
}

// The camera at rest: its eye and angles the same at the last four looks and for a quarter of a
// second of the real clock (a flight or a glide moves them a little every frame to its very end,
// and a flight the selection asks for may begin a few frames after the click).
bool CameraAtRest() {
  CameraLook& last = LastCameraLook();
  const FrameState& frame = GetFrameState();
  const float now[5] = {frame.CameraX(), frame.CameraY(), frame.CameraZ(), frame.yaw, frame.pitch};
  if (last.looks >= 0 && std::equal(now, now + 5, last.view)) {
    ++last.looks;
  } else {
    last.looks = 0;
    last.since = frame.RealTime();
  }
  std::copy(now, now + 5, last.view);
  return last.looks >= 3 && frame.RealTime() - last.since >= kCameraRestSeconds;
}

// The point the frame last drawn placed entity `id` at; null when it placed none.
const EntityScreenMark* FindEntityScreenMark(uint32_t id) {
  for (int i = 0; i < EntityScreenPointCount(); ++i) {
    const EntityScreenMark& p = GetEntityScreenMark(i);
    const Entity* e = EntityOf(p.entity);
    if (e != nullptr && e->state && e->state->entityId == id) return &p;
  }
  return nullptr;
}

}  // namespace

bool ScriptStateHolds(const std::string& condition, uint32_t id, bool first) {
  // A new wait counts only its own looks: the wait before it may have ended on the same unit or
  // camera at rest a tick before the click or wheel that moves them again, which the game
  // handles after this look.
  if (first) {
    LastRestLook() = RestLook{};
    LastCameraLook() = CameraLook{};
  }
  GameStateStruct& game = GetGameState();
  if (condition == "myturn") {
    if (game.appMode == AppMode::MissionWon || game.appMode == AppMode::MissionLost) return true;
    const PlayerRecord* local = game.LocalPlayer();
    return game.appMode == AppMode::Mission && local != nullptr && local->alliance == game.allianceWithTurn;
  }
  if (game.appMode != AppMode::Mission) return false;
  if (condition == "rest") return AtRest(id);
  if (condition == "box") return GetDragBox().active;
  if (condition == "camera") return CameraAtRest();
  if (condition == "built" || condition == "done") {
    Entity* e = GetEntityTable().FindEntity(id);
    if (e == nullptr) return false;
    if (condition == "done") return e->state->productionQueue.empty();
    const BuildingWork* work = e->GetBuildingWork();
    return work != nullptr && work->buildingState == kBuildingWorking;
  }
  return false;
}

ScriptTarget LocateEntityForScript(uint32_t id, int dx, int dy) {
  if (GetGameState().appMode != AppMode::Mission) return Missing("no mission is on the screen");
  if (GetEntityTable().FindEntity(id) == nullptr) return Missing("there is no such entity");
  const EntityScreenMark* mark = FindEntityScreenMark(id);
  if (mark == nullptr) return Missing("the frame placed it nowhere on the screen");
  return OnScreen(static_cast<float>(mark->x + dx), static_cast<float>(mark->y + dy));
}

ScriptTarget LocateGroundForScript(float x, float z) {
  if (GetGameState().appMode != AppMode::Mission) return Missing("no mission is on the screen");
  GroundServices* grid = RunningGround();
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
  game.state = ScriptStateHolds;
  game.clock = [] { return GetFrameState().GameTime(); };
  return game;
}

}  // namespace kvz
