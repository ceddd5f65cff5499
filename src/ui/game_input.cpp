// Keyboard and mouse input; see game_input.h.
#include "ui/game_input.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/log_manager.h"
#include "base/text_database.h"
#include "entities/entity.h"
#include "entities/entity_panels.h"
#include "entities/entity_rules.h"
#include "entities/entity_state.h"
#include "entities/template_loading.h"
#include "entities/unit_template.h"
#include "game/camera.h"
#include "game/commands.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "game/game_tick.h"
#include "game/group_orders.h"
#include "game/mission_frame.h"
#include "game/selection.h"
#include "game/turns.h"
#include "game/user_paths.h"
#include "mission/briefing_player.h"
#include "mission/camera_fx.h"
#include "mission/goal_list.h"
#include "mission/mission_events.h"
#include "mission/mission_loader.h"
#include "mission/save_game.h"
#include "net/game_net_services.h"
#include "platform/sys.h"
#include "render/cr_context.h"
#include "sound/sound_services.h"
#include "units/unit_base.h"
#include "world/grid.h"
#include "ui/action_panel.h"
#include "ui/bottom_bar.h"
#include "ui/camera_control.h"
#include "ui/chat_window.h"
#include "ui/cheat_mode.h"
#include "ui/event_messages.h"
#include "ui/hud_setup.h"
#include "ui/hud_windows.h"
#include "ui/interface_services.h"
#include "ui/main_menu.h"
#include "ui/menu_callbacks.h"
#include "ui/quick_icons.h"
#include "ui/screens/screens.h"
#include "ui/selection_orders.h"
#include "ui/status_bars.h"
#include "ui/game_frame.h"
#include "ui/tube_drawing.h"
#include "buildings/building_base.h"
#include "economy/tubes_net.h"
#include "net/game_server.h"
#include "net/game_server_services.h"
#include "entities/entity_table.h"
#include "ui/tooltip.h"
#include "ui/unit_panel.h"
#include "ui/window_manager.h"

namespace kvz {
namespace {

constexpr int kCharEscape = 27;
constexpr int kCharLineFeed = 10;

// Key codes of the mission key table.
constexpr int kCodeDigit1 = 2;
constexpr int kCodeDigit0 = 11;
constexpr int kCodeBackspace = 14;
constexpr int kCodeTab = 15;
constexpr int kCodeQ = 16;
constexpr int kCodeE = 18;
constexpr int kCodeT = 20;
constexpr int kCodeI = 23;
constexpr int kCodeO = 24;
constexpr int kCodeK = 37;
constexpr int kCodeV = 47;
constexpr int kCodeN = 49;
constexpr int kCodeM = 50;
constexpr int kCodeAlt = 56;
constexpr int kCodeRightAlt = 184;
constexpr int kCodeP = 25;
constexpr int kCodeF = 33;
constexpr int kCodeG = 34;
constexpr int kCodeH = 35;
constexpr int kCodeL = 38;
constexpr int kCodeLeftShift = 42;
constexpr int kCodeZ = 44;
constexpr int kCodeX = 45;
constexpr int kCodeC = 46;
constexpr int kCodeB = 48;
constexpr int kCodeComma = 51;
constexpr int kCodePeriod = 52;
constexpr int kCodeSlash = 53;
constexpr int kCodeRightShift = 54;
constexpr int kCodeF1 = 59;
constexpr int kCodeF4 = 62;
constexpr int kCodeF6 = 64;
constexpr int kCodeF9 = 67;
constexpr int kCodeF10 = 68;
constexpr int kCodeF11 = 87;
constexpr int kCodeF12 = 88;
constexpr int kCodeKeypad0 = 82;
constexpr int kCodePageUp = 201;
constexpr int kCodeEnd = 207;
constexpr int kCodePageDown = 209;
constexpr int kCodeU = 22;

constexpr int kLeft = 0;
constexpr int kRight = 1;
constexpr int kMiddle = 2;
constexpr uint32_t kLockAllButtons = 0xF;
constexpr uint32_t kLockWheel = 0x8;

constexpr char kUnitBarsFile[] = "save\\config\\unit_bars";
constexpr char kUnitRangesFile[] = "save\\config\\unit_ranges";
constexpr char kQuickSave[] = "save\\quicksave";
constexpr int32_t kUnitBarsShown = 2;
constexpr int32_t kKeysHelpPages = 3;
constexpr ArgbColor kKeysHelpText = 0xffaaffaa;
constexpr ArgbColor kKeysHelpFill = 0xaa002800;
constexpr float kHeightDragScale = 0.25f;
// The grid's move preview: shown and its target reachable.
constexpr uint32_t kPreviewReachable = 0x3;
constexpr uint32_t kTargetReachable = 0x2;
void HideRange() {
  GridClearRangeDisplay();
}

// A left press held this long may turn into a direction drag.
constexpr float kDirectionDragHold = 0.24f;
constexpr uint32_t kDirectionBits = 0x7;

constexpr float kMoveClickPause = 1.0f;

// GetCommandForTarget's answer for a move.
constexpr int32_t kCommandMove = 2;

AppMode Mode() { return GetGameState().appMode; }

bool EndOfMission(AppMode mode) { return mode == AppMode::MissionWon || mode == AppMode::MissionLost; }

// A briefing or a camera effect owns the input while it runs.
bool InputBlocked() { return GetBriefingPlayer().IsRunning() || GetCameraFx().IsRunning(); }

bool NetworkGame() { return NetworkGameFlag() != 0; }

// The mission's input lock of a button (bit 0 left, 1 right, 2 middle) or the wheel (bit 3).
bool Locked(uint32_t bit) {
  const GameStateStruct& game = GetGameState();
  return game.appMode == AppMode::Mission && game.inputLock && (game.inputLockMask & bit) != 0;
}

bool ButtonLocked(int button) { return button >= 0 && button < 3 && Locked(1u << button); }

// The slide show shows its next picture; after the last the program ends.
void NextSlide() {
  if (!ShowNextSlideshowPicture()) GetFrameState().quit = true;
}

// Back from the credits to the screen they were started from, with the menu music.
void LeaveCredits() {
  RestartMenuScene();
  Sound().PlayEffect("m_in.wav", nullptr, nullptr, nullptr);
  Sound().PlayMusic("main_menu.mp3", 4.0f, true);
  GetGameState().appMode = GetMenuCallbackState().creditsReturnMode;
}

void BackToMainMenu() {
  RestartMenuScene();
  GetGameState().appMode = AppMode::MainMenu;
  ShowMainMenu();
}

// Enter on either key is also typed as a line feed, for the widget being typed into.
void KeyEnterAsChar(InputHandler& input, int code, int pressed) {
  if (pressed && (code == kCodeEnter || code == kCodeKeypadEnter)) input.OnChar(kCharLineFeed);
}

// The option files follow the options in memory; a failure to write or delete one leaves the
// option changed all the same.
void SetOptionFile(const char* path, bool present) {
  if (present) {
    platform::CreateDirectories("save\\config");
    platform::WriteFileAtomic(path, "");
  } else {
    platform::DeleteFile(path);
  }
}

void SetUnitBars(bool shown) {
  UnitBarsOption() = shown ? kUnitBarsShown : 0;
  SetOptionFile(kUnitBarsFile, shown);
}

void SetRangesShown(bool shown) {
  UnitRangesOption() = shown ? 0 : 1;
  SetOptionFile(kUnitRangesFile, shown);
}

void TogglePause() {
  if (GetGameState().paused) ResumeGame();
  else PauseGame();
}

// L: an aircraft of the selection takes off when it stands, else lands.
constexpr int32_t kActionTakeOff = 0x200004b;
constexpr int32_t kActionLand = 0x200004a;

void TakeOffOrLand() {
  Entity* selected = GetGameState().selectionHead;
  if (selected == nullptr || selected->UnitTypeOf() != kAirUnit) return;
  const bool airborne = IsAirborneEntity(selected);
  selected->ExecuteAction(airborne ? kActionLand : kActionTakeOff);
}

// U: the action panel docked, while one entity is selected, the map is hidden and nothing is
// being typed into; hidden otherwise.
void ToggleActionPanelDocked() {
  ActionPanel* panel = GetHudPanels().actionPanel;
  if (panel == nullptr) return;
  const bool show = !panel->IsVisible() && SelectionCount() == 1 && !IsGameMapWindowShown() &&
                    GetWindowManager().Capture() == nullptr;
  panel->ShowDocked(show);
}

// C: the camera follows the selection from behind.
void FollowCameraKey() {
  Entity* selected = GetGameState().selectionHead;
  if (selected == nullptr) return;
  CameraState& cs = GetCameraState();
  if (GetGameOptions().strategicCamera && !cs.followSelection) {
    const FrameState& frame = GetFrameState();
    const SavedFollowCamera saved{true, frame.CameraX(), frame.GetCameraHeight(), frame.CameraZ(), frame.yaw,
                                  frame.pitch};
    MoveCameraBehindEntity(selected, selected->Category() == kCategoryUnit);
    cs.followSaved = saved;
    cs.followSelection = true;
    return;
  }
  MoveCameraBehindEntity(selected, false);
}

// T: a selected building starts a drawn tube; a selected unit able to get in waits for the
// transporter to click.
constexpr int32_t kActionGetIn = 0x2000043;
constexpr int32_t kCommandModeGetIn = 3;

void TubeKey() {
  Entity* selected = GetGameState().selectionHead;
  if (selected == nullptr) return;
  if (auto* building = dynamic_cast<BuildingBase*>(selected)) building->StartTubeFromBuilding();
  if (selected->Category() == kCategoryUnit && selected->HasAction(kActionGetIn)) {
    selected->commandMode = kCommandModeGetIn;
  }
}

// O: the mission goals, while the mission has any; Alt+O is the cheat's.
void GoalsKey() {
  const bool* keys = GetFrameState().KeyState();
  if (keys[kCodeAlt] && !keys[kCodeRightAlt]) return;
  HudPanels& hud = GetHudPanels();
  if (hud.goalsPanel != nullptr) {
    CloseHudSlot(hud.goalsPanel);
    return;
  }
  if (GetGoalList().Count() <= 0) return;
  hud.goalsPanel = new MissionGoalsPanel();
  GetWindowManager().AddWindow(hud.goalsPanel);
}

// Enter in a network game: the chat window's input line.
void ChatKey() {
  if (!NetworkGame()) return;
  HudPanels& hud = GetHudPanels();
  if (hud.chatWindow == nullptr) return;
  const bool setupShown = hud.setupChatWindow != nullptr && hud.setupChatWindow->IsVisible();
  if (!hud.chatWindow->IsVisible() && !setupShown) hud.chatWindow->Show(true);
  hud.chatWindow->FocusInput();
}

// Ctrl+K: the own unit under the pointer destroys itself.
constexpr uint32_t kStateSelfDestruct = 0x80000000u;
constexpr int32_t kCommandSelfDestruct = 28;

void SelfDestructKey() {
  if (!CtrlHeld()) return;
  const GameStateStruct& game = GetGameState();
  Entity* unit = game.hoverEntities[1];
  if (unit == nullptr || unit->Category() != kCategoryUnit || unit->Owner() != game.localPlayer) return;
  unit->state->flags |= kStateSelfDestruct;
  GetGameServer().EntityCommand(unit->Id(), kCommandSelfDestruct, 0);
  if (NetworkGame()) unit->TakeDamage(unit->state->health + 1, nullptr);
}

// V: Ctrl shows the user paths always or only while editing; without Ctrl editing starts or
// stops.
void UserPathsKey() {
  UserPaths& paths = GetUserPaths();
  if (CtrlHeld()) {
    paths.showPaths = !paths.showPaths;
    return;
  }
  if (paths.mode == kPathToolOff) {
    paths.mode = kPathToolIdle;
    HideRange();
  } else if (paths.mode == kPathToolIdle) {
    DropDrawnUserPath();
    GetGameState().frameFlags |= kFrameFlagRefreshSelection;
  }
}

// Space: back to the camera a message click left, else the home and front camera.
void SpaceKey() {
  SavedMessageCamera& saved = MessageReturnCamera();
  if (saved.valid) {
    PlaceCamera(saved.x, saved.z, saved.height, saved.yaw, saved.pitch);
    saved = SavedMessageCamera{};
    return;
  }
  ToggleHomeFrontCamera();
}

// The frame's picks taken again where the window manager has the pointer now.
void RepickUnderWindowPointer() {
  const WidgetPoint p = GetWindowManager().GetPointerPos();
  RepickUnderPointer(p.x, p.y);
}

// Esc with nothing else to close: the menu over the mission, the HUD put away.
void OpenMenuOverMission() {
  GameStateStruct& game = GetGameState();
  MenuCallbackState& menu = GetMenuCallbackState();
  if (!NetworkGame() && !game.paused) {
    menu.menuPausedGame = true;
    game.pausedTurnSeconds = Interface().TurnTimerRemaining();
    game.paused = true;
    SetGameSpeed(0.0f);
    Interface().DeselectAll();
    game.placementMode = 0;
  }
  RestartMenuScene();
  game.appMode = AppMode::InGameMenu;
  ShowMainMenu();
  HudPanels& hud = GetHudPanels();
  HideSlot(hud.forecastPanel);
  HideSlot(hud.compass);
  menu.bottomBarWasVisible = hud.bottomBar != nullptr && hud.bottomBar->IsVisible();
  HideSlot(hud.bottomBar);
  HideSlot(hud.pointerIcon);
  menu.actionPanelWasVisible = hud.actionPanel != nullptr && hud.actionPanel->IsVisible();
  HideSlot(hud.actionPanel);
  HideSlot(hud.eventMessagePanel);
  for (EdgeUnitList* list : hud.edgeLists) HideSlot(list);
  HideSlot(hud.quickIconsPanel);
  CloseHudSlot(hud.servicePanel);
}

}  // namespace

void GameInput::OnChar(int character) {
  LogGeneral("OnChar: %x %s\n", static_cast<unsigned>(character), character >= 256 ? "(unicode)" : "");
  // An Enter's second character: typed again, it would end the line that the key just opened
  // for typing (Enter opens the chat's input line, and the line took the carriage return after
  // it as its end).
  const bool enterEcho = enterTyped_ && (character == kKeyReturn || character == kCharLineFeed);
  enterTyped_ = false;
  if (enterEcho) return;
  // The character that completes the cheat phrase is not typed anywhere.
  if (FeedCheatPhrase(static_cast<unsigned>(character))) return;
  // Esc was offered to the windows by the key handler already.
  if (character != kCharEscape) GetWindowManager().DispatchChar(character);
}

void GameInput::OnKey(int code, int pressed) {
  const AppMode mode = Mode();
  if (mode == AppMode::ExitSlideshow) {
    if (pressed) NextSlide();
    return;
  }
  if (mode == AppMode::Credits && !pressed) {
    LeaveCredits();
    return;
  }
  if (mode == AppMode::CutScene && pressed && code == kCodeEscape) {
    Sound().VideoClose();
    GetGameState().scenario.exec = true;
  }
  if (EndOfMission(mode)) {
    if (code == kCodeEscape) GetGameTickState().missionEnd.endConfirmed = true;
    return;
  }
  if (code < 0 || code >= kKeyTableSize) return;
  GetFrameState().SetKey(code, pressed != 0);
  WindowManager& wm = GetWindowManager();
  if (pressed && code == kCodeEscape && wm.DispatchChar(kCharEscape)) return;
  KeyEnterAsChar(*this, code, pressed);
  enterTyped_ = pressed && (code == kCodeEnter || code == kCodeKeypadEnter);
  // While a field is being typed into, keys are its characters only.
  if (wm.Capture()) return;
  wm.HideTooltip();
  if (mode == AppMode::Mission) MissionKeyRelease(pressed ? -1 : code);
  if (mode == AppMode::Mission && pressed) MissionKeyPress(code);
  if (!pressed) return;
  // The mission hears Enter and Space before anything below can end the key's way: a briefing
  // or a pause that waits for them must still get them.
  if (code == kCodeEnter) GetMissionEvents().OnEnterPressed();
  if (code == kCodeSpace) GetMissionEvents().OnSpacePressed();

  if (code == kCodeU && GetHudPanels().actionPanel != nullptr && mode == AppMode::Mission) {
    ToggleActionPanelDocked();
  } else if (code == kCodeEscape) {
    switch (mode) {
      case AppMode::MainMenu:
        // Back to the page the one on top was opened from, wherever the pointer is.
        CloseTopMenuPage();
        break;
      case AppMode::InGameMenu:
        // A page over the menu goes back to the menu, which stays over the paused mission; only
        // Esc on the menu itself leaves it and lets the mission run on.
        if (!CloseTopMenuPage()) HideMainMenu();
        break;
      case AppMode::Mission:
        EscCascade();
        break;
      case AppMode::Statistics:
        UnloadMission();
        BackToMainMenu();
        break;
      case AppMode::Connecting:
        ProgramNet().Disconnect();
        ProgramNet().DriverClose();
        BackToMainMenu();
        break;
      default:
        break;
    }
  }
  if (code == kCodeSpace && mode == AppMode::Statistics) {
    int32_t& page = GetGameState().statisticsPage;
    page = page == 0 ? 1 : 0;
  }
  if (code == kCodeF7 && (mode == AppMode::MainMenu || mode == AppMode::InGameMenu || mode == AppMode::Mission)) {
    LoadGame(kQuickSave);
  }
  if (code == kCodeF8) GetFrameState().screenshotRequest = true;
  if (OnCheatKey(static_cast<unsigned>(code), 1, GetFrameState().KeyState())) return;
  if (Mode() != AppMode::Mission) return;
  GameStateStruct& game = GetGameState();
  if (code == kCodeP && !NetworkGame() && !GetBriefingPlayer().IsRunning()) TogglePause();
  if (game.paused || InputBlocked()) return;
  KeyTable(code);
}

// The keys of the camera that act in a mission even while a briefing plays: -1 for a press
// (the release steps only), else the released code.
void GameInput::MissionKeyRelease(int released) {
  if (released < 0) return;
  if (!InputBlocked() && (released == kCodeZ || released == kCodeKeypad0) && !GetGameOptions().strategicCamera) {
    ToggleCameraOnSelection();
  }
  if (released == kCodeX || released == kCodeEnd) CloseUpRelease();
}

void GameInput::MissionKeyPress(int code) {
  if (code == kCodeX || code == kCodeEnd) CloseUpPress(CtrlHeld());
  if ((code == kCodeLeftShift || code == kCodeRightShift) && !GetCameraFx().IsRunning()) ViewZoomPress();
}

void GameInput::CloseKeysHelp() {
  Widget*& window = GetHudPanels().keysHelpWindow;
  if (window != nullptr) CloseHudSlot(window);
  keysHelpPage_ = 0;
}

void GameInput::ShowKeysHelp() {
  Widget*& window = GetHudPanels().keysHelpWindow;
  if (window != nullptr) CloseHudSlot(window);
  const int n = keysHelpPage_ + 1;
  keysHelpPage_ = (keysHelpPage_ + 1) % kKeysHelpPages;
  const std::string key = "keys" + std::to_string(n);
  auto* popup = new HelpPopup(WidgetRect{4, 4, 4, 4}, Texts().Get(key));
  popup->textColor = kKeysHelpText;
  popup->fillColor = kKeysHelpFill;
  window = popup;
  WindowManager& wm = GetWindowManager();
  wm.AddWindow(popup);
  wm.BringToFront(popup);
}

void GameInput::EscCascade() {
  GameStateStruct& game = GetGameState();
  HudPanels& hud = GetHudPanels();
  GetGameLists().allowedCommands.clear();
  GetGameFlags().commandRestriction = false;
  game.inputLock = false;
  game.inputLockMask = 0;
  // The mission's text box is not drawn while a briefing plays: the Esc that skips the briefing
  // left the box closed before the player had seen it (a mission whose opening event shows its
  // text at once lost that text). It closes the box once the box can be seen.
  MissionEventList& events = GetMissionEvents();
  if (events.TextShown() && !GetBriefingPlayer().IsRunning()) events.SetTextBox(nullptr);
  if (game.queuedAttack) {
    game.queuedAttack = false;
    return;
  }
  if (hud.keysHelpWindow != nullptr) {
    CloseKeysHelp();
    return;
  }
  if (hud.eventMessagePanel != nullptr && hud.eventMessagePanel->CloseTopWindow()) return;
  CloseHint();
  if (game.helpMode) {
    game.helpMode = false;
    return;
  }
  if (hud.autoMoveDialog != nullptr) {
    ToggleAutoMoveDialog();
    mouse_.groupOrderIssued = false;
  } else if (mouse_.groupOrderIssued) {
    // The group moves of the mouse wait in the command orders, so that is what Esc cancels.
    // Clearing the local player's own group list here was a fault: that list holds the
    // digit-key groups, so Esc lost every stored group and left the moves running.
    ClearCommandOrderList();
    mouse_.groupOrderIssued = false;
    return;
  }
  if (GetBriefingPlayer().IsRunning()) {
    GetBriefingPlayer().Stop();
    return;
  }
  if (GetCameraFx().IsRunning()) {
    GetCameraFx().StopEffect();
    return;
  }
  if (hud.goalsPanel != nullptr) {
    CloseHudSlot(hud.goalsPanel);
    return;
  }
  if (IsGameMapWindowShown()) {
    ToggleGameMapWindow();
    return;
  }
  ClosePathActionMenu();
  if (GetUserPaths().mode != kPathToolOff) DropDrawnUserPath();
  if (hud.chatWindow != nullptr && hud.chatWindow->IsVisible()) {
    hud.chatWindow->Show(false);
    return;
  }
  if (hud.setupChatWindow != nullptr && hud.setupChatWindow->IsVisible()) {
    hud.setupChatWindow->Show(false);
    return;
  }
  OpenMenuOverMission();
}

void GameInput::KeyTable(int code) {
  GameStateStruct& game = GetGameState();
  if (code >= kCodeDigit1 && code <= kCodeDigit0) {
    SelectUnitGroup(code - kCodeDigit1, CtrlHeld(), AltHeld());
    return;
  }
  if (code >= kCodeF1 && code <= kCodeF4) {
    CameraPreset(code - kCodeF1);
    return;
  }
  switch (code) {
    case kCodeBackspace: EndTurnCommand(); break;
    case kCodeTab: ToggleGameMapWindow(); break;
    case kCodeQ: ToggleQuickIcons(); break;
    case kCodeE: GoToEconomyHQ(); break;
    case kCodeT: TubeKey(); break;
    case kCodeI:
      ToggleRangeDisplay();
      ShowFramesPerSecond() = !ShowFramesPerSecond();
      break;
    case kCodeO: GoalsKey(); break;
    case kCodeEnter:
    case kCodeKeypadEnter: ChatKey(); break;
    case kCodeK: SelfDestructKey(); break;
    case kCodeV: UserPathsKey(); break;
    case kCodeN: UnitNamesShown() = !UnitNamesShown(); break;
    case kCodeM: GetGameServer().ToggleVoiceRecording(); break;
    case kCodeSpace: SpaceKey(); break;
    case kCodeF:
      // Bars and ranges together: both off when the bars show, else both on.
      if (UnitBarsOption() == kUnitBarsShown) {
        SetUnitBars(false);
        SetRangesShown(false);
      } else {
        SetUnitBars(true);
        SetRangesShown(true);
      }
      break;
    case kCodeB: SetUnitBars(UnitBarsOption() == 0); break;
    case kCodeG: ToggleForecastPanel(-1); break;
    case kCodeH: ShowKeysHelp(); break;
    case kCodeL: TakeOffOrLand(); break;
    case kCodeC: FollowCameraKey(); break;
    case kCodeComma: SelectNextUnit(); break;
    case kCodePeriod: SelectPreviousUnit(); break;
    case kCodeSlash:
      if (Grid* grid = RunningWorldGrid()) grid->pointer_cell_overlay = grid->pointer_cell_overlay == 0 ? 1 : 0;
      break;
    case kCodeF6:
      if (!NetworkGame()) SaveGameClockStopped(kQuickSave);
      break;
    case kCodeF9: CameraBookmark(0, CtrlHeld()); break;
    case kCodeF10: CameraBookmark(1, CtrlHeld()); break;
    case kCodeF11: CameraBookmark(2, CtrlHeld()); break;
    case kCodeF12: CameraBookmark(3, CtrlHeld()); break;
    case kCodePageUp:
    case kCodePageDown:
      if (game.placementMode != 0) {
        const int turn = code == kCodePageUp ? 2 : -2;
        game.placementFacing = static_cast<uint8_t>((game.placementFacing + turn + 8) % 8);
      }
      break;
    default: break;
  }
}

// ---------------------------------------------------------------- mouse

void GameInput::MouseButtonGate(int button, int pressed) {
  if (InputBlocked() || GetGameState().paused) return;
  if (ButtonLocked(button)) return;
  if (Mode() != AppMode::Mission) return;
  DragBox& box = GetDragBox();
  box.leftDownOnGround = false;
  // A press on a point the selected unit can reach is a move (or a direction drag), not a box.
  const Grid* grid = RunningWorldGrid();
  if (button != kLeft || !pressed || (grid != nullptr && (grid->target_marker & kTargetReachable) != 0)) return;
  // The selection shape from here: a screen rectangle in screen fractions, or a ground circle or
  // rectangle from the ground point; the camera update grows it while the button is held.
  const GameStateStruct& game = GetGameState();
  box.shape = GetGameOptions().unitSelectionMode;
  if (box.shape != 0) {
    if (!game.pointerOnTerrain) return;
    box.leftDownOnGround = true;
    for (int i = 0; i < 3; ++i) box.first[i] = box.moving[i] = game.pickPosition[i];
    return;
  }
  float fx = 0.0f, fy = 0.0f;
  GetWindowManager().GetPointerFraction(fx, fy);
  box.leftDownOnGround = true;
  box.first[0] = box.moving[0] = fx;
  box.first[1] = box.moving[1] = fy;
  box.first[2] = box.moving[2] = 0.0f;
}

void GameInput::RightButton(int pressed) {
  WindowManager& wm = GetWindowManager();
  const bool leftHeld = GetFrameState().TimerElapsed(kLeft, 0.0f);
  if (pressed) {
    GetDragBox().leftDownOnGround = false;
    if (!leftHeld) mouse_.pointerHiddenForDrag = false;
    mouse_.camDragArmed = true;
    const WidgetPoint p = wm.GetPointerPos();
    mouse_.savedPointer[0] = p.x;
    mouse_.savedPointer[1] = p.y;
    if (GetHudPanels().keysHelpWindow != nullptr) CloseKeysHelp();
    return;
  }
  if (wm.HelpPopupOpen()) {
    // only the clean-up below
  } else if (mouse_.pointerHiddenForDrag) {
    wm.SetPointerPos({mouse_.savedPointer[0], mouse_.savedPointer[1]});
    if (!leftHeld) {
      wm.ShowPointer(true);
      mouse_.pointerHiddenForDrag = false;
      mouse_.camDragArmed = false;
    }
  } else {
    RightClickCancel();
  }
  CloseHint();
  GetGameState().helpMode = false;
}

void GameInput::CloseHint() {
  if (Entity* e = GetEntityTable().FindEntity(mouse_.hintEntity)) e->HideHint();
  mouse_.hintEntity = kNoEntity;
}

// Type codes of units whose panel a right click does not open.
constexpr int32_t kNoPanelTypes[] = {46, 10, 45};
constexpr uint32_t kStateWorking = 0x10000000u;
constexpr int32_t kBuildingComplete = 4;

void GameInput::RightClickCancel() {
  GameStateStruct& game = GetGameState();
  HudPanels& hud = GetHudPanels();
  UserPaths& paths = GetUserPaths();
  if (hud.pathPointGrid != nullptr) ClosePathActionMenu();
  else if (paths.mode == kPathToolIdle && paths.hover.path != nullptr) OpenPathPointMenu();
  if (hud.goalsPanel != nullptr) CloseHudSlot(hud.goalsPanel);
  if (hud.servicePanel != nullptr) CloseHudSlot(hud.servicePanel);

  bool handled = false;
  Entity* under = game.hoverEntities[1];
  if (under == nullptr) {
    // A unit's panel hides and the unit stays chosen (the next right click drops it). A
    // building's panel does not hide on ShowDocked: counted as handled, it kept the building
    // chosen and its panel over the view for every right click, so only a panel that did hide
    // ends the click here, and a building's is removed with the selection below.
    if (hud.actionPanel != nullptr && hud.actionPanel->IsVisible()) {
      hud.actionPanel->ShowDocked(false);
      handled = hud.actionPanel->ownerId != -1 && !hud.actionPanel->IsVisible();
    }
  } else if (!under->IsBeingDestroyed() && under->Category() == kCategoryUnit &&
             std::find(std::begin(kNoPanelTypes), std::end(kNoPanelTypes), under->TypeCode()) == std::end(kNoPanelTypes)) {
    if (game.selectionHead != nullptr && game.selectionHead->Category() == kCategoryBuilding) {
      game.selectionHead->nextSelected = nullptr;
      game.selectionHead = nullptr;
      CameraState& camera = GetCameraState();
      if (camera.viewZoom.state != 0) camera.viewZoom.state = 5;
    }
    under->OpenActionPanel();
    if (hud.actionPanel != nullptr) hud.actionPanel->ShowDocked(true);
    handled = true;
  }
  if (under != nullptr && under->Category() == kCategoryBuilding && paths.mode == kPathToolOff) {
    auto* building = dynamic_cast<BuildingBase*>(under);
    const bool skip = building != nullptr && building->State() == kBuildingComplete && !under->CanSwitchOff();
    if (!skip && building != nullptr && under->Owner() == game.localPlayer && !building->IsPreBuilt()) {
      EntityState& s = *under->state;
      s.workState = s.workState != 0 ? 0 : 1;
      if (s.workState != 0) s.flags |= kStateWorking;
      else s.flags &= ~kStateWorking;
      game.frameFlags |= kFrameFlagRefreshSelection;
    }
    handled = true;
  }
  if (Entity* selected = game.selectionHead; selected != nullptr && !handled) {
    if (game.placementMode != 0) {
      game.placementMode = 0;
      selected->commandMode = 0;
    } else if (selected->commandMode != 0) {
      selected->commandMode = 0;
    } else {
      Interface().DeselectAll();
    }
  }
  if (!handled && hud.quickIconsPanel != nullptr) CloseHudSlot(hud.quickIconsPanel);
}

void GameInput::OnButton(int button, int pressed) {
  const AppMode mode = Mode();
  if (mode == AppMode::ExitSlideshow) {
    if (pressed) NextSlide();
    return;
  }
  if (mode == AppMode::Credits && !pressed) {
    LeaveCredits();
    return;
  }
  // What the click lands on, where the last frame did not look yet (the pointer moved onto a
  // tank and clicked between two slow frames, and the click chose nothing, or the tank under
  // the pointer's last place).
  if (mode == AppMode::Mission) RepickUnderWindowPointer();
  MouseButtonGate(button, pressed);
  if (InputBlocked()) return;
  if (ButtonLocked(button)) return;
  if (button == kLeft && pressed) mouse_.leftClickArmed = false;
  if (button >= 0 && button < kMouseTimerCount) GetFrameState().SetMouseButton(button, pressed != 0);
  WindowManager& wm = GetWindowManager();
  if (mode == AppMode::Mission && GetGameState().paused) {
    if (button == kRight && pressed) RightButton(1);
    if (button == kRight && !pressed) wm.ShowPointer(true);
    return;
  }
  const bool taken = wm.DispatchButton(button, pressed) != 0;
  if (taken) {
    GetDragBox().leftDownOnGround = false;
    HudPanels& hud = GetHudPanels();
    if (hud.actionPanel != nullptr) wm.BringToFront(hud.actionPanel);
    if (hud.quickIconsPanel != nullptr) wm.BringToFront(hud.quickIconsPanel);
    if (hud.eventMessagePanel != nullptr) wm.BringToFront(hud.eventMessagePanel);
  }
  wm.UpdateHover();
  if (taken) return;
  if (EndOfMission(mode)) GetGameTickState().missionEnd.endConfirmed = true;
  if (mode != AppMode::Mission) return;
  if (button == kLeft && pressed) mouse_.leftClickArmed = true;
  if (UserPathClick(button, pressed != 0)) return;
  // The drawn tube: a right press drops it, a left press lays a free one.
  if (GetGameState().pointerOnTerrain && pressed && DrawingTube()) {
    if (button == kRight) CancelDrawnTube();
    else if (button == kLeft && DrawnTubeFree()) LayDrawnTube();
  }
  if (button == kRight) RightButton(pressed);
  if (button == kLeft) LeftButton(pressed);
}

void GameInput::LeftButton(int pressed) {
  GameStateStruct& game = GetGameState();
  const bool wasActive = game.previewLock;
  game.previewLock = false;
  game.previewLockPending = false;
  if (GetDragBox().active) return;
  if (pressed) {
    // In help mode a press on a unit or a building opens its hint.
    Entity* under = game.hoverEntities[1];
    if (game.helpMode && under != nullptr &&
        (under->Category() == kCategoryUnit || under->Category() == kCategoryBuilding)) {
      CloseHint();
      under->ShowHint();
      mouse_.hintEntity = under->Id();
    }
    // A press on a reachable point with one unit selected may become a direction drag.
    const Grid* grid = RunningWorldGrid();
    if (!game.helpMode && SelectionCount() == 1 && game.pointerOnTerrain && grid != nullptr &&
        (grid->target_marker & kPreviewReachable) == kPreviewReachable) {
      game.previewLockPending = true;
      game.previewLockPoint[0] = game.pickPosition[0];
      game.previewLockPoint[1] = game.pickPosition[2];
    }
    if (GetHudPanels().keysHelpWindow != nullptr) CloseKeysHelp();
    return;
  }
  if (game.helpMode || !mouse_.leftClickArmed || mouse_.pointerHiddenForDrag) return;
  LeftClick(wasActive);
}

void GameInput::LeftClick(bool wasDirectionDrag) {
  GameStateStruct& game = GetGameState();
  const bool centre = SingleClickCentresCamera();
  Entity* head = game.selectionHead;
  if (head == nullptr) {
    game.placementMode = 0;
    SelectEntity(centre, nullptr);
    return;
  }
  Entity* target = game.hoverEntities[0];
  if (!IsPlayersTurn(game.localPlayer)) {
    if (head->Category() == kCategoryBuilding) head->ExecuteCommandOnTarget(target);
    else SelectEntity(centre, nullptr);
    return;
  }
  if (target != nullptr) {
    head->ExecuteCommandOnTarget(target);
    return;
  }
  if (head->GetCommandForTarget(nullptr) != kCommandMove) {
    head->ExecuteCommandOnTarget(nullptr);
    return;
  }
  const Grid* grid = RunningWorldGrid();
  const bool single = head->nextSelected == nullptr;
  // A unit that is busy, or whose move ended less than a second ago, takes no move click.
  const auto* unit = dynamic_cast<const UnitBase*>(head);
  const bool locked = (head->state->flags & kStateBusy) != 0 ||
                      (unit != nullptr && GetFrameState().GameTime() - unit->move_end_time <= kMoveClickPause);
  if (single && grid != nullptr && (grid->target_marker & kPreviewReachable) == kPreviewReachable) {
    if (!locked) OrderMoveSelected(wasDirectionDrag);
    return;
  }
  if (!game.pointerOnTerrain || (single && locked)) return;
  HideRange();
  head->CloseServicePanel();
  SpawnMoveTarget(static_cast<int32_t>(game.pickPosition[0]), static_cast<int32_t>(game.pickPosition[2]));
  if (OrderGroupMove(game.pickPosition[0], game.pickPosition[2])) mouse_.groupOrderIssued = true;
}

void GameInput::OnMouseMove(int x, int y, int dx, int dy) {
  if (InputBlocked()) return;
  const GameStateStruct& game = GetGameState();
  if (game.inputLock && (game.inputLockMask & kLockAllButtons) == kLockAllButtons) return;
  WindowManager& wm = GetWindowManager();
  wm.OnPointerMove(x, y);
  if (game.appMode != AppMode::Mission) return;
  const FrameState& frame = GetFrameState();
  DirectionDrag();
  if (game.pointerOnTerrain && DrawingTube()) {
    PreviewDrawnTube(TubesNet::CellOf(static_cast<int32_t>(game.pickPosition[0])),
                     TubesNet::CellOf(static_cast<int32_t>(game.pickPosition[2])));
  }
  int held = 0;
  if (frame.TimerElapsed(kLeft, 0.0f) && !ButtonLocked(kLeft)) held |= 1;
  if (frame.TimerElapsed(kRight, 0.0f) && !ButtonLocked(kRight)) held |= 2;
  if (frame.TimerElapsed(kMiddle, 0.0f) && !ButtonLocked(kMiddle)) held |= 4;
  if (mouse_.camDragArmed) {
    const GameOptions& options = GetGameOptions();
    const int lookDy = options.mouseYAxis ? -dy : dy;
    bool moved = false;
    if (held == 2 && !wm.HelpPopupOpen()) {
      GetDragBox().leftDownOnGround = false;
      if (options.cameraMode == 0) {
        CameraState& cs = GetCameraState();
        if (cs.followSelection && game.selectionHead != nullptr) {
          if (options.strategicCamera) ToggleCameraOnSelection();
          Interface().DeselectAll();
          cs.flight.active = false;
        }
        CameraPanRelative(dx, lookDy);
      } else {
        CameraMouseLook(dx, lookDy);
      }
      moved = true;
    } else if (held == 3) {
      dy > 0 ? GetMissionEvents().OnCameraUp() : GetMissionEvents().OnCameraDown();
      FrameState& f = GetFrameState();
      f.SetCameraHeight(f.GetCameraHeight() + static_cast<float>(dy) * kHeightDragScale);
      GetDragBox().leftDownOnGround = false;
      CameraState& cs = GetCameraState();
      cs.flight.active = false;
      cs.zoomTarget.pitchActive = false;
      cs.zoomTarget.height = -1.0f;
      moved = true;
    }
    if (moved) {
      if (!mouse_.pointerHiddenForDrag) wm.ShowPointer(false);
      mouse_.pointerHiddenForDrag = true;
      return;
    }
  }
  if (held == 0 && mouse_.pointerHiddenForDrag) {
    mouse_.pointerHiddenForDrag = false;
    mouse_.camDragArmed = false;
    wm.ShowPointer(true);
  }
}

// Whatever lies under the pointer's last place is not pointed at any more: the texts beside the
// pointer go until it comes back.
void GameInput::OnMouseLeave() { GetWindowManager().OnPointerLeave(); }

void GameInput::DirectionDrag() {
  GameStateStruct& game = GetGameState();
  // A pending drag that the mission frame did not make active in its time is dropped.
  if (game.previewLockPending && !game.previewLock && GetFrameState().TimerElapsed(kLeft, kDirectionDragHold)) {
    game.previewLockPending = false;
  }
  if (!game.previewLock || !game.pointerOnTerrain) return;
  const int direction = DragDirection(game.pickPosition[0] - game.previewLockPoint[0],
                                      game.pickPosition[2] - game.previewLockPoint[1]);
  game.previewState = (game.previewState & ~kDirectionBits) | static_cast<uint32_t>(direction);
}

void GameInput::OnButtonDblClk(int button) {
  if (InputBlocked() || GetGameState().paused || ButtonLocked(button)) return;
  if (Mode() == AppMode::Mission) RepickUnderWindowPointer();
  WindowManager& wm = GetWindowManager();
  if (wm.DispatchButton(button, 1)) {
    HudPanels& hud = GetHudPanels();
    if (hud.actionPanel != nullptr) wm.BringToFront(hud.actionPanel);
    if (hud.quickIconsPanel != nullptr) wm.BringToFront(hud.quickIconsPanel);
    if (hud.eventMessagePanel != nullptr) wm.BringToFront(hud.eventMessagePanel);
    wm.UpdateHover();
    return;
  }
  wm.UpdateHover();
  // A window the pointer passes through (an edge list away from its buttons) lets the double
  // click reach the map as its single clicks do.
  if (Mode() != AppMode::Mission || wm.PointerOverWindow()) return;
  const GameStateStruct& game = GetGameState();
  if (game.hoverEntities[0] != nullptr) SelectEntity(GetGameOptions().centreOnSelection, nullptr);
  else if (game.pointerOnTerrain) FlyToGroundPoint(game.pickPosition[0], game.pickPosition[2]);
}

void GameInput::OnMouseWheel(float notches) {
  if (InputBlocked() || Locked(kLockWheel)) return;
  if (GetWindowManager().DispatchWheel(notches)) return;
  GameStateStruct& game = GetGameState();
  if (game.appMode != AppMode::Mission) return;
  if (game.placementMode != 0 && CtrlHeld()) {
    const int turn = notches <= 0.0f ? -2 : 2;
    game.placementFacing = static_cast<uint8_t>((game.placementFacing + turn + 8) % 8);
    return;
  }
  CameraWheel(notches);
}

GameInput& GameInputHandler() {
  static GameInput input;
  return input;
}

}  // namespace kvz
