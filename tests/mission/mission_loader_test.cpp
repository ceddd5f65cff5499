// The mission loader over generated mission folders: the order of its log lines and progress
// texts, the folders it reads from, what stops a mission from starting, the transports of
// loaded units, the experience handed to fresh units, the unload, and the single-player start.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/log_manager.h"
#include "base/text_database.h"
#include "datakit/briefing_writer.h"
#include "datakit/canvas.h"
#include "datakit/menu_writer.h"
#include "datakit/mission_writer.h"
#include "economy/economy_install.h"
#include "economy/player_economy.h"
#include "entities/entity_panels.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "game/camera.h"
#include "game/frame_state.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "mission/briefing_player.h"
#include "mission/goal_list.h"
#include "mission/mission_loader.h"
#include "mission/mission_services.h"
#include "mission/object_files.h"
#include "mission/mission_events.h"
#include "net/fake_driver.h"
#include "net/game_messages.h"
#include "net/game_server.h"
#include "net/net_driver.h"
#include "platform/sys.h"
#include "render/render_services.h"
#include "sound/sound_services.h"
#include "support/null_services.h"
#include "support/null_sound.h"
#include "support/player_parts.h"
#include "ui/screens/game_renderer.h"
#include "ui/chat_window.h"
#include "ui/hud_setup.h"
#include "ui/main_menu.h"
#include "ui/ui_services.h"
#include "world/grid_fixture.h"

namespace kvz::test {
namespace {

constexpr int kCluster20 = 20 * 512 - 65536;
const char* const kLabels[] = {"i_ld_init", "i_ld_md",  "i_ld_world", "i_ld_snd", "i_ld_isnd", "i_ld_obj",
                               "i_ld_gui",  "i_ld_eai", "i_ld_log",   "i_ld_mus"};

// The loading progress as "set VALUE TEXT" and "add VALUE TEXT" (a call without text is left
// out: it keeps the last one).
class ProgressRenderer : public GameScreens {
 public:
  void UpdateLoadingScreen() override {}
  void SetLoadingProgress(float value, const char* label) override { Record("set", value, label); }
  void AddLoadingProgress(float increment, const char* label) override { Record("add", increment, label); }
  std::vector<std::string> calls;

 private:
  void Record(const char* kind, float value, const char* label) {
    if (label == nullptr) return;
    char text[96];
    std::snprintf(text, sizeof text, "%s %.3f %s", kind, static_cast<double>(value), label);
    calls.emplace_back(text);
  }
};


class MissionLoaderTest : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    for (const char* label : kLabels) Texts().Set(label, std::string("T:") + label);
    InstallScreenService(&progress_);
    InstallUi(&ui_);
    FreshStartFlag() = 1;
    ExperienceCarry() = 0.0f;
    CreateUnitPool() = 0.0f;
    GetGoalList().Clear();
    std::filesystem::create_directories(dir_.Path("save/work"));
    UnitTemplate* tank = EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
    tank->attack[0] = 30;
    tank->health = 100;
    tank->cargoSpace = 0;
    EntityWorld::Template("ship", "UnitNashorn", kCategoryUnit)->cargoSpace = 40;
    EntityWorld::Template("rover", "UnitNashorn", kCategoryUnit);  // unarmed

    mission_.mission = "m";
    mission_.res.isles.push_back({"data\\scenarios\\m\\isle0", 0});
    mission_.res.tileset = "default";
    mission_.res.startResources = {10, 20, 30, 40, 50, 60};
    datakit::MissionDefFile def;
    def.players = {{"Human", 0, 0}, {"Computer", 1, 1}};
    mission_.missionDef = def;
    mission_.goals = datakit::GoalsFile{{{"g1", false}, {"g2", true}}};
    datakit::ObjectFile own;
    own.objects.push_back({"tank", std::nullopt, {datakit::PositionCmd(kCluster20 + 100, 0, kCluster20 + 100)}});
    own.objects.push_back({"tank", std::nullopt, {datakit::PositionCmd(kCluster20 + 200, 0, kCluster20 + 100)}});
    mission_.playerObjects[0] = own;
    mission_.isles.push_back({"data\\scenarios\\m\\isle0", std::nullopt, {}});
  }
  void TearDown() override {
    UnloadMission();
    GetMissionEvents().Clear();
    GetBriefingPlayer().Clear();
    CloseHudSlot(GetHudPanels().setupChatWindow);
    ResetMainMenu();
    InstallScreenService(nullptr);
    InstallUi(nullptr);
    ResetTexts();
    FreshStartFlag() = 0;
    GetGameState().firstFrameDone = false;
    ExperienceCarry() = 0.0f;
    CreateUnitPool() = 0.0f;
    GetGoalList().Clear();
    GridTest::TearDown();
  }

  // Writes the mission and, unless `withWorld` is false, the isle's one land cluster.
  void WriteMission(bool withWorld = true) {
    ASSERT_TRUE(datakit::WriteMissionFolder(dir_.path(), mission_));
    if (withWorld) Cluster("data\\scenarios\\m\\isle0", 20, 20, Land(40).Owner(0));
  }
  void WriteGameFile(const std::string& path, const std::string& text) {
    std::string relative = path;
    for (char& c : relative) {
      if (c == '\\') c = '/';
    }
    dir_.Write(relative, text);
  }
  static int CountEntities(int player) {
    int n = 0;
    for (Entity* e = GetGameState().Player(player)->entityList; e != nullptr; e = e->nextOfOwner) ++n;
    return n;
  }
  // Positions of the lines in the log, -1 for a missing one.
  static std::vector<long> Positions(const std::string& log, const std::vector<std::string>& lines) {
    std::vector<long> out;
    for (const std::string& line : lines) {
      const size_t at = log.find(line);
      out.push_back(at == std::string::npos ? -1 : static_cast<long>(at));
    }
    return out;
  }

  // The map folder's mission events (one event) and its briefing: a start camera at (x, z), its
  // height above the ground, pitch and yaw.
  void WriteEventsAndBriefing(float x, float height, float z, float pitch, float yaw) {
    mission_.extraFiles["events"] = datakit::EventsFileText({datakit::EventBlock{"first", {}, {}, {}}});
    mission_.extraFiles["briefing.def"] =
        datakit::BriefingText({datakit::BriefCamera(x, height, z, pitch, yaw, 0, false)});
  }

  // The main menu's file: its main page alone, which the menu shows on entering it.
  void WriteMainMenu() {
    datakit::MenuEntry main("menu", "main_menu");
    main.Num("x_poz", 0).Num("y_poz", 0).Num("x_size", 1024).Num("y_size", 1024);
    main.Strs("enter_cb", {"enter_main"});
    dir_.Write("data/game/def", datakit::MenuFileText({main}));
  }

  datakit::MissionFolder mission_;
  ProgressRenderer progress_;
  NullUi ui_;
};

TEST(MissionFolders, MapAndStateFolders) {
  struct Case {
    const char* scenario;
    const char* mission;
    const char* map;
  };
  for (const Case& c : {Case{"", "m", "data\\scenarios\\m\\m"}, Case{"Camp", "m1", "data\\scenarios\\Camp\\m1"}}) {
    EXPECT_EQ(MapFolder(c.scenario, c.mission), c.map);
    EXPECT_EQ(StateFolder(c.map, nullptr), c.map);
    EXPECT_EQ(StateFolder(c.map, "save\\save0001"), "save\\save0001");
  }
  ResetGameState();
  EXPECT_EQ(MapFolder("m"), "data\\scenarios\\m\\m");  // no scenario selected
  EXPECT_STREQ(WorkFolder(), "save\\work");
}

TEST_F(MissionLoaderTest, LoadsInOrderWithItsProgressTexts) {
  WriteEventsAndBriefing(100.0f, 30.0f, 200.0f, 0.5f, 0.25f);
  WriteMission();
  ASSERT_EQ(LoadMission("m", nullptr), kLoadMissionOk);

  const std::string log = Logged();
  const std::vector<long> at = Positions(log, {"LoadMission: m start\n",
                                               "LoadMission: mission directory data\\scenarios\\m\\m\n",
                                               "LoadObjects: data\\scenarios\\m\\m\\player0\n",
                                               "LoadEvents: data\\scenarios\\m\\m\\events\n",
                                               "LoadEventsFlags: data\\scenarios\\m\\m\\event_flags.def\n",
                                               "LoadMission: end\n"});
  for (size_t i = 0; i < at.size(); ++i) {
    ASSERT_GE(at[i], 0) << i << "\n" << log;
    if (i > 0) {
      EXPECT_LT(at[i - 1], at[i]) << i;
    }
  }
  EXPECT_EQ(progress_.calls,
            (std::vector<std::string>{"set 0.000 T:i_ld_init", "add 0.000 T:i_ld_md", "add 0.150 T:i_ld_world",
                                      "add 0.120 T:i_ld_snd", "add 0.120 T:i_ld_isnd", "add 0.000 T:i_ld_obj",
                                      "add 0.020 T:i_ld_gui", "add 0.000 T:i_ld_eai", "set 1.000 T:i_ld_log",
                                      "set 1.000 T:i_ld_mus", "set 1.000 "}));
  // The map folder's events and briefing are read, and the events' hooks are on again.
  EXPECT_EQ(GetMissionEvents().Count(), 1);
  EXPECT_TRUE(GetMissionEvents().Enabled());
  EXPECT_EQ(GetBriefingPlayer().StepCount(), 1);

  GameStateStruct& game = GetGameState();
  EXPECT_EQ(game.missionName, "m");
  ASSERT_NE(MissionGrid(), nullptr);
  EXPECT_EQ(CountEntities(0), 2);
  EXPECT_EQ(game.Player(0)->control, kPlayerHuman);
  EXPECT_EQ(game.Player(1)->control, kPlayerComputer);
  EXPECT_FLOAT_EQ(game.Player(0)->stocks[kResourceIron], 60.0f);
  EXPECT_EQ(GetGoalList().Count(), 2);
  EXPECT_FALSE(GetGameState().firstFrameDone);  // a new game runs its first-frame work
  EXPECT_EQ(game.turnCounter, 0);
}

TEST_F(MissionLoaderTest, SaveWorkWinsForGoalsAndAGameLoadSkipsTheFirstFrame) {
  WriteEventsAndBriefing(100.0f, 30.0f, 200.0f, 0.5f, 0.25f);
  WriteMission();
  datakit::SaveFolderFiles work;
  work.mission = "m";
  work.goals = datakit::GoalsFile{{{"only", false}}};
  ASSERT_TRUE(datakit::WriteSaveFolder(dir_.path(), "save\\work", work));
  FreshStartFlag() = 0;
  ASSERT_EQ(LoadMission("m", "save\\work"), kLoadMissionOk);
  EXPECT_EQ(GetGoalList().Count(), 1);
  EXPECT_TRUE(GetGameState().firstFrameDone);
  // Events and the briefing come from the map folder, the events' state from the save.
  const std::string log = Logged();
  EXPECT_NE(log.find("LoadEvents: data\\scenarios\\m\\m\\events\n"), std::string::npos) << log;
  EXPECT_NE(log.find("LoadEventsFlags: save\\work\\event_flags.def\n"), std::string::npos) << log;
  EXPECT_EQ(GetMissionEvents().Count(), 1);
  EXPECT_EQ(GetBriefingPlayer().StepCount(), 1);
  // The mission's own player files belong to a fresh start only.
  EXPECT_EQ(CountEntities(0), 0);
  EXPECT_EQ(LoadedStateFolder(), "save\\work");
}

TEST_F(MissionLoaderTest, AMissionWithoutResOrWorldIsNotStarted) {
  mission_.res = datakit::ResFile{};
  WriteMission(false);
  std::filesystem::remove(dir_.Path("data/scenarios/m/m/res"));
  EXPECT_EQ(LoadMission("m", nullptr), kLoadMissionNoRes);
  EXPECT_EQ(MissionGrid(), nullptr);
  EXPECT_TRUE(GetGameState().missionName.empty());

  mission_.res.isles.push_back({"data\\scenarios\\m\\isle0", 0});
  WriteMission(false);  // an isle without cluster files
  EXPECT_EQ(LoadMission("m", nullptr), kLoadMissionNoWorld);
  EXPECT_EQ(MissionGrid(), nullptr);
  EXPECT_EQ(CountEntities(0), 0);
  const std::string log = Logged();
  EXPECT_NE(log.find("LoadMission: m not loaded: no cluster of the world could be read\n"), std::string::npos) << log;
}

TEST_F(MissionLoaderTest, AUnitWhoseTransportIsGoneStaysWhereItWasPlaced) {
  mission_.playerObjects[0].objects = {
      {"ship", 0x00000005u, {datakit::PositionCmd(kCluster20 + 300, 0, kCluster20 + 300)}},
      {"tank", 0x00000006u, {datakit::PositionCmd(kCluster20 + 100, 0, kCluster20 + 100), datakit::TransportCmd(0x7)}},
      {"rover", 0x00000007u, {datakit::PositionCmd(kCluster20 + 120, 0, kCluster20 + 100), datakit::TransportCmd(0x5)}}};
  WriteMission();
  ASSERT_EQ(LoadMission("m", nullptr), kLoadMissionOk);
  Entity* tank = GetEntityTable().FindEntity(6);
  Entity* rover = GetEntityTable().FindEntity(7);
  ASSERT_NE(tank, nullptr);
  ASSERT_NE(rover, nullptr);
  // The rover is no carrier: the tank stays out and forgets it.
  EXPECT_EQ(tank->state->transpId, kNoEntity);
  EXPECT_NEAR(tank->state->position[0], kCluster20 + 100, 8);  // placed on the lattice near its point
  EXPECT_NE(Logged().find("LoadMission: 00000006: transport 00000007 is no carrier"), std::string::npos);
  // The rover goes into the ship.
  Entity* ship = GetEntityTable().FindEntity(5);
  ASSERT_NE(ship, nullptr);
  ASSERT_EQ(ship->state->cargo.size(), 1u);
  EXPECT_EQ(ship->state->cargo[0], rover);
  // Aboard, it stands where the ship stands, as a saved game loaded back puts it.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(rover->state->position[i], ship->state->position[i]) << i;
    EXPECT_EQ(rover->state->floatPosition[i], static_cast<float>(ship->state->position[i])) << i;
  }
}

// The sea test of a unit's start: only what stands on the ground is "under sea" where the world
// has no terrain (the open sea beyond the isle's cluster). A tank there is; a ship, an aircraft
// and a tank aboard the ship are not, nor is anything on the isle.
TEST_F(MissionLoaderTest, OnlyWhatStandsOnTheGroundIsUnderTheOpenSea) {
  UnitTemplate* ferry = EntityWorld::Template("ferry", "UnitNashorn", kCategoryUnit);
  ferry->unitType = kWaterUnit;
  ferry->cargoSpace = 40;
  EntityWorld::Template("plane", "UnitNashorn", kCategoryUnit)->unitType = kAirUnit;
  const auto sea = [](int32_t dx) { return datakit::PositionCmd(kCluster20 - 2000 + dx, 0, kCluster20 + 300); };
  mission_.playerObjects[0].objects = {
      {"ferry", 0x5u, {sea(0)}},
      {"tank", 0x6u, {sea(0), datakit::TransportCmd(0x5)}},
      {"plane", 0x7u, {sea(100)}},
      {"tank", 0x8u, {datakit::PositionCmd(kCluster20 + 100, 0, kCluster20 + 100)}},
      {"tank", 0x9u, {sea(200)}}};
  WriteMission();
  ASSERT_EQ(LoadMission("m", nullptr), kLoadMissionOk);
  ASSERT_NE(GetEntityTable().FindEntity(6), nullptr);
  EXPECT_EQ(GetEntityTable().FindEntity(6)->state->transpId, 0x5u);
  const std::string log = Logged();
  size_t warnings = 0;
  for (size_t at = log.find("under sea"); at != std::string::npos; at = log.find("under sea", at + 1)) ++warnings;
  EXPECT_EQ(warnings, 1u) << log;  // the tank 0x9 alone
  EXPECT_NE(log.find("InitUnit: WARNING unit is under sea: "), std::string::npos) << log;
}

// A saved game comes back with every transport's cargo in its loading order, and every player's
// entities in the order they are updated in (those aboard a transport lead the list).
TEST_F(MissionLoaderTest, ASavedGameKeepsTheOrderOfTheCargoAndOfTheEntities) {
  const auto at = [](int32_t dx) { return datakit::PositionCmd(kCluster20 + dx, 0, kCluster20 + 300); };
  mission_.playerObjects[0].objects = {{"ship", 0x5u, {at(300)}},
                                       {"rover", 0x6u, {at(300), datakit::TransportCmd(0x5)}},
                                       {"rover", 0x7u, {at(300), datakit::TransportCmd(0x5)}},
                                       {"rover", 0x8u, {at(300), datakit::TransportCmd(0x5)}},
                                       {"tank", 0x9u, {at(100)}},
                                       {"tank", 0xau, {at(150)}}};
  WriteMission();
  ASSERT_EQ(LoadMission("m", nullptr), kLoadMissionOk);
  const auto cargo = [] {
    std::vector<EntityID> ids;
    for (const Entity* e : GetEntityTable().FindEntity(5)->state->cargo) ids.push_back(e->Id());
    return ids;
  };
  const auto standing = [] {
    std::vector<EntityID> ids;
    for (Entity* e = GetGameState().Player(0)->entityList; e != nullptr; e = e->nextOfOwner) {
      if (e->state->transpId == kNoEntity) ids.push_back(e->Id());
    }
    return ids;
  };
  const std::vector<EntityID> aboard = cargo();
  const std::vector<EntityID> order = standing();
  ASSERT_EQ(aboard.size(), 3u);
  ASSERT_EQ(order.size(), 3u);
  ASSERT_EQ(SavePlayerObjects(0, "save\\work", false), 0);
  FreshStartFlag() = 0;
  ASSERT_EQ(LoadMission("m", "save\\work"), kLoadMissionOk);
  EXPECT_EQ(cargo(), aboard);
  EXPECT_EQ(standing(), order);
  std::vector<EntityID> head;
  for (Entity* e = GetGameState().Player(0)->entityList; e != nullptr && head.size() < 3; e = e->nextOfOwner) {
    head.push_back(e->Id());
  }
  EXPECT_EQ(head, aboard);
}

// A saved game's map lies under the scenario its generic_data names, also when no scenario is
// selected (a slot without scenario_pos leaves none), and not under the mission's own name.
TEST_F(MissionLoaderTest, ASavedGameFindsItsMapUnderTheScenarioOfItsGenericData) {
  mission_.scenario = "Camp";
  WriteMission();
  FreshStartFlag() = 0;
  ASSERT_EQ(GetGameState().scenario.current, nullptr);
  WriteGameFile("save\\work\\generic_data", "Camp\nm\n0.000000\n");
  ASSERT_EQ(LoadMission("m", "save\\work"), kLoadMissionOk);
  EXPECT_EQ(LoadedMapFolder(), "data\\scenarios\\Camp\\m");
  // generic_data of another mission says nothing of this one: the current scenario's rule.
  WriteGameFile("save\\work\\generic_data", "Camp\nother\n0.000000\n");
  EXPECT_EQ(LoadMission("m", "save\\work"), kLoadMissionNoRes);
}

TEST_F(MissionLoaderTest, WithoutFreshArmedUnitsThePoolGoesToCreateUnit) {
  mission_.playerObjects.clear();
  WriteMission();
  WriteGameFile("save\\work\\generic_data", "\nm\n123.000000\n");
  ExperienceCarry() = 500.0f;
  ASSERT_EQ(LoadMission("m", nullptr), kLoadMissionOk);
  EXPECT_FLOAT_EQ(CreateUnitPool(), 623.0f);
  EXPECT_FLOAT_EQ(ExperienceCarry(), 0.0f);
}

TEST_F(MissionLoaderTest, FreshArmedUnitsShareThePoolUpTo22000Each) {
  // Three fresh units of the local player: two armed, one not; one armed unit not fresh.
  Entity* a = EntityWorld::Spawn("tank", 0, kCluster20 + 100, kCluster20 + 100);
  Entity* b = EntityWorld::Spawn("tank", 0, kCluster20 + 150, kCluster20 + 100);
  Entity* rover = EntityWorld::Spawn("rover", 0, kCluster20 + 200, kCluster20 + 100);
  Entity* old = EntityWorld::Spawn("tank", 0, kCluster20 + 250, kCluster20 + 100);
  ASSERT_TRUE(a && b && rover && old);
  for (Entity* e : {a, b, rover}) e->state->flags |= kStateFreshUnit;
  for (Entity* e : {a, b, rover, old}) e->state->experience = 0.0f;
  ExperienceCarry() = 50000.0f;
  platform::SRand(7);
  DistributeExperience();
  // The list runs newest first (b before a); share 25000 is cut to 22000 before the random part.
  platform::SRand(7);
  const float first = 22000.0f + static_cast<float>(platform::Rand() % 200);
  const float second = 22000.0f + static_cast<float>(platform::Rand() % 200);
  EXPECT_FLOAT_EQ(b->state->experience, first);
  EXPECT_FLOAT_EQ(a->state->experience, second);
  EXPECT_EQ(a->state->level, 2);
  EXPECT_FLOAT_EQ(rover->state->experience, 0.0f);
  EXPECT_FLOAT_EQ(old->state->experience, 0.0f);
  EXPECT_FLOAT_EQ(ExperienceCarry(), 50000.0f - first - second);
}

// mission.def copies a player's logo into data\temp; the load keeps each logo's texture for the
// models of its owner, and the unload, which frees the mission's textures, forgets them.
TEST_F(MissionLoaderTest, TheLoadKeepsEachPlayersLogoTextureUntilTheUnload) {
  dir_.Write("data/textures/logos/blue.tga", datakit::Canvas(8, 8, 0xFF2060F0u).Tga());
  dir_.Write("data/textures/logos/red.tga", datakit::Canvas(8, 8, 0xFFE02020u).Tga());
  mission_.missionDef->icons = {{0.0f, "blue.tga"}, {3.0f, "red.tga"}};
  WriteMission();
  ASSERT_EQ(LoadMission("m", nullptr), kLoadMissionOk);
  const int32_t* logos = GetGameState().playerLogoTextures;
  for (int p = 0; p < kNetworkPlayerCount; ++p) {
    SCOPED_TRACE(p);
    if (p == 0 || p == 3) {
      ASSERT_GE(logos[p], 0);
      EXPECT_EQ(logos[p], Renderer().crTGet("data\\temp", ("player" + std::to_string(p)).c_str(), 1));
    } else {
      EXPECT_EQ(logos[p], -1);
    }
  }
  EXPECT_NE(logos[0], logos[3]);
  EXPECT_EQ(UnloadMission(), 0);
  for (int p = 0; p < kNetworkPlayerCount; ++p) EXPECT_EQ(logos[p], -1) << p;
}

TEST_F(MissionLoaderTest, UnloadTwiceIsHarmless) {
  WriteMission();
  ASSERT_EQ(LoadMission("m", nullptr), kLoadMissionOk);
  EXPECT_EQ(UnloadMission(), 0);
  EXPECT_EQ(UnloadMission(), 0);
  EXPECT_EQ(MissionGrid(), nullptr);
  EXPECT_EQ(CountEntities(0), 0);
  EXPECT_EQ(GetEntityTable().RegisteredCount(), 0u);
  EXPECT_TRUE(GetGameState().missionName.empty());
}

TEST_F(MissionLoaderTest, TheSinglePlayerStartRunsTheMissionOrGoesBackToTheMenu) {
  GameServer& server = GetGameServer();
  WriteEventsAndBriefing(float(kCluster20 + 256), 30.0f, float(kCluster20 + 256), 0.25f, 0.5f);
  WriteMission();
  ASSERT_EQ(server.LoadMissionGame("", "m", nullptr), kLoadMissionOk);
  GameStateStruct& game = GetGameState();
  EXPECT_EQ(game.appMode, AppMode::Mission);
  EXPECT_EQ(FreshStartFlag(), 0);
  EXPECT_EQ(game.allianceWithTurn, 0);
  EXPECT_EQ(server.otherAlliancePlayers, 1);  // the computer player of alliance 1
  EXPECT_EQ(game.Player(0)->teamMask, 1);
  EXPECT_FLOAT_EQ(GetFrameState().yaw, 0.5f);
  EXPECT_FLOAT_EQ(GetFrameState().pitch, 0.25f);
  EXPECT_NE(Logged().find("\nLoaded: Scenario: , Mission: m\n"), std::string::npos);
  CaptureLog();

  WriteMainMenu();
  EXPECT_EQ(server.LoadMissionGame("", "nowhere", nullptr), kLoadMissionNoRes);
  EXPECT_EQ(game.appMode, AppMode::MainMenu);
  EXPECT_TRUE(GetMainMenu().shown) << Logged();
  EXPECT_EQ(Logged().find("Loaded: Scenario"), std::string::npos);
}

// The damage voice of the last mission does not silence the first hit of the next one: every
// start forgets the unit warned last and the time of that warning.
TEST_F(MissionLoaderTest, EveryStartResetsTheDamageVoice) {
  struct VoiceCount : NullSound {
    int PlayEffect(const char* name, const SampleParams*, const char* folder, const SoundPosition*) override {
      count += std::string(folder ? folder : "") + "|" + (name ? name : "") == "data\\sounds\\voice|c015.wav";
      return 0;
    }
    int count = 0;
  };
  WriteMission();
  VoiceCount sound;
  InstallSound(&sound);
  int heard[2] = {};
  for (int start = 0; start < 2; ++start) {
    if (start > 0) {
      UnloadMission();
      FreshStartFlag() = 1;  // as a new game's start sets it
    }
    if (GetGameServer().LoadMissionGame("", "m", nullptr) != kLoadMissionOk) break;
    Entity* tank = GetGameState().Player(0)->entityList;
    if (tank == nullptr) break;
    tank->TakeDamage(5, nullptr);
    tank->TakeDamage(5, nullptr);  // the unit warned last stays silent
    heard[start] = sound.count;
  }
  InstallSound(nullptr);
  EXPECT_EQ(heard[0], 1);
  EXPECT_EQ(heard[1], 2);
}

TEST_F(MissionLoaderTest, TheStartSwitchesTheComputerPlayersEconomicAIOnOnlyWhenTheConstantAsks) {
  WriteMission();
  GameServer& server = GetGameServer();
  // The players' economies: every player record owns one.
  InstallEconomy(nullptr);
  test::MakeProgramEconomies();
  const int saved = EAI_IsActive;
  for (const int constant : {0, 1}) {
    EAI_IsActive = constant;
    ASSERT_EQ(server.LoadMissionGame("", "m", nullptr), kLoadMissionOk);
    GameStateStruct& game = GetGameState();
    // Player 1 is the mission's computer player; the human player 0 never gets it.
    for (int player : {0, 1}) {
      ASSERT_NE(game.Player(player), nullptr);
      ASSERT_NE(game.Player(player)->economy, nullptr);
    }
    EXPECT_EQ(game.Player(0)->economy->eaiActive, 0) << constant;
    EXPECT_EQ(game.Player(1)->economy->eaiActive, constant != 0 ? 1 : 0) << constant;
    if (constant != 0) {
      EXPECT_EQ(game.Player(1)->unitSpeed, 2);
    }
    UnloadMission();
  }
  EAI_IsActive = saved;
  // The economies go with the test.
  for (int player = 0; player < kPlayerCount; ++player) {
    if (PlayerRecord* record = GetGameState().Player(player)) {
      record->economy = nullptr;
      record->economyPart.reset();
    }
  }
}

// The loading screen of a network start: each frame of a barrier wait gives the test its turn
// (the messages of the other computers arrive there). A wait that goes on too long ends the
// session, so a failing test stops instead of waiting for ever.
class BarrierRenderer : public ProgressRenderer {
 public:
  void UpdateLoadingScreen() override {
    const int barrier = GetGameServer().waitingBarrier;
    if (barrier == 0) return;
    if (++frames > 50) {
      GetGameServer().ResetSession();
      return;
    }
    if (atBarrier) atBarrier(barrier, framesAt[barrier]++);
  }
  std::function<void(int barrier, int frame)> atBarrier;
  int frames = 0;
  int framesAt[3] = {};
};

class NetworkStartTest : public MissionLoaderTest {
 protected:
  void SetUp() override {
    MissionLoaderTest::SetUp();
    InstallScreenService(&barriers_);
    WriteMission();
    GameServer& server = GetGameServer();
    server.SetDriver(&driver_);
    NetworkGameFlag() = 1;
    SessionSettings().scenarioName = "";
    SessionSettings().missionName = "m";
  }
  void TearDown() override {
    ResetGameServer();
    SessionSettings() = NetSessionSettings{};
    MissionLoaderTest::TearDown();
  }
  // The session of the server (player 0) and `clients` humans: alliances 0, 1, 0 by player.
  void Session(bool server, int own, int clients) {
    driver_.server = server;
    driver_.own = own;
    driver_.players = clients + 1;
    for (int p = 0; p <= clients; ++p) {
      GetGameServer().netPlayerSlots[p] = NetPlayerSlot{static_cast<uint8_t>(p % 2), 1, 0};
      driver_.playerNames[p] = "P" + std::to_string(p);
    }
    GetGameServer().expectedCount = clients + 1;  // as after the last hello
  }
  std::string NetLogged() {
    LogManager().CloseAll();
    return dir_.Exists("logs/net.log") ? dir_.Read("logs/net.log") : std::string();
  }
  // The types of the messages sent to a destination, in order.
  std::vector<int> SentTypes(int destination) const {
    std::vector<int> types;
    for (const Sent& s : driver_.sent)
      if (s.destination == destination && s.bytes[0] != KVMSG_ChangeWeather) types.push_back(s.bytes[0]);
    return types;
  }

  FakeDriver driver_;
  BarrierRenderer barriers_;
};

TEST_F(NetworkStartTest, TheServerPassesEachBarrierOnlyWhenEveryComputerReportedOrWasLost) {
  Session(true, 0, 2);
  GameServer& server = GetGameServer();
  barriers_.atBarrier = [&](int barrier, int frame) {
    EXPECT_EQ(GetHudPanels().setupChatWindow, nullptr) << barrier;  // made once every computer has started
    if (barrier == GameServer::kBarrierLoaded) {
      // Not before both clients loaded: the server's own report is one of three. (The frame
      // after the wait's last Update, frame 2, follows the pass.)
      if (frame < 2) {
        EXPECT_TRUE(SentTypes(kToAllPlayers).empty()) << frame;
        driver_.Put(WriteSignal(KVMSG_LoadingDone), frame + 1);
      }
      return;
    }
    if (frame < 2) {
      EXPECT_EQ(SentTypes(kToAllPlayers), std::vector<int>{KVMSG_StartMission}) << frame;
    }
    // Player 1 reports, player 2 is lost before he does: the loss counts as his report.
    if (frame == 0) driver_.Put(WriteSignal(KVMSG_EAIInitDone), 1);
    if (frame == 1) driver_.events.push_back({kDriverPlayerLeft, 2});
  };
  ASSERT_EQ(server.LoadMissionGame(nullptr, nullptr, nullptr), kLoadMissionOk);
  EXPECT_EQ(barriers_.framesAt[1], 3);
  EXPECT_EQ(barriers_.framesAt[2], 3);
  // At the end the own unit speed is announced.
  EXPECT_EQ(SentTypes(kToAllPlayers), (std::vector<int>{KVMSG_StartMission, KVMSG_ShowMission, KVMSG_PlayerSetting}));
  EXPECT_EQ(driver_.resendPeriods, (std::vector<uint32_t>{5000, 2000, 1000}));
  EXPECT_EQ(driver_.silenceResets, 1);
  EXPECT_NE(GetHudPanels().setupChatWindow, nullptr);
  GameStateStruct& game = GetGameState();
  EXPECT_EQ(game.appMode, AppMode::Mission);
  EXPECT_TRUE(server.missionRunning);
  EXPECT_NE(server.Tracker(), nullptr);
  EXPECT_EQ(game.allianceWithTurn, 0);  // a new game starts alliance 0's turn
  EXPECT_EQ(game.localPlayer, 0);
  for (int p = 1; p <= 2; ++p) {
    EXPECT_EQ(game.Player(p)->control, kPlayerHuman) << p;
    EXPECT_EQ(game.Player(p)->name, "P" + std::to_string(p)) << p;
    EXPECT_EQ(game.Player(p)->alliance, p % 2) << p;
  }
  EXPECT_EQ(game.allianceMemberCount[0], 2u);
  EXPECT_EQ(game.allianceMemberCount[1], 1u);
  EXPECT_FLOAT_EQ(GetFrameState().yaw, 0.0f);
  EXPECT_FLOAT_EQ(GetFrameState().pitch, kCameraPi / 4.0f);
  const std::string log = NetLogged();
  const std::vector<long> at = Positions(log, {"\nGS: Receive KVMSG_LoadingDone", "\nGS: Send KVMSG_StartMission to all players at ",
                                               "\nMission loaded on all computers !\n", "\nGS: Receive KVMSG_EAIInitDone",
                                               "\nGS: Send KVMSG_ShowMission to all players at ", "\nEAI intitialized on all computers !\n"});
  for (size_t i = 0; i < at.size(); ++i) EXPECT_NE(at[i], -1) << i;
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
}

TEST_F(NetworkStartTest, AServerAloneWithComputerPlayersPassesBothBarriersWithItsOwnReports) {
  Session(true, 0, 0);
  GameServer& server = GetGameServer();
  server.computerPlayers[0] = 1;
  server.netPlayerSlots[1] = NetPlayerSlot{1, 1, 0};
  ASSERT_EQ(server.LoadMissionGame(nullptr, nullptr, nullptr), kLoadMissionOk);
  EXPECT_EQ(barriers_.frames, 0);
  EXPECT_EQ(SentTypes(kToAllPlayers), (std::vector<int>{KVMSG_StartMission, KVMSG_ShowMission, KVMSG_PlayerSetting}));
  EXPECT_EQ(GetGameState().Player(1)->control, kPlayerComputer);
  EXPECT_EQ(GetGameState().Player(1)->alliance, 1);
  EXPECT_EQ(GetGameState().appMode, AppMode::Mission);
}

TEST_F(NetworkStartTest, AClientReportsEachBarrierAndGoesOnWhenTheServerSaysSo) {
  Session(false, 1, 1);
  GameServer& server = GetGameServer();
  barriers_.atBarrier = [&](int barrier, int frame) {
    // Its own report went first; the server's answer is carried out by the next Update.
    EXPECT_EQ(SentTypes(kToServerPlayer).size(), static_cast<size_t>(barrier)) << barrier;
    if (frame == 0) driver_.Put(WriteTickMessage(barrier == 1 ? KVMSG_StartMission : KVMSG_ShowMission, 77), 0);
  };
  driver_.serverTime = 1234;
  ASSERT_EQ(server.LoadMissionGame(nullptr, nullptr, nullptr), kLoadMissionOk);
  EXPECT_EQ(SentTypes(kToServerPlayer), (std::vector<int>{KVMSG_LoadingDone, KVMSG_EAIInitDone}));
  EXPECT_EQ(barriers_.framesAt[1], 2);
  EXPECT_EQ(barriers_.framesAt[2], 2);
  EXPECT_EQ(server.Tracker(), nullptr);
  EXPECT_NE(GetHudPanels().setupChatWindow, nullptr);
  EXPECT_EQ(GetGameState().localPlayer, 1);
  EXPECT_EQ(GetGameState().appMode, AppMode::Mission);
  const std::string log = NetLogged();
  EXPECT_NE(log.find("\nGS: Receive KVMSG_StartMission at 1234"), std::string::npos) << log;
  EXPECT_NE(log.find("\nGS: Receive KVMSG_ShowMission at 1234"), std::string::npos) << log;
}

TEST_F(NetworkStartTest, AStartWhoseSessionEndsWhileWaitingGoesBackToTheMenu) {
  Session(false, 1, 1);
  WriteMainMenu();
  ASSERT_EQ(GetGameServer().LoadMissionGame(nullptr, nullptr, nullptr), kLoadMissionOk);
  EXPECT_EQ(barriers_.frames, 51);
  EXPECT_EQ(GetGameState().appMode, AppMode::MainMenu);
  EXPECT_TRUE(GetMainMenu().shown);
  EXPECT_EQ(GetHudPanels().setupChatWindow, nullptr);
  EXPECT_FALSE(GetGameServer().missionRunning);
}

}  // namespace
}  // namespace kvz::test
