// World drawing benchmarks on a generated 20 x 20-cluster archipelago with 2,000 vehicles,
// through the recording back end with its call log off (our own CPU time, not the GPU's): the
// visible set at view 4000, the terrain passes (collecting the buckets and emitting the quads)
// at view 4000, and the water pass over 1,000 sea tiles at the highest quality.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "datakit/cluster_writer.h"
#include "datakit/datakit.h"
#include "datakit/world_data.h"
#include "entities/entity.h"
#include "entities/entity_pass.h"
#include "entities/entity_state.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "net/game_server.h"
#include "platform/gfx/backend.h"
#include "platform/sys.h"
#include "render/env_light.h"
#include "render/math_tables.h"
#include "render/renderer.h"
#include "world/grid.h"

namespace {

using namespace kvz;

constexpr int kFirst = 20;
constexpr int kSide = 20;
constexpr int kVehicles = 2000;
constexpr float kOrigin = kFirst * 512 - 65536.0f;

// The map, its grid, the vehicles and a renderer whose device records nothing.
class WorldScene {
 public:
  bool Start() {
    auto backend = platform::gfx::CreateRecordingBackend();
    backend->SetRecording(false);
    backend_ = backend;
    crResetContext();
    platform::gfx::SetCurrentBackend(backend_);
    previous_ = platform::WorkingDirectory();
    folder_ = std::filesystem::temp_directory_path() / ("kvz_world_draw_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    platform::SetWorkingDirectory(folder_.string());
    if (crInit(nullptr, 1) != 0 || crGetDriverList().empty()) return false;
    const CrDriverInfo& driver = crGetDriverList().front();
    if (crSelectDevice(&driver, &driver.devices.front()) != 0 || crCreateDevice(640, 480, 32, 24, 8, 0, 1) != 0) {
      return false;
    }
    Cr().crTextureDepth = 32;
    Cr().frameOk = true;
    crInitFogTable(2.0f);
    if (!datakit::WriteGameFiles(folder_.string(), datakit::DemoTileSet()) ||
        !datakit::WriteGameFiles(folder_.string(), datakit::DemoWorldTextures()) || !WriteMap()) {
      return false;
    }
    GameStateStruct& game = GetGameState();
    if (game.Player(0) == nullptr) game.AllocatePlayerTable();
    game.Player(0)->isleFolder = "maps\\world";
    game.localPlayer = 0;
    game.Player(0)->teamMask = 1;
    grid_ = std::make_unique<Grid>("", "", "default");
    grid_->set_view_distance(4000);
    return AddVehicles();
  }
  ~WorldScene() {
    DeleteAllEntities();
    DeleteTemplates(kCategoryUnit);
    grid_.reset();
    crResetContext();
    platform::gfx::ResetCurrentBackend();
    platform::SetWorkingDirectory(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  Grid& grid() { return *grid_; }

  // A game camera: 300 above the middle of the map, looking ahead and down.
  void Look() {
    const float c = kOrigin + kSide * 256.0f;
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

 private:
  // Rolling hills with lakes and overlays, every cell painted from the demo tile set.
  bool WriteMap() {
    for (int cx = kFirst; cx < kFirst + kSide; ++cx) {
      for (int cy = kFirst; cy < kFirst + kSide; ++cy) {
        datakit::ClusterBuilder b;
        b.Heights([cx, cy](int x, int y) {
          return 60 + static_cast<int>(40.0 * std::sin((cx * 64 + x) * 0.05) * std::cos((cy * 64 + y) * 0.04));
        });
        b.TileNames({"grass", "rock", "sand", "road", "mud"}).OverlayNames({"crack", "flowers"});
        for (int x = 0; x < 32; ++x) {
          for (int y = 0; y < 32; ++y) b.Cell(x, y, datakit::CellWord((x + y) % 5, x % 4, false, (x ^ y) & 1));
        }
        for (int t = 0; t < 8; ++t) b.Overlay(datakit::OverlayEntry(t, t, t % 4, (t + 1) % 4, t % 2));
        b.Water(3, 3, 70, 2).Water(4, 6, 65, 3);
        const std::string path = "maps\\world\\" + datakit::ClusterFileName(cx, cy);
        if (!datakit::WriteGameFile(folder_.string(), path, b.Build())) return false;
      }
    }
    return true;
  }
  bool AddVehicles() {
    UnitTemplate* t = AddTemplate(kCategoryUnit, "bench_tank", "data\\bench\\tank");
    t->className = "UnitNashorn";
    t->loadState = kTemplateLoaded;
    t->footprint = std::make_unique<UnitProjection>();
    t->footprint->extent = 12;
    t->footprint->height = 4;
    uint32_t seed = 777;
    for (int i = 0; i < kVehicles; ++i) {
      seed = seed * 1103515245u + 12345u;
      EntityCreateInfo info;
      info.templateName = "bench_tank";
      info.owner = 1 + i % 2;
      info.x = static_cast<int>(kOrigin) + 64 + static_cast<int>(seed % (kSide * 512 - 128));
      seed = seed * 1103515245u + 12345u;
      info.z = static_cast<int>(kOrigin) + 64 + static_cast<int>(seed % (kSide * 512 - 128));
      info.height = 80;
      Entity* e = GetGameServer().CreateEntity(info);
      if (e == nullptr) return false;
      e->state->seenMask = (i % 3 == 0) ? 0u : 1u;
    }
    return true;
  }

  std::shared_ptr<platform::gfx::Backend> backend_;
  std::filesystem::path folder_;
  std::string previous_;
  std::unique_ptr<Grid> grid_;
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

void BM_WaterPass1000SeaTiles(benchmark::State& state) {
  WorldScene scene;
  if (!scene.Start()) {
    state.SkipWithError("the scene could not be made");
    return;
  }
  scene.Look();
  ResetEnvironmentLight();
  GetEnvironmentLight().sunIntensity = 1.0f;
  GetGameOptions().waterQuality = 2;
  Grid& grid = scene.grid();
  grid.water_tiles.clear();
  grid.sea_tiles.clear();
  // Coastal sea over the land clusters (with foam) and open sea around them.
  for (uint32_t i = 0; i < 1000; ++i) {
    const uint32_t column = (kFirst - 4) * 8 + i % 40, row = (kFirst - 4) * 8 + i / 40;
    grid.sea_tiles.push_back(MakeWaterTileWord(column, row, 0, kSeaWaterLevel));
  }
  for (auto _ : state) {
    crBeginFrame();
    grid.render_water();
    crEndFrame(0);
  }
  GetGameOptions().waterQuality = 0;
}
BENCHMARK(BM_WaterPass1000SeaTiles)->Unit(benchmark::kMicrosecond);

}  // namespace
