// The main menu's callbacks against lists, sliders and fields made by the tests: save-slot
// labels, the slot name file, the option callbacks, the exit and credits, the campaign lists and
// the network pages over the program's own network services, with the network driver replaced.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datakit/map_desc_writer.h"
#include "datakit/menu_writer.h"
#include "entities/template_loading.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "game/game_tick.h"
#include "mission/mission_services.h"
#include "net/game_server.h"
#include "net/multiplayer_setup.h"
#include "net/net_context.h"
#include "net/net_driver.h"
#include "net/net_services.h"
#include "net/player_files.h"
#include "net/setup_model.h"
#include "net/transport.h"
#include "platform/net/address.h"
#include "platform/sys.h"
#include "support/null_net_driver.h"
#include "support/null_services.h"
#include "support/null_sound.h"
#include "support/setup_screen_notices.h"
#include "support/sim_network.h"
#include "ui/edit_boxes.h"
#include "ui/hud_setup.h"
#include "ui/hud_windows.h"
#include "ui/main_menu.h"
#include "ui/menu_callbacks.h"
#include "ui/menu_lists.h"
#include "ui/menu_slider.h"
#include "ui/menu_widgets.h"
#include "ui/ui_fixture.h"
#include "world/grid.h"

namespace kvz {
namespace {

using test::CloseNotices;
using test::NoticeTexts;
using test::SetupScreenRows;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The messages the mission's saving and loading give the interface, each with the game speed
// at that moment.
class SaveMessages : public test::NullUi {
 public:
  void AddListMessage(MessageListId, const char* text, bool) override {
    messages.push_back(std::string(text) + " speed " + std::to_string(GetFrameState().GetGameSpeed()));
  }
  std::vector<std::string> messages;
};

// The network driver in place of the computer's sockets: whether an endpoint can be made (the
// kinds asked for are kept) and the servers that answer a search.
class MenuDriver : public test::NullNetDriver {
 public:
  int Create(bool, bool isServer) override {
    endpoints.push_back(isServer ? "server" : "client");
    return endpointMade ? 1 : 0;
  }
  int DiscoverServers() override {
    found.clear();
    next = 0;
    for (int i = 0; i < answering; ++i)
      found.push_back({"server " + std::to_string(i), 0x7f000001u + static_cast<uint32_t>(i), i % 8});
    return answering;
  }
  const DiscoveredServerEntry* GetDiscoveredServers() override {
    return next < found.size() ? &found[next++] : nullptr;
  }
  bool endpointMade = false;
  int answering = 0;
  std::vector<std::string> endpoints;
  std::vector<DiscoveredServerEntry> found;
  size_t next = 0;
};

class MenuCallbacksTest : public test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    InstallSound(&sound_);
    GetGameServer().SetDriver(&driver_);
    ResetMainMenu();
    ResetMenuCallbackState();
    platform::CreateDirectories("save\\config");  // start-up makes it
    ResetGameTick();
    ViewDistanceSetting() = 2048;
    TextureFilterSetting() = 0;
    dir_.Write("data/texts/menu.eng",
               "#menu_quicksave#\r\nQuick\r\n#menu_autosave1#\r\nAuto\r\n#menu_empty#\r\n(empty)\r\n"
               "#mode_normal#\r\nNormal\r\n#mode_combat#\r\nCombat\r\n#lm_UnableInit#\r\nNo session\r\n");
    Texts().LoadFile("data\\texts\\menu.eng");
    // A menu to show where a callback shows it.
    dir_.Write("data/game/def", "menu \"main_menu\" { x_poz 0; y_poz 0; x_size 1024; y_size 1024; }\n");
    RegisterAllMenuCallbacks();
    CaptureLog();
  }
  void TearDown() override {
    ClearMenuCallbacks();
    ResetMainMenu();
    ProgramMultiplayer().CloseSetupScreen();
    ResetGameServer();
    InstallUi(nullptr);
    InstallSound(nullptr);
    platform::SetLocalTimeSource(nullptr);
    ViewDistanceSetting() = 2048;
    TextureFilterSetting() = 0;
    UiTest::TearDown();
  }

  // The description of a map of ISLES islands, for combat only, in data/map_desc/FILE.def.
  void WriteCombatMap(const char* file, const char16_t* name, const char16_t* mapSet, int isles) {
    datakit::MapDescFile map;
    map.name = name;
    map.mapSet = mapSet;
    map.modeFlags = 2;
    map.islands.assign(static_cast<size_t>(isles), u"Isle");
    dir_.Write(std::string("data/map_desc/") + file + ".def", datakit::MapDescFileBytes(map));
  }

  // The create page's lists and name box, with one map to choose.
  struct CreatePage {
    explicit CreatePage(const char* map) {
      maps.AddItem(map);
      maps.SetChoice(0);
    }
    ChooseItem maps{{0, 0, 100, 20}, 0, 32};
    ChooseItem players{{0, 0, 100, 20}, 0, 32};
    ChooseItem modes{{0, 0, 100, 20}, 0, 32};
    EditItem name{{0, 0, 100, 20}};
  };

  // Runs a registered callback with its caller and arguments.
  int Run(const char* name, Widget* caller, std::vector<Widget*> arguments) {
    // A build (a callback may show the menu) empties the registry.
    if (MenuCallbackRegistry().empty()) RegisterAllMenuCallbacks();
    const MenuCallback* callback = FindMenuCallback(name);
    EXPECT_NE(callback, nullptr) << name;
    if (!callback) return -1;
    arguments.push_back(nullptr);
    return callback->function(caller, arguments.data());
  }
  // A list of `count` entries with a choice.
  static std::unique_ptr<ChooseItem> List(int count, int choice) {
    auto list = std::make_unique<ChooseItem>(WidgetRect{0, 0, 100, 20}, 0, 32);
    for (int i = 0; i < count; ++i) list->AddItem(("item" + std::to_string(i)).c_str());
    list->SetChoice(choice);
    return list;
  }
  static std::vector<std::string> Items(const MenuList& list) {
    std::vector<std::string> items;
    for (int i = 0; i < list.GetCount(); ++i) items.push_back(list.GetItem(i));
    return items;
  }

  // Makes `name` the current scenario ("" none).
  void SetCurrentScenario(const char* name) {
    current_.name = name;
    GetGameState().scenario.current = *name != 0 ? &current_ : nullptr;
  }

  test::NullSound sound_;
  Scenario current_;
  MenuDriver driver_;
};

TEST_F(MenuCallbacksTest, SlotLabelsKeepTheSlotOrder) {
  dir_.Write("save/save0001/name", "Alpha (9.3 / 14:05)\r\nsecond line");
  dir_.Write("save/save0002/name", "");
  dir_.Write("save/save0010/name", "Alpha (9.3 / 14:05)");
  for (int slot = 3; slot <= 9; ++slot) platform::CreateDirectories("save\\save000" + std::to_string(slot));
  ChooseItem list({0, 0, 100, 20}, 0, 32);
  Run("cb_OpenLoad", nullptr, {&list});
  const std::vector<std::string> expected = {"Quick",   "Auto",    "Alpha (9.3 / 14:05)", "(empty)",
                                             "(empty)", "(empty)", "(empty)",             "(empty)",
                                             "(empty)", "(empty)", "(empty)",             "Alpha (9.3 / 14:05)"};
  EXPECT_EQ(Items(list), expected);
  // Reading a missing name file leaves it there, empty.
  EXPECT_TRUE(dir_.Exists("save/save0005/name"));
  EXPECT_EQ(dir_.Read("save/save0005/name"), "");
}

TEST_F(MenuCallbacksTest, TheSlotNameCarriesTheScenarioAndTheLocalTime) {
  const struct {
    const char* name;
    const char* scenario;
    const char* mission;
    bool clock;
    const char* line;
  } cases[] = {
      {"scenario", "Alpha", "m1", true, "Alpha (9.3 / 14:05)"},
      {"single mission", "", "Beta", true, "Beta (9.3 / 14:05)"},
      {"no clock", "Alpha", "m1", false, "Alpha - m1"},
  };
  platform::CreateDirectories("save\\save0003");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetCurrentScenario(c.scenario);
    GetGameState().missionName = c.mission;
    const bool clock = c.clock;
    platform::SetLocalTimeSource([clock](platform::LocalTimeFields& t) {
      t = {2026, 3, 9, 14, 5, 30};
      return clock;
    });
    WriteSaveSlotName("save\\save0003");
    EXPECT_EQ(dir_.Read("save/save0003/name"), c.line);
  }
}

TEST_F(MenuCallbacksTest, SavingFromTheMenu) {
  ChooseItem list({0, 0, 100, 20}, 0, 32);
  MenuPage confirm({0, 0, 10, 10});
  SaveMessages ui;
  InstallUi(&ui);
  Run("cb_OpenLoad", nullptr, {&list});
  // A free slot is saved into at once, with the clock stopped meanwhile (no mission is loaded
  // here, so the save is refused).
  list.SetChoice(4);
  GetFrameState().SetGameSpeed(1.0f);
  Run("cb_SaveGame", nullptr, {&list, &confirm});
  EXPECT_EQ(SaveAndLoadLines(), std::vector<std::string>({"SaveGame: save\\save0003 not saved: no mission is loaded"}));
  EXPECT_EQ(ui.messages, std::vector<std::string>({"Game not saved !!!! speed 0.000000"}));
  EXPECT_FLOAT_EQ(GetFrameState().GetGameSpeed(), 1.0f);
  // A used slot asks first.
  list.SetChoice(0);
  Run("cb_SaveGame", nullptr, {&list, &confirm});
  EXPECT_TRUE(SaveAndLoadLines().empty());
  EXPECT_TRUE(confirm.IsVisible());
  confirm.Close();
  // Without a valid choice nothing happens.
  list.SetChoice(list.GetCount());
  Run("cb_SaveGame", nullptr, {&list, &confirm});
  Run("cb_LoadGame", nullptr, {&list});
  EXPECT_TRUE(SaveAndLoadLines().empty());
  // A slot that holds no game says so on the screen, in front of the menu, and loads nothing:
  // an unused slot, and the quick save slot, which keeps its name with nothing saved in it.
  for (int slot : {11, 0}) {
    SCOPED_TRACE(slot);
    list.SetChoice(slot);
    Run("cb_LoadGame", nullptr, {&list});
    EXPECT_TRUE(SaveAndLoadLines().empty());
    auto* notice = dynamic_cast<NoticeBox*>(Wm().WindowAtIndex(0));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->Text(), "This slot holds no saved game.");
    Wm().ReleaseCapture();
    Wm().RemoveWindow(notice, true);
  }
  // A slot with a game that cannot be loaded is refused by the load, which the screen says too.
  dir_.Write("save/save0010/name", "Broken");
  dir_.Write("save/save0010/generic_data", "not a game");
  Run("cb_OpenLoad", nullptr, {&list});
  list.SetChoice(11);
  Run("cb_LoadGame", nullptr, {&list});
  const std::vector<std::string> loads = SaveAndLoadLines();
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0].rfind("LoadGame: save\\save0010 not loaded", 0), 0u) << loads[0];
  auto* notice = dynamic_cast<NoticeBox*>(Wm().WindowAtIndex(0));
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->Text(), "This game cannot be loaded: logs/log.log says why.");
  Wm().ReleaseCapture();
  Wm().RemoveWindow(notice, true);
}

TEST_F(MenuCallbacksTest, TheSavePageOpensOnlyOverAMission) {
  ChooseItem list({0, 0, 100, 20}, 0, 32);
  auto* page = new MenuPage({0, 0, 100, 100});
  page->enterCallback = MenuCallbackCall(FindMenuCallback("cb_OpenSave")->function, {&list});
  page->Open(nullptr);
  EXPECT_FALSE(page->IsVisible());
  EXPECT_EQ(list.GetCount(), 0);
  // The page is gone at once; what the player sees instead is why, in front of every window,
  // and it keeps the pointer until he closes it.
  ASSERT_EQ(Wm().WindowCount(), 1);
  auto* notice = dynamic_cast<NoticeBox*>(Wm().WindowAtIndex(0));
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->Text(), "No game to save: start a mission first.");
  EXPECT_EQ(Wm().WindowAt({0, 0}), notice);
  EXPECT_NE(Logged().find("Menu: No game to save"), std::string::npos);
  Wm().ReleaseCapture();
  Wm().RemoveWindow(notice, true);
  GetGameState().appMode = AppMode::InGameMenu;
  page->Open(nullptr);
  EXPECT_TRUE(page->IsVisible());
  EXPECT_EQ(list.GetCount(), 12);
  Wm().RemoveWindow(page, true);
}

// The menu over a mission as a player uses it: the pointer crosses the main page's background
// onto the "Save game" link, the save page opens with its slots, "Back" leads to the main page
// and Esc resumes. Only the page's opening and closing run its enter and leave callbacks: the
// pointer passing over the page leaves the mission paused under the menu.
TEST_F(MenuCallbacksTest, TheMenuOverAMissionStaysUpUntilItIsLeft) {
  using datakit::MenuEntry;
  auto link = [](const char* kind, const char* name) {
    return MenuEntry(kind, name).Num("x_size", 300).Num("y_size", 60);
  };
  dir_.Write("data/game/def",
             datakit::MenuFileText({
                 link("submenu", "s_save").Str("menu_id", "save"),
                 link("back", "resume"),
                 MenuEntry("menu", "main_menu")
                     .Num("x_poz", 0).Num("y_poz", 0).Num("x_size", 1024).Num("y_size", 1024)
                     .Strs("enter_cb", {"enter_main"}).Strs("leave_cb", {"leave_main"})
                     .Place("item", 60, 440, "s_save").Place("item", 60, 790, "resume"),
                 MenuEntry("listing", "l_saveslots").Num("x_size", 500).Num("y_size", 360).Num("max_item_size", 28),
                 link("back", "back_save"),
                 MenuEntry("menu", "save")
                     .Num("x_poz", 212).Num("y_poz", 200).Num("x_size", 600).Num("y_size", 600)
                     .Strs("enter_cb", {"cb_OpenSave", "l_saveslots"})
                     .Place("item", 50, 20, "l_saveslots").Place("item", 150, 480, "back_save"),
             }));
  GameStateStruct& game = GetGameState();
  game.appMode = AppMode::InGameMenu;
  game.paused = true;
  GetMenuCallbackState().menuPausedGame = true;
  GetFrameState().SetGameSpeed(0.0f);
  // The HUD the menu put away.
  CreateCompass();
  Compass* compass = GetHudPanels().compass;
  compass->Show(false);
  ShowMainMenu();
  MenuPage* main = GetMainMenu().page;
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(GetMainMenu().shown);

  // 800 x 600: the link lies at (46..281, 257..292), the background is free at (600, 100).
  Wm().OnPointerMove(600, 100);
  Wm().OnPointerMove(100, 270);
  Wm().OnPointerMove(600, 100);
  Wm().OnPointerMove(100, 270);
  EXPECT_EQ(game.appMode, AppMode::InGameMenu);
  EXPECT_TRUE(game.paused);
  EXPECT_TRUE(GetMainMenu().shown);
  EXPECT_FLOAT_EQ(GetFrameState().GetGameSpeed(), 0.0f);

  Wm().DispatchButton(0, 1);
  Wm().DispatchButton(0, 0);
  auto* save = dynamic_cast<MenuPage*>(Wm().WindowAtIndex(0));
  ASSERT_NE(save, nullptr);
  ASSERT_NE(save, main);
  EXPECT_TRUE(save->IsVisible());
  const ListingItem* slots = nullptr;
  for (int i = 0; i < save->GetChildCount() && slots == nullptr; ++i) slots = dynamic_cast<ListingItem*>(save->GetChild(i));
  ASSERT_NE(slots, nullptr);
  EXPECT_EQ(slots->GetCount(), kSaveSlotCount);
  EXPECT_EQ(game.appMode, AppMode::InGameMenu);

  // Over the page and back to the main page: still the menu over the paused mission.
  Wm().OnPointerMove(700, 580);
  Wm().OnPointerMove(400, 200);
  save->Close();
  EXPECT_EQ(Wm().WindowAtIndex(0), main);
  EXPECT_EQ(game.appMode, AppMode::InGameMenu);
  EXPECT_TRUE(game.paused);

  // Esc leaves the menu: the mission runs on with its HUD.
  HideMainMenu();
  EXPECT_EQ(game.appMode, AppMode::Mission);
  EXPECT_FALSE(game.paused);
  EXPECT_FALSE(GetMainMenu().shown);
  EXPECT_FLOAT_EQ(GetFrameState().GetGameSpeed(), 1.0f);
  EXPECT_TRUE(compass->IsVisible());
  CloseHudSlot(GetHudPanels().compass);
}

TEST_F(MenuCallbacksTest, StockMarksStayFiveApart) {
  MenuSlider low({0, 0, 100, 20}, 0.0f, 100.0f, 0.5f, 0);
  MenuSlider high({0, 0, 100, 20}, 0.0f, 100.0f, 0.5f, 0);
  low.changeCallback = MenuCallbackCall(FindMenuCallback("lwaterm_cb")->function, {&low, &high});
  high.changeCallback = MenuCallbackCall(FindMenuCallback("hwaterm_cb")->function, {&high, &low});
  GameOptions& o = GetGameOptions();
  EXPECT_FLOAT_EQ(o.waterQualityLow, 60.0f);
  EXPECT_FLOAT_EQ(o.waterQualityHigh, 90.0f);
  low.SetValue(98.0f);
  EXPECT_FLOAT_EQ(o.waterQualityLow, 95.0f);
  EXPECT_FLOAT_EQ(low.Value(), 95.0f);
  EXPECT_FLOAT_EQ(o.waterQualityHigh, 100.1f);
  EXPECT_FLOAT_EQ(high.Value(), 100.0f);  // shown at its maximum

  o.waterQualityLow = 60.0f;
  o.waterQualityHigh = 90.0f;
  high.SetValue(62.0f);
  EXPECT_FLOAT_EQ(o.waterQualityHigh, 62.0f);
  EXPECT_FLOAT_EQ(o.waterQualityLow, 56.9f);
  EXPECT_FLOAT_EQ(low.Value(), 56.5f);  // the step at or below 56.9

  high.SetValue(2.0f);
  EXPECT_FLOAT_EQ(o.waterQualityHigh, 5.0f);
  EXPECT_FLOAT_EQ(high.Value(), 5.0f);

  // A slider whose range cannot hold the limit does not set itself for ever.
  MenuSlider narrow({0, 0, 100, 20}, 96.0f, 100.0f, 1.0f, 0);
  narrow.changeCallback = MenuCallbackCall(FindMenuCallback("lwaterm_cb")->function, {&narrow, &high});
  narrow.SetValue(99.0f);
  EXPECT_FLOAT_EQ(o.waterQualityLow, 95.0f);
}

TEST_F(MenuCallbacksTest, ListOptions) {
  GameOptions& o = GetGameOptions();
  const struct {
    const char* callback;
    int choice;
    std::function<int()> read;
    int expected;
  } cases[] = {
      {"diff_cb", 0, [&] { return o.difficulty; }, 1},
      {"diff_cb", 1, [&] { return o.difficulty; }, 0},
      {"diff_cb", 2, [&] { return o.difficulty; }, 2},
      {"diff_cb", 3, [&] { return o.difficulty; }, 2},  // unchanged
      {"camera_fx", 0, [&] { return int{o.cameraEffects}; }, 1},
      {"camera_fx", 1, [&] { return int{o.cameraEffects}; }, 0},
      {"mouse_yax", 1, [&] { return int{o.mouseYAxis}; }, 1},
      {"cam_center", 2, [&] { return int{o.centreOnSelection}; }, 1},
      {"stratcam_cb", 1, [&] { return int{o.strategicCamera}; }, 0},
      {"cammode_cb", 3, [&] { return o.cameraMode; }, 1},
      {"cammode_cb", 0, [&] { return o.cameraMode; }, 0},
      {"video_size_cb", 1, [&] { return int{o.videoSize}; }, 0},
      {"invertx_cb", 1, [&] { return int{o.invertX}; }, 1},
      {"inverty_cb", 1, [&] { return int{o.invertY}; }, 1},
      {"unitmsgs_cb", 1, [&] { return int{o.unitVoices}; }, 0},
      {"wheelup_cb", 1, [&] { return int{o.wheelPitch}; }, 0},
      {"mover_cb", 2, [&] { return o.movementOption; }, 2},
      {"airmark_cb", 1, [&] { return o.airMarker; }, 1},
      {"unitspeed_cb", 3, [&] { return o.unitSpeed; }, 3},
      {"unitspeed_cb", 5, [&] { return o.unitSpeed; }, 0},
      {"unitsel_cb", 2, [&] { return o.unitSelectionMode; }, 2},
      {"unitsel_cb", 3, [&] { return o.unitSelectionMode; }, 2},  // unchanged
      {"uamove_cb", 4, [&] { return o.actionMove; }, 1},
      {"autopause_cb", 1, [&] { return int{o.autoPause}; }, 1},
      {"wquality_cb", 2, [&] { return o.waterQuality; }, 2},
      {"texture_filter", 1, [] { return TextureFilterSetting(); }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.callback) + " " + std::to_string(c.choice));
    auto list = List(8, c.choice);
    Run(c.callback, nullptr, {list.get()});
    EXPECT_EQ(c.read(), c.expected);
  }
  for (int choice = 0; choice < 8; ++choice) {
    auto list = List(8, choice);
    Run("view_distance", nullptr, {list.get()});
    EXPECT_EQ(ViewDistanceSetting(), (choice + 1) * 512);
  }
  // Without a valid choice nothing changes.
  o.difficulty = 7;
  auto none = List(3, 3);
  Run("diff_cb", nullptr, {none.get()});
  Run("view_distance", nullptr, {none.get()});
  EXPECT_EQ(o.difficulty, 7);
  EXPECT_EQ(ViewDistanceSetting(), 4096);
}

TEST_F(MenuCallbacksTest, SliderOptions) {
  MenuSlider slider({0, 0, 100, 20}, 0.0f, 1000.0f, 0.0f, 0);
  const struct {
    const char* callback;
    float value;
    std::function<float()> read;
  } cases[] = {
      {"cam_dyn", 1.5f, [] { return GetGameOptions().dynamicCamera; }},
      {"mouse_sensitivity", 0.25f, [] { return GetGameOptions().mouseSensitivity; }},
      {"bdelay_cb", 2.5f, [] { return GetGameOptions().delayValue; }},
      {"uniticons_cb", 300.0f, [] { return GetEdgeIconRange().range; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.callback);
    slider.changeCallback = MenuCallbackCall(FindMenuCallback(c.callback)->function, {&slider});
    slider.SetValue(c.value);
    EXPECT_FLOAT_EQ(c.read(), c.value);
  }
  EXPECT_FLOAT_EQ(GetEdgeIconRange().squared, 90000.0f);
}

TEST_F(MenuCallbacksTest, ExitCreditsAndLobby) {
  GetFrameState().quit = false;
  Run("credits_cb", nullptr, {});
  EXPECT_EQ(GetGameState().appMode, AppMode::Credits);
  EXPECT_EQ(GetMenuCallbackState().creditsReturnMode, AppMode::MainMenu);
  Run("lobby_cb", nullptr, {});
  EXPECT_TRUE(GetGameTickState().lobby.requested);
  GetMainMenu().shown = true;
  Run("final_exit", nullptr, {});
  EXPECT_FALSE(GetMainMenu().shown);
  EXPECT_EQ(GetGameState().appMode, AppMode::ExitSlideshow);
  EXPECT_TRUE(GetFrameState().quit);
}

TEST_F(MenuCallbacksTest, CampaignLists) {
  for (const char* folder : {"Beta", "alpha", "_isles_", "MULTIPLAYER", "Tutorial", "Gamma"}) {
    platform::CreateDirectories(std::string("data\\scenarios\\") + folder);
  }
  dir_.Write("data/scenarios/Gamma/def", "scenario");
  for (const char* mission : {"m2", "Common", "m1"}) platform::CreateDirectories(std::string("data\\scenarios\\Beta\\") + mission);
  ChooseItem scenarios({0, 0, 100, 20}, 0, 32);
  ChooseItem missions({0, 0, 100, 20}, 0, 32);
  SetCurrentScenario("Alpha");  // compared exactly: "alpha" is not chosen
  Run("enter_scenario", nullptr, {&scenarios});
  EXPECT_EQ(Items(scenarios), std::vector<std::string>({"alpha", "Beta", "Gamma"}));
  EXPECT_EQ(scenarios.GetChoice(), -1);
  SetCurrentScenario("Beta");
  Run("enter_scenario", nullptr, {&scenarios});
  EXPECT_EQ(scenarios.GetChoice(), 1);

  Run("enter_mission", nullptr, {&scenarios, &missions});
  EXPECT_EQ(Items(missions), std::vector<std::string>({"m1", "m2"}));
  EXPECT_EQ(missions.GetChoice(), -1);
  missions.SetChoice(1);
  Run("play_dbg", nullptr, {&scenarios, &missions});
  const PendingLoadRequest& request = GetGameTickState().pendingLoad;
  EXPECT_EQ(request.flag, 1);
  EXPECT_EQ(request.scenario, "Beta");
  EXPECT_EQ(request.mission, "m2");
  EXPECT_EQ(FreshStartFlag(), 1);

  // A scenario with a def file runs as a scenario: the catalogue's scenario of that name becomes
  // the current one.
  Scenario gamma;
  gamma.name = "Gamma";
  Scenario* catalogue[] = {&current_, &gamma};
  GetGameState().scenario.scenarios = catalogue;
  GetGameState().scenario.scenarioCount = 2;
  scenarios.SetChoice(2);
  Run("enter_mission", nullptr, {&scenarios, &missions});
  EXPECT_EQ(GetGameState().scenario.current, &gamma);
  EXPECT_EQ(missions.GetCount(), 0);
  GetGameState().scenario = ScenarioState{};
}

// The create page's map list: the names of the readable descriptions, sorted without regard to
// case; a file that cannot be read is left out without a message.
TEST_F(MenuCallbacksTest, TheMapListShowsTheReadableDescriptionsSorted) {
  auto description = [](const char16_t* name, int islands) {
    datakit::MapDescFile file;
    file.name = name;
    file.mapSet = u"set";
    file.islands.assign(static_cast<size_t>(islands), u"Isle");
    return datakit::MapDescFileBytes(file);
  };
  dir_.Write("data/map_desc/b.def", description(u"beta", 2));
  dir_.Write("data/map_desc/a.def", description(u"Gamma", 3));
  dir_.Write("data/map_desc/c.def", description(u"alpha", 4));
  dir_.Write("data/map_desc/d.def", description(u"Nine", 9));
  ChooseItem maps({0, 0, 100, 20}, 0, 32);
  Run("enter_cr_mission", nullptr, {&maps});
  EXPECT_EQ(Items(maps), std::vector<std::string>({"alpha", "beta", "Gamma"}));
}

TEST_F(MenuCallbacksTest, CreatingANetworkGame) {
  WriteCombatMap("four", u"Four Isles", u"isles4", 4);
  SavePlayerName("Ada");
  CreatePage page("Four Isles");
  auto& [maps, players, modes, name] = page;
  Run("enter_create", nullptr, {&name, &players, &maps, &modes});
  EXPECT_EQ(Items(players), std::vector<std::string>({"2", "3", "4"}));
  EXPECT_EQ(players.GetChoice(), 2);
  EXPECT_EQ(Items(modes), std::vector<std::string>({"Combat"}));  // mode flags 2: combat only
  EXPECT_EQ(name.Text(), "Ada");
  EXPECT_EQ(CurrentMapDescription().mapSet, "isles4");

  // No network endpoint can be made: a setup screen is made only to show why, and closed.
  Run("create_cb", nullptr, {&name, &players, &modes, &players, nullptr});
  EXPECT_EQ(driver_.endpoints, std::vector<std::string>({"server"}));
  EXPECT_THAT(NoticeTexts(), ElementsAre(HasSubstr("No session")));
  EXPECT_EQ(SetupScreenRows(), "");
  EXPECT_FALSE(ProgramMultiplayer().SetupScreenExists());
  EXPECT_EQ(NetworkGameFlag(), 0);

  driver_.endpoints.clear();
  CloseNotices();
  driver_.endpointMade = true;
  MenuSlider turnTime({0, 0, 100, 20}, 0.0f, 600.0f, 1.0f, 0);
  turnTime.SetValue(90.7f);
  ChooseItem limit({0, 0, 100, 20}, 0, 32);
  limit.AddItem("on");
  limit.SetChoice(0);
  ChooseItem tech({0, 0, 100, 20}, 0, 32);
  tech.AddItem("0");
  tech.AddItem("1");
  tech.SetChoice(1);
  modes.SetChoice(0);
  Run("create_cb", nullptr, {&name, &players, &modes, &limit, &turnTime, &tech});
  const NetSessionSettings& s = SessionSettings();
  EXPECT_EQ(s.combatMode, 2);
  EXPECT_EQ(s.turnTimeLimit, 90);
  EXPECT_EQ(s.techLevel, 1);
  EXPECT_EQ(s.scenarioName, "isles4");
  EXPECT_EQ(s.missionName, "Four Isles");
  EXPECT_EQ(driver_.endpoints, std::vector<std::string>({"server"}));
  EXPECT_EQ(NetworkGameFlag(), 1);
  // The host's setup screen stays, with no notice.
  EXPECT_EQ(SetupScreenRows(), "host rows 4");
  EXPECT_THAT(NoticeTexts(), ElementsAre());
  EXPECT_TRUE(ProgramMultiplayer().SetupScreenExists());
}

// Another program of this computer holds the game's port: hosting ends at once with the notice
// that no session could be made, rather than a setup screen nobody can reach; once the port is
// free the same choice hosts.
TEST_F(MenuCallbacksTest, CreatingANetworkGameWhosePortIsTaken) {
  WriteCombatMap("two", u"Two Isles", u"isles2", 2);
  CreatePage page("Two Isles");
  auto& [maps, players, modes, name] = page;
  Run("enter_create", nullptr, {&name, &players, &maps, &modes});

  test::SimNetwork network;
  test::SimNetwork::Host& computer = network.HostAt(platform::net::MakeAddress(127, 0, 0, 1));
  std::unique_ptr<platform::net::UdpSocket> holder = computer.Open();
  ASSERT_TRUE(holder && holder->Bind(kGamePort));
  NetContext context(computer, computer.Clock());
  CNetDriver driver(context);
  GetGameServer().SetDriver(&driver);
  Run("create_cb", nullptr, {&name, &players, &modes, &players, nullptr});
  EXPECT_THAT(NoticeTexts(), ElementsAre(HasSubstr("No session")));
  EXPECT_EQ(SetupScreenRows(), "");
  EXPECT_FALSE(ProgramMultiplayer().SetupScreenExists());
  EXPECT_EQ(NetworkGameFlag(), 0);
  EXPECT_FALSE(driver.IsListening());

  holder.reset();
  CloseNotices();
  Run("create_cb", nullptr, {&name, &players, &modes, &players, nullptr});
  EXPECT_EQ(SetupScreenRows(), "host rows 2");
  EXPECT_THAT(NoticeTexts(), ElementsAre());
  EXPECT_TRUE(ProgramMultiplayer().SetupScreenExists());
  EXPECT_EQ(NetworkGameFlag(), 1);
  EXPECT_TRUE(driver.IsListening());
  ProgramMultiplayer().CloseSetupScreen();
  GetGameServer().SetDriver(&driver_);
}

TEST_F(MenuCallbacksTest, TheServerSearchKeepsAtMostAHundred) {
  driver_.answering = 130;
  ChooseItem servers({0, 0, 100, 20}, 0, 200);
  EditItem address({0, 0, 100, 20});
  Run("scanforservers", nullptr, {&servers});
  EXPECT_EQ(servers.GetCount(), 100);
  EXPECT_EQ(servers.GetChoice(), 0);
  EXPECT_EQ(servers.GetItem(0), std::string("server 0 (0)"));
  EXPECT_EQ(servers.GetItem(99), std::string("server 99 (3)"));
  EXPECT_EQ(GetMenuCallbackState().discoveredCount, 100);
  EXPECT_EQ(driver_.next, 130u);  // every answer was read; the last 30 are left out
  servers.SetChoice(99);
  Run("selectserver", nullptr, {&servers, &address});
  EXPECT_EQ(address.Text(), "127.0.0.100");
}

TEST_F(MenuCallbacksTest, SkinAndCursorLists) {
  platform::CreateDirectories("data\\layout\\skins\\winter");
  platform::CreateDirectories("data\\layout\\skins\\Harkon");
  ChooseItem cursors({0, 0, 100, 20}, 0, 32);
  ChooseItem skins({0, 0, 100, 20}, 0, 32);
  skins.SetChoice(1);
  Run("select_skin", nullptr, {&cursors, &skins});
  EXPECT_EQ(Items(skins), std::vector<std::string>({"Harkon", "winter"}));
  EXPECT_STREQ(Wm().GetSkinDir(), "data\\layout\\skins\\winter");
  EXPECT_EQ(dir_.Read("save/config/skins"), "winter");
}

}  // namespace
}  // namespace kvz
