// Tests of the game server's single-player entity operations: its names for the entity table,
// creation, values and commands, its answers to the entity framework, and the seam to the
// network side.
#include "net/game_server.h"

#include <gtest/gtest.h>

#include <vector>

#include "buildings/b_hq_economy_mode.h"
#include "economy/economy_services.h"
#include "entities/entity_world.h"
#include "entities/static_objects.h"
#include "support/log_capture.h"
#include "support/null_net_driver.h"
#include "support/null_services.h"
#include "units/classes/unit_klaywor.h"

namespace kvz {
namespace {

class GameServerTest : public ::testing::Test {
 protected:
  test::EntityWorld world_;
  GameServer& server_ = GetGameServer();
};

// The game server keeps the names of the entity table, and they reach the one table of the
// entity framework.
TEST_F(GameServerTest, TheEntityTableAnswersUnderTheServersNames) {
  EntityTable& table = GetEntityTable();
  GetGameState().Player(3)->nextEntitySerial = 7;
  EXPECT_EQ(server_.AllocateEntityID(3), 0x30000007u);
  EXPECT_EQ(table.AllocateEntityID(3), 0x30000008u);
  Technology a;
  Technology b;
  server_.RegisterEntity(0x30000007u, &a);
  table.RegisterEntity(0x30000008u, &b);
  EXPECT_EQ(table.FindEntity(0x30000007u), &a);
  EXPECT_EQ(server_.FindEntity(0x30000008u), &b);
  EXPECT_EQ(server_.RegisteredCount(), 2u);
  b.state->destructionTime = 1.0f;
  EXPECT_EQ(server_.FindEntity(0x30000008u), nullptr);
  EXPECT_EQ(server_.FindRegisteredEntity(0x30000008u), &b);
  server_.UnregisterEntity(0x30000008u);
  EXPECT_EQ(table.RegisteredCount(), 1u);
  server_.ClearEntityTable();
  EXPECT_EQ(table.FindEntity(0x30000007u), nullptr);
}

// What the entity framework asks of the game server about the session.
TEST_F(GameServerTest, TheEntityFrameworkAsksTheGameServerAboutTheSession) {
  EXPECT_FALSE(IsNetworkGameRunning());
  EXPECT_FALSE(IsNetworkClient());
  NetworkGameFlag() = 1;
  EXPECT_TRUE(IsNetworkGameRunning());
  EXPECT_FALSE(Server().IsNetworkServer());
  EXPECT_TRUE(IsNetworkClient());
  struct Host final : test::NullNetDriver {
    bool IsServer() const override { return true; }
    int GetOwnPlayer() const override { return 0; }
  } host;
  server_.SetDriver(&host);
  EXPECT_TRUE(Server().IsNetworkServer());
  EXPECT_FALSE(IsNetworkClient());
  server_.SetDriver(nullptr);
}

TEST_F(GameServerTest, CreateEntityPlacesAndFillsTheNewEntity) {
  test::LogCapture log;
  UnitTemplate* tank = test::EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
  tank->health = 300;
  tank->accTotal = 500;
  tank->apTurn = 30;
  tank->upgrades.Add(kParamHealth, 2, 420);
  EntityCreateInfo info;
  info.templateName = "Tank";
  info.owner = 2;
  info.x = 640;
  info.z = -320;
  info.height = 55;
  info.facing = 3;
  info.upgradeLevel = 2;
  info.scrap[0] = 1;
  info.scrap[3] = 4;
  Entity* entity = server_.CreateEntity(info);
  ASSERT_NE(entity, nullptr);
  EXPECT_EQ(entity->unitTemplate, tank);
  EXPECT_EQ(entity->Owner(), 2);
  EXPECT_EQ(EntityIdOwner(entity->Id()), 2);
  EXPECT_EQ(server_.FindEntity(entity->Id()), entity);
  EXPECT_EQ(GetGameState().Player(2)->entityList, entity);
  // A unit stands on the 3-unit lattice, toward zero.
  EXPECT_EQ(entity->state->position[0], 639);
  EXPECT_EQ(entity->state->position[1], 55);
  EXPECT_EQ(entity->state->position[2], -318);
  EXPECT_FLOAT_EQ(entity->state->floatPosition[2], -320.0f);
  EXPECT_EQ(entity->state->facing, 3);
  EXPECT_EQ(entity->state->upgradeLevel, 2);
  EXPECT_EQ(entity->state->maxHealth, 420);
  EXPECT_EQ(entity->state->health, 420);
  EXPECT_EQ(entity->state->energy, 500);
  EXPECT_EQ(entity->state->actionPoints, 30);
  EXPECT_EQ(entity->scrap.water, 1);
  EXPECT_EQ(entity->scrap.highSteel, 4);
  char line[96];
  std::snprintf(line, sizeof line, "\nCreate: Tank, ID: %x, Position(640, -320)\n", entity->Id());
  EXPECT_NE(log.Read("net.log").find(line), std::string::npos);
}

// The creations the entities ask of the game server's seam are records of CreateEntity: the
// facing cut to the eight directions, a scrap heap's amounts and a produced unit's upgrade level
// and carried structure on the entity made.
TEST_F(GameServerTest, TheEntitiesCreationsThroughTheSeamAreCreationRecords) {
  UnitTemplate* tank = test::EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
  tank->upgrades.Add(kParamHealth, 2, 420);
  test::EntityWorld::Template("klay", "UnitKlaywor", kCategoryUnit);
  GameServerServices& seam = Server();
  ASSERT_EQ(&seam, static_cast<GameServerServices*>(&server_));
  const struct {
    const char* what;
    Entity* made;
    int32_t height, facing, upgradeLevel;
  } cases[] = {
      {"placed", seam.CreatePlacedEntity("tank", 1, 300, 600, 55, 11), 55, 3, 0},
      {"produced", seam.CreateProducedUnit("tank", 1, 300, 600, 40, 6, 79, 2), 40, 6, 2},
      {"deployed", seam.CreateDeployedEntity("tank", 1, 300, 600, 5), 0, 5, 0},
      {"heap", seam.CreateScrapHeap("tank", 1, 300, 600, 2, ScrapResources{1, 2, 3, 4}), 0, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.made, nullptr);
    EXPECT_EQ(c.made->Owner(), 1);
    EXPECT_EQ(c.made->state->position[0], 300);
    EXPECT_EQ(c.made->state->position[1], c.height);  // the flat test world's surface is at 0
    EXPECT_EQ(c.made->state->facing, c.facing);
    EXPECT_EQ(c.made->state->upgradeLevel, c.upgradeLevel);
  }
  const Entity* heap = cases[3].made;
  EXPECT_EQ(heap->scrap.water, 1);
  EXPECT_EQ(heap->scrap.energy, 2);
  EXPECT_EQ(heap->scrap.steel, 3);
  EXPECT_EQ(heap->scrap.highSteel, 4);
  EXPECT_EQ(cases[1].made->state->maxHealth, 420);
  auto* klaywor = dynamic_cast<UnitKlaywor*>(seam.CreateProducedUnit("klay", 1, 0, 0, 0, 0, 25, 0));
  ASSERT_NE(klaywor, nullptr);
  EXPECT_EQ(klaywor->entity_inside, 25);
}

TEST_F(GameServerTest, CreateEntityRefusals) {
  test::EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
  EntityCreateInfo info;
  info.templateName = "nothing";
  EXPECT_EQ(server_.CreateEntity(info), nullptr);
  info.templateName = "tank";
  server_.paused = true;
  EXPECT_EQ(server_.CreateEntity(info), nullptr);
  // A call made while a received message is handled is carried out.
  server_.idle = false;
  EXPECT_NE(server_.CreateEntity(info), nullptr);
  // An upgrade level that does not exist is cut into 0..3.
  info.upgradeLevel = 40;
  Entity* upgraded = server_.CreateEntity(info);
  ASSERT_NE(upgraded, nullptr);
  EXPECT_EQ(upgraded->state->upgradeLevel, 3);
}

TEST_F(GameServerTest, CreateEntityLoadsIntoATransportAndAsksTheHqForDrones) {
  UnitTemplate* carrier = test::EntityWorld::Template("carrier", "UnitAlligator", kCategoryUnit);
  carrier->cargoSpace = 100;
  UnitTemplate* soldier = test::EntityWorld::Template("soldier", "UnitLightInfantry", kCategoryUnit);
  soldier->cargoVolume = 10;
  test::EntityWorld::Template("hq", "BHQEconomyMode", kCategoryBuilding);
  test::EntityWorld::Template("klay", "UnitKlaywor", kCategoryUnit);
  Entity* hq = test::EntityWorld::Spawn("hq", 0);
  Entity* ship = test::EntityWorld::Spawn("carrier", 0, 102, 102);
  ASSERT_NE(ship, nullptr);
  EntityCreateInfo info;
  info.templateName = "soldier";
  info.owner = 0;
  info.transport = ship->Id();
  info.creatorsWanted = 255;
  Entity* man = server_.CreateEntity(info);
  ASSERT_NE(man, nullptr);
  EXPECT_EQ(ship->state->cargo.size(), 1u);
  EXPECT_EQ(man->state->transpId, ship->Id());
  EXPECT_EQ(ship->state->freeCargoSpace, 90);
  EXPECT_EQ(man->state->position[0], 102);
  auto* ehq = dynamic_cast<BHQEconomyMode*>(hq);
  ASSERT_NE(ehq, nullptr);
  // A unit is no building: the headquarters queues no drones for it; a building gets them.
  EXPECT_TRUE(ehq->requests.empty());
  test::EntityWorld::Template("site", "BPowerPlant", kCategoryBuilding);
  info.templateName = "site";
  info.transport = kNoEntity;
  Entity* site = server_.CreateEntity(info);
  ASSERT_NE(site, nullptr);
  ASSERT_EQ(ehq->requests.size(), 1u);
  EXPECT_EQ(ehq->requests[0].building, site->Id());
  EXPECT_EQ(ehq->requests[0].wanted, 255);

  info.templateName = "klay";
  info.transport = kNoEntity;
  info.carriedTypeCode = 71;
  auto* klaywor = dynamic_cast<UnitKlaywor*>(server_.CreateEntity(info));
  ASSERT_NE(klaywor, nullptr);
  EXPECT_EQ(klaywor->entity_inside, 71);
}

TEST_F(GameServerTest, ValuesAndCommandsReachTheEntityInSinglePlayer) {
  test::EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
  Entity* tank = test::EntityWorld::Spawn("tank", 1);
  ASSERT_NE(tank, nullptr);
  server_.SetEntityValue(tank->Id(), 27, 25000);
  EXPECT_FLOAT_EQ(tank->state->experience, 25000.0f);
  EXPECT_EQ(tank->state->level, 2);
  EXPECT_EQ(server_.EntityCommand(tank->Id(), 77, 1), 77);
  EXPECT_EQ(server_.EntityCommand(0x1000FFFFu, 77, 1), 0);
  tank->Destroy(3.0f);
  EXPECT_EQ(server_.EntityCommand(tank->Id(), 77, 1), 0);
}

// A driver that keeps what is sent: {bytes, destination}.
class FakeDriver : public test::NullNetDriver {
 public:
  bool IsServer() const override { return server; }
  int GetOwnPlayer() const override { return 0; }
  int Send(const uint8_t* message, int length, int destination) override {
    sent.push_back({std::vector<uint8_t>(message, message + length), destination});
    return length;
  }
  bool server = false;
  std::vector<std::pair<std::vector<uint8_t>, int>> sent;
};

TEST_F(GameServerTest, NetworkGamesSendTheirSharedChanges) {
  test::EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
  FakeDriver driver;
  server_.SetDriver(&driver);
  EXPECT_EQ(server_.GetMode(), GameServer::Mode::kSinglePlayer);
  NetworkGameFlag() = 1;
  EXPECT_EQ(server_.GetMode(), GameServer::Mode::kClient);
  driver.server = true;
  EXPECT_EQ(server_.GetMode(), GameServer::Mode::kServer);

  // Before its mission runs, a network game creates entities as a single-player game does.
  EntityCreateInfo info;
  info.templateName = "tank";
  EXPECT_NE(server_.CreateEntity(info), nullptr);
  EXPECT_TRUE(driver.sent.empty());
  // A client asks the server and gets nothing yet.
  server_.missionRunning = true;
  driver.server = false;
  EXPECT_EQ(server_.CreateEntity(info), nullptr);
  ASSERT_EQ(driver.sent.size(), 1u);
  EXPECT_EQ(driver.sent[0].first.size(), 44u);
  EXPECT_EQ(driver.sent[0].first[0], 6);
  EXPECT_EQ(driver.sent[0].second, 200);
  // Values and commands go to every other computer and change nothing here.
  server_.SetEntityValue(1, 27, 1);
  EXPECT_EQ(server_.EntityCommand(1, 0, 1), 20);
  ASSERT_EQ(driver.sent.size(), 3u);
  EXPECT_EQ(driver.sent[1].first[12], 1);
  EXPECT_EQ(driver.sent[2].first[12], 2);
  EXPECT_EQ(driver.sent[2].second, 1000);
  // The game server keeps no flag of its own: its reset ends the network game for the whole
  // program.
  ResetGameServer();
  EXPECT_EQ(NetworkGameFlag(), 0);
  EXPECT_EQ(server_.GetMode(), GameServer::Mode::kSinglePlayer);
}

// An economy that keeps the tube paths it is given: player, then the four cells.
class PathEconomy final : public test::NullEconomy {
 public:
  void CreateTubePath(int player, const int32_t* c) override { paths.push_back({player, c[0], c[1], c[2], c[3]}); }
  std::vector<std::vector<int32_t>> paths;
};

TEST_F(GameServerTest, ADrawnTubeSegmentInSinglePlayerIsLaidForAnotherPlayerOnly) {
  PathEconomy economy;
  InstallEconomy(&economy);
  GetGameState().localPlayer = 0;
  const uint8_t segment[16] = {10, 0, 0, 0, 20, 0, 0, 0, 14, 0, 0, 0, 24, 0, 0, 0};
  // The local player's own segment is laid where it was drawn, not a second time.
  server_.SendTubePathData(0, segment, 16);
  EXPECT_TRUE(economy.paths.empty());
  server_.SendTubePathData(1, segment, 15);
  EXPECT_TRUE(economy.paths.empty());
  server_.SendTubePathData(1, segment, 16);
  EXPECT_EQ(economy.paths, (std::vector<std::vector<int32_t>>{{1, 10, 20, 14, 24}}));
  InstallEconomy(nullptr);
}

// The own headquarters lost in a single-player game loses the mission (once the game is over,
// no more); another player's is no result of this computer's.
TEST_F(GameServerTest, LosingTheEconomyHqDefeatsItsOwnerInSinglePlayer) {
  test::NullUi ui;
  test::NullMissions missions;
  InstallUi(&ui);
  InstallMissions(&missions);
  GameStateStruct& game = GetGameState();
  game.appMode = AppMode::Mission;
  Technology mine;
  mine.state->entityId = MakeEntityID(4, 9);
  server_.OnKeyEntityLost(&mine);
  EXPECT_EQ(game.appMode, AppMode::Mission);
  EXPECT_FALSE(game.Player(4)->lost);
  mine.state->entityId = MakeEntityID(0, 9);
  server_.OnKeyEntityLost(&mine);
  EXPECT_EQ(game.appMode, AppMode::MissionLost);
  game.appMode = AppMode::Mission;
  server_.gameOver = true;
  mine.state->entityId = MakeEntityID(0, 10);
  server_.OnKeyEntityLost(&mine);
  EXPECT_EQ(game.appMode, AppMode::Mission);
  InstallUi(nullptr);
  InstallMissions(nullptr);
}

}  // namespace
}  // namespace kvz
