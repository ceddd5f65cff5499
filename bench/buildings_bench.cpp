// Building benchmarks: the per-frame step of 200 finished buildings, of 10 sites levelling at
// once with four drones each (the grid's terrain refresh included), and the economy
// headquarters' dispatch of 64 free drones to 16 requests.
// Targets per frame: 200 finished buildings at most 0.1 ms, 10 levelling sites at most 1 ms, the
// dispatch at most 0.2 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "buildings/b_hq_economy_mode.h"
#include "buildings/building_base.h"
#include "datakit/cluster_writer.h"
#include "datakit/datakit.h"
#include "entities/entity_class_table.h"
#include "entities/entity_pass.h"
#include "entities/entity_table.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "net/game_server.h"
#include "platform/sys.h"
#include "units/classes/unit_creator.h"
#include "world/grid.h"

namespace {

using namespace kvz;

// 2 x 2 clusters of hills at world 0 .. 1024, in a temporary game folder.
class BuildingWorld {
 public:
  BuildingWorld() {
    root_ = std::filesystem::temp_directory_path() / ("kvz_building_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_);
    previous_ = platform::WorkingDirectory();
    datakit::WriteGameFile(root_.string(), "data\\tiles\\default\\__textures__",
                           datakit::TextureListText({{"grass", "LevelGround", ""}}));
    for (int cx = 128; cx <= 129; ++cx) {
      for (int cy = 128; cy <= 129; ++cy) {
        datakit::ClusterBuilder b;
        b.Heights([cx, cy](int x, int y) {
          return 80 + static_cast<int>(30.0 * std::sin((cx * 64 + x) * 0.7) * std::cos((cy * 64 + y) * 0.5));
        });
        b.TileNames({"grass"}).AllCells(datakit::CellWord(0));
        datakit::WriteGameFile(root_.string(), "maps\\bench\\" + datakit::ClusterFileName(cx, cy), b.Build());
      }
    }
    platform::SetWorkingDirectory(root_.string());
    GameStateStruct& game = GetGameState();
    if (game.Player(0) == nullptr) game.AllocatePlayerTable();
    game.localPlayer = 0;
    game.Player(0)->control = kPlayerHuman;
    game.Player(0)->isleFolder = "maps\\bench";
    for (int k = 0; k < kResourceCount; ++k) game.Player(0)->stocks[k] = 1.0e9f;
    grid_ = std::make_unique<Grid>("", "", "default");
    Template("bench_plant", "BPowerPlant", kCategoryBuilding, 48, 32);
    Template("bench_hq", "BHQEconomyMode", kCategoryBuilding, 64, 64);
    Template("Creator", "UnitCreator", kCategoryUnit, 8, 8);
  }
  ~BuildingWorld() {
    DeleteAllEntities();
    DeleteTemplates(kCategoryBuilding);
    DeleteTemplates(kCategoryUnit);
    grid_.reset();
    platform::SetWorkingDirectory(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  static void Template(const char* name, const char* className, int32_t category, int width, int depth) {
    UnitTemplate* t = AddTemplate(category, name, std::string("data\\bench\\") + name);
    t->className = className;
    t->typeCode = GetTypeCodeByClassName(className);
    t->loadState = kTemplateLoaded;
    t->buildCost = TimeCost{100, 200, 300, 400, 0, 100};
    auto p = std::make_unique<UnitProjection>();
    std::vector<uint8_t> pixels(static_cast<size_t>(width * width), 255);
    p->straight = UnitProjection::make_grid(pixels.data(), width, 0);
    p->diagonal = UnitProjection::make_grid(pixels.data(), width, 0);
    p->width = width;
    p->depth = depth;
    p->height = 20;
    p->extent = std::max(width, depth);
    t->footprint = std::move(p);
  }
  static Entity* Create(const char* name, int x, int z) {
    EntityCreateInfo info;
    info.templateName = name;
    info.owner = 0;
    info.x = x;
    info.z = z;
    info.height = 80;
    return GetGameServer().CreateEntity(info);
  }
  Grid& grid() { return *grid_; }

 private:
  std::filesystem::path root_;
  std::string previous_;
  std::unique_ptr<Grid> grid_;
};

void BM_BuildingUpdateFinished200(benchmark::State& state) {
  BuildingWorld world;
  std::vector<Entity*> buildings;
  for (int i = 0; i < 200; ++i) buildings.push_back(BuildingWorld::Create("bench_plant", 40 + (i % 20) * 48, 40 + (i / 20) * 96));
  float t = 1.0f;
  for (auto _ : state) {
    t += 1.0f / 60.0f;
    for (Entity* b : buildings) b->Update(t);
  }
  if (buildings.back() == nullptr) state.SkipWithError("the buildings were not created");
}
BENCHMARK(BM_BuildingUpdateFinished200)->Unit(benchmark::kMicrosecond);

void BM_BuildingUpdateLevelling10(benchmark::State& state) {
  BuildingWorld world;
  struct Site {
    BuildingBase* building;
    std::vector<uint8_t> heights;  // the rectangle as placed, to start again once level
  };
  std::vector<Site> sites;
  for (int i = 0; i < 10; ++i) {
    auto* b = dynamic_cast<BuildingBase*>(BuildingWorld::Create("bench_plant", 100 + (i % 5) * 180, 200 + (i / 5) * 400));
    if (b == nullptr) break;
    b->OnPlaced(0);
    Site s{b, {}};
    for (int x = 0; x < b->levelRect[2]; ++x) {
      for (int z = 0; z < b->levelRect[3]; ++z) {
        s.heights.push_back(*world.grid().get_height_ref(static_cast<uint32_t>(b->levelRect[0] + x),
                                                         static_cast<uint32_t>(b->levelRect[1] + z)));
      }
    }
    sites.push_back(std::move(s));
  }
  auto restart = [&world](Site& s, float t) {
    BuildingBase* b = s.building;
    size_t k = 0;
    for (int x = 0; x < b->levelRect[2]; ++x) {
      for (int z = 0; z < b->levelRect[3]; ++z) {
        *world.grid().get_height_ref(static_cast<uint32_t>(b->levelRect[0] + x),
                                     static_cast<uint32_t>(b->levelRect[1] + z)) = s.heights[k++];
      }
    }
    b->work.buildingState = kBuildingLevelling;
    b->levelStepsDone = 0;
    b->levelCursor[0] = b->levelCursor[1] = 0;
    b->roughness = 0xFFFFFFFFu;  // levels until the ground is flat, then starts again
    b->workingCreators = 4;
    b->stepTime = t;
  };
  float t = 1.0f;
  for (Site& s : sites) restart(s, t);
  for (auto _ : state) {
    t += 1.0f / 60.0f;
    for (Site& s : sites) {
      if (s.building->State() != kBuildingLevelling) {
        state.PauseTiming();
        restart(s, t);
        state.ResumeTiming();
      }
      s.building->Update(t);
    }
  }
  if (sites.size() != 10) state.SkipWithError("the sites were not created");
}
BENCHMARK(BM_BuildingUpdateLevelling10)->Unit(benchmark::kMicrosecond);

void BM_HeadquartersDispatch64x16(benchmark::State& state) {
  BuildingWorld world;
  auto* hq = dynamic_cast<BHQEconomyMode*>(BuildingWorld::Create("bench_hq", 500, 500));
  std::vector<Entity*> sites;
  for (int i = 0; i < 16; ++i) sites.push_back(BuildingWorld::Create("bench_plant", 60 + (i % 4) * 250, 60 + (i / 4) * 250));
  for (int i = 0; i < 64; ++i) BuildingWorld::Create("Creator", 500 + (i % 8) * 10, 500 + (i / 8) * 10);
  if (hq == nullptr || hq->freeCreators.size() != 64) {
    state.SkipWithError("the headquarters has not 64 drones");
    return;
  }
  const std::vector<EntityID> drones = hq->freeCreators;
  for (auto _ : state) {
    state.PauseTiming();
    hq->freeCreators = drones;
    hq->workingCreatorIds.clear();
    hq->requests.clear();
    for (Entity* s : sites) hq->AskForCreator(s->Id(), 4);
    state.ResumeTiming();
    hq->Dispatch(10.0f);
  }
}
BENCHMARK(BM_HeadquartersDispatch64x16)->Unit(benchmark::kMicrosecond);

}  // namespace
