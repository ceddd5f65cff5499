// One frame of the whole program: the network update, a pending mission load, the web-lobby
// request, the scenario step and the clocks, then the frame of the current application mode,
// and the quit check. Also the end of a mission and the hand-over to the web lobby.
#pragma once

#include <cstdint>
#include <string>

namespace kvz {

// A mission load filed by the save-game code and the menus, consumed by the next tick.
struct PendingLoadRequest {
  int32_t flag = 0;
  std::string scenario;
  std::string mission;
  std::string saveFolder;  // empty: a new mission, no save to read
};

// The hand-over to the web lobby.
struct LobbyHandOver {
  bool requested = false;       // set by the menu's lobby callback
  bool browserStarted = false;
  float startTime = 0.0f;       // real time at which the hand-over began
};

// The end of a mission.
struct MissionEnd {
  bool endConfirmed = false;  // set by the input handlers in the end-of-mission modes
  float endTime = 0.0f;       // game time at which the mission ended
  float cameraTarget[3] = {0.0f, 0.0f, 0.0f};  // x, height, z
  float cameraHeight = 0.0f;                   // above the ground
};

struct GameTickState {
  PendingLoadRequest pendingLoad;
  LobbyHandOver lobby;
  MissionEnd missionEnd;
};

GameTickState& GetGameTickState();

// The parts of a frame that later game-core code builds: the mission frame, the weather frame,
// the entity pass, the player tick, the projectiles, the end-of-mission view and scene, the
// dead marking of a won mission's dying entities and the user-path tool. A null hook does
// nothing. Plain function pointers, so tests and later code install them freely.
struct GameTickHooks {
  void (*missionFrame)() = nullptr;
  void (*weatherFrame)() = nullptr;             // GameStateStruct::weather_frame
  void (*entityPass)(float gameTime) = nullptr;
  void (*playerTick)(float gameTime) = nullptr;
  void (*updateBullets)(float gameTime) = nullptr;  // BulletList::Update
  // The end-of-mission flight: viewport, projection and view with a field of view of pi/2;
  // then fog, the visible set, the node effects and the particles before the frame is drawn.
  void (*endFlightView)() = nullptr;
  void (*endFlightScene)(float gameTime) = nullptr;
  // Sets the dead flag of every entity whose destruction has begun.
  void (*markDyingEntitiesDead)() = nullptr;
  // Switches the path tool off and discards the path being drawn.
  void (*stopPathTool)() = nullptr;

  // The lobby hand-over's browser start and process end. By default the address is opened
  // with "xdg-open" as one argument, without a shell and without waiting, and the process ends
  // through the C runtime's exit.
  void (*openUrl)(const std::string& url) = nullptr;
  void (*exitProcess)(int code) = nullptr;

  // The application's pump of long operations: it pumps the waiting messages and runs one game
  // tick, marked as nested; 1. The application installs it while it exists.
  int (*pumpAndTick)() = nullptr;
};

GameTickHooks& GetGameTickHooks();

// Back to the program-start state: tick state cleared, hooks removed.
void ResetGameTick();

void GameTick();
// Long operations (loading screens) keep the program alive through the application's pump;
// without one (a tool or test that runs no application), only the tick runs. Returns 1.
int PumpAndTick();
// The tick's first step: a filed load request becomes the mission start (nothing without one).
// Tools that load a slot without playing a frame call it alone.
void RunPendingLoad();

// The exit slide show: app mode 11 and its first picture; without a picture the quit flag is
// set. A press in the slide show shows the next picture: true while one was shown.
void StartExitSlideshow();
bool ShowNextSlideshowPicture();

// Ends the mission: type 8 won or 9 lost (any other type does the same without a sound).
void EndMission(int type);

// The web address the lobby hand-over opens: the whole content of the language's address file
// (lobby page when the stored LobbyConnectionFlag is above 1, else the help page), at most 511
// bytes with control characters removed, or the built-in address when the file is missing.
std::string LobbyAddress(int languageIndex, uint32_t lobbyConnectionFlag);

}  // namespace kvz
