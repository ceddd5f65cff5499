// The multiplayer setup screen drawn offscreen on the OpenGL back end for a host and a client
// (four rows, a computer player, logos, a chat line, a notice box) and left in test-output/ for
// people to look at; the chat's wrapping measured with a fixed width; a failure's notice that
// stays over the main menu after its screen closed.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/packed_file_system.h"
#include "base/text_database.h"
#include "datakit/datakit.h"
#include "datakit/font_writer.h"
#include "datakit/setup_pictures.h"
#include "game/game_state.h"
#include "net/multiplayer_services.h"
#include "net/net_services.h"
#include "net/setup_model.h"
#include "platform/sys.h"
#include "render/font.h"
#include "render/gl_device_fixture.h"
#include "render/renderer.h"
#include "support/null_sound.h"
#include "support/temp_dir.h"
#include "support/tga_dump.h"
#include "ui/edit_boxes.h"
#include "ui/menu_widgets.h"
#include "ui/message_list.h"
#include "ui/multiplayer_setup_screen.h"
#include "ui/text_widgets.h"
#include "ui/ui_gl_fixture.h"
#include "ui/ui_gl_frame.h"
#include "ui/window_manager.h"

namespace kvz {
namespace {

constexpr int kW = 800, kH = 600;

TEST(SetupChatWrap, BreaksAfterRunsAndGivesLongWordsALineOfTheirOwn) {
  // Ten pixels a character.
  auto measure = [](const std::string& t) { return 10.0f * static_cast<float>(t.size()); };
  EXPECT_EQ(WrapChatLine("[Ann] hello there, friend", 120.0f, measure),
            (std::vector<std::string>{"[Ann] hello ", "there, ", "friend"}));
  EXPECT_EQ(WrapChatLine("ab:cd;ef gh", 60.0f, measure), (std::vector<std::string>{"ab:cd;", "ef gh"}));
  EXPECT_EQ(WrapChatLine("tiny averyveryverylongword end", 100.0f, measure),
            (std::vector<std::string>{"tiny ", "averyveryverylongword ", "end"}));
  EXPECT_EQ(WrapChatLine("", 100.0f, measure), (std::vector<std::string>{""}));
}

struct Wire {
  int from;
  int to;
  std::vector<uint8_t> message;
};

class SetupScreenGl : public test::UiGlTest {
 protected:
  void SetUp() override {
    StartGl(kW, kH);
    if (IsSkipped()) return;
    LoadUiFonts(11);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(datakit::WriteGameFile(dir_.path(), "data\\layout\\flags.tga", datakit::MakeFlagsPicture()));
    for (int p = 0; p < 5; ++p) {
      ASSERT_TRUE(datakit::WriteGameFile(dir_.path(), "data\\logos\\player" + std::to_string(p) + ".tga",
                                         datakit::MakeDefaultLogo(p)));
    }
    for (const auto& [key, text] : std::vector<std::pair<const char*, const char*>>{
             {"lm_awaiting", "Awaiting a player"}, {"lm_computer", "Computer"}, {"lm_NotUsed", "Not used"},
             {"lm_play", "Play"}, {"lm_back", "Back"}, {"lm_TextNoIsle", "No island"},
             {"lm_AwaitConnection", "Waiting for the host"}, {"lm_mission", "Map:"},
             {"lm_numberplayers", "Players:"}, {"lm_gamemode", "Mode:"}, {"mode_normal", "Normal"},
             {"lm_ttlimitno", "No turn time limit"}, {"lm_turntime", "Turn time:"},
             {"lm_turntimegener", "unlimited"}, {"lm_techlevel", "Technology:"}, {"lm_tlbasic", "Basic"},
             {"lm_SomeAwaiting", "A row still awaits a player"},
             {"lm_UnableInit", "The network game cannot start"}}) {
      Texts().Set(key, text);
    }
    saved_ = CurrentMapDescription();
    CurrentMapDescription() = MapDescription{"netdemo", "netdemo", 3, 4, {"North", "East", "South", "West"}, 0};
    PlayerHasCustomLogo().fill(0);
  }
  void TearDown() override {
    screens_.clear();
    models_.clear();
    CurrentMapDescription() = saved_;
    PlayerHasCustomLogo().fill(0);
    SetupStartTable().fill(0xff);
    UiGlTest::TearDown();
  }

  SetupModel& Make(int id, int players) {
    SetupModel::Link link;
    link.server = id == 0;
    link.ownSetup = id;
    link.send = [this, id](const uint8_t* m, int length, int to) {
      wire_.push_back({id, to, std::vector<uint8_t>(m, m + length)});
      return length;
    };
    link.connected = [] { return true; };
    link.settings = [] { return SetupSettings{"netdemo", 1, -1, 0}; };
    link.logoFiles = {"player0.tga", "player1.tga", "player2.tga", "player3.tga", "player4.tga"};
    models_[id] = std::make_unique<SetupModel>(link, players);
    return *models_[id];
  }
  // A host of four rows (model 0) with Ann (model 1) seated in row 1.
  SetupModel& HostWithAnn() {
    SetupModel& host = Make(0, 4);
    host.PlayerNameCallback("Host", 0, false);
    SetupModel& ann = Make(1, 0);
    ann.PlayerNameCallback("Ann", 1, false);
    host.PlayerNameCallback("Ann", 1, false);
    Deliver();
    return host;
  }
  void Deliver() {
    while (!wire_.empty()) {
      const Wire w = wire_.front();
      wire_.pop_front();
      for (auto& [id, model] : models_) {
        if (id != w.from && (w.to == kSetupToAll || w.to == id)) {
          model->HandleMessage(w.message.data(), static_cast<int>(w.message.size()), w.from);
        }
      }
    }
  }
  std::vector<uint32_t> Draw(MultiplayerSetupScreen& screen, const std::string& name) {
    screen.Refresh();
    crSetClearColor(0x00000000u);
    EXPECT_EQ(crBeginFrame(), 0);
    GetWindowManager().DrawAll();
    screen.DrawMessages(1.0f);
    EXPECT_EQ(crEndFrame(1), 0);
    std::vector<uint32_t> px = test::ReadBackBuffer(kW, kH);
    test::DumpTga(name, kW, kH, px);
    return px;
  }

  MapDescription saved_;
  std::map<int, std::unique_ptr<SetupModel>> models_;
  std::vector<std::unique_ptr<MultiplayerSetupScreen>> screens_;
  std::deque<Wire> wire_;
};

TEST_F(SetupScreenGl, TheHostsAndAClientsScreens) {
  SetupModel& host = HostWithAnn();
  SetupModel& ann = *models_[1];
  host.ChooseRowState(2, kRowComputer);
  host.ChooseComputerIsland(2, 2);
  ann.ChooseOwnIsland(1);
  ann.EnterChat("Hello everybody, the east island is mine: see you on the shore");
  Deliver();
  // The host's screen, with the notice of a failed start (row 3 still awaits).
  host.Play();
  screens_.push_back(std::make_unique<MultiplayerSetupScreen>(host));
  screens_.back()->Rebuild();
  const std::vector<uint32_t> hostPicture = Draw(*screens_.back(), "setup_screen_host");
  // Rows on the left, the chat on the right, the notice in the middle.
  EXPECT_GT(test::LitPixels(hostPicture, kW, 20, 60, 400, 280), 1500);
  EXPECT_GT(test::LitPixels(hostPicture, kW, 472, 60, 780, 120), 100);
  EXPECT_GT(test::LitPixels(hostPicture, kW, 240, 240, 560, 360), 1000);
  screens_.clear();
  GetWindowManager().CloseAllWindows();

  screens_.push_back(std::make_unique<MultiplayerSetupScreen>(ann));
  screens_.back()->Rebuild();
  const std::vector<uint32_t> clientPicture = Draw(*screens_.back(), "setup_screen_client");
  EXPECT_GT(test::LitPixels(clientPicture, kW, 20, 60, 400, 280), 1500);
  EXPECT_NE(hostPicture, clientPicture);
  // The client's own chat line wrapped into the chat column, in its own colour.
  MessageList& chat = screens_.back()->ChatList();
  int ownLines = 0;
  for (int i = 0; i < chat.Count(); ++i) {
    if (chat.Line(i).text != nullptr && chat.Line(i).color == (kChatOwnColour & 0xffffffu)) ++ownLines;
  }
  EXPECT_GE(ownLines, 2);
}

// A setup screen made only to tell why a network game cannot start is closed at once (the main
// menu comes back): its notice stays on the screen, holding the pointer, until its close corner
// is clicked.
TEST_F(SetupScreenGl, AFailuresNoticeStaysAfterItsScreenClosed) {
  SetupModel& host = Make(0, 4);
  auto screen = std::make_unique<MultiplayerSetupScreen>(host);
  screen->Rebuild();
  host.ShowMessage(kNoticeUnableInit);
  screen->Refresh();
  screen->LeaveNoticeOpen();
  screen.reset();
  WindowManager& wm = GetWindowManager();
  auto* notice = dynamic_cast<NoticeBox*>(wm.Capture());
  ASSERT_NE(notice, nullptr);
  EXPECT_NE(notice->Text().find("The network game cannot start"), std::string::npos);
  crSetClearColor(0x00000000u);
  ASSERT_EQ(crBeginFrame(), 0);
  wm.DrawAll();
  ASSERT_EQ(crEndFrame(1), 0);
  const std::vector<uint32_t> px = test::ReadBackBuffer(kW, kH);
  test::DumpTga("setup_failure_notice", kW, kH, px);
  EXPECT_GT(test::LitPixels(px, kW, 240, 240, 560, 360), 1000);
  // Its close corner: the box goes.
  notice->OnButton(0, 1, notice->Rect().Width() - 4, 4);
  EXPECT_FALSE(wm.HasWidget(notice));
  EXPECT_EQ(wm.Capture(), nullptr);
}

// The host's pointer reaches the screen's buttons and lists: a press and release on Play starts
// the game once every row is settled, on Back asks to leave, and one on the chat line starts
// typing there. The rows, the flags and the buttons lie in a screen-wide layer of their own,
// which the pointer's search has to look into.
TEST_F(SetupScreenGl, ThePointerReachesPlayBackAndTheChatLine) {
  SetupModel& host = HostWithAnn();
  SetupModel& ann = *models_[1];
  ann.ChooseOwnIsland(1);
  ann.ToggleOwnAlliance();
  host.ChooseRowState(2, kRowNotUsed);
  host.ChooseRowState(3, kRowNotUsed);
  Deliver();
  auto screen = std::make_unique<MultiplayerSetupScreen>(host);
  screen->Rebuild();
  screen->Refresh();
  WindowManager& wm = GetWindowManager();
  auto clickAt = [&](int x, int y) {
    wm.OnPointerMove(x, y);
    wm.UpdateHover();
    wm.DispatchButton(0, 1);
    wm.DispatchButton(0, 0);
    screen->Refresh();
  };
  struct Case {
    const char* what;
    int x, y;
  };
  // The middle of the chat line (x 0.59..0.97, y 0.9..0.94 of the screen), then of Play (x
  // 0.84..0.97, y 0.95 to the bottom).
  for (const Case& c : {Case{"the chat line", kW * 78 / 100, kH * 92 / 100}, Case{"Play", kW * 90 / 100, kH * 97 / 100}}) {
    SCOPED_TRACE(c.what);
    wm.OnPointerMove(c.x, c.y);
    wm.UpdateHover();
    Widget* hovered = wm.HoveredWidget();
    ASSERT_NE(hovered, nullptr);
    const bool play = std::string(c.what) == "Play";
    EXPECT_EQ(dynamic_cast<EditBox*>(hovered) != nullptr, !play);
    EXPECT_EQ(dynamic_cast<TextButton*>(hovered) != nullptr, play);
  }
  clickAt(kW * 90 / 100, kH * 97 / 100);
  EXPECT_TRUE(host.Started());
  EXPECT_EQ(host.Notice(), 0);
  ASSERT_FALSE(wire_.empty());
  EXPECT_EQ(wire_.back().message[0], kSetupStart);
  // Back, the left of the two buttons.
  clickAt(kW * 65 / 100, kH * 97 / 100);
  EXPECT_TRUE(host.LeaveRequested());
  screen.reset();
  wm.CloseAllWindows();
}

}  // namespace
}  // namespace kvz
