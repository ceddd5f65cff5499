// The economic AI's site search: the cell bytes of the site map, the footprint rules, the order
// in which the ring search tries corners and its bands.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "ai/eai_plan.h"
#include "ai/eai_site.h"
#include "ai/tube_pathfinder.h"
#include "buildings/building_world.h"
#include "datakit/cell_map.h"
#include "economy/energy_net.h"
#include "economy/items_net.h"
#include "economy/player_economy.h"
#include "economy/tubes_net.h"
#include "entities/entity_state.h"
#include "support/log_capture.h"
#include "support/null_services.h"
#include "support/server_double.h"
#include "world/grid.h"

namespace kvz {
namespace {

// Paints the site map around origin (0, 0): row r of `rows` at dz = z0 + r, character c at
// dx = x0 + c. '.' flat, 'L' low flat, '~' low water, 'w' water, 'i' iron, 'a' aldinium,
// '#' unusable, 'x' blocking object; everything else of the map stays unusable. `bands` bands
// count as classified.
void Paint(int32_t x0, int32_t z0, const std::vector<std::string>& rows, int32_t bands = kSiteBandCount) {
  SiteMap& map = TheSiteMap();
  map.Reset(0, 0);
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      uint8_t v = kSiteUnusable;
      switch (rows[r][c]) {
        case '.': v = 0; break;
        case 'L': v = kSiteLow; break;
        case '~': v = kSiteLow | kSiteWater; break;
        case 'w': v = kSiteWater; break;
        case 'i': v = kSiteIron; break;
        case 'a': v = kSiteAldinium; break;
        case 'x': v = kSiteUnusable | kSiteBlocker; break;
        default: break;
      }
      const int32_t dx = x0 + static_cast<int32_t>(c), dz = z0 + static_cast<int32_t>(r);
      map.cells[(dz + kSiteMapCentre) * kSiteMapSide + dx + kSiteMapCentre] = v;
    }
  }
  map.classifiedBands = bands;
}

struct FootprintCase {
  const char* what;
  std::vector<std::string> rows;  // painted from (0, 0)
  int32_t x, z, width, depth, dir, rule, margin;
  bool passes;
};

TEST(SiteFootprintTest, RulesOnPaintedMaps) {
  const std::vector<FootprintCase> cases = {
      {"flat land", {"...", "..."}, 0, 0, 48, 32, 0, kSiteRuleFlat, 0, true},
      {"a quarter turn swaps width and depth", {"...", "..."}, 0, 0, 48, 32, 2, kSiteRuleFlat, 0, false},
      {"turned onto a fitting patch", {"..", "..", ".."}, 0, 0, 48, 32, 6, kSiteRuleFlat, 0, true},
      {"sizes round up to whole cells", {"..", ".."}, 0, 0, 17, 16, 0, kSiteRuleFlat, 0, true},
      {"sizes round up past the patch", {"..", ".."}, 0, 0, 33, 16, 0, kSiteRuleFlat, 0, false},
      {"flat refuses iron", {"..i"}, 0, 0, 48, 16, 0, kSiteRuleFlat, 0, false},
      {"flat refuses aldinium", {".a."}, 0, 0, 48, 16, 0, kSiteRuleFlat, 0, false},
      {"flat refuses water", {"..w"}, 0, 0, 48, 16, 0, kSiteRuleFlat, 0, false},
      {"flat refuses unusable", {"#.."}, 0, 0, 48, 16, 0, kSiteRuleFlat, 0, false},
      {"flat takes low land", {"LL."}, 0, 0, 48, 16, 0, kSiteRuleFlat, 0, true},
      {"iron wants iron everywhere", {"iii"}, 0, 0, 48, 16, 0, kSiteRuleIron, 0, true},
      {"iron with one plain cell", {"ii."}, 0, 0, 48, 16, 0, kSiteRuleIron, 0, false},
      {"aldinium wants aldinium", {"aa"}, 0, 0, 32, 16, 0, kSiteRuleAldinium, 0, true},
      {"aldinium refuses iron", {"ai"}, 0, 0, 32, 16, 0, kSiteRuleAldinium, 0, false},
      {"a blocker two cells off with margin 2", {"x...", "....", "..."}, 2, 2, 16, 16, 0, kSiteRuleFlat, 2, false},
      {"a blocker three cells off with margin 2", {"x....", ".....", ".....", "....."}, 3, 3, 16, 16, 0,
       kSiteRuleFlat, 2, true},
      {"other flags in the margin do not matter", {"#w~", "#..", "ia#"}, 1, 1, 16, 16, 0, kSiteRuleFlat, 1, true},
      // Pumping station: water side 0 +x, 2 +z, 4 -x, 6 -z; two cells of that side must see a
      // low cell within two cells.
      {"pump, water side +x", {"..~", "..~"}, 0, 0, 32, 32, 0, kSiteRulePumpingStation, 0, true},
      {"pump, low cell two cells beyond", {"..#~", "..#~"}, 0, 0, 32, 32, 0, kSiteRulePumpingStation, 0, true},
      {"pump, low cell three cells beyond", {"..##~", "..##~"}, 0, 0, 32, 32, 0, kSiteRulePumpingStation, 0, false},
      {"pump, low land counts", {"..L", "..L"}, 0, 0, 32, 32, 0, kSiteRulePumpingStation, 0, true},
      {"pump, one low cell beyond", {"..~", "..#"}, 0, 0, 32, 32, 0, kSiteRulePumpingStation, 0, false},
      {"pump, the corner looks along the side too", {"..~", "..#", "~~#"}, 0, 0, 32, 32, 0,
       kSiteRulePumpingStation, 0, true},
      {"pump, one cell wide along its water side", {".~", ".~", ".~"}, 0, 0, 48, 16, 2, kSiteRulePumpingStation, 0,
       false},
      {"pump, water side +z", {"..", "..", "~~"}, 0, 0, 32, 32, 2, kSiteRulePumpingStation, 0, true},
      {"pump, water side -x", {"~..", "~.."}, 1, 0, 32, 32, 4, kSiteRulePumpingStation, 0, true},
      {"pump, water side -z", {"~~", "..", ".."}, 0, 1, 32, 32, 6, kSiteRulePumpingStation, 0, true},
      {"pump, water on the wrong side", {"~..", "~.."}, 1, 0, 32, 32, 0, kSiteRulePumpingStation, 0, false},
      {"pump refuses water under it", {".~~", ".~~"}, 0, 0, 32, 32, 0, kSiteRulePumpingStation, 0, false},
      // Shore: the footprint on water, land beyond on the land side (0 +z, 2 -x, 4 -z, 6 +x).
      {"shore, land side +z", {"www", "..."}, 0, 0, 48, 16, 0, kSiteRuleShore, 0, true},
      {"shore, land two cells beyond", {"www", "###", "..."}, 0, 0, 48, 16, 0, kSiteRuleShore, 0, true},
      {"shore, land three cells beyond", {"www", "###", "###", "..."}, 0, 0, 48, 16, 0, kSiteRuleShore, 0, false},
      {"shore, water beyond is no land", {"www", "~~~", "~~~"}, 0, 0, 48, 16, 0, kSiteRuleShore, 0, false},
      {"shore, low land is land", {"ww", "LL"}, 0, 0, 32, 16, 0, kSiteRuleShore, 0, true},
      {"shore, land under the footprint", {"w.w", "..."}, 0, 0, 48, 16, 0, kSiteRuleShore, 0, false},
      {"shore, land side -x", {".ww", ".ww"}, 1, 0, 32, 32, 2, kSiteRuleShore, 0, true},
      {"shore, land side -z", {"..", "ww"}, 0, 1, 32, 16, 4, kSiteRuleShore, 0, true},
      {"shore, land side +x", {"ww.", "ww."}, 0, 0, 32, 32, 6, kSiteRuleShore, 0, true},
      {"shore, one cell of land beyond", {"www", "..#"}, 0, 0, 48, 16, 0, kSiteRuleShore, 0, true},
      {"shore, only a corner's land", {"www", "#.#"}, 1, 0, 16, 16, 0, kSiteRuleShore, 0, false},
      {"an unknown rule", {"..."}, 0, 0, 16, 16, 0, 7, 0, false},
  };
  for (const FootprintCase& c : cases) {
    Paint(0, 0, c.rows);
    EXPECT_EQ(TestSiteFootprint(c.x, c.z, c.width, c.depth, c.dir, c.rule, c.margin), c.passes) << c.what;
  }
}

TEST(SiteFootprintTest, CellsOutsideTheWindowAreUnusable) {
  Paint(254, 0, {".."});
  EXPECT_TRUE(TestSiteFootprint(254, 0, 16, 16, 0, kSiteRuleFlat, 0));
  EXPECT_EQ(TheSiteMap().At(256, 0), kSiteUnusable);
  EXPECT_EQ(TheSiteMap().At(-257, 0), kSiteUnusable);
  EXPECT_FALSE(TestSiteFootprint(255, 0, 32, 16, 0, kSiteRuleFlat, 0));
}

using Tried = std::tuple<int32_t, int32_t, int32_t>;

TEST(SiteRingSearchTest, TheOriginIsTriedEightTimesInEachDirection) {
  Paint(0, 0, {"."});
  std::vector<Tried> tried;
  int32_t x = 9, z = 9, dir = 9;
  const bool found = SearchSiteRings(
      16, 16, kSiteRuleFlat,
      [&](int32_t dx, int32_t dz, int32_t d) {
        tried.emplace_back(dx, dz, d);
        return SiteVerdict::kNext;
      },
      x, z, dir);
  EXPECT_FALSE(found);
  std::vector<Tried> expected;
  for (int octant = 0; octant < 8; ++octant) {
    for (int32_t d : {0, 2, 4, 6}) expected.emplace_back(0, 0, d);
  }
  EXPECT_EQ(tried, expected);
}

TEST(SiteRingSearchTest, CornersAreTriedRadiusByRadiusOctantByOctant) {
  // Three free cells at radius 1: (0, -1) on the first octant, (1, 1) on the third and (-1, 0)
  // on the fifth; the order of the answers follows the octants, not the cells' rows.
  Paint(-1, -1, {"#.#", ".##", "##."});
  std::vector<Tried> tried;
  int32_t x = 9, z = 9, dir = 9;
  EXPECT_FALSE(SearchSiteRings(
      16, 16, kSiteRuleFlat,
      [&](int32_t dx, int32_t dz, int32_t d) {
        if (d == 0) tried.emplace_back(dx, dz, d);
        return SiteVerdict::kNext;
      },
      x, z, dir));
  // (0, -1) is j = 0 of octants 1 and 4; (1, 1) is j = 1 of octants 3 and 7; (-1, 0) is j = 0
  // of octants 5 and 8.
  EXPECT_EQ(tried, (std::vector<Tried>{{0, -1, 0}, {1, 1, 0}, {0, -1, 0}, {-1, 0, 0}, {1, 1, 0}, {-1, 0, 0}}));

  // The first taken footprint ends the search; giving up ends it without a site.
  EXPECT_TRUE(SearchSiteRings(
      16, 16, kSiteRuleFlat, [](int32_t dx, int32_t, int32_t) { return dx == 1 ? SiteVerdict::kTake : SiteVerdict::kNext; },
      x, z, dir));
  EXPECT_EQ(std::make_tuple(x, z, dir), std::make_tuple(1, 1, 0));
  int calls = 0;
  EXPECT_FALSE(SearchSiteRings(
      16, 16, kSiteRuleFlat,
      [&](int32_t, int32_t, int32_t) {
        ++calls;
        return SiteVerdict::kGiveUp;
      },
      x, z, dir));
  EXPECT_EQ(calls, 1);
}

TEST(SiteRingSearchTest, AFootprintIntoTheNextBandIsRejectedAndNotTriedAgain) {
  ASSERT_EQ(RunningWorldGrid(), nullptr);  // cells of the later bands classify as water without tiles
  // A shore site at corner (30, 0) facing 0: water at x 30..32 under it, land beyond on +z. Its
  // third cell lies in band 1, which is classified only after band 0 has been searched.
  const std::vector<std::string> rows = {"~~", ".."};
  Paint(30, 0, rows, 1);
  std::vector<Tried> tried;
  int32_t x = 9, z = 9, dir = 9;
  auto record = [&](int32_t dx, int32_t dz, int32_t d) {
    tried.emplace_back(dx, dz, d);
    return SiteVerdict::kTake;
  };
  const bool found = SearchSiteRings(48, 16, kSiteRuleShore, record, x, z, dir);
  EXPECT_EQ(std::count(tried.begin(), tried.end(), Tried{30, 0, 0}), 0);
  EXPECT_TRUE(!found || std::make_tuple(x, z) != std::make_tuple(30, 0));

  // The same footprint passes once its band is known.
  Paint(30, 0, rows, 1);
  TheSiteMap().ClassifyBand(1);
  EXPECT_EQ(TheSiteMap().At(32, 0), kSiteLow | kSiteWater);
  tried.clear();
  ASSERT_TRUE(SearchSiteRings(48, 16, kSiteRuleShore, record, x, z, dir));
  EXPECT_EQ(std::make_tuple(x, z, dir), std::make_tuple(30, 0, 0));
}

TEST(SiteMapTest, BandsClassifyEachCellOnceOutwards) {
  ASSERT_EQ(RunningWorldGrid(), nullptr);
  SiteMap& map = TheSiteMap();
  map.Reset(100, 100);
  map.ClassifyBand(0);
  EXPECT_EQ(map.At(31, -31), kSiteLow | kSiteWater);
  EXPECT_EQ(map.At(32, 0), kSiteUnusable);
  map.cells[(kSiteMapCentre) * kSiteMapSide + kSiteMapCentre] = 0;  // band 0 is not classified again
  map.ClassifyBand(2);
  EXPECT_EQ(map.At(0, 0), 0);
  EXPECT_EQ(map.At(-95, 95), kSiteLow | kSiteWater);
  EXPECT_EQ(map.At(96, 0), kSiteUnusable);
  map.ClassifyBand(kSiteBandCount - 1);
  EXPECT_EQ(map.At(255, -255), kSiteLow | kSiteWater);
  EXPECT_EQ(map.At(-256, 0), kSiteUnusable);  // the window's first row and column stay unusable
}

// ---------------------------------------------------------------- the plan's site search on a world

struct PlacedPost {
  int32_t x, z, height;
  uint8_t creators;
  bool operator==(const PlacedPost&) const = default;
};

std::vector<PlacedPost>& Placed() {
  static std::vector<PlacedPost> placed;
  return placed;
}

// The game server as the plan reaches it: each building the plan puts up is recorded, and none is
// created.
class PlacementServer final : public test::ServerDouble {
 public:
  Entity* CreateEaiBuilding(const EAIBuildingOrder& order) override {
    Placed().push_back({order.x, order.z, order.height, order.creators});
    return nullptr;
  }
};

// A pathfinder that fails at once, or never ends (until its caller's step cap); counts its
// searches and the window mode they ran in.
struct FakeRoutes {
  bool endless = false;
  int searches = 0;
  std::vector<PathWindowMode> modes;
  std::vector<std::pair<int32_t, int32_t>> starts;
  std::vector<std::pair<TubeArea, TubeArea>> areas;  // the start's rectangle and entrance strip
};
FakeRoutes& Routes() {
  static FakeRoutes routes;
  return routes;
}

class FakePathfinder final : public TubePathfinder {
 public:
  void Reset() override { state = kPathfinderFailed; }
  void SetRouteFromEntity(Entity*, int32_t, int32_t) override {}
  void SetRoute(int32_t x, int32_t z, int32_t, int32_t) override {
    ++Routes().searches;
    Routes().modes.push_back(TubePathWindow().mode);
    Routes().starts.emplace_back(x / 2, z / 2);
    Routes().areas.emplace_back(startArea, startSide);
    state = Routes().endless ? 1 : kPathfinderFailed;
  }
  void Step() override {}
  std::vector<std::pair<int32_t, int32_t>> Cells() const override { return {}; }
};
std::unique_ptr<TubePathfinder> MakeFakePathfinder() { return std::make_unique<FakePathfinder>(); }

constexpr int kPlayer = 1;
// The maps start at cluster (128, 128): cell 4096, world 0.
constexpr int32_t kCell0 = 4096;
int32_t Snap(int32_t world) { return ((world + 65536) / 8) * 8 - 65536; }

class EAISiteWorldTest : public test::BuildingTest {
 protected:
  void SetUp() override {
    BuildingTest::SetUp();
    Placed().clear();
    Routes() = FakeRoutes{};
    InstallComputerPlayers(&pathfinders_);
    savedActive_ = EAI_IsActive;
    savedRail_ = EAI_EnergyNet_MaxRailLength;
    savedRail2_ = EnergyNet::RailLength2();
    EAI_EnergyNet_MaxRailLength = 200;
    EnergyNet::RailLength2() = 40000;
    relay_ = test::EntityWorld::Template("relay", "BEnergyRelayPost", kCategoryBuilding);
    Footprint(relay_, 16, 16, 16, 16, 10);
    wall_ = test::EntityWorld::Template("depot", "BSteelWorks", kCategoryBuilding);
    Footprint(wall_, 16, 16, 16, 16, 10);
    tank_ = test::EntityWorld::Template("tank", "UnitBuggy", kCategoryUnit);
    Footprint(tank_, 16, 16, 16, 16, 10);
    tube_ = test::EntityWorld::Template("tube", "BRailwayTube", kCategoryBuilding);
    Footprint(tube_, 16, 16, 16, 16, 10);
    economy_.owner = GetGameState().Player(kPlayer);
    economy_.itemsNet = std::make_unique<items_net>();
    ItemsNetItem item;
    item.kind = kItemBuilding;
    item.unitTemplate = relay_;
    item.available = 1;
    economy_.itemsNet->items.push_back(item);
    economy_.tubesNet = std::make_unique<TubesNet>(kPlayer);
    plan_.SetOwner(&economy_);
    plan_.CacheKeyItems();
  }
  void TearDown() override {
    plan_.Clear();
    InstallComputerPlayers(nullptr);
    EAI_IsActive = savedActive_;
    EAI_EnergyNet_MaxRailLength = savedRail_;
    EnergyNet::RailLength2() = savedRail2_;
    for (PlannedBuilding* p = economy_.tubesNet->plannedBuildings; p != nullptr;) {
      PlannedBuilding* next = p->next;
      delete p;
      p = next;
    }
    economy_.tubesNet->plannedBuildings = nullptr;
    DeleteAllEntities();
    economy_.tubesNet.reset();
    economy_.itemsNet.reset();
    economy_.owner = nullptr;
    BuildingTest::TearDown();
  }

  // Loads an ASCII map on cluster (128, 128) of the player's isle and puts a steel works on every
  // 'x', a tank on every 'o' and a railway tube on every 't'.
  Grid& Load(const std::vector<std::string>& rows, int isle = kPlayer) {
    datakit::CellMap map;
    EXPECT_TRUE(map.Parse(rows, 128, 128, isle)) << map.Error();
    const datakit::Archipelago a = map.Terrain();
    EXPECT_TRUE(a.Write(dir_.path())) << a.Error();
    a.NameIsleFolders();
    Grid& g = Build();
    a.RestoreNoIsle(g);
    auto put = [&](const std::vector<datakit::MapCell>& cells, const char* name) {
      for (const datakit::MapCell& c : cells) {
        test::EntityWorld::Spawn(name, 0, datakit::CellMap::WorldCentre(c.x), datakit::CellMap::WorldCentre(c.z));
      }
    };
    put(map.Blockers(), "depot");
    put(map.Occupied(), "tank");
    put(map.Tubes(), "tube");
    return g;
  }
  void Plan(const UnitTemplate* t, int32_t x, int32_t z, uint8_t facing) {
    auto* p = new PlannedBuilding;
    p->unitTemplate = t;
    p->x = x;
    p->z = z;
    p->facing = facing;
    p->next = economy_.tubesNet->plannedBuildings;
    economy_.tubesNet->plannedBuildings = p;
  }

  PlacementServer server_;
  test::PathfinderMakingComputerPlayers pathfinders_{&MakeFakePathfinder};
  PlayerEconomy economy_;
  EAIBuildPlan plan_;
  UnitTemplate* relay_ = nullptr;
  UnitTemplate* wall_ = nullptr;
  UnitTemplate* tank_ = nullptr;
  UnitTemplate* tube_ = nullptr;
  int savedActive_ = 0;
  int savedRail_ = 0;
  int32_t savedRail2_ = 0;
};

// A flat cluster of the player, 32 x 32 cells.
std::vector<std::string> FlatCluster() { return std::vector<std::string>(32, std::string(32, '.')); }

TEST_F(EAISiteWorldTest, CellsClassifyByGroundOwnerDepositsAndWhatStandsOnThem) {
  // The terrain row in the middle, away from the cluster's edges.
  std::vector<std::string> rows(4, std::string(36, '.'));
  for (int i = 0; i < 4; ++i) rows.push_back("....^^^^~~~~,,,,LLLLiiiiaaaa.xot....");
  for (int i = 0; i < 4; ++i) rows.push_back(std::string(36, '.'));
  Load(rows);
  TheSiteSearch().player = kPlayer;
  const struct {
    int32_t x, z;
    uint8_t bits;
    const char* what;
  } cells[] = {
      {1, 5, 0x00, "dry flat land"},
      {5, 5, 0x80, "steep"},
      {9, 5, 0x09, "deep water is low"},
      {13, 5, 0x09, "shallow water"},
      {17, 5, 0x08, "low flat land"},
      {21, 5, 0x04, "iron"},
      {25, 5, 0x02, "aldinium"},
      {28, 5, 0x00, "flat land beside them"},
      {29, 5, 0x90, "a building: occupied with a blocker"},
      {30, 5, 0x80, "a buggy: occupied"},
      {31, 5, 0x00, "a railway tube does not count"},
      {-40, 5, 0x09, "no tile"},
  };
  for (const auto& c : cells) EXPECT_EQ(ClassifySiteCell(kCell0 + c.x, kCell0 + c.z), c.bits) << c.what;
  // On another player's ground flat land and shallow water are unusable; deep water is not.
  TheSiteSearch().player = 2;
  EXPECT_EQ(ClassifySiteCell(kCell0 + 1, kCell0 + 5), 0x80);
  EXPECT_EQ(ClassifySiteCell(kCell0 + 13, kCell0 + 5), 0x80);
  EXPECT_EQ(ClassifySiteCell(kCell0 + 9, kCell0 + 5), 0x09);
}

TEST_F(EAISiteWorldTest, SiteTestFollowsThePlacementCheckAndItsTubeRectangles) {
  std::vector<std::string> rows = FlatCluster();
  rows[8] = "................~~~~............";
  rows[9] = "................~~~~............";
  rows[10] = "................~~~~............";
  rows[11] = "................~~~~............";
  rows[20][20] = 'x';
  Load(rows);
  // Flat land, cell-aligned corner at world (32, 32): 2 x 3 cells.
  EXPECT_TRUE(plan_.TestSite(32, 32, 32, 48, kSiteRuleFlat, 0, 0, 2, false));
  // A corner inside a cell is aligned down to it.
  EXPECT_TRUE(plan_.TestSite(40, 47, 32, 48, kSiteRuleFlat, 0, 0, 2, false));
  // Water under a flat site, and a blocker within the margin.
  EXPECT_FALSE(plan_.TestSite(16 * 15, 16 * 8, 32, 32, kSiteRuleFlat, 0, 0, 2, false));
  EXPECT_FALSE(plan_.TestSite(16 * 18, 16 * 18, 16, 16, kSiteRuleFlat, 0, 0, 2, false));
  EXPECT_TRUE(plan_.TestSite(16 * 17, 16 * 17, 16, 16, kSiteRuleFlat, 0, 0, 2, false));

  // With the tube flag the answer is the route search's, from the site's first cell; without an
  // economy headquarters there is no route.
  EXPECT_FALSE(plan_.TestSite(32, 32, 32, 48, kSiteRuleFlat, 0, 0, 2, true));
  test::EntityWorld::Spawn("hq", kPlayer, 400, 400);
  EXPECT_FALSE(plan_.TestSite(32, 32, 32, 48, kSiteRuleFlat, 0, 0, 2, true));
  ASSERT_EQ(Routes().searches, 1);
  EXPECT_EQ(Routes().starts[0], std::make_pair(kCell0 + 2, kCell0 + 2));
  EXPECT_EQ(Routes().modes[0], PathWindowMode::kIdle);
}

std::vector<int32_t> Bounds(const TubeArea& a) { return {a.x0, a.x1, a.y0, a.y1}; }

TEST_F(EAISiteWorldTest, AShoreSiteHandsOnItsInnerRectangleAndItsEntranceStrip) {
  std::vector<std::string> rows = FlatCluster();
  for (int z = 8; z < 12; ++z) rows[static_cast<size_t>(z)] = std::string(32, '~');
  Load(rows);
  test::EntityWorld::Spawn("hq", kPlayer, 400, 400);
  // 3 x 2 cells of water at cells (10..12, 10..11) with land beyond on +z: facing 0.
  EXPECT_FALSE(plan_.TestSite(160, 160, 48, 32, kSiteRuleShore, 0, 0, 2, true));
  ASSERT_EQ(Routes().searches, 1);
  const int32_t x0 = kCell0 + 10, z0 = kCell0 + 10;
  EXPECT_EQ(Routes().starts[0], std::make_pair(x0, z0));
  // The rectangle x0..x0 + 3, z0..z0 + 2 less one cell on each side; the strip one cell deep
  // beyond its +z side.
  EXPECT_EQ(Bounds(Routes().areas[0].first), (std::vector<int32_t>{x0 + 1, x0 + 2, z0 + 1, z0 + 1}));
  EXPECT_EQ(Bounds(Routes().areas[0].second), (std::vector<int32_t>{x0, x0 + 3, z0 + 2, z0 + 3}));
  // A flat site hands on its whole rectangle and no strip.
  EXPECT_FALSE(plan_.TestSite(160, 320, 48, 32, kSiteRuleFlat, 0, 0, 2, true));
  ASSERT_EQ(Routes().searches, 2);
  EXPECT_EQ(Bounds(Routes().areas[1].first), (std::vector<int32_t>{x0, x0 + 3, z0 + 10, z0 + 12}));
  EXPECT_EQ(Bounds(Routes().areas[1].second), (std::vector<int32_t>{0, 0, 0, 0}));
}

TEST_F(EAISiteWorldTest, AShoreSiteFacingAlongXHasItsEntranceStripOnItsLandSide) {
  // A channel of water along z in cell columns 8..11 (one tile wide), land on both sides: a shore
  // footprint in its west half has land on -x (facing 2), one in its east half land on +x (6).
  std::vector<std::string> rows = FlatCluster();
  for (std::string& row : rows) row.replace(8, 4, "~~~~");
  Load(rows);
  test::EntityWorld::Spawn("hq", kPlayer, 400, 400);
  // A 48 x 32 building turned across x covers 2 x 3 cells.
  EXPECT_FALSE(plan_.TestSite(128, 160, 48, 32, kSiteRuleShore, 2, 0, 2, true));
  EXPECT_FALSE(plan_.TestSite(160, 160, 48, 32, kSiteRuleShore, 6, 0, 2, true));
  ASSERT_EQ(Routes().searches, 2);
  const int32_t z0 = kCell0 + 10;
  const int32_t west = kCell0 + 8, east = kCell0 + 10;
  // Inside: the 2 x 3 cells less their rim; the strip one cell deep on the land side.
  EXPECT_EQ(Bounds(Routes().areas[0].first), (std::vector<int32_t>{west + 1, west + 1, z0 + 1, z0 + 2}));
  EXPECT_EQ(Bounds(Routes().areas[0].second), (std::vector<int32_t>{west - 1, west, z0, z0 + 3}));
  EXPECT_EQ(Bounds(Routes().areas[1].second), (std::vector<int32_t>{east + 2, east + 3, z0, z0 + 3}));
}

TEST_F(EAISiteWorldTest, CachedSearchTakesTheFirstPassingCornerAndLogsToTheGeneralLog) {
  Load(FlatCluster());
  test::LogCapture log;
  int32_t x = 256, z = 256;
  uint8_t dir = 9;
  ASSERT_TRUE(plan_.FindNearestPlaceCached(x, z, 32, 48, kSiteRuleFlat, dir, false));
  // Radius 0: the origin cell's corner, facing 0.
  EXPECT_EQ(std::make_tuple(x, z, dir), std::make_tuple(256, 256, uint8_t{0}));
  EXPECT_EQ(TheSiteMap().originX, kCell0 + 16);
  // Only the first band was classified.
  EXPECT_EQ(TheSiteMap().classifiedBands, 1);
  EXPECT_EQ(TubePathWindow().mode, PathWindowMode::kIdle);
  EXPECT_NE(log.Read("log.log").find(" FindNearestPlace CACHED"), std::string::npos);
  EXPECT_EQ(log.Read("eai.log").find("FindNearestPlace CACHED"), std::string::npos);
}

TEST_F(EAISiteWorldTest, CachedSearchWithTubesGivesUpAfterFourSearchesStoppedAtTheirCap) {
  Load(FlatCluster());
  test::EntityWorld::Spawn("hq", kPlayer, 480, 480);
  test::LogCapture log;
  int32_t x = 256, z = 256;
  uint8_t dir = 9;
  Routes().endless = true;
  EXPECT_FALSE(plan_.FindNearestPlaceCached(x, z, 16, 16, kSiteRuleFlat, dir, true));
  EXPECT_EQ(Routes().searches, 4);
  EXPECT_NE(log.Read("eai.log").find("site search given up"), std::string::npos);
  // Every search of the cached search reuses one window; after it the window is idle again.
  for (PathWindowMode m : Routes().modes) EXPECT_NE(m, PathWindowMode::kIdle);
  EXPECT_EQ(TubePathWindow().mode, PathWindowMode::kIdle);

  // Searches that fail early do not count: every passing footprint is tried.
  Routes() = FakeRoutes{};
  x = 256;
  z = 256;
  EXPECT_FALSE(plan_.FindNearestPlaceCached(x, z, 16, 16, kSiteRuleFlat, dir, true));
  EXPECT_GT(Routes().searches, 4 * 8 * 32);
  // The origin first, eight times in each of the four directions.
  ASSERT_GE(Routes().starts.size(), 32u);
  for (size_t i = 0; i < 32; ++i) EXPECT_EQ(Routes().starts[i], std::make_pair(kCell0 + 16, kCell0 + 16));
  EXPECT_NE(Routes().starts[32], std::make_pair(kCell0 + 16, kCell0 + 16));
}

TEST_F(EAISiteWorldTest, PlannedSitesComeFirstThenTheSearchAroundThem) {
  std::vector<std::string> rows = FlatCluster();
  rows[5][5] = 'x';
  Load(rows);
  UnitTemplate* plant = FindUnitTemplate("plant", false);
  ASSERT_NE(plant, nullptr);
  int32_t x = 0, z = 0;
  uint8_t dir = 9;
  // No planned site of the type: nothing.
  EXPECT_FALSE(plan_.FindNearestPlace(x, z, 48, 32, kSiteRuleFlat, dir, plant));
  // The nearest passing planned site wins: (400, 400) is nearer the point than (200, 200), and
  // the one at (88, 88) next to the blocker fails.
  Plan(relay_, 88, 88, 0);
  Plan(plant, 200, 200, 2);
  Plan(plant, 88, 88, 0);
  Plan(plant, 400, 400, 0);
  x = 300;
  z = 300;
  ASSERT_TRUE(plan_.FindNearestPlace(x, z, 48, 32, kSiteRuleFlat, dir, plant));
  EXPECT_EQ(std::make_tuple(x, z, dir), std::make_tuple(400 - 24, 400 - 16, uint8_t{0}));
  x = 90;
  z = 90;
  ASSERT_TRUE(plan_.FindNearestPlace(x, z, 48, 32, kSiteRuleFlat, dir, plant));
  // Turned a quarter: 32 wide, 48 deep around its centre.
  EXPECT_EQ(std::make_tuple(x, z, dir), std::make_tuple(200 - 16, 200 - 24, uint8_t{2}));

  // When no planned site passes (the relay post's is on the blocker), the cached search runs
  // around it: the blocker's cell is the origin, and margin 2 keeps the first corner three cells
  // off, on the first octant (-j, -r).
  x = 0;
  z = 0;
  ASSERT_TRUE(plan_.FindNearestPlace(x, z, 16, 16, kSiteRuleFlat, dir, relay_));
  EXPECT_EQ(std::make_tuple(x, z, dir), std::make_tuple(80, 80 - 48, uint8_t{0}));
}

TEST_F(EAISiteWorldTest, RelayChainWithRailLength200) {
  Load(FlatCluster());
  // Limit 3 R^2 / 4 = 30000: 173 units need no post, 174 do.
  EXPECT_TRUE(plan_.ChooseSite(16, 256, 16 + 173, 256));
  EXPECT_TRUE(Placed().empty());
  EXPECT_TRUE(plan_.ChooseSite(16, 256, 166, 256));
  EXPECT_TRUE(Placed().empty());

  // 300 units: one post 150 units along the line.
  Grid& g = *RunningWorldGrid();
  EXPECT_TRUE(plan_.ChooseSite(16, 256, 316, 256));
  ASSERT_EQ(Placed().size(), 1u);
  EXPECT_EQ(Placed()[0], (PlacedPost{Snap(166), 256, static_cast<int32_t>(g.get_corner_height(Snap(166), 256)), 1}));

  // 460 units: posts at 150 and 300, created from the far end back.
  Placed().clear();
  EXPECT_TRUE(plan_.ChooseSite(16, 100, 476, 100));
  ASSERT_EQ(Placed().size(), 2u);
  EXPECT_EQ(Placed()[0].x, Snap(316));
  EXPECT_EQ(Placed()[1].x, Snap(166));
  EXPECT_EQ(TheSiteSearch().relayAttempts, 0);
}

TEST_F(EAISiteWorldTest, RelayPostAvoidsABlockedIdealPointAndPlannedSites) {
  std::vector<std::string> rows = FlatCluster();
  // The ideal post at (166, 256) stands on a blocker.
  rows[16][10] = 'x';
  Load(rows);
  EXPECT_TRUE(plan_.ChooseSite(16, 256, 316, 256));
  ASSERT_EQ(Placed().size(), 1u);
  // The rings around (166, 256): everything within a cell of the blocker fails (margin 1); the
  // first point two cells off is (166, 256 - 17), the third point of ring 17.
  EXPECT_EQ(std::make_pair(Placed()[0].x, Placed()[0].z), std::make_pair(Snap(166), Snap(239)));

  // A planned building's footprint with 16 units around it refuses posts while the AI is on.
  Placed().clear();
  EXPECT_TRUE(plan_.TestEnergyNetSite(300, 300));
  Plan(FindUnitTemplate("plant", false), 300 + 24 + 16, 300, 0);
  EXPECT_TRUE(plan_.TestEnergyNetSite(300, 300));  // the AI is off
  EAI_IsActive = 1;
  EXPECT_FALSE(plan_.TestEnergyNetSite(300, 300));
  EXPECT_TRUE(plan_.TestEnergyNetSite(300 - 8, 300));
}

TEST_F(EAISiteWorldTest, RelayChainAcrossWaterFailsWithoutPosts) {
  std::vector<std::string> rows(32, std::string(32, '~'));
  for (int z = 0; z < 32; ++z) rows[static_cast<size_t>(z)].replace(0, 4, "....");
  Load(rows);
  EXPECT_FALSE(plan_.ChooseSite(16, 256, 1016, 256));
  EXPECT_TRUE(Placed().empty());
  EXPECT_EQ(TheSiteSearch().relayAttempts, 0);
}

}  // namespace
}  // namespace kvz
