// One mission frame of the running game with 1,000 model-wearing tanks on a 16 x 16-cluster
// archipelago (and the same with 4,000), through the recording back end with its call log off:
// the game tick's mission hook with the program's own hooks (weather, bullets, entity pass,
// player tick) and services, the camera 300 above the middle of the map looking ahead and down.
// Targets: at most 2 ms of our own CPU time per frame with 1,000 tanks (the GPU's and the
// graphics driver's time are not in it), and with 4,000 at most 1.5 times that.
// Reached so far, beside the build before the sight lines remembered each cluster's highest
// height byte between frames (and passed over the rest of a cluster they rise above) and before
// the terrain passes stopped zeroing a spare quad for every quad (same machine, in turns): on one
// pinned core at load average 3.4-4 on 8 processors, 1,000 tanks 1.91-2.03 ms (before
// 2.18-2.36), 4,000 tanks 2.86-3.08 ms (before 3.26-3.70), growth 1.49-1.52x; scripts/bench-frame
// 9 at load average 3.2-3.4, 1,000 tanks 2.05 ms median, 1.84 ms lowest (before 2.19 / 2.02),
// 4,000 tanks 3.05 / 2.80 ms (before 3.47 / 3.12), growth 1.49x / 1.52x; at load average 7-9 the
// same runs give 1,000 tanks 3.04 / 2.00 ms (before 3.48 / 3.11). On a lightly loaded machine
// both figures sit at their targets (the lowest runs under, the medians on them or just over), on
// a loaded one not: with 1,000 the terrain's base pass (its reads of the render blocks) and the
// visible set's sight lines still lead; with 4,000 most of the growth is
// the 4.6 times as many tanks in view (126 -> 580: their meshes, status bars and node effects)
// and the entity pass over every tank.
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
