// Speed of the economic AI's site search on a loaded archipelago: the cached search around a
// point when no site exists anywhere (all eight bands classified and searched; target 150 ms),
// the same with the tube flag when the headquarters cannot be reached from the searched land
// (the search gives up after four route searches stopped at their step cap; target 1 s), and a
// relay chain that fails across 1,000 units of water (target 50 ms).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "ai/eai_plan.h"
#include "ai/tube_pathfinder.h"
#include "app/game_app.h"
#include "datakit/archipelago_writer.h"
#include "datakit/datakit.h"
#include "datakit/template_writer.h"
#include "economy/energy_net.h"
#include "economy/items_net.h"
#include "economy/player_economy.h"
#include "entities/entity_pass.h"
#include "entities/template_loading.h"
#include "entities/unit_template.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "net/game_server.h"
#include "platform/sys.h"
#include "support/null_services.h"
#include "support/server_double.h"
#include "world/grid.h"

namespace {

using namespace kvz;

constexpr int kSiteComputer = 1;
constexpr int kOther = 0;
// The searched square: 16 x 16 clusters from (kSiteFirst, kSiteFirst), the search's point in its middle.
constexpr int kSiteFirst = 40;
constexpr int kSiteSide = 16;
int32_t ClusterWorld(int cluster, int offset) { return cluster * 512 - 65536 + offset; }

const std::vector<std::string> kFlat(8, "........");
const std::vector<std::string> kSea(8, "~~~~~~~~");

// The game server as the measured plan reaches it: the buildings it puts up are not created, so
// that every run searches the same world.
class NoBuildingServer final : public test::ServerDouble {
 public:
  Entity* CreateEaiBuilding(const EAIBuildingOrder&) override { return nullptr; }
};

// kind 0: the square is another player's flat land (no site for the computer anywhere);
// kind 1: the computer's own flat land, its economy headquarters on an isle of its own beyond
//         deep water (no route from the square);
// kind 2: one cluster of the computer's flat land in open sea.
class SiteWorld {
 public:
  explicit SiteWorld(int kind) {
    root_ = std::filesystem::temp_directory_path() / ("kvz_eai_site_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_);
    previous_ = platform::WorkingDirectory();
    datakit::Archipelago map;
    if (kind == 0) {
      map.AddBlock(kSiteFirst, kSiteFirst, kSiteSide, kSiteSide, kOther, kFlat);
    } else if (kind == 1) {
      map.AddBlock(kSiteFirst, kSiteFirst, 2, 2, kSiteComputer, kFlat);
      map.AddBlock(kSiteFirst + 2, kSiteFirst, 2, 2, 99, kSea);
      map.Add(kSiteFirst + 4, kSiteFirst, kSiteComputer, kFlat);
    } else {
      map.Add(kSiteFirst, kSiteFirst, kSiteComputer, kFlat);
      map.AddBlock(kSiteFirst + 1, kSiteFirst, 3, 1, 99, kSea);
    }
    map.Write(root_.string());
    datakit::WriteGameFiles(root_.string(), datakit::DemoTemplateFiles());
    platform::SetWorkingDirectory(root_.string());
    DeleteAllEntities();
    DeleteAllTemplates();
    ResetGameServer();
    ResetGameState();
    ConnectSubsystems();
    Prepare();
    GameStateStruct& game = GetGameState();
    game.AllocatePlayerTable();
    map.NameIsleFolders();
    grid_ = std::make_unique<Grid>("", "", "default");
    map.RestoreNoIsle(*grid_);
    InstallComputerPlayers(&pathfinders_);

    economy_.owner = game.Player(kSiteComputer);
    economy_.itemsNet = std::make_unique<items_net>();
    ItemsNetItem post;
    post.kind = kItemBuilding;
    post.unitTemplate = FindUnitTemplate("tubecenter", true);
    economy_.itemsNet->items.push_back(post);
    plan_.SetOwner(&economy_);
    plan_.keyItems[KeyItemSlot(66, kItemBuilding)] = 0;
    if (kind == 1) {
      EntityCreateInfo info;
      info.templateName = "hq";
      info.owner = kSiteComputer;
      info.x = ClusterWorld(kSiteFirst + 4, 256);
      info.z = ClusterWorld(kSiteFirst, 256);
      info.placement = 0;
      GetGameServer().CreateEntity(info);
    }
    EAI_EnergyNet_MaxRailLength = 200;
    EnergyNet::RailLength2() = 40000;
  }
  ~SiteWorld() {
    InstallComputerPlayers(nullptr);
    plan_.Clear();
    economy_.itemsNet.reset();
    economy_.owner = nullptr;
    DeleteAllEntities();
    grid_.reset();
    DeleteAllTemplates();
    ResetGameServer();
    ResetGameState();
    platform::SetWorkingDirectory(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  SiteWorld(const SiteWorld&) = delete;
  SiteWorld& operator=(const SiteWorld&) = delete;

  EAIBuildPlan& plan() { return plan_; }

 private:
  std::filesystem::path root_;
  std::string previous_;
  std::unique_ptr<Grid> grid_;
  NoBuildingServer server_;
  test::PathfinderMakingComputerPlayers pathfinders_{&MakeAiTubePathfinder};  // and no plan
  PlayerEconomy economy_;
  EAIBuildPlan plan_;
};

void BM_FindNearestPlaceCachedNoSite(benchmark::State& state) {
  SiteWorld world(0);
  for (auto _ : state) {
    int32_t x = ClusterWorld(kSiteFirst + kSiteSide / 2, 0), z = ClusterWorld(kSiteFirst + kSiteSide / 2, 0);
    uint8_t dir = 0;
    const bool found = world.plan().FindNearestPlaceCached(x, z, 48, 48, 1, dir, false);
    if (found) state.SkipWithError("a site was found");
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_FindNearestPlaceCachedNoSite)->Unit(benchmark::kMillisecond);

void BM_FindNearestPlaceCachedUnreachableHQ(benchmark::State& state) {
  SiteWorld world(1);
  for (auto _ : state) {
    int32_t x = ClusterWorld(kSiteFirst + 1, 0), z = ClusterWorld(kSiteFirst + 1, 0);
    uint8_t dir = 0;
    const bool found = world.plan().FindNearestPlaceCached(x, z, 48, 48, 1, dir, true);
    if (found) state.SkipWithError("a site was found");
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_FindNearestPlaceCachedUnreachableHQ)->Unit(benchmark::kMillisecond);

void BM_ChooseSiteAcrossWater(benchmark::State& state) {
  SiteWorld world(2);
  for (auto _ : state) {
    // From the isle's east shore 1,000 units east over the sea.
    const bool found =
        world.plan().ChooseSite(ClusterWorld(kSiteFirst, 480), ClusterWorld(kSiteFirst, 256), ClusterWorld(kSiteFirst, 1480), ClusterWorld(kSiteFirst, 256));
    if (found) state.SkipWithError("the chain was laid");
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_ChooseSiteAcrossWater)->Unit(benchmark::kMillisecond);

}  // namespace
