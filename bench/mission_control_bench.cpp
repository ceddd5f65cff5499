// Benchmarks of the mission frame's passes around the camera: the node-effect pass over 2,000
// smoking vehicles on a 10 x 10-cluster map (restarting none, placing every emitter once), and
// the user-path hover over 50 paths of 20 points.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "datakit/cluster_writer.h"
#include "datakit/combat_models.h"
#include "datakit/datakit.h"
#include "entities/entity.h"
#include "entities/entity_pass.h"
#include "entities/unit_template.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "game/node_effects.h"
#include "game/user_paths.h"
#include "net/game_server.h"
#include "platform/sys.h"
#include "render/const_anim.h"
#include "render/particle_emitter.h"
#include "world/grid.h"

namespace {

using namespace kvz;

constexpr int kControlSide = 10;
constexpr int kFirstCluster = 100;
// World coordinate of the isle's low corner on both axes: 100 * 512 - 65536 = -14336. Ten clusters
// of 512 reach 5120 further, so the middle lies at kOrigin + 2560.
constexpr float kOrigin = kFirstCluster * 512 - 65536.0f;

// A working folder with a flat isle of kControlSide x kControlSide clusters and the smoking tank's model.
class NodeMap {
 public:
  NodeMap() {
    // The process id in the name keeps two runs at the same time from writing into, or removing,
    // each other's folder.
    root_ = std::filesystem::temp_directory_path() / ("kvz_node_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_);
    // Taken before the switch at the end of the constructor, so that the destructor can go back to
    // it.
    previous_ = platform::WorkingDirectory();
    datakit::WriteGameFile(root_.string(), "data\\tiles\\default\\__textures__",
                           datakit::TextureListText({{"grass", "LevelGround", ""}}));
    for (int cx = kFirstCluster; cx < kFirstCluster + kControlSide; ++cx) {
      for (int cy = kFirstCluster; cy < kFirstCluster + kControlSide; ++cy) {
        datakit::ClusterBuilder b;
        // The ground is flat at 60, the height the benchmark gives its vehicles.
        b.Flat(60).TileNames({"grass"}).AllCells(datakit::CellWord(0));
        datakit::WriteGameFile(root_.string(), "maps\\nodes\\" + datakit::ClusterFileName(cx, cy), b.Build());
      }
    }
    model_ = datakit::SmokingTankModel("data\\bench\\smoker");
    datakit::WriteGameFiles(root_.string(), model_.files);
    platform::SetWorkingDirectory(root_.string());
  }
  ~NodeMap() {
    // The process leaves the folder before it is removed, so it never stands in a deleted working
    // directory.
    platform::SetWorkingDirectory(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  const datakit::SampleModel& model() const { return model_; }

 private:
  std::filesystem::path root_;
  std::string previous_;
  datakit::SampleModel model_;
};

void BM_NodeEffectPass(benchmark::State& state) {
  // Static because the library may call this function several times while it settles the iteration
  // count: the files are written once, and the working directory stays in the temporary folder
  // until the program exits.
  static NodeMap map;
  GameStateStruct& game = GetGameState();
  game.AllocatePlayerTable();
  game.Player(0)->isleFolder = "maps\\nodes";
  auto grid = std::make_unique<Grid>("", "", "default");
  ConstAnim* model = ConstAnim::get_mission(map.model().folder.c_str(), map.model().aniName.c_str());
  UnitTemplate* t = AddTemplate(kCategoryUnit, "bench_smoker", "data\\bench\\smoker");
  t->className = "UnitNashorn";
  t->loadState = kTemplateLoaded;
  int placed = 0;
  // Without a model nothing is placed, and the count check after the timed loop reports it as an
  // error.
  for (int i = 0; i < 2000 && model != nullptr; ++i) {
    EntityCreateInfo info;
    info.templateName = "bench_smoker";
    info.owner = i % 2;
    // Fifty vehicles a row, 100 apart, and forty rows 120 apart: offsets run from 40 to 4940 in x
    // and from 40 to 4720 in z, inside the isle's 5120. Vehicle 73, for example, stands at column
    // 23, row 1: 2340 and 160.
    info.x = static_cast<int>(kOrigin) + 40 + (i % 50) * 100;
    info.z = static_cast<int>(kOrigin) + 40 + (i / 50) * 120;
    info.height = 60;
    Entity* e = GetGameServer().CreateEntity(info);
    if (e == nullptr) continue;
    e->state->model = model;
    // One slot per node of this model, sized before StartNodeEffects runs on the entity.
    e->state->nodeEmitters.assign(static_cast<size_t>(model->node_count()), -1);
    const float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    e->SetRotation(rotation);
    StartNodeEffects(e, 0.0f);
    ++placed;
  }
  GetFrameState().SetCameraTarget(kOrigin + 2560.0f, kOrigin + 2560.0f, 100.0f);
  for (auto _ : state) UpdateNodeEffectsNearCamera();
  if (placed != 2000) state.SkipWithError("the vehicles were not all placed");
  // Counts vehicles, not passes, so the reported rate is vehicles handled per second.
  state.SetItemsProcessed(state.iterations() * placed);
  // The entities go first, since their states still point at the model released below.
  DeleteAllEntities();
  DeleteTemplates(kCategoryUnit);
  grid.reset();
  ConstAnim::release(ConstAnim::kMission);
  // The smokers' emitters and particles go too: the benchmarks after this one run in the same
  // process and would otherwise step them every frame.
  FreeAllParticleEmitters();
}
BENCHMARK(BM_NodeEffectPass)->Unit(benchmark::kMicrosecond);

void BM_UserPathHover(benchmark::State& state) {
  UserPaths& paths = GetUserPaths();
  // The path set is shared by the whole process, so whatever an earlier run left is dropped before
  // the fifty paths are added.
  paths.Destroy();
  for (int p = 0; p < 50; ++p) {
    auto path = std::make_unique<UserPath>();
    for (int i = 0; i < 20; ++i) {
      UserPathPoint point;
      point.x = static_cast<float>(p * 60);
      // Each path runs along z from p to 950 + p, shifted by its number so that neighbouring
      // points don't line up exactly.
      point.z = static_cast<float>(i * 50 + p);
      path->points.push_back(point);
    }
    paths.paths.push_back(std::move(path));
  }
  paths.mode = kPathToolIdle;
  GameStateStruct& game = GetGameState();
  game.pointerOnTerrain = true;
  // The picked ground point lies far outside the paths, whose points end at x 2940 and z 999.
  game.pickPosition[0] = 5000.0f;
  game.pickPosition[2] = 5000.0f;
  // The ray has unit length (0.36 + 0.64 = 1) and falls from height 400 to 0 after about 667
  // units, at x 2000 and z 233, among the paths and 20 from the one at x 1980.
  const Vector3 origin{2000.0f, 400.0f, -300.0f}, ray{0.0f, -0.6f, 0.8f};
  for (auto _ : state) {
    UserPathHover(origin, ray);
    // Reading the result through the library keeps the compiler from dropping the hover's work.
    benchmark::DoNotOptimize(paths.hover.path);
  }
  paths.Destroy();
}
BENCHMARK(BM_UserPathHover)->Unit(benchmark::kMicrosecond);

}  // namespace
