// Speed of the model drawing: frames of 500 mesh instances of the sample vehicle (three box
// nodes) through the recording back end with its log off, relighting on their staggered
// countdowns at 60 frames per second, and the worst case of every node relit every frame with
// point lights under the footprints; plus the day light's per-frame update. Target: at most
// 2 ms of our own CPU time per frame of 500 instances.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "datakit/model_writer.h"
#include "flat_ground.h"
#include "platform/gfx/backend.h"
#include "platform/sys.h"
#include "render/const_anim.h"
#include "render/const_mesh.h"
#include "render/render_device.h"
#include "render/env_light.h"
#include "render/math_tables.h"
#include "render/mesh_instance.h"
#include "render/particle_light.h"
#include "render/renderer.h"
#include "render/transparent_meshes.h"

namespace {

using namespace kvz;
using namespace kvz::platform::gfx;

constexpr int kInstances = 500;
constexpr int kLights = 4;

struct BenchEntity {
  MeshEntityView view;
  std::unique_ptr<MeshInstance> instance;
};

// 500 vehicles on a 25 x 20 field in front of the camera, in a scratch folder of their own.
class ModelScene {
 public:
  bool Start() {
    auto backend = CreateRecordingBackend();
    backend->SetRecording(false);
    backend_ = backend;
    crResetContext();
    SetCurrentBackend(backend_);
    previous_ = platform::WorkingDirectory();
    folder_ = std::filesystem::temp_directory_path() / ("kvz_model_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    platform::SetWorkingDirectory(folder_.string());
    if (crInit(nullptr, 1) != 0 || crGetDriverList().empty()) return false;
    const CrDriverInfo& driver = crGetDriverList().front();
    if (crSelectDevice(&driver, &driver.devices.front()) != 0 || crCreateDevice(640, 480, 32, 24, 8, 0, 1) != 0) {
      return false;
    }
    Cr().crTextureDepth = 32;
    Cr().fpsRounded = 60;
    SetMeshTextureSource(&TextureTableSource());
    const datakit::SampleModel sample = datakit::BoxVehicleModel();
    if (!datakit::WriteGameFiles(folder_.string(), sample.files)) return false;
    model_ = ConstAnim::get_mission(sample.folder.c_str(), sample.aniName.c_str());
    if (model_ == nullptr || !grid_.CreateRings()) return false;
    SetRunningGrid(&grid_);
    SetRunningGround(&grid_);
    ResetEnvironmentLight();
    GetEnvironmentLight().Update(3000.0f);
    crInitFogTable(1.0f);
    crSetFogEnd(2000.0f);
    crMatrixMode(kCrSlotView);
    crLoadIdentity();
    crLookAt({0, 200, -300}, {0, 0, 300}, {0, 1, 0});
    crMatrixMode(kCrSlotProjection);
    crLoadIdentity();
    crPerspective(1.0f, -1.0f, 1.0f, 3000.0f);
    crUpdateCamera();
    entities_.resize(kInstances);
    for (int i = 0; i < kInstances; ++i) {
      BenchEntity& e = entities_[static_cast<size_t>(i)];
      e.view.model = model_;
      e.view.position = Vector3(static_cast<float>(i % 25) * 40.0f - 480.0f, 40.0f, static_cast<float>(i / 25) * 40.0f);
      e.view.rotation.FromAxisAngle({0, 1, 0}, static_cast<float>(i) * 0.3f);
      e.view.largestExtent = 14;
      const int column = (static_cast<int>(e.view.position.x) + 65536) >> 6;
      const int row = (static_cast<int>(e.view.position.z) + 65536) >> 6;
      e.view.footprintTiles[0] = column;
      e.view.footprintTiles[1] = column;
      e.view.footprintTiles[2] = row;
      e.view.footprintTiles[3] = row;
      e.instance = std::make_unique<MeshInstance>();
      e.instance->bind(reinterpret_cast<DrawnObject*>(&e), e.view);
    }
    return true;
  }
  ~ModelScene() {
    entities_.clear();
    for (PointLight& l : lights_) RemovePointLight(l);
    SetRunningGrid(nullptr);
    SetRunningGround(nullptr);
    grid_.DestroyRings();
    SetMeshTextureSource(nullptr);
    ConstAnim::release(ConstAnim::kMission);
    ConstMesh::release(ConstMesh::kMission);
    ResetBillboards();
    crResetContext();
    ResetCurrentBackend();
    if (!previous_.empty()) platform::SetWorkingDirectory(previous_);
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }

  // Point lights over the whole field, each reaching every vehicle's tile.
  void AddLights() {
    lights_.resize(kLights);
    for (int i = 0; i < kLights; ++i) {
      PointLight& l = lights_[static_cast<size_t>(i)];
      l.position = Vector3(static_cast<float>(i) * 10.0f, 50.0f, 400.0f);
      l.inner_radius = 200.0f;
      l.outer_radius = 800.0f;
      l.colour = 0x00FF8040u;
      AddPointLight(l);
    }
  }

  // One frame: the opaque pass over every instance, then the sorted pass.
  void Frame(bool relightAll) {
    crBeginFrame();
    ResetBillboards();
    crSetRenderMode(CR_MODE_OPAQUE);
    MeshDrawing().MeshSecondPass = 0;
    for (BenchEntity& e : entities_) {
      if (relightAll) e.instance->request_relight(-1, 0);
      e.instance->draw(e.view);
    }
    DrawBillboards();
    crEndFrame(1);
  }

 private:
  std::shared_ptr<Backend> backend_;
  std::filesystem::path folder_;
  std::string previous_;
  bench::FlatGround grid_;
  ConstAnim* model_ = nullptr;
  std::vector<BenchEntity> entities_;
  std::vector<PointLight> lights_;
};

void PerInstance(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kInstances);
}

// The steady state: each node relit every 62..93 frames, so about a sixtieth of them per frame.
void BM_ModelRecordingStaggeredRelight(benchmark::State& state) {
  ModelScene scene;
  if (!scene.Start()) {
    state.SkipWithError("no renderer or model");
    return;
  }
  for (int i = 0; i < 100; ++i) scene.Frame(false);  // past the first frame's lighting of everything
  for (auto _ : state) scene.Frame(false);
  PerInstance(state);
}
BENCHMARK(BM_ModelRecordingStaggeredRelight)->Unit(benchmark::kMicrosecond);

// The worst case: every node of every instance relit every frame, lit by four point lights.
void BM_ModelRecordingRelightEveryFrame(benchmark::State& state) {
  ModelScene scene;
  if (!scene.Start()) {
    state.SkipWithError("no renderer or model");
    return;
  }
  scene.AddLights();
  for (auto _ : state) scene.Frame(true);
  PerInstance(state);
}
BENCHMARK(BM_ModelRecordingRelightEveryFrame)->Unit(benchmark::kMicrosecond);

void BM_EnvironmentLightUpdate(benchmark::State& state) {
  ResetEnvironmentLight();
  float t = 0.0f;
  for (auto _ : state) {
    GetEnvironmentLight().Update(t);
    t += 0.016f;
    benchmark::DoNotOptimize(GetEnvironmentLight().sunColour);
  }
  ResetEnvironmentLight();
}
BENCHMARK(BM_EnvironmentLightUpdate);

}  // namespace
