// The main menu's callbacks and their registration; see menu_callbacks.h.
#include "ui/menu_callbacks.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "base/text_database.h"
#include "game/folder_files.h"
#include "game/frame_state.h"
#include "game/game_tick.h"
#include "mission/mission_services.h"
#include "mission/save_game.h"
#include "mission/scenario_script.h"
#include "net/game_net_services.h"
#include "platform/sys.h"
#include "sound/sound_services.h"
#include "ui/action_panel.h"
#include "ui/bound_file.h"
#include "ui/cursor_set.h"
#include "ui/edit_boxes.h"
#include "ui/event_messages.h"
#include "ui/hud_setup.h"
#include "ui/hud_windows.h"
#include "ui/interface_services.h"
#include "ui/main_menu.h"
#include "ui/menu_lists.h"
#include "ui/menu_slider.h"
#include "ui/menu_widgets.h"
#include "ui/quick_icons.h"
#include "ui/screens/screens.h"
#include "ui/ui_draw.h"
#include "ui/window_manager.h"

namespace kvz {

const char* const kSaveSlotNames[kSaveSlotCount] = {"quicksave", "autosave1", "save0001", "save0002",
                                                    "save0003",  "save0004",  "save0005", "save0006",
                                                    "save0007",  "save0008",  "save0009", "save0010"};

namespace {

constexpr const char* kWorkFolder = "save\\work";
constexpr const char* kScenarioFolder = "data\\scenarios";
constexpr const char* kCursorFolder = "data\\layout\\cursors";
constexpr const char* kSkinFolder = "data\\layout\\skins";
// Network setup message 10: "lm_UnableInit".
constexpr int kSetupMessageUnableInit = 10;

// The sub-folders of a game folder (archive and disk) but those named in `except` (any case),
// sorted without regard to case.
std::vector<std::string> SubFolders(const std::string& parent, std::initializer_list<const char*> except) {
  std::vector<std::string> names;
  PackedFileFind* find = nullptr;
  while (FileSystem().FindNextDirectory(parent, "*", &find)) {
    const std::string& name = find->currentName;
    if (name.empty() || name == "." || name == "..") continue;
    bool skipped = false;
    for (const char* e : except) skipped = skipped || platform::EqualsI(name, e);
    if (skipped) continue;
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return platform::StrCmpI(a, b) < 0; });
  return names;
}

void FillList(MenuList& list, const std::vector<std::string>& items) {
  while (list.GetCount() > 0) list.RemoveItem(list.GetCount() - 1);
  for (const std::string& item : items) list.AddItem(item.c_str());
}

// A list left without a choice: its choice is one past its last entry.
void ClearChoice(MenuList& list) { list.SetChoice(list.GetCount()); }

// The chosen entry's text, or null without a valid choice.
const char* ChosenText(MenuList* list) { return list && list->GetChoice() >= 0 ? list->GetItem(list->GetChoice()) : nullptr; }

// The top-level window of a widget (the widget itself when it is one).
Widget* TopLevelOf(Widget* widget) {
  if (!widget) return nullptr;
  Widget* top = widget->TopLevelAncestor();
  return top ? top : widget;
}

// save\<slot> of a slot list's choice; empty without a valid one.
std::string SlotFolder(MenuList* list) {
  const int choice = list ? list->GetChoice() : -1;
  if (choice < 0 || choice >= kSaveSlotCount) return {};
  return std::string("save\\") + kSaveSlotNames[choice];
}

// Every new game: save\work emptied, a fresh start without carried experience.
void PrepareNewGame() {
  DeleteFolderFiles(kWorkFolder);
  FreshStartFlag() = 1;
  ExperienceCarry() = 0.0f;
}

// A single mission started from the menus: filed as a load request for the next tick.
void StartSingleMission(const char* scenario, const char* mission) {
  PendingLoadRequest& request = GetGameTickState().pendingLoad;
  request.scenario = scenario;
  request.mission = mission;
  request.saveFolder.clear();
  ExperienceCarry() = 0.0f;
  request.flag = 1;
  FreshStartFlag() = 1;
  DeleteFolderFiles(kWorkFolder);
  ProgramNet().ResetSession();
  ForgetMainMenu(false);
}

// The player name for a name field: the saved one, else the computer's name.
void FillPlayerName(EditItem* field) {
  if (!field) return;
  std::string name = ProgramNet().LoadPlayerName();
  if (name.empty()) name = platform::HostName();
  if (name.empty()) return;
  field->SetText(name.c_str());
}

// A session that cannot begin shows its message through a setup screen made only for that.
void ReportSessionFailure(int players) {
  ProgramNet().CreateSetupScreen(players);
  ShowMainMenu();
  ProgramNet().ShowSetupMessage(kSetupMessageUnableInit);
  ProgramNet().CloseSetupScreen();
}

// ---------------------------------------------------------------- main page

template <typename T>
void ShowSlot(T* window) {
  if (window != nullptr) window->Show(true);
}

int EnterMain(Widget* caller, Widget* const*) {
  Sound().SetEnvironmentVolumeScale(80);
  GetMainMenu().shown = true;
  // The resume entry, the child before the version label, shows only over a paused mission.
  if (!caller || caller->GetChildCount() < 2) return 0;
  Widget* resume = caller->GetChild(caller->GetChildCount() - 2);
  WidgetRect r = resume->Rect();
  if (GetGameState().appMode == AppMode::InGameMenu) {
    r.x0 &= 0x7fff;
    r.x1 &= 0x7fff;
  } else {
    r.x0 |= 0x8000;
    r.x1 |= 0x8000;
  }
  resume->SetRect(r);
  return 0;
}

int LeaveMain(Widget*, Widget* const*) {
  Sound().SetEnvironmentVolumeScale(100);
  GetMainMenu().shown = false;
  GameStateStruct& state = GetGameState();
  if (state.appMode != AppMode::InGameMenu) return 0;
  // Back into the mission: the game runs again when the menu paused it.
  MenuCallbackState& menu = GetMenuCallbackState();
  if (menu.menuPausedGame) {
    menu.menuPausedGame = false;
    state.paused = false;
    Interface().TurnTimerStart(state.pausedTurnSeconds);
    SetGameSpeed(1.0f);
  }
  // The HUD the menu put away comes back (the bar and the unit panel as they were).
  HudPanels& hud = GetHudPanels();
  if (menu.bottomBarWasVisible && hud.bottomBar != nullptr) Interface().ShowBottomBar(true);
  ShowSlot(hud.pointerIcon);
  if (menu.actionPanelWasVisible && hud.actionPanel != nullptr) hud.actionPanel->ShowDocked(true);
  ShowSlot(hud.eventMessagePanel);
  ShowSlot(hud.compass);
  for (EdgeUnitList* list : hud.edgeLists) ShowSlot(list);
  ShowSlot(hud.quickIconsPanel);
  menu.bottomBarWasVisible = menu.actionPanelWasVisible = false;
  state.appMode = AppMode::Mission;
  return 0;
}

int CreditsCb(Widget*, Widget* const*) {
  GameStateStruct& state = GetGameState();
  GetMenuCallbackState().creditsReturnMode = state.appMode;
  state.appMode = AppMode::Credits;
  StartCredits();
  return 0;
}

int LobbyCb(Widget*, Widget* const*) {
  GetGameTickState().lobby.requested = true;
  return 0;
}

int NothingCb(Widget*, Widget* const*) { return 0; }

// ---------------------------------------------------------------- campaign and tutorial

int EnterScenario(Widget*, Widget* const* arguments) {
  auto* list = MenuArgument<MenuList>(arguments, 0);
  if (!list) return 0;
  FillList(*list, SubFolders(kScenarioFolder, {"_Isles_", "Multiplayer", "Tutorial"}));
  const std::string current = CurrentScenarioName();
  if (current.empty() || list->FindItem(current.c_str()) < 0) ClearChoice(*list);
  return 0;
}

int EnterMission(Widget*, Widget* const* arguments) {
  auto* scenarios = MenuArgument<MenuList>(arguments, 0);
  auto* missions = MenuArgument<MenuList>(arguments, 1);
  if (!missions) return 0;
  FillList(*missions, {});
  const char* chosen = ChosenText(scenarios);
  if (!chosen) return 0;
  const std::string name = chosen;
  const std::string folder = std::string(kScenarioFolder) + "\\" + name;
  if (FileSystem().Exists(folder + "\\def")) {
    PrepareNewGame();
    ProgramNet().ResetSession();
    if (SelectScenario(name.c_str(), true) == 0) {
      // The campaign's start in the log: a run driven by a script knows at once that Play
      // started the campaign, rather than when its first mission never comes.
      LogGeneral("EnterMission: campaign %s started\n", name.c_str());
      ForgetMainMenu(false);
    }
    return 0;
  }
  FillList(*missions, SubFolders(folder, {"common"}));
  ClearChoice(*missions);
  return 0;
}

int PlayDbg(Widget*, Widget* const* arguments) {
  const char* scenario = ChosenText(MenuArgument<MenuList>(arguments, 0));
  const char* mission = ChosenText(MenuArgument<MenuList>(arguments, 1));
  if (scenario && mission) StartSingleMission(scenario, mission);
  return 0;
}

int EnterTutorial(Widget*, Widget* const* arguments) {
  auto* list = MenuArgument<MenuList>(arguments, 0);
  if (!list) return 0;
  FillList(*list, SubFolders(std::string(kScenarioFolder) + "\\tutorial", {"common"}));
  ClearChoice(*list);
  return 0;
}

int TutorDbg(Widget*, Widget* const* arguments) {
  if (const char* mission = ChosenText(MenuArgument<MenuList>(arguments, 0))) StartSingleMission("tutorial", mission);
  return 0;
}

int SubmenuEnter(Widget* caller, Widget* const* arguments) {
  if (auto* page = MenuArgument<MenuPage>(arguments, 0)) page->Open(TopLevelOf(caller));
  return 0;
}

// ---------------------------------------------------------------- save and load

// Why a save or a load did nothing, told on the screen in front of every window (the menu
// included) until the player closes it, and in log.log.
void TellWhy(const char* text) {
  LogGeneral("Menu: %s\n", text);
  WindowManager& wm = GetWindowManager();
  auto* notice = new NoticeBox({0, 0, ScreenWidth(), ScreenHeight()}, text);
  wm.AddWindow(notice);
  wm.BringToFront(notice);
}

int OpenLoad(Widget*, Widget* const* arguments) {
  if (auto* list = MenuArgument<MenuList>(arguments, 0)) FillSaveSlotList(*list);
  return 0;
}

int OpenSave(Widget* caller, Widget* const* arguments) {
  if (GetGameState().appMode == AppMode::InGameMenu) {
    if (auto* list = MenuArgument<MenuList>(arguments, 0)) FillSaveSlotList(*list);
    return 0;
  }
  // Saving is offered only over a running mission.
  if (auto* page = dynamic_cast<MenuPage*>(caller)) page->Close();
  TellWhy("No game to save: start a mission first.");
  return 0;
}

int LoadGameCb(Widget*, Widget* const* arguments) {
  auto* list = MenuArgument<MenuList>(arguments, 0);
  const std::string folder = SlotFolder(list);
  if (folder.empty()) return 0;
  // The quick save and autosave slots keep their names when nothing was saved into them.
  const char* chosen = ChosenText(list);
  if ((chosen && std::string_view(chosen) == Texts().Get("menu_empty")) ||
      !platform::FileExists(folder + "\\generic_data")) {
    TellWhy("This slot holds no saved game.");
    return 0;
  }
  if (LoadGame(folder.c_str()) != kLoadGameFiled) TellWhy("This game cannot be loaded: logs/log.log says why.");
  return 0;
}

int SaveGameCb(Widget* caller, Widget* const* arguments) {
  auto* list = MenuArgument<MenuList>(arguments, 0);
  const std::string folder = SlotFolder(list);
  if (folder.empty()) return 0;
  const char* chosen = ChosenText(list);
  // An empty slot is saved into at once; so is a link, which the save refuses with its reason
  // (no question to confirm overwriting what is not there).
  if (chosen && (std::string_view(chosen) == Texts().Get("menu_empty") || !platform::LinkInGamePath(folder).empty())) {
    SaveGameClockStopped(folder.c_str());
    FillSaveSlotList(*list);
    return 0;
  }
  if (auto* confirm = MenuArgument<MenuPage>(arguments, 1)) confirm->Open(TopLevelOf(caller));
  return 0;
}

int ForcedSave(Widget* caller, Widget* const* arguments) {
  auto* list = MenuArgument<MenuList>(arguments, 0);
  const std::string folder = SlotFolder(list);
  if (folder.empty()) return 0;
  SaveGameClockStopped(folder.c_str());
  FillSaveSlotList(*list);
  if (auto* page = dynamic_cast<MenuPage*>(TopLevelOf(caller))) page->Close();
  return 0;
}

// ---------------------------------------------------------------- interface look

int EnterVisMenu(Widget*, Widget* const* arguments) {
  if (auto* cursors = MenuArgument<MenuList>(arguments, 0)) FillList(*cursors, SubFolders(kCursorFolder, {}));
  if (auto* skins = MenuArgument<MenuList>(arguments, 1)) FillList(*skins, SubFolders(kSkinFolder, {}));
  return 0;
}

int SelectCursors(Widget* caller, Widget* const* arguments) {
  auto* list = MenuArgument<MenuList>(arguments, 0);
  if (!list) return 0;
  if (list->GetCount() == 0) EnterVisMenu(caller, arguments);
  const char* chosen = ChosenText(list);
  if (!chosen) return 0;
  if (LoadCursorSet(std::string(kCursorFolder) + "\\" + chosen) != 0) {
    LoadCursorSet(std::string(kCursorFolder) + "\\default");
  }
  list->SaveChoice();
  return 0;
}

int SelectSkinCb(Widget* caller, Widget* const* arguments) {
  auto* list = MenuArgument<MenuList>(arguments, 1);
  if (!list) return 0;
  if (list->GetCount() == 0) EnterVisMenu(caller, arguments);
  if (const char* chosen = ChosenText(list)) SelectSkin(chosen);
  return 0;
}

// ---------------------------------------------------------------- network pages

int EnterCrMission(Widget*, Widget* const* arguments) {
  auto* list = MenuArgument<MenuList>(arguments, 0);
  if (!list) return 0;
  FillList(*list, ProgramNet().MapDescriptionNames());
  return 0;
}

int EnterCreate(Widget*, Widget* const* arguments) {
  auto* name = MenuArgument<EditItem>(arguments, 0);
  auto* players = MenuArgument<MenuList>(arguments, 1);
  auto* maps = MenuArgument<MenuList>(arguments, 2);
  auto* modes = MenuArgument<MenuList>(arguments, 3);
  // Emptied before each lookup: without a description the page offers no players and no modes.
  MapDescription& current = CurrentMapDescription();
  current = MapDescription();
  if (const char* chosen = ChosenText(maps)) ProgramNet().FindMapDescription(chosen, current);
  if (players) {
    std::vector<std::string> counts;
    // One player an island; a map set for more than 8 players is not a game this menu makes.
    const int islands = std::min(current.islandCount, 8);
    for (int n = 2; n <= islands; ++n) counts.push_back(std::to_string(n));
    FillList(*players, counts);
    if (!counts.empty()) players->Choose(players->GetCount() - 1);
  }
  if (modes) {
    std::vector<std::string> offered;
    const uint32_t flags = current.modeFlags;
    if (flags & 1u) offered.push_back(Texts().Get("mode_normal"));
    if (flags & 2u) offered.push_back(Texts().Get("mode_combat"));
    FillList(*modes, offered);
  }
  FillPlayerName(name);
  return 0;
}

int CreateCb(Widget*, Widget* const* arguments) {
  auto* name = MenuArgument<EditItem>(arguments, 0);
  auto* players = MenuArgument<MenuList>(arguments, 1);
  auto* modes = MenuArgument<MenuList>(arguments, 2);
  auto* turnLimit = MenuArgument<MenuList>(arguments, 3);
  auto* turnTime = MenuArgument<MenuSlider>(arguments, 4);
  auto* techLevel = MenuArgument<MenuList>(arguments, 5);
  if (!players || players->GetChoice() < 0) return 0;
  const int count = players->GetChoice() + 2;
  const std::string playerName = name ? name->Text() : std::string();
  ProgramNet().SavePlayerName(playerName.c_str());
  if (!ProgramNet().BeginSession(0, 1, 0)) {
    ReportSessionFailure(count);
    return 0;
  }
  NetSessionSettings& session = SessionSettings();
  const char* mode = ChosenText(modes);
  session.combatMode = mode && std::string_view(mode) == Texts().Get("mode_combat") ? 2 : 1;
  session.turnTimeLimit = -1;
  if (turnLimit && turnLimit->GetChoice() == 0 && turnTime) session.turnTimeLimit = static_cast<int32_t>(turnTime->Value());
  session.techLevel = techLevel && techLevel->GetChoice() >= 0 ? techLevel->GetChoice() : 0;
  session.ownAlliance = 0;
  ProgramNet().DriverResetPlayerMap();
  if (!ProgramNet().DriverStartListening()) {
    // Another program holds the game's ports: a setup screen nobody could join would wait for
    // ever, so the session ends and the player is told, as when no endpoint can be made.
    ProgramNet().Disconnect();
    ProgramNet().DriverClose();
    ReportSessionFailure(count);
    return 0;
  }
  ProgramNet().DriverSetMaxPlayers(8);
  ProgramNet().DriverSetLocalName(playerName.c_str());
  session.scenarioName = CurrentMapDescription().mapSet;
  session.missionName = CurrentMapDescription().name;
  ForgetMainMenu(true);
  PrepareNewGame();
  ProgramNet().CreateSetupScreen(count);
  ProgramNet().RebuildSetupScreen();
  ProgramNet().SetSetupLocalTeam(session.ownAlliance);
  ProgramNet().DriverReportServerName();
  return 0;
}

int ScanForServers(Widget*, Widget* const* arguments) {
  auto* list = MenuArgument<MenuList>(arguments, 0);
  if (!list) return 0;
  MenuCallbackState& menu = GetMenuCallbackState();
  FillList(*list, {});
  menu.discoveredCount = 0;
  ProgramNet().DriverDiscoverServers();
  // About 200 ms for the answers to come in.
  for (int i = 0; i < 20; ++i) {
    ProgramNet().GameServerUpdate();
    platform::SleepMs(10);
  }
  DiscoveredServer server;
  while (ProgramNet().DriverNextDiscoveredServer(server)) {
    // The address table holds 100; later answers are left out.
    if (menu.discoveredCount >= kMaxListedServers) continue;
    menu.discoveredServers[static_cast<size_t>(menu.discoveredCount++)] = server.address;
    list->AddItem(server.text.c_str());
  }
  if (list->GetCount() > 0) list->Choose(0);
  return 0;
}

int EnterConnect(Widget* caller, Widget* const* arguments) {
  NetworkConnectPageOpen() = true;  // JoiningNetworkGame
  if (!ProgramNet().BeginSession(0, 0, 0)) {
    ReportSessionFailure(0);
    return 0;
  }
  Widget* const servers[] = {arguments && arguments[0] ? arguments[1] : nullptr, nullptr};
  ScanForServers(caller, servers);
  FillPlayerName(MenuArgument<EditItem>(arguments, 0));
  return 0;
}

int LeaveConnect(Widget*, Widget* const*) {
  ProgramNet().DriverClose();
  NetworkGameFlag() = 0;
  NetworkConnectPageOpen() = false;
  return 0;
}

int SelectServer(Widget*, Widget* const* arguments) {
  auto* list = MenuArgument<MenuList>(arguments, 0);
  auto* address = MenuArgument<EditItem>(arguments, 1);
  const MenuCallbackState& menu = GetMenuCallbackState();
  const int choice = list ? list->GetChoice() : -1;
  if (!address || choice < 0 || choice >= menu.discoveredCount) return 0;
  address->SetText(ProgramNet().DriverAddressText(menu.discoveredServers[static_cast<size_t>(choice)]).c_str());
  return 0;
}

int ConnectCb(Widget*, Widget* const* arguments) {
  auto* name = MenuArgument<EditItem>(arguments, 0);
  auto* address = MenuArgument<EditItem>(arguments, 1);
  NetworkConnectPageOpen() = false;
  SessionSettings().ownAlliance = 0;
  const std::string playerName = name ? name->Text() : std::string();
  ProgramNet().SavePlayerName(playerName.c_str());
  if (!address || address->Text().empty()) return 0;
  const std::string target = address->Text();
  ProgramNet().DriverSetLocalName(playerName.c_str());
  ProgramNet().DriverResetPlayerMap();
  ProgramNet().DriverConnect(target.c_str());
  ForgetMainMenu(true);
  PrepareNewGame();
  ProgramNet().CreateSetupScreen(0);
  ProgramNet().SetSetupLocalTeam(SessionSettings().ownAlliance);
  ProgramNet().RebuildSetupScreen();
  return 0;
}

}  // namespace

// ---------------------------------------------------------------- shared

MenuCallbackState& GetMenuCallbackState() {
  static MenuCallbackState state;
  return state;
}

void ResetMenuCallbackState() { GetMenuCallbackState() = MenuCallbackState(); }

int MenuFinalExit(Widget*, Widget* const*) {
  Sound().FadeOutMusic(2.0f);
  Sound().SetEnvironmentVolumeScale(100);
  ForgetMainMenu(false);
  StartExitSlideshow();
  return 0;
}

void FillSaveSlotList(MenuList& list) {
  std::vector<std::string> labels;
  for (int slot = 0; slot < kSaveSlotCount; ++slot) {
    const std::string folder = std::string("save\\") + kSaveSlotNames[slot];
    // A slot that is a link (or lies in one) is never saved into nor read: the page says why,
    // and what to do, in place of the slot's title (short enough for the list's width; the log
    // line of a save refused there says the rest).
    if (const std::string link = platform::LinkInGamePath(folder); !link.empty()) {
      labels.push_back(link.substr(link.find_last_of("\\/") + 1) + " is a link: make it a folder");
    } else if (slot < 2) {
      labels.push_back(Texts().Get(slot == 0 ? "menu_quicksave" : "menu_autosave1"));
    } else {
      labels.push_back(ReadSlotLabel(folder + "\\name"));
    }
  }
  FillList(list, labels);
}

std::string ReadSlotLabel(const std::string& nameFile) {
  const std::optional<std::string> line = ReadBoundLine(nameFile);
  return line && !line->empty() ? *line : std::string(Texts().Get("menu_empty"));
}

void WriteSaveSlotName(const char* slotFolder) {
  if (!slotFolder) return;
  std::string scenario = CurrentScenarioName();
  const std::string& mission = GetGameState().missionName;
  // A single mission has no scenario: its slot carries the mission's name instead.
  if (scenario.empty()) scenario = mission;
  std::string line;
  platform::LocalTimeFields now;
  if (platform::LocalTime(now)) {
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, " (%d.%d / %d:%02d)", now.day, now.month, now.hour, now.minute);
    line = scenario + stamp;
  } else {
    line = scenario + " - " + mission;
  }
  WriteBoundFile(std::string(slotFolder) + "\\name", line);
}

void SaveGameClockStopped(const char* folder) {
  const bool stopClock = !GetGameState().paused && NetworkGameFlag() == 0;
  int32_t seconds = 0;
  if (stopClock) {
    seconds = Interface().TurnTimerRemaining();
    SetGameSpeed(0.0f);
  }
  SaveGame(folder, false);
  if (stopClock) {
    Interface().TurnTimerStart(seconds);
    SetGameSpeed(1.0f);
  }
}

void SelectSkin(const char* name) {
  if (!name) return;
  GetWindowManager().SetSkinDir(std::string(kSkinFolder) + "\\" + name);
  ReloadHudForSkin();
  WriteBoundFile("save\\config\\skins", name);
}

void RegisterAllMenuCallbacks() {
  const struct {
    const char* name;
    MenuCallbackFunction function;
    int32_t count;
  } kCallbacks[] = {
      {"final_exit", MenuFinalExit, 0},   {"airmark_cb", OptAirMark, 1},
      {"enter_main", EnterMain, 0},       {"leave_main", LeaveMain, 0},
      {"enter_scenario", EnterScenario, 1}, {"enter_mission", EnterMission, 2},
      {"enter_tutorial", EnterTutorial, 1}, {"play_dbg", PlayDbg, 2},
      {"tutor_dbg", TutorDbg, 1},         {"submenu_enter", SubmenuEnter, 1},
      {"lwaterm_cb", OptLowWaterMark, 2}, {"hwaterm_cb", OptHighWaterMark, 2},
      {"autopause_cb", OptAutoPause, 1},  {"sound_fx", OptSoundFx, 1},
      {"sound_env", OptSoundEnv, 1},      {"music_vol", OptMusicVol, 1},
      {"uniticons_cb", OptUnitIcons, 1},  {"view_distance", OptViewDistance, 1},
      {"wquality_cb", OptWaterQuality, 1}, {"camera_fx", OptCameraFx, 1},
      {"unitspeed_cb", OptUnitSpeed, 1},  {"wheelup_cb", OptWheelUp, 1},
      {"uamove_cb", OptActionMove, 1},    {"unitsel_cb", OptUnitSelection, 1},
      {"enter_vismenu", EnterVisMenu, 2}, {"select_cursors", SelectCursors, 2},
      {"select_skin", SelectSkinCb, 2},   {"enter_connect", EnterConnect, 2},
      {"leave_connect", LeaveConnect, 0}, {"connect_cb", ConnectCb, 2},
      {"scanforservers", ScanForServers, 1}, {"selectserver", SelectServer, 2},
      {"enter_cr_mission", EnterCrMission, 1}, {"create_cb", CreateCb, 6},
      {"lobby_cb", LobbyCb, 0},           {"cam_dyn", OptCamDyn, 1},
      {"texture_filter", OptTextureFilter, 1}, {"mouse_sensitivity", OptMouseSensitivity, 1},
      {"mouse_yax", OptMouseYAxis, 1},    {"cam_center", OptCamCenter, 1},
      {"bdelay_cb", OptBuildDelay, 1},    {"unitrange_cb", NothingCb, 1},
      {"stratcam_cb", OptStratCam, 1},    {"enter_create", EnterCreate, 4},
      {"PlayersCount", NothingCb, 1},     {"cammode_cb", OptCamMode, 1},
      {"video_size_cb", OptVideoSize, 1}, {"invertx_cb", OptInvertX, 1},
      {"inverty_cb", OptInvertY, 1},      {"mover_cb", OptMouseOver, 1},
      {"wqgc_cb", LobbyCb, 0},            {"credits_cb", CreditsCb, 0},
      {"unitmsgs_cb", OptUnitMsgs, 1},    {"diff_cb", OptDifficulty, 1},
      {"cb_OpenLoad", OpenLoad, 1},       {"cb_OpenSave", OpenSave, 1},
      {"cb_LoadGame", LoadGameCb, 1},     {"cb_SaveGame", SaveGameCb, 2},
      {"cb_ForcedSave", ForcedSave, 1},
  };
  static_assert(sizeof kCallbacks / sizeof kCallbacks[0] == 59, "the menu has 59 callbacks");
  for (const auto& c : kCallbacks) RegisterMenuCallback(c.name, c.function, c.count);
}

}  // namespace kvz
