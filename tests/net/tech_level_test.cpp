// The tech-level lists of a network start: the session's level chooses data\game\UpgLevel1.txt
// or data\game\UpgLevel2.txt for a player's items net, the basic level none.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "economy/items_net.h"
#include "economy/player_economy.h"
#include "game/game_state.h"
#include "net/game_server.h"
#include "net/net_services.h"
#include "support/temp_dir.h"

namespace kvz::test {
namespace {

// The fixture lends one player an economy of its own for the length of a test and runs in a
// temporary folder holding both level lists, so the lists are found through the working directory.
class TechLevelListTest : public ::testing::Test {
 protected:
  TechLevelListTest() : cd_(dir_.path()) {
    std::filesystem::create_directories(dir_.Path("data/game"));
    dir_.Write("data/game/UpgLevel1.txt", "# level one\ntank_tech\n!laser\n");
    dir_.Write("data/game/UpgLevel2.txt", "tank_tech\nlaser\n// more\nheavy_tech\n");
    GameStateStruct& game = GetGameState();
    // The game state outlives a single test, so a player table that already exists is kept.
    if (game.Player(0) == nullptr) game.AllocatePlayerTable();
    economy_.itemsNet = std::make_unique<items_net>();
    saved_ = game.Player(kPlayer)->economy;
    game.Player(kPlayer)->economy = &economy_;
  }
  ~TechLevelListTest() override {
    // This body runs before the members are destroyed, so the player never keeps a pointer to the
    // dead economy_.
    GetGameState().Player(kPlayer)->economy = saved_;
    SessionSettings() = NetSessionSettings{};
  }
  // Pairs of (disable, name) in list order: the line "!laser" is expected as {1, "laser"}, and
  // lines starting with # give no entry.
  std::vector<std::pair<int, std::string>> Entries() const {
    std::vector<std::pair<int, std::string>> entries;
    for (const ItemListEntry& e : economy_.itemsNet->listEntries) entries.emplace_back(e.disable, e.name);
    return entries;
  }

  static constexpr int kPlayer = 3;
  // dir_ must stay declared before cd_, whose initialiser reads its path.
  TempDir dir_;
  ScopedChdir cd_;
  PlayerEconomy economy_;
  PlayerEconomy* saved_ = nullptr;
};

TEST_F(TechLevelListTest, TheSessionsLevelChoosesTheListOfThePlayersItemsNet) {
  const struct {
    int32_t level;
    std::vector<std::pair<int, std::string>> entries;
  } cases[] = {
      {0, {}},
      {1, {{0, "tank_tech"}, {1, "laser"}}},
      {2, {{0, "tank_tech"}, {0, "laser"}, {0, "heavy_tech"}}},
      {3, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    // Emptied for each case, so that entries of level 2 cannot show up in the check of level 3.
    economy_.itemsNet->listEntries.clear();
    SessionSettings().techLevel = c.level;
    GetGameServer().ApplyTechLevelList(kPlayer);
    EXPECT_EQ(Entries(), c.entries);
  }
}

TEST_F(TechLevelListTest, APlayerWithoutAnItemsNetOrRecordGetsNone) {
  SessionSettings().techLevel = 2;
  // Level 2 has a list, so it is the missing items net that leaves nothing to fill; -1 and
  // kPlayerCount lie just outside the player range.
  economy_.itemsNet.reset();
  GetGameServer().ApplyTechLevelList(kPlayer);
  GetGameServer().ApplyTechLevelList(-1);
  GetGameServer().ApplyTechLevelList(kPlayerCount);
  EXPECT_EQ(economy_.itemsNet, nullptr);
}

}  // namespace
}  // namespace kvz::test
