// The game tick and the frames of the application modes it runs itself: the end-of-mission
// flight and the hand-over to the web lobby.
#include "game/game_tick.h"

#include <cmath>
#include <string_view>

#include "app/app_device.h"
#include "app/app_flags.h"
#include "app/crash_services.h"
#include "app/registry_key.h"
#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "entities/bullet.h"
#include "entities/entity_pass.h"
#include "game/frame_state.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "game/mission_frame.h"
#include "game/player_tick.h"
#include "game/user_paths.h"
#include "mission/mission_services.h"
#include "net/net_services.h"
#include "render/render_services.h"
#include "sound/sound_services.h"
#include "ui/screens/screen_services.h"
#include "ui/ui_services.h"

namespace kvz {
namespace {

// The hand-over screen shows this long before the program ends.
constexpr float kLobbyHandOverSeconds = 4.0f;
// The longest web address taken from an address file.
constexpr uint32_t kMaxLobbyAddress = 511;
// Where the built-in addresses live when the data has no address files.
constexpr const char* kLobbyHost = "http://lobby.korvane.example";

void LobbyHandOverFrame() {
  GameTickState& tick = GetGameTickState();
  ScreenService().DrawLobbyConnectFrame();
  if (GetFrameState().RealTime() - tick.lobby.startTime > kLobbyHandOverSeconds) {
    Crash().DeleteCrashFlag();
    Application().ExitProcess(0);
    return;
  }
  if (tick.lobby.browserStarted) return;
  tick.lobby.browserStarted = true;
  RegistryKey key;
  uint32_t flag = 0;
  if (key.Open(HKEY_CURRENT_USER, kSettingsKeyPath)) ReadSetting(key, SettingId::LobbyConnectionFlag, flag);
  std::string url = LobbyAddress(CurrentLanguageIndex, flag);
  if (flag == 0) WriteSetting(key, SettingId::LobbyConnectionFlag, 1u);
  key.Close();
  Application().OpenUrl(url);
}

void EndFlightFrame(AppMode mode) {
  GameTickState& tick = GetGameTickState();
  GameStateStruct& state = GetGameState();
  FrameState& frame = GetFrameState();
  const float gameTime = frame.GameTime();

  frame.SetCameraHeight(tick.missionEnd.cameraHeight + 2.0f * std::sin(gameTime));
  state.hoverEntities[0] = nullptr;
  state.hoverEntities[1] = nullptr;
  ScreenService().ResetStatusBarRects();
  ScreenService().ResetEntityScreenPoints();
  GetBulletList().Update(gameTime);
  EndFlightView();
  RunEntityPass(gameTime);
  PlayerTick(gameTime);
  EndFlightScene(gameTime);
  ScreenService().DrawGameFrame();

  if (!tick.missionEnd.endConfirmed) return;
  if (mode == AppMode::MissionLost || !Missions().ScenarioRunning()) {
    Missions().UnloadMission();
    ScreenService().RestartMenuScene();
    state.appMode = AppMode::MainMenu;
    Ui().ShowMainMenu();
    Ui().ShowPointer(true);
    return;
  }
  // Won inside a scenario: units still playing their destruction are deleted before the
  // carry-over save, so they do not reach the next mission.
  MarkDyingEntitiesDead();
  RunEntityPass(gameTime);
  // The next mission starts from this save: a failed one (its message is in the game messages)
  // keeps the won screen, and the next confirmation tries again, rather than moving the
  // campaign on over a half-written save\work that may have lost the carried units.
  if (Missions().SaveGame("save\\work", 1) != 0) {
    tick.missionEnd.endConfirmed = false;
    return;
  }
  Missions().StripCarryOverSave("save\\work");
  state.scenario.exec = true;
}

void RunModeFrame(AppMode mode) {
  switch (mode) {
    case AppMode::MainMenu:
      ScreenService().DrawMainMenuFrame();
      break;
    case AppMode::InGameMenu:
      GetGameState().weather_frame();
      ScreenService().DrawMainMenuFrame();
      ScreenService().UpdateSoundListener();
      break;
    case AppMode::Mission:
      MissionFrame();
      break;
    case AppMode::CutScene:
      ScreenService().PlayVideoFrame();
      break;
    case AppMode::Statistics:
      ScreenService().DrawStatisticsFrame();
      break;
    case AppMode::Connecting:
      ScreenService().DrawConnectingFrame();
      break;
    case AppMode::LoadingLocal:
      ScreenService().DrawLoadingFrame();
      break;
    case AppMode::LoadingNetwork:
      ScreenService().DrawLoadingWaitFrame();
      break;
    case AppMode::MissionWon:
    case AppMode::MissionLost:
      EndFlightFrame(mode);
      break;
    case AppMode::LobbyHandOver:
      LobbyHandOverFrame();
      break;
    case AppMode::ExitSlideshow:
      // The slide show advances on key presses only.
      break;
    case AppMode::Credits:
      ScreenService().DrawCreditsFrame();
      break;
    default:
      // Unknown values run no frame.
      break;
  }
}

}  // namespace

GameTickState& GetGameTickState() {
  static GameTickState state;
  return state;
}

void ResetGameTick() {
  GetGameTickState() = GameTickState();
}

void RunPendingLoad() {
  GameTickState& tick = GetGameTickState();
  if (tick.pendingLoad.flag == 0) return;
  // The request is consumed before the load runs (a failing load is not retried), and the
  // names are copied because the load may file the next request while it runs.
  GetGameState().scenario.current = nullptr;
  tick.pendingLoad.flag = 0;
  const std::string scenario = tick.pendingLoad.scenario;
  const std::string mission = tick.pendingLoad.mission;
  const std::string saveFolder = tick.pendingLoad.saveFolder;
  Net().LoadMissionGame(scenario.c_str(), mission.c_str(), saveFolder.empty() ? nullptr : saveFolder.c_str());
  tick.pendingLoad.saveFolder.clear();
}

int PumpAndTick() {
  return Application().PumpAndTick();
}

void GameTick() {
  GameTickState& tick = GetGameTickState();
  GameStateStruct& state = GetGameState();
  FrameState& frame = GetFrameState();

  Net().GameServerUpdate();
  RunPendingLoad();

  if (tick.lobby.requested && !tick.lobby.browserStarted) {
    state.appMode = AppMode::LobbyHandOver;
    tick.lobby.startTime = frame.RealTime();
  }

  if (!GetAppFlags().inPumpAndTick && state.scenario.exec && NetworkGameFlag() == 0) Missions().RunScenario();

  // The window manager ticks between reading the clocks and counting the frame, so its
  // widgets still see the previous frame's steps.
  frame.ReadFrameClocks();
  Ui().WindowManagerTick(frame.RealTime());
  frame.CountFrame();

  // In a mission the world covers the screen, so the colour buffer is not cleared.
  Renderer().crSetClearColor(state.appMode == AppMode::Mission ? 0xFFFFFFFFu : 0u);
  RunModeFrame(state.appMode);

  if (frame.quit) Ui().CloseAllWindows();
}

void EndMission(int type) {
  GameTickState& tick = GetGameTickState();
  GameStateStruct& state = GetGameState();
  FrameState& frame = GetFrameState();

  state.appMode = static_cast<AppMode>(type);
  tick.missionEnd.endTime = frame.GameTime();
  Missions().BriefingStop();
  Missions().CameraFxStopEffect();
  if (Ui().IsGameMapWindowShown()) Ui().ToggleGameMapWindow();
  Ui().ClosePathActionMenu();
  DropDrawnUserPath();
  Ui().HideHudWindows();
  Ui().ShowPointer(false);
  tick.missionEnd.cameraTarget[0] = frame.CameraX();
  tick.missionEnd.cameraTarget[1] = frame.CameraY();
  tick.missionEnd.cameraTarget[2] = frame.CameraZ();
  tick.missionEnd.cameraHeight = frame.GetCameraHeight();
  tick.missionEnd.endConfirmed = false;
  if (type == static_cast<int>(AppMode::MissionWon)) {
    LogGeneral("EndMission: the mission is won\n");
    Sound().PlayEffect("mission_accomplished.wav", nullptr, nullptr, nullptr);
  } else if (type == static_cast<int>(AppMode::MissionLost)) {
    LogGeneral("EndMission: the mission is lost\n");
    Sound().PlayEffect("mission_failed.wav", nullptr, nullptr, nullptr);
  }
}

std::string LobbyAddress(int languageIndex, uint32_t lobbyConnectionFlag) {
  const bool german = languageIndex == 1;
  const bool lobbyPage = lobbyConnectionFlag > 1;
  const char* file = german ? (lobbyPage ? "data\\FullHttpAddress_Ger" : "data\\HelpHttpAddress_Ger")
                            : (lobbyPage ? "data\\FullHttpAddress_Eng" : "data\\HelpHttpAddress_Eng");
  std::string address;
  std::string bytes;
  FileSystem().ReadWholeFile(file, bytes, kMaxLobbyAddress);
  // The address goes to another program: control characters (line ends among them) go.
  for (char c : bytes) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 32 && u != 127) address.push_back(c);
  }
  if (!address.empty()) return address;
  const char* path = german ? (lobbyPage ? "/korvane-d/lobby/lobby_index.asp?gid" : "/korvane-d/wizard/start.asp")
                            : (lobbyPage ? "/korvane-e/lobby/lobby_index.asp?gid" : "/korvane-e/wizard/start.asp");
  return std::string(kLobbyHost) + path;
}

}  // namespace kvz
