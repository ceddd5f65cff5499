// The game tick against recording services: the order of one tick, the frame of every
// application mode, the pending load, the nested tick, the quit check, the end of a mission and
// the hand-over to the web lobby.
#include "game/game_tick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/app_device.h"
#include "app/app_flags.h"
#include "app/crash_services.h"
#include "app/registry_key.h"
#include "base/packed_file_system.h"
#include "entities/entity_pass.h"
#include "game/camera.h"
#include "game/frame_state.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "game/user_paths.h"
#include "game/weather_blend.h"
#include "mission/mission_services.h"
#include "net/game_net_services.h"
#include "net/net_services.h"
#include "platform/settings.h"
#include "platform/sys.h"
#include "render/render_device.h"
#include "render/renderer.h"
#include "support/null_services.h"
#include "support/null_sound.h"
#include "support/temp_dir.h"
#include "ui/screens/game_renderer.h"
#include "ui/ui_services.h"

namespace kvz {
namespace {

// One log shared by the recording services, so a test can compare the order of calls across
// different services and not just within one. It outlives each test; SetUp empties it, and a test
// empties it again to look at a single tick.
std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}
void Record(std::string call) { Calls().push_back(std::move(call)); }

// Pads to eight lower-case digits, so 0 becomes "00000000" and 0xFFFFFFFF "ffffffff". The colours
// in expected calls must be written that way.
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

// One object plays two roles: SetUp installs it both as the renderer and as the screen service, so
// the clear colour and the frame drawn after it land in the log in their true order.
class RecordingRenderer : public RenderDevice, public GameScreens {
 public:
  void crSetClearColor(uint32_t argb) override { Record("crSetClearColor " + Hex(argb)); }
  void DrawGameFrame() override { Record("DrawGameFrame"); }
  void DrawMainMenuFrame() override { Record("DrawMainMenuFrame"); }
  void DrawConnectingFrame() override { Record("DrawConnectingFrame"); }
  void DrawStatisticsFrame() override { Record("DrawStatisticsFrame"); }
  void DrawLoadingFrame() override { Record("DrawLoadingFrame"); }
  void DrawLoadingWaitFrame() override { Record("DrawLoadingWaitFrame"); }
  void DrawLobbyConnectFrame() override { Record("DrawLobbyConnectFrame"); }
  void DrawCreditsFrame() override { Record("DrawCreditsFrame"); }
  bool PlayVideoFrame() override {
    Record("PlayVideoFrame");
    return true;
  }
  void UpdateSoundListener() override { Record("UpdateSoundListener"); }
  void RestartMenuScene() override { Record("RestartMenuScene"); }
  void ResetStatusBarRects() override { Record("ResetStatusBarRects"); }
  void ResetEntityScreenPoints() override { Record("ResetEntityScreenPoints"); }
};

class RecordingSound : public test::NullSound {
 public:
  // The words " folder" and " position" are added only for non-null pointers. An exact match on
  // "PlayEffect mission_failed.wav" therefore also shows that neither was passed. The sample
  // parameters are not recorded.
  int PlayEffect(const char* name, const SampleParams*, const char* folder, const SoundPosition* position) override {
    Record(std::string("PlayEffect ") + name + (folder ? " folder" : "") + (position ? " position" : ""));
    return 0;
  }
};

class RecordingUi : public test::NullUi {
 public:
  // Set by the test and not changed by ToggleGameMapWindow, which only records. A test that wants
  // the map closed afterwards has to clear it itself.
  bool gameMapShown = false;
  void ShowMainMenu() override { Record("ShowMainMenu"); }
  // std::to_string writes six decimals, so 3.5 is logged as "3.500000". The frame state is copied
  // during the call because the same tick moves the steps on later, and a look after the tick
  // would find the new ones.
  void WindowManagerTick(float realTime) override {
    Record("WindowManagerTick " + std::to_string(realTime));
    const FrameState& frame = GetFrameState();
    seen.push_back({frame.RealTime(), frame.RealStep(), frame.GameStep()});
  }
  struct Seen {
    float realTime, realStep, gameStep;
  };
  std::vector<Seen> seen;  // what the window manager's tick found in the frame state
  void CloseAllWindows() override { Record("CloseAllWindows"); }
  void ShowPointer(bool show) override { Record(show ? "ShowPointer 1" : "ShowPointer 0"); }
  bool IsGameMapWindowShown() override { return gameMapShown; }
  void ToggleGameMapWindow() override { Record("ToggleGameMapWindow"); }
  void ClosePathActionMenu() override { Record("ClosePathActionMenu"); }
  void HideHudWindows() override { Record("HideHudWindows"); }
};

class RecordingMissions : public test::NullMissions {
 public:
  bool scenarioRunning = false;
  void RunScenario() override { Record("RunScenario"); }
  bool ScenarioRunning() override { return scenarioRunning; }
  void UnloadMission() override { Record("UnloadMission"); }
  // The entity pass is noticed by the node effects it leaves waiting. Its entry goes in before the
  // save's own, so the log shows the pass came first.
  int SaveGame(const char* folder, int mode) override {
    // The carry-over save follows an entity pass, which deleted what had been marked dead.
    if (TakeNodeEffectsWaiting() != nullptr) Record("entity pass");
    Record(std::string("SaveGame ") + folder + " " + std::to_string(mode));
    return saveResult;
  }
  // What SaveGame returns: with 0 the campaign goes on, while the failed-save test sets -2 and
  // expects it to stay where it is.
  int saveResult = 0;
  void StripCarryOverSave(const char* folder) override { Record(std::string("StripCarryOverSave ") + folder); }
  void BriefingStop() override { Record("BriefingStop"); }
  void CameraFxStopEffect() override { Record("CameraFxStopEffect"); }
};

class RecordingNet : public GameNetServices {
 public:
  void GameServerUpdate() override { Record("GameServerUpdate"); }
  // A null folder is written as "(null)", since appending a null pointer to a std::string is
  // undefined. It also keeps a load without a save apart from one with an empty folder name.
  void LoadMissionGame(const char* scenario, const char* mission, const char* saveFolder) override {
    Record(std::string("LoadMissionGame ") + scenario + " " + mission + " " + (saveFolder ? saveFolder : "(null)"));
  }
  bool LoadParameterFile(const char*) override { return false; }
  bool ParseAddress(const char*) override { return false; }
};

// Opening a page and ending the process are only written down, so the test program survives them.
// ExitProcess returns here, and the tick runs on to its end after it.
class RecordingDevice : public test::NullDevice {
 public:
  void OpenUrl(const std::string& url) override { Record("openUrl " + url); }
  void ExitProcess(int code) override { Record("exit " + std::to_string(code)); }
};

class RecordingCrash : public CrashServices {
 public:
  void ImageInit() override {}
  void InstallCrashFilter() override {}
  void ImageCleanup() override {}
  void DeleteCrashFlag() override { Record("DeleteCrashFlag"); }
};

// The time in milliseconds that the platform layer reads during these tests. It moves only when a
// test assigns it, so each step and limit is exact: 3500 is 3.5 s.
uint32_t g_tick = 0;

// Runs each test in its own settings folder and working directory, with program-wide state reset
// and the recording services installed. The services are members of the fixture, so they must be
// uninstalled before it goes.
class GameTickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config_ = std::make_unique<test::ScopedSettingsFolder>();
    cd_ = std::make_unique<test::ScopedChdir>(game_.path());
    FileSystem().UnmountAll();
    ResetGameState();
    ResetFrameState();
    ResetGameTick();
    ResetAppFlags();
    NetworkGameFlag() = 0;
    ResetGameConstants();
    g_tick = 1000;
    // The lambda captures nothing and reads the global, so a later assignment to g_tick takes
    // effect at the next reading of the clock.
    platform::SetTickCountSource([] { return g_tick; });
    InstallRenderer(&renderer_);
    InstallScreenService(&renderer_);
    InstallSound(&sound_);
    InstallUi(&ui_);
    InstallMissions(&missions_);
    InstallNet(&net_);
    InstallCrash(&crash_);
    InstallApplication(&device_);
    ResetUserPaths();
    crResetContext();
    // Comes last, so that nothing the resets or installations may have recorded shows up in a
    // test's expected calls.
    Calls().clear();
  }
  void TearDown() override {
    // The installed pointers lead to members of this fixture, which is destroyed after each test;
    // left in place they would dangle into the next one.
    InstallRenderer(nullptr);
    InstallScreenService(nullptr);
    InstallSound(nullptr);
    InstallUi(nullptr);
    InstallMissions(nullptr);
    InstallNet(nullptr);
    InstallCrash(nullptr);
    InstallApplication(nullptr);
    ResetUserPaths();
    ResetCamera();
    crResetContext();
    ResetGameTick();
    ResetGameState();
    ResetFrameState();
    ResetAppFlags();
    platform::SetTickCountSource(nullptr);
    // Undone in the reverse order of SetUp: the working directory is given back first, while game_
    // still exists, and then the settings folder.
    cd_.reset();
    config_.reset();
  }

  // The calls of one tick without the preamble's fixed calls.
  std::vector<std::string> FrameCalls() {
    std::vector<std::string> out;
    for (const std::string& call : Calls()) {
      // rfind(prefix, 0) == 0 asks whether the call starts with the prefix. Two of the entries
      // carry a time or a colour and cannot be compared whole. LoadMissionGame and RunScenario are
      // not dropped, so a test sees them if they happen.
      if (call == "GameServerUpdate" || call.rfind("WindowManagerTick", 0) == 0 || call.rfind("crSetClearColor", 0) == 0)
        continue;
      out.push_back(call);
    }
    return out;
  }

  // Stores the flag as an earlier run would have left it. An ASSERT that fails in here returns
  // from this helper only, not from the test that called it.
  void WriteLobbyFlag(uint32_t flag) {
    RegistryKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kSettingsKeyPath), 1);
    ASSERT_TRUE(WriteSetting(key, SettingId::LobbyConnectionFlag, flag));
  }
  // ASSERT macros need a function returning void, so this one starts from 0 and returns whatever
  // ReadSetting put there.
  uint32_t ReadLobbyFlag() {
    RegistryKey key;
    key.Open(HKEY_CURRENT_USER, kSettingsKeyPath);
    uint32_t flag = 0;
    ReadSetting(key, SettingId::LobbyConnectionFlag, flag);
    return flag;
  }

  // Declared before cd_, and so destroyed after it: the folder outlives the change of directory
  // into it.
  test::TempDir game_;
  std::unique_ptr<test::ScopedSettingsFolder> config_;
  std::unique_ptr<test::ScopedChdir> cd_;
  RecordingRenderer renderer_;
  RecordingSound sound_;
  RecordingUi ui_;
  RecordingMissions missions_;
  RecordingNet net_;
  RecordingCrash crash_;
  RecordingDevice device_;
};

// The mode is a plain int so that the table can also hold numbers that name no mode, such as 13
// and -1. The frame lists the exact calls left by FrameCalls, in order.
struct ModeCase {
  int mode;
  std::vector<std::string> frame;
  uint32_t clearColor;
};

TEST_F(GameTickTest, EveryModeRunsItsFrame) {
  // Mode 2 alone clears to ffffffff; the other rows clear to 0. Modes 11, 13 and -1 draw nothing,
  // yet the server update and the clear are still expected of them.
  const std::vector<ModeCase> cases = {
      {0, {"DrawMainMenuFrame"}, 0},
      {1, {"DrawMainMenuFrame", "UpdateSoundListener"}, 0},
      {2, {"DrawGameFrame"}, 0xFFFFFFFF},
      {3, {"PlayVideoFrame"}, 0},
      {4, {"DrawStatisticsFrame"}, 0},
      {5, {"DrawConnectingFrame"}, 0},
      {6, {"DrawLoadingFrame"}, 0},
      {7, {"DrawLoadingWaitFrame"}, 0},
      {11, {}, 0},
      {12, {"DrawCreditsFrame"}, 0},
      {13, {}, 0},
      {-1, {}, 0},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.mode);
    GetGameState().appMode = static_cast<AppMode>(c.mode);
    GetGameState().firstFrameDone = true;  // the mission frame's first-frame events aside
    Calls().clear();
    GameTick();
    EXPECT_EQ(FrameCalls(), c.frame);
    EXPECT_EQ(Calls().front(), "GameServerUpdate");
    EXPECT_NE(std::find(Calls().begin(), Calls().end(), "crSetClearColor " + Hex(c.clearColor)), Calls().end());
  }
}

// The in-game menu keeps the weather going: the frame blends from the record in force towards
// the next one.
TEST_F(GameTickTest, TheInGameMenuBlendsTheWeather) {
  GameStateStruct& game = GetGameState();
  test::ScheduleTemperatureBlend(100.0f);
  game.appMode = AppMode::InGameMenu;
  // The tick count stands still from StartGameClock to the end of the tick, so the frame is
  // computed at game time 25 exactly, where the blend must give 12.5.
  g_tick = 0;
  StartGameClock(25.0f);
  GameTick();
  EXPECT_FLOAT_EQ(game.temperature, 12.5f);
}

TEST_F(GameTickTest, OneTickRunsItsStepsInOrder) {
  // Every optional step is switched on for one tick: a load, a scenario step and the quit flag.
  // The whole log is compared, without FrameCalls, because the preamble's place in the order is
  // part of the test.
  GameTickState& tick = GetGameTickState();
  tick.pendingLoad.flag = 1;
  tick.pendingLoad.scenario = "camp";
  tick.pendingLoad.mission = "m01";
  GetGameState().scenario.exec = true;
  GetGameState().appMode = AppMode::Statistics;
  GetFrameState().quit = true;
  g_tick = 3500;
  GameTick();
  // The load comes before the scenario step, both before the windows, and the quit check after the
  // frame is drawn. The save folder was left empty and reaches the server as a null pointer.
  const std::vector<std::string> expected = {
      "GameServerUpdate",    "LoadMissionGame camp m01 (null)", "RunScenario", "WindowManagerTick 3.500000",
      "crSetClearColor 00000000", "DrawStatisticsFrame",        "CloseAllWindows"};
  EXPECT_EQ(Calls(), expected);
  EXPECT_EQ(tick.pendingLoad.flag, 0);
  EXPECT_FLOAT_EQ(GetFrameState().RealTime(), 3.5f);
}

TEST_F(GameTickTest, TheWindowManagerTicksWithThisFramesTimeAndThePreviousSteps) {
  g_tick = 0;
  StartRealClock(0.0f);
  StartGameClock(0.0f);
  ui_.seen.clear();
  // At tick 300 the manager sees the new time, 0.3, but still the step 0.1 that the tick at 100
  // left. The step 0.3 - 0.1 = 0.2 is set afterwards and first seen at 600.
  for (uint32_t t : {100u, 300u, 600u}) {
    g_tick = t;
    GameTick();
  }
  ASSERT_EQ(ui_.seen.size(), 3u);
  const float realTimes[] = {0.1f, 0.3f, 0.6f};
  // The first entry is 0 because no tick has set a step yet.
  const float stepsBefore[] = {0.0f, 0.1f, 0.2f};  // set by the tick before
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(ui_.seen[i].realTime, realTimes[i]);
    EXPECT_NEAR(ui_.seen[i].realStep, stepsBefore[i], 1e-5f);
    EXPECT_NEAR(ui_.seen[i].gameStep, stepsBefore[i], 1e-5f);
  }
  // After the tick the steps are this frame's.
  EXPECT_NEAR(GetFrameState().RealStep(), 0.3f, 1e-5f);
  EXPECT_NEAR(GetFrameState().GameStep(), 0.3f, 1e-5f);
}

TEST_F(GameTickTest, APendingLoadIsConsumedOnceAndTakesItsSaveFolder) {
  GameTickState& tick = GetGameTickState();
  tick.pendingLoad = {1, "camp", "m02", "save\\save0003"};
  // Just a non-null value, to show that the pointer is cleared. It does not point at a Scenario
  // and must not be followed.
  GetGameState().scenario.current = reinterpret_cast<Scenario*>(&tick);
  GameTick();
  // The second tick would load again if the first had left the flag set, and the count below would
  // be 2.
  GameTick();
  int loads = 0;
  // The comparison adds 1 for a match and 0 otherwise.
  for (const std::string& call : Calls()) loads += call == "LoadMissionGame camp m02 save\\save0003";
  EXPECT_EQ(loads, 1);
  EXPECT_TRUE(tick.pendingLoad.saveFolder.empty());
  EXPECT_EQ(GetGameState().scenario.current, nullptr);
}

TEST_F(GameTickTest, TheScenarioStepsOnlyOutsideNestedTicksAndNetworkGames) {
  struct Case {
    bool exec;
    bool nested;
    bool network;
    bool runs;
  };
  // The first row allows the step, and each of the others changes one thing that must stop it. All
  // three switches are set anew for every row, since the rows share the program's state.
  for (const Case& c : {Case{true, false, false, true}, Case{true, true, false, false},
                        Case{true, false, true, false}, Case{false, false, false, false}}) {
    GetGameState().scenario.exec = c.exec;
    GetAppFlags().inPumpAndTick = c.nested;
    NetworkGameFlag() = c.network ? 1 : 0;
    Calls().clear();
    GameTick();
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "RunScenario"), c.runs ? 1 : 0);
  }
}

TEST_F(GameTickTest, FramesPerSecondChangeOnlyAfterMoreThanFourSeconds) {
  g_tick = 0;
  StartRealClock(0.0f);
  GetFrameState().UpdateFrameClocks();  // the window starts at 0 with one frame counted
  const float before = GetFramesPerSecond();
  // The frames add up to 12: one from the update above, nine in this loop, one at 4000 and one at
  // 4001. At 4000 exactly four seconds have passed, which is not yet more than four, so the old
  // rate stands. At 4001 it becomes 12 / 4.001, about 3.0.
  for (int i = 1; i <= 9; ++i) {
    g_tick = static_cast<uint32_t>(i * 400);  // the ninth tick is at exactly 3.6 s
    GameTick();
  }
  g_tick = 4000;
  GameTick();
  EXPECT_EQ(GetFramesPerSecond(), before);
  g_tick = 4001;
  GameTick();
  EXPECT_NEAR(GetFramesPerSecond(), 12.0f / 4.001f, 1e-4f);
}

// The flag is not used up by the tick that sees it: three ticks give three calls, the last of them
// after everything else in its tick.
TEST_F(GameTickTest, TheQuitFlagClosesAllWindowsEveryTick) {
  GetFrameState().quit = true;
  for (int i = 0; i < 3; ++i) GameTick();
  EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "CloseAllWindows"), 3);
  EXPECT_EQ(Calls().back(), "CloseAllWindows");
}

TEST_F(GameTickTest, EndMissionStopsTheMissionAndPlaysItsSound) {
  ui_.gameMapShown = true;
  // The arguments come back below as cameraTarget[0], cameraTarget[2] and cameraHeight, in that
  // order: 10, 20 and 50.
  GetFrameState().SetCameraTarget(10.0f, 20.0f, 50.0f);
  g_tick = 0;
  StartGameClock(7.0f);
  // No tick runs in this test, so the frame clocks are updated by hand to bring the game time to 7
  // before EndMission notes it as the end time.
  GetFrameState().UpdateFrameClocks();
  // Set beforehand so that the check below shows EndMission clearing it. A confirmation left over
  // from earlier would otherwise end the new end screen at once.
  GetGameTickState().missionEnd.endConfirmed = true;
  GetUserPaths().mode = kPathDrawing;
  GetUserPaths().drawing = std::make_unique<UserPath>();
  EndMission(8);
  const std::vector<std::string> expected = {"BriefingStop",   "CameraFxStopEffect", "ToggleGameMapWindow",
                                             "ClosePathActionMenu", "HideHudWindows", "ShowPointer 0",
                                             "PlayEffect mission_accomplished.wav"};
  EXPECT_EQ(Calls(), expected);
  // The path tool is off and the path being drawn is gone.
  EXPECT_EQ(GetUserPaths().mode, kPathToolOff);
  EXPECT_EQ(GetUserPaths().drawing, nullptr);
  const MissionEnd& end = GetGameTickState().missionEnd;
  EXPECT_EQ(GetGameState().appMode, AppMode::MissionWon);
  EXPECT_FALSE(end.endConfirmed);
  EXPECT_FLOAT_EQ(end.endTime, 7.0f);
  EXPECT_FLOAT_EQ(end.cameraHeight, 50.0f);
  EXPECT_FLOAT_EQ(end.cameraTarget[0], 10.0f);
  EXPECT_FLOAT_EQ(end.cameraTarget[2], 20.0f);

  Calls().clear();
  ui_.gameMapShown = false;
  EndMission(9);
  EXPECT_EQ(Calls().back(), "PlayEffect mission_failed.wav");
  Calls().clear();
  // A type other than 8 and 9: no sound is played, so hiding the pointer is the last call.
  EndMission(4);
  EXPECT_EQ(Calls().back(), "ShowPointer 0");
}

TEST_F(GameTickTest, TheEndFlightBobsTheCameraUntilConfirmed) {
  GetFrameState().SetCameraTarget(0.0f, 0.0f, 50.0f);
  EndMission(9);
  g_tick = 0;
  StartGameClock(1.0f);
  // A value far from the expected quarter turn of about 1.571, so the check fails if the flight
  // keeps the zoom it found.
  Cr().fieldOfView = 0.25f;  // as a zoomed-in mission frame leaves it
  Calls().clear();
  GameTick();
  const std::vector<std::string> flight = {"ResetStatusBarRects", "ResetEntityScreenPoints", "DrawGameFrame"};
  EXPECT_EQ(FrameCalls(), flight);
  // The flight looks with a quarter turn, whatever the player's zoom.
  EXPECT_NEAR(Cr().fieldOfView, 3.1415927f / 2.0f, 1e-6f);
  // With the game clock at 1.0 the camera rises by 2 * sin(1.0), about 1.683, to a height of about
  // 51.683.
  EXPECT_NEAR(GetFrameState().GetCameraHeight(), 50.0f + 2.0f * std::sin(1.0f), 1e-4f);
  EXPECT_EQ(GetGameState().appMode, AppMode::MissionLost);
}

TEST_F(GameTickTest, ConfirmingALostMissionOrOneOutsideAScenarioReturnsToTheMenu) {
  // Two ways to the same end: a lost mission (9) with a scenario running, and a won one (8)
  // without. Only a win inside a scenario takes the other path, the carry-over save.
  for (int type : {9, 8}) {
    SCOPED_TRACE(type);
    missions_.scenarioRunning = type == 9;  // lost: even inside a scenario
    EndMission(type);
    GetGameTickState().missionEnd.endConfirmed = true;
    Calls().clear();
    GameTick();
    const std::vector<std::string> calls = FrameCalls();
    // Without this check, end() - 4 on a shorter list would be undefined behaviour. The calls
    // before the last four, such as the drawing of the frame, are not compared.
    ASSERT_GE(calls.size(), 4u);
    const std::vector<std::string> tail(calls.end() - 4, calls.end());
    const std::vector<std::string> expected = {"UnloadMission", "RestartMenuScene", "ShowMainMenu", "ShowPointer 1"};
    EXPECT_EQ(tail, expected);
    EXPECT_EQ(GetGameState().appMode, AppMode::MainMenu);
  }
}

TEST_F(GameTickTest, ConfirmingAWonScenarioMissionSavesTheCarryOver) {
  missions_.scenarioRunning = true;
  EndMission(8);
  GetGameTickState().missionEnd.endConfirmed = true;
  Calls().clear();
  GameTick();
  const std::vector<std::string> calls = FrameCalls();
  ASSERT_GE(calls.size(), 3u);
  const std::vector<std::string> tail(calls.end() - 3, calls.end());
  const std::vector<std::string> expected = {"entity pass", "SaveGame save\\work 1", "StripCarryOverSave save\\work"};
  EXPECT_EQ(tail, expected);
  // The confirmation only asks for the scenario to go on. This tick's place for the scenario step
  // has already passed, so the mode is still MissionWon and RunScenario waits for the next tick.
  EXPECT_TRUE(GetGameState().scenario.exec);
  EXPECT_EQ(GetGameState().appMode, AppMode::MissionWon);
  // The next tick continues the scenario.
  Calls().clear();
  GameTick();
  // Index 1 is right after GameServerUpdate, the place of the scenario step when no load is
  // pending.
  EXPECT_EQ(Calls()[1], "RunScenario");
}

// A carry-over save that fails leaves the campaign where it is: the won screen stays, and the
// next confirmation saves again; only a save that succeeded moves the scenario on.
TEST_F(GameTickTest, AFailedCarryOverSaveKeepsTheWonScreenUntilASaveSucceeds) {
  missions_.scenarioRunning = true;
  EndMission(8);
  missions_.saveResult = -2;
  GetGameTickState().missionEnd.endConfirmed = true;
  Calls().clear();
  GameTick();
  std::vector<std::string> calls = FrameCalls();
  ASSERT_FALSE(calls.empty());
  // The save being the last call shows that the stripping, which would follow a good save, was
  // left out.
  EXPECT_EQ(calls.back(), "SaveGame save\\work 1");
  EXPECT_FALSE(GetGameState().scenario.exec);
  // The confirmation is used up even though the save failed. If it stayed set, each following
  // frame would try to save again.
  EXPECT_FALSE(GetGameTickState().missionEnd.endConfirmed);
  EXPECT_EQ(GetGameState().appMode, AppMode::MissionWon);
  // Unconfirmed, the next frames only fly the camera: nothing is saved again by itself.
  Calls().clear();
  GameTick();
  calls = FrameCalls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "SaveGame save\\work 1"), 0);
  // The next confirmation saves, and this time the campaign goes on.
  missions_.saveResult = 0;
  GetGameTickState().missionEnd.endConfirmed = true;
  Calls().clear();
  GameTick();
  calls = FrameCalls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2], "SaveGame save\\work 1");
  EXPECT_EQ(calls.back(), "StripCarryOverSave save\\work");
  EXPECT_TRUE(GetGameState().scenario.exec);
}

// ---------------------------------------------------------------- the lobby hand-over

TEST_F(GameTickTest, AFirstHandOverOpensTheHelpPageOnceAndStoresTheFlag) {
  // Starting the real clock at 0 with the count at 10000 makes the waiting time easy to read:
  // count 14000 is 4.0 s.
  g_tick = 10000;
  StartRealClock(0.0f);
  GetGameTickState().lobby.requested = true;
  GameTick();
  EXPECT_EQ(GetGameState().appMode, AppMode::LobbyHandOver);
  // Forty more ticks, up to exactly 4.0 s after the hand-over began. They must neither open the
  // page a second time nor end the program.
  for (uint32_t t = 10100; t <= 14000; t += 100) {
    g_tick = t;
    GameTick();
  }
  std::vector<std::string> opened;
  int exits = 0;
  for (const std::string& call : Calls()) {
    if (call.rfind("openUrl ", 0) == 0) opened.push_back(call);
    exits += call.rfind("exit", 0) == 0;
  }
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_NE(opened[0].find("/korvane-e/wizard/start.asp"), std::string::npos);
  EXPECT_EQ(exits, 0);  // exactly 4.0 s have passed: not yet
  EXPECT_EQ(ReadLobbyFlag(), 1u);

  g_tick = 14001;
  Calls().clear();
  GameTick();
  // One millisecond past the four seconds the program ends, after drawing one last frame. The
  // crash flag is deleted before the exit, since in a real run nothing after the exit would
  // happen.
  const std::vector<std::string> last = {"DrawLobbyConnectFrame", "DeleteCrashFlag", "exit 0"};
  EXPECT_EQ(FrameCalls(), last);
}

TEST_F(GameTickTest, TheStoredFlagAndLanguageChooseThePage) {
  struct Case {
    uint32_t flag;
    int language;
    const char* path;
    uint32_t flagAfter;
  };
  // Flags 0 and 1 lead to the wizard page and larger ones to the lobby page. Language 1 takes the
  // korvane-d pages, while 0 and 2 take korvane-e. Of the stored flags only 0 changes, to 1; the
  // rest stay as they were.
  for (const Case& c : {Case{2, 0, "/korvane-e/lobby/lobby_index.asp?gid", 2}, Case{1, 0, "/korvane-e/wizard/start.asp", 1},
                        Case{2, 1, "/korvane-d/lobby/lobby_index.asp?gid", 2}, Case{0, 1, "/korvane-d/wizard/start.asp", 1},
                        Case{2, 2, "/korvane-e/lobby/lobby_index.asp?gid", 2},
                        // Any number above 1 is the lobby page, and stays stored as it is.
                        Case{7, 0, "/korvane-e/lobby/lobby_index.asp?gid", 7}}) {
    SCOPED_TRACE(c.path);
    // Forgets the previous row's hand-over, so that the page is opened again for this one.
    ResetGameTick();
    WriteLobbyFlag(c.flag);
    CurrentLanguageIndex = c.language;
    GetGameTickState().lobby.requested = true;
    Calls().clear();
    GameTick();
    ASSERT_FALSE(Calls().empty());
    EXPECT_EQ(Calls().back(), std::string("openUrl http://lobby.korvane.example") + c.path);
    EXPECT_EQ(ReadLobbyFlag(), c.flagAfter);
  }
  // The language is program-wide and TearDown does not reset it, so it is put back here for the
  // tests that follow.
  CurrentLanguageIndex = 0;
}

TEST_F(GameTickTest, TheAddressFileIsBoundedAndLosesItsControlCharacters) {
  std::string address = "http://example.org/lobby?\r\nx=1\t";
  address += std::string(600, 'a');
  // The relative path is found because SetUp made game_ the working directory.
  game_.Write("data/FullHttpAddress_Eng", address);
  const std::string url = LobbyAddress(0, 2);
  std::string expected = "http://example.org/lobby?x=1";
  // The limit of 511 characters counts the control characters too. The text before the run of a's
  // is 31 long, including \r, \n and \t, which leaves room for 480 of the 600. With the three
  // removed the result is 508 long.
  expected += std::string(511 - 31, 'a');
  EXPECT_EQ(url, expected);
  // An address file without usable characters falls back to the built-in page.
  game_.Write("data/HelpHttpAddress_Eng", "\r\n");
  // Once its line end is removed the file holds nothing, which must count as having no address
  // rather than give an empty one.
  EXPECT_EQ(LobbyAddress(0, 0), "http://lobby.korvane.example/korvane-e/wizard/start.asp");
}

}  // namespace
}  // namespace kvz
