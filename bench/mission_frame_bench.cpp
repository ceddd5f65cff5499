// One mission frame of the running game with 1,000 model-wearing tanks on a 16 x 16-cluster
// archipelago (and the same with 4,000), through the recording back end with its call log off:
// the game tick's mission hook with the program's own hooks (weather, bullets, entity pass,
// player tick) and services, the camera 300 above the middle of the map looking ahead and down.
// Targets: at most 2 ms of our own CPU time per frame with 1,000 tanks (the GPU's and the
// graphics driver's time are not in it), and with 4,000 at most 1.5 times that.
// Reached so far, beside the build before a still view kept its visible tiles between frames and
// before the entity pass looked for dead entities only after a death (same machine, in turns,
// scripts/bench-frame 9 on one pinned core, load average 2.2-2.9 on 8 processors): 1,000 tanks
// 1.69-1.75 ms median, 1.58-1.59 ms lowest (before 2.41-2.44 / 2.24-2.25), 4,000 tanks
// 2.66-2.79 / 2.60-2.70 ms (before 3.64-3.74 / 3.31-3.45), growth 1.52-1.65x median (before
// 1.51-1.53x); in a loaded spell (load average 2.7-4.3) 1,000 tanks 2.57 / 1.98 ms (before
// 3.63 / 2.31). The 1,000-tank target is met with room; the growth is not, as the frame of 1,000
// lost more than that of 4,000: with 1,000 the terrain's base pass (its reads of the render
// blocks) leads, with 4,000 most of the growth is the 4.6 times as many tanks in view (126 ->
// 580: their meshes and status bars), the node effects of the tanks near the camera and the
// entity pass over every tank, each bound by its reads of the entities' records.
#include <benchmark/benchmark.h>

#include "entities/bullet.h"
#include "entities/entity.h"
#include "entities/entity_pass.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "game/game_tick.h"
#include "game/mission_frame.h"
#include "game/player_tick.h"
#include "game/weather.h"
#include "net/game_server.h"
#include "render/mesh_entity.h"
#include "render/screen_marks.h"
#include "ui/window_manager.h"
#include "units/unit_base.h"
#include "world/grid.h"
#include "world_scene.h"

namespace {

using namespace kvz;

constexpr int kSide = 16;

void BM_MissionFrame(benchmark::State& state) {
  // The hooks go in once the scene stands, as the program installs them after start-up.
  bench::WorldScene scene("mission_frame", kSide, static_cast<int>(state.range(0)), true);
  if (!scene.Start()) {
    state.SkipWithError("the scene could not be made");
    return;
  }
  InstallModelEntityHooks();
  InstallGameServerEntityHooks();
  InstallUnitEntityHooks();
  InstallEntityPassHooks();
  InstallWeatherHooks();
  InstallPlayerTickHooks();
  InstallBulletHooks();
  InstallMissionFrameHooks();
  GameStateStruct& game = GetGameState();
  game.appMode = AppMode::Mission;
  // The steady frame is measured: the first frame's briefing and autosave happen once a mission.
  game.firstFrameDone = true;
  ResetMissionFrame();
  CameraRecord camera;
  camera.x = scene.Centre();
  camera.y = 300.0f;
  camera.z = scene.Centre() - 1500.0f;
  camera.pitch = 0.5f;
  GetFrameState().RestoreCamera(camera, 300.0f);
  // The pointer rests in the middle of the screen: at an edge it would turn the camera.
  GetWindowManager().SetPointerPos(WidgetPoint{320, 240});
  void (*frame)() = GetGameTickHooks().missionFrame;
  frame();
  const uint32_t walksBefore = scene.grid().tile_walks();
  for (auto _ : state) frame();
  // Walks of the visible tiles per frame: once the first frames have brought the heights and the
  // render blocks up to date (two walks), the still view keeps its tiles and walks none.
  state.counters["walks"] = benchmark::Counter(static_cast<double>(scene.grid().tile_walks() - walksBefore),
                                               benchmark::Counter::kAvgIterations);

  int visible = 0, drawn = 0;
  for (Entity* e = scene.grid().visible_entities(); e; e = e->nextVisible) {
    ++visible;
    if (e->meshInstance != nullptr) ++drawn;
  }
  int tiles = 0;
  for (GridTile* t = scene.grid().visible_tiles; t; t = t->next_visible) ++tiles;
  state.counters["tiles"] = tiles;
  state.counters["visible"] = visible;
  state.counters["drawn"] = drawn;
  if (tiles == 0) state.SkipWithError("the frame saw no ground");
  if (game.appMode != AppMode::Mission) state.SkipWithError("the mission did not keep running");
  // As at the end of a mission: nothing of this run's entities stays in the hover slots and the
  // screen points, which the next run's first frame would pick from after the scene is gone.
  game.appMode = AppMode::MainMenu;
  game.firstFrameDone = false;
  game.hoverEntities[0] = game.hoverEntities[1] = nullptr;
  ResetStatusBarRects();
  ResetEntityScreenPoints();
  ResetMissionFrame();
}
BENCHMARK(BM_MissionFrame)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

}  // namespace
