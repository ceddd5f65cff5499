// Keyboard and mouse outside a mission: the window manager's first chance, the key table, and
// leaving the slide show, the credits, the end of a mission, the menu over a mission, the
// statistics and the connection screens.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "datakit/menu_writer.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "game/game_tick.h"
#include "mission/mission_services.h"
#include "support/null_services.h"
#include "support/null_sound.h"
#include "ui/edit_boxes.h"
#include "ui/game_input.h"
#include "ui/main_menu.h"
#include "ui/menu_callbacks.h"
#include "ui/ui_fixture.h"

namespace kvz {
namespace {

class MusicSound : public test::NullSound {
 public:
  void PlayMusic(const char* file, float fade, bool loop) override {
    calls.push_back(std::string("PlayMusic ") + file + " " + std::to_string(fade) + (loop ? " loop" : ""));
  }
  void VideoClose() override { calls.push_back("VideoClose"); }
  std::vector<std::string> calls;
};

class QuickMissions : public test::NullMissions {
 public:
  void UnloadMission() override { calls.push_back("UnloadMission"); }
  void LoadGame(const char* folder) override { calls.push_back(std::string("LoadGame ") + folder); }
  std::vector<std::string> calls;
};

class GameInputTest : public test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    InstallSound(&sound_);
    InstallMissions(&missions_);
    ResetMainMenu();
    ResetMenuCallbackState();
    ResetGameTick();
    GetFrameState().quit = false;
    input_.Reset();
    dir_.Write("data/game/def",
               datakit::MenuFileText({datakit::MenuEntry("menu", "main_menu")
                                          .Num("x_poz", 0)
                                          .Num("y_poz", 0)
                                          .Num("x_size", 1024)
                                          .Num("y_size", 1024)
                                          .Strs("enter_cb", {"enter_main"})
                                          .Strs("leave_cb", {"leave_main"})}));
  }
  void TearDown() override {
    ResetMainMenu();
    InstallMissions(nullptr);
    InstallSound(nullptr);
    GetFrameState().quit = false;
    UiTest::TearDown();
  }
  void Press(int code) {
    input_.OnKey(code, 1);
    input_.OnKey(code, 0);
  }

  MusicSound sound_;
  QuickMissions missions_;
  GameInput input_;
};

TEST_F(GameInputTest, TheKeyTableFollowsPressesAndReleases) {
  input_.OnKey(42, 1);
  EXPECT_TRUE(GetFrameState().IsKeyDown(42));
  input_.OnKey(42, 0);
  EXPECT_FALSE(GetFrameState().IsKeyDown(42));
  input_.OnKey(0x9D, 1);  // right Ctrl, an extended key
  EXPECT_TRUE(GetFrameState().IsKeyDown(157));
}

TEST_F(GameInputTest, EscAndEnterReachTheFieldBeingTypedInto) {
  auto* window = AddWindow({0, 0, 400, 100});
  auto* field = new EditBox({10, 10, 300, 40}, "abc");
  window->AddChild(field);
  Click(20, 20);
  ASSERT_TRUE(field->IsEditing());
  input_.OnChar('d');
  EXPECT_EQ(field->Text(), "abcd");
  input_.OnKey(kCodeEnter, 1);  // typed as a line feed: editing ends, the text stays
  EXPECT_FALSE(field->IsEditing());
  EXPECT_EQ(field->Text(), "abcd");
  Click(20, 20);
  GetGameState().appMode = AppMode::Statistics;
  input_.OnKey(kCodeEscape, 1);  // the field takes it: emptied, and the statistics stay
  EXPECT_EQ(field->Text(), "");
  EXPECT_EQ(GetGameState().appMode, AppMode::Statistics);
  EXPECT_TRUE(missions_.calls.empty());
}

TEST_F(GameInputTest, TypedCharactersAreLoggedAndOfferedToTheWindows) {
  CaptureLog();
  auto* window = AddProbeWindow({0, 0, 100, 100}, "w");
  Wm().SetCapture(window);
  input_.OnChar('A');
  input_.OnChar(27);
  input_.OnChar(0x20ac);
  const std::string log = Logged();
  EXPECT_NE(log.find("OnChar: 41 \n"), std::string::npos) << log;
  EXPECT_NE(log.find("OnChar: 20ac (unicode)\n"), std::string::npos) << log;
  // Esc was offered by the key handler already.
  EXPECT_EQ(std::count(events_.begin(), events_.end(), "w:char27a"), 0);
  EXPECT_EQ(std::count(events_.begin(), events_.end(), "w:char65a"), 1);
}

TEST_F(GameInputTest, LeavingScreensByKey) {
  GameStateStruct& state = GetGameState();
  // The slide show without pictures ends the program on a press.
  state.appMode = AppMode::ExitSlideshow;
  input_.OnKey(30, 0);
  EXPECT_FALSE(GetFrameState().quit);
  input_.OnKey(30, 1);
  EXPECT_TRUE(GetFrameState().quit);

  // The credits go back where they came from on any release, with the menu music.
  state.appMode = AppMode::Credits;
  GetMenuCallbackState().creditsReturnMode = AppMode::InGameMenu;
  input_.OnKey(1, 1);
  EXPECT_EQ(state.appMode, AppMode::Credits);
  input_.OnKey(1, 0);
  EXPECT_EQ(state.appMode, AppMode::InGameMenu);
  EXPECT_EQ(sound_.calls, std::vector<std::string>({"PlayMusic main_menu.mp3 4.000000 loop"}));

  // The end of a mission waits for Esc; no other key counts, and none reaches the key table.
  state.appMode = AppMode::MissionWon;
  Press(57);
  EXPECT_FALSE(GetGameTickState().missionEnd.endConfirmed);
  input_.OnKey(kCodeEscape, 0);
  EXPECT_TRUE(GetGameTickState().missionEnd.endConfirmed);
  EXPECT_FALSE(GetFrameState().IsKeyDown(57));

  // A cut-scene closes on Esc and the scenario goes on.
  sound_.calls.clear();
  state.appMode = AppMode::CutScene;
  input_.OnKey(kCodeEscape, 1);
  EXPECT_EQ(sound_.calls, std::vector<std::string>({"VideoClose"}));
  EXPECT_TRUE(state.scenario.exec);
}

TEST_F(GameInputTest, EscapeByScreen) {
  GameStateStruct& state = GetGameState();
  // Statistics: Space turns the page, Esc unloads the mission and shows the main menu.
  state.appMode = AppMode::Statistics;
  Press(kCodeSpace);
  EXPECT_EQ(state.statisticsPage, 1);
  Press(kCodeSpace);
  EXPECT_EQ(state.statisticsPage, 0);
  Press(kCodeEscape);
  EXPECT_EQ(missions_.calls, std::vector<std::string>({"UnloadMission"}));
  EXPECT_EQ(state.appMode, AppMode::MainMenu);
  EXPECT_TRUE(GetMainMenu().shown);

  // Over a mission Esc hides the menu, and its leave callback resumes the mission.
  GetMainMenu().page->Close();
  state.appMode = AppMode::InGameMenu;
  ShowMainMenu();
  ASSERT_TRUE(GetMainMenu().shown);
  Press(kCodeEscape);
  EXPECT_FALSE(GetMainMenu().shown);
  EXPECT_EQ(state.appMode, AppMode::Mission);

  // Connecting: Esc leaves for the main menu.
  state.appMode = AppMode::Connecting;
  Press(kCodeEscape);
  EXPECT_EQ(state.appMode, AppMode::MainMenu);
}

TEST_F(GameInputTest, QuickLoadAndScreenshotKeys) {
  GameStateStruct& state = GetGameState();
  const struct {
    AppMode mode;
    bool loads;
  } cases[] = {{AppMode::MainMenu, true}, {AppMode::InGameMenu, true}, {AppMode::Mission, true},
               {AppMode::Statistics, false}, {AppMode::Credits, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    missions_.calls.clear();
    state.appMode = c.mode;
    input_.OnKey(kCodeF7, 1);
    EXPECT_EQ(missions_.calls.size(), c.loads ? 1u : 0u);
    if (c.loads) {
      EXPECT_EQ(missions_.calls[0], "LoadGame save\\quicksave");
    }
    input_.OnKey(kCodeF7, 0);
  }
  state.appMode = AppMode::MainMenu;
  GetFrameState().screenshotRequest = false;
  input_.OnKey(kCodeF8, 1);
  EXPECT_TRUE(GetFrameState().screenshotRequest);
}

TEST_F(GameInputTest, ButtonsGoToTheWindowsFirst) {
  GameStateStruct& state = GetGameState();
  auto* window = AddProbeWindow({0, 0, 100, 100}, "w");
  input_.OnMouseMove(50, 50, 50, 50);
  EXPECT_EQ(Wm().GetPointerPos().x, 50);
  input_.OnButton(0, 1);
  EXPECT_EQ(std::count(events_.begin(), events_.end(), "w:button0down@50,50"), 1);
  EXPECT_NE(GetFrameState().MouseTimer(0).state, 0u);
  input_.OnButton(0, 0);
  input_.OnMouseWheel(1.0f);
  EXPECT_EQ(std::count(events_.begin(), events_.end(), "w:wheel1"), 1);

  // At the end of a mission a click that no window takes confirms the end.
  state.appMode = AppMode::MissionLost;
  window->handlesButton = 1;
  input_.OnButton(0, 1);
  EXPECT_FALSE(GetGameTickState().missionEnd.endConfirmed);
  input_.OnMouseMove(300, 300, 250, 250);
  input_.OnButton(0, 1);
  EXPECT_TRUE(GetGameTickState().missionEnd.endConfirmed);

  // The credits leave on a release; the slide show ends on a press.
  state.appMode = AppMode::Credits;
  GetMenuCallbackState().creditsReturnMode = AppMode::MainMenu;
  input_.OnButton(1, 0);
  EXPECT_EQ(state.appMode, AppMode::MainMenu);
  state.appMode = AppMode::ExitSlideshow;
  input_.OnButton(0, 1);
  EXPECT_TRUE(GetFrameState().quit);
}

}  // namespace
}  // namespace kvz
