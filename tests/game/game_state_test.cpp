// Game state, player records, options and the program-wide lists: defaults, mission reset,
// what a record owns and frees, and the reset used between tests.
#include "game/game_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/game_constants.h"
#include "game/group_orders.h"
#include "support/log_capture.h"
#include "support/server_double.h"

namespace kvz {
namespace {

// Stand-ins for the economy and the tactical AI that their subsystems make: the record keeps
// them and frees them through their base, which counts here.
int g_partsFreed = 0;
class FakePart : public PlayerPart {
 public:
  explicit FakePart(int owner) : player(owner) {}
  ~FakePart() override { ++g_partsFreed; }
  int player;
};
int PlayerOf(const std::unique_ptr<PlayerPart>& part) { return static_cast<const FakePart&>(*part).player; }

// Every record of the table gets its two parts, as the economy and the computer players give them.
void GiveEveryRecordItsParts() {
  for (int p = 0; p < kPlayerCount; ++p) {
    PlayerRecord& record = *GetGameState().Player(p);
    record.economyPart = std::make_unique<FakePart>(p);
    record.tacticalAiPart = std::make_unique<FakePart>(p);
  }
}

// The game server as the options reach it: the unit speed settings sent, each {player, setting,
// value}; everything else goes to the program's server.
class SettingsServer : public test::ServerDouble {
 public:
  void SendUnitSpeed(int player, int setting, int speed) override { sent.push_back({player, setting, speed}); }
  std::vector<std::vector<int>> sent;
};

class GameStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGameConstants();
    ResetGameState();
    g_partsFreed = 0;
  }
  void TearDown() override {
    ResetGameState();
    ResetGameConstants();
  }
};

TEST_F(GameStateTest, RecordStartsWithItsStaticDefaults) {
  GameStateStruct& s = GetGameState();
  EXPECT_EQ(s.turnCounter, 1);
  EXPECT_EQ(s.hoverStartTime, -10.0f);
  EXPECT_EQ(s.interfaceTextures[0], -1);
  EXPECT_EQ(s.interfaceTextures[1], -1);
  EXPECT_EQ(s.interfaceTextures[2], 0);
  EXPECT_EQ(s.interfaceTextures[3], -1);
  EXPECT_EQ(s.missionRules, kMissionRuleAttackEnemyIsle);
  EXPECT_EQ(s.weatherType, kWeatherUnfilled);
  EXPECT_TRUE(s.interfaceFlag);
  EXPECT_EQ(s.appMode, AppMode::MainMenu);
  EXPECT_EQ(s.frameFlags & kFrameFlagRefreshSelection, 0u);
  EXPECT_EQ(s.playerTable, nullptr);
  EXPECT_EQ(s.playerCount, 0u);
  EXPECT_EQ(s.Player(0), nullptr);
  EXPECT_EQ(s.LocalPlayer(), nullptr);
  EXPECT_TRUE(s.scenario.strings.empty());
  EXPECT_FALSE(s.scenario.exec);
  // A few weather defaults; the weather code owns the rest.
  EXPECT_EQ(s.weatherParams.period, 360.0f);
  EXPECT_EQ(s.weatherParams.changeTime, 120.0f);
  EXPECT_EQ(s.weatherParams.nextTypeProbability[2][1], 1.0f);
  EXPECT_EQ(s.weatherParams.temperature[3].min, -70.0f);
  WeatherScheduleEntry fresh;
  EXPECT_EQ(fresh.type, 5);
  EXPECT_EQ(fresh.startTime, -1.0f);
  // The application modes keep their numbers.
  EXPECT_EQ(static_cast<int>(AppMode::LoadingLocal), 6);
  EXPECT_EQ(static_cast<int>(AppMode::Credits), 12);
}

TEST_F(GameStateTest, PlayerResetGivesTheMissionStartValues) {
  GameStateStruct& s = GetGameState();
  s.AllocatePlayerTable();
  ASSERT_NE(s.playerTable, nullptr);
  EXPECT_EQ(s.playerCount, 13u);
  PlayerRecord& p = *s.Player(3);
  EXPECT_EQ(p.Index(), 3);
  EXPECT_EQ(p.nextEntitySerial, 1);

  // Everything the reset touches is first given other values.
  p.control = kPlayerHuman;
  p.alliance = 1;
  p.teamMask = 0x18;
  p.unitSpeed = 2;
  p.minTurnTime = 30;
  p.name = "Someone";
  p.isleFolder = "north";
  p.missionFlags = kPlayerEraseUnits | kPlayerEnableHqSave;
  p.lost = true;
  p.nextEntitySerial = 77;
  p.entityList = reinterpret_cast<Entity*>(&p);
  p.nameLists[0] = {"a", "b"};
  p.nameLists[1] = {"c"};
  for (int r = 0; r < kResourceCount; ++r) {
    p.productionRates[r] = 5.0f;
    p.lowWarning[r] = 0;
    p.emptyWarning[r] = 0;
  }
  p.AllocateBuffers();
  EconomyHQ_ReserveAldinium[0] = 1234;  // capacities come from the constants as they are now

  p.Reset();
  const float stocks[kResourceCount] = {100, 100, 40000, 0, 80000, 400};
  const float capacities[kResourceCount] = {1000, 1234, 3000, 400, 10000, 400};
  for (int r = 0; r < kResourceCount; ++r) {
    EXPECT_EQ(p.stocks[r], stocks[r]) << r;
    EXPECT_EQ(p.capacities[r], capacities[r]) << r;
    EXPECT_EQ(p.productionRates[r], 0.0f);
    EXPECT_EQ(p.lowWarning[r], 1);
    EXPECT_EQ(p.emptyWarning[r], 1);
  }
  // The steel stock exceeds its capacity until the first player tick clamps it.
  EXPECT_GT(p.stocks[kResourceSteel], p.capacities[kResourceSteel]);
  EXPECT_EQ(p.control, kPlayerEmpty);
  EXPECT_EQ(p.alliance, 0);
  EXPECT_EQ(p.entityList, nullptr);
  EXPECT_TRUE(p.name.empty());
  EXPECT_TRUE(p.isleFolder.empty());
  EXPECT_EQ(p.missionFlags, 0u);
  EXPECT_FALSE(p.lost);
  EXPECT_EQ(p.nextEntitySerial, 1);
  EXPECT_TRUE(p.nameLists[0].empty());
  EXPECT_TRUE(p.nameLists[1].empty());
  EXPECT_EQ(p.moveBuffers, nullptr);
  // What the reset does not name stays (the mission definition sets it afresh).
  EXPECT_EQ(p.teamMask, 0x18);
  EXPECT_EQ(p.unitSpeed, 2);
  EXPECT_EQ(p.minTurnTime, 30);
}

TEST_F(GameStateTest, MoveBuffersLiveFromMissionStartToUnloadZeroFilled) {
  PlayerRecord p(0);
  EXPECT_EQ(p.moveBuffers, nullptr);
  p.AllocateBuffers();
  ASSERT_NE(p.moveBuffers, nullptr);
  // Zero-filled from the first cell to the last (the sanitizer build checks the bounds).
  EXPECT_EQ(p.moveBuffers->Cell(0, 0).ap_reach[0], 0);
  EXPECT_EQ(p.moveBuffers->Terrain(100, 100), 0);
  EXPECT_EQ(p.moveBuffers->Fit(100, 100), 0);
  EXPECT_EQ(p.moveBuffers->fight_ratings[kFightPositionCount - 1].rating, 0.0f);
  EXPECT_EQ(p.moveBuffers->move_footprint[kFootprintMaskBytes - 1], 0);
  EXPECT_EQ(p.moveBuffers->budget.actionPoints, 0);
  p.moveBuffers->Terrain(100, 100) = 0xAB;
  p.FreeBuffers();
  EXPECT_EQ(p.moveBuffers, nullptr);
}

TEST_F(GameStateTest, RecordOwnsItsEconomyAiAndOrdersAndFreesThemWithoutTheirSubsystems) {
  test::LogCapture logs;
  GameStateStruct& s = GetGameState();
  s.AllocatePlayerTable();
  // A table alone has none of the later subsystems' objects; they are given to it.
  EXPECT_EQ(s.Player(0)->economyPart, nullptr);
  EXPECT_EQ(s.Player(0)->tacticalAiPart, nullptr);
  GiveEveryRecordItsParts();
  PlayerRecord& p = *s.Player(kNeutralPlayer);
  EXPECT_EQ(PlayerOf(p.economyPart), kNeutralPlayer);
  EXPECT_EQ(PlayerOf(p.tacticalAiPart), kNeutralPlayer);
  // Each record makes its own group orders, empty.
  ASSERT_NE(p.groupOrders, nullptr);
  EXPECT_NE(p.groupOrders, s.Player(0)->groupOrders);
  EXPECT_EQ(p.groupOrders->GetCount(), 0);

  const PlayerPart* economy = p.economyPart.get();
  p.Reset();
  EXPECT_EQ(p.economyPart.get(), economy);  // kept, not replaced
  EXPECT_NE(p.tacticalAiPart, nullptr);
  EXPECT_EQ(g_partsFreed, 0);

  s.FreePlayerTable();
  EXPECT_EQ(s.playerTable, nullptr);
  EXPECT_EQ(s.playerCount, 0u);
  EXPECT_EQ(g_partsFreed, 2 * kPlayerCount);
  std::string tai = logs.Read("tai.log");
  EXPECT_NE(tai.find("\n deleting player : 0"), std::string::npos) << tai;
  EXPECT_NE(tai.find("\n deleting player : 12"), std::string::npos) << tai;
}

// The node tree is freed without recursion: a chain far deeper than the stack allows recursion
// for goes, and so does a wide tree; the pointer is left null.
TEST_F(GameStateTest, ANodeTreeOfAnyDepthIsFreed) {
  for (const auto& [depth, width] : {std::pair{300000, 1}, std::pair{3, 1000}}) {
    auto root = std::make_unique<NodeTree>();
    std::vector<NodeTree*> level = {root.get()};
    for (int d = 0; d < depth; ++d) {
      std::vector<NodeTree*> next;
      for (NodeTree* node : level) {
        for (int w = 0; w < (d == 0 ? width : 1); ++w) {
          node->children.push_back(std::make_unique<NodeTree>());
          next.push_back(node->children.back().get());
        }
      }
      level = std::move(next);
    }
    FreeNodeTree(root);
    EXPECT_EQ(root, nullptr);
  }
  std::unique_ptr<NodeTree> none;
  FreeNodeTree(none);
  EXPECT_EQ(none, nullptr);
}

TEST_F(GameStateTest, ResetReleasesTheTableQuietly) {
  test::LogCapture logs;
  GetGameState().AllocatePlayerTable();
  GiveEveryRecordItsParts();
  ResetGameState();
  EXPECT_EQ(GetGameState().playerTable, nullptr);
  EXPECT_EQ(g_partsFreed, 2 * kPlayerCount);
  EXPECT_EQ(logs.Read("tai.log").find("deleting player"), std::string::npos);
}

TEST_F(GameStateTest, RecordWorksWithoutTheLaterSubsystems) {
  PlayerRecord p(4);
  EXPECT_EQ(p.economy, nullptr);
  EXPECT_EQ(p.tacticalAi, nullptr);
  ASSERT_NE(p.groupOrders, nullptr);  // the game core's own
  p.Reset();
  p.Destroy();
  EXPECT_EQ(p.groupOrders, nullptr);
  EXPECT_EQ(p.stocks[kResourceIron], 100.0f);
}

TEST_F(GameStateTest, NegativeTurnTimesBecomeZero) {
  PlayerRecord p(1);
  struct Case {
    int32_t min, max, storedMin, storedMax;
  };
  for (Case c : {Case{60, 600, 60, 600}, Case{-5, 300, 0, 300}, Case{120, -1, 120, 0}, Case{0, 0, 0, 0}}) {
    p.SetTurnTimeLimit(c.min, c.max);
    EXPECT_EQ(p.minTurnTime, c.storedMin);
    EXPECT_EQ(p.maxTurnTime, c.storedMax);
  }
}

TEST_F(GameStateTest, PlayerLookupIsBounded) {
  GameStateStruct& s = GetGameState();
  s.AllocatePlayerTable();
  for (int bad : {-1, 13, 1000}) EXPECT_EQ(s.Player(bad), nullptr);
  for (int i = 0; i < kPlayerCount; ++i) EXPECT_EQ(s.Player(i)->Index(), i);
  s.localPlayer = 5;
  EXPECT_EQ(s.LocalPlayer(), s.Player(5));
  s.localPlayer = 13;
  EXPECT_EQ(s.LocalPlayer(), nullptr);
}

TEST_F(GameStateTest, AllianceMembersAreAppendedInOrderAndBounded) {
  GameStateStruct& s = GetGameState();
  EXPECT_TRUE(s.AddAllianceMember(1, 4));
  EXPECT_TRUE(s.AddAllianceMember(1, 2));
  EXPECT_TRUE(s.AddAllianceMember(0, 0));
  EXPECT_EQ(s.allianceMemberCount[1], 2u);
  EXPECT_EQ(s.allianceMembers[1][0], 4);
  EXPECT_EQ(s.allianceMembers[1][1], 2);
  EXPECT_EQ(s.allianceMemberCount[0], 1u);
  EXPECT_FALSE(s.AddAllianceMember(2, 0));
  EXPECT_FALSE(s.AddAllianceMember(-1, 0));
  EXPECT_FALSE(s.AddAllianceMember(0, 13));
  for (int i = 1; i < kPlayerCount; ++i) EXPECT_TRUE(s.AddAllianceMember(0, i));
  EXPECT_FALSE(s.AddAllianceMember(0, 3));  // the table is full
  EXPECT_EQ(s.allianceMemberCount[0], 13u);
}

TEST_F(GameStateTest, OptionsStartWithTheirDefaults) {
  const GameOptions& o = GetGameOptions();
  EXPECT_EQ(o.markerValue, 255);
  EXPECT_EQ(o.cameraLookSpeed, 0.02f);
  EXPECT_EQ(o.actionMove, 1);
  EXPECT_EQ(o.dynamicCamera, 1.0f);
  EXPECT_EQ(o.mouseSensitivity, 1.0f);
  EXPECT_EQ(o.waterQualityLow, 60.0f);
  EXPECT_EQ(o.waterQualityHigh, 90.0f);
  EXPECT_TRUE(o.interfaceFlag);
  EXPECT_TRUE(o.cameraEffects);
  EXPECT_TRUE(o.strategicCamera);
  EXPECT_TRUE(o.videoSize);
  EXPECT_TRUE(o.unitVoices);
  EXPECT_TRUE(o.wheelPitch);
  EXPECT_FALSE(o.autoPause);
  EXPECT_EQ(o.airMarker, 2);
  EXPECT_EQ(o.difficulty, 0);
}

TEST_F(GameStateTest, UnitSpeedGoesToOptionsLocalPlayerAndGameServer) {
  SettingsServer server;
  GameStateStruct& s = GetGameState();
  s.AllocatePlayerTable();
  s.localPlayer = 2;
  GameOptions& o = GetGameOptions();
  struct Case {
    int requested, stored;
  };
  for (Case c : {Case{3, 3}, Case{4, 0}, Case{1, 1}, Case{9, 0}}) {
    o.SetUnitSpeed(c.requested);
    EXPECT_EQ(o.unitSpeed, c.stored) << c.requested;
    EXPECT_EQ(s.Player(2)->unitSpeed, c.stored) << c.requested;
    ASSERT_FALSE(server.sent.empty());
    EXPECT_EQ(server.sent.back(), (std::vector<int>{2, 0, c.stored}));
  }
  EXPECT_EQ(s.Player(0)->unitSpeed, 0);  // other players are untouched
  // Without a table (before start-up preparation) only the option changes.
  ResetGameState();
  GetGameOptions().SetUnitSpeed(2);
  EXPECT_EQ(GetGameOptions().unitSpeed, 2);
}

TEST_F(GameStateTest, SelectionModeAndDifficultyAcceptOnlyTheirValues) {
  GameOptions& o = GetGameOptions();
  o.SetUnitSelectionMode(2);
  EXPECT_EQ(o.unitSelectionMode, 2);
  for (int bad : {3, -1}) {
    o.SetUnitSelectionMode(bad);
    EXPECT_EQ(o.unitSelectionMode, 2);
  }
  struct Case {
    int listIndex, stored;
  };
  for (Case c : {Case{0, 1}, Case{1, 0}, Case{2, 2}}) {
    o.SetDifficultyFromMenu(c.listIndex);
    EXPECT_EQ(o.difficulty, c.stored);
  }
  o.SetDifficultyFromMenu(3);
  EXPECT_EQ(o.difficulty, 2);
}

TEST_F(GameStateTest, ProgramWideListsAndResourceKeys) {
  GameLists& l = GetGameLists();
  EXPECT_GE(l.allowedCommands.capacity(), 64u);
  EXPECT_GE(l.spawnPoints.capacity(), 64u);
  EXPECT_EQ(l.voiceSamples.size(), 32u);
  EXPECT_EQ(l.voiceUnits.size(), 32u);
  l.allowedCommands.push_back(5);
  l.voiceSamples[31].push_back("v.wav");
  GetHudPanels().compass = reinterpret_cast<Compass*>(&l);
  GetGameFlags().commandRestriction = true;
  ResetGameState();
  EXPECT_TRUE(GetGameLists().allowedCommands.empty());
  EXPECT_GE(GetGameLists().allowedCommands.capacity(), 64u);
  EXPECT_TRUE(GetGameLists().voiceSamples[31].empty());
  EXPECT_EQ(GetHudPanels().compass, nullptr);
  EXPECT_FALSE(GetGameFlags().commandRestriction);

  const char* const keys[] = {"bm_iron", "bm_aldinium", "bm_steel", "bm_highsteel", "bm_energy", "bm_water"};
  for (int r = 0; r < kResourceCount; ++r) EXPECT_STREQ(kResourceNameKeys[r], keys[r]);
}

}  // namespace
}  // namespace kvz
