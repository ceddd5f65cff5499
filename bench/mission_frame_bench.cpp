// One mission frame of the running game with 1,000 model-wearing tanks on a 16 x 16-cluster
// archipelago (and the same with 4,000), through the recording back end with its call log off:
// the game tick's mission hook with the program's own hooks (weather, bullets, entity pass,
// player tick) and services, the camera 300 above the middle of the map looking ahead and down.
// Targets: at most 2 ms of our own CPU time per frame with 1,000 tanks (the GPU's and the
// graphics driver's time are not in it), and with 4,000 at most 1.5 times that.
// Reached so far (same machine, in turns with the build before, scripts/bench-frame 9 on one
// pinned core, two runs, load average 1.7-2.6 on 8 processors): 1,000 tanks 1.53-1.54 ms median,
// 1.51 ms lowest (before 1.59 / 1.57), 4,000 tanks 2.30-2.32 / 2.27-2.29 ms (before 2.56-2.57 /
// 2.50-2.51), growth 1.50-1.51x median, 1.51-1.52x lowest (before 1.61-1.62x / 1.59-1.60x). The
// 1,000-tank target is met with room; the growth stands at the target, not clearly under it. What
// the 4,000-tank frame lost: the entity pass asks for the records eight entities ahead from where
// the last pass found them instead of waiting on each list link (about 100-150 us of the 4,000),
// the models' lit vertices and triangles go into the ring's buffer in place, one run per mesh
// (about 70 us), and the first pass over the entities in view asks for their records all at once
// from the grid's found order (some 20-50 us, within the noise of a shared machine). What is left
// of the growth: with 1,000 the terrain's base pass (its reads of the render blocks) leads; with
// 4,000 the entity pass, now bound by how many of the records' lines memory can deliver at once,
// the node effects near the camera (the tile records and the entities' states in the window),
// the tanks' status bars and the draw calls of 4.6 times as many tanks in view (126 -> 580).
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
