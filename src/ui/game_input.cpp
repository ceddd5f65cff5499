// Keyboard and mouse input outside a mission; see game_input.h.
#include "ui/game_input.h"

#include "base/log_manager.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "game/game_tick.h"
#include "mission/mission_services.h"
#include "net/net_services.h"
#include "render/render_services.h"
#include "sound/sound_services.h"
#include "ui/main_menu.h"
#include "ui/menu_callbacks.h"
#include "ui/window_manager.h"

namespace kvz {
namespace {

constexpr int kCharEscape = 27;
constexpr int kCharLineFeed = 10;

AppMode Mode() { return GetGameState().appMode; }

bool EndOfMission(AppMode mode) { return mode == AppMode::MissionWon || mode == AppMode::MissionLost; }

// A briefing or a camera effect owns the pointer while it runs.
bool InputBlocked() { return Missions().BriefingRunning() || Missions().CameraFxRunning(); }

// The slide show shows its next picture; after the last the program ends.
void NextSlide() {
  if (!ShowNextSlideshowPicture()) GetFrameState().quit = true;
}

// Back from the credits to the screen they were started from, with the menu music.
void LeaveCredits() {
  Renderer().RestartMenuScene();
  Sound().PlayEffect("m_in.wav", nullptr, nullptr, nullptr);
  Sound().PlayMusic("main_menu.mp3", 4.0f, true);
  GetGameState().appMode = GetMenuCallbackState().creditsReturnMode;
}

void BackToMainMenu() {
  Renderer().RestartMenuScene();
  GetGameState().appMode = AppMode::MainMenu;
  ShowMainMenu();
}

// Enter on either key is also typed as a line feed, for the widget being typed into.
void KeyEnterAsChar(InputHandler& input, int code, int pressed) {
  if (pressed && (code == kCodeEnter || code == kCodeKeypadEnter)) input.OnChar(kCharLineFeed);
}

}  // namespace

void GameInput::OnChar(int character) {
  LogGeneral("OnChar: %x %s\n", static_cast<unsigned>(character), character >= 256 ? "(unicode)" : "");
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
  // While a field is being typed into, keys are its characters only.
  if (wm.Capture()) return;
  wm.HideTooltip();
  if (!pressed) return;

  if (code == kCodeEscape) {
    switch (mode) {
      case AppMode::InGameMenu:
        HideMainMenu();
        break;
      case AppMode::Statistics:
        Missions().UnloadMission();
        BackToMainMenu();
        break;
      case AppMode::Connecting:
        Net().Disconnect();
        Net().DriverClose();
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
    Missions().LoadGame("save\\quicksave");
  }
  if (code == kCodeF8) GetFrameState().screenshotRequest = true;
}

void GameInput::MouseButtonGate(int, int) {
  if (InputBlocked() || GetGameState().paused) return;
  // The selection rectangle belongs to the mission world.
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
  MouseButtonGate(button, pressed);
  if (InputBlocked()) return;
  if (button == 0 && pressed) leftClickArmed_ = false;
  if (button >= 0 && button < kMouseTimerCount) GetFrameState().SetMouseButton(button, pressed != 0);
  WindowManager& wm = GetWindowManager();
  const bool taken = wm.DispatchButton(button, pressed) != 0;
  wm.UpdateHover();
  if (taken) return;
  if (EndOfMission(mode)) GetGameTickState().missionEnd.endConfirmed = true;
}

void GameInput::OnMouseMove(int x, int y, int, int) {
  if (InputBlocked()) return;
  GetWindowManager().OnPointerMove(x, y);
}

void GameInput::OnButtonDblClk(int button) {
  if (InputBlocked() || GetGameState().paused) return;
  WindowManager& wm = GetWindowManager();
  wm.DispatchButton(button, 1);
  wm.UpdateHover();
}

void GameInput::OnMouseWheel(float notches) {
  if (InputBlocked()) return;
  GetWindowManager().DispatchWheel(notches);
}

GameInput& GameInputHandler() {
  static GameInput input;
  return input;
}

}  // namespace kvz
