// Keyboard and mouse outside a mission: the window manager's first chance, the key table, and
// leaving the slide show, the credits, the end of a mission, the menu over a mission, the
// statistics and the connection screens.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "datakit/menu_writer.h"
#include "entities/template_loading.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "game/game_tick.h"
#include "mission/briefing_player.h"
#include "mission/mission_events.h"
#include "net/net_services.h"
#include "platform/sys.h"
#include "support/null_sound.h"
#include "ui/chat_window.h"
#include "ui/cheat_mode.h"
#include "ui/edit_boxes.h"
#include "ui/game_input.h"
#include "ui/hud_windows.h"
#include "ui/main_menu.h"
#include "ui/menu_widgets.h"
#include "ui/message_list.h"
#include "ui/tooltip.h"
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

class GameInputTest : public test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    InstallSound(&sound_);
    ResetMainMenu();
    ResetMenuCallbackState();
    ResetGameTick();
    GetFrameState().quit = false;
    input_.Reset();
    ResetCheatState();
    CaptureLog();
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
    ResetCheatState();
    NetworkGameFlag() = 0;
    SetGameSpeed(1.0f);
    ResetMainMenu();
    GetBriefingPlayer().Stop();
    GetBriefingPlayer().Clear();
    InstallSound(nullptr);
    GetFrameState().quit = false;
    UiTest::TearDown();
  }
  void Press(int code) {
    input_.OnKey(code, 1);
    input_.OnKey(code, 0);
  }
  // Starts the mission's briefing (one step, which no frame runs here) or stops it.
  static void PlayBriefing(bool plays) {
    BriefingPlayer& briefing = GetBriefingPlayer();
    if (!plays) {
      briefing.Stop();
      return;
    }
    briefing.Clear();
    briefing.AddCommand(BriefingCommand{});
    briefing.Start();
  }

  MusicSound sound_;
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
  GetGameState().missionName = "m1";
  input_.OnKey(kCodeEscape, 1);  // the field takes it: emptied, and the statistics and the mission stay
  EXPECT_EQ(field->Text(), "");
  EXPECT_EQ(GetGameState().appMode, AppMode::Statistics);
  EXPECT_EQ(GetGameState().missionName, "m1");
}

// Enter in a network game's mission opens the chat's input line; the window system sends the key
// and then its carriage return, which must not end the line just opened: what the player types
// next is in it. The next Enter (a line feed, then its carriage return) ends it.
TEST_F(GameInputTest, EnterOpensTheChatLineAndItsOwnCharacterDoesNotCloseIt) {
  NetworkGameFlag() = 1;
  GetGameState().appMode = AppMode::Mission;
  auto* chat = new ChatWindow();
  chat->Show(false);
  Wm().AddWindow(chat);
  HudPanels& hud = GetHudPanels();
  ChatWindow* const before = hud.chatWindow;
  hud.chatWindow = chat;
  auto enter = [&] {
    input_.OnKey(kCodeEnter, 1);
    input_.OnChar(kKeyReturn);
    input_.OnKey(kCodeEnter, 0);
  };
  enter();
  EXPECT_TRUE(chat->IsVisible());
  ASSERT_NE(chat->Input(), nullptr);
  EXPECT_TRUE(chat->Input()->IsEditing());
  for (char c : std::string("hi")) input_.OnChar(c);
  EXPECT_EQ(chat->Input()->Text(), "hi");
  EXPECT_TRUE(chat->Input()->IsEditing());
  // A carriage return typed on its own (no Enter key before it) still ends the line.
  input_.OnChar('!');
  input_.OnChar(kKeyReturn);
  EXPECT_FALSE(chat->Input()->IsEditing());
  hud.chatWindow = before;
  Wm().RemoveWindow(chat, true);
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
  state.missionName = "m1";
  Press(kCodeEscape);
  EXPECT_EQ(state.missionName, "");  // unloaded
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
    state.appMode = c.mode;
    input_.OnKey(kCodeF7, 1);
    // No quick save is there: the load that is asked for is refused.
    const std::vector<std::string> lines = SaveAndLoadLines();
    EXPECT_EQ(lines.size(), c.loads ? 1u : 0u);
    if (c.loads) {
      EXPECT_EQ(lines[0].rfind("LoadGame: save\\quicksave not loaded", 0), 0u) << lines[0];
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

// ---------------------------------------------------------------- in a mission

constexpr int kCodeB = 48;
constexpr int kCodeF = 33;
constexpr int kCodeH = 35;
constexpr int kCodeJ = 36;
constexpr int kCodeP = 25;
constexpr int kCodeAlt = 56;
constexpr int kCodeF6 = 64;

class MissionInputTest : public GameInputTest {
 protected:
  void SetUp() override {
    GameInputTest::SetUp();
    GetGameState().appMode = AppMode::Mission;
    GetGameState().paused = false;
  }
  void TypeText(const char* text) {
    for (const char* c = text; *c != 0; ++c) input_.OnChar(static_cast<unsigned char>(*c));
  }
  static std::string KeysHelpText() {
    auto* popup = dynamic_cast<HelpPopup*>(GetHudPanels().keysHelpWindow);
    return popup != nullptr ? popup->Text() : std::string("(none)");
  }
};

TEST_F(MissionInputTest, HFourTimesShowsTheThreePagesAndTheFirstAgain) {
  Texts().Set("keys1", "one");
  Texts().Set("keys2", "two");
  Texts().Set("keys3", "three");
  std::vector<std::string> shown;
  for (int i = 0; i < 4; ++i) {
    Press(kCodeH);
    shown.push_back(KeysHelpText());
  }
  EXPECT_EQ(shown, std::vector<std::string>({"one", "two", "three", "one"}));
  EXPECT_EQ(Wm().WindowCount(), 1);
  // Esc closes it first, and the page starts again.
  Press(kCodeEscape);
  EXPECT_EQ(GetHudPanels().keysHelpWindow, nullptr);
  EXPECT_EQ(input_.KeysHelpPage(), 0);
  EXPECT_EQ(GetGameState().appMode, AppMode::Mission);
}

TEST_F(MissionInputTest, TheCharacterCompletingThePhraseReachesNoEditBox) {
  auto* window = AddWindow({0, 0, 400, 100});
  auto* field = new EditBox({10, 10, 300, 40}, "");
  window->AddChild(field);
  Click(20, 20);
  ASSERT_TRUE(field->IsEditing());
  TypeText("QuorVex");
  EXPECT_EQ(field->Text(), "QuorVe");
  EXPECT_TRUE(GetCheatState().cheatMode);
  bool said = false;
  for (int i = 0; i < GameMessages().Count(); ++i) {
    const MessageLine& line = GameMessages().Line(i);
    said = said || (line.text != nullptr && *line.text == "Cheats activated");
  }
  EXPECT_TRUE(said);
}

TEST_F(MissionInputTest, PausedTheKeyTableIsDeadWhilePEscAndTheCheatKeysAct) {
  TypeText("quorvex");
  Press(kCodeP);
  ASSERT_TRUE(GetGameState().paused);
  EXPECT_FLOAT_EQ(GetFrameState().GetGameSpeed(), 0.0f);
  const int32_t bars = UnitBarsOption();
  Press(kCodeB);
  EXPECT_EQ(UnitBarsOption(), bars);
  input_.OnKey(kCodeAlt, 1);
  Press(kCodeJ);
  input_.OnKey(kCodeAlt, 0);
  EXPECT_EQ(FakeTimeFactor(), 16);
  Press(kCodeP);
  EXPECT_FALSE(GetGameState().paused);
  EXPECT_FLOAT_EQ(GetFrameState().GetGameSpeed(), 1.0f);
  Press(kCodeB);
  EXPECT_NE(UnitBarsOption(), bars);
}

TEST_F(MissionInputTest, TheCheatKeysDoNothingInANetworkGameAndAreNotConsumed) {
  TypeText("quorvex");
  NetworkGameFlag() = 1;
  input_.OnKey(kCodeAlt, 1);
  Press(kCodeJ);
  input_.OnKey(kCodeAlt, 0);
  EXPECT_EQ(FakeTimeFactor(), 0);
  Press(kCodeP);  // no pause in a network game either
  EXPECT_FALSE(GetGameState().paused);
}

TEST_F(MissionInputTest, DuringABriefingTheKeyTableIsDeadAndEscStopsTheBriefing) {
  PlayBriefing(true);
  const int32_t bars = UnitBarsOption();
  Press(kCodeB);
  Press(kCodeP);
  EXPECT_EQ(UnitBarsOption(), bars);
  EXPECT_FALSE(GetGameState().paused);
  GetGameState().inputLock = true;
  // The mission's opening text, hidden while the briefing plays, outlasts the Esc that skips the
  // briefing; the next Esc closes it.
  GetMissionEvents().SetTextBox("Hold the bridge");
  Press(kCodeEscape);
  EXPECT_FALSE(GetGameState().inputLock);  // lifted first, whatever Esc closes
  EXPECT_FALSE(GetBriefingPlayer().IsRunning());
  EXPECT_EQ(GetGameState().appMode, AppMode::Mission);
  EXPECT_TRUE(GetMissionEvents().TextShown());
  Press(kCodeEscape);
  EXPECT_FALSE(GetMissionEvents().TextShown());
  GetMissionEvents().Clear();
}

// A mission that waits for Enter or Space hears them while its briefing plays and while the
// game is paused, when the key table is dead.
TEST_F(MissionInputTest, EnterAndSpaceReachTheMissionDuringABriefingAndAPause) {
  dir_.Write("m/events",
             "event { activation_conds { enter_pressed; } activate_button 0x1; }\n"
             "event { activation_conds { space_pressed; } activate_button 0x2; }\n");
  MissionEventList& events = GetMissionEvents();
  const struct {
    bool briefing, paused;
  } cases[] = {{false, false}, {true, false}, {false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.briefing) + " " + std::to_string(c.paused));
    ASSERT_EQ(LoadEvents("m"), 0);
    events.SetEnabled(true);
    GetGameState().firstFrameDone = true;
    events.Start();
    GetGameLists().allowedCommands.clear();
    PlayBriefing(c.briefing);
    GetGameState().paused = c.paused;
    Press(kCodeEnter);
    Press(kCodeSpace);
    EXPECT_EQ(GetGameLists().allowedCommands, (std::vector<int32_t>{1, 2}));
  }
  GetGameState().paused = false;
  events.Clear();
  events.SetEnabled(false);
  GetGameLists().allowedCommands.clear();
}

TEST_F(MissionInputTest, TheOptionFilesFollowTheBarsAndRangesKeys) {
  UnitBarsOption() = 0;
  UnitRangesOption() = 1;
  Press(kCodeF);
  EXPECT_EQ(UnitBarsOption(), 2);
  EXPECT_EQ(UnitRangesOption(), 0);
  EXPECT_TRUE(platform::FileExists("save\\config\\unit_bars"));
  EXPECT_TRUE(platform::FileExists("save\\config\\unit_ranges"));
  Press(kCodeB);  // the bars alone
  EXPECT_EQ(UnitBarsOption(), 0);
  EXPECT_FALSE(platform::FileExists("save\\config\\unit_bars"));
  EXPECT_TRUE(platform::FileExists("save\\config\\unit_ranges"));
  Press(kCodeB);
  Press(kCodeF);  // both off
  EXPECT_EQ(UnitBarsOption(), 0);
  EXPECT_EQ(UnitRangesOption(), 1);
  EXPECT_FALSE(platform::FileExists("save\\config\\unit_ranges"));
}

TEST_F(MissionInputTest, F6SavesWithTheClockStoppedOutsideNetworkGames) {
  Press(kCodeF6);
  // No mission is loaded here: the save that is asked for is refused.
  EXPECT_EQ(SaveAndLoadLines(), std::vector<std::string>({"SaveGame: save\\quicksave not saved: no mission is loaded"}));
  EXPECT_FLOAT_EQ(GetFrameState().GetGameSpeed(), 1.0f);
  NetworkGameFlag() = 1;
  Press(kCodeF6);
  EXPECT_TRUE(SaveAndLoadLines().empty());
}

TEST_F(MissionInputTest, EscWithNothingOpenPausesUnderTheMenuAndLeavingResumes) {
  Press(kCodeEscape);
  EXPECT_EQ(GetGameState().appMode, AppMode::InGameMenu);
  EXPECT_TRUE(GetGameState().paused);
  EXPECT_TRUE(GetMainMenu().shown);
  Press(kCodeEscape);
  EXPECT_EQ(GetGameState().appMode, AppMode::Mission);
  EXPECT_FALSE(GetGameState().paused);
}

// Esc on a page opened over the menu (wherever the pointer is) goes back one page, and the menu
// stays over the paused mission; only Esc on the menu itself resumes it. Hiding the menu closes
// the pages over it too, so that none is left on the screen over the running mission.
TEST_F(MissionInputTest, EscOnAPageOverTheMenuGoesBackAndOnlyTheMenuResumes) {
  Press(kCodeEscape);
  ASSERT_EQ(GetGameState().appMode, AppMode::InGameMenu);
  MenuPage* main = GetMainMenu().page;
  auto save = std::make_unique<MenuPage>(WidgetRect{100, 100, 300, 300});
  auto confirm = std::make_unique<MenuPage>(WidgetRect{150, 150, 250, 250});
  save->Open(main);
  confirm->Open(save.get());
  Wm().OnPointerMove(600, 20);  // beside every page: no page under the pointer takes the key
  ASSERT_EQ(Wm().WindowAtIndex(0), confirm.get());

  Press(kCodeEscape);
  EXPECT_FALSE(confirm->IsVisible());
  EXPECT_EQ(Wm().WindowAtIndex(0), save.get());
  Press(kCodeEscape);
  EXPECT_FALSE(save->IsVisible());
  EXPECT_EQ(Wm().WindowAtIndex(0), main);
  EXPECT_EQ(Wm().WindowCount(), 1);
  EXPECT_EQ(GetGameState().appMode, AppMode::InGameMenu);
  EXPECT_TRUE(GetGameState().paused);
  EXPECT_FLOAT_EQ(GetFrameState().GetGameSpeed(), 0.0f);
  Press(kCodeEscape);
  EXPECT_EQ(GetGameState().appMode, AppMode::Mission);
  EXPECT_FALSE(GetGameState().paused);

  // Hidden with two pages open over it, the menu takes them along.
  Press(kCodeEscape);
  ASSERT_EQ(GetGameState().appMode, AppMode::InGameMenu);
  save->Open(GetMainMenu().page);
  confirm->Open(save.get());
  HideMainMenu();
  EXPECT_FALSE(confirm->IsVisible());
  EXPECT_FALSE(save->IsVisible());
  EXPECT_EQ(Wm().WindowCount(), 0);
  EXPECT_EQ(GetGameState().appMode, AppMode::Mission);
  EXPECT_FALSE(GetGameState().paused);
}

TEST_F(MissionInputTest, TheInputLockStopsPointerAndWheel) {
  AddProbeWindow({0, 0, 100, 100}, "w");
  GameStateStruct& game = GetGameState();
  game.inputLock = true;
  game.inputLockMask = 0xF;
  input_.OnMouseMove(50, 50, 50, 50);
  EXPECT_EQ(Wm().GetPointerPos().x, 0);
  game.inputLockMask = 0x8;
  input_.OnMouseMove(50, 50, 50, 50);
  EXPECT_EQ(Wm().GetPointerPos().x, 50);
  input_.OnMouseWheel(1.0f);
  EXPECT_EQ(std::count(events_.begin(), events_.end(), "w:wheel1"), 0);
}

TEST_F(MissionInputTest, ALeftReleaseWhosePressWentToAWindowIsNotArmed) {
  auto* window = AddProbeWindow({0, 0, 100, 100}, "w");
  window->handlesButton = 1;
  input_.OnMouseMove(50, 50, 50, 50);
  input_.OnButton(0, 1);
  EXPECT_FALSE(input_.LeftClickArmed());
  input_.OnMouseMove(300, 300, 250, 250);
  input_.OnButton(0, 0);
  EXPECT_FALSE(input_.LeftClickArmed());
  input_.OnButton(0, 1);
  EXPECT_TRUE(input_.LeftClickArmed());
}

}  // namespace
}  // namespace kvz
