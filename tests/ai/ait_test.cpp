// The AI object: its start values, what a mission start resets and keeps, the settings, and the
// seams through which the turn change, the frame and the mission start reach each player's AI.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/ai_services.h"
#include "ai/ait.h"
#include "ai/tai_building.h"
#include "ai/tai_trace.h"
#include "game/turns.h"
#include "support/ai_core_world.h"
#include "support/null_services.h"

namespace kvz {
namespace {

class AITTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetAttackOrderTable(); }
  void TearDown() override { ResetAttackOrderTable(); }

  static PlayerRecord& Player(int p, PlayerControl control, int alliance) {
    PlayerRecord& record = *GetGameState().Player(p);
    record.control = control;
    record.alliance = alliance;
    return record;
  }

  test::AiCoreWorld world_;
};

TEST_F(AITTest, EveryPlayerRecordOwnsAnAiThatStartsIdle) {
  for (int p = 0; p < kPlayerCount; ++p) {
    ASSERT_NE(GetGameState().Player(p)->tacticalAi, nullptr) << p;
  }
  const AIT& ai = world_.Ai(4);
  EXPECT_EQ(ai.workState, 0);
  EXPECT_EQ(ai.runFlag, 0);
  EXPECT_EQ(ai.playerIndex, 1);
  EXPECT_EQ(ai.firstTurn, 1);
  EXPECT_EQ(ai.mobileHqFlag, 1);
  EXPECT_FALSE(ai.IsWorking());
  for (int isle = 0; isle < kIsleCount; ++isle) {
    EXPECT_EQ(ai.isleStatus[isle], isle == 10 ? kIsleWorked : kIsleNotAnalysed) << isle;
    EXPECT_EQ(ai.ownGroups[isle].Count(), 0);
  }
}

TEST_F(AITTest, AResetDeletesGroupsAndRecordsAndForgetsClustersButKeepsTheRest) {
  AIT& ai = world_.Ai(1);
  ai.SetPlayerIndex(1);
  Entity* unit = world_.Unit("tank", 1);
  TAIGroup* group = ai.NewGroup(&ai.ownGroups[3], 0);
  group->AddUnit(unit);
  ai.ownGroups[3].Add(group);
  ai.enemyGroups[2].Add(ai.NewGroup(&ai.enemyGroups[2], 0));
  ai.ownBuildings[3].register_building(unit, &ai.Square(3, 0, 0));
  ai.currentGroup = group;
  GridCluster* anyCluster = reinterpret_cast<GridCluster*>(&ai);  // only compared, never read
  ai.Square(3, 1, 2).cluster = anyCluster;
  ai.Square(3, 1, 2).flags = 0x0A05;
  ai.Square(3, 1, 2).age = 4;
  ai.firstTurn = 0;
  ai.isleHqFlags[3] = 1;
  ai.mobileHqFlag = 0;
  ai.isleStatus[5] = kIsleNoCluster;
  ai.workState = 13;
  ai.runFlag = 1;
  EXPECT_EQ(group->id, 1u);

  ai.Reset();
  EXPECT_EQ(ai.ownGroups[3].Count(), 0);
  EXPECT_EQ(ai.enemyGroups[2].Count(), 0);
  EXPECT_EQ(ai.ownBuildings[3].count(), 0);
  EXPECT_EQ(unit->state->tacticalAiGroups[1], nullptr);
  EXPECT_EQ(ai.currentGroup, nullptr);
  EXPECT_EQ(ai.Square(3, 1, 2).cluster, nullptr);
  EXPECT_EQ(ai.Square(3, 1, 2).flags, 0x0A05u);
  EXPECT_EQ(ai.Square(3, 1, 2).age, 4);
  EXPECT_EQ(ai.firstTurn, 1);
  EXPECT_EQ(ai.isleHqFlags[3], 0);
  EXPECT_EQ(ai.mobileHqFlag, 1);
  EXPECT_EQ(ai.isleStatus[5], kIsleNoCluster);
  EXPECT_EQ(ai.workState, 13);
  EXPECT_EQ(ai.runFlag, 1);
  // Groups are numbered from 1 again.
  TAIGroup* next = ai.NewGroup(&ai.ownGroups[0], 0);
  EXPECT_EQ(next->id, 1u);
  ai.DeleteGroupObject(next);
}

TEST_F(AITTest, TheMissionStartTakesTheSettingsOrTheirDefaultsAndStopsTheMachine) {
  struct Case {
    int player;
    int32_t given[4];
    int32_t want[4];
  };
  const Case cases[] = {
      {1, {0, 0, 0, 0}, {50, 10, 35, 15}},
      {2, {70, 0, 20, 4}, {70, 10, 20, 4}},
      {8, {0, 0, 0, 0}, {50, 10, 35, 15}},
  };
  for (const Case& c : cases) {
    for (int k = 0; k < 4; ++k) GetGameState().aiLimits[c.player][k] = c.given[k];
    AIT& ai = world_.Ai(c.player);
    ai.SetPlayerIndex(c.player);
    // What a previous mission left: a running machine in the middle of a turn.
    ai.runFlag = 1;
    ai.workState = 14;
    ai.returnStack.push(13);
    ai.Init();
    EXPECT_EQ(ai.maxUnitCount, c.want[0]) << c.player;
    EXPECT_EQ(ai.minEnemyIsleUnitCount, c.want[1]) << c.player;
    EXPECT_EQ(ai.maxEnemyIsleUnitCount, c.want[2]) << c.player;
    EXPECT_EQ(ai.maxAttackGroupSize, c.want[3]) << c.player;
    EXPECT_EQ(ai.runFlag, 0) << c.player;
    EXPECT_FALSE(ai.IsWorking()) << c.player;
    EXPECT_EQ(ai.returnStack.length(), 0) << c.player;
  }
}

TEST_F(AITTest, TheMissionStartDumpsWhatTheAiKnowsToTheTraceAsThePlayerThatRuns) {
  std::vector<std::string> lines;
  int playerWhileTracing = -1;
  SetTaiTraceSink([&](const std::string& line) {
    lines.push_back(line);
    playerWhileTracing = TaiTracePlayer();
  });
  AIT& ai = world_.Ai(3);
  ai.SetPlayerIndex(3);
  ai.Init();
  SetTaiTraceSink({});
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].rfind("tai 3 init isles ", 0), 0u) << lines[0];
  EXPECT_EQ(playerWhileTracing, 3);
  EXPECT_EQ(TaiTracePlayer(), -1);
}

TEST_F(AITTest, TheServicesReachEachPlayersAiAndAnswerNothingWithoutOne) {
  ComputerPlayerServices& ai = ComputerPlayers();
  ai.SetRunFlag(3, true);
  EXPECT_EQ(world_.Ai(3).runFlag, 1);
  EXPECT_TRUE(ai.RunFlag(3));
  EXPECT_FALSE(ai.RunFlag(4));
  world_.Ai(3).workState = 5;
  EXPECT_TRUE(ai.IsWorking(3));
  ai.SetRunFlag(3, false);
  EXPECT_FALSE(ai.RunFlag(3));
  for (int outside : {-1, 13, 99}) {
    ai.SetRunFlag(outside, true);
    EXPECT_FALSE(ai.RunFlag(outside));
    EXPECT_FALSE(ai.IsWorking(outside));
    ai.NewGroupCommand(outside);
    ai.CloseTurn(outside);
    ai.RunRealTime(outside);
  }
  // No player table: every answer is "none".
  GetGameState().FreePlayerTable();
  EXPECT_FALSE(ai.IsWorking(3));
  EXPECT_FALSE(ai.RunFlag(3));
  ai.NewGroupCommand(3);
  ai.RunRealTime(3);
  GetGameState().AllocatePlayerTable();
}

// A turn change gives the computer players of the starting alliance their run flag and takes it
// from those of the other; a human player's AI never runs.
TEST_F(AITTest, ATurnChangeSetsTheRunFlagsOfTheComputerPlayersOfTheStartingSide) {
  struct BottomBarUi : test::NullUi {
    bool HasBottomBar() override { return true; }
  } ui;
  InstallUi(&ui);
  Player(0, kPlayerHuman, 0);
  Player(1, kPlayerComputer, 1);
  Player(2, kPlayerComputer, 0);
  Player(3, kPlayerComputer, 1);
  world_.Ai(2).runFlag = 1;
  StartAllianceTurn(1, 300, true);
  EXPECT_EQ(world_.Ai(1).runFlag, 1);
  EXPECT_EQ(world_.Ai(3).runFlag, 1);
  EXPECT_EQ(world_.Ai(2).runFlag, 0);
  EXPECT_EQ(world_.Ai(0).runFlag, 0);
  StartAllianceTurn(0, 300, true);
  EXPECT_EQ(world_.Ai(1).runFlag, 0);
  EXPECT_EQ(world_.Ai(2).runFlag, 1);
  EXPECT_EQ(world_.Ai(0).runFlag, 0);
  InstallUi(nullptr);
}

TEST_F(AITTest, TheMissionStartStartsTheComputerPlayersAndALoadedGameRunsTheSideWithTheTurn) {
  Player(0, kPlayerHuman, 0);
  Player(1, kPlayerComputer, 1);
  Player(2, kPlayerComputer, 0);
  world_.Ai(1).runFlag = 1;
  world_.Ai(2).runFlag = 1;
  InitComputerPlayers(true);
  EXPECT_EQ(world_.Ai(1).playerIndex, 1);
  EXPECT_EQ(world_.Ai(2).playerIndex, 2);
  // The human player's AI is not started.
  EXPECT_EQ(world_.Ai(0).playerIndex, 1);
  EXPECT_TRUE(AttackOrderTableBuilt());
  // Started, and no side runs before its turn starts.
  EXPECT_EQ(world_.Ai(1).runFlag, 0);
  EXPECT_EQ(world_.Ai(2).runFlag, 0);

  // A game loaded during alliance 1's turn: its computer players plan and run.
  InitComputerPlayers(false);
  ResumeComputerPlayers(1);
  EXPECT_EQ(world_.Ai(1).runFlag, 1);
  EXPECT_EQ(world_.Ai(2).runFlag, 0);
  EXPECT_EQ(world_.Ai(0).runFlag, 0);
}

// A network mission: only the server starts the computer players; every computer's own player
// has its AI analyse the terrain.
TEST_F(AITTest, ANetworkMissionStartsTheComputerPlayersOnTheServerAndAnalysesTheLocalTerrain) {
  Player(0, kPlayerHuman, 0);
  Player(1, kPlayerHuman, 1);
  Player(3, kPlayerComputer, 1);
  StartNetworkComputerPlayers(false, 1);
  EXPECT_EQ(world_.Ai(3).playerIndex, 1) << "a client starts no computer player";
  EXPECT_NE(world_.Ai(1).isleStatus[0], kIsleNotAnalysed);
  EXPECT_EQ(world_.Ai(0).isleStatus[0], kIsleNotAnalysed) << "only the local player's AI analyses";
  StartNetworkComputerPlayers(true, 0);
  EXPECT_EQ(world_.Ai(3).playerIndex, 3);
  EXPECT_TRUE(AttackOrderTableBuilt());
  EXPECT_NE(world_.Ai(0).isleStatus[0], kIsleNotAnalysed);
  EXPECT_EQ(world_.Ai(0).runFlag, 0);
}

}  // namespace
}  // namespace kvz
