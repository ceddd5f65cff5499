// World drawing benchmarks on a generated 20 x 20-cluster archipelago with 2,000 vehicles,
// through the recording back end with its call log off (our own CPU time, not the GPU's): the
// visible set at view 4000, the terrain passes (collecting the buckets and emitting the quads)
// at view 4000, and the water pass over 1,000 sea tiles at the highest quality; and that water
// pass again on the OpenGL back end offscreen at 640 x 480, each frame presented and read back
// so that the software driver has drawn it (the CPU time of every thread: ours and the
// driver's). Target: the terrain passes at view 4000 at most 2 ms of our own CPU time.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "game/frame_state.h"
#include "game/game_state.h"
#include "render/env_light.h"
#include "render/renderer.h"
#include "world/grid.h"
#include "world_scene.h"

namespace {

using namespace kvz;

constexpr int kDrawSide = 20;
constexpr int kVehicles = 2000;

// The 20 x 20-cluster scene with a game camera: 300 above the middle of the map, looking ahead
// and down.
class WorldScene : public bench::WorldScene {
 public:
  explicit WorldScene(bool opengl = false) : bench::WorldScene("world_draw", kDrawSide, kVehicles, false, opengl) {}
  void Look() {
    const float c = Centre();
    const Vector3 eye(c, 300.0f, c - 1500.0f), target(c, 60.0f, c);
    crMatrixMode(kCrSlotView);
    crLoadIdentity();
    crLookAt(eye, target, {0.0f, 1.0f, 0.0f});
    crMatrixMode(kCrSlotProjection);
    crLoadIdentity();
    crPerspective(1.5707964f, 0.75f, 2.0f, 4000.0f);
    crMatrixMode(kCrSlotWorld);
    crLoadIdentity();
    crUpdateCamera();
    CameraRecord r;
    r.x = eye.x;
    r.y = eye.y;
    r.z = eye.z;
    GetFrameState().RestoreCamera(r);
  }
};

void BM_CollectVisibleView4000(benchmark::State& state) {
  WorldScene scene;
  if (!scene.Start()) {
    state.SkipWithError("the scene could not be made");
    return;
  }
  scene.Look();
  int tiles = 0, entities = 0;
  for (auto _ : state) {
    scene.grid().collect_visible();
    benchmark::ClobberMemory();
  }
  for (GridTile* t = scene.grid().visible_tiles; t; t = t->next_visible) ++tiles;
  for (Entity* e = scene.grid().visible_entities(); e; e = e->nextVisible) ++entities;
  state.counters["tiles"] = tiles;
  state.counters["entities"] = entities;
  state.counters["sea"] = static_cast<double>(scene.grid().sea_tiles.size());
}
BENCHMARK(BM_CollectVisibleView4000)->Unit(benchmark::kMicrosecond);

void BM_TerrainPassesView4000(benchmark::State& state) {
  WorldScene scene;
  if (!scene.Start()) {
    state.SkipWithError("the scene could not be made");
    return;
  }
  scene.Look();
  scene.grid().collect_visible();
  for (auto _ : state) {
    crBeginFrame();
    scene.grid().render_grid();
    crEndFrame(0);
  }
}
BENCHMARK(BM_TerrainPassesView4000)->Unit(benchmark::kMicrosecond);

// The sea of the water benchmarks: coastal sea over the land clusters (with foam) and open sea
// around them, 1,000 tiles.
void WaterScene(WorldScene& scene) {
  scene.Look();
  ResetEnvironmentLight();
  GetEnvironmentLight().sunIntensity = 1.0f;
  GetGameOptions().waterQuality = 2;
  Grid& grid = scene.grid();
  grid.water_tiles.clear();
  grid.sea_tiles.clear();
  for (uint32_t i = 0; i < 1000; ++i) {
    const uint32_t column = (bench::kWorldFirstCluster - 4) * 8 + i % 40, row = (bench::kWorldFirstCluster - 4) * 8 + i / 40;
    grid.sea_tiles.push_back(MakeWaterTileWord(column, row, 0, kSeaWaterLevel));
  }
}

void BM_WaterPass1000SeaTiles(benchmark::State& state) {
  WorldScene scene;
  if (!scene.Start()) {
    state.SkipWithError("the scene could not be made");
    return;
  }
  WaterScene(scene);
  for (auto _ : state) {
    crBeginFrame();
    scene.grid().render_water();
    crEndFrame(0);
  }
  GetGameOptions().waterQuality = 0;
}
BENCHMARK(BM_WaterPass1000SeaTiles)->Unit(benchmark::kMicrosecond);

void BM_WaterPass1000SeaTilesOpenGL(benchmark::State& state) {
  WorldScene scene(true);
  if (!scene.Start()) {
    state.SkipWithError("no OpenGL 3.3 core context here, or the scene could not be made");
    return;
  }
  WaterScene(scene);
  for (auto _ : state) {
    crBeginFrame();
    scene.grid().render_water();
    crEndFrame(1);
    if (crLockBackBuffer() == 0) crUnlockBackBuffer();
  }
  GetGameOptions().waterQuality = 0;
}
BENCHMARK(BM_WaterPass1000SeaTilesOpenGL)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
