// The tubes net with buildings: a segment drawn across a building ends on its ring, water is
// shared among the connected working buildings, eaipaths of a player with tube-joined buildings
// keeps its size over loads and saves, a computer player's building is joined along the plan
// and by the pathfinder within its step cap, and tube pieces made through the game server are
// refreshed rather than made twice and go with their junction.
#include <gtest/gtest.h>

#include <strings.h>

#include <filesystem>
#include <string>

#include "buildings/building_world.h"
#include "buildings/b_tube_center.h"
#include "economy/tubes_net.h"
#include "entities/entity_panels.h"
#include "net/game_server_tubes.h"

namespace kvz::test {
namespace {

class TubesNetTest : public BuildingTest {
 protected:
  void SetUp() override {
    BuildingTest::SetUp();
    site_->flags |= kTemplateTubesNet;
    well_ = EntityWorld::Template("well", "BPumpingStation", kCategoryBuilding);
    Footprint(well_, 32, 32, 32, 32, 20);
    well_->flags |= kTemplateTubesNet;
  }
  // A finished, switched-on building joined to the headquarters.
  BuildingBase* Working(const char* name, int x, int z) {
    BuildingBase* b = Spawn(name, 0, x, z);
    b->GetBuildingWork()->buildingState = kBuildingFinished;
    b->state->workState = 1;
    b->state->tubesLink = 1;
    return b;
  }
  UnitTemplate* well_ = nullptr;
};

TEST_F(TubesNetTest, ASegmentThroughABuildingEndsOnItsRingJoinedToItsCentre) {
  FlatTerrain();
  BuildingBase* plant = Spawn("plant", 0, 200, 200);
  TubesNet net(0);
  net.AddBuilding(plant);
  const TubeBuildingRect* rect = net.FindRect(plant);
  ASSERT_NE(rect, nullptr);
  const int32_t cx = TubesNet::CellOf(200);
  const int32_t cy = TubesNet::CellOf(200);
  ASSERT_TRUE(rect->Inside(cx, cy));
  net.RouteSegment(rect->x0 - 6, cy, rect->x1 + 6, cy, nullptr, nullptr);
  int runs = 0;
  for (const TubePath* p = net.built->paths; p != nullptr; p = p->next) {
    for (const TubePoint& pt : p->points) EXPECT_FALSE(rect->Inside(pt.x, pt.y)) << pt.x << "," << pt.y;
    if (p->points.empty()) continue;
    ++runs;
    EXPECT_EQ(p->points.size(), 7u);
  }
  EXPECT_EQ(runs, 2);
  // Each ring cell's node has a building link to a node on the centre cell.
  for (int32_t ringX : {rect->x0, rect->x1}) {
    const TubeNode* ring = net.built->FindNode(ringX, cy);
    ASSERT_NE(ring, nullptr) << ringX;
    bool linked = false;
    for (const TubePath* p = net.built->paths; p != nullptr; p = p->next) {
      linked = linked || (p->points.empty() && p->from == ring && p->to->x == cx && p->to->y == cy);
    }
    EXPECT_TRUE(linked) << ringX;
  }
}

TEST_F(TubesNetTest, WaterIsSharedAmongTheConnectedWorkingBuildings) {
  FlatTerrain();
  site_->resourceConsumption[1] = 10.0f;  // water per second
  well_->resourceConsumption[1] = 0.0f;
  const struct {
    const char* name;
    float stock, capacity, output;
    float received;  // by each plant
    float stockAfter;
  } cases[] = {
      {"producers covering half the needs: half to everyone", 0.0f, 1000.0f, 10.0f, 5.0f, 0.0f},
      {"surplus clipped to the capacity", 0.0f, 20.0f, 50.0f, 10.0f, 20.0f},
      {"the stock covers the needs", 100.0f, 1000.0f, 0.0f, 10.0f, 80.0f},
      {"nothing available: nothing received", 0.0f, 1000.0f, 0.0f, 0.0f, 0.0f},
  };
  BuildingBase* a = Working("plant", 100, 100);
  BuildingBase* b = Working("plant", 200, 100);
  BuildingBase* well = Working("well", 300, 100);
  BuildingBase* off = Working("plant", 400, 100);
  off->state->workState = 0;
  BuildingBase* apart = Working("plant", 100, 300);
  apart->state->tubesLink = 0;
  PlayerRecord& player = *GetGameState().Player(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    player.stocks[kResourceWater] = c.stock;
    player.capacities[kResourceWater] = c.capacity;
    well->state->tickOutput[0] = c.output;
    off->state->waterReceived = 7.0f;
    apart->state->waterReceived = 7.0f;
    TubesNet net(0);
    net.DistributeWater(1.0f, player);
    EXPECT_FLOAT_EQ(a->state->waterReceived, c.received);
    EXPECT_FLOAT_EQ(b->state->waterReceived, c.received);
    EXPECT_FLOAT_EQ(off->state->waterReceived, 0.0f);   // connected, switched off: reset only
    EXPECT_FLOAT_EQ(apart->state->waterReceived, 7.0f); // not connected: untouched
    EXPECT_FLOAT_EQ(player.stocks[kResourceWater], c.stockAfter);
  }
}

TEST_F(TubesNetTest, PathsOfAPlayerWithTubeJoinedBuildingsKeepTheirSize) {
  FlatTerrain();
  std::filesystem::create_directories("save/work");
  Spawn("plant", 0, 200, 200);
  Spawn("plant", 0, 400, 200);
  TubesNet net(0);
  net.ScanForBuildings();
  net.RouteSegment(TubesNet::CellOf(200), TubesNet::CellOf(200) + 8, TubesNet::CellOf(400),
                   TubesNet::CellOf(200) + 8, nullptr, nullptr);
  net.RouteSegment(TubesNet::CellOf(200), TubesNet::CellOf(200), TubesNet::CellOf(200), TubesNet::CellOf(200) + 8,
                   nullptr, nullptr);
  ASSERT_TRUE(net.SavePaths(0));
  ASSERT_TRUE(net.SavePaths(1));
  const auto paths = std::filesystem::file_size("save/work/eaipaths0");
  const auto plan = std::filesystem::file_size("save/work/eaipthpl0");
  for (int round = 0; round < 3; ++round) {
    TubesNet loaded(0);
    loaded.LoadPaths(0);
    loaded.LoadPaths(1);
    ASSERT_NE(loaded.built, nullptr);
    ASSERT_TRUE(loaded.SavePaths(0));
    ASSERT_TRUE(loaded.SavePaths(1));
    EXPECT_EQ(std::filesystem::file_size("save/work/eaipaths0"), paths) << "round " << round;
    EXPECT_EQ(std::filesystem::file_size("save/work/eaipthpl0"), plan) << "round " << round;
  }
}

// A pathfinder that reports a fixed route after a number of steps, or never settles.
class ScriptedSearch final : public TubeRouteSearch {
 public:
  void Begin(const TubeRouteRequest& r) override {
    request = r;
    steps = 0;
  }
  int32_t Step() override {
    ++steps;
    if (stepsToFinish < 0) return 5;  // still searching
    return steps >= stepsToFinish ? kTubeSearchFound : 5;
  }
  std::vector<std::pair<int32_t, int32_t>> Route() const override { return route; }

  TubeRouteRequest request;
  int32_t steps = 0;
  int32_t stepsToFinish = 3;
  std::vector<std::pair<int32_t, int32_t>> route;
};

TEST_F(TubesNetTest, FindAIPathFollowsThePlanThenThePathfinderWithinItsStepCap) {
  FlatTerrain();
  Entity* hq = Spawn("hq", 1, 100, 100);
  BuildingBase* plant = Spawn("plant", 1, 400, 400);
  const int32_t hx = TubesNet::CellOf(100);
  const int32_t hy = TubesNet::CellOf(100);
  const int32_t px = TubesNet::CellOf(400);
  const int32_t py = TubesNet::CellOf(400);
  auto makeNet = [&](TubesNet& net) {
    // The plan: the headquarters' centre and a run east of it, ending at (hx + 6, hy).
    net.planned = new TubeGraph;
    TubeNode* home = net.planned->MakeNode(hx, hy);
    home->building = hq;
    home->connected = 1;
    TubeNode* end = net.planned->MakeNode(hx + 6, hy);
    end->connected = 1;
    std::vector<TubePoint> points;
    for (int i = 0; i <= 6; ++i) points.push_back({nullptr, hx + i, hy});
    net.planned->MakePath(home, end, points);
  };
  TubesNet net(1);
  makeNet(net);
  ScriptedSearch search;
  search.route = {{px, py}, {px, hy}, {hx + 6, hy}};
  net.routeSearch = &search;
  EXPECT_TRUE(net.FindAIPath(plant, GetGameState().Player(1)));
  // The plan's run was laid first, then the pathfinder's route from the plant's centre.
  EXPECT_EQ(search.steps, 3);
  EXPECT_EQ(search.request.fromX, 2 * px);
  EXPECT_EQ(search.request.fromY, 2 * py);
  EXPECT_EQ(search.request.toX, 2 * (hx + 6));
  EXPECT_EQ(search.request.toY, 2 * hy);
  EXPECT_EQ(search.request.goalCount, 2);  // no building holds the target: the 3 x 3 cells twice
  EXPECT_EQ(search.request.goal[0].x0, hx + 5);
  EXPECT_EQ(search.request.startCount, 1);
  ASSERT_NE(net.built, nullptr);
  EXPECT_TRUE(net.built->HasPathPoint(hx + 3, hy));
  EXPECT_TRUE(net.built->HasPathPoint(px, py + 0));
  EXPECT_TRUE(net.built->HasPathPoint(px, hy + 1));

  // A pathfinder that never settles is stopped after 2,000,000 steps.
  TubesNet stuck(1);
  makeNet(stuck);
  search.stepsToFinish = -1;
  stuck.routeSearch = &search;
  EXPECT_FALSE(stuck.FindAIPath(plant, GetGameState().Player(1)));
  EXPECT_EQ(search.steps, kTubePathfinderStepCap);
}

// The program's tube operations (the game server's), with the commands they carry recorded.
class WatchedTubeServer final : public TubePieceServer {
 public:
  WatchedTubeServer() {
    InstallGameServerTubes();
    real_ = &TubeServer();
    InstallTubeServer(this);
  }
  ~WatchedTubeServer() override { InstallTubeServer(nullptr); }
  Entity* CreateTubePiece(int player, int32_t x, int32_t y, int32_t h, uint16_t word, int32_t code) override {
    ++created;
    return real_->CreateTubePiece(player, x, y, h, word, code);
  }
  void DestroyPiece(Entity* piece) override {
    destroyed.push_back(piece);
    real_->DestroyPiece(piece);
  }
  void EntityCommand(Entity* piece, int32_t command, int32_t argument) override {
    commands.push_back({piece, command, argument});
    real_->EntityCommand(piece, command, argument);
  }
  void ChangeTubeParams(Entity* piece, int32_t command, int32_t argument, int player) override {
    changed.push_back({piece, command, argument});
    real_->ChangeTubeParams(piece, command, argument, player);
  }
  void SendTubeCenters(int player) override { real_->SendTubeCenters(player); }
  void SetLastCHParamFlag(int player) override { real_->SetLastCHParamFlag(player); }

  struct Command {
    Entity* piece;
    int32_t command;
    int32_t argument;
  };
  int created = 0;
  std::vector<Entity*> destroyed;
  std::vector<Command> commands;
  std::vector<Command> changed;

 private:
  TubePieceServer* real_ = nullptr;
};

// Living entities of a template (template names are kept in lower case).
int CountOf(int player, const char* templateName) {
  int count = 0;
  for (Entity* e = GetGameState().Player(player)->entityList; e != nullptr; e = e->nextOfOwner) {
    if (strcasecmp(e->TemplateName(), templateName) == 0 && !e->IsBeingDestroyed()) ++count;
  }
  return count;
}

TEST_F(TubesNetTest, PiecesAreMadeOnceThenRefreshedAndGoWithTheirJunction) {
  FlatTerrain();
  EntityWorld::Template("TubeCenter", "BTubeCenter", kCategoryBuilding);
  EntityWorld::Template("explo_pipe", "Explosion", kCategoryObject);
  WatchedTubeServer server;
  TubesNet net(0);
  const int32_t bx = TubesNet::CellOf(100);
  const int32_t by = TubesNet::CellOf(100);
  net.RouteSegment(bx, by, bx + 4, by, nullptr, nullptr);
  net.RouteSegment(bx, by, bx, by + 3, nullptr, nullptr);
  net.RouteSegment(bx + 4, by, bx + 4, by + 3, nullptr, nullptr);
  PlayerRecord* player = GetGameState().Player(0);
  player->stocks[kResourceSteel] = 500.0f;
  net.CreateRealTubes(player, 1);
  EXPECT_EQ(server.created, 11);
  EXPECT_EQ(CountOf(0, "TubeCenter"), 11);
  // Bound through the game server's creation: the junction at (bx, by) and a run cell.
  TubeNode* junction = net.built->FindNode(bx, by);
  ASSERT_NE(junction->tubePiece, nullptr);
  auto* piece = dynamic_cast<BTubeCenter*>(junction->tubePiece);
  ASSERT_NE(piece, nullptr);
  EXPECT_TRUE(piece->IsSelectable());
  EXPECT_EQ(piece->Connections() & 0xFF, 1u | 64u);
  EXPECT_EQ(piece->state->tubesValue, 1);
  // Again: no new piece; command 7 again for the seven run cells (the junctions are done).
  server.changed.clear();
  net.CreateRealTubes(player, 1);
  EXPECT_EQ(server.created, 11);
  EXPECT_EQ(server.changed.size(), 7u);
  for (const auto& c : server.changed) EXPECT_EQ(c.command, 7);
  // Removing the junction destroys its piece and the pieces of its two runs, each with an
  // "explo_pipe", and the far junctions hear their new masks through command 6.
  Entity* east = net.built->FindNode(bx + 4, by)->tubePiece;
  Entity* south = net.built->FindNode(bx, by + 3)->tubePiece;
  net.RemoveNode(junction);
  EXPECT_EQ(server.destroyed.size(), 3u + 2u + 1u);
  EXPECT_EQ(CountOf(kNeutralPlayer, "explo_pipe"), 6);
  bool eastTold = false;
  bool southTold = false;
  for (const auto& c : server.commands) {
    eastTold = eastTold || (c.piece == east && c.command == 6 && c.argument == 64);
    southTold = southTold || (c.piece == south && c.command == 6 && c.argument == 0);
  }
  EXPECT_TRUE(eastTold);
  EXPECT_TRUE(southTold);
  // The charge for destroyed pieces is never armed: the stocks stay.
  EXPECT_FLOAT_EQ(player->stocks[kResourceSteel], 500.0f);
}

}  // namespace
}  // namespace kvz::test
