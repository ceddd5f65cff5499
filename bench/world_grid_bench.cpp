// World grid benchmarks on generated maps: height queries, line-of-fire segments, a mouse pick
// through 200 entities, the first-sight rebuild of a cluster, and building grids of 100 and 400
// clusters (registration must stay linear in the number of texture names).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "datakit/cluster_writer.h"
#include "datakit/datakit.h"
#include "datakit/model_writer.h"
#include "entities/entity.h"
#include "entities/entity_pass.h"
#include "entities/entity_state.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "net/game_server.h"
#include "platform/sys.h"
#include "render/const_anim.h"
#include "render/env_light.h"
#include "render/particle_light.h"
#include "entities/unit_projection.h"
#include "world/grid.h"

namespace {

using namespace kvz;

// Both grid sizes use the whole set: the clusters' windows of names wrap after 60 clusters, so 100
// and 400 clusters meet the same 300 names.
constexpr int kTextureNames = 300;

std::string TextureName(int i) { return "tex" + std::to_string(i); }

// A folder with the tile set's class list of 300 names and isle folders of generated clusters.
class MapFolder {
 public:
  MapFolder() {
    root_ = std::filesystem::temp_directory_path() / ("kvz_grid_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_);
    // Kept before the switch below, so that the destructor can put the old working folder back.
    previous_ = platform::WorkingDirectory();
    std::vector<datakit::TextureClassLine> lines;
    for (int i = 0; i < kTextureNames; ++i) lines.push_back({TextureName(i), i % 2 ? "Mud" : "LevelGround", ""});
    datakit::WriteGameFile(root_.string(), "data\\tiles\\default\\__textures__", datakit::TextureListText(lines));
    Write("map16", 16);
    Write("map10", 10);
    Write("map20", 20);
    platform::SetWorkingDirectory(root_.string());
  }
  const std::string root() const { return root_.string(); }
  ~MapFolder() {
    // The process leaves the folder before it is deleted, and the error code keeps a failed
    // removal from throwing out of the destructor.
    platform::SetWorkingDirectory(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

 private:
  // side x side clusters from (20, 20), hills and a lake in every cluster, six names each.
  void Write(const std::string& folder, int side) {
    // Numbers the clusters across both loops; it picks each cluster's window of texture names.
    int k = 0;
    for (int cx = 20; cx < 20 + side; ++cx) {
      for (int cy = 20; cy < 20 + side; ++cy, ++k) {
        datakit::ClusterBuilder b;
        // The wave runs over map-wide coordinates, 64 height steps to a cluster, so the hills
        // carry on across cluster borders. Heights stay within 20 .. 100.
        b.Heights([cx, cy](int x, int y) {
          return 60 + static_cast<int>(40.0 * std::sin((cx * 64 + x) * 0.05) * std::cos((cy * 64 + y) * 0.04));
        });
        std::vector<std::string> names;
        // Windows of six names move on by five, so neighbours in writing order share one: cluster
        // 0 takes tex0 .. tex5, cluster 1 tex5 .. tex10, and cluster 59 tex295 .. tex299 and then
        // tex0.
        for (int n = 0; n < 6; ++n) names.push_back(TextureName((k * 5 + n) % kTextureNames));
        b.TileNames(names);
        for (int x = 0; x < 32; ++x) {
          // The name index stays under 6, the number of names given above; the last argument
          // alternates like a chessboard.
          for (int y = 0; y < 32; ++y) b.Cell(x, y, datakit::CellWord((x + y) % 6, x % 4, false, (x ^ y) & 1));
        }
        b.Water(3, 3, 70, 2);
        datakit::WriteGameFile(root_.string(), "maps\\" + folder + "\\" + datakit::ClusterFileName(cx, cy), b.Build());
      }
    }
  }

  std::filesystem::path root_;
  std::string previous_;
};

// The static is built on the first call and shared by the benchmarks after that, so the maps are
// written once per process and removed when it exits.
MapFolder& Maps() {
  static MapFolder maps;
  return maps;
}

// The map is chosen through player 0's isle folder, not through a constructor argument, so that
// must be set before the grid is made. The call to Maps() comes first because it writes the files
// and makes their folder the working folder.
std::unique_ptr<Grid> BuildGrid(const std::string& folder) {
  Maps();
  GameStateStruct& game = GetGameState();
  if (game.Player(0) == nullptr) game.AllocatePlayerTable();
  game.Player(0)->isleFolder = "maps\\" + folder;
  return std::make_unique<Grid>("", "", "default");
}

// The world coordinate where cluster 20 begins, at 512 units a cluster: 10240 - 65536 = -55296. It
// serves for x and z alike.
constexpr float kOrigin = 20 * 512 - 65536.0f;

void BM_GridHeightQueries(benchmark::State& state) {
  std::unique_ptr<Grid> grid = BuildGrid("map16");
  std::vector<std::pair<float, float>> points;
  uint32_t seed = 12345;
  // The fixed seed gives the same points on every run. They span -1024 .. 9215 from the origin
  // while the map is 16 * 512 = 8192 wide, so some queries fall outside it on each side.
  for (int i = 0; i < 10000; ++i) {
    seed = seed * 1103515245u + 12345u;
    const float x = kOrigin - 1024.0f + static_cast<float>(seed % 10240u);
    seed = seed * 1103515245u + 12345u;
    points.emplace_back(x, kOrigin - 1024.0f + static_cast<float>(seed % 10240u));
  }
  for (auto _ : state) {
    float sum = 0.0f;
    // Each step spends three points, one on each kind of query. As 10000 = 3 * 3333 + 1, the last
    // step has only one point left, which is why the other two queries check the size.
    for (size_t i = 0; i < points.size(); i += 3) {
      sum += grid->get_ground_height(points[i].first, points[i].second);
      if (i + 1 < points.size()) sum += grid->get_surface_height(points[i + 1].first, points[i + 1].second);
      if (i + 2 < points.size()) {
        float gx, gy;
        Grid::world_to_grid_f(points[i + 2].first, points[i + 2].second, gx, gy);
        sum += grid->get_height_at_grid(gx, gy, 90.0f);
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_GridHeightQueries)->Unit(benchmark::kMicrosecond);

void BM_GridLineOfFire(benchmark::State& state) {
  std::unique_ptr<Grid> grid = BuildGrid("map16");
  for (auto _ : state) {
    int hits = 0;
    for (int i = 0; i < 300; ++i) {
      // The multipliers scatter the starts over the first 7000 units of the map. Each segment is
      // 512 long on the ground plan, one cluster, and falls from 110, above the highest generated
      // hill, to 95, below the tallest tops.
      const float x = kOrigin + static_cast<float>((i * 97) % 7000), z = kOrigin + static_cast<float>((i * 53) % 7000);
      const float a = static_cast<float>(i) * 0.37f;
      const Vector3 s(x, 110.0f, z), e(x + 512.0f * std::cos(a), 95.0f, z + 512.0f * std::sin(a));
      hits += grid->intersect_segment(s, e, nullptr, 1.0f, nullptr);
    }
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * 300);
}
BENCHMARK(BM_GridLineOfFire)->Unit(benchmark::kMicrosecond);

// 200 box vehicles stand in a row on the ground and one level ray passes through all of them:
// every sphere is met, so every model's triangles are tested. The row runs where the hills'
// cosine is nought, so the ground under it lies flat and one ray meets every body (0 .. 4
// above the ground). Target: at most 0.1 ms a pick.
void BM_GridMousePick(benchmark::State& state) {
  std::unique_ptr<Grid> grid = BuildGrid("map16");
  const datakit::SampleModel box = datakit::BoxVehicleModel("data\\bench\\tank");
  // The model files must be on disk before get_mission looks for them by their path relative to
  // the working folder.
  datakit::WriteGameFiles(Maps().root(), box.files);
  ConstAnim* model = ConstAnim::get_mission(box.folder.c_str(), box.aniName.c_str());
  UnitTemplate* t = AddTemplate(kCategoryUnit, "bench_tank", "data\\bench\\tank");
  t->className = "UnitNashorn";
  t->loadState = kTemplateLoaded;
  t->footprint = std::make_unique<UnitProjection>();
  t->footprint->extent = 12;
  GetGameState().localPlayer = 0;
  GetGameState().Player(0)->teamMask = 1;
  constexpr int kVehicles = 200;
  // The last vehicle stands at 200 + 199 * 35 = 7165 from the origin, still inside the map's 8192
  // and short of the ray's end at 7500.
  constexpr float kFirstX = kOrigin + 200.0f, kSpacing = 35.0f;
  // The flattest row of the map across the row's length.
  float rowZ = kOrigin + 4100.0f, flattest = 1e9f;
  // Tries each line of constant z in steps of 8, one height step, and keeps the one whose ground
  // varies least under the 200 places.
  for (float z = kOrigin + 64.0f; z < kOrigin + 16 * 512 - 64.0f; z += 8.0f) {
    float low = 1e9f, high = -1e9f;
    for (int i = 0; i < kVehicles; ++i) {
      const float h = grid->get_ground_height(kFirstX + kSpacing * static_cast<float>(i), z);
      low = std::min(low, h);
      high = std::max(high, h);
    }
    if (high - low < flattest) {
      flattest = high - low;
      rowZ = z;
    }
  }
  std::vector<Entity*> row;
  for (int i = 0; i < kVehicles; ++i) {
    EntityCreateInfo info;
    info.templateName = "bench_tank";
    info.owner = 1;
    info.x = static_cast<int>(kFirstX + kSpacing * static_cast<float>(i));
    // Staggers the vehicles by -2, 0 and 2 about the row in turn.
    info.z = static_cast<int>(rowZ) + (i % 3 - 1) * 2;
    info.height = -1;  // on the ground
    Entity* e = GetGameServer().CreateEntity(info);
    // A vehicle that could not be made only shortens the row; the size check after the timing loop
    // reports it.
    if (e == nullptr) continue;
    e->state->seenMask = 1;
    e->state->model = model;
    e->state->animationFrame = 0;
    const float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    e->SetRotation(rotation);
    row.push_back(e);
  }
  // The ray runs level through the middle of the bodies.
  float sum = 0.0f;
  for (const Entity* e : row) sum += e->state->floatPosition[1];
  // The bodies are 4 high, so 2 above their mean base is the middle.
  const float y = row.empty() ? 0.0f : sum / static_cast<float>(row.size()) + 2.0f;
  bool aligned = !row.empty();
  // The difference is the vehicle's base against the mean base. Under 1.5 either way, the ray
  // passes 0.5 .. 3.5 above that base and so stays within the body's height.
  for (const Entity* e : row) aligned = aligned && std::fabs(e->state->floatPosition[1] + 2.0f - y) < 1.5f;
  const Vector3 s(kOrigin + 100.0f, y, rowZ), e(kOrigin + 7500.0f, y, rowZ);
  Entity* hit = nullptr;
  for (auto _ : state) {
    float t2 = 0.0f;
    hit = grid->pick_entity(s, e, &t2, nullptr, 0);
    benchmark::DoNotOptimize(hit);
  }
  state.counters["vehicles"] = static_cast<double>(row.size());
  // The size test comes first, so row.front() below is not reached with an empty row. The ray
  // starts 100 units before the first vehicle, which makes that one the nearest hit.
  if (model == nullptr || row.size() != kVehicles || !aligned) {
    state.SkipWithError("the row of vehicles does not stand level under the ray");
  } else if (hit != row.front()) {
    state.SkipWithError("the ray did not pick the row's first vehicle");
  }
  // The vehicles' states point at the model, so the entities go before it is released.
  DeleteAllEntities();
  DeleteTemplates(kCategoryUnit);
  ConstAnim::release(ConstAnim::kMission);
}
BENCHMARK(BM_GridMousePick)->Unit(benchmark::kMicrosecond);

void BM_GridFirstSightRebuild(benchmark::State& state) {
  std::unique_ptr<Grid> grid = BuildGrid("map16");
  ResetEnvironmentLight();
  // Sized once and never grown, so the lights handed to the grid by reference keep their addresses
  // until they are removed.
  std::vector<PointLight> lights(8);
  for (int i = 0; i < 8; ++i) {
    // 2560 is five clusters from the origin, so the lights start at the corner of cluster (25,
    // 25), the one rebuilt below, and the last, at +420 and +280, is still inside it.
    lights[static_cast<size_t>(i)].position = Vector3(kOrigin + 2560.0f + 60.0f * i, 80.0f, kOrigin + 2560.0f + 40.0f * i);
    lights[static_cast<size_t>(i)].inner_radius = 40.0f;
    lights[static_cast<size_t>(i)].outer_radius = 120.0f;
    lights[static_cast<size_t>(i)].colour = 0xFFC080;
    grid->add_point_light(lights[static_cast<size_t>(i)]);
  }
  GridCluster* cluster = grid->get_cluster_at(25, 25);
  for (auto _ : state) {
    // Let the pool take the block away, so the next visit is a first sight again.
    if (cluster->render_block) cluster->render_block->use_counter = 0;
    // The counter has to be cleared through this pointer before the pointer is dropped. On the
    // first pass there may be no block yet, hence the test above.
    cluster->render_block = nullptr;
    for (int i = 0; i < kTilesPerCluster; ++i) cluster->tiles[i].update_render_data();
  }
  // Taken out while the vector still lives: it is destroyed before the grid, which was declared
  // earlier.
  for (PointLight& l : lights) grid->remove_point_light(l);
}
BENCHMARK(BM_GridFirstSightRebuild)->Unit(benchmark::kMicrosecond);

void BM_GridBuild(benchmark::State& state) {
  const std::string folder = state.range(0) == 100 ? "map10" : "map20";
  // The grid is a temporary that dies at the end of the statement, so the time covers tearing it
  // down as well as building it.
  for (auto _ : state) benchmark::DoNotOptimize(BuildGrid(folder));
  state.SetComplexityN(state.range(0));
}
// The argument is the number of clusters, 10 x 10 or 20 x 20. Any value but 100 selects map20, so
// another size needs its own folder in MapFolder and its own case above.
BENCHMARK(BM_GridBuild)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

}  // namespace
