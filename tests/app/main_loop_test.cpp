// The main loop, the nested pump-and-tick and the exit routine: ticks run while no message
// waits, the quit flag closes the main window on every idle pass until it is gone, a nested
// tick never steps the scenario, and the close sequence ends the loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/app_test_services.h"
#include "app/game_app.h"
#include "entities/entity_services.h"
#include "ui/game_input.h"
#include "ui/screens/screen_state.h"
#include "ui/window_manager.h"

namespace kvz {
namespace {

using test::AppTest;
using test::Calls;
using test::CountCalls;
using test::FindCall;

// A main window that ignores the close message a few times before it lets itself be closed.
class StubbornWindow : public platform::Window {
 public:
  int refusals = 0;
  int closes = 0;

 protected:
  void WindowProc(const platform::WindowMessage& message) override {
    if (message.message == platform::kWmClose) {
      ++closes;
      test::Record("WM_CLOSE");
      if (refusals-- > 0) return;
    }
    DefaultProcessing(message);
  }
};

// The layers below the start-up reach the current application's main window and its input
// (the credits' Escape, the loading screen's released modifier keys) while it exists, and
// nothing once it is gone.
TEST(CurrentApplicationTest, TheMainWindowAndItsInputAreTheCurrentApplicationsWhileItExists) {
  ASSERT_EQ(CGameApp::Current(), nullptr);
  EXPECT_EQ(CGameApp::CurrentMainWindow(), nullptr);
  EXPECT_EQ(MainWindowInput(), nullptr);
  {
    CGameApp app;
    EXPECT_EQ(CGameApp::CurrentMainWindow(), &app.MainWindow());
    EXPECT_EQ(MainWindowInput(), nullptr);
    app.MainWindow().SetInputHandler(&GameInputHandler());
    EXPECT_EQ(MainWindowInput(), &GameInputHandler());
  }
  EXPECT_EQ(CGameApp::CurrentMainWindow(), nullptr);
  EXPECT_EQ(MainWindowInput(), nullptr);
}

int g_ticks = 0;

TEST_F(AppTest, TheQuitFlagClosesTheMainWindowOnEveryIdlePass) {
  StubbornWindow window;
  ASSERT_TRUE(window.Create(platform::WindowDesc{}));
  window.refusals = 3;
  platform::Pump().SetMainWindow(&window);
  GetWindowManager().AddWindow(new test::RecordedWindow());
  g_ticks = 0;
  Device().tick = [] {
    ++g_ticks;
    test::Record("tick");
    GetFrameState().quit = true;
  };
  LogManager().OpenGameLogs();
  EXPECT_EQ(App().Run(), 0);
  EXPECT_EQ(window.closes, 4);
  EXPECT_EQ(g_ticks, 4);
  EXPECT_FALSE(window.IsCreated());
  // Each idle pass: one tick, then the close message. The exit closes every window, so that
  // menu elements write their values to their files.
  const std::vector<std::string> expected = {"tick", "WM_CLOSE", "tick",     "WM_CLOSE",      "tick",
                                             "WM_CLOSE", "tick", "WM_CLOSE", "window closed", "ImageCleanup"};
  EXPECT_EQ(Calls(), expected);
  EXPECT_EQ(LogLines("log.log").back(), "Ending application");
}

TEST_F(AppTest, ClosingTheMainWindowRunsTheShutdownSequenceAndEndsTheLoop) {
  StoreDisplaySettings();
  ASSERT_TRUE(App().InitInstance({}));
  GetWindowManager().AddWindow(new test::RecordedWindow());
  g_ticks = 0;
  Device().tick = [] {
    if (++g_ticks == 5) GetFrameState().quit = true;
  };
  Calls().clear();
  EXPECT_EQ(App().Run(), 0);
  EXPECT_EQ(g_ticks, 5);
  // The menu's music after the first frame; at the end the templates go first of the graphics:
  // their permanent models free their texture groups.
  const std::string permanentTextures = "crTReleaseGroup " + std::to_string(static_cast<int32_t>(kTextureGroupPermanent | kTextureGroupMission));
  const std::vector<std::string> expected = {"PlayMusic main_menu.mp3 4.000000 loop",
                                             "VideoShutdown",      "FontShutdown", permanentTextures,
                                             "crTReleaseGroup -1", "crShutdown",   "window closed",
                                             "ImageCleanup"};
  EXPECT_EQ(Calls(), expected);
  EXPECT_EQ(GetGameState().playerTable, nullptr);
  EXPECT_FALSE(App().MainWindow().IsCreated());
  const std::vector<std::string> log = LogLines("log.log");
  EXPECT_EQ(log.back(), "Ending application");
}

TEST_F(AppTest, TheLoopRunsTheRealTickUntilQuit) {
  StoreDisplaySettings();
  ASSERT_TRUE(App().InitInstance({}));
  Device().tick = [] {
    if (++g_ticks == 3) GetFrameState().quit = true;
    GameTick();
  };
  g_ticks = 0;
  Calls().clear();
  EXPECT_EQ(App().Run(), 0);
  // The main menu's frame ran each tick; the quit flag closed every window of the interface (the
  // recording interface service only notes it), and the exit closes whatever is left.
  EXPECT_EQ(CountCalls("DrawMainMenuFrame"), 3u);
  EXPECT_EQ(CountCalls("CloseAllWindows"), 1u);
  EXPECT_EQ(GetWindowManager().WindowCount(), 0);
}

// Start-up leaves the main menu's music to the loop: it starts once, right after the first
// frame (a player's first sight of the menu waits for no sound library), and only over the
// menu: a first tick that left it, or asked to quit, has no use for it. Runs three ticks after
// a start-up, `firstTick` in the first; the calls of the loop.
void (*g_firstTick)() = nullptr;

class MenuMusicTest : public AppTest {
 protected:
  std::vector<std::string> LoopAfterStartUp(void (*firstTick)(), int ticks = 3);
};

int g_quitTick = 3;

std::vector<std::string> MenuMusicTest::LoopAfterStartUp(void (*firstTick)(), int ticks) {
  StoreDisplaySettings();
  EXPECT_TRUE(App().InitInstance({}));
  EXPECT_EQ(FindCall("PlayMusic"), -1);
  EXPECT_EQ(GetGameState().appMode, AppMode::MainMenu);
  g_firstTick = firstTick;
  g_ticks = 0;
  g_quitTick = ticks;
  Device().tick = [] {
    test::Record("tick");
    if (++g_ticks == 1) g_firstTick();
    if (g_ticks == g_quitTick) GetFrameState().quit = true;
  };
  Calls().clear();
  App().Run();
  std::vector<std::string> loop;
  for (const std::string& call : Calls()) {
    if (call == "tick" || call.rfind("PlayMusic", 0) == 0) loop.push_back(call);
  }
  return loop;
}

TEST_F(MenuMusicTest, StartsOnceRightAfterTheFirstFrame) {
  const std::vector<std::string> expected = {"tick", "PlayMusic main_menu.mp3 4.000000 loop", "tick", "tick"};
  EXPECT_EQ(LoopAfterStartUp([] {}), expected);
}

TEST_F(MenuMusicTest, IsNotPlayedWhenTheFirstTickLeavesTheMenu) {
  const std::vector<std::string> expected = {"tick", "tick", "tick"};
  EXPECT_EQ(LoopAfterStartUp([] { GetGameState().appMode = AppMode::Mission; }), expected);
}

// The music's decoder loads beside the menu: the menu's frames go on while it is not ready, and
// the music starts on the first pass after it is; a menu left meanwhile gets none, and the
// decoder is no longer asked about.
int g_readyAsks = 0;

TEST_F(MenuMusicTest, WaitsForItsDecoderWhileTheMenuRunsOn) {
  g_readyAsks = 0;
  Device().musicDecoderReady = [] {
    test::Record("ready?");
    return ++g_readyAsks >= 3;
  };
  const std::vector<std::string> expected = {"tick", "tick", "tick", "PlayMusic main_menu.mp3 4.000000 loop", "tick"};
  EXPECT_EQ(LoopAfterStartUp([] {}, 4), expected);
  EXPECT_EQ(CountCalls("ready?"), 3u);
}

TEST_F(MenuMusicTest, IsNotPlayedWhenTheMenuIsLeftBeforeItsDecoderIsReady) {
  g_readyAsks = 0;
  Device().musicDecoderReady = [] {
    test::Record("ready?");
    if (++g_readyAsks == 2) GetGameState().appMode = AppMode::Mission;
    return g_readyAsks >= 3;
  };
  const std::vector<std::string> expected = {"tick", "tick", "tick", "tick"};
  EXPECT_EQ(LoopAfterStartUp([] {}, 4), expected);
  EXPECT_EQ(CountCalls("ready?"), 2u);
}

TEST_F(MenuMusicTest, IsNotPlayedWhenTheFirstTickQuits) {
  const std::vector<std::string> loop = LoopAfterStartUp([] { GetFrameState().quit = true; });
  EXPECT_EQ(std::count(loop.begin(), loop.end(), "PlayMusic main_menu.mp3 4.000000 loop"), 0);
  EXPECT_FALSE(loop.empty());
}

TEST_F(AppTest, ANestedTickNeverStepsTheScenario) {
  GetGameState().scenario.exec = true;
  Device().tick = GameTick;
  EXPECT_EQ(App().PumpAndTick(), 1);
  EXPECT_EQ(missions_.scenarioSteps, 0);
  EXPECT_FALSE(GetAppFlags().inPumpAndTick);
  GameTick();
  EXPECT_EQ(missions_.scenarioSteps, 1);

  // A pump nested in another keeps the outer one marked until it ends.
  Device().tick = [] {
    EXPECT_TRUE(GetAppFlags().inPumpAndTick);
    if (g_ticks++ == 0) CGameApp::Current()->PumpAndTick();
    EXPECT_TRUE(GetAppFlags().inPumpAndTick);
    GameTick();
  };
  g_ticks = 0;
  EXPECT_EQ(PumpAndTick(), 1);
  EXPECT_EQ(g_ticks, 2);
  EXPECT_EQ(missions_.scenarioSteps, 1);
  EXPECT_FALSE(GetAppFlags().inPumpAndTick);
}

// A window that records the messages it gets.
class RecordingWindow : public platform::Window {
 protected:
  void WindowProc(const platform::WindowMessage& message) override {
    if (message.message == 0x0400) test::Record("message");
    DefaultProcessing(message);
  }
};

TEST_F(AppTest, PumpAndTickPumpsFirstAndLeavesTheQuitToTheLoop) {
  RecordingWindow window;
  ASSERT_TRUE(window.Create(platform::WindowDesc{}));
  platform::Pump().SetMainWindow(&window);
  Device().tick = [] { test::Record("tick"); };
  window.PostMessage(platform::WindowMessage{0x0400, 0, 0, 0, 0});
  window.PostMessage(platform::WindowMessage{0x0400, 0, 0, 0, 0});
  EXPECT_EQ(App().PumpAndTick(), 1);
  const std::vector<std::string> expected = {"message", "message", "tick"};
  EXPECT_EQ(Calls(), expected);

  // The quit message taken by a nested pump still ends the loop, without another tick.
  window.Destroy();
  Calls().clear();
  EXPECT_EQ(App().PumpAndTick(), 1);
  EXPECT_TRUE(platform::Pump().QuitReceived());
  Calls().clear();
  App().Run();
  EXPECT_EQ(CountCalls("tick"), 0u);
  EXPECT_EQ(Calls().back(), "ImageCleanup");
}

}  // namespace
}  // namespace kvz
