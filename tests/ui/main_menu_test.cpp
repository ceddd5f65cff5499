// The main menu built from definition texts the tests write: the 1024-unit scaling, colours,
// anchors, the placing of entries on pages, callbacks and their arguments, the version label,
// the failures of a bad file, and showing and hiding the built menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datakit/menu_writer.h"
#include "datakit/tga_writer.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "platform/sys.h"
#include "render/renderer.h"
#include "support/null_sound.h"
#include "ui/edit_boxes.h"
#include "ui/main_menu.h"
#include "ui/menu_callbacks.h"
#include "ui/menu_lists.h"
#include "ui/menu_slider.h"
#include "ui/text_widgets.h"
#include "ui/ui_fixture.h"

namespace kvz {
namespace {

using datakit::MenuEntry;

class VolumeSound : public test::NullSound {
 public:
  void SetEnvironmentVolumeScale(int percent) override { scales.push_back(percent); }
  void FadeOutMusic(float seconds) override { fades.push_back(seconds); }
  std::vector<int> scales;
  std::vector<float> fades;
};

// Every call of the probe callback: the caller and the argument widgets.
struct ProbeCall {
  Widget* caller;
  std::vector<Widget*> arguments;
};
std::vector<ProbeCall>& ProbeCalls() {
  static std::vector<ProbeCall> calls;
  return calls;
}
int Probe(Widget* caller, Widget* const* arguments) {
  ProbeCall call{caller, {}};
  for (int i = 0; arguments && arguments[i]; ++i) call.arguments.push_back(arguments[i]);
  ProbeCalls().push_back(call);
  // Reads every argument, so a freed one shows under the sanitizers.
  for (Widget* w : call.arguments) (void)w->Rect();
  return 0;
}

MenuEntry MainPage() {
  MenuEntry main("menu", "main_menu");
  main.Num("x_poz", 0).Num("y_poz", 0).Num("x_size", 1024).Num("y_size", 1024);
  return main;
}

class MainMenuTest : public test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    InstallSound(&sound_);
    ResetMainMenu();
    ResetMenuCallbackState();
    platform::CreateDirectories("save\\config");  // start-up makes it
    ProbeCalls().clear();
    dir_.Write("data/texts/menu.eng", "#hello#\r\nHello\r\n#tip#\r\nA tip\r\n");
    Texts().LoadFile("data\\texts\\menu.eng");
    CaptureLog();
  }
  void TearDown() override {
    ResetMainMenu();
    InstallSound(nullptr);
    UiTest::TearDown();
  }

  // Writes the file and builds it with the probe registered under `names`.
  MenuPage* Build(const std::vector<MenuEntry>& entries, std::vector<std::string> names = {"probe"}) {
    dir_.Write("data/game/def", datakit::MenuFileText(entries));
    for (const std::string& name : names) RegisterMenuCallback(name.c_str(), Probe, 1);
    page_ = BuildMainMenu();
    return page_;
  }
  // A page's child by class, the n-th of that class.
  template <typename T>
  static T* ChildOf(Widget* parent, int n = 0) {
    for (int i = 0; i < parent->GetChildCount(); ++i) {
      if (auto* w = dynamic_cast<T*>(parent->GetChild(i)); w && n-- == 0) return w;
    }
    return nullptr;
  }

  VolumeSound sound_;
  MenuPage* page_ = nullptr;  // deleted by ResetMainMenu only when shown; the tests delete it
};

TEST_F(MainMenuTest, FileUnitsAreScaledToTheScreenAndTruncatedPerProduct) {
  MenuPage* main = Build({MainPage().Place("item", 100, 100, "l"),
                          MenuEntry("listing", "l").Num("x_size", 512).Num("y_size", 512)});
  ASSERT_NE(main, nullptr);
  auto* list = ChildOf<ListingItem>(main);
  ASSERT_NE(list, nullptr);
  // 800 / 1024 = 0.78125 and 600 / 1024 = 0.5859375.
  EXPECT_EQ(list->Rect().x0, 78);  // trunc(100 * 0.78125)
  EXPECT_EQ(list->Rect().y0, 58);  // trunc(100 * 0.5859375)
  EXPECT_EQ(list->Rect().Width(), 400);
  EXPECT_EQ(list->Rect().Height(), 300);
  EXPECT_EQ(main->Rect().x1, 800);
  EXPECT_EQ(main->Rect().y1, 600);
  delete main;
}

TEST_F(MainMenuTest, ColoursAndAnchors) {
  const struct {
    const char* text;
    ArgbColor color;
  } colours[] = {{"ff0000", 0xffff0000u}, {"80ff0000", 0x80ff0000u}, {"0", 0xff000000u}, {"0x00ff00", 0xff00ff00u}};
  for (const auto& c : colours) EXPECT_EQ(ParseMenuColor(c.text), c.color) << c.text;
  const struct {
    const char* word;
    int horizontal;
    int vertical;
  } anchors[] = {{"left", 1, 0}, {"right", 2, 0}, {"global_left", 3, 0}, {"global_right", 4, 0},
                 {"up", 0, 1},   {"down", 0, 2},  {"global_up", 0, 3},   {"global_down", 0, 4},
                 {"Left", 0, 0}, {"centre", 0, 0}};
  for (const auto& a : anchors) {
    EXPECT_EQ(ParseHorizontalAnchor(a.word), a.horizontal) << a.word;
    EXPECT_EQ(ParseVerticalAnchor(a.word), a.vertical) << a.word;
  }

  MenuPage* main = Build({MainPage().Place("graphic", 0, 0, "corner").Place("graphic", 0, 0, "middle"),
                          MenuEntry("text", "corner")
                              .Num("x_size", 200)
                              .Num("y_size", 100)
                              .Str("string", "hello")
                              .Str("center_x", "right")
                              .Str("center_y", "down")
                              .Str("color", "80ff0000"),
                          MenuEntry("text", "middle").Num("x_size", 200).Num("y_size", 100).Str("string", "hello")});
  ASSERT_NE(main, nullptr);
  auto* corner = ChildOf<TextLabel>(main, 0);
  auto* middle = ChildOf<TextLabel>(main, 1);
  ASSERT_TRUE(corner && middle);
  EXPECT_STREQ(corner->Text(), "Hello");
  EXPECT_EQ(corner->HorizontalAnchor(), 2);
  EXPECT_EQ(corner->VerticalAnchor(), 2);
  EXPECT_EQ(corner->color, 0x80ff0000u);
  EXPECT_EQ(middle->HorizontalAnchor(), 0);
  EXPECT_EQ(middle->VerticalAnchor(), 0);
  delete main;
}

TEST_F(MainMenuTest, EntriesArePlacedOnTheirPages) {
  MenuPage* main = Build({
      MainPage().Place("item", 0, 0, "to_a").Place("item", 0, 100, "to_b"),
      MenuEntry("submenu", "to_a").Num("x_size", 100).Num("y_size", 50).Str("menu_id", "a"),
      MenuEntry("submenu", "to_b").Num("x_size", 100).Num("y_size", 50).Str("menu_id", "b"),
      MenuEntry("menu", "a").Num("x_poz", 0).Num("y_poz", 0).Num("x_size", 512).Num("y_size", 512)
          .Place("item", 0, 0, "back").Place("item", 0, 100, "choice").Place("item", 0, 200, "picture"),
      MenuEntry("menu", "b").Num("x_poz", 0).Num("y_poz", 0).Num("x_size", 512).Num("y_size", 512)
          .Place("item", 0, 0, "back").Place("item", 0, 100, "choice").Place("item", 0, 200, "nowhere"),
      MenuEntry("back", "back").Num("x_size", 100).Num("y_size", 50),
      MenuEntry("choose", "choice").Num("x_size", 100).Num("y_size", 50).Num("x_offset", 0),
      MenuEntry("texture", "picture").Num("x_size", 10).Num("y_size", 10),
  });
  ASSERT_NE(main, nullptr);
  MenuPage* a = ChildOf<SubmenuItem>(main, 0)->Page();
  MenuPage* b = ChildOf<SubmenuItem>(main, 1)->Page();
  ASSERT_TRUE(a && b && a != b);
  // Each copy of the back entry closes the page that placed it.
  EXPECT_EQ(ChildOf<BackItem>(a)->page, a);
  EXPECT_EQ(ChildOf<BackItem>(b)->page, b);
  // The choice is placed once, by the first page in the file; pictures, and names of no entry,
  // are never items.
  EXPECT_NE(ChildOf<ChooseItem>(a), nullptr);
  EXPECT_EQ(ChildOf<ChooseItem>(b), nullptr);
  EXPECT_EQ(a->GetChildCount(), 2);
  EXPECT_EQ(b->GetChildCount(), 1);
  // The main page: two links and the version label.
  EXPECT_EQ(main->GetChildCount(), 3);
  delete main;
}

TEST_F(MainMenuTest, CallbacksResolveByNameWithTheirArgumentWidgets) {
  MenuPage* main = Build({
      MainPage().Place("item", 0, 0, "unknown").Place("item", 0, 0, "button_argument").Place("item", 0, 0, "good")
          .Place("item", 0, 0, "btn"),
      MenuEntry("choose", "unknown").Num("x_size", 10).Num("y_size", 10).Num("x_offset", 0).Strs("select_cb", {"nosuch"}),
      MenuEntry("choose", "button_argument").Num("x_size", 10).Num("y_size", 10).Num("x_offset", 0)
          .Strs("select_cb", {"probe", "btn"}),
      MenuEntry("choose", "good").Num("x_size", 10).Num("y_size", 10).Num("x_offset", 0)
          .Strs("select_cb", {"probe", "unknown", "later"}),
      MenuEntry("button", "btn").Num("x_size", 10).Num("y_size", 10).Strs("exec_cb", {"Probe"}),
      MenuEntry("slider", "later").Num("x_size", 10).Num("y_size", 10).Num("min_val", 0).Num("max_val", 1)
          .Num("step", 1),
  });
  ASSERT_NE(main, nullptr);
  auto* unknown = ChildOf<ChooseItem>(main, 0);
  auto* buttonArgument = ChildOf<ChooseItem>(main, 1);
  auto* good = ChildOf<ChooseItem>(main, 2);
  EXPECT_FALSE(unknown->selectCallback);
  EXPECT_FALSE(buttonArgument->selectCallback);
  // Names are compared exactly: "Probe" is not "probe".
  EXPECT_FALSE(ChildOf<ButtonItem>(main)->execCallback);
  ASSERT_TRUE(good->selectCallback);
  ASSERT_EQ(good->selectCallback.arguments.size(), 2u);
  EXPECT_EQ(good->selectCallback.arguments[0], unknown);
  // An argument declared later in the file and placed by no page stays alive with the menu.
  auto* later = dynamic_cast<MenuSlider*>(good->selectCallback.arguments[1]);
  ASSERT_NE(later, nullptr);
  good->Choose(0);
  ASSERT_EQ(ProbeCalls().size(), 1u);
  EXPECT_EQ(ProbeCalls()[0].arguments[1], later);
  // The registry lives only during a build.
  EXPECT_TRUE(MenuCallbackRegistry().empty());
  delete main;
}

TEST_F(MainMenuTest, SliderOrientationDefaultsAndBoundFiles) {
  MenuPage* main = Build({
      MainPage().Place("item", 0, 0, "x").Place("item", 0, 0, "y").Place("item", 0, 0, "none")
          .Place("item", 0, 0, "escape"),
      MenuEntry("slider", "x").Num("x_size", 10).Num("y_size", 10).Num("min_val", 0).Num("max_val", 10)
          .Num("step", 0.5).Str("smer", "x").Str("default_val", "2.37").Str("default", "x_value"),
      MenuEntry("slider", "y").Num("x_size", 10).Num("y_size", 10).Num("min_val", 0).Num("max_val", 10)
          .Num("step", 1).Str("smer", "y"),
      // No numbers at all: each is read as 0, with a line in the log.
      MenuEntry("slider", "none"),
      MenuEntry("slider", "escape").Num("x_size", 10).Num("y_size", 10).Num("min_val", 0).Num("max_val", 10)
          .Num("step", 1).Str("default", "..\\..\\outside"),
  });
  ASSERT_NE(main, nullptr);
  auto* x = ChildOf<MenuSlider>(main, 0);
  auto* y = ChildOf<MenuSlider>(main, 1);
  auto* none = ChildOf<MenuSlider>(main, 2);
  auto* escape = ChildOf<MenuSlider>(main, 3);
  EXPECT_EQ(x->spare, 0);
  EXPECT_EQ(y->spare, 1);
  EXPECT_EQ(none->spare, 0);
  EXPECT_FLOAT_EQ(x->Value(), 2.0f);
  EXPECT_EQ(x->BoundFile().value_or(""), "save\\config\\x_value");
  EXPECT_FALSE(escape->BoundFile().has_value());
  EXPECT_EQ(none->Rect().Width(), 0);
  EXPECT_FLOAT_EQ(none->Maximum(), 0.0f);
  delete main;
  EXPECT_EQ(dir_.Read("save/config/x_value"), "2");
  const std::string log = Logged();
  EXPECT_NE(log.find("main menu: \"none\" has no number for x_size; 0 is used"), std::string::npos) << log;
  EXPECT_NE(log.find("main menu: \"none\" has no number for step; 0 is used"), std::string::npos) << log;
  EXPECT_NE(log.find("is not a file name under save\\config; not bound"), std::string::npos) << log;
}

// Every showing of the menu over a mission builds it anew: the second build finds the slider's
// textures (asked for with their extension) in the table and takes no new slots, so a long game
// that opens the menu hundreds of times does not run out of them.
TEST_F(MainMenuTest, TwoBuildsUseTheSameTextureIndices) {
  datakit::TgaFileSpec spec;
  spec.width = 64;
  spec.height = 16;
  spec.bitsPerPixel = 32;
  for (const char* file : {"data\\layout\\slider\\slider.tga", "data\\layout\\slider\\slidercok.tga"}) {
    ASSERT_TRUE(datakit::WriteTga(dir_.path(), file, spec, datakit::TgaTestPattern(64, 16, 4)));
  }
  const std::vector<MenuEntry> entries = {
      MainPage().Place("item", 0, 0, "volume"),
      MenuEntry("slider", "volume").Num("x_size", 100).Num("y_size", 20).Num("min_val", 0).Num("max_val", 10)
          .Num("step", 1)};
  MenuPage* first = Build(entries);
  ASSERT_NE(first, nullptr);
  const MenuSlider* slider = ChildOf<MenuSlider>(first);
  ASSERT_NE(slider, nullptr);
  const int track = slider->TrackTexture();
  const int knob = slider->KnobTexture();
  ASSERT_GE(track, 0);
  ASSERT_GE(knob, 0);
  const int32_t textures = Cr().textureCount;
  delete first;
  for (int build = 2; build <= 3; ++build) {
    MenuPage* again = Build(entries);
    ASSERT_NE(again, nullptr);
    slider = ChildOf<MenuSlider>(again);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->TrackTexture(), track) << "build " << build;
    EXPECT_EQ(slider->KnobTexture(), knob) << "build " << build;
    EXPECT_EQ(Cr().textureCount, textures) << "build " << build;
    delete again;
  }
}

TEST_F(MainMenuTest, TheVersionLabelIsTheMainPagesLastChildInTheBottomRightCorner) {
  MenuPage* main = Build({MainPage().Place("item", 0, 0, "b"), MenuEntry("back", "b").Num("x_size", 1).Num("y_size", 1)});
  ASSERT_NE(main, nullptr);
  auto* label = dynamic_cast<TextLabel*>(main->GetChild(main->GetChildCount() - 1));
  ASSERT_NE(label, nullptr);
  EXPECT_STREQ(label->Text(), "build 131");
  EXPECT_EQ(label->color, 0x90c0ff80u);
  crSetFont(2);
  crSetTextSize(-1.0f, -1.0f, 4.0f);
  const int w = static_cast<int>(crTextWidth("build 131"));
  const int h = static_cast<int>(crTextHeight(nullptr));
  EXPECT_EQ(label->Rect().x0, 800 - w - 8);
  EXPECT_EQ(label->Rect().y0, 600 - h - 1);
  EXPECT_EQ(label->Rect().x1, 792);
  EXPECT_EQ(label->Rect().y1, 599);
  delete main;
}

TEST_F(MainMenuTest, ABadOrMissingFileIsLoggedAndLeavesNoMenu) {
  const struct {
    const char* name;
    const char* text;  // null: no file
    const char* logged;
  } cases[] = {
      {"missing", nullptr, "main menu:syntax error"},
      {"unclosed", "menu \"main_menu\" { x_poz 0;", "main menu:syntax error"},
      {"misplaced", "text \"t\" { x_poz 1; }\n", "main menu:lexical error"},
      {"no main page", "text \"main_menu\" { x_size 1; y_size 1; }\n", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureLog();
    if (c.text) {
      dir_.Write("data/game/def", c.text);
    } else {
      platform::DeleteFile("data\\game\\def");
    }
    EXPECT_EQ(BuildMainMenu(), nullptr);
    const std::string log = Logged();
    if (c.logged) {
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
  }
  // Without a main page the program goes into its exit, which without pictures ends it.
  CaptureLog();
  GetFrameState().quit = false;
  RegisterMenuCallbacks();
  EXPECT_EQ(GetMainMenu().page, nullptr);
  EXPECT_EQ(GetGameState().appMode, AppMode::ExitSlideshow);
  EXPECT_TRUE(GetFrameState().quit);
  ASSERT_EQ(sound_.fades.size(), 1u);
  EXPECT_FLOAT_EQ(sound_.fades[0], 2.0f);
  EXPECT_NE(Logged().find("main menu:no main menu created main menu file is invalid or not found\n"), std::string::npos);
}

TEST_F(MainMenuTest, TheProgramsFiftyNineCallbacksInTheirOrder) {
  ClearMenuCallbacks();
  RegisterAllMenuCallbacks();
  const std::vector<MenuCallback>& r = MenuCallbackRegistry();
  ASSERT_EQ(r.size(), 59u);
  const char* const names[] = {
      "final_exit",    "airmark_cb",       "enter_main",     "leave_main",      "enter_scenario", "enter_mission",
      "enter_tutorial", "play_dbg",        "tutor_dbg",      "submenu_enter",   "lwaterm_cb",     "hwaterm_cb",
      "autopause_cb",  "sound_fx",         "sound_env",      "music_vol",       "uniticons_cb",   "view_distance",
      "wquality_cb",   "camera_fx",        "unitspeed_cb",   "wheelup_cb",      "uamove_cb",      "unitsel_cb",
      "enter_vismenu", "select_cursors",   "select_skin",    "enter_connect",   "leave_connect",  "connect_cb",
      "scanforservers", "selectserver",    "enter_cr_mission", "create_cb",     "lobby_cb",       "cam_dyn",
      "texture_filter", "mouse_sensitivity", "mouse_yax",    "cam_center",      "bdelay_cb",      "unitrange_cb",
      "stratcam_cb",   "enter_create",     "PlayersCount",   "cammode_cb",      "video_size_cb",  "invertx_cb",
      "inverty_cb",    "mover_cb",         "wqgc_cb",        "credits_cb",      "unitmsgs_cb",    "diff_cb",
      "cb_OpenLoad",   "cb_OpenSave",      "cb_LoadGame",    "cb_SaveGame",     "cb_ForcedSave"};
  const int counts[] = {0, 1, 0, 0, 1, 2, 1, 2, 1, 1, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 0, 2,
                        1, 2, 1, 6, 0, 1, 1, 1, 1, 1, 1, 1, 1, 4, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 2, 1};
  for (size_t i = 0; i < r.size(); ++i) {
    EXPECT_EQ(r[i].name, names[i]) << i;
    EXPECT_EQ(r[i].argumentCount, counts[i]) << names[i];
    EXPECT_NE(r[i].function, nullptr) << names[i];
  }
  EXPECT_EQ(FindMenuCallback("wqgc_cb")->function, FindMenuCallback("lobby_cb")->function);
  EXPECT_EQ(FindMenuCallback("unitrange_cb")->function, FindMenuCallback("PlayersCount")->function);
  ClearMenuCallbacks();
}

// The main page of the demo's shape: a link, an option bound to a file and the resume entry.
std::vector<MenuEntry> ShownMenu() {
  return {
      MainPage().Strs("enter_cb", {"enter_main"}).Strs("leave_cb", {"leave_main"})
          .Place("item", 0, 0, "to_options").Place("item", 512, 0, "resume"),
      MenuEntry("submenu", "to_options").Num("x_size", 200).Num("y_size", 100).Str("menu_id", "options"),
      MenuEntry("back", "resume").Num("x_size", 200).Num("y_size", 100),
      MenuEntry("menu", "options").Num("x_poz", 0).Num("y_poz", 0).Num("x_size", 1024).Num("y_size", 1024)
          .Place("item", 0, 0, "speed"),
      MenuEntry("choose", "speed").Num("x_size", 200).Num("y_size", 100).Num("x_offset", 0)
          .Strs("select_cb", {"unitspeed_cb", "speed"}).Str("list", "slow").Str("list", "fast")
          .Str("default", "speed"),
  };
}

TEST_F(MainMenuTest, ShowingAndHidingTheMenu) {
  dir_.Write("data/game/def", datakit::MenuFileText(ShownMenu()));
  ShowMainMenu();
  MainMenuState& m = GetMainMenu();
  ASSERT_NE(m.page, nullptr);
  EXPECT_TRUE(m.shown);
  EXPECT_EQ(Wm().WindowAtIndex(0), m.page);
  EXPECT_FALSE(m.page->closesOnEsc);
  EXPECT_EQ(sound_.scales, std::vector<int>({80}));
  // Outside a mission the resume entry is moved 32768 pixels off the screen.
  Widget* resume = m.page->GetChild(m.page->GetChildCount() - 2);
  EXPECT_EQ(resume->Rect().x0, 400 | 0x8000);
  // Esc does not close the main page.
  EXPECT_EQ(Wm().DispatchChar(kKeyEscape), 0);
  EXPECT_TRUE(m.shown);
  ShowMainMenu();  // shown already: nothing
  EXPECT_EQ(Wm().WindowCount(), 1);

  HideMainMenu();
  EXPECT_FALSE(m.shown);
  EXPECT_EQ(Wm().WindowCount(), 0);
  EXPECT_EQ(sound_.scales, std::vector<int>({80, 100}));

  // Over a paused mission the resume entry shows, and leaving the menu goes back to the mission.
  GetGameState().appMode = AppMode::InGameMenu;
  ShowMainMenu();
  EXPECT_EQ(resume->Rect().x0, 400);
  HideMainMenu();
  EXPECT_EQ(GetGameState().appMode, AppMode::Mission);
}

TEST_F(MainMenuTest, AForgottenMenuIsBuiltAgainAndReadsItsFilesAgain) {
  dir_.Write("data/game/def", datakit::MenuFileText(ShownMenu()));
  ShowMainMenu();
  MenuPage* first = GetMainMenu().page;
  auto* speed = ChildOf<ChooseItem>(ChildOf<SubmenuItem>(first)->Page());
  ASSERT_NE(speed, nullptr);
  speed->Choose(1);
  EXPECT_EQ(GetGameOptions().unitSpeed, 1);
  ForgetMainMenu(true);
  EXPECT_EQ(Wm().WindowCount(), 0);
  EXPECT_EQ(dir_.Read("save/config/speed"), "fast");
  GetGameOptions().unitSpeed = 0;
  ShowMainMenu();
  EXPECT_NE(GetMainMenu().page, nullptr);
  EXPECT_EQ(GetGameOptions().unitSpeed, 1);
}

// The exit closes every window, the shown main page with them: the menu forgets the page, and
// the next show builds a new one.
TEST_F(MainMenuTest, AMainPageClosedWithEveryWindowIsForgotten) {
  dir_.Write("data/game/def", datakit::MenuFileText(ShownMenu()));
  ShowMainMenu();
  ASSERT_NE(GetMainMenu().page, nullptr);
  Wm().CloseAllWindows();
  EXPECT_EQ(Wm().WindowCount(), 0);
  EXPECT_EQ(GetMainMenu().page, nullptr);
  EXPECT_FALSE(GetMainMenu().shown);
  ShowMainMenu();
  ASSERT_NE(GetMainMenu().page, nullptr);
  EXPECT_TRUE(GetMainMenu().shown);
  EXPECT_EQ(Wm().WindowAtIndex(0), GetMainMenu().page);
}

// A load gives the menu up without deleting it, since it may come from inside one of the menu's
// callbacks: a shown menu stays where it is. A menu that was left (hidden with "Resume") and is
// given up by a quick load goes with it (sanitizers: nothing leaks), and the next Esc builds a
// new one.
TEST_F(MainMenuTest, AMenuGivenUpByALoadStaysWhileShownAndGoesWhenLeft) {
  dir_.Write("data/game/def", datakit::MenuFileText(ShownMenu()));
  ShowMainMenu();
  MenuPage* shown = GetMainMenu().page;
  ASSERT_NE(shown, nullptr);
  ForgetMainMenu(false);
  EXPECT_EQ(GetMainMenu().page, nullptr);
  ASSERT_EQ(Wm().WindowCount(), 1);
  EXPECT_EQ(Wm().WindowAtIndex(0), shown);
  Wm().CloseAllWindows();

  GetGameState().appMode = AppMode::InGameMenu;
  ShowMainMenu();
  ASSERT_NE(GetMainMenu().page, nullptr);
  HideMainMenu();
  EXPECT_EQ(Wm().WindowCount(), 0);
  ForgetMainMenu(false);
  EXPECT_EQ(GetMainMenu().page, nullptr);
  GetGameState().appMode = AppMode::InGameMenu;
  ShowMainMenu();
  EXPECT_NE(GetMainMenu().page, nullptr);
  EXPECT_EQ(Wm().WindowCount(), 1);
}

TEST_F(MainMenuTest, AMainPageWithoutAResumeEntryIsLeftAlone) {
  // Only the version label: there is no child before it to move.
  dir_.Write("data/game/def", datakit::MenuFileText({MainPage().Strs("enter_cb", {"enter_main"})}));
  ShowMainMenu();
  ASSERT_NE(GetMainMenu().page, nullptr);
  EXPECT_EQ(GetMainMenu().page->GetChildCount(), 1);
  EXPECT_TRUE(GetMainMenu().shown);
}

TEST_F(MainMenuTest, PagesThatLinkToEachOtherGoWithTheMenu) {
  // a and b open each other, c is opened only by a callback: all go when the menu goes, also
  // while a is open over the main page (sanitizers: nothing leaks, nothing is freed twice).
  dir_.Write("data/game/def",
             datakit::MenuFileText({
                 MainPage().Place("item", 0, 0, "to_a").Place("item", 0, 0, "open_c"),
                 MenuEntry("submenu", "to_a").Num("x_size", 100).Num("y_size", 100).Str("menu_id", "a"),
                 MenuEntry("submenu", "to_b").Num("x_size", 100).Num("y_size", 100).Str("menu_id", "b"),
                 MenuEntry("menu", "a").Num("x_poz", 0).Num("y_poz", 0).Num("x_size", 10).Num("y_size", 10)
                     .Place("item", 0, 0, "to_b"),
                 MenuEntry("menu", "b").Num("x_poz", 0).Num("y_poz", 0).Num("x_size", 10).Num("y_size", 10)
                     .Place("item", 0, 0, "to_a"),
                 MenuEntry("menu", "c").Num("x_poz", 0).Num("y_poz", 0).Num("x_size", 10).Num("y_size", 10),
                 MenuEntry("button", "open_c").Num("x_size", 100).Num("y_size", 100)
                     .Strs("exec_cb", {"submenu_enter", "c"}),
             }));
  ShowMainMenu();
  MenuPage* main = GetMainMenu().page;
  ASSERT_NE(main, nullptr);
  MenuPage* a = ChildOf<SubmenuItem>(main)->Page();
  a->Open(main);
  EXPECT_EQ(Wm().WindowAtIndex(0), a);
  Wm().CloseAllWindows();
  EXPECT_EQ(GetMainMenu().page, nullptr);
  EXPECT_FALSE(GetMainMenu().shown);
}

}  // namespace
}  // namespace kvz
