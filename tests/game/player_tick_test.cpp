// The player tick: the economy's warm-up, building work with its wait count, the stock limits,
// statistics once a second for every driven player, and the local player's resource warnings.
#include "game/player_tick.h"

#include <gtest/gtest.h>

#include <bit>

#include "buildings/building_base.h"
#include "game/rules_fixture.h"
#include "net/game_server.h"

namespace kvz::test {
namespace {

class PlayerTickTest : public RulesTest {
 protected:
  PlayerTickTest() {
    Texts().Set("war_reslow", "Low:");
    Texts().Set("war_resempty", "Empty:");
    Texts().Set("bm_iron", "Iron");
    Texts().Set("bm_steel", "Steel");
    Player(0, kPlayerHuman, 0);
    Player(1, kPlayerComputer, 1);
    Player(2, kPlayerHuman, 1);  // another computer's player: not driven here
    GetGameState().localPlayer = 0;
    for (int p = 0; p < 3; ++p) {
      PlayerRecord& r = *GetGameState().Player(p);
      for (int k = 0; k < kResourceCount; ++k) {
        r.capacities[k] = 1.0e6f;
        r.stocks[k] = 5000.0f;
      }
    }
  }

  // One tick at game time t, after the last.
  void Tick() {
    t_ += 1.5f;
    clock_.SetGameTime(t_);
    PlayerTick(t_);
  }
  // The local player's warnings of one tick.
  std::vector<std::string> Warnings(float iron) {
    GetGameState().Player(0)->stocks[kResourceIron] = iron;
    RulesCalls().clear();
    Tick();
    std::vector<std::string> out;
    for (const std::string& line : RulesCalls()) {
      if (line.rfind("event", 0) == 0 || line.rfind("voice", 0) == 0) out.push_back(line);
    }
    return out;
  }

  float t_ = 10.0f;
};

TEST_F(PlayerTickTest, TheEconomyWaitsFourTicksAfterAMissionLoadAndThenRestartsItsClock) {
  ResetPlayerTickForMission();
  for (int i = 0; i < 4; ++i) {
    Tick();
    EXPECT_FALSE(Called("economy 0 resync")) << i;
    EXPECT_FALSE(Called("economy 0")) << i;
  }
  Tick();
  EXPECT_TRUE(Called("economy 0 resync"));
  EXPECT_TRUE(Called("economy 1"));  // the resync flag was taken by player 0's step
  EXPECT_FALSE(Called("economy 2"));
  EXPECT_EQ(Count("counter 0"), 5u);  // the iron counter of the bottom bar, once a tick
  // Paused or during a briefing no economy step runs, the limits still hold.
  RulesCalls().clear();
  GetGameState().paused = true;
  GetGameState().Player(0)->stocks[kResourceSteel] = 40000.0f;
  GetGameState().Player(0)->capacities[kResourceSteel] = 3000.0f;
  Tick();
  EXPECT_FALSE(Called("economy 0"));
  EXPECT_FLOAT_EQ(GetGameState().Player(0)->stocks[kResourceSteel], 3000.0f);
}

TEST_F(PlayerTickTest, IronFallingBelowFourHundredWarnsOnceUntilItRoseAboveFourHundredForty) {
  Tick();  // every stock above its thresholds: the warnings are armed
  const std::vector<std::string> low = {"event 0 Low:\n- Iron", "voice c014.wav data\\sounds\\voice"};
  const struct {
    float iron;
    bool warned;
  } steps[] = {{500.0f, false}, {399.0f, true}, {399.0f, false}, {420.0f, false},
               {399.0f, false}, {441.0f, false}, {399.0f, true}};
  for (const auto& s : steps) {
    EXPECT_EQ(Warnings(s.iron), s.warned ? low : std::vector<std::string>{}) << s.iron;
  }
}

TEST_F(PlayerTickTest, AnEmptyStockWarnsAsEmptyNotAlsoAsLowAndClearsAboveTheLowThreshold) {
  Tick();
  const std::vector<std::string> empty = {"event 1 Empty:\n- Iron", "voice c013.wav data\\sounds\\voice"};
  EXPECT_EQ(Warnings(0.5f), empty);
  EXPECT_TRUE(Warnings(300.0f).empty());  // still empty until above 400
  EXPECT_TRUE(Warnings(0.0f).empty());
  EXPECT_TRUE(Warnings(401.0f).empty());  // empty cleared, low still set below 440
  EXPECT_TRUE(Warnings(399.0f).empty());
  EXPECT_TRUE(Warnings(450.0f).empty());
  EXPECT_EQ(Warnings(399.0f), (std::vector<std::string>{"event 0 Low:\n- Iron", "voice c014.wav data\\sounds\\voice"}));

  // Two resources in one message, in ResourceKind order.
  EXPECT_TRUE(Warnings(500.0f).empty());
  GetGameState().Player(0)->stocks[kResourceSteel] = 100.0f;
  EXPECT_EQ(Warnings(100.0f),
            (std::vector<std::string>{"event 0 Low:\n- Iron\n- Steel", "voice c014.wav data\\sounds\\voice"}));
}

TEST_F(PlayerTickTest, TheWarningsOfAFreshRecordWaitUntilTheStocksRose) {
  GetGameState().Player(0)->Reset();
  GetGameState().Player(0)->capacities[kResourceIron] = 1.0e6f;
  EXPECT_TRUE(Warnings(10.0f).empty());
  EXPECT_TRUE(Warnings(500.0f).empty());
  EXPECT_EQ(Warnings(10.0f).size(), 2u);
}

// Each driven player has its own second: a computer player numbered before the local player
// does not take the local player's warnings away.
TEST_F(PlayerTickTest, EveryDrivenPlayerSendsItsStatisticsAndTheLocalPlayerIsWarned) {
  GetGameState().Player(0)->control = kPlayerComputer;
  GetGameState().Player(1)->control = kPlayerHuman;
  GetGameState().localPlayer = 1;
  Tick();
  GetGameState().Player(1)->productionRates[kResourceAldinium] = 7.9f;
  GetGameState().Player(0)->productionRates[kResourceWater] = 3.5f;
  GetGameState().Player(1)->stocks[kResourceIron] = 10.0f;
  RulesCalls().clear();
  t_ += 1.5f;
  clock_.SetGameTime(t_);
  PlayerTick(t_);
  EXPECT_TRUE(Called("event 0 Low:\n- Iron"));
  EXPECT_EQ(GetGameServer().GetPlayerStatistics(1)->economy[3], 7);  // aldinium, truncated
  EXPECT_EQ(GetGameServer().GetPlayerStatistics(0)->economy[5], 3);
  // Within the same second nothing is sent again.
  GetGameState().Player(1)->productionRates[kResourceAldinium] = 20.0f;
  PlayerTick(t_ + 0.5f);
  EXPECT_EQ(GetGameServer().GetPlayerStatistics(1)->economy[3], 7);
  PlayerTick(t_ + 1.01f);
  EXPECT_EQ(GetGameServer().GetPlayerStatistics(1)->economy[3], 20);
}

class BuildingWorkTest : public PlayerTickTest {
 protected:
  BuildingWorkTest() {
    // An energy-net building: the local player's is warned while it is not linked to the net.
    EntityWorld::Template("mine", "BIronOreMine", kCategoryBuilding)->flags |= kTemplateEnergyNet;
    EntityWorld::Template("tube", "BTubeCenter", kCategoryBuilding);
    EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
  }
  static BuildingWork& Work(Entity* e) { return static_cast<BuildingBase*>(e)->work; }
  static uint8_t* Warnings(Entity* e) { return static_cast<BuildingBase*>(e)->warnings; }
  static float WorkTime(Entity* e) { return e->state->workTime; }
};

TEST_F(BuildingWorkTest, ABuildingWithAWaitCountOfThreeWorksOnTheFourthFrame) {
  Entity* mine = EntityWorld::Spawn("mine", 0);
  Work(mine).workWaitCount = 3;
  mine->state->flags |= kStateBuildingWorked;
  Warnings(mine)[kWarningIron] = 1;
  for (int frame = 1; frame <= 3; ++frame) {
    Tick();
    EXPECT_EQ(Work(mine).workWaitCount, 3 - frame);
    EXPECT_FLOAT_EQ(Work(mine).lastWorkTime, -1.0f);
    EXPECT_EQ(Warnings(mine)[kWarningIron], 1);  // not cleared while it waits
  }
  Tick();
  EXPECT_FLOAT_EQ(Work(mine).lastWorkTime, t_);
  EXPECT_FLOAT_EQ(WorkTime(mine), 0.0f);
  EXPECT_EQ(mine->state->flags & kStateBuildingWorked, 0u);
  // The warnings were cleared, then the missing energy link warned of.
  EXPECT_EQ(Warnings(mine)[kWarningIron], 0);
  EXPECT_EQ(Warnings(mine)[kWarningEnergy], 2);
  Tick();
  EXPECT_FLOAT_EQ(WorkTime(mine), 1.5f);

  // A negative count is reset; paused, the work step is skipped but the time moves on.
  Work(mine).workWaitCount = -5;
  Tick();
  EXPECT_EQ(Work(mine).workWaitCount, 0);
  GetGameState().paused = true;
  mine->state->flags |= kStateBuildingWorked;
  Tick();
  EXPECT_FLOAT_EQ(Work(mine).lastWorkTime, t_);
  EXPECT_NE(mine->state->flags & kStateBuildingWorked, 0u);
}

TEST_F(BuildingWorkTest, OnlyWorkingBuildingsOfDrivenPlayersWorkAndEveryEntityLosesItsWorkWords) {
  Entity* tube = EntityWorld::Spawn("tube", 0);
  Entity* building = EntityWorld::Spawn("mine", 0);
  Entity* unit = EntityWorld::Spawn("tank", 0);
  Entity* remote = EntityWorld::Spawn("mine", 2);
  Entity* computer = EntityWorld::Spawn("mine", 1);
  for (Entity* e : {tube, building, unit, remote, computer}) {
    if (auto* b = dynamic_cast<BuildingBase*>(e)) b->work.workWaitCount = 0;
    for (float& output : e->state->tickOutput) output = 9.0f;
    if (auto* b = dynamic_cast<BuildingBase*>(e)) b->warnings[kWarningIron] = 1;
  }
  Work(building).buildingState = 2;  // under construction
  Tick();
  for (Entity* e : {tube, building, unit, computer}) {
    for (float output : e->state->tickOutput) EXPECT_EQ(output, 0.0f) << e->TemplateName();
  }
  EXPECT_EQ(remote->state->tickOutput[0], 9.0f);
  EXPECT_FLOAT_EQ(Work(tube).lastWorkTime, -1.0f);
  EXPECT_FLOAT_EQ(Work(building).lastWorkTime, -1.0f);
  EXPECT_FLOAT_EQ(Work(remote).lastWorkTime, -1.0f);
  EXPECT_FLOAT_EQ(Work(computer).lastWorkTime, t_);
  // Only the working building's warnings were cleared; the computer player's mine warns of its
  // missing energy link in its own work step.
  EXPECT_EQ(Warnings(computer)[kWarningIron], 0);
  EXPECT_EQ(Warnings(computer)[kWarningEnergy], 2);
  EXPECT_EQ(Warnings(building)[kWarningIron], 1);
  EXPECT_EQ(Warnings(remote)[kWarningIron], 1);
}

TEST_F(BuildingWorkTest, TheLocalPlayersBuildingsOffItsIsleDoNotWait) {
  Entity* mine = EntityWorld::Spawn("mine", 0);
  Work(mine).workWaitCount = 3;
  mine->state->isleFlags |= 1;
  Tick();
  EXPECT_FLOAT_EQ(Work(mine).lastWorkTime, t_);
  EXPECT_EQ(Work(mine).workWaitCount, 3);
}

}  // namespace
}  // namespace kvz::test
