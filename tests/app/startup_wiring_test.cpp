// The service interfaces by which the subsystems reach each other: every one is served by its
// program implementation after start-up, and the start-up wiring gives the buildings the
// interface's panel view.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ai/ai_services.h"
#include "ai/ait.h"
#include "ai/eai_plan.h"
#include "ai/player_command_table.h"
#include "ai/tube_pathfinder.h"
#include "app/app_device.h"
#include "app/app_test_services.h"
#include "app/game_app.h"
#include "app/program_services.h"
#include "base/service_seam.h"
#include "datakit/briefing_writer.h"
#include "economy/economy_install.h"
#include "economy/economy_services.h"
#include "economy/player_economy.h"
#include "entities/entity_panels.h"
#include "entities/object_creation.h"
#include "entities/template_loading.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "mission/briefing_player.h"
#include "mission/mission_program.h"
#include "mission/mission_services.h"
#include "mission/object_files.h"
#include "mission/scripting_program.h"
#include "mission/scripting_services.h"
#include "net/game_net_services.h"
#include "net/game_server.h"
#include "net/multiplayer_services.h"
#include "net/multiplayer_setup.h"
#include "net/net_context.h"
#include "net/net_driver.h"
#include "net/setup_model.h"
#include "net/voice_chat.h"
#include "render/render_device.h"
#include "sound/sound_services.h"
#include "support/null_services.h"
#include "support/null_sound.h"
#include "ui/building_panel_view.h"
#include "ui/game_input.h"
#include "ui/interface_services.h"
#include "ui/screens/game_renderer.h"
#include "units/group_unit_services.h"
#include "units/path_planner.h"
#include "units/route_services.h"
#include "units/unit_services.h"

namespace kvz {
namespace {

// The buildings' panel view back to none.
void ResetInstalledViews() { InstallBuildingPanelView(nullptr); }

// The buildings fill their panels through the HUD's view.
TEST(StartupWiringTest, TheStartUpWiringGivesTheBuildingsTheirPanelView) {
  ResetInstalledViews();
  ConnectSubsystems();
  EXPECT_EQ(GetBuildingPanelView(), &HudBuildingPanelView());
  ResetInstalledViews();
}

// Every seam: an interface through which a lower layer reaches a higher one, the program reaches
// a device (graphics, sound, network, a dialog, the picture decoder), or a tool or test puts in
// its own; each is served by its program implementation.
const std::vector<std::string> kServiceSeams = {
    "kvz::AppDevice",              "kvz::ComputerPlayerServices", "kvz::CrashServices",
    "kvz::EconomyServices",        "kvz::GameServerServices",     "kvz::GroupUnitServices",
    "kvz::MissionServices",        "kvz::NetServices",            "kvz::ObjectCreationServices",
    "kvz::PlayerCommandServices",  "kvz::RenderServices",         "kvz::RoutePlannerServices",
    "kvz::ScenarioActions",        "kvz::ScreenServices",         "kvz::ScriptingServices",
    "kvz::SetupSheet",             "kvz::SlideshowDecoder",       "kvz::SoundServices",
    "kvz::UiServices",             "kvz::UnitServices",           "kvz::VoiceChatServices",
};

// The seams through which a lower layer reaches up: after the program's start-up each answers
// with the implementation of the layer that owns it, also where a test had put another in.
TEST(StartupWiringTest, TheProgramsStartUpGivesEveryUpwardSeamItsOwnImplementation) {
  test::NullUi ui;
  InstallUi(&ui);
  InstallProgramServices();
  const struct {
    const char* seam;
    const void* serving;
    const void* program;
  } cases[] = {
      {"Ui", &Ui(), static_cast<UiServices*>(&Interface())},
      {"Server", &Server(), static_cast<GameServerServices*>(&GetGameServer())},
      {"Net", &Net(), static_cast<NetServices*>(&ProgramNet())},
      {"Missions", &Missions(), static_cast<MissionServices*>(&ProgramMissions())},
      {"Scripting", &Scripting(), static_cast<ScriptingServices*>(&ProgramImplementation<ScriptingProgram>())},
      {"ObjectCreation", &ObjectCreation(), &ProgramObjectCreation()},
      {"ComputerPlayers", &ComputerPlayers(), &ProgramComputerPlayers()},
      {"PlayerCommands", &PlayerCommands(), static_cast<PlayerCommandServices*>(&GetPlayerCommandTable())},
      {"UnitFramework", &UnitFramework(), &ProgramUnitFramework()},
      {"GroupUnits", &GroupUnits(), &ProgramGroupUnits()},
      {"RoutePlanner", &RoutePlanner(), &ProgramRoutePlanner()},
      {"Economy", &Economy(), &ProgramEconomy()},
      {"Renderer", &Renderer(), static_cast<RenderServices*>(&ProgramRenderDevice())},
      {"Screens", &ScreenService(), static_cast<ScreenServices*>(&ProgramScreens())},
      {"Application", &Application(), &ProgramAppDevice()},
  };
  for (const auto& c : cases) EXPECT_EQ(c.serving, c.program) << c.seam;
}

// After start-up each service interface has its program implementation installed, and no
// other: a seam without one, or one left to a replacement, fails here.
TEST(StartupWiringTest, EveryServiceInterfaceIsServedByItsProgramImplementationAfterStartUp) {
  InstallProgramServices();
  ResetInstalledViews();
  ConnectSubsystems();
  std::vector<std::string> seen;
  for (const ServiceSeamEntry& seam : AllServiceSeams()) {
    seen.push_back(seam.name);
    EXPECT_NE(std::find(kServiceSeams.begin(), kServiceSeams.end(), seam.name), kServiceSeams.end())
        << seam.name << " is a seam the list does not know";
    EXPECT_TRUE(seam.programServes()) << seam.name << " is not served by the program's implementation";
  }
  for (const std::string& name : kServiceSeams) {
    EXPECT_NE(std::find(seen.begin(), seen.end(), name), seen.end()) << name << " has no program implementation";
  }
  // A replacement shows until the program's own is given back.
  test::NullUi ui;
  InstallUi(&ui);
  auto uiSeam = std::find_if(AllServiceSeams().begin(), AllServiceSeams().end(),
                             [](const ServiceSeamEntry& seam) { return seam.name == "kvz::UiServices"; });
  ASSERT_NE(uiSeam, AllServiceSeams().end());
  EXPECT_FALSE(uiSeam->programServes());
  InstallUi(nullptr);
  EXPECT_TRUE(uiSeam->programServes());
  ResetInstalledViews();
}

// After start-up the economy's and the computer players' seams make each player record the
// program's economy and tactical AI, which the record owns and the services reach.
TEST(StartupWiringTest, EveryPlayerRecordGetsTheProgramsEconomyAndTacticalAiThroughTheirSeams) {
  InstallProgramServices();
  GameStateStruct& game = GetGameState();
  game.FreePlayerTable();
  game.AllocatePlayerTable();
  for (int p = 0; p < kPlayerCount; ++p) {
    PlayerRecord& record = *game.Player(p);
    Economy().MakePlayerEconomy(record);
    ComputerPlayers().MakeTacticalAi(record);
    ASSERT_NE(record.economy, nullptr) << p;
    ASSERT_NE(record.tacticalAi, nullptr) << p;
    EXPECT_EQ(dynamic_cast<PlayerEconomy*>(record.economyPart.get()), record.economy) << p;
    EXPECT_EQ(dynamic_cast<AIT*>(record.tacticalAiPart.get()), record.tacticalAi) << p;
  }
  ComputerPlayers().SetRunFlag(5, true);
  EXPECT_EQ(game.Player(5)->tacticalAi->runFlag, 1);
  game.FreePlayerTable();
}

// The economy makes the computer players' economic AI: the program's build plan and tube
// pathfinder; a test's computer players that make none leave the economy without them.
TEST(StartupWiringTest, TheEconomicAiIsTheProgramsPlanAndPathfinderMadeThroughTheComputerPlayers) {
  InstallProgramServices();
  EXPECT_NE(dynamic_cast<EAIBuildPlan*>(MakeEAIPlan().get()), nullptr);
  EXPECT_NE(dynamic_cast<AiTubePathfinder*>(MakeTubePathfinder().get()), nullptr);
  test::NullComputerPlayers none;
  InstallComputerPlayers(&none);
  EXPECT_EQ(MakeEAIPlan(), nullptr);
  EXPECT_EQ(MakeTubePathfinder(), nullptr);
  InstallComputerPlayers(nullptr);
}

// With nothing installed the program's network services answer, and the game server sends
// through its own driver, whose status and player-lost reports reach the game server.

TEST(StartupWiringTest, TheNetworkIsTheProgramsWithTheGameServersOwnDriver) {
  InstallNet(nullptr);
  EXPECT_EQ(&Net(), static_cast<NetServices*>(&ProgramNet()));
  ResetGameServer();
  GameServer& server = GetGameServer();
  ASSERT_NE(server.OwnDriver(), nullptr);
  EXPECT_EQ(server.Driver(), server.OwnDriver());
  EXPECT_NE(dynamic_cast<CNetDriver*>(server.Driver()), nullptr);
  // Single player: the own driver has no endpoint and the own player is 0.
  EXPECT_EQ(server.GetMode(), GameServer::Mode::kSinglePlayer);
  EXPECT_EQ(server.OwnPlayer(), 0);
}

// The multiplayer setup has no screen until the menus make one, the game server's lobby link is
// closed, and with nothing installed the voice chat is the setup's own, which does not start
// before a game; the setup's start table is empty at program start, and the driver's player
// names reach the setup.
TEST(StartupWiringTest, TheMultiplayerSetupAndItsVoiceChatAreTheProgramsOwn) {
  InstallVoiceChat(nullptr);
  MultiplayerSetup& setup = ProgramMultiplayer();
  EXPECT_EQ(&VoiceChatDevice(), static_cast<VoiceChatServices*>(&setup.Voice()));
  EXPECT_FALSE(setup.SetupScreenExists());
  EXPECT_FALSE(GetGameServer().Lobby().Active());
  EXPECT_FALSE(GetGameServer().Lobby().StartPending());
  EXPECT_FALSE(ProgramNet().SetupScreenExists());
  // The program-wide voice chat is the setup's; without a network game it does not start.
  EXPECT_EQ(ProgramVoiceChat(), &ProgramMultiplayer().Voice());
  EXPECT_FALSE(VoiceChatDevice().Init());
  for (uint8_t entry : SetupStartTable()) EXPECT_EQ(entry, 0xff);
  ResetGameServer();
  ProgramNet().InstallPlayerConnectionHandler();
  setup.CreateSetupScreen(2);
  ASSERT_TRUE(setup.SetupScreenExists());
  EXPECT_NE(setup.View(), nullptr);  // its widgets
  GetGameServer().OwnContext().ReportPlayerName("Host", 0, "127.0.0.1", false);
  EXPECT_EQ(ProgramMultiplayer().Model()->HumanCount(), 1);
  setup.CloseSetupScreen();
  EXPECT_FALSE(setup.SetupScreenExists());
}

// The briefing is the program's own: the loader's briefing.def and the mission start's camera
// read it directly, the first frame's start and update and the skip reach it through the
// missions.
TEST(StartupWiringTest, TheBriefingIsReachedThroughTheProgramsServices) {
  InstallMissions(nullptr);
  test::NullUi ui;
  test::NullSound sound;
  InstallUi(&ui);
  InstallSound(&sound);
  std::vector<BriefingCommand> steps;
  ASSERT_TRUE(ParseBriefing(datakit::BriefingText({datakit::BriefCamera(100.0f, 40.0f, -200.0f, 0.5f, 0.25f, 0, false),
                                                   datakit::BriefWait(60.0f)}),
                            steps));
  BriefingPlayer& player = GetBriefingPlayer();
  player.Clear();
  for (const BriefingCommand& step : steps) player.AddCommand(step);
  float position[3] = {};
  float pitch = 0.0f;
  float yaw = 0.0f;
  ASSERT_TRUE(player.GetStartCamera(position, pitch, yaw));
  EXPECT_EQ(position[0], 100.0f);
  EXPECT_EQ(position[1], 40.0f);
  EXPECT_EQ(position[2], -200.0f);
  EXPECT_EQ(pitch, 0.5f);
  EXPECT_EQ(yaw, 0.25f);
  Missions().BriefingStart();
  EXPECT_TRUE(Missions().BriefingRunning());
  Missions().BriefingUpdate(1.0f);
  EXPECT_TRUE(player.IsRunning());
  Missions().BriefingStop();
  EXPECT_FALSE(Missions().BriefingRunning());
  LoadBriefing("data\\scenarios\\none\\none");
  EXPECT_EQ(player.StepCount(), 0);
  EXPECT_FALSE(player.GetStartCamera(position, pitch, yaw));
  InstallUi(nullptr);
  InstallSound(nullptr);
}

class StartupTest : public test::AppTest {};

// The application's start-up runs the wiring, reads the unit voice lists and the definitions
// of the game folder (making each player record's economy and tactical AI), and loads the step
// sounds of each ground kind once.
TEST_F(StartupTest, StartUpWiresTheViewsMakesThePlayersPartsAndReadsTheVoiceListsDefinitionsAndStepSounds) {
  Game().Write("data/sounds/units/lists/moving01.txt", "move_a.wav\r\nmove_b.wav\r\n");
  Game().Write("data/sounds/u_movement/step_grass/grass1.wav", "RIFF");
  Game().Write("data/sounds/u_movement/step_snow/snow1.wav", "RIFF");
  Game().Write("data/sounds/u_movement/step_snow/snow2.wav", "RIFF");
  ResetInstalledViews();
  ASSERT_TRUE(App().InitInstance({}));
  EXPECT_EQ(GetBuildingPanelView(), &HudBuildingPanelView());
  // The definitions were read (their precaching screen ran to its end) between the music's
  // preparation and the graphics; the music itself waits for the first frame.
  const int definitions = test::FindCall("DrawPrecacheScreen 1.000000");
  EXPECT_GT(definitions, test::FindCall("ScanMusicFiles"));
  EXPECT_GT(test::FindCall("GraphInit"), definitions);
  EXPECT_EQ(test::FindCall("PlayMusic"), -1);
  ASSERT_NE(GetGameState().playerTable, nullptr);
  // The template loading gave every record the program's economy and tactical AI, which the
  // record owns.
  for (int p = 0; p < kPlayerCount; ++p) {
    const PlayerRecord& record = *GetGameState().Player(p);
    ASSERT_NE(record.economy, nullptr) << p;
    EXPECT_EQ(dynamic_cast<PlayerEconomy*>(record.economyPart.get()), record.economy) << p;
    ASSERT_NE(record.tacticalAi, nullptr) << p;
    EXPECT_EQ(dynamic_cast<AIT*>(record.tacticalAiPart.get()), record.tacticalAi) << p;
  }
  int32_t moving = -1;
  for (int32_t i = 0; i < UnitVoiceListCount(); ++i) {
    if (UnitVoiceListKind(i) == 6) moving = i;
  }
  ASSERT_GE(moving, 0);
  EXPECT_EQ(GetGameLists().voiceSamples[static_cast<size_t>(moving)],
            (std::vector<std::string>{"move_a.wav", "move_b.wav"}));
  const std::vector<size_t> steps = {1, 0, 0, 0, 2};  // grass, mud, road, sand, snow
  for (int32_t i = 0; i < kStepSoundSetCount; ++i) {
    EXPECT_EQ(StepSoundSet(i).size(), steps[static_cast<size_t>(i)]) << i;
  }
  // The main window's input goes to the game's input handler.
  EXPECT_EQ(App().MainWindow().GetInputHandler(), &GameInputHandler());
  // The player records free their economies and tactical AIs themselves: the definitions go first.
  FreeAllTemplates();
  ResetInstalledViews();
}

}  // namespace
}  // namespace kvz
