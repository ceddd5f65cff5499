// Speed of the screens: one layout scene of 20 mesh nodes and 20,000 vertices lit and drawn
// through the recording back end with its log off (target: at most 2 ms of our own CPU), and the
// program's start-up in the demo folder up to its first main-menu frame, offscreen in a child
// process of its own (target: at most 0.5 s).
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "base/log_manager.h"
#include "datakit/datakit.h"
#include "datakit/model_writer.h"
#include "demo_folder.h"
#include "game/game_tick.h"
#include "platform/gfx/backend.h"
#include "platform/sys.h"
#include "render/const_anim.h"
#include "render/const_mesh.h"
#include "render/font.h"
#include "render/headless_renderer.h"
#include "render/renderer.h"
#include "ui/screens/screens.h"

namespace {

using namespace kvz;

constexpr int kNodes = 20;
constexpr int kVerticesPerNode = 1000;  // a strip of 2 x 500 vertices

// A ribbon of quads bent into an arc, with normals pointing out of it.
datakit::MeshFileSpec Ribbon(int node) {
  datakit::MeshFileSpec spec;
  spec.material = datakit::SimpleMaterial("ribbon");
  const int columns = kVerticesPerNode / 2;
  for (int c = 0; c < columns; ++c) {
    const float a = 0.01f * static_cast<float>(c) + 0.3f * static_cast<float>(node);
    for (int r = 0; r < 2; ++r) {
      MeshVertex v;
      v.position = {5.0f * std::cos(a), static_cast<float>(r), 5.0f * std::sin(a)};
      v.normal = {std::cos(a), 0.0f, std::sin(a)};
      v.u = static_cast<float>(c) / columns;
      v.v = static_cast<float>(r);
      spec.vertices.push_back(v);
    }
  }
  for (uint32_t c = 0; c + 1 < static_cast<uint32_t>(columns); ++c) {
    MeshFace f1, f2;
    f1.index[0] = 2 * c;
    f1.index[1] = 2 * c + 1;
    f1.index[2] = 2 * c + 2;
    f2.index[0] = 2 * c + 1;
    f2.index[1] = 2 * c + 3;
    f2.index[2] = 2 * c + 2;
    spec.faces.push_back(f1);
    spec.faces.push_back(f2);
    spec.groups.push_back(0);
    spec.groups.push_back(0);
  }
  return spec;
}

const ConstAnim* BenchScene() {
  static const ConstAnim* scene = [] {
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("kvz_bench_screens_" + std::to_string(::getpid()))).string();
    datakit::ModelBuilder b = datakit::LayoutSceneBuilder(1, {0, 3, -12}, {0, 0, 0}, {4, 6, -3});
    // Nodes 4.. are the meshes: the root, camera, target and light make the scene's other four.
    int parent = datakit::kLayoutRoot;
    for (int n = 0; n < kNodes; ++n) {
      parent = b.AddMesh("ribbon" + std::to_string(n), n % 4 == 0 ? datakit::kLayoutRoot : parent, Ribbon(n),
                         datakit::TranslationMatrix(0, 0.1f, 0));
    }
    if (!datakit::WriteGameFiles(folder, b.Files("scene", "scene.ani"))) return static_cast<const ConstAnim*>(nullptr);
    if (!StartHeadlessRenderer(800, 600)) return static_cast<const ConstAnim*>(nullptr);
    return static_cast<const ConstAnim*>(ConstAnim::get_permanent((folder + "\\scene").c_str(), "scene.ani"));
  }();
  return scene;
}

void BM_DrawLayoutScene(benchmark::State& state) {
  const ConstAnim* scene = BenchScene();
  if (scene == nullptr) {
    state.SkipWithError("the scene cannot be made");
    return;
  }
  SceneLightDirection() = Vector3(0.6f, 0.8f, 0.0f);
  crBeginFrame();
  crMatrixMode(kCrSlotWorld);
  crLoadIdentity();
  for (auto _ : state) DrawLayoutScene(scene, scene->root_node(), 0, false);
  crEndFrame(0);
  state.counters["vertices"] = kNodes * kVerticesPerNode;
}
BENCHMARK(BM_DrawLayoutScene)->Unit(benchmark::kMicrosecond);

// In a child: the program's start-up in the demo folder, then its first tick (the main menu's
// first frame). Writes the seconds it took to `fd`.
[[noreturn]] void StartUpChild(const std::string& demo, int fd) {
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::string config = demo + "/.config";
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  if (::chdir(demo.c_str()) != 0) ::_exit(2);
  // The program makes its own OpenGL device, whatever the benchmarks before it installed.
  ResetFonts();
  crResetContext();
  platform::gfx::ResetCurrentBackend();
  LogManager();
  const auto start = std::chrono::steady_clock::now();
  CGameApp app;
  if (!app.InitInstance({})) ::_exit(3);
  GameTick();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (::write(fd, &seconds, sizeof seconds) != static_cast<ssize_t>(sizeof seconds)) ::_exit(4);
  // Without the shutdown: the process ends here.
  ::_exit(0);
}

void BM_StartUpToFirstMenuFrame(benchmark::State& state) {
  const std::string demo = bench::DemoFolder();
  if (demo.empty()) {
    state.SkipWithError("mkdemo is not built beside the benchmarks");
    return;
  }
  for (auto _ : state) {
    int fds[2];
    if (::pipe(fds) != 0) {
      state.SkipWithError("no pipe");
      return;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      StartUpChild(demo, fds[1]);
    }
    ::close(fds[1]);
    double seconds = -1.0;
    const bool read = ::read(fds[0], &seconds, sizeof seconds) == static_cast<ssize_t>(sizeof seconds);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!read) {
      state.SkipWithError("the program did not start");
      return;
    }
    state.SetIterationTime(seconds);
  }
}
// One start a run (a start takes seconds on a busy machine, and the smoke run of every benchmark
// must stay short): medians come from --benchmark_repetitions. The start as a player waits for
// it, from the exec with the dynamic linking, is scripts/bench-start's.
BENCHMARK(BM_StartUpToFirstMenuFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
