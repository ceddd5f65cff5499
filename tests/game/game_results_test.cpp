// Game results and combat statistics: who has won or lost in single player and network games,
// the network statistics dump, and hits between enemies.
#include "game/game_results.h"

#include <gtest/gtest.h>

#include "game/game_tick.h"
#include "game/rules_fixture.h"
#include "net/game_server.h"

namespace kvz::test {
namespace {

// Fills each result text with its own key, so that a check on resultText shows which outcome was
// chosen. The network flag is global, which is why the destructor clears it: a single player test
// that runs next would otherwise follow the network rules.
class GameResultsTest : public RulesTest {
 protected:
  GameResultsTest() {
    for (const char* key : {"st_won", "st_allwon", "st_lost", "st_alllost", "st_lostcont"}) {
      Texts().Set(key, std::string("text of ") + key);
    }
    GetGameState().localPlayer = 0;
  }
  ~GameResultsTest() override { NetworkGameFlag() = 0; }

  // A network game of players 0-3, 0 and 1 in the local alliance.
  static void NetworkTwoAgainstTwo() {
    // Every player is entered twice, in the game state and in the server's slots, with the same
    // alliance in both. The results draw on these two records, so a test that changes who is left
    // has to keep them in step.
    NetworkGameFlag() = 1;
    for (int p = 0; p < 4; ++p) {
      Player(p, p == 0 ? kPlayerHuman : kPlayerComputer, p < 2 ? 0 : 1);
      GetGameServer().netPlayerSlots[p].present = 1;
      GetGameServer().netPlayerSlots[p].alliance = static_cast<uint8_t>(p < 2 ? 0 : 1);
    }
    GetGameState().appMode = AppMode::Mission;
  }
};

// Players 2 and 3 are the enemies. The first defeat marks the player as lost and sends a chat
// message but leaves the result text empty, because player 3 still plays. The second leaves no
// enemy, so the text for an allied win appears along with the statistics screen.
TEST_F(GameResultsTest, InANetworkGameTheSecondEnemyDefeatWinsTheGame) {
  NetworkTwoAgainstTwo();
  OnPlayerDefeated(2);
  EXPECT_EQ(GetGameState().resultText, "");
  EXPECT_TRUE(GetGameState().Player(2)->lost);
  EXPECT_TRUE(Called("chat recipients"));
  EXPECT_FALSE(Called("statistics screen"));
  OnPlayerDefeated(3);
  EXPECT_EQ(GetGameState().resultText, "text of st_allwon");
  EXPECT_TRUE(Called("statistics screen"));
}

TEST_F(GameResultsTest, TheResultTextByWhoFellAndWhoIsLeft) {
  // `defeated` is the number of the fallen player, or -1 for the local one. A result of 0 goes
  // with a text; 2 goes with an empty text, when the local player fell but an ally and an enemy
  // are both left and the game is undecided.
  const struct {
    bool network;
    int defeated;
    bool allyLeft;
    bool enemyLeft;
    const char* text;
    int result;
  } cases[] = {
      {true, -1, true, false, "text of st_lostcont", 0}, {true, -1, false, true, "text of st_alllost", 0},
      {true, -1, true, true, "", 2},                     {false, -1, false, true, "text of st_lost", 0},
      {false, 2, false, false, "text of st_won", 0},     {true, 2, true, false, "text of st_allwon", 0},
  };
  for (const auto& c : cases) {
    // Every case rebuilds the server, the game state and the player table, in that order before
    // players are entered, so that nobody marked as lost in one case stays so in the next.
    ResetGameServer();
    ResetGameState();
    GetGameState().AllocatePlayerTable();
    NetworkTwoAgainstTwo();
    // Comes after the setup call, which turns the flag on for all cases.
    NetworkGameFlag() = c.network ? 1 : 0;
    // The ally's presence is set in both records: the lost mark in the server's slot and the
    // control in the game state, where an empty control means that nobody plays.
    GetGameServer().netPlayerSlots[1].lost = c.allyLeft ? 0 : 1;
    GetGameState().Player(1)->control = c.allyLeft ? kPlayerComputer : kPlayerEmpty;
    for (int p : {2, 3}) {
      // The fallen player keeps its slot and control as if still playing. ShowGameResult has to
      // leave it out by its number: with player 2 defeated and player 3 gone, the expected text is
      // the win. For -1 nothing is skipped and both enemies are set.
      if (p == c.defeated) continue;
      GetGameServer().netPlayerSlots[p].lost = c.enemyLeft ? 0 : 1;
      GetGameState().Player(p)->control = c.enemyLeft ? kPlayerComputer : kPlayerEmpty;
    }
    EXPECT_EQ(ShowGameResult(c.defeated), c.result) << c.network << " " << c.defeated;
    EXPECT_EQ(GetGameState().resultText, c.text) << c.network << " " << c.defeated;
  }
}

TEST_F(GameResultsTest, TheLocalDefeatEndsASinglePlayerMissionWithoutStatistics) {
  Player(0, kPlayerHuman, 0);
  Player(1, kPlayerComputer, 1);
  GetGameState().appMode = AppMode::Mission;
  OnLocalPlayerDefeated();
  EXPECT_EQ(GetGameState().appMode, AppMode::MissionLost);
  // The statistics dump goes to net.log in network games, so its heading must not appear there
  // after a single player defeat.
  EXPECT_EQ(log_.Read("net.log").find("S T A T I S T I C"), std::string::npos);
  // Another player's defeat does nothing in single player.
  OnPlayerDefeated(1);
  EXPECT_FALSE(GetGameState().Player(1)->lost);
}

TEST_F(GameResultsTest, TheNetworkStatisticsDumpLabelsEveryValue) {
  NetworkTwoAgainstTwo();
  // Clearing `present` keeps the enemies out of the dump, which then covers players 0 and 1. It
  // also makes them count as gone for the result checked at the end.
  for (int p = 2; p < 4; ++p) GetGameServer().netPlayerSlots[p].present = 0;
  // The order is iron, aldinium, steel, high steel, energy, water, whereas the dump sorts by
  // label. The 10.9 must come out as 10, which shows that values are cut to whole numbers and not
  // rounded.
  const float values[6] = {10.9f, 11.0f, 12.0f, 13.0f, 14.0f, 15.0f};  // iron .. water
  GetGameServer().SetPlayerStatistics(1, values);
  // The unit type chosen here selects the line of the dump that counts the creation, so kind 2 of
  // player 1 shows 1 and the other kinds 0.
  EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit)->unitType = 2;
  EntityWorld::Spawn("tank", 1);  // its creation is counted
  OnLocalPlayerDefeated();
  std::string expected = "\n---------------------------------------  S T A T I S T I C ------------------------------------------";
  for (int p = 0; p < 2; ++p) {
    const bool one = p == 1;
    expected += "\n\n * Player ID == " + std::to_string(p) + " ";
    expected += std::string("\nAldinium............ ") + (one ? "11" : "0");
    expected += std::string("\nEnergy.............. ") + (one ? "14" : "0");
    expected += std::string("\nHighSteel........... ") + (one ? "13" : "0");
    expected += std::string("\nIron................ ") + (one ? "10" : "0");
    expected += std::string("\nSteel............... ") + (one ? "12" : "0");
    expected += std::string("\nWater............... ") + (one ? "15" : "0");
    for (int kind = 0; kind < 6; ++kind) {
      expected += "\nCreated unit type " + std::to_string(kind) + "    == " + (one && kind == 2 ? "1" : "0") + "  ";
      expected += "\nDestroyed unit type " + std::to_string(kind) + "  == 0\n ";
    }
  }
  expected += "\n----------------------------------------------------------------------------------------------------";
  const std::string log = log_.Read("net.log");
  // Looks for the block anywhere in the log, so other entries may stand before or after it, but
  // the block itself has to match character for character.
  EXPECT_NE(log.find(expected), std::string::npos) << log;
  // The result follows: an ally is left and the enemies are gone.
  EXPECT_EQ(GetGameState().resultText, "text of st_lostcont");
}

// Players 0 and 2 are allies and player 1 is their enemy. The tank has a type code inside the
// statistics tables and the headquarters one beyond them, which gives the tests both kinds of hit.
class CombatStatisticsTest : public GameResultsTest {
 protected:
  CombatStatisticsTest() {
    Player(0, kPlayerHuman, 0);
    Player(1, kPlayerComputer, 1);
    Player(2, kPlayerComputer, 0);
    EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
    EntityWorld::Template("hq", "BHQEconomyMode", kCategoryBuilding);
  }
  CombatStatistics& stats_ = GetCombatStatistics();
};

TEST_F(CombatStatisticsTest, AHitBetweenEnemiesIsCountedForBothTrackedOwners) {
  ASSERT_TRUE(stats_.TrackPlayer(0));
  ASSERT_TRUE(stats_.TrackPlayer(1));
  // Tracking a player again succeeds without a second entry, so the count stays at 2. Player 13 is
  // refused.
  EXPECT_TRUE(stats_.TrackPlayer(1));
  EXPECT_EQ(stats_.TrackedCount(), 2u);
  EXPECT_FALSE(stats_.TrackPlayer(13));
  Entity* a = EntityWorld::Spawn("tank", 0);
  Entity* t = EntityWorld::Spawn("tank", 1);
  const int A = a->TypeCode(), T = t->TypeCode();
  // The codes serve as indices into the tables below, so the test must stop if one lies outside.
  ASSERT_LT(A, kCombatTypeCodes);
  stats_.RecordHit(a, t, 25);
  stats_.RecordHit(a, t, 70000);  // counted as 65535
  const CombatStatisticsBlock& dealt = *stats_.Block(0);
  // The sum is 25 + 65535 = 65560, as each hit is capped before it is added.
  EXPECT_EQ(dealt.damageDealtBy[A], 65560u);
  // A pair table is flat: the first type code times kCombatTypeCodes plus the second.
  EXPECT_EQ(dealt.damageDealtPair[A * kCombatTypeCodes + T], 65560u);
  EXPECT_EQ(dealt.hitsDealtBy[A], 2);
  // The attacker's owner gets only the dealt side. The taken side goes into the block of the
  // target's owner.
  EXPECT_EQ(dealt.damageTakenBy[T], 0u);
  const CombatStatisticsBlock& taken = *stats_.Block(1);
  EXPECT_EQ(taken.damageTakenBy[T], 65560u);
  EXPECT_EQ(taken.damageTakenPair[T * kCombatTypeCodes + A], 65560u);
  EXPECT_EQ(taken.hitsTakenBy[A], 2);
  EXPECT_EQ(taken.hitsTakenPair[A * kCombatTypeCodes + T], 2);
  EXPECT_EQ(Count("dealt 0 25"), 1u);
  // The computer players are told the capped amount too, not the 70000 passed in.
  EXPECT_EQ(Count("taken 0 65535 first of 1"), 1u);
}

TEST_F(CombatStatisticsTest, AlliedHitsAreNotCountedAndLargeTypeCodesOnlyReachTheComputerPlayers) {
  stats_.TrackPlayer(0);
  stats_.TrackPlayer(2);
  Entity* a = EntityWorld::Spawn("tank", 0);
  Entity* ally = EntityWorld::Spawn("tank", 2);
  stats_.RecordHit(a, ally, 40);
  // A hit between allies is dropped before anything is recorded or passed on to the computer
  // players.
  EXPECT_TRUE(RulesCalls().empty());
  EXPECT_EQ(stats_.Block(0)->hitsDealtBy[a->TypeCode()], 0);

  Entity* hq = EntityWorld::Spawn("hq", 1);
  ASSERT_GE(hq->TypeCode(), kCombatTypeCodes);
  stats_.TrackPlayer(1);
  stats_.RecordHit(a, hq, 40);
  stats_.RecordHit(hq, a, 40);
  // Checks every code, the tank's included: if one side's code is too large, the hit leaves no
  // damage under the other side's code either.
  for (int i = 0; i < kCombatTypeCodes; ++i) {
    EXPECT_EQ(stats_.Block(0)->damageDealtBy[i], 0u);
    EXPECT_EQ(stats_.Block(0)->damageTakenBy[i], 0u);
  }
  EXPECT_EQ(Count("dealt 0 40"), 1u);
  EXPECT_EQ(Count("taken 1 40 first of 0"), 1u);
}

TEST_F(CombatStatisticsTest, HitCountsStopAtTheirLargestValue) {
  NullComputerPlayers quiet;
  // Takes the place of the recording computer players, which would otherwise log each of the 65540
  // hits.
  InstallComputerPlayers(&quiet);
  stats_.TrackPlayer(0);
  Entity* a = EntityWorld::Spawn("tank", 0);
  Entity* t = EntityWorld::Spawn("tank", 1);
  // The hit count passes its 16-bit limit after 65535 rounds. The damage reaches exactly
  // 0xFFFFFFFF after 65537 hits of 65535, so the last three would wrap it round if it did not stop
  // there.
  for (int i = 0; i < 65540; ++i) stats_.RecordHit(a, t, 0xFFFF);
  EXPECT_EQ(stats_.Block(0)->hitsDealtBy[a->TypeCode()], 65535);
  EXPECT_EQ(stats_.Block(0)->damageDealtBy[a->TypeCode()], 0xFFFFFFFFu);
  // The quiet object is local to this test, so the fixture's own must be installed again before it
  // goes out of scope.
  InstallComputerPlayers(&ai_);
}

}  // namespace
}  // namespace kvz::test
