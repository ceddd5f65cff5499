// The program's network services: the statistics the statistics screen shows come from the
// game server's records, and the session operations reach the game server and its driver.
#include <gtest/gtest.h>

#include "base/packed_file_system.h"
#include "datakit/map_desc_writer.h"
#include "net/fake_driver.h"
#include "net/game_net_services.h"
#include "net/game_server.h"
#include "net/multiplayer_setup.h"
#include "support/temp_dir.h"

namespace kvz::test {
namespace {

class GameNetServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGameServer();
    GetGameServer().SetDriver(&driver_);
  }
  void TearDown() override { ResetGameServer(); }
  FakeDriver driver_;
  GameNetServices net_;
};

TEST_F(GameNetServicesTest, APlayersStatisticsAreTheGameServersRecordInTheScreensOrder) {
  GameServer& server = GetGameServer();
  // The record's values: iron, aldinium, steel, high-grade steel, energy, water.
  const float values[6] = {1.9f, 4.0f, 2.0f, 3.0f, 5.0f, 6.0f};
  server.SetPlayerStatistics(1, values);
  const uint32_t* shown = net_.GetPlayerStatistics(1);
  ASSERT_NE(shown, nullptr);
  const uint32_t resources[6] = {1, 2, 3, 4, 5, 6};  // iron, steel, high-grade steel, aldinium, energy, water
  for (int i = 0; i < 6; ++i) EXPECT_EQ(shown[i], resources[i]) << i;
  for (int i = 6; i < kPlayerStatisticsValues; ++i) EXPECT_EQ(shown[i], 0u) << i;
  // Single player keeps the records of players 0 and 1 only.
  EXPECT_EQ(net_.GetPlayerStatistics(2), nullptr);
}

TEST_F(GameNetServicesTest, TheMenusSessionOperationsReachTheGameServerAndItsDriver) {
  EXPECT_TRUE(net_.BeginSession(0, 1, 0));
  ASSERT_EQ(driver_.created.size(), 1u);
  EXPECT_TRUE(driver_.created[0].second);  // a server endpoint
  EXPECT_EQ(NetworkGameFlag(), 1);
  net_.DriverSetMaxPlayers(3);
  net_.SendChat("hi", 1);
  ASSERT_EQ(driver_.sent.size(), 1u);
  EXPECT_EQ(driver_.sent[0].bytes[0], KVMSG_Chat);
  EXPECT_EQ(driver_.sent[0].destination, 1);
  net_.Disconnect();
  EXPECT_EQ(driver_.leaves, 1);
  EXPECT_EQ(NetworkGameFlag(), 0);
  driver_.canCreate = false;
  EXPECT_FALSE(net_.BeginSession(0, 0, 0));
}

// The menus' map descriptions and player name are the files', and the game's start copies the
// connected players' logos through the multiplayer setup.
TEST_F(GameNetServicesTest, TheMenusFilesAndTheLogoCopiesAreThePlayersFiles) {
  FileSystem().UnmountAll();
  TempDir dir;
  ScopedChdir cd(dir.path());
  datakit::MapDescFile file;
  file.name = u"Two Isles";
  file.mapSet = u"isles2";
  file.islands = {u"West", u"East"};
  dir.Write("data/map_desc/two.def", datakit::MapDescFileBytes(file));
  MapDescription found;
  ASSERT_TRUE(net_.FindMapDescription("two isles", found));
  EXPECT_EQ(found.islandNames, (std::vector<std::string>{"West", "East"}));
  EXPECT_TRUE(net_.ReadMapDescription("data\\map_desc\\two.def", found));
  EXPECT_EQ(net_.MapDescriptionNames(), std::vector<std::string>{"Two Isles"});

  EXPECT_EQ(net_.LoadPlayerName(), "");
  dir.Write("save/config/.keep", "");
  net_.SavePlayerName("Ann");
  EXPECT_EQ(net_.LoadPlayerName(), "Ann");

  dir.Write("data/logos/player2.tga", "logo of player 2");
  ProgramMultiplayer().LoadPlayerLogo("Ann", 2, true);
  EXPECT_EQ(dir.Read("data/temp/player2.tga"), "logo of player 2");
}

}  // namespace
}  // namespace kvz::test
