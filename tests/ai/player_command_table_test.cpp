// The player command table: what each player's last unit command did, kept for the computer
// players and never for a remote human.
#include <gtest/gtest.h>

#include "ai/player_command_table.h"
#include "game/game_state.h"

namespace kvz {
namespace {

// Writes go through PlayerCommands() and are read back mostly through table_, so the tests also
// show that both reach the same table. Game state and command table are reset before and after
// each test, so no command carries over.
class PlayerCommandTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGameState();
    // Control() writes through Player(), so the player table has to be allocated before a test
    // sets a control.
    GetGameState().AllocatePlayerTable();
    ResetPlayerCommandTable();
  }
  void TearDown() override {
    ResetPlayerCommandTable();
    ResetGameState();
  }
  static void Control(int player, PlayerControl control) { GetGameState().Player(player)->control = control; }
  PlayerCommandTable& table_ = GetPlayerCommandTable();
};

TEST_F(PlayerCommandTableTest, StartsEmptyAndKeepsEachPlayersCommandAndTarget) {
  for (int p = 0; p < kPlayerCount; ++p) EXPECT_EQ(table_.GetCommand(p), 0) << p;
  Control(3, kPlayerComputer);
  // An empty slot stores commands just as a computer player does.
  Control(12, kPlayerEmpty);
  PlayerCommands().SetCommand(3, kCommandRunMove);
  PlayerCommands().SetCommandWithTarget(12, kCommandStartAttack, 41);
  // The stored numbers are checked as literals: a run move is 5, a started attack 1.
  EXPECT_EQ(table_.GetCommand(3), 5);
  EXPECT_EQ(table_.GetCommand(12), 1);
  EXPECT_EQ(table_.GetTarget(12), 41);
  EXPECT_EQ(table_.GetCommand(4), 0);
}

TEST_F(PlayerCommandTableTest, AWriteForARemoteHumanIsNotStoredButAClearAlwaysClears) {
  // The attack on 7 is stored while player 2 is a computer; once he is human, both later writes
  // must leave command 1 and target 7 standing.
  Control(2, kPlayerComputer);
  PlayerCommands().SetCommandWithTarget(2, kCommandStartAttack, 7);
  Control(2, kPlayerHuman);
  PlayerCommands().SetCommand(2, kCommandMoveRefused);
  PlayerCommands().SetCommandWithTarget(2, kCommandRunMove, 9);
  EXPECT_EQ(table_.GetCommand(2), 1);
  EXPECT_EQ(table_.GetTarget(2), 7);
  // The player is still human here, yet command and target both return to 0.
  PlayerCommands().ClearCommand(2);
  EXPECT_EQ(table_.GetCommand(2), 0);
  EXPECT_EQ(table_.GetTarget(2), 0);
}

TEST_F(PlayerCommandTableTest, PlayersOutsideTheTableAreIgnored) {
  // Player 12 is valid above, so -1 and 13 lie just outside either end.
  for (int player : {-1, 13, 1000}) {
    PlayerCommands().SetCommand(player, kCommandRunMove);
    PlayerCommands().SetCommandWithTarget(player, kCommandRunMove, 1);
    PlayerCommands().ClearCommand(player);
    EXPECT_EQ(PlayerCommands().GetCommand(player), 0);
  }
}

}  // namespace
}  // namespace kvz
